/*
 * Builds a flat shadow polygon for each car on the ground under it and queues the polygons by
 * view. SetUpCarShadows takes the sun direction for the race, PlaceCarShadow rebuilds a car's
 * polygon from its current position, and QueueCarShadows passes the stored result to each view
 * that shows the car. A polygon is a plain footprint, a footprint swept away from the sun, or a
 * swept one with the car's outline added, each built on the one before.
 */
#include "game/presentation/effects/carshadows.h"

#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/render/render3d.h"
#include "game/presentation/effects/effectviews.h"
#include "game/presentation/effects/weather.h"
#include "game/race/session/trackload.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/state/racestate.h"

namespace {

// Read through gCarShadows.
CarShadows sShadows;

} // namespace

constinit const CarShadows& gCarShadows = sShadows;

namespace {

constexpr int32_t D(double v) {
    return static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}

// Each row is half an outline as (along, side) pairs from nose to tail. The first and last points
// sit on the centre line, and PlaceOutline picks the side by sign.
constexpr ShadowOutline kOutlines[kShadowTypes] = {
    {{{D(0.975), 0}, {D(0.200), D(0.500)}, {D(-0.985), D(0.350)}, {D(-1.695), 0}}},
    {{{D(0.870), 0}, {D(0.080), D(0.510)}, {D(-0.980), D(0.510)}, {D(-1.710), 0}}},
    {{{D(1.100), 0}, {D(0.320), D(0.440)}, {D(-1.050), D(0.330)}, {D(-1.650), 0}}},
    {{{D(0.825), 0}, {D(0.305), D(0.440)}, {D(-0.955), D(0.340)}, {D(-1.605), 0}}},
    {{{D(1.065), 0}, {D(0.365), D(0.500)}, {D(-1.145), D(0.380)}, {D(-1.945), 0}}},
    {{{D(0.765), 0}, {D(0.375), D(0.380)}, {D(-1.035), D(0.290)}, {D(-1.475), 0}}},
    {{{D(0.935), 0}, {D(0.445), D(0.450)}, {D(-0.875), D(0.450)}, {D(-1.575), 0}}},
    {{{D(1.030), 0}, {D(0.210), D(0.380)}, {D(-1.150), D(0.410)}, {D(-1.720), 0}}},
    {{{D(0.863), 0}, {D(0.265), D(0.738)}, {D(-0.890), D(0.794)}, {D(-1.440), 0}}},
    {{{D(1.270), 0}, {D(0.980), D(0.400)}, {D(-0.490), D(0.400)}, {D(-1.050), 0}}},
};

constexpr int32_t kLengthAxisLimit = 0xFD70; // 0.99: past it the car stands on its nose or tail
constexpr int32_t kWideType = 9;
constexpr int32_t kWideFactor = 0x11999;   // 1.1
constexpr int32_t kFinaleLength = 0x21999; // 2.1
constexpr int32_t kFinaleWidth = 0x16666;  // 1.4
constexpr int32_t kGroundCorner = 5;
constexpr int32_t kSunShift = 0xC000;      // 0.75
constexpr int32_t kUpright = 0x4CCC;       // 0.3
constexpr int32_t kUprightScale = 0x16DD2; // 1 / 0.7
constexpr int32_t kHeadingShift = 0x3333;  // 0.2

int32_t Abs(int32_t v) {
    return v < 0 ? WrapNeg(v) : v;
}

// As NormaliseFixed, with a vector too long for its squares to fit 16.16 halved first: only its
// direction is wanted.
void Normalise(int32_t* out, const int32_t* v) {
    // Works on a copy, so out may be v itself. Below 128.0 a component, three squares add up to
    // less than 49152.0, which fits; a component of 300.0 is halved twice, to 75.0.
    int32_t u[3] = {v[0], v[1], v[2]};
    while (Abs(u[0]) >= 0x800000 || Abs(u[1]) >= 0x800000 || Abs(u[2]) >= 0x800000)
        for (int32_t& c : u) c /= 2;
    NormaliseFixed(out, u);
}

// out = a + b x k
void AddScaled(int32_t* out, const int32_t* a, const int32_t* b, int32_t k) {
    for (int32_t i = 0; i < 3; i++) out[i] = WrapAdd(a[i], MulFixed(b[i], k));
}

int32_t Midpoint(int32_t a, int32_t b) {
    // Added in 64 bits, as two large coordinates could overflow 32.
    return static_cast<int32_t>((int64_t{a} + b) / 2);
}

// The car on the ground plane: its length and side axes there, and the four corners of its
// footprint about the ground point under its centre.
struct Footprint {
    int32_t F[3], S[3];
    int32_t K[4][3];
};

Footprint CarFootprint(const CarBody& car, int32_t index) {
    Footprint f;
    const int32_t* n = car.vGroundNormal;
    const int32_t* R = car.vPosition;
    // When the forward axis is almost parallel to the ground normal, its projection is too short
    // to give a direction, so the side axis stands in.
    const int32_t* axis = Abs(VecDot(car.vForward, n)) <= kLengthAxisLimit ? car.vForward : car.vSide;
    VecRemoveAlong(f.F, axis, n);
    NormaliseFixed(f.F, f.F);
    VecCross(f.S, f.F, n);

    // The largest reach of any corner along each axis. The footprint is then laid out evenly about
    // the centre.
    int32_t l = 0, w = 0;
    for (int32_t c = 0; c < kCarCorners; c++) {
        int32_t r[3];
        VecSub(r, car.avCorner[c], R);
        const int32_t along = VecDot(f.F, r), side = VecDot(f.S, r);
        if (along > l) l = along;
        if (side > w) w = side;
    }
    if (car.nCarType == kWideType) w = MulFixed(w, kWideFactor);
    if (index == 0 && gpGameInfo->ChampInfo.nState == CHAMP_FINALE) {
        l = MulFixed(l, kFinaleLength);
        w = MulFixed(w, kFinaleWidth);
    }

    const int32_t ground[3] = {car.avCorner[kGroundCorner][0], car.anGroundHeight[kGroundCorner],
                               car.avCorner[kGroundCorner][2]};
    int32_t toGround[3], O[3];
    VecSub(toGround, ground, R);
    // Drops a perpendicular from the car's centre to the ground plane. On level ground with the
    // centre at 1.0 and the ground at 0.2, the dot product is -0.8 and O ends at 0.2.
    AddScaled(O, R, n, VecDot(n, toGround));

    int32_t front[3], back[3];
    AddScaled(front, O, f.F, l);
    AddScaled(back, O, f.F, WrapNeg(l));
    // The corners go round the rim: front +S, front -S, back -S, back +S. PlaceCarShadow's choice
    // of corners depends on this order.
    AddScaled(f.K[0], front, f.S, w);
    AddScaled(f.K[1], front, f.S, WrapNeg(w));
    AddScaled(f.K[2], back, f.S, WrapNeg(w));
    AddScaled(f.K[3], back, f.S, w);
    return f;
}

// The upright car's outline, cast from its type's shape about M (the middle of the shifted far
// edge, H half its length) on the side b of the sun, into the polygon after its swept points.
void PlaceOutline(ShadowPolygon& p, const CarBody& car, const Footprint& f, const int32_t* M, int32_t H,
                  int32_t b, int32_t t) {
    // Maps an uprightness of 0.3 to 1.0 onto 0 to 1.0, so the outline widens from nothing as the
    // car rights itself: 0.65 gives half width.
    const int32_t E = MulFixed(WrapSub(t, kUpright), kUprightScale);
    const int32_t H2 = MulFixed(H, kHeadingShift);

    int32_t heading[3] = {VecDot(sShadows.sunDirection, f.F), 0, VecDot(sShadows.sunDirection, f.S)};
    NormaliseFixed(heading, heading);
    // q is the lengthwise share of the sun's direction, from -1.0 to 1.0. Of s the sign alone is
    // used.
    const int32_t q = heading[0], s = VecDot(sShadows.sunDirection, f.S), absQ = Abs(q);

    const int32_t type = car.nCarType >= 0 && car.nCarType < kShadowTypes ? car.nCarType : 0;
    const int32_t(*o)[2] = sShadows.outlines[type].aPoint;
    int32_t Q[kOutlinePoints][3];
    for (int32_t k = 0; k < kOutlinePoints; k++) {
        int32_t x = o[k][0], z = o[k][1];
        // The two side points slide towards the end the shadow falls to. For type 0 with q at 1.0,
        // both move by 0.775, which brings the first level with the nose.
        if (k == 1 || k == 2)
            x = WrapAdd(x, MulFixed(absQ, q > 0 ? WrapSub(o[0][0], o[1][0]) : WrapSub(o[3][0], o[2][0])));
        x = WrapAdd(x, MulFixed(H2, q));
        z = MulFixed(z, E);
        // With the sun along the car the outline flattens onto the far edge.
        z = WrapSub(z, MulFixed(z, absQ));
        if (b <= 0) z = WrapNeg(z);
        int32_t at[3];
        AddScaled(at, M, f.F, x);
        AddScaled(Q[k], at, f.S, z);
    }

    // The outline goes in on the side away from the sun, in the order that keeps the rim round.
    const int32_t forward[4] = {0, 1, 2, 3}, reverse[4] = {3, 2, 1, 0};
    const int32_t* order = s > 0 ? reverse : forward;
    int32_t from;
    // The swept points that follow the outline are moved to the end before it overwrites their
    // places. The outline fills 6 to 9 or 5 to 8, and both cases end with 11 points.
    if ((q >= 0 && s <= 0) || (q <= 0 && s > 0)) {
        VecCopy(p.aPoint[10], p.aPoint[6]);
        from = 6;
    } else {
        VecCopy(p.aPoint[9], p.aPoint[5]);
        VecCopy(p.aPoint[10], p.aPoint[6]);
        from = 5;
    }
    for (int32_t k = 0; k < kOutlinePoints; k++) VecCopy(p.aPoint[from + k], Q[order[k]]);
    p.nKind = SHADOW_OUTLINED;
}

} // namespace

void SetUpCarShadows() {
    sShadows = CarShadows{};
    std::memcpy(sShadows.outlines, kOutlines, sizeof sShadows.outlines);
    const int32_t flat[3] = {gSunPosition[0], 0, gSunPosition[2]};
    Normalise(sShadows.sunDirection, flat);
    // Negated to point away from the sun, the way shadows fall.
    for (int32_t& c : sShadows.sunDirection) c = WrapNeg(c);
}

// Takes the direction as given, without normalising or negating it; the next SetUpCarShadows
// replaces it.
void SetSunDirection(int32_t x, int32_t y, int32_t z) {
    sShadows.sunDirection[0] = x;
    sShadows.sunDirection[1] = y;
    sShadows.sunDirection[2] = z;
}

void SetShadowPolygon(int32_t car, const ShadowPolygon& polygon) {
    if (car >= 0 && car < kShadowCars) sShadows.polygons[car] = polygon;
}

void PlaceCarShadow(const CarBody& car) {
    const int32_t index = car.nCarIndex;
    if (index < 0 || index >= kShadowCars) return;
    ShadowPolygon& p = sShadows.polygons[index];
    const Footprint f = CarFootprint(car, index);

    // A missing render state counts as no hardware.
    const bool hardware = gpRender3DState && gpRender3DState->bHardware;
    if (GetWeatherWet() || GetWeatherSnow() || !hardware) {
        std::memcpy(p.aPoint, f.K, sizeof f.K);
        p.nKind = SHADOW_FOOTPRINT;
        return;
    }

    const int32_t* n = car.vGroundNormal;
    int32_t Dv[3];
    // The sun's direction is laid into the ground plane and made 0.75 long, so the sweep has the
    // same length on a slope.
    VecRemoveAlong(Dv, sShadows.sunDirection, n);
    Normalise(Dv, Dv);
    VecScale(Dv, Dv, kSunShift);
    const int32_t a = VecDot(f.F, Dv), b = VecDot(f.S, Dv);

    // Starts from the corner nearest the sun, so the other three are the ones swept. With a and b
    // both positive that is K[2], and K[3], K[0] and K[1] are shifted by Dv.
    const int32_t j = b > 0 ? (a <= 0 ? 1 : 2) : (a < 0 ? 0 : 3);
    for (int32_t i = 0; i < 4; i++) VecCopy(p.aPoint[i], f.K[(j + i) % 4]);
    for (int32_t i = 4; i < 7; i++) VecAdd(p.aPoint[i], p.aPoint[i - 3], Dv);

    int32_t e0[3], e1[3];
    // The shifted edge on the side away from the sun; the outline is built about its middle.
    VecAdd(e0, b > 0 ? f.K[3] : f.K[1], Dv);
    VecAdd(e1, b > 0 ? f.K[0] : f.K[2], Dv);
    const int32_t M[3] = {Midpoint(e0[0], e1[0]), Midpoint(e0[1], e1[1]), Midpoint(e0[2], e1[2])};
    int32_t span[3];
    VecSub(span, e0, e1);
    const int32_t H = VecLength(span) / 2;

    const int32_t t = VecDot(n, car.vUp);
    // A car on its side or roof keeps the seven swept points, as its outline would not fit.
    if (t <= kUpright) {
        p.nKind = SHADOW_SWEPT;
        return;
    }
    PlaceOutline(p, car, f, M, H, b, t);
}

void QueueCarShadows(int32_t v) {
    // Views are bits 0 to 7 of the car's mask.
    if (v < 0 || v >= 8) return;
    const int32_t n = gRace.raceData.nCars, cars = n < 0 ? 0 : n > kShadowCars ? kShadowCars : n;
    for (int32_t car = 0; car < cars; car++)
        if (gEffectViews.carViewMask[car] & (1u << v)) QueueEffectQuad(&sShadows.polygons[car]);
}

/*
 * Settles one car against the ground for one tick. ResolveGroundContact drives it: it makes the
 * car current, since the helpers work through gpCarBody and gpCarDrivetrain, refreshes the ground
 * heights, and finds the touching corners. It then fits a plane to the ground below them and lifts
 * the car onto it. A car that had no contact before lands; one that had is turned and damped by
 * RestOnGround. Afterwards the velocity along the normal is removed, and sounds, wheel points and
 * force feedback follow from the new state.
 */
#include "game/race/car/groundcontact.h"

#include "game/engine/core/gameinfo.h"
#include "game/engine/input/forcefeedback.h"
#include "game/engine/maths/matrices.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/car/damage.h"
#include "game/race/track/soundhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/track/surface.h"

namespace {

constexpr int32_t kContactGap = 0x1999;       // 0.1
constexpr int32_t kDeepestLower = -0x1F40000; // -500.0

} // namespace

// A corner touches when it is no more than 0.1 above its ground height: over ground at 2.0 a
// corner at 2.05 touches and one at 2.15 is airborne. Touching corners are listed from the highest
// index down in the first nContacts entries of anContact; later entries are stale.
void FindContacts() {
    CarBody& b = *gpCarBody;
    b.nContacts = 0;
    b.bAllAirborne = 1;
    for (int32_t c = kCarCorners - 1; c >= 0; --c) {
        if (WrapAdd(b.anGroundHeight[c], kContactGap) < b.avCorner[c][1]) {
            b.abAirborne[c] = 1;
            continue;
        }
        b.abAirborne[c] = 0;
        b.bAllAirborne = 0;
        b.anContact[b.nContacts++] = static_cast<int8_t>(c);
    }
}

void ComputeGroundNormal() {
    CarBody& b = *gpCarBody;
    const int32_t up = b.vUp[1] < 0 ? WrapNeg(b.vUp[1]) : b.vUp[1];
    const int32_t forward = b.vForward[1] < 0 ? WrapNeg(b.vForward[1]) : b.vForward[1];
    const int32_t side = b.vSide[1] < 0 ? WrapNeg(b.vSide[1]) : b.vSide[1];
    // Three corners define the plane, chosen by the body axis nearest the vertical, because points
    // lying in one line seen from above span no usable plane. These stand for a car on its side;
    // the tests below pick others for an upright or an on-end car, and a tie goes to upright.
    int32_t corners[3] = {0, 2, 4};
    if (up >= forward && up >= side)
        corners[1] = 1, corners[2] = 2;
    else if (forward > up && forward >= side)
        corners[1] = 1, corners[2] = 4;
    int32_t p[3][3];
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t c = corners[i];
        // Takes x and z from the car but the height from the ground, so the plane is the ground's
        // and not the car's.
        VecSet(p[i], b.avCorner[c][0], b.anGroundHeight[c], b.avCorner[c][2]);
    }
    int32_t a[3], d[3], n[3];
    VecSub(a, p[1], p[0]);
    VecSub(d, p[2], p[0]);
    VecCross(n, d, a);
    // The order of the corners decides which way the cross product points; turning it upwards
    // makes that order irrelevant.
    if (n[1] < 0)
        for (int32_t& v : n) v = WrapNeg(v);
    NormaliseFixed(b.vGroundNormal, n);
}

// Moves the car by the largest ground-minus-corner difference among the touching corners.
// Differences of 0.3 and -0.05 raise it by 0.3; -0.08 and -0.02 lower it by 0.02, until the
// nearest corner meets the ground.
void LiftOntoGround() {
    CarBody& b = *gpCarBody;
    int32_t lift = kDeepestLower;
    int32_t touching = 0;
    for (int32_t c = kCarCorners - 1; c >= 0; --c) {
        if (b.abAirborne[c]) continue;
        const int32_t d = WrapSub(b.anGroundHeight[c], b.avCorner[c][1]);
        // Measured before the lift removes it. Corners that are not wheels get 0, and airborne
        // ones keep their old value.
        b.anCompression[c] = c < kCarWheels && d > 0 ? d : 0;
        touching = 1;
        if (d > lift) lift = d;
    }
    // Without this the starting value would drop an airborne car by 500.
    if (!touching) lift = 0;
    b.vPosition[1] = WrapAdd(b.vPosition[1], lift);
    // The corners move with the position, so FindContacts can run again without rebuilding them.
    for (auto& corner : b.avCorner) corner[1] = WrapAdd(corner[1], lift);
}

namespace {

constexpr int32_t One = 0x10000;
constexpr int32_t kLandingSpeed = -0x3333;  // -0.2 along the normal
constexpr int32_t kLandingImpulse = 0x3333; // 0.2: what the landing measures as its impact
constexpr int32_t kLandingEvent = 5;
constexpr int32_t kOnEndDot = 0xE666; // 0.9
constexpr int32_t kRoofDot = -0xF333; // -0.95
constexpr int32_t kSideDot = 0xF333;  // 0.95
constexpr int32_t kOnEndTicks = 25, kRoofTicks = 60, kSideTicks = 10;
constexpr int32_t kSnapSpin = 0x8000;    // 0.5
constexpr int32_t kSnapSpinUp = 0xCCC;   // 0.05
constexpr int32_t kFlatUp = 0xFC28;      // 0.985
constexpr int32_t kEdgeUp = 0x2C8B;      // 0.174
constexpr int32_t kSpinKeep = 0xF333;    // 0.95
constexpr int32_t kPatchUp = 0xE666;     // 0.9
constexpr int32_t kPatchFront = 0x13333; // 1.2
constexpr int32_t kPatchSide = 0x3333;   // 0.2
constexpr int32_t kPatchRear = 0xE666;   // 0.9
constexpr int32_t kRumbleSpeed = 0x3333; // 0.2
constexpr int32_t kKickTicks = 15;

int32_t AbsOf(int32_t v) {
    return v < 0 ? WrapNeg(v) : v;
}
// A value of exactly zero on either side does not count as a crossing.
int32_t Crossed(int32_t a, int32_t b) {
    return (a > 0 && b < 0) || (a < 0 && b > 0);
}
// Counts a stuck pose; the flag rises once the count passes its limit.
void CountStuck(int32_t pose, uint8_t& ticks, int32_t& flag, int32_t limit) {
    // Once up, the flag stays up here and the count stands still. Before that a single tick out of
    // the pose starts the count again. The limit must be below 255, since ticks is a byte; a limit
    // of 25 raises the flag on the 26th tick in a row.
    if (flag) return;
    ticks = pose ? static_cast<uint8_t>(ticks + 1) : 0;
    if (ticks > limit) flag = 1;
}
// b := normalise(b - a (a . b)); c := normalise(x × y) with the pair given.
void Reorthogonalise(int32_t* keep, int32_t* fix, int32_t* third, const int32_t* x, const int32_t* y) {
    int32_t t[3];
    VecRemoveAlong(t, fix, keep);
    NormaliseFixed(fix, t);
    // x and y point at the kept and the just repaired row, so the third row has to be computed
    // last.
    VecCross(t, x, y);
    NormaliseFixed(third, t);
}

// The landing measures itself as an impact of 0.2 along x; the car's own impulse of the tick (a
// car-to-car push) is kept and comes back after the measure. Ground at the very top of the height
// range can leave no corner touching once the car is lifted onto it: then nothing lands.
void Land(CarBody& b, int32_t feel) {
    if (b.nContacts <= 0) return;
    int32_t kept[3];
    VecCopy(kept, b.vImpulse);
    VecSet(b.vImpulse, kLandingImpulse, 0, 0);
    int64_t sum[3] = {0, 0, 0};
    // The impact point is the average offset of the touching corners, in the car's own frame; the
    // mask keeps the index within 0 to 7.
    for (int32_t i = 0; i < b.nContacts; ++i)
        for (int32_t k = 0; k < 3; ++k) sum[k] += b.avCornerOffset[b.anContact[i] & 7][k];
    for (int32_t k = 0; k < 3; ++k) b.vImpactPoint[k] = static_cast<int32_t>(sum[k] / b.nContacts);
    int32_t event = 0, strength = 0;
    ClassifyImpact(&b, &event, &strength);
    int32_t at[3];
    // The sound needs a world position, so the point is turned by the car's matrix and moved by
    // its position.
    VectorTimesMatrix(at, b.vImpactPoint, b.Matrix);
    VecAdd(at, at, b.vPosition);
    SoundService().PlayPositionalSound(at, kLandingEvent, &strength, feel);
    VecCopy(b.vImpulse, kept);
}

void Feedback(CarBody& b, CarDrivetrain& d) {
    const int32_t slot = b.nFeedbackSlot;
    int32_t kicked = 1;
    switch (b.byHitDirection) {
    case 1:
        SetConstantForce(slot, -100, 0, b.nHitFeel, 50000);
        break;
    case 2:
        SetConstantForce(slot, 100, 0, b.nHitFeel, 50000);
        break;
    case 5:
        SetConstantForce(slot, 0, 100, b.nHitFeel, 50000);
        break;
    case 6:
        SetConstantForce(slot, 0, -100, b.nHitFeel, 50000);
        break;
    default:
        kicked = 0;
    }
    if (kicked) b.nFeedbackCooldown = kKickTicks;
    // Clears the hit so that it gives one kick, not one per tick.
    b.byHitDirection = 0;
    // The kick's own tick already counts one down, so a new kick holds back rumble changes for 15
    // ticks including its own.
    if (b.nFeedbackCooldown > 0) {
        --b.nFeedbackCooldown;
        return;
    }
    int32_t kerb = 0, rough = 0;
    for (int32_t w = 0; w < kCarWheels; ++w) {
        kerb |= d.abOnKerb[w];
        rough |=
            b.abAirborne[w] == 0 && (d.abySurface[w] == SURFACE_GRASS || d.abySurface[w] == SURFACE_GRAVEL);
    }
    const int32_t fast = b.nSpeed > kRumbleSpeed;
    if (kerb && fast) {
        // Strength grows with speed while the last value shrinks: at 1.0, or 65536, they are 8192
        // and 94464.
        SetPeriodicForce(slot, b.nSpeed / 8, WrapSub(160000, b.nSpeed));
        d.bKerbRumble = 1;
    } else if (d.bKerbRumble) {
        // The flag remembers that the force is running, so the stop is sent once and not on every
        // smooth tick.
        StopPeriodicForce(slot);
        d.bKerbRumble = 0;
    }
    // The kerb takes precedence, as both rumbles use the same slot. bSurfaceRumble keeps its value
    // meanwhile and is settled once the kerb is left.
    if (d.bKerbRumble) return;
    if (rough && fast) {
        SetPeriodicForce(slot, b.nSpeed / 32, 100000);
        d.bSurfaceRumble = 1;
    } else if (d.bSurfaceRumble) {
        StopPeriodicForce(slot);
        d.bSurfaceRumble = 0;
    }
}

} // namespace

// Takes the forward, up and side rows in turn and works out how far each leans from the ground
// plane, how fast it turns through that plane, and whether it passed through since the last tick.
// Rows that passed slowly are laid into the plane, so that the car comes to rest instead of
// rocking about it.
void RestOnGround() {
    CarBody& b = *gpCarBody;
    CarDrivetrain& d = *gpCarDrivetrain;
    const int32_t* n = b.vGroundNormal;
    int32_t* omega = b.vAngularVelocity;
    int32_t* rows[3] = {b.vForward, b.vUp, b.vSide};
    int32_t spin[3], flat[3][3], dot[3], crossed[3];
    for (int32_t r = 0; r < 3; ++r) {
        int32_t axis[3], t[3];
        VecCross(t, rows[r], n);
        NormaliseFixed(axis, t);
        MatrixTimesVector(t, axis, b.Matrix);
        spin[r] = VecDot(t, omega);
        VecRemoveAlong(t, rows[r], n);
        NormaliseFixed(flat[r], t);
        dot[r] = VecDot(n, rows[r]);
        // Compares with the previous tick's value, so it has to come before vGroundUp is
        // overwritten.
        crossed[r] = Crossed(dot[r], b.vGroundUp[r]);
        b.vGroundUp[r] = dot[r];
    }
    CountStuck(AbsOf(dot[0]) > kOnEndDot, d.nOnEndTicks, d.bOnEnd, kOnEndTicks);
    CountStuck(dot[1] < kRoofDot, d.nUpsideDownTicks, d.bUpsideDown, kRoofTicks);
    CountStuck(AbsOf(dot[2]) > kSideDot, d.nOnSideTicks, d.bOnSide, kSideTicks);

    int32_t snaps = 0, snapped = 0;
    // Laying one row flat tilts the other two, so they are made perpendicular again at once. The
    // up row, which lies in the plane when the car is on edge, has a spin limit ten times tighter.
    if (AbsOf(spin[0]) < kSnapSpin && crossed[0]) {
        VecCopy(b.vForward, flat[0]);
        Reorthogonalise(b.vForward, b.vSide, b.vUp, b.vSide, b.vForward);
        ++snaps, snapped = 0;
    }
    if (AbsOf(spin[2]) < kSnapSpin && crossed[2]) {
        VecCopy(b.vSide, flat[2]);
        Reorthogonalise(b.vSide, b.vUp, b.vForward, b.vUp, b.vSide);
        ++snaps, snapped = 2;
    }
    if (AbsOf(spin[1]) < kSnapSpinUp && crossed[1]) {
        VecCopy(b.vUp, flat[1]);
        Reorthogonalise(b.vUp, b.vForward, b.vSide, b.vForward, b.vUp);
        ++snaps, snapped = 1;
    }
    // snapped names the right row only when exactly one was laid flat. Its spin about the tilting
    // axis is removed, or the car would turn straight out of the plane again.
    if (snaps == 1) {
        int32_t axis[3], t[3];
        VecCross(t, flat[snapped], n);
        NormaliseFixed(axis, t);
        VecRemoveAlong(omega, omega, axis);
    }
    const int32_t up = AbsOf(b.vGroundUp[1]);
    // Applies within about 10 degrees of flat, on wheels or roof, and beyond about 80. Spin about
    // the normal is kept whole, while the rest loses 5% per call: 1.0 becomes 0.95, then 0.9025.
    if (up > kFlatUp || up < kEdgeUp) {
        int32_t m[3], rest[3];
        VecScale(m, n, VecDot(n, omega));
        VecSub(rest, omega, m);
        for (int32_t i = 0; i < 3; ++i) omega[i] = WrapAdd(m[i], MulFixed(rest[i], kSpinKeep));
    }
    // The matrix repeats the three rows and must follow them; the caller then rebuilds the corners
    // from the new pose.
    VecCopy(&b.Matrix[0], b.vForward);
    VecCopy(&b.Matrix[4], b.vUp);
    VecCopy(&b.Matrix[8], b.vSide);
}

void ResolveGroundContact(CarBody* body, CarDrivetrain* drivetrain) {
    SetCurrentCar(body, drivetrain);
    CarBody& b = *body;
    CarDrivetrain& d = *drivetrain;
    // The cast and the remainder keep the index inside the table, even for a negative car number.
    const int32_t car = static_cast<uint8_t>(b.nCarIndex) % kCarRows;
    const int32_t player = gRace.carPlayer[car];
    // Marks a car whose contact should be heard: one with a player, and in LINK_UP the first
    // player's alone.
    const int32_t feel = player != -1 && (gpGameInfo->nGameMode != LINK_UP || player == 0);

    // Saved before FindContacts overwrites the count; it tells a landing from a car already on the
    // ground.
    const int32_t hadContacts = b.nContacts;
    uint8_t lastSurface[kCarWheels];
    for (int32_t w = kCarWheels - 1; w >= 0; --w) {
        d.abWasOnKerb[w] = d.abOnKerb[w];
        lastSurface[w] = d.abySurface[w];
    }
    UpdateCarGroundHeights(body, drivetrain);
    for (int32_t w = kCarWheels - 1; w >= 0; --w)
        d.abOnKerb[w] = d.abySurface[w] == SURFACE_KERB && b.abAirborne[w] == 0;

    FindContacts();
    if (b.nContacts != 0) {
        ComputeGroundNormal();
        LiftOntoGround();
        // The lift changes which corners lie within the gap, so the list is made again for Land.
        FindContacts();
        const int32_t* n = b.vGroundNormal;
        if (hadContacts == 0) {
            if (VecDot(n, b.vVelocity) < kLandingSpeed) Land(b, feel);
            // Gives the next tick's RestOnGround a starting point; older values from before the
            // jump could look like a crossing.
            VecSet(b.vGroundUp, VecDot(n, b.vForward), VecDot(n, b.vUp), VecDot(n, b.vSide));
        } else {
            RestOnGround();
            UpdateCarCorners(body);
        }
        // Comes after the landing test, which needs the speed into the ground. It takes out speed
        // away from the ground too, so the car neither sinks nor bounces.
        VecRemoveAlong(b.vVelocity, b.vVelocity, n);
    }

    if (feel) {
        // Speed as a share of top speed, capped at 1.0.
        int32_t s = MulFixed(b.nSpeed, d.nInvTopSpeed);
        if (s > One) s = One;
        for (int32_t w = kCarWheels - 1; w >= 0; --w) {
            if (b.abAirborne[w])
                SoundService().UpdateSurfaceSound(b.avCorner[w], 23, 16, car, w, s);
            else
                SoundService().UpdateSurfaceSound(b.avCorner[w], d.abySurface[w] == lastSurface[w] ? 24 : 22,
                                                  d.abySurface[w], car, w, s);
        }
        for (int32_t w = kCarWheels - 1; w >= 0; --w) {
            // Compares the kerb state before and after this tick: 13 on driving onto a kerb, 14
            // while staying on it and 15 on leaving; a wheel off the kerb both times makes no
            // call.
            const int32_t was = d.abWasOnKerb[w], on = d.abOnKerb[w];
            if (was && !on)
                SoundService().UpdateRumbleSound(b.avCorner[w], 15, car, w, s);
            else if (!was && on)
                SoundService().UpdateRumbleSound(b.avCorner[w], 13, car, w, s);
            else if (was && on)
                SoundService().UpdateRumbleSound(b.avCorner[w], 14, car, w, s);
        }
    }

    // Nothing here updates vGroundUp in the air, so a car that left the ground upright still
    // passes this test.
    if (b.vGroundUp[1] > kPatchUp) {
        d.bWheelPointsMoved = 1;
        VecScale(d.vMoveFront, b.vForward, kPatchFront);
        VecScale(d.vMoveSide, b.vSide, kPatchSide);
        VecScale(d.vMoveRear, b.vForward, kPatchRear);
        ShiftWheelPoints(&b, &d, 1);
    }

    // A slot of -1 means the car has no force feedback.
    if (b.nFeedbackSlot != -1) Feedback(b, d);
}

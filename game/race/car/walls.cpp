/*
 * Keeps a car from passing through the track's barriers and turns each contact into motion,
 * damage, sound and effect events. CollideCarWithWalls makes the car current, which the sub-steps
 * read through gpCarBody, then tests the soft and hard segments of its cell, ends before plane.
 * The sub-steps share their findings through sWalls.work, so points have to be classified before
 * one is chosen, and a push has to come before RespondToWallHit. Each segment sees the car where
 * the earlier ones left it. The response runs once per call, for the last wall that pushed by its
 * plane.
 */
#include "game/race/car/walls.h"

#include <cstdint>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/visgrid.h"
#include "game/race/track/ailine.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/car/damage.h"
#include "game/race/track/effecthooks.h"
#include "game/race/track/soundhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/car/recovery.h"

namespace {
// The event lists of a tick, the scrape channels of a race and what the last wall call found.
struct WallState {
    CollisionEvents events;
    ScrapeChannels scrape;
    WallWorkingValues work{}; // every call writes what it reads
};
WallState sWalls;
} // namespace
constinit const CollisionEvents& gCollisionEvents = sWalls.events;
constinit const ScrapeChannels& gScrapeChannels = sWalls.scrape;
constinit const WallWorkingValues& gWallWork = sWalls.work;

void ClearCollisionEvents() {
    sWalls.events = {};
}

int32_t AddDebrisEvent(const DebrisEvent& event) {
    // The count is also the next free index, so both bounds are checked before the write.
    if (sWalls.events.debrisCount < 0 || sWalls.events.debrisCount >= kCollisionEvents) return 0;
    sWalls.events.debris[sWalls.events.debrisCount++] = event;
    return 1;
}

int32_t AddSparkEvent(const SparkEvent& event) {
    if (sWalls.events.sparkCount < 0 || sWalls.events.sparkCount >= kCollisionEvents) return 0;
    sWalls.events.sparks[sWalls.events.sparkCount++] = event;
    return 1;
}

void ClearScrapeChannels() {
    // The member initialisers give each row -1 here rather than 0, since 0 counts as a held
    // channel.
    sWalls.scrape = {};
}

void SetWallHit(const BarrierSegment* segment, int32_t point) {
    sWalls.work.pHit = segment;
    sWalls.work.nHitPoint = point;
}

namespace {

constexpr int32_t kSearchLow = -10000 * FIXED_ONE;
constexpr int32_t kSearchHigh = 10000 * FIXED_ONE;
constexpr int32_t kBounce = -0x1999;     // -0.1: what is left of the normal speed
constexpr int32_t kTwistLimit = 0x34CCC; // 3.3
constexpr int32_t kTorqueLimit = 500 * FIXED_ONE;
constexpr int32_t kLeverAbove = 4 * FIXED_ONE;
constexpr int32_t kLeverBelow = 0x28000;    // 2.5
constexpr int32_t kUprightForward = 0xFD70; // 0.99
constexpr int32_t kFarAway = 0x7D000000;    // 32000.0
constexpr int32_t kSoftDamage = 5, kHardDamage = 16;
constexpr int32_t kImpactVolume = 0xE666; // 0.9
constexpr int32_t kDebrisSpeed = 0x8000;  // 0.5
constexpr int32_t kScrapeSpeed = 0x4000;  // 0.25
constexpr int32_t kScrapeRelease = 0x8000;
constexpr int32_t kScrapeStart = 10, kScrapeStop = 12;
constexpr uint8_t kComputerTaxiColour = 11;

int32_t Abs(int32_t v) {
    return v < 0 ? WrapNeg(v) : v;
}

// 16.16 k (a - base), held to 0..1.0.
int32_t Ramp(int32_t a, int32_t base, int32_t k) {
    // k is a plain integer that sets how fast the ramp fills: base 0.5 and k 4 reach 1.0 at a =
    // 0.75. The product is 64-bit so that high speeds do not overflow.
    const int64_t r = (int64_t{a} - base) * k;
    return r < 0 ? 0 : r > FIXED_ONE ? FIXED_ONE : static_cast<int32_t>(r);
}

// Position and corners have to shift together, or the depths and footprint measured from them
// would no longer match the body.
void MoveCar(CarBody& b, const int32_t* by) {
    VecAdd(b.vPosition, b.vPosition, by);
    for (auto& corner : b.avCorner) VecAdd(corner, corner, by);
}

int32_t Clamp(int32_t v, int32_t limit) {
    return v > limit ? limit : v < -limit ? -limit : v;
}

// Player rows beyond the scrape table's (a link-up roster row) hold no channel.
int32_t ScrapeRow(const CarBody& b) {
    const int32_t car = b.nCarIndex;
    if (car < 0 || car >= kRaceCarSlots) return -1;
    const int32_t row = gRace.carPlayer[car];
    return row >= 0 && row < kScrapeRows ? row : -1;
}

int32_t IsHumanCar(const CarBody& b) {
    return b.nCarIndex >= 0 && b.nCarIndex < kRaceCarSlots && gRace.carPlayer[b.nCarIndex] != -1;
}

int32_t IsShown(const CarBody& b) {
    return b.pModelHigh && b.pModelHigh->byViewTemplate != 0;
}

// The chosen body point and its depth; -1 when the search found none.
int32_t DeepestPoint(const int8_t* list, int32_t count, int32_t greatest) {
    const WallWorkingValues& w = sWalls.work;
    // The comparisons are strict, so the first of equally deep points wins.
    int32_t best = greatest ? kSearchLow : kSearchHigh, chosen = -1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = list[i];
        const int32_t depth = w.anDepth[k];
        if (greatest ? depth > best : depth < best) best = depth, chosen = k;
    }
    return chosen;
}

} // namespace

int32_t TestWallApproach(const BarrierSegment* s) {
    const CarBody& b = *gpCarBody;
    WallWorkingValues& w = sWalls.work;
    w.pSegment = s;
    int32_t d[3];
    VecSub(d, s->vStart, b.vPrevPosition);
    // f and t are the signed distances to the plane from the previous and the current position;
    // positive means the plane lies ahead in the normal's direction.
    const int32_t f = VecDot(s->vNormal, d);
    VecSub(d, s->vStart, b.vPosition);
    const int32_t t = VecDot(s->vNormal, d);
    // Moved away from the plane without crossing it.
    if ((t > 0 && f >= 0 && f < t) || (t < 0 && t < f && f <= 0)) return 0;
    const int32_t v = VecDot(s->vNormal, b.vVelocity);
    if ((f > 0 && v < 0) || (f < 0 && v > 0)) return 0;
    if (int64_t{t < 0 ? -int64_t{t} : t} > 2 * int64_t{b.nRadius}) return 0;
    // The side comes from the previous position because the current one may already be through the
    // wall. PushOutOfWall uses it to tell which points are on the wrong side.
    w.nApproachSide = f >= 0;
    return 1;
}

void ClassifyBodyPoints(const BarrierSegment* s) {
    const CarBody& b = *gpCarBody;
    WallWorkingValues& w = sWalls.work;
    w.pSegment = s;
    // The normal turned a quarter turn in the ground plane runs along the wall. A point is between
    // the ends when start and end lie on opposite sides of it along this line, or one is level
    // with it.
    const int32_t tangent[3] = {WrapNeg(s->vNormal[2]), 0, s->vNormal[0]};
    w.nAtOrAbove = w.nBelow = w.nPositive = w.nNegative = 0;
    for (int32_t k = 0; k < kWallPoints; ++k) {
        int32_t a[3], e[3];
        VecSub(a, s->vStart, b.avCorner[k]);
        VecSub(e, s->vEnd, b.avCorner[k]);
        const int32_t depth = VecDot(s->vNormal, a);
        w.anDepth[k] = depth;
        if (depth >= 0)
            ++w.nAtOrAbove;
        else
            ++w.nBelow;
        const int32_t la = VecDot(tangent, a), le = VecDot(tangent, e);
        const bool between = la == 0 || le == 0 || (la < 0) != (le < 0);
        if (!between) continue;
        if (depth >= 0)
            w.anPositive[w.nPositive++] = static_cast<int8_t>(k);
        else
            w.anNegative[w.nNegative++] = static_cast<int8_t>(k);
    }
}

int32_t PushOutOfWall(const BarrierSegment* s) {
    CarBody& b = *gpCarBody;
    WallWorkingValues& w = sWalls.work;
    if (!TestWallApproach(s)) return 0;
    ClassifyBodyPoints(s);
    static constexpr int8_t kAll[kWallPoints] = {0, 1, 2, 3, 4, 5, 6, 7};
    int32_t k = -1;
    // The car straddles the wall. Coming from side 0 it started with negative depths, so the
    // greatest depth is furthest through; from side 1 it is the lowest.
    if (w.nPositive && w.nNegative) {
        k = w.nApproachSide == 0 ? DeepestPoint(w.anPositive, w.nPositive, 1)
                                 : DeepestPoint(w.anNegative, w.nNegative, 0);
    } else if (w.nPositive || w.nNegative) {
        // With the points between the ends all on one side, a push is due only if all eight body
        // points are on the side opposite the approach, so the whole car is through.
        if (w.nBelow == 0 && w.nApproachSide == 0)
            k = DeepestPoint(kAll, kWallPoints, 1);
        else if (w.nAtOrAbove == 0 && w.nApproachSide == 1)
            k = DeepestPoint(kAll, kWallPoints, 0);
    }
    // No point beyond the search's start: nothing sensible to push by.
    if (k < 0) return 0;
    w.pHit = s;
    w.nHitPoint = k;
    const int32_t* n = s->vNormal;
    const int32_t depth = w.anDepth[k];
    if (depth != 0) {
        int32_t by[3];
        // This brings the chosen point to depth 0: a depth of 0.5 shifts the car 0.5 along the
        // normal, -0.5 shifts it against the normal.
        VecScale(by, n, depth);
        MoveCar(b, by);
    }
    const int32_t vn = VecDot(n, b.vVelocity);
    if (vn == 0) return 1;

    int32_t along[3], dv[3];
    VecScale(along, n, vn);
    // dv becomes -1.1 times the normal velocity: 10.0 into the wall turns into about 1.0 back out,
    // while the speed along the wall is kept.
    VecScale(dv, along, kBounce);
    VecSub(dv, dv, along);
    VecAdd(b.vVelocity, b.vVelocity, dv);

    int32_t j[3];
    for (int32_t i = 0; i < 3; ++i) j[i] = WrapAdd(dv[i], dv[i]);
    // The twist impulse is twice dv, so the cap takes effect above a normal speed of about 1.5 (2
    // x 1.1 x 1.5 = 3.3).
    if (VecLength(j) > kTwistLimit) {
        NormaliseFixed(j, j);
        VecScale(j, j, kTwistLimit);
    }
    int32_t jl[3], r[3], rl[3], torque[3];
    MatrixTimesVector(jl, j, b.Matrix);
    VecSub(r, b.avCorner[k], b.vPosition);
    // The lever is lowered for the torque only: a point 1.0 above the centre acts from 3.0 below
    // it.
    r[1] = WrapSub(r[1], b.avCorner[k][1] > b.vPosition[1] ? kLeverAbove : kLeverBelow);
    MatrixTimesVector(rl, r, b.Matrix);
    VecCross(torque, jl, rl);
    for (int32_t i = 0; i < 3; ++i)
        b.vAngularImpulse[i] = WrapAdd(b.vAngularImpulse[i], Clamp(torque[i], kTorqueLimit));
    return 1;
}

void MeasureCarFootprint() {
    const CarBody& b = *gpCarBody;
    WallWorkingValues& w = sWalls.work;
    // A car on its nose or tail has almost no horizontal part in its forward vector to normalise,
    // so the up vector gives the axis.
    const int32_t* axis = Abs(b.vForward[1]) > kUprightForward ? b.vUp : b.vForward;
    const int32_t flat[3] = {axis[0], 0, axis[2]};
    NormaliseFixed(w.vAxis1, flat);
    VecSet(w.vAxis2, w.vAxis1[2], 0, WrapNeg(w.vAxis1[0]));
    w.nExtent1 = w.nExtent2 = 0;
    for (const auto& corner : b.avCorner) {
        int32_t r[3];
        VecSub(r, corner, b.vPosition);
        const int32_t e1 = VecDot(w.vAxis1, r), e2 = VecDot(w.vAxis2, r);
        // Only the positive reach is kept; PushOffWallEnd compares absolute offsets with it,
        // treating the footprint as symmetric.
        if (e1 > w.nExtent1) w.nExtent1 = e1;
        if (e2 > w.nExtent2) w.nExtent2 = e2;
    }
    w.bFootprint = 1;
}

int32_t PushOffWallEnd(const int32_t* end) {
    CarBody& b = *gpCarBody;
    WallWorkingValues& w = sWalls.work;
    // One measurement serves the whole call, because pushes shift the car without turning it.
    if (!w.bFootprint) MeasureCarFootprint();
    const int32_t r[3] = {WrapSub(end[0], b.vPosition[0]), 0, WrapSub(end[2], b.vPosition[2])};
    const int32_t u1 = VecDot(w.vAxis1, r), u2 = VecDot(w.vAxis2, r);
    if (Abs(u1) > w.nExtent1 || Abs(u2) > w.nExtent2) return 0;
    // The push runs back along the line from the previous position to the wall end; if the two
    // coincide there is no direction and no push.
    const int32_t d[3] = {WrapSub(end[0], b.vPrevPosition[0]), 0, WrapSub(end[2], b.vPrevPosition[2])};
    int32_t u[3];
    if (NormaliseFixed(u, d) <= 0) return 0;
    const int32_t c1 = VecDot(w.vAxis1, u), c2 = VecDot(w.vAxis2, u);
    int32_t t = kFarAway;
    auto exit = [](int32_t c, int32_t e, int32_t along) {
        // How far the end must travel along u to leave the footprint on one axis. With extent 2.0
        // and offset 1.5, c = 0.5 gives 0.5 / 0.5 = 1.0, and c = -0.5 gives 3.5 / 0.5 = 7.0 to the
        // far edge. The shorter exit of the two axes is used.
        return c > 0 ? DivFixed(WrapSub(e, along), c) : DivFixed(Abs(WrapAdd(along, e)), WrapNeg(c));
    };
    if (c1 != 0) {
        const int32_t t1 = exit(c1, w.nExtent1, u1);
        if (t1 < t) t = t1;
    }
    if (c2 != 0) {
        const int32_t t2 = exit(c2, w.nExtent2, u2);
        if (t2 < t) t = t2;
    }
    int32_t by[3];
    VecScale(by, u, WrapNeg(t));
    MoveCar(b, by);
    return 1;
}

int32_t TestWallEnds(const BarrierSegment* s) {
    const CarBody& b = *gpCarBody;
    const int64_t box = 2 * int64_t{b.nBodyLength};
    const int32_t radius2 = MulFixed(b.nRadius, b.nRadius);
    int32_t pushed = 0;
    for (const int32_t* end : {s->vStart, s->vEnd}) {
        int32_t d[3];
        bool near = true;
        for (int32_t i = 0; i < 3; ++i) {
            const int64_t gap = int64_t{end[i]} - b.vPosition[i];
            // The 64-bit box test keeps distant ends out of the squared distance below, where they
            // could overflow.
            near = near && gap <= box && gap >= -box;
            d[i] = static_cast<int32_t>(gap);
        }
        if (!near || VecDot(d, d) >= radius2) continue;
        if (PushOffWallEnd(end)) pushed = 1;
    }
    return pushed;
}

void RespondToWallHit() {
    CarBody& b = *gpCarBody;
    WallWorkingValues& w = sWalls.work;
    const BarrierSegment* s = w.pHit;
    if (!s || (s->nKind != BARRIER_SOFT && s->nKind != BARRIER_HARD)) return;
    const SparkCorners& corners = *EffectService().GetSparkCorners();
    const int32_t k = w.nHitPoint;
    // Eight body points map onto four spark corners: these use the front offset, the rest the rear
    // one, and an odd number flips its z.
    const bool front = k == 0 || k == 1 || k == 4 || k == 5;
    int32_t corner[3];
    VecCopy(corner, front ? corners.aFront : corners.aRear);
    if (k & 1) corner[2] = WrapNeg(corner[2]);
    VectorTimesMatrix(w.vContact, corner, b.Matrix);
    VecAdd(w.vContact, w.vContact, b.vPosition);

    const int32_t* n = s->vNormal;
    // PushOutOfWall has already bounced the velocity, so after one wall a is about a tenth of the
    // speed into it. A hit at 20.0 gives a = 2.0 and, on a hard wall, an impulse of 32.0; debris
    // needs roughly 5.0 before the bounce.
    const int32_t vn = VecDot(n, b.vVelocity);
    const int32_t a = Abs(vn);
    int32_t along[3], vt[3];
    VecScale(along, n, vn);
    VecSub(vt, b.vVelocity, along);
    const int32_t st = VecLength(vt);

    int32_t toWall[3];
    VecSub(toWall, s->vStart, b.vPosition);
    toWall[1] = 0;
    int32_t foot[3];
    VecScale(foot, n, VecDot(n, toWall));
    MatrixTimesVector(b.vImpactPoint, foot, b.Matrix);

    const int32_t human = IsHumanCar(b);
    int32_t kept[3];
    // The wall's impulse replaces the car's own only while ClassifyImpact runs; the saved one is
    // put back straight after.
    VecCopy(kept, b.vImpulse);
    const int32_t damage = s->nKind == BARRIER_HARD ? kHardDamage : kSoftDamage;
    VecSet(b.vImpulse, static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(damage)), 0, 0);
    int32_t event = 0, strength = 0;
    ClassifyImpact(&b, &event, &strength);
    VecCopy(b.vImpulse, kept);
    const SoundServiceHooks& p = SoundService();
    if (event != 0) {
        const int32_t volume = MulFixed(strength, kImpactVolume);
        // In a link-up race only the car of row 0 gets the flag; in other modes each human car
        // does.
        const int32_t flag = human && (gpGameInfo->nGameMode != LINK_UP || gRace.carPlayer[b.nCarIndex] == 0);
        p.PlayPositionalSound(w.vContact, event, &volume, flag);
        if (event != SND_IMPACT) p.PlayPositionalSound(w.vContact, SND_IMPACT, &volume, flag);
    }

    const uint8_t colour = b.nCarType == 2 && !human ? kComputerTaxiColour : static_cast<uint8_t>(b.nCarType);
    if (a > kDebrisSpeed && IsShown(b)) {
        DebrisEvent e{};
        VecCopy(e.vPosition, w.vContact);
        e.nStrength = Ramp(a, kDebrisSpeed, 4);
        e.abyColour[0] = e.abyColour[1] = colour;
        e.nCarIndex = b.nCarIndex;
        AddDebrisEvent(e);
    }

    // A full spark list ends the response here, so the scrape sound is not started either.
    if (s->nKind != BARRIER_HARD || st <= kScrapeSpeed || sWalls.events.sparkCount >= kCollisionEvents)
        return;
    const int32_t row = ScrapeRow(b);
    if (human && row >= 0) {
        const int32_t s2 = st > FIXED_ONE ? FIXED_ONE : st;
        const int32_t channel = p.FindFreeScrapeChannel();
        if (channel != -1) {
            // CollideCarWithWalls has already released the row's previous channel, so overwriting
            // the entry loses none.
            sWalls.scrape.channel[row] = static_cast<int8_t>(channel);
            p.UpdateScrapeSound(channel, w.vContact, kScrapeStart, &s2);
        }
    }
    if (!IsShown(b)) return;
    SparkEvent e{};
    VecCopy(e.vPosition, w.vContact);
    VecCopy(e.vVelocity, vt);
    e.nStrength = Ramp(st, kScrapeSpeed, 3);
    // st is above 0.25 here, so the divisor is not 0. The result is then turned to point against
    // the car's motion.
    VecScale(e.vDirection, vt, ReciprocalFixed(WrapSub(st, kScrapeSpeed)));
    if (VecDot(e.vDirection, b.vVelocity) > 0)
        for (int32_t& c : e.vDirection) c = WrapNeg(c);
    e.nCarIndex = b.nCarIndex;
    AddSparkEvent(e);
}

void CollideCarWithWalls(CarBody* body, CarDrivetrain* drivetrain) {
    CarBody& b = *body;
    b.bSceneryHitA = b.bSceneryHitB = 0;
    SetCurrentCar(body, drivetrain);
    const int32_t car = b.nCarIndex;
    if (car >= 0 && car < kCarRows && gWallContactState[car].bStuck) {
        FreeStuckCar();
        return;
    }
    WallWorkingValues& w = sWalls.work;
    // A push off a wall end alone leaves this null, and RespondToWallHit then returns without
    // damage or sound.
    w.pHit = nullptr;
    w.bFootprint = 0;

    const int32_t cell = CellIndexAt(b.vPosition);
    const TrackCell* c = cell >= 0 && cell < kTrackCells ? &gTrackGrid.build.cells[cell] : nullptr;
    const int32_t count = c && c->ppSegments ? c->nSegments : 0;
    int32_t hit = 0;
    for (int32_t i = count - 1; i >= 0; --i) {
        const BarrierSegment* s = c->ppSegments[i];
        if (!s || (s->nKind != BARRIER_SOFT && s->nKind != BARRIER_HARD)) continue;
        const int32_t ends = TestWallEnds(s);
        // Runs even after an end push, and tests the car at its new place.
        const int32_t plane = PushOutOfWall(s);
        if (ends || plane) hit = 1;
    }
    // Boundaries come after the ordinary walls have moved the car, and the first capture ends the
    // search.
    for (int32_t i = count - 1; i >= 0; --i) {
        const BarrierSegment* s = c->ppSegments[i];
        if (s && s->nKind == BARRIER_BOUNDARY && CaptureBehindBoundary(s)) break;
    }

    const int32_t row = ScrapeRow(b);
    if (row >= 0 && sWalls.scrape.channel[row] != -1) {
        const int32_t strength = kScrapeRelease;
        // The last scrape stops before the response may start another, so a continuing scrape asks
        // for a channel again each tick.
        SoundService().UpdateScrapeSound(sWalls.scrape.channel[row], b.vPosition, kScrapeStop, &strength);
        sWalls.scrape.channel[row] = -1;
    }
    if (!hit) return;
    b.bSceneryHitA = b.bSceneryHitB = 1;
    RespondToWallHit();
}

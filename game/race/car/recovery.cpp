/*
 * Captures a car that got through a boundary and brings it back to the free side over the ticks
 * that follow. CaptureBehindBoundary fills the car's row; FreeStuckCar then tests for clearance,
 * picks the nearest boundary, slides along a guide and adds the push before the heading turns
 * toward the summed drift. These steps share gpCarBody and that row, so the current car must be
 * set first. The ring walks start at the row's Chain.
 */
#include "game/race/car/recovery.h"

#include "game/race/track/ailine.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/state/racestate.h"
#include "game/race/car/walls.h"

namespace {
// Kept between ticks and races; only the program's start and each race's begin clear it.
struct RecoveryState {
    WallContactState rows[kWallContactRows]{};
};
RecoveryState sRecovery;
} // namespace
// Readers get a const view bound at constant initialisation; writes go through the functions
// below.
constinit const WallContactState (&gWallContactState)[kWallContactRows] = sRecovery.rows;

namespace {

constexpr int32_t kFarDistance = 0x7D000000; // 32000.0
constexpr int32_t kNoDepth = -0xA0000;       // -10.0

// Null when there is no body or its index has no row, so callers test the result before using it.
WallContactState* RowOf(const CarBody* body) {
    if (!body) return nullptr;
    const int32_t car = body->nCarIndex;
    return car >= 0 && car < kWallContactRows ? &sRecovery.rows[car] : nullptr;
}

// The next ring member; null ends a walk (a member outside the bound list rings only itself).
const BarrierSegment* Next(const BarrierSegment* member) {
    return NextInChain(member);
}

// A walk round the ring from its start: at most one visit per bound segment, so no link can loop
// it for ever.
template <typename Visit> void WalkRing(const BarrierSegment* start, Visit visit) {
    const BarrierSegment* member = start;
    for (int32_t steps = 0; member && steps < kMaxBarriers; ++steps) {
        if (!visit(member)) return;
        member = Next(member);
        if (member == start) return;
    }
}

// The length of v; components whose squares pass the square-root table's range are halved first,
// so a far point still measures far and a long drift still keeps its direction.
int32_t WideLength(const int32_t* v, int32_t* shift) {
    *shift = 0;
    // Squares are summed in 16.16 and must fit 32 bits. For (300.0, 0, 0) the square 90000.0 is
    // too big, so one halving measures 150.0 with shift 1, and Distance shifts it back to 300.0.
    // Each halving quarters the sum, so the loop ends.
    for (;;) {
        uint64_t sum = 0;
        for (int i = 0; i < 3; ++i) {
            const int64_t c = int64_t{v[i]} >> *shift;
            sum += static_cast<uint64_t>(c * c) >> 16;
        }
        if (sum <= 0xFFFFFFFFu) return static_cast<int32_t>(FixedSqrt(static_cast<uint32_t>(sum)));
        ++*shift;
    }
}

int32_t Distance(const int32_t* v) {
    int32_t shift = 0;
    const int32_t measured = WideLength(v, &shift);
    const int64_t length = int64_t{measured} << shift;
    return length > kFarDistance ? kFarDistance : static_cast<int32_t>(length);
}

// v / |v|; the zero vector for a zero length. Answers whether the length was above 0.
int32_t Normalise(int32_t* out, const int32_t* v) {
    int32_t shift;
    const int32_t length = WideLength(v, &shift);
    if (length <= 0) {
        VecSet(out, 0, 0, 0);
        return 0;
    }
    // One shift for all three components keeps their ratios, and so the direction.
    const int32_t scaled[3] = {v[0] >> shift, v[1] >> shift, v[2] >> shift};
    NormaliseFixed(out, scaled);
    return 1;
}

// The corners are held as world points, so they must move with the position or the side tests
// would read the old place.
void MoveCar(CarBody* body, const int32_t* by) {
    VecAdd(body->vPosition, body->vPosition, by);
    for (auto& corner : body->avCorner) VecAdd(corner, corner, by);
}

// Both ends count as inside and may come in either order. A sloped segment needs x and z in range;
// an unknown line type holds no foot.
int32_t FootWithin(const BarrierSegment* s, const int32_t* foot) {
    auto between = [](int32_t v, int32_t a, int32_t b) {
        return (a < b ? a : b) <= v && v <= (a < b ? b : a);
    };
    const int32_t inX = between(foot[0], s->vStart[0], s->vEnd[0]);
    const int32_t inZ = between(foot[2], s->vStart[2], s->vEnd[2]);
    switch (s->nLineType) {
    case LINE_CONSTANT_Z:
        return inX;
    case LINE_CONSTANT_X:
        return inZ;
    case LINE_SLOPED:
        return inX && inZ;
    default:
        return 0;
    }
}

// Turns the car's heading toward its drift (its tail, in reverse) by at most the turn of a tick.
void TurnTowardDrift(CarBody* body, const CarDrivetrain* drivetrain, const WallContactState& row) {
    const int32_t h[3] = {row.Drift[0], 0, row.Drift[2]};
    int32_t goal[3];
    if (!Normalise(goal, h)) return;
    const int32_t gear = drivetrain ? drivetrain->Gear : kGearNeutral;
    // A negative ratio marks a reversing gear; the goal is flipped so that the tail, not the nose,
    // follows the drift.
    if (drivetrain && gear >= 0 && gear < kGearSlots && drivetrain->anRatio[gear] < 0)
        VecSet(goal, WrapNeg(goal[0]), 0, WrapNeg(goal[2]));

    const int32_t f[3] = {body->vForward[0], 0, body->vForward[2]};
    int32_t fu[3];
    if (!Normalise(fu, f)) return;
    int32_t s[3], forward[3];
    VecSub(s, goal, fu);
    int32_t shift;
    const int32_t gap = WideLength(s, &shift);
    // The gap is the chord between two unit vectors. With the nose at (1, 0, 0) and the goal at
    // (0, 0, 1) it is 1.41, so the nose moves 0.1 along the chord to about (0.93, 0.07) in x and z
    // before normalising. A gap of 0.1 or less takes the goal itself.
    if (gap > kRecoveryTurn) {
        int32_t su[3];
        Normalise(su, s);
        const int32_t turned[3] = {WrapAdd(fu[0], MulFixed(kRecoveryTurn, su[0])), body->vForward[1],
                                   WrapAdd(fu[2], MulFixed(kRecoveryTurn, su[2]))};
        Normalise(forward, turned);
    } else {
        const int32_t turned[3] = {goal[0], body->vForward[1], goal[2]};
        Normalise(forward, turned);
    }
    VecCopy(body->vForward, forward);

    const int32_t k = VecDot(body->vUp, forward);
    if (k > 0) {
        int32_t up[3];
        VecRemoveAlong(up, body->vUp, forward);
        Normalise(body->vUp, up);
    }
    int32_t side[3];
    VecCross(side, forward, body->vUp);
    Normalise(body->vSide, side);
    // The matrix repeats the three axes as rows, so it is written last, once all of them are
    // final.
    VecCopy(&body->Matrix[0], body->vForward);
    VecCopy(&body->Matrix[4], body->vUp);
    VecCopy(&body->Matrix[8], body->vSide);
}

} // namespace

// A bySide of 1 frees the smaller coordinates, 0 the larger, and other values free nothing. For a
// sloped line z = 1.0x + 2.0, the point x 3.0, z 4.0 compares 4.0 with 5.0 and is free only when
// bySide is 1.
int32_t OnFreeSide(const BarrierSegment* s, const int32_t* p) {
    const int32_t side = s->bySide;
    int32_t along = 0, line = 0;
    switch (s->nLineType) {
    case LINE_SLOPED:
        along = p[2], line = WrapAdd(MulFixed(s->nLineA, p[0]), s->nLineB);
        break;
    case LINE_CONSTANT_X:
        along = p[0], line = s->nLineA;
        break;
    case LINE_CONSTANT_Z:
        along = p[2], line = s->nLineA;
        break;
    default:
        return 0;
    }
    return side == 1 ? along < line : side == 0 && along > line;
}

void OrientedNormal(const BarrierSegment* s, int32_t* n) {
    VecCopy(n, s->vNormal);
    // The sign is judged on the same axis that OnFreeSide compares, x for a constant-x line and z
    // otherwise, so the two functions agree on which side is free.
    const int32_t c = s->nLineType == LINE_CONSTANT_X ? n[0] : n[2];
    if ((s->bySide == 1 && c > 0) || (s->bySide == 0 && c < 0))
        VecSet(n, WrapNeg(n[0]), WrapNeg(n[1]), WrapNeg(n[2]));
}

void FootOnBarrierLine(const BarrierSegment* s, const int32_t* q, int32_t* foot) {
    const int32_t* t = s->anFootTerm;
    switch (s->nLineType) {
    // On a slope the foot is linear in the point's x and z, so the segment's six stored terms give
    // it without a division; they must belong to the same line.
    case LINE_SLOPED:
        VecSet(foot, WrapSub(WrapSub(MulFixed(q[2], t[0]), t[2]), MulFixed(t[1], q[0])), q[1],
               WrapSub(WrapAdd(t[5], MulFixed(t[3], q[2])), MulFixed(t[4], q[0])));
        break;
    case LINE_CONSTANT_X:
        VecSet(foot, s->nLineA, q[1], q[2]);
        break;
    case LINE_CONSTANT_Z:
        VecSet(foot, q[0], q[1], s->nLineA);
        break;
    default:
        VecSet(foot, 0, 0, 0);
        break;
    }
}

int32_t TestBoundaryCrossed(const BarrierSegment* segment) {
    if (!TestWallApproach(segment)) return 0;
    ClassifyBodyPoints(segment);
    const WallWorkingValues& w = gWallWork;
    // Points of both signs mean that the car straddles the line. With one sign only, the approach
    // side decides, so a car wholly past the line within the tick still counts.
    if (w.nPositive && w.nNegative) return 1;
    if (!w.nPositive && !w.nNegative) return 0;
    return (w.nBelow == 0 && w.nApproachSide == 0) || (w.nAtOrAbove == 0 && w.nApproachSide == 1);
}

int32_t CaptureBehindBoundary(const BarrierSegment* segment) {
    const CarBody* body = gpCarBody;
    WallContactState* row = RowOf(body);
    if (!row || !TestBoundaryCrossed(segment)) return 0;
    row->bStuck = 1;
    // The row outlives earlier captures, so an old slide must be ended here or SlideAlongGuide
    // could go on with its stale tangent.
    row->bSliding = 0;
    row->Chain = segment;
    VecCopy(row->Drift, body->vVelocity);
    OrientedNormal(segment, row->Push);
    VecScale(row->Push, row->Push, kRecoveryPush);
    return 1;
}

int32_t IsCarClearOfChain() {
    const CarBody* body = gpCarBody;
    const WallContactState* row = RowOf(body);
    // A car put in recovery by SetCarStuck without a Chain counts as clear, so FreeStuckCar
    // releases it at once.
    if (!row || !row->Chain) return 1;
    int32_t boundaries = 0, clear = 0;
    WalkRing(row->Chain, [&](const BarrierSegment* m) {
        if (m->nKind != BARRIER_BOUNDARY) return true;
        ++boundaries;
        int32_t k = 0;
        while (k < kCarCorners && OnFreeSide(m, body->avCorner[k])) ++k;
        clear = k == kCarCorners;
        // One boundary with every corner on its free side is enough, so the walk stops there; the
        // other boundaries need not be clear.
        return !clear;
    });
    return clear || !boundaries;
}

void ChooseNearestBoundary() {
    const CarBody* body = gpCarBody;
    WallContactState* row = RowOf(body);
    if (!row || !row->Chain) return;
    int32_t best = kFarDistance;
    const BarrierSegment* winner = nullptr;
    WalkRing(row->Chain, [&](const BarrierSegment* m) {
        if (m->nKind != BARRIER_BOUNDARY) return true;
        int32_t foot[3], d[3];
        FootOnBarrierLine(m, body->vPosition, foot);
        if (!FootWithin(m, foot)) return true;
        VecSub(d, foot, body->vPosition);
        const int32_t distance = Distance(d);
        // The strict test lets the earlier member win a tie, and the walk starts at the current
        // boundary. With no winner at all the current one stays.
        if (distance < best) best = distance, winner = m;
        return true;
    });
    if (!winner || winner == row->Chain) return;
    row->Chain = winner;
    OrientedNormal(winner, row->Push);
    VecScale(row->Push, row->Push, kRecoveryPush);
}

void SlideAlongGuide() {
    CarBody* body = gpCarBody;
    WallContactState* row = RowOf(body);
    if (!row || !row->Chain) return;
    int32_t best = kNoDepth, offset[3] = {};
    const BarrierSegment* guide = nullptr;
    WalkRing(row->Chain, [&](const BarrierSegment* m) {
        if (m->nKind != BARRIER_GUIDE) return true;
        for (const auto& corner : body->avCorner) {
            // Among the corners behind the guide the farthest one sets the offset, since a move
            // that brings it to the line brings the shallower ones at least as far.
            if (OnFreeSide(m, corner)) continue;
            int32_t foot[3], d[3];
            FootOnBarrierLine(m, corner, foot);
            VecSub(d, foot, corner);
            const int32_t length = Distance(d);
            if (length > best) best = length, VecCopy(offset, d);
        }
        // A corner exactly on the line measures 0 and does not pick the guide. The first guide
        // with real depth ends the walk, even if a later one is deeper.
        if (best <= 0) return true;
        guide = m;
        return false;
    });
    if (!guide) return;

    MoveCar(body, offset);
    // The speed across the guide is taken off as its own rounded product: adding the product of a
    // negated factor would round the other way.
    const int32_t vn = VecDot(guide->vNormal, body->vVelocity);
    for (int i = 0; i < 3; ++i)
        body->vVelocity[i] = WrapSub(body->vVelocity[i], MulFixed(guide->vNormal[i], vn));
    // On later ticks along the same guide the stored slide is added to the drift too, so the
    // heading follows it.
    if (row->bSliding && row->SlideSegment == guide) {
        VecAdd(body->vVelocity, body->vVelocity, row->Slide);
        VecAdd(row->Drift, row->Drift, row->Slide);
        return;
    }
    // First contact turns the speed across the guide into speed along it. With normal (0, 0, 1),
    // velocity (0.2, 0, -0.4) and a push toward +x, the tangent (-1, 0, 0) is flipped to (1, 0,
    // 0), the velocity becomes (0.6, 0, 0) and Slide (0.03, 0, 0).
    int32_t t[3] = {WrapNeg(guide->vNormal[2]), 0, guide->vNormal[0]};
    if (VecDot(row->Push, t) < 0) VecSet(t, WrapNeg(t[0]), 0, WrapNeg(t[2]));
    VecAddScaled(body->vVelocity, t, vn < 0 ? WrapNeg(vn) : vn);
    VecScale(row->Slide, t, kRecoveryPush);
    row->SlideSegment = guide;
    row->bSliding = 1;
}

void FreeStuckCar() {
    CarBody* body = gpCarBody;
    WallContactState* row = RowOf(body);
    if (!row) return;
    // Clearance is tested first, so a freed car gets no further push or turn in this tick.
    if (IsCarClearOfChain())
        row->bStuck = 0;
    else
        ChooseNearestBoundary();
    if (!row->bStuck) return;

    SlideAlongGuide();
    // Normalising yields length 1.0, so this is a clamp only while kRecoveryTopSpeed is 1.0;
    // another limit would need a scale as well. The push comes after it, so the speed can end at
    // up to 1.03.
    if (VecLength(body->vVelocity) > kRecoveryTopSpeed) NormaliseFixed(body->vVelocity, body->vVelocity);
    VecAdd(body->vVelocity, body->vVelocity, row->Push);
    // The drift takes the same push but no clamp.
    VecAdd(row->Drift, row->Drift, row->Push);
    TurnTowardDrift(body, gpCarDrivetrain, *row);
}

void ClearWallStuckFlags() {
    const int32_t cars = gRace.raceData.nCars;
    // Only the flag is cleared; the segment pointers and vectors stay until a later capture or
    // slide overwrites them.
    for (int32_t car = 0; car < cars && car < kWallContactRows; ++car) sRecovery.rows[car].bStuck = 0;
}

void ResetWallContactState() {
    sRecovery = RecoveryState{};
}

void SetCarStuck(int32_t car, int32_t stuck) {
    if (car >= 0 && car < kWallContactRows) sRecovery.rows[car].bStuck = stuck;
}

void SetWallContactRow(int32_t car, const WallContactState& row) {
    // The segment pointers are copied as they are, so they must stay valid for as long as the row
    // is in recovery.
    if (car >= 0 && car < kWallContactRows) sRecovery.rows[car] = row;
}

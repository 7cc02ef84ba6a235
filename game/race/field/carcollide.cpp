/*
 * Finds the cars that touch each other in a tick, moves them apart and gives them the impulses,
 * twists, sounds, sparks and debris of the hit. CollideCars sorts the cars into track cells and
 * sends each pair sharing a cell through a sphere test, then box tests that also separate the cars
 * and leave the contact normal, tangent and impact points for ResolveCarHit. These results live in
 * sCollide.pass and hold for the pair in hand only, so the tests must run right before the
 * response. The pair table outlives the tick and tells a first contact from a continuing scrape.
 */
#include "game/race/field/carcollide.h"

#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/scenenode.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/car/damage.h"
#include "game/race/state/drivers.h"
#include "game/race/track/effecthooks.h"
#include "game/race/track/soundhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/car/walls.h"
#include "game/race/field/testing.h"

// Height offsets from -1.8 to 2.0 that LiftOnImpact walks through in order. It reads an entry and
// the one after it, so 13 cycle positions need 14 entries.
const int32_t kLiftOffset[kLiftOffsets] = {0x10000, -0x18000, 0x19999, -0x16666, 0x10000, 0x20000,  -0x1CCCC,
                                           0x3333,  -0x13333, 0x6666,  -0x1B333, 0x9999,  -0x1CCCC, 0xCCCC};

namespace {

// The pair table of a race and the pass's working values.
struct CarCollideState {
    // Kept from tick to tick. An entry holds the scrape channel, -1 for none, and whether the two
    // cars touched when last tested.
    CarPairTable pairTable;
    CollidePass pass;
};
CarCollideState sCollide;

constexpr int32_t kBoxMargin = 655; // 0.01
constexpr int32_t kSearchLow = -10 * FIXED_ONE;
constexpr int32_t kFarAway = 0x7D000000; // 32000.0
constexpr int32_t kFastSpeed = FIXED_ONE;
constexpr int32_t kUpTwist = 4 * FIXED_ONE;
constexpr int32_t kPointTwist = 0x13333; // 1.2
constexpr int32_t kTwistLimit = 2 * FIXED_ONE;
constexpr int32_t kSlowTwist = 0x5999;  // 0.35
constexpr int32_t kScrapeScale = 0x106; // 0.004, then x 500
constexpr int32_t kSparkSpeed = 0x1999;
constexpr int32_t kDebrisShare = 0x4000;
constexpr int32_t kScrapeStart = 10, kScrapeUpdate = 11, kScrapeStop = 12;
constexpr int32_t kScrapeRelease = 0x8000;
constexpr float kHardContact = 29314.725f; // 0.4473 as a 16.16 length
constexpr int32_t kLiftLimit = 2 * FIXED_ONE;
constexpr int32_t kLiftCycles = 13;
constexpr uint8_t kComputerTaxiColour = 11;

int32_t Abs(int32_t v) {
    return v < 0 ? WrapNeg(v) : v;
}

// An index outside the table falls back to row 0, so lookups stay in bounds but such a car shares
// the entries of car 0.
int32_t Row(const CarBody* c) {
    return c->nCarIndex >= 0 && c->nCarIndex < kPairRows ? c->nCarIndex : 0;
}

int32_t IsHuman(const CarBody* c) {
    return c->nCarIndex >= 0 && c->nCarIndex < kRaceCarSlots && gRace.carPlayer[c->nCarIndex] != -1;
}

int32_t IsShown(const CarBody* c) {
    return c->pModelHigh && c->pModelHigh->byViewTemplate != 0;
}

uint8_t DebrisColour(const CarBody* c) {
    return c->nCarType == 2 && !IsHuman(c) ? kComputerTaxiColour : static_cast<uint8_t>(c->nCarType);
}

// v (world) in c's frame, and back.
void IntoFrame(int32_t* out, const int32_t* v, const CarBody* c) {
    MatrixTimesVector(out, v, c->Matrix);
}
void OutOfFrame(int32_t* out, const int32_t* v, const CarBody* c) {
    VectorTimesMatrix(out, v, c->Matrix);
}

// The corners are stored as world positions, so they have to move with the centre; the box tests
// later in the same tick read both.
void MoveCar(CarBody* c, const int32_t* by) {
    VecAdd(c->vPosition, c->vPosition, by);
    for (auto& corner : c->avCorner) VecAdd(corner, corner, by);
}

// The car and every car it has touched this tick.
void MoveWithTouched(CarBody* c, const int32_t* by) {
    // Cars that c already hit this tick move along with it, so that parting c from a new car does
    // not push it back into the earlier ones. Only c's own list is followed, not the lists of
    // those cars.
    MoveCar(c, by);
    for (int32_t i = 0; i < c->nTouched; ++i) {
        const int32_t other = c->anTouched[i];
        if (sCollide.pass.cars && other >= 0 && other < sCollide.pass.carCount)
            MoveCar(&sCollide.pass.cars[other], by);
    }
}

int32_t Within(const int32_t* p, const int32_t* half) {
    return Abs(p[0]) <= half[0] && Abs(p[1]) <= half[1] && Abs(p[2]) <= half[2];
}

// The tangent of the normal across the ground, turned against the motion of a against b.
void SetTangent(const CarBody* a, const CarBody* b) {
    // A normal pointing straight up or down has no part across the ground. The tangent then stays
    // zero, and ScrapeAlong finds no sliding speed and throws no sparks.
    VecSet(sCollide.pass.contactTangent, WrapNeg(sCollide.pass.contactNormal[2]), 0,
           sCollide.pass.contactNormal[0]);
    if (VecLength(sCollide.pass.contactTangent) <= 0) return;
    NormaliseFixed(sCollide.pass.contactTangent, sCollide.pass.contactTangent);
    int32_t vr[3];
    VecSub(vr, a->vVelocity, b->vVelocity);
    if (VecDot(sCollide.pass.contactTangent, vr) > 0)
        for (int32_t& t : sCollide.pass.contactTangent) t = WrapNeg(t);
}

// Once the list is full further cars are dropped, and neither HasTouched nor MoveWithTouched will
// know of them.
void AddTouched(CarBody* c, int32_t other) {
    if (c->nTouched < static_cast<int8_t>(sizeof c->anTouched))
        c->anTouched[c->nTouched++] = static_cast<int8_t>(other);
}

int32_t HasTouched(const CarBody* c, int32_t other) {
    for (int32_t i = 0; i < c->nTouched; ++i)
        if (c->anTouched[i] == other) return 1;
    return 0;
}

int32_t Still(const CarBody* c) {
    return c->vVelocity[0] == 0 && c->vVelocity[1] == 0 && c->vVelocity[2] == 0;
}

int32_t Capped(int64_t v, int32_t limit) {
    return v > limit ? limit : static_cast<int32_t>(v);
}

// The entry is written in both orders, so a lookup gives the same answer whichever car comes
// first.
void SetPair(const CarBody* a, const CarBody* b, int32_t channel, int32_t touching) {
    sCollide.pairTable.pairs[Row(a)][Row(b)] = sCollide.pairTable.pairs[Row(b)][Row(a)] =
        CarPairEntry{channel, touching};
}

} // namespace
constinit const CarPairTable& gCarPairTable = sCollide.pairTable;
constinit const CollidePass& gCollidePass = sCollide.pass;

void ClearCarPairs() {
    for (auto& row : sCollide.pairTable.pairs)
        for (CarPairEntry& e : row) e = CarPairEntry{-1, 0};
}

void SetLiftCycle(int32_t cycle) {
    sCollide.pass.liftCycle = cycle;
}

void ClampImpactPoint(CarBody* c) {
    const SparkCorners& s = *EffectService().GetSparkCorners();
    int32_t* p = c->vImpactPoint;
    if (p[0] < s.aRear[0]) p[0] = s.aRear[0];
    if (p[0] > s.aFront[0]) p[0] = s.aFront[0];
    if (p[1] > s.nHeightLimit) p[1] = s.nHeightLimit;
    if (p[2] < WrapNeg(s.aFront[2])) p[2] = WrapNeg(s.aFront[2]);
    if (p[2] > s.aFront[2]) p[2] = s.aFront[2];
}

void GroupCarsByCell(int32_t count) {
    sCollide.pass.cellGroupCount = 0;
    if (!sCollide.pass.cars) return;
    if (count > sCollide.pass.carCount) count = sCollide.pass.carCount;
    for (int32_t i = 0; i < count; ++i) {
        const CarBody& c = sCollide.pass.cars[i];
        if (c.State == REMOVED || !c.pRootNode) continue;
        int16_t cells[4] = {c.pRootNode->nCell, -1, -1, -1};
        int32_t n = 1;
        // A car joins the group of its own cell and of up to three near cells, ending at the first
        // -1. Two cars on either side of a cell border can then still meet in a common group.
        for (int32_t k = 0; k < 3 && c.pRootNode->anNearCell[k] != -1; ++k)
            cells[n++] = c.pRootNode->anNearCell[k];
        for (int32_t k = 0; k < n; ++k) {
            CarCellGroup* group = nullptr;
            for (int32_t g = 0; g < sCollide.pass.cellGroupCount && !group; ++g)
                if (sCollide.pass.cellGroups[g].nCell == cells[k]) group = &sCollide.pass.cellGroups[g];
            if (!group) {
                if (sCollide.pass.cellGroupCount >= kCellGroups)
                    continue; // more cells than groups: not paired
                group = &sCollide.pass.cellGroups[sCollide.pass.cellGroupCount++];
                group->nCell = cells[k];
                group->nMembers = 0;
            }
            if (group->nMembers < kPairRows) group->anMember[group->nMembers++] = static_cast<uint8_t>(i);
        }
    }
}

void CollideCars(CarBody* cars, int32_t count) {
    if (!cars) return;
    count = count < 0 ? 0 : count > kPairRows ? kPairRows : count;
    sCollide.pass.cars = cars;
    sCollide.pass.carCount = count;
    for (int32_t i = 0; i < count; ++i) {
        cars[i].nTouched = 0;
        gDriverRecord[i].bHardContact = 0;
    }
    GroupCarsByCell(count);
    for (int32_t g = 0; g < sCollide.pass.cellGroupCount; ++g) {
        const CarCellGroup& group = sCollide.pass.cellGroups[g];
        for (int32_t k = 0; k < group.nMembers; ++k)
            for (int32_t l = k + 1; l < group.nMembers; ++l) {
                const int32_t ia = group.anMember[k], ib = group.anMember[l];
                CarBody* a = &cars[ia];
                CarBody* b = &cars[ib];
                // Two cars may share several cells. A pair that has already hit is passed over
                // here, or it would be separated and given its impulses a second time in one tick.
                if (HasTouched(a, ib)) continue;
                if (Still(a) && Still(b)) continue;
                // The box tests only ever set this mark, so it has to be cleared before each pair
                // or an earlier pair's end-on hit would silence this one's scrape.
                sCollide.pass.endContact = 0;
                if (!CollideCarPair(a, b)) continue;
                if (a->State == CRASHED) a->State = CRASHED_AND_HIT;
                if (b->State == CRASHED) b->State = CRASHED_AND_HIT;
                AddTouched(a, ib);
                AddTouched(b, ia);
            }
    }
}

int32_t CollideCarPair(CarBody* a, CarBody* b) {
    if (SpheresOverlap(a, b) && BoxesTouch(a, b)) {
        ResolveCarHit(a, b);
        return 1;
    }
    CarPairEntry& pair = sCollide.pairTable.pairs[Row(a)][Row(b)];
    if (pair.bTouching) {
        // The cars have just come apart. The channel number is written back with the cleared mark
        // because the stop below still needs it; FirstContact resets it to -1 when they next meet.
        SetPair(a, b, pair.nScrapeChannel, 0);
        if (pair.nScrapeChannel != -1) {
            const int32_t nowhere[3] = {0, 0, 0};
            const int32_t strength = kScrapeRelease;
            SoundService().UpdateScrapeSound(pair.nScrapeChannel, nowhere, kScrapeStop, &strength);
        }
    }
    return 0;
}

int32_t SpheresOverlap(const CarBody* a, const CarBody* b) {
    // The gaps are taken in 64 bits, since the difference of two 32-bit positions may not fit in
    // 32. Cars further apart than twice a's body length on one axis are rejected before the
    // narrowing and the squares below.
    const int64_t reach = 2 * int64_t{a->nBodyLength};
    int32_t d[3];
    for (int32_t i = 0; i < 3; ++i) {
        const int64_t gap = int64_t{a->vPosition[i]} - b->vPosition[i];
        if (gap > reach || gap < -reach) return 0;
        d[i] = static_cast<int32_t>(gap);
    }
    const int32_t r = WrapAdd(a->nRadius, b->nRadius);
    // Comparing squares saves a square root. Spheres that exactly meet do not count as
    // overlapping.
    return VecDot(d, d) < MulFixed(r, r);
}

int32_t BoxesTouch(CarBody* a, CarBody* b) {
    // Both corner tests run, whatever the first one finds. Each moves the cars apart by itself, so
    // the second works on the positions the first left behind. The axis points are tried only when
    // no corner of either car lies in the other's box, as when a narrow nose enters the middle of
    // a long side.
    const int32_t ab = TestCornersInBox(a, b, 3);
    const int32_t ba = TestCornersInBox(b, a, 3);
    int32_t r = ab | ba;
    if (!r) r = TestAxisPoints(a, b);
    if (!r) r = TestAxisPoints(b, a);
    return r;
}

// Measures how far p, a point inside b's box, must travel along d to leave it, and through which
// pair of faces: 3 for the ends, 2 for the sides, 1 for top and bottom. Each axis gives its own
// distance and the smallest is the true exit. With half length 2.0, p at x = 1.5 and d at x = 0.5,
// the end is reached after (2.0 - 1.5) / 0.5 = 1.0.
int32_t ExitDistance(const CarBody* b, const int32_t* p, const int32_t* d, int32_t* face) {
    const int32_t half[3] = {b->nHalfLength + kBoxMargin, b->nHalfHeight + kBoxMargin,
                             b->nHalfWidth + kBoxMargin};
    int32_t best = kFarAway;
    *face = 0;
    // x, then z, then y: a smaller distance replaces, so x wins ties.
    static constexpr int32_t kAxes[3] = {0, 2, 1};
    static constexpr int32_t kFaces[3] = {3, 2, 1};
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t k = kAxes[i];
        int32_t t;
        // An axis along which d hardly moves is left out: dividing by a component near zero would
        // give a huge or overflowing distance. If all three are left out the face stays 0 and the
        // answer is 0.
        if (d[k] > kBoxMargin)
            t = DivFixed(WrapSub(half[k], p[k]), d[k]);
        else if (d[k] < -kBoxMargin)
            t = DivFixed(Abs(WrapAdd(p[k], half[k])), WrapNeg(d[k]));
        else
            continue;
        if (t < best) best = t, *face = kFaces[i];
    }
    return *face ? best : 0;
}

int32_t TestCornersInBox(CarBody* a, CarBody* b, int32_t mode) {
    const int32_t half[3] = {b->nHalfLength + kBoxMargin, b->nHalfHeight + kBoxMargin,
                             b->nHalfWidth + kBoxMargin};
    int32_t v[3], rel[3], dir[3];
    VecSub(v, a->vPosition, b->vPosition);
    IntoFrame(rel, v, b);
    if (VecLength(rel) <= 0) return 0;
    // The way out is the line from b to a at their previous positions, seen in b's present frame.
    // It points back to the side a came from, even when a's centre has since passed b's.
    VecSub(v, a->vPrevPosition, b->vPrevPosition);
    IntoFrame(dir, v, b);
    NormaliseFixed(dir, dir);
    for (int32_t k = 0; k < kCarCorners; ++k) {
        VecSub(v, a->avCorner[k], a->vPosition);
        IntoFrame(a->avBoxPoint[k], v, b);
        VecAdd(a->avBoxPoint[k], a->avBoxPoint[k], rel);
    }
    int32_t best = kSearchLow, inside = 0;
    for (int32_t k = 0; k < kCarCorners; ++k) {
        const int32_t* p = a->avBoxPoint[k];
        if (!Within(p, half)) continue;
        inside = 1;
        int32_t face = 0;
        const int32_t pen = ExitDistance(b, p, dir, &face);
        // The largest exit distance wins. Pushing a by that much takes out the other corners too,
        // since each leaves the box after a shorter way along the same line. The normal comes from
        // the face this deepest corner leaves through.
        if (pen <= best) continue;
        best = pen;
        if (face == 1) VecCopy(sCollide.pass.contactNormal, b->vUp);
        if (face == 2) VecCopy(sCollide.pass.contactNormal, b->vSide);
        if (face == 3) {
            VecCopy(sCollide.pass.contactNormal, b->vForward);
            sCollide.pass.endContact = 1;
        }
        SetTangent(a, b);
    }
    if (best > 0) {
        int32_t push[3];
        VecScale(push, dir, best);
        // When just one of the cars has hit scenery, the other takes the whole push, so the first
        // is not shoved into the wall. When both or neither have, the caller's mode stands.
        if (a->bSceneryHitA && !b->bSceneryHitA)
            mode = 2;
        else if (b->bSceneryHitA && !a->bSceneryHitA)
            mode = 1;
        SeparateCars(a, b, push, mode);
    }
    if (!inside) return 0;
    // Taken after the push, so the impact points fit the separated cars. Each is halfway to the
    // other car, in its own frame: with a 4.0 straight ahead of b and both facing the same way, b
    // gets (2.0, 0, 0) and a gets (-2.0, 0, 0).
    VecSub(v, a->vPosition, b->vPosition);
    int32_t w[3];
    IntoFrame(w, v, b);
    for (int32_t i = 0; i < 3; ++i) b->vImpactPoint[i] = w[i] / 2;
    IntoFrame(w, v, a);
    for (int32_t i = 0; i < 3; ++i) a->vImpactPoint[i] = WrapNeg(w[i] / 2);
    ClampImpactPoint(a);
    ClampImpactPoint(b);
    return 1;
}

void SeparateCars(CarBody* a, CarBody* b, const int32_t* push, int32_t mode) {
    int32_t w[3];
    switch (mode) {
    case 1:
        OutOfFrame(w, push, b);
        MoveWithTouched(a, w);
        break;
    case 2:
        OutOfFrame(w, push, b);
        for (int32_t& c : w) c = WrapNeg(c);
        MoveWithTouched(b, w);
        break;
    // Each car takes half, in opposite directions. A third car that both have touched is moved by
    // both halves, which cancel, so it stays where it is.
    case 3: {
        int32_t half[3];
        VecScale(half, push, FIXED_ONE / 2);
        OutOfFrame(w, half, b);
        MoveWithTouched(a, w);
        for (int32_t& c : w) c = WrapNeg(c);
        MoveWithTouched(b, w);
        break;
    }
    default:
        break;
    }
}

int32_t TestAxisPoints(CarBody* a, CarBody* b) {
    const int32_t half[3] = {b->nHalfLength, b->nHalfHeight, b->nHalfWidth};
    int32_t v[3], rel[3];
    VecSub(v, a->vPosition, b->vPosition);
    IntoFrame(rel, v, b);
    int32_t found = -1;
    for (int32_t i = 0; i < 2 && found < 0; ++i) {
        int32_t w[3], q[3];
        OutOfFrame(w, i == 0 ? a->vFrontCentre : a->vRearCentre, a);
        IntoFrame(q, w, b);
        VecAdd(q, q, rel);
        if (Within(q, half)) found = i;
    }
    if (found < 0) return 0;
    // No exit distance is worked out here. Car a alone goes back to its previous position, corners
    // included, and b stays put.
    VecSub(v, a->vPrevPosition, a->vPosition);
    MoveCar(a, v);
    VecSet(a->vImpactPoint, found == 0 ? a->nBodyLength : WrapNeg(a->nBodyLength), 0, 0);
    int32_t at[3];
    OutOfFrame(at, a->vImpactPoint, a);
    VecAdd(at, at, a->vPosition);
    VecSub(at, at, b->vPosition);
    IntoFrame(b->vImpactPoint, at, b);
    ClampImpactPoint(a);
    ClampImpactPoint(b);

    int32_t r[3];
    VecSub(v, a->vPosition, b->vPosition);
    IntoFrame(r, v, b);
    // The normal follows the axis of b on which a lies furthest out: (3.0, 0.2, 1.0) gives b's
    // forward and marks an end-on contact. A tie for the largest falls through to the side.
    const int32_t x = Abs(r[0]), y = Abs(r[1]), z = Abs(r[2]);
    if (x > y && x > z) {
        VecCopy(sCollide.pass.contactNormal, b->vForward);
        sCollide.pass.endContact = 1;
    } else if (y > x && y > z) {
        VecCopy(sCollide.pass.contactNormal, b->vUp);
    } else {
        VecCopy(sCollide.pass.contactNormal, b->vSide);
    }
    SetTangent(a, b);
    return 1;
}

namespace {

// One car's share of the hit: its impulse, and its twist about the impact point (and, when fast, about
// its own up); a twist against its spin is dropped. Answers fast, cleared once the twist is slight.
int32_t TakeHitImpulse(CarBody* c, const int32_t* dc, int32_t fast) {
    int32_t old[3], dl[3], t[3];
    VecCopy(old, c->vAngularImpulse);
    IntoFrame(dl, dc, c);
    VecAdd(c->vImpulse, c->vImpulse, dc);
    if (fast) {
        const int32_t down[3] = {WrapNeg(c->vCollisionUp[0]), WrapNeg(c->vCollisionUp[1]),
                                 WrapNeg(c->vCollisionUp[2])};
        VecCross(t, dl, down);
        VecAddScaled(c->vAngularImpulse, t, kUpTwist);
        VecCross(t, dl, c->vImpactPoint);
        VecAddScaled(c->vAngularImpulse, t, kPointTwist);
    } else {
        VecCross(t, dl, c->vImpactPoint);
        VecAdd(c->vAngularImpulse, c->vAngularImpulse, t);
    }
    // The test looks at the twist that was pending before this hit. If that one already opposes
    // the car's spin, it is put back and this hit adds no twist of its own.
    if (VecDot(old, c->vAngularVelocity) < 0) VecCopy(c->vAngularImpulse, old);
    for (int32_t& k : c->vAngularImpulse)
        k = k > kTwistLimit ? kTwistLimit : k < -kTwistLimit ? -kTwistLimit : k;
    return VecLength(c->vAngularImpulse) < kSlowTwist ? 0 : fast;
}

// Two cars still touching: the scrape of a human's car goes on (on a channel of its own), and a fast
// slide along the contact throws sparks where both cars are shown.
void ScrapeAlong(CarBody* a, CarBody* b, const int32_t* contact, const int32_t* vr, int32_t speed,
                 int32_t human, int32_t shown) {
    if (sCollide.pass.endContact) return;
    const SoundServiceHooks& p = SoundService();
    const CarPairEntry& pair = sCollide.pairTable.pairs[Row(a)][Row(b)];
    // The scale makes full strength fall at a speed of about 0.5, so 0.25 sounds at about half.
    // The product is widened to 64 bits so that a high speed cannot overflow before the cap.
    const int32_t strength = Capped(int64_t{MulFixed(speed, kScrapeScale)} * 500, FIXED_ONE);
    if (human) {
        if (pair.nScrapeChannel == -1) {
            const int32_t channel = p.FindFreeScrapeChannel();
            // With no channel free the entry keeps -1, so the search is repeated on the next tick
            // the cars still touch.
            if (channel != -1) SetPair(a, b, channel, 1);
            p.UpdateScrapeSound(channel, contact, kScrapeStart, &strength);
        } else {
            p.UpdateScrapeSound(pair.nScrapeChannel, contact, kScrapeUpdate, &strength);
        }
    }
    if (!shown || gCollisionEvents.sparkCount >= kCollisionEvents) return;
    const int32_t k = Abs(VecDot(vr, sCollide.pass.contactTangent));
    if (k <= kSparkSpeed) return;
    SparkEvent e{};
    VecCopy(e.vPosition, contact);
    e.nStrength = k > FIXED_ONE ? FIXED_ONE : k;
    VecCopy(e.vDirection, sCollide.pass.contactTangent);
    VecAdd(e.vVelocity, a->vVelocity, b->vVelocity);
    VecScale(e.vVelocity, e.vVelocity, FIXED_ONE / 2);
    e.nCarIndex = a->nCarIndex;
    AddSparkEvent(e);
}

// Two cars that were apart meet: each whole car's impact sounds by its kind, and where both are shown
// the debris of the hit flies in both cars' colours.
void FirstContact(CarBody* a, CarBody* b, const int32_t* contact, int32_t human, int32_t shown) {
    SetPair(a, b, -1, 1);
    int32_t ea = 0, sa = 0, eb = 0, sb = 0;
    if (a->State == FULL) ClassifyImpact(a, &ea, &sa);
    if (b->State == FULL) ClassifyImpact(b, &eb, &sb);
    if (ea == 0 && eb == 0) return;
    const SoundServiceHooks& p = SoundService();
    // A breaking part sounds with a plain impact from the other car.
    if (ea != SND_NONE && ea != SND_IMPACT)
        eb = SND_IMPACT;
    else if (eb != SND_NONE && eb != SND_IMPACT)
        ea = SND_IMPACT;
    int32_t debrisStrength = sa;
    // After the step above the two kinds are equal only when both are plain impacts. One sound at
    // the greater strength then stands for both, instead of the same sound played twice.
    if (ea == eb) {
        debrisStrength = sa > sb ? sa : sb;
        p.PlayPositionalSound(contact, ea, &debrisStrength, human);
    } else {
        if (ea) p.PlayPositionalSound(contact, ea, &sa, human);
        if (eb) p.PlayPositionalSound(contact, eb, &sb, human);
    }
    if (!shown || gCollisionEvents.debrisCount >= kCollisionEvents) return;
    DebrisEvent e{};
    VecCopy(e.vPosition, contact);
    e.nStrength = debrisStrength;
    VecAdd(e.vVelocity, a->vVelocity, b->vVelocity);
    // A quarter of the summed velocities is half their average, so the debris trails behind the
    // cars.
    VecScale(e.vVelocity, e.vVelocity, kDebrisShare);
    e.abyColour[0] = DebrisColour(a);
    e.abyColour[1] = DebrisColour(b);
    e.nCarIndex = a->nCarIndex;
    AddDebrisEvent(e);
}

} // namespace

void ResolveCarHit(CarBody* a, CarBody* b) {
    const int32_t* n = sCollide.pass.contactNormal;
    int32_t vr[3];
    VecSub(vr, a->vVelocity, b->vVelocity);
    const int32_t speed = VecLength(vr);
    int32_t fast = speed > kFastSpeed;
    const int32_t va = VecDot(n, a->vVelocity), vb = VecDot(n, b->vVelocity);
    int32_t da[3], db[3];
    // Each car gets the difference of the two speeds along the normal: with va = 3.0 and vb = 1.0,
    // a gets -2.0 and b gets +2.0 along n. As changes of velocity these swap the two speeds. The
    // normal enters twice, in the dot product and in the scaling, so it does not matter which way
    // along its axis it points.
    VecScale(da, n, WrapSub(vb, va));
    VecScale(db, n, WrapSub(va, vb));
    // A car on the ground is not driven into it: the other car takes the downward share.
    if (!a->bAllAirborne && da[1] < 0) {
        // For example, heights of -0.5 for a and 0.5 for b become 0 and 1.0: the difference
        // between the two impulses is kept.
        db[1] = WrapSub(db[1], da[1]);
        da[1] = 0;
    }
    if (!b->bAllAirborne && db[1] < 0) {
        da[1] = WrapSub(da[1], db[1]);
        db[1] = 0;
    }
    // The answer for a is passed on to b. If a's twist turns out slight, b gets the plain twist as
    // well, and the lift at the end is left out unless both twists are strong.
    fast = TakeHitImpulse(a, da, fast);
    fast = TakeHitImpulse(b, db, fast);

    int32_t contact[3];
    OutOfFrame(contact, a->vImpactPoint, a);
    VecAdd(contact, contact, a->vPosition);
    const int32_t human = IsHuman(a) || IsHuman(b);
    const int32_t shown = IsShown(a) && IsShown(b);
    // This reads the mark left by the last test of the pair, so it has to be read before
    // FirstContact sets it.
    if (sCollide.pairTable.pairs[Row(a)][Row(b)].bTouching)
        ScrapeAlong(a, b, contact, vr, speed, human, shown);
    else
        FirstContact(a, b, contact, human, shown);

    DriverRecord& ra = gDriverRecord[Row(a)];
    DriverRecord& rb = gDriverRecord[Row(b)];
    if (ra.nPlayerRow != -1) {
        if (static_cast<float>(VecLength(db)) > kHardContact) ra.bHardContact = 1;
    } else if (rb.nPlayerRow != -1) {
        if (static_cast<float>(VecLength(da)) > kHardContact) rb.bHardContact = 1;
    }
    if (fast) LiftOnImpact(a, b);
}

void LiftOnImpact(CarBody* a, CarBody* b) {
    if (a->bAllAirborne || b->bAllAirborne) return;
    // The cycle takes the place of a random number: the same starting position gives the same
    // series of lifts. It moves on by one for each hit, so b's offset in one hit is a's in the
    // next; after entries 12 and 13 it returns to 0.
    if (sCollide.pass.liftCycle < 0 || sCollide.pass.liftCycle >= kLiftCycles) sCollide.pass.liftCycle = 0;
    const int32_t oa[3] = {0, WrapAdd(a->vCollisionUp[1], kLiftOffset[sCollide.pass.liftCycle]), 0};
    ++sCollide.pass.liftCycle;
    const int32_t ob[3] = {0, WrapAdd(b->vCollisionUp[1], kLiftOffset[sCollide.pass.liftCycle]), 0};
    if (sCollide.pass.liftCycle == kLiftCycles) sCollide.pass.liftCycle = 0;
    int32_t pa[3], pb[3], d[3], u[3];
    OutOfFrame(pa, oa, a);
    VecAdd(pa, pa, a->vPosition);
    OutOfFrame(pb, ob, b);
    VecAdd(pb, pb, b->vPosition);
    VecSub(d, pb, pa);
    VecAdd(u, a->vGroundNormal, b->vGroundNormal);
    NormaliseFixed(u, u);
    // Positive when b's offset point is the higher along the shared ground normal, and that car is
    // the one lifted. For level cars side by side with both up heights at 1.0, cycle 0 gives 2.0
    // for a and -0.5 for b, so k is -2.5, s is held at 1.0 and a is lifted.
    const int32_t k = VecDot(u, d);
    const int32_t s = Abs(k) > FIXED_ONE ? FIXED_ONE : Abs(k);
    if (s <= 0) return;
    CarBody* lifted = k > 0 ? b : a;
    const int32_t* g = lifted->vGroundNormal;
    int32_t flat[3];
    // The lift is measured from the car's impulse across the ground, so the harder it is knocked
    // sideways the higher it hops, up to 2.0. The hit's own impulse must therefore be in vImpulse
    // before this is called.
    VecRemoveAlong(flat, lifted->vImpulse, g);
    int32_t m = MulFixed(s, VecLength(flat));
    if (m > kLiftLimit) m = kLiftLimit;
    VecAddScaled(lifted->vImpulse, g, m);
}

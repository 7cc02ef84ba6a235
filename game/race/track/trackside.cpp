/*
 * Holds the one set of trackside object tables and runs them through a race. The load fills the
 * records through the SetUp functions and sets the counts, and the cones' rest positions are saved
 * apart from the tables so that a reset can put the cones back. StepTrackObjects advances the
 * records, while CollideCarWithProps gathers, per grid cell, the objects a car may touch and hands
 * those index lists to the hit function of each kind. Counts are stored as given and bounded to
 * the table size where the loops use them.
 */
#include "game/race/track/trackside.h"

#include "game/engine/maths/fixed.h"
#include "game/engine/render/scene.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"

namespace {

// The objects, emptied with the race heap, and the cones' rests, kept until the next load.
struct TracksideState {
    TrackObjects objects;
    ConeRests rests;
};
TracksideState s;

constexpr int32_t kLooks = 3;
constexpr int32_t kLookTicks = 3;

// Clamps a count to 0..limit: 35 cones in a table of 30 give 30, and -1 gives 0. The setters store
// counts unchecked, so a loop over a table has to go through this.
int32_t Bounded(int32_t count, int32_t limit) {
    return count < 0 ? 0 : count > limit ? limit : count;
}

// A record without a node is in no cell, so it never becomes a candidate for a car.
bool InCell(const SceneNode* node, int16_t cell) {
    return node && node->nCell == cell;
}

// The counts must already be bounded, since each index array has just one slot per table record.
// An index fits in a byte because the largest table has 50 records.
void BuildCellList(PropCellList& e, int16_t cell, const TumblingProp* tumbling, const TippingProp* tipping,
                   const KnockableProp* knockable, int32_t tumblingCount, int32_t tippingCount,
                   int32_t knockableCount) {
    e.nCell = cell;
    e.nTipping = e.nTumbling = e.nKnockable = 0;
    for (int32_t i = 0; i < tippingCount; ++i)
        if (InCell(tipping[i].pNode, cell) && tipping[i].byState != TIP_DOWN)
            e.abyTipping[e.nTipping++] = static_cast<uint8_t>(i);
    for (int32_t i = 0; i < tumblingCount; ++i)
        if (InCell(tumbling[i].pNode, cell)) e.abyTumbling[e.nTumbling++] = static_cast<uint8_t>(i);
    for (int32_t i = 0; i < knockableCount; ++i)
        if (InCell(knockable[i].pNode, cell) && knockable[i].nState == KNOCK_STANDING)
            e.abyKnockable[e.nKnockable++] = static_cast<uint8_t>(i);
}

} // namespace
constinit const TrackObjects& gTrackObjects = s.objects;
constinit const ConeRests& gConeRests = s.rests;

void SetUpTumblingProp(int32_t i, SceneNode* node) {
    if (i < 0 || i >= kTumblingProps) return;
    // All cones share one shape, so it is built once, with record 0. Stepping and striking read
    // it, so record 0 has to be set up before either runs.
    if (i == 0) SetUpTumblingShape();
    InitTumblingProp(&s.objects.tumbling[i], node);
}
void SetUpTippingProp(int32_t i, SceneNode* node) {
    if (i >= 0 && i < kTippingProps) InitTippingProp(&s.objects.tipping[i], node);
}
void SetUpKnockableProp(int32_t i, SceneNode* node) {
    if (i >= 0 && i < kKnockableProps) InitKnockableProp(&s.objects.knockable[i], node);
}
void SetUpAnimatedProp(int32_t i, SceneNode* node) {
    if (i >= 0 && i < kAnimatedProps) InitAnimatedProp(&s.objects.animated[i], node);
}

void InitAnimatedProp(AnimatedProp* p, SceneNode* node) {
    // The model node may itself carry id 1; otherwise the search starts at its children.
    p->pNode = !node ? nullptr : node->nId == 1 ? node : FindNode(node->pChild, 1);
    p->nTicks = kLookTicks;
    p->nLook = RandomOneTo(kLooks) - 1;
    SetNodeMeshIndex(p->pNode, p->nLook);
}

void StepAnimatedProp(AnimatedProp* p) {
    // A model without a node 1 has nothing to show its looks on.
    if (!p->pNode) return;
    // The count runs 3, 2, 1, 0 and the look changes on the step that finds 0, so a look lasts
    // four steps and the full cycle twelve.
    if (p->nTicks > 0) {
        --p->nTicks;
        return;
    }
    p->nTicks = kLookTicks;
    p->nLook = (p->nLook + 1) % kLooks;
    SetNodeMeshIndex(p->pNode, p->nLook);
}

// Has to run after the cones are made and counted but before they move, since ResetTrackObjects
// puts them back at exactly these positions.
void SaveTumblingRestPositions() {
    for (int32_t i = 0; i < Bounded(s.objects.tumblingCount, kTumblingProps); ++i)
        VecCopy(s.rests.positions[i], s.objects.tumbling[i].vPosition);
}

// Animated props are left alone: they have no pose to restore and simply go on cycling.
void ResetTrackObjects() {
    ResetTumblingProps(s.objects.tumbling, Bounded(s.objects.tumblingCount, kTumblingProps),
                       s.rests.positions);
    ResetTippingProps(s.objects.tipping, Bounded(s.objects.tippingCount, kTippingProps));
    ResetKnockableProps(s.objects.knockable, Bounded(s.objects.knockableCount, kKnockableProps));
}

void ClearTrackObjects() {
    // The counts drop to 0 with the records, so the step loops find nothing until the next load.
    // The rests are a separate member and survive.
    s.objects = TrackObjects{};
}

void SetTumblingPropCount(int32_t count) {
    s.objects.tumblingCount = count;
}
void SetTippingPropCount(int32_t count) {
    s.objects.tippingCount = count;
}
void SetKnockablePropCount(int32_t count) {
    s.objects.knockableCount = count;
}
void SetAnimatedPropCount(int32_t count) {
    s.objects.animatedCount = count;
}

// The counts go out as stored, not bounded; CollideCarWithProps clamps what it is given.
StrikeableProps PropsToStrike() {
    return {s.objects.tumbling,      s.objects.tipping,      s.objects.knockable,
            s.objects.tumblingCount, s.objects.tippingCount, s.objects.knockableCount};
}

void StepTrackObjects() {
    for (int32_t i = Bounded(s.objects.tumblingCount, kTumblingProps) - 1; i >= 0; --i)
        StepTumblingProp(&s.objects.tumbling[i]);
    for (int32_t i = Bounded(s.objects.tippingCount, kTippingProps) - 1; i >= 0; --i)
        StepTippingProp(&s.objects.tipping[i]);
    for (int32_t i = Bounded(s.objects.knockableCount, kKnockableProps) - 1; i >= 0; --i)
        StepKnockableProp(&s.objects.knockable[i]);
    for (int32_t i = Bounded(s.objects.animatedCount, kAnimatedProps) - 1; i >= 0; --i)
        StepAnimatedProp(&s.objects.animated[i]);
}

void CollideCarWithProps(CarBody* cars, TumblingProp* tumbling, TippingProp* tipping,
                         KnockableProp* knockable, int32_t carCount, int32_t tumblingCount,
                         int32_t tippingCount, int32_t knockableCount) {
    carCount = Bounded(carCount, kCarRows);
    tumblingCount = Bounded(tumblingCount, kTumblingProps);
    tippingCount = Bounded(tippingCount, kTippingProps);
    knockableCount = Bounded(knockableCount, kKnockableProps);
    // Cleared once before any car is tested, so that the last loop can tell which signs no car
    // touched this tick.
    for (int32_t i = 0; i < tippingCount; ++i) tipping[i].bTouched = 0;
    s.objects.cellListCount = 0;
    for (int32_t c = 0; c < carCount; ++c) {
        CarBody* car = &cars[c];
        const SceneNode* root = car->pRootNode;
        if (!root) continue;
        const int32_t first = s.objects.cellListCount;
        s.objects.cellLists[s.objects.cellListCount++].nCell = root->nCell;
        // The first -1 ends the neighbour cells, so a car takes between one and four entries.
        for (int32_t k = 0; k < 3 && root->anNearCell[k] != -1; ++k)
            s.objects.cellLists[s.objects.cellListCount++].nCell = root->anNearCell[k];
        for (int32_t e = first; e < s.objects.cellListCount; ++e) {
            const int16_t cell = s.objects.cellLists[e].nCell;
            int32_t shared = -1;
            // Searches the entries of earlier cars from 0 up. An entry that reuses a list holds
            // only its cell number, so the lowest match, the one that was built, has to win: if
            // entries 0 and 4 both name cell 7, a third car there must get entry 0.
            for (int32_t k = 0; k < first && shared < 0; ++k)
                if (s.objects.cellLists[k].nCell == cell) shared = k;
            if (shared < 0) {
                BuildCellList(s.objects.cellLists[e], cell, tumbling, tipping, knockable, tumblingCount,
                              tippingCount, knockableCount);
                shared = e;
            }
            const PropCellList& l = s.objects.cellLists[shared];
            HitTippingProps(car, tipping, l.abyTipping, l.nTipping);
            HitTumblingProps(car, tumbling, l.abyTumbling, l.nTumbling);
            HitKnockableProps(car, knockable, l.abyKnockable, l.nKnockable);
        }
    }
    // Runs after all the cars, because a sign lying under any one of them must not start to rise.
    for (int32_t i = 0; i < tippingCount; ++i)
        if (tipping[i].byState == TIP_LYING && !tipping[i].bTouched) StartTippingRise(&tipping[i]);
}

#include "game/race/track/trackside.h"

#include "game/engine/maths/fixed.h"
#include "game/engine/render/scene.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"

namespace {

// Filled by the track's load; the race's begin and the race heap's release empty it, as its records
// point at nodes of that heap.
struct TrackObjects {
    TumblingProp tumbling[kTumblingProps]{};
    TippingProp tipping[kTippingProps]{};
    KnockableProp knockable[kKnockableProps]{};
    AnimatedProp animated[kAnimatedProps]{};
    int32_t tumblingCount = 0, tippingCount = 0, knockableCount = 0, animatedCount = 0;
    PropCellList cellLists[kPropCellLists]{};
    int32_t cellListCount = 0;
};
TrackObjects sObjects;

// Where the cones stood when the track was loaded; kept until the next load saves them again.
struct ConeRests {
    int32_t positions[kTumblingProps][3]{};
};
ConeRests sRests;

constexpr int32_t kLooks = 3;
constexpr int32_t kLookTicks = 3;

int32_t Bounded(int32_t count, int32_t limit) {
    return count < 0 ? 0 : count > limit ? limit : count;
}

bool InCell(const SceneNode* node, int16_t cell) {
    return node && node->nCell == cell;
}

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
constinit const TumblingProp (&gTumblingProps)[kTumblingProps] = sObjects.tumbling;
constinit const TippingProp (&gTippingProps)[kTippingProps] = sObjects.tipping;
constinit const KnockableProp (&gKnockableProps)[kKnockableProps] = sObjects.knockable;
constinit const AnimatedProp (&gAnimatedProps)[kAnimatedProps] = sObjects.animated;
constinit const int32_t& gTumblingPropCount = sObjects.tumblingCount;
constinit const int32_t& gTippingPropCount = sObjects.tippingCount;
constinit const int32_t& gKnockablePropCount = sObjects.knockableCount;
constinit const int32_t& gAnimatedPropCount = sObjects.animatedCount;
constinit const int32_t (&gTumblingRestPositions)[kTumblingProps][3] = sRests.positions;
constinit const int32_t& gPropCellListCount = sObjects.cellListCount;

void SetUpTumblingProp(int32_t i, SceneNode* node) {
    if (i < 0 || i >= kTumblingProps) return;
    if (i == 0) SetUpTumblingShape();
    InitTumblingProp(&sObjects.tumbling[i], node);
}
void SetUpTippingProp(int32_t i, SceneNode* node) {
    if (i >= 0 && i < kTippingProps) InitTippingProp(&sObjects.tipping[i], node);
}
void SetUpKnockableProp(int32_t i, SceneNode* node) {
    if (i >= 0 && i < kKnockableProps) InitKnockableProp(&sObjects.knockable[i], node);
}
void SetUpAnimatedProp(int32_t i, SceneNode* node) {
    if (i >= 0 && i < kAnimatedProps) InitAnimatedProp(&sObjects.animated[i], node);
}

void InitAnimatedProp(AnimatedProp* p, SceneNode* node) {
    p->pNode = !node ? nullptr : node->nId == 1 ? node : FindNode(node->pChild, 1);
    p->nTicks = kLookTicks;
    p->nLook = RandomOneTo(kLooks) - 1;
    SetNodeMeshIndex(p->pNode, p->nLook);
}

void StepAnimatedProp(AnimatedProp* p) {
    // A model without a node 1 has nothing to show its looks on.
    if (!p->pNode) return;
    if (p->nTicks > 0) {
        --p->nTicks;
        return;
    }
    p->nTicks = kLookTicks;
    p->nLook = (p->nLook + 1) % kLooks;
    SetNodeMeshIndex(p->pNode, p->nLook);
}

void SaveTumblingRestPositions() {
    for (int32_t i = 0; i < Bounded(sObjects.tumblingCount, kTumblingProps); ++i)
        VecCopy(sRests.positions[i], sObjects.tumbling[i].vPosition);
}

void ResetTrackObjects() {
    ResetTumblingProps(sObjects.tumbling, Bounded(sObjects.tumblingCount, kTumblingProps), sRests.positions);
    ResetTippingProps(sObjects.tipping, Bounded(sObjects.tippingCount, kTippingProps));
    ResetKnockableProps(sObjects.knockable, Bounded(sObjects.knockableCount, kKnockableProps));
}

void ClearTrackObjects() {
    sObjects = TrackObjects{};
}

void SetTumblingPropCount(int32_t count) {
    sObjects.tumblingCount = count;
}
void SetTippingPropCount(int32_t count) {
    sObjects.tippingCount = count;
}
void SetKnockablePropCount(int32_t count) {
    sObjects.knockableCount = count;
}
void SetAnimatedPropCount(int32_t count) {
    sObjects.animatedCount = count;
}

StrikeableProps PropsToStrike() {
    return {sObjects.tumbling,      sObjects.tipping,      sObjects.knockable,
            sObjects.tumblingCount, sObjects.tippingCount, sObjects.knockableCount};
}

void StepTrackObjects() {
    for (int32_t i = Bounded(sObjects.tumblingCount, kTumblingProps) - 1; i >= 0; --i)
        StepTumblingProp(&sObjects.tumbling[i]);
    for (int32_t i = Bounded(sObjects.tippingCount, kTippingProps) - 1; i >= 0; --i)
        StepTippingProp(&sObjects.tipping[i]);
    for (int32_t i = Bounded(sObjects.knockableCount, kKnockableProps) - 1; i >= 0; --i)
        StepKnockableProp(&sObjects.knockable[i]);
    for (int32_t i = Bounded(sObjects.animatedCount, kAnimatedProps) - 1; i >= 0; --i)
        StepAnimatedProp(&sObjects.animated[i]);
}

void CollideCarWithProps(CarBody* cars, TumblingProp* tumbling, TippingProp* tipping,
                         KnockableProp* knockable, int32_t carCount, int32_t tumblingCount,
                         int32_t tippingCount, int32_t knockableCount) {
    carCount = Bounded(carCount, kCarRows);
    tumblingCount = Bounded(tumblingCount, kTumblingProps);
    tippingCount = Bounded(tippingCount, kTippingProps);
    knockableCount = Bounded(knockableCount, kKnockableProps);
    for (int32_t i = 0; i < tippingCount; ++i) tipping[i].bTouched = 0;
    sObjects.cellListCount = 0;
    for (int32_t c = 0; c < carCount; ++c) {
        CarBody* car = &cars[c];
        const SceneNode* root = car->pRootNode;
        if (!root) continue;
        const int32_t first = sObjects.cellListCount;
        sObjects.cellLists[sObjects.cellListCount++].nCell = root->nCell;
        for (int32_t k = 0; k < 3 && root->anNearCell[k] != -1; ++k)
            sObjects.cellLists[sObjects.cellListCount++].nCell = root->anNearCell[k];
        for (int32_t e = first; e < sObjects.cellListCount; ++e) {
            const int16_t cell = sObjects.cellLists[e].nCell;
            int32_t shared = -1;
            for (int32_t k = 0; k < first && shared < 0; ++k)
                if (sObjects.cellLists[k].nCell == cell) shared = k;
            if (shared < 0) {
                BuildCellList(sObjects.cellLists[e], cell, tumbling, tipping, knockable, tumblingCount,
                              tippingCount, knockableCount);
                shared = e;
            }
            const PropCellList& l = sObjects.cellLists[shared];
            HitTippingProps(car, tipping, l.abyTipping, l.nTipping);
            HitTumblingProps(car, tumbling, l.abyTumbling, l.nTumbling);
            HitKnockableProps(car, knockable, l.abyKnockable, l.nKnockable);
        }
    }
    for (int32_t i = 0; i < tippingCount; ++i)
        if (tipping[i].byState == TIP_LYING && !tipping[i].bTouched) StartTippingRise(&tipping[i]);
}

#include "game/race/track/trackside.h"

#include "game/engine/maths/fixed.h"
#include "game/engine/render/scene.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"

TumblingProp gTumblingProps[kTumblingProps];
TippingProp gTippingProps[kTippingProps];
KnockableProp gKnockableProps[kKnockableProps];
AnimatedProp gAnimatedProps[kAnimatedProps];
int32_t gTumblingPropCount, gTippingPropCount, gKnockablePropCount, gAnimatedPropCount;
int32_t gTumblingRestPositions[kTumblingProps][3];
PropCellList gPropCellLists[kPropCellLists];
int32_t gPropCellListCount;

namespace {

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

void SetUpTumblingProp(int32_t i, SceneNode* node) {
    if (i < 0 || i >= kTumblingProps) return;
    if (i == 0) SetUpTumblingShape();
    InitTumblingProp(&gTumblingProps[i], node);
}
void SetUpTippingProp(int32_t i, SceneNode* node) {
    if (i >= 0 && i < kTippingProps) InitTippingProp(&gTippingProps[i], node);
}
void SetUpKnockableProp(int32_t i, SceneNode* node) {
    if (i >= 0 && i < kKnockableProps) InitKnockableProp(&gKnockableProps[i], node);
}
void SetUpAnimatedProp(int32_t i, SceneNode* node) {
    if (i >= 0 && i < kAnimatedProps) InitAnimatedProp(&gAnimatedProps[i], node);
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
    for (int32_t i = 0; i < Bounded(gTumblingPropCount, kTumblingProps); ++i)
        VecCopy(gTumblingRestPositions[i], gTumblingProps[i].vPosition);
}

void ResetTrackObjects() {
    ResetTumblingProps(gTumblingProps, Bounded(gTumblingPropCount, kTumblingProps), gTumblingRestPositions);
    ResetTippingProps(gTippingProps, Bounded(gTippingPropCount, kTippingProps));
    ResetKnockableProps(gKnockableProps, Bounded(gKnockablePropCount, kKnockableProps));
}

void ClearTrackObjects() {
    for (TumblingProp& prop : gTumblingProps) prop = TumblingProp{};
    for (TippingProp& prop : gTippingProps) prop = TippingProp{};
    for (KnockableProp& prop : gKnockableProps) prop = KnockableProp{};
    for (AnimatedProp& prop : gAnimatedProps) prop = AnimatedProp{};
    gTumblingPropCount = gTippingPropCount = gKnockablePropCount = gAnimatedPropCount = 0;
    for (PropCellList& list : gPropCellLists) list = PropCellList{};
    gPropCellListCount = 0;
}

void StepTrackObjects() {
    for (int32_t i = Bounded(gTumblingPropCount, kTumblingProps) - 1; i >= 0; --i)
        StepTumblingProp(&gTumblingProps[i]);
    for (int32_t i = Bounded(gTippingPropCount, kTippingProps) - 1; i >= 0; --i)
        StepTippingProp(&gTippingProps[i]);
    for (int32_t i = Bounded(gKnockablePropCount, kKnockableProps) - 1; i >= 0; --i)
        StepKnockableProp(&gKnockableProps[i]);
    for (int32_t i = Bounded(gAnimatedPropCount, kAnimatedProps) - 1; i >= 0; --i)
        StepAnimatedProp(&gAnimatedProps[i]);
}

void CollideCarWithProps(CarBody* cars, TumblingProp* tumbling, TippingProp* tipping,
                         KnockableProp* knockable, int32_t carCount, int32_t tumblingCount,
                         int32_t tippingCount, int32_t knockableCount) {
    carCount = Bounded(carCount, kCarRows);
    tumblingCount = Bounded(tumblingCount, kTumblingProps);
    tippingCount = Bounded(tippingCount, kTippingProps);
    knockableCount = Bounded(knockableCount, kKnockableProps);
    for (int32_t i = 0; i < tippingCount; ++i) tipping[i].bTouched = 0;
    gPropCellListCount = 0;
    for (int32_t c = 0; c < carCount; ++c) {
        CarBody* car = &cars[c];
        const SceneNode* root = car->pRootNode;
        if (!root) continue;
        const int32_t first = gPropCellListCount;
        gPropCellLists[gPropCellListCount++].nCell = root->nCell;
        for (int32_t k = 0; k < 3 && root->anNearCell[k] != -1; ++k)
            gPropCellLists[gPropCellListCount++].nCell = root->anNearCell[k];
        for (int32_t e = first; e < gPropCellListCount; ++e) {
            const int16_t cell = gPropCellLists[e].nCell;
            int32_t shared = -1;
            for (int32_t k = 0; k < first && shared < 0; ++k)
                if (gPropCellLists[k].nCell == cell) shared = k;
            if (shared < 0) {
                BuildCellList(gPropCellLists[e], cell, tumbling, tipping, knockable, tumblingCount,
                              tippingCount, knockableCount);
                shared = e;
            }
            const PropCellList& l = gPropCellLists[shared];
            HitTippingProps(car, tipping, l.abyTipping, l.nTipping);
            HitTumblingProps(car, tumbling, l.abyTumbling, l.nTumbling);
            HitKnockableProps(car, knockable, l.abyKnockable, l.nKnockable);
        }
    }
    for (int32_t i = 0; i < tippingCount; ++i)
        if (tipping[i].byState == TIP_LYING && !tipping[i].bTouched) StartTippingRise(&tipping[i]);
}

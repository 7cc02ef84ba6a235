#include "game/race/trackside.h"

int32_t gTumblingPropCount, gTippingPropCount, gKnockablePropCount, gAnimatedPropCount;
SceneNode* gTumblingPropNodes[kTumblingProps];
SceneNode* gTippingPropNodes[kTippingProps];
SceneNode* gKnockablePropNodes[kKnockableProps];
SceneNode* gAnimatedPropNodes[kAnimatedProps];

// Not built yet: a prop is only its node; nothing tumbles, tips, is knocked or animates.
void ResetTumblingProps() {
    for (SceneNode*& node : gTumblingPropNodes) node = nullptr;
}
void ResetTracksideObjects() {}
void SetUpTumblingProp(int32_t i, SceneNode* node) {
    if (i >= 0 && i < kTumblingProps) gTumblingPropNodes[i] = node;
}
void SetUpTippingProp(int32_t i, SceneNode* node) {
    if (i >= 0 && i < kTippingProps) gTippingPropNodes[i] = node;
}
void SetUpKnockableProp(int32_t i, SceneNode* node) {
    if (i >= 0 && i < kKnockableProps) gKnockablePropNodes[i] = node;
}
void SetUpAnimatedProp(int32_t i, SceneNode* node) {
    if (i >= 0 && i < kAnimatedProps) gAnimatedPropNodes[i] = node;
}

// Not built yet: the props neither move nor are struck.
void StepTrackObjects() {}
void CollideCarWithProps(CarBody*, int32_t) {}

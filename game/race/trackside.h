// Trackside objects: the tumbling, tipping, knockable and animated props the track loader takes from
// its object models, in fixed tables with their counts.
#pragma once
#include <cstdint>

struct CarBody;
struct SceneNode;

constexpr int32_t kTumblingProps = 30;
constexpr int32_t kTippingProps = 30;
constexpr int32_t kKnockableProps = 50;
constexpr int32_t kAnimatedProps = 40;

extern int32_t gTumblingPropCount, gTippingPropCount, gKnockablePropCount, gAnimatedPropCount;
extern SceneNode* gTumblingPropNodes[kTumblingProps];
extern SceneNode* gTippingPropNodes[kTippingProps];
extern SceneNode* gKnockablePropNodes[kKnockableProps];
extern SceneNode* gAnimatedPropNodes[kAnimatedProps];

void ResetTumblingProps();
void ResetTracksideObjects();
// Object i of its kind becomes the node; i outside the table is passed over.
void SetUpTumblingProp(int32_t i, SceneNode* node);
void SetUpTippingProp(int32_t i, SceneNode* node);
void SetUpKnockableProp(int32_t i, SceneNode* node);
void SetUpAnimatedProp(int32_t i, SceneNode* node);
// One tick of every tumbling, tipping, knockable and animated prop, each list last to first.
void StepTrackObjects();
// Contacts of the first carCount cars with the tumbling, tipping and knockable props.
void CollideCarWithProps(CarBody* cars, int32_t carCount);

#include "game/race/damage.h"

// Not built yet: no part node is looked up, so every mesh alternative stays as the model made it.
void FindCarParts(int32_t, SceneNode*, SceneNode*, SceneNode*) {}

// Not built yet: every impact is a plain one of no strength, and no panel is damaged.
void ClassifyImpact(CarBody*, int32_t* event, int32_t* strength) {
    *event = 1;
    *strength = 0;
}

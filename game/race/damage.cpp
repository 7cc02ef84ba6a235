#include "game/race/damage.h"

// Not built yet: no part node is looked up, so every mesh alternative stays as the model made it.
void FindCarParts(int32_t, SceneNode*, SceneNode*, SceneNode*) {}

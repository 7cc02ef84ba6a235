// Test controls of the renderer: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/engine/render/render3d.h"

// The near clip the own pipeline takes, alone, for its tests and bench; SetProjection sets it too.
void SetNearDistance(float w);

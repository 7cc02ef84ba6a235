// Test controls of the display: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"

// The level leaving the display unwinds to, for a shell test that stages its own release.
void SetDisplayCleanupLevel(int32_t level);

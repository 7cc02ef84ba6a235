// Test controls of the front end: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/frontend/pageroll.h"

// Whether the roll's strips are keyed, where a test draws a roll without its page.
void SetRollStripStyle(int32_t keyed);

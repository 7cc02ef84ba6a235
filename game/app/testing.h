// Test controls of the program's shell: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/app/shell.h"

// The next initialisation tick is the first start of the process (the settings read, the language page).
void SetFirstStart(int32_t on);
// A demonstration race ran out: the main menu's next one follows after the shorter idle limit.
void SetDemoRanOut(int32_t on);
// The attract mode's idle count, as if that many ticks had passed without a held control.
void SetIdleTicks(int32_t ticks);

// Test controls of the front end: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/frontend/pageroll.h"

// Whether the roll's strips are keyed, where a test draws a roll without its page.
void SetRollStripStyle(int32_t keyed);
// What the first start calls to build the control table (StartControlDevices; null puts it back),
// where a case makes the devices fail.
void SetStartControlsCall(int32_t (*start)());

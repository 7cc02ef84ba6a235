#include "game/race/playercontrols.h"

// Not built yet: the players' devices are not bound to cars and no hot key is read.
void RebindPlayerDevices(int32_t) {}
void InRaceHotKeys(int32_t) {}
void BindPlayerDevices(int32_t, int32_t) {}

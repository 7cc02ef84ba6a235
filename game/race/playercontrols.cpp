#include "game/race/playercontrols.h"

// Not built yet: the players' devices are not bound to cars and no hot key is read.
void RebindPlayerDevices(int32_t) {}
void InRaceHotKeys(int32_t) {}
void BindPlayerDevices(int32_t, int32_t) {}

int8_t gPauseLockout;
int32_t gLaunchGrip[4];

// Not built yet: no input reaches a car and no skip is asked for.
void ApplyPlayerInput(CarDrivetrain*, int32_t) {}
int32_t CheckSkipInput() {
    return 0;
}

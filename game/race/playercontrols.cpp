#include "game/race/playercontrols.h"

int8_t gPauseLockout;
int32_t gLaunchGrip[4];

// Not built yet: the players' devices are not bound to cars, no hot key is read, no input reaches a
// car and no skip is asked for.
void RebindPlayerDevices(int32_t) {}
void InRaceHotKeys(int32_t) {}
void ApplyPlayerInput(CarDrivetrain*, int32_t) {}
int32_t CheckSkipInput() {
    return 0;
}

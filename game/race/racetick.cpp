#include "game/race/racetick.h"

// Not built yet: there are no cars, so a tick has nothing to move and the lights never change.
void RaceTick() {}
void StepStartLights(int32_t) {}

#include "game/race/carphysics.h"

// Not built yet: the cars do not move.
void StepCarPhysics() {}

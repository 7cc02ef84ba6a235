#include "game/race/simstates.h"

// Not built yet: every car keeps the state it has; nothing is simulated.
void AssignCarSimStates() {}

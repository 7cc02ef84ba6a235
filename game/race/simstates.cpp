#include "game/race/simstates.h"

// Not built yet: every car keeps the state it has; nothing is simulated.
void AssignCarSimStates() {}

// Not built yet: nothing is promoted or settled after the step.
void UpdateCarSimStates() {}
void UpdateCarByState(int32_t) {}

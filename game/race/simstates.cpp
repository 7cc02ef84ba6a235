#include "game/race/simstates.h"

// Not built yet: every car stays in the state it was given and nothing is settled after the step.
void AssignCarSimStates() {}
void UpdateCarSimStates() {}
void UpdateCarByState(int32_t) {}

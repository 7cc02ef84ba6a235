#include "game/race/carcollide.h"

// Not built yet: cars do not touch, so there is no pair state to clear.
void ClearCarPairs() {}

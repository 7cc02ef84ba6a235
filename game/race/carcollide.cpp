#include "game/race/carcollide.h"

// Not built yet: cars pass through each other, so there is no pair state to clear.
void ClearCarPairs() {}
void CollideCars(CarBody*, int32_t) {}

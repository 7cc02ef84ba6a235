#include "game/race/carpairs.h"

// Not built yet: cars pass through each other.
void CollideCars(CarBody*, int32_t) {}

#include "game/race/results.h"

// Not built yet: no places are repaired and no points or standings are given.
void ComputeRaceResults() {}

// Test controls of the cars: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/race/car/damage.h"
#include "game/race/car/ghost.h"
#include "game/race/car/simstates.h"

// The damage pass's cycle counter, where a test starts mid-cycle.
void SetDamageCycle(int32_t cycle);
// Until the next assignment (the limit) or update (the count).
void SetFullCarLimit(int16_t limit);
void SetFullCarCount(int16_t count);
// The file's best as a load leaves it, and which car shows the ghost and whether it is replayed, as
// a start and the laps leave them.
void SetStoredGhostBest(uint32_t ms);
void SetGhostReplay(int32_t slot, int32_t on);

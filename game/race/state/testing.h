// Test controls of the race state: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/race/state/racestate.h"

// The race's summary whole, where a test stages a race without its load.
void SetRaceData(const RaceData& data);
// Race clock := ms, as a sample would leave it (the tests stand the clock where a case needs it).
void SetRaceClock(uint32_t ms);

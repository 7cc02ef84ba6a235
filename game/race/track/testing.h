// Test controls of the track: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/race/track/aibin.h"
#include "game/race/track/ailine.h"
#include "game/race/track/surface.h"

// The AI drivers' speed bias, as the race's options set it.
void SetAiSpeedBias(int32_t bias);
// The offset picks draw from the first length values of their table (0 to 100).
void SetOffsetTableLength(int32_t length);
// The prepared values, where a race is staged without its preparation.
void SetLapLength(int32_t length);
void SetPitCaptureRadius2(int32_t radius2);
// The cycle goes on from entry index (0-14; past them, from the first).
void SetBumpIndex(uint16_t index);
// The entry the next bump takes, shared by all cars.
uint16_t BumpIndex();

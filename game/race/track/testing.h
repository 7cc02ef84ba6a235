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
// Car's entry as given, or every entry zero, as before the first load.
void SetAiDriver(int32_t car, const AiDriverEntry& entry);
void ClearAiDrivers();
// Every grid slot zero, as before the first load.
void ClearGridSlots();
// The prepared values, where a race is staged without its preparation.
void SetLapLength(int32_t length);
void SetPitCaptureRadius2(int32_t radius2);
void SetNearestFarPoint(int32_t section, int32_t far);
void SetStartLanePoints(int32_t entry, const int32_t* best, const int32_t* over);
void SetSteerGains(const int32_t* gains); // four
// The cycle goes on from entry index (0-14; past them, from the first).
void SetBumpIndex(uint16_t index);
// The entry the next bump takes, shared by all cars.
uint16_t BumpIndex();

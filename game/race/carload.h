// The car loader: puts the race's cars into the scene and each car back on its start pose.
#pragma once
#include <cstdint>

constexpr int32_t kRaceCarSlots = 16;
constexpr int32_t kPlayerCarRows = 8;

extern int8_t gPlayerCar[kPlayerCarRows]; // the car index of each human player, or roster row
extern int8_t gCarPlayer[kRaceCarSlots];  // the player row driving each car, -1 a computer

void SetUpCar(int32_t car);

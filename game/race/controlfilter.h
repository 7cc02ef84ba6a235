// Control filtering and the gearbox: the steering feel of the players' cars and the automatic
// gearbox's reduction.
#pragma once
#include <cstdint>

void InitSteeringFeel();
void ApplyAutoGearboxReduction(int32_t car);

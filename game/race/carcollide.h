// Car-to-car collision: the contact state of every pair of cars.
#pragma once
#include <cstdint>

struct CarBody;

void ClearCarPairs();
// All car-to-car contacts of one tick among the first count cars.
void CollideCars(CarBody* cars, int32_t count);

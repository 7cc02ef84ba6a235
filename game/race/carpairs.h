// Car-to-car contacts.
#pragma once
#include <cstdint>

struct CarBody;

// All car-to-car contacts of one tick among the first count cars.
void CollideCars(CarBody* cars, int32_t count);

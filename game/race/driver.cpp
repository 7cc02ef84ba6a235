#include "game/race/driver.h"

#include "game/engine/maths/fixed.h"

int32_t gBrakingTable[kBrakingEntries];

namespace {
// Distance at speeds 0, 50, ..., 250.
constexpr int32_t kBrakingKnots[6] = {0, 0xF6B85, 0x35547A, 0x75A666, 0xCBEE14, 0xFA0000};
} // namespace

void BuildBrakingTable() {
    for (int32_t s = 0; s < 5; ++s) {
        const int32_t slope = DivFixed(kBrakingKnots[s + 1] - kBrakingKnots[s], 50 << 16);
        for (int32_t j = 0; j < 50; ++j) {
            const int32_t index = 50 * s + j;
            if (index < kBrakingEntries) gBrakingTable[index] = kBrakingKnots[s] + slope * j;
        }
    }
}

// Not built yet: the car gets no throttle, brake or steering.
void DriveComputerCar(CarDrivetrain*, CarBody*, DriverRecord*) {}

#include "game/race/carload.h"

#include "game/race/racetick.h"

int8_t gPlayerCar[kPlayerCarRows];
int8_t gCarPlayer[kRaceCarSlots];

// Not built yet: no models are loaded, so there is no start pose or physics to set up; only the
// player row driving the car.
void SetUpCar(int32_t car) {
    if (car < 0 || car >= kRaceCarSlots) return;
    gCarPlayer[car] = static_cast<int8_t>(FindPlayerOfCar(car));
}

#include "game/race/driverrecords.h"

DriverRecord gDriverRecords[kDriverRows];

// Not built yet: the car is only marked as no longer taking part (and retired when it had not
// finished); the road ring is not closed around it and the positions do not move.
void RetireCar(int32_t car) {
    if (car < 0 || car >= kDriverRows) return;
    DriverRecord& d = gDriverRecords[car];
    if (!d.bFinished) d.bRetired = 1;
    d.bActive = 0;
}

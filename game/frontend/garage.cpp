#include "game/frontend/garage.h"

int32_t SetUpGaragePictures() {
    return 1;
}

int32_t ReleaseGaragePictures() {
    return 1;
}

void PointCarInfo() {}
void ResetCarSelect() {}

// The car table comes with the garage: until then every car is known by its number.
const char* LookUpCarName(int32_t car, int32_t known) {
    static const char* const kNames[] = {"CAR1", "CAR2", "CAR3", "CAR4", "CAR5",
                                         "CAR6", "CAR7", "CAR8", "CAR9", "CAR10"};
    return known && car >= 0 && car < 10 ? kNames[car] : "???";
}

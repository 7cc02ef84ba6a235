#include "game/frontend/garage.h"

int32_t SetUpGaragePictures() {
    return 1;
}

int32_t ReleaseGaragePictures() {
    return 1;
}

void PointCarInfo() {}
void ResetCarSelect() {}

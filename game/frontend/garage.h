// The garage and the car choice.
#pragma once
#include <cstdint>

// 1 when the garage's pictures stand; 0 when they cannot be made.
int32_t SetUpGaragePictures();
int32_t ReleaseGaragePictures();
void PointCarInfo();
void ResetCarSelect();

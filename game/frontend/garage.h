// The garage and the car choice.
#pragma once
#include <cstdint>

// 1 when the garage's pictures stand; 0 when they cannot be made.
int32_t SetUpGaragePictures();
int32_t ReleaseGaragePictures();
void PointCarInfo();
void ResetCarSelect();
// The first word of the name leads: the car's row of the car table, or "???" for a car not known.
const char* LookUpCarName(int32_t car, int32_t known);

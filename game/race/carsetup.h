// Car records and car set-up: each car's physics set-up from its nodes, type and grid pose, and its
// drivetrain's gearbox mode.
#pragma once
#include <cstdint>

struct CarNodes;

// The car's body and drivetrain from its nodes and type, standing at position with the heading.
void SetUpCarPhysics(int32_t car, const CarNodes& nodes, int32_t type, const int32_t* position,
                     int16_t heading);
// The drivetrain list starts again at the first row.
void ResetDrivetrainList();
void SetCarGearboxMode(int32_t car, int32_t mode);
int32_t GetCarGearboxMode(int32_t car);

// Control filtering and the gearbox: a car's raw inputs (Left, Right, Accel, Brake, nGearInput) turned
// into its steering angle, drive and brake torques and gear changes, once per step for every car, and
// the steering feel of the players' cars, rebuilt at each race load. A gear change takes two calls:
// a gearbox rule requests it (bShiftPending, nTargetGear) and the next call makes it.
#pragma once
#include <cstdint>

struct CarBody;
struct CarDrivetrain;

constexpr int32_t kSteerFeelRows = 8;

void InitSteeringFeel();
void FilterCarControls(CarDrivetrain* drivetrain, CarBody* body);

// Control filtering and the gearbox: a car's raw inputs (Left, Right, Accel, Brake, nGearInput) turned
// into its steering angle, drive and brake torques and gear changes, once per step for every car, and
// the steering feel of the players' cars, rebuilt at each race load. A gear change takes two calls:
// a gearbox rule requests it (bShiftPending, nTargetGear) and the next call makes it.
#pragma once
#include <cstdint>

struct CarBody;
struct CarDrivetrain;

constexpr int32_t kSteerFeelRows = 8;

// Per player row, 16.16.
extern const int32_t (&gSteerRate)[kSteerFeelRows];       // digital steering speed per tick
extern const int32_t (&gSteerGain)[kSteerFeelRows];       // analogue steering gain
extern const int32_t (&gSteerKick)[kSteerFeelRows];       // where a digital press jumps to at once
extern const int32_t (&gSteerLockCut)[kSteerFeelRows];    // the largest share of the lock taken away at speed
extern const int32_t (&gSteerSpeedScale)[kSteerFeelRows]; // 1 / the speed at which the cut would reach 1.0

void InitSteeringFeel();
void FilterCarControls(CarDrivetrain* drivetrain, CarBody* body);

// Control filtering and the gearbox: a car's raw inputs turned into its steering angle, drive and
// brake torques and gear changes, once per step, and the steering feel of the players' cars.
#pragma once
#include <cstdint>

struct CarBody;
struct CarDrivetrain;

void InitSteeringFeel();
void FilterCarControls(CarDrivetrain* drivetrain, CarBody* body);

// The cockpit of the first player's car in the in-car view: layouts, placement, steering wheel,
// hands, needles and wiper.
#pragma once
#include <cstdint>

struct CarBody;
struct CarDrivetrain;

void InitCockpitLayouts();
void InitCockpitPlacement();
void InitSteeringWheelScales(CarDrivetrain* drivetrains);
void LoadCockpit(CarBody* bodies);
void SetCockpitVisible(int32_t on);
void UpdateCockpit(CarDrivetrain* drivetrain, int32_t car);
void UpdateWiper();
void StartGearHandMove();

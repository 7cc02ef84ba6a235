// The cockpit of the first player's car in the in-car view: layouts, placement, steering wheel,
// hands, needles and wiper.
#pragma once
#include <cstdint>

struct CarBody;
struct CarDrivetrain;

constexpr int32_t kCockpitCarTypes = 10;

// By car type: 1 puts the steering wheel (and the in-car camera) on the +z side, 0 on the -z side.
extern uint8_t gDriveSide[kCockpitCarTypes];

void InitCockpitLayouts();
void InitCockpitPlacement();
void InitSteeringWheelScales(CarDrivetrain* drivetrains);
void LoadCockpit(CarBody* bodies);
void SetCockpitVisible(int32_t on);
void UpdateCockpit(CarDrivetrain* drivetrain, int32_t car);
void UpdateWiper();
void StartGearHandMove();

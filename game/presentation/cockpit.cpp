#include "game/presentation/cockpit.h"

// No cockpit is loaded or moved.
void InitCockpitLayouts() {}
void InitCockpitPlacement() {}
void InitSteeringWheelScales(CarDrivetrain*) {}
void LoadCockpit(CarBody*) {}
void SetCockpitVisible(int32_t on) {}
void UpdateCockpit(CarDrivetrain*, int32_t car) {}
void UpdateWiper() {}
void StartGearHandMove() {}

#include "game/presentation/cockpit.h"

uint8_t gDriveSide[kCockpitCarTypes];

// Only the drive sides are set; no cockpit is loaded or moved.
void InitCockpitLayouts() {
    static constexpr uint8_t kDriveSide[kCockpitCarTypes] = {0, 1, 1, 0, 1, 0, 0, 1, 0, 0};
    for (int32_t i = 0; i < kCockpitCarTypes; ++i) gDriveSide[i] = kDriveSide[i];
}
void InitCockpitPlacement() {}
void InitSteeringWheelScales(CarDrivetrain*) {}
void LoadCockpit(CarBody*) {}
void SetCockpitVisible(int32_t on) {}
void UpdateCockpit(CarDrivetrain*, int32_t car) {}
void UpdateWiper() {}
void StartGearHandMove() {}

#include "game/presentation/cockpit.h"

#include "game/presentation/calllog.h"

// No cockpit is loaded or moved; each call is only noted.
void InitCockpitLayouts() {
    NotePresentationCall("InitCockpitLayouts");
}
void InitCockpitPlacement() {
    NotePresentationCall("InitCockpitPlacement");
}
void InitSteeringWheelScales(CarDrivetrain*) {
    NotePresentationCall("InitSteeringWheelScales");
}
void LoadCockpit(CarBody*) {
    NotePresentationCall("LoadCockpit");
}
void SetCockpitVisible(int32_t on) {
    NotePresentationCall("SetCockpitVisible", on);
}
void UpdateCockpit(CarDrivetrain*, int32_t car) {
    NotePresentationCall("UpdateCockpit", car);
}
void UpdateWiper() {
    NotePresentationCall("UpdateWiper");
}
void StartGearHandMove() {
    NotePresentationCall("StartGearHandMove");
}

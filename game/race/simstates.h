// Car simulation states: how fully each car is simulated this race.
#pragma once
#include <cstdint>

void AssignCarSimStates();
// Once per race tick before the cars' controls.
void UpdateCarSimStates();
// Once per car per tick after the physics and the car-to-car contacts.
void UpdateCarByState(int32_t car);

// Force feedback: up to two joysticks that play a constant force and a sine vibration.
#pragma once
#include <cstdint>

struct IDirectInputDevice2A;

// Takes a force-feedback joystick's device into the next slot; the control table hands over its
// reference either way.
void AddForceFeedbackDevice(IDirectInputDevice2A* device, int32_t joystick);
// Slots in use (0-2).
int32_t CountForceFeedbackSlots();
// Slot 0 or 1 of the joystick, or -1.
int32_t FindForceFeedbackSlot(int32_t joystick);
// Force feedback on for the race's effects.
void EnableForceFeedback();
// Starts the slot's constant force toward (x, y) with the magnitude for the duration.
void SetConstantForce(int32_t slot, int32_t x, int32_t y, int32_t magnitude, int32_t duration);
// Starts the slot's periodic force with the magnitude and period.
void SetPeriodicForce(int32_t slot, int32_t magnitude, int32_t period);
void StopPeriodicForce(int32_t slot);

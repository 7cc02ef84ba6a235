// Force feedback: up to two joysticks that report it, each playing a constant force (set by the car
// physics from the forces on the steered wheels) and a sine vibration for rough surfaces. Positions
// are still read through the control table; the devices here only play effects. Slots fill in the
// order the control table finds the devices, and a slot that is not enabled, or lacks an effect,
// ignores the setters.
#pragma once
#include <cstdint>

#include "platform/win32.h"

struct IDirectInputDevice2A;
struct IDirectInputEffect;

constexpr int32_t kForceFeedbackSlots = 2;

struct ForceFeedbackSlot {
    IDirectInputDevice2A* pDevice;
    int32_t nJoystick;             // the device's number in the control table
    IDirectInputEffect* pConstant; // null when it could not be created
    IDirectInputEffect* pSine;     // null when it could not be created
    int32_t bEnabled;
};

// Takes a force-feedback joystick's device, with the control table's reference, into the next slot
// and sets it up to cooperate with the window; a device that fails a step, or finds both slots
// taken, is released.
void AddForceFeedbackDevice(IDirectInputDevice2A* device, int32_t joystick, HWND window);
// Slots in use (0-2).
int32_t CountForceFeedbackSlots();
// Slot 0 or 1 of the joystick, or -1 when it has none.
int32_t FindForceFeedbackSlot(int32_t joystick);
int32_t GetForceFeedbackJoystick(int32_t slot); // -1 outside the slots in use
int32_t IsForceFeedbackEnabled(int32_t slot);   // 0 outside the two slots
// Starts the slot's constant force toward (x, y) with the magnitude for the duration (microseconds).
void SetConstantForce(int32_t slot, int32_t x, int32_t y, int32_t magnitude, int32_t duration);
// Starts the slot's sine with the magnitude and period (microseconds).
void SetPeriodicForce(int32_t slot, int32_t magnitude, int32_t period);
void StopPeriodicForce(int32_t slot);
// Sets the enabled flag of both slots; 0 also stops every effect they have.
void EnableForceFeedback(int32_t enable);
// The clean-up function: releases every slot's effects and device, then the control table's
// DirectInput object through the release it registered. Answers 1.
int32_t ReleaseForceFeedback();
// The control table's release of its DirectInput object, which goes with the devices.
void SetForceFeedbackRelease(void (*releaseDirectInput)());

#include "game/engine/input/forcefeedback.h"

#include "platform/dinput.h"

// Not built yet: force-feedback effects. No effect is played, so no device is kept.
void AddForceFeedbackDevice(IDirectInputDevice2A* device, int32_t) {
    if (device) device->Release();
}

int32_t CountForceFeedbackSlots() {
    return 0;
}

int32_t FindForceFeedbackSlot(int32_t) {
    return -1;
}

// Not built yet: no effect is played, so there is nothing to switch on.
void EnableForceFeedback() {}

// Not built yet: no slot has an effect, so the forces do nothing.
void SetConstantForce(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void SetPeriodicForce(int32_t, int32_t, int32_t) {}
void StopPeriodicForce(int32_t) {}

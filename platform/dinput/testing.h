// Test controls of the DirectInput stand-in.
#pragma once
#include <cstdint>

#include "platform/dinput.h"

// While set, DirectInputCreateA fails.
void PlatformTestFailDirectInput(int fail);
// DirectInput objects, device interfaces and effects not yet released.
int PlatformTestLiveDirectInputObjects();
int PlatformTestLiveDirectInputDevices();
int PlatformTestLiveDirectInputEffects();

// The steps of a force-feedback device's set-up that a test can make fail, as bits.
enum PlatformDeviceStep : uint32_t {
    DEVICE_STEP_DATA_FORMAT = 1,
    DEVICE_STEP_COOPERATIVE_LEVEL = 2,
    DEVICE_STEP_AUTO_CENTRE = 4, // SetProperty DIPROP_AUTOCENTER
    DEVICE_STEP_DEAD_ZONE = 8,   // SetProperty DIPROP_DEADZONE
    DEVICE_STEP_ACQUIRE = 16,
    DEVICE_STEP_CONSTANT_FORCE = 32, // CreateEffect GUID_ConstantForce
    DEVICE_STEP_SINE = 64,           // CreateEffect GUID_Sine
};
// The steps that fail for devices of this joystick number from now on (0: none).
void PlatformTestFailDeviceSteps(int joystick, uint32_t steps);

// Every call on a device's set-up and on its effects, in order (the first 1024 kept).
enum PlatformEffectCallKind {
    EFFECT_CALL_DATA_FORMAT,       // value: 1 for the joystick format
    EFFECT_CALL_COOPERATIVE_LEVEL, // flags
    EFFECT_CALL_AUTO_CENTRE,       // how, object, value
    EFFECT_CALL_DEAD_ZONE,         // how, object, value
    EFFECT_CALL_ACQUIRE,
    EFFECT_CALL_CREATE, // the description as given
    EFFECT_CALL_SET_PARAMETERS,
    EFFECT_CALL_START,
    EFFECT_CALL_STOP,
    EFFECT_CALL_RELEASE_EFFECT,
    EFFECT_CALL_RELEASE_DEVICE,
};
enum PlatformEffectType { EFFECT_NONE = 0, EFFECT_CONSTANT = 1, EFFECT_SINE = 2 };

struct PlatformEffectCall {
    int kind;     // PlatformEffectCallKind
    int joystick; // the device's number
    int effect;   // PlatformEffectType of the effect called, or created
    HRESULT result;
    DWORD flags; // SetParameters, Start and SetCooperativeLevel flags
    // Device set-up: the property header's dwHow and dwObj and the value.
    DWORD how, object, value;
    // Create and SetParameters: the description's fields (those the flags name for SetParameters).
    DWORD effectFlags, duration, samplePeriod, gain, triggerButton, triggerRepeat, axisCount;
    DWORD axes[2];
    LONG direction[2];
    DWORD typeSpecificBytes;
    LONG magnitude; // the constant force's, or the periodic magnitude
    LONG offset;
    DWORD phase, period;
};
int PlatformTestEffectCallCount();
const PlatformEffectCall* PlatformTestEffectCall(int index); // null outside the record
int PlatformTestEffectCallCountOf(int kind);
void PlatformTestClearEffectCalls();

// Whether an effect of the joystick's devices plays now: started, not stopped and, for a finite
// duration, not yet run out on the platform clock.
int PlatformTestEffectPlaying(int joystick, int effect);

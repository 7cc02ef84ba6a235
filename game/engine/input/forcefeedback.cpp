/*
 * Turns force requests into DirectInput effects on the joysticks handed to it.
 * AddForceFeedbackDevice fills the next slot of one shared table and creates both effects at zero
 * strength; the setters later rewrite an effect's parameters and start it in the same call. The
 * slot count bounds the lookups, while the enabled flag and the effect pointers gate the setters.
 * The release empties the slots in use and calls the hook last, so the devices go before the
 * DirectInput object.
 */
#include "game/engine/input/forcefeedback.h"

#include <array>

#include "platform/dinput.h"
#include "platform/win32.h"

namespace {

constexpr DWORD kEffectFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;   // 0x12
constexpr DWORD kCooperativeLevel = DISCL_EXCLUSIVE | DISCL_BACKGROUND; // 9
// DirectInput measures a dead zone in ten-thousandths of the travel from the centre, so 5000 is
// half of it.
constexpr DWORD kDeadZone = 5000;
// These flags name the members SetParameters reads; DIEP_START also starts the effect. The
// periodic set leaves out duration and direction, so the sine keeps those it was created with.
constexpr DWORD kConstantFlags = DIEP_DURATION | DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS | DIEP_START;
constexpr DWORD kPeriodicFlags = DIEP_TYPESPECIFICPARAMS | DIEP_START;
static_assert(kConstantFlags == 0x20000141 && kPeriodicFlags == 0x20000100);

// For the program's life: the release lets the slots' devices go one by one and leaves the owner's
// hook, which the control table registers.
struct ForceFeedbackState {
    std::array<ForceFeedbackSlot, kForceFeedbackSlots> slots;
    int32_t count;
    void (*releaseDirectInput)() = nullptr;
};

ForceFeedbackState sFeedback = {
    {{{nullptr, -1, nullptr, nullptr, 0}, {nullptr, -1, nullptr, nullptr, 0}}}, 0, nullptr};

// The bound is the count and not the array size, so a slot still being set up cannot be reached
// through here.
ForceFeedbackSlot* SlotInUse(int32_t slot) {
    return slot >= 0 && slot < sFeedback.count ? &sFeedback.slots[size_t(slot)] : nullptr;
}

// Both effects share one description: two axes, X and Y, no trigger and no envelope.
struct EffectDescription {
    // The effect points at these two arrays and at the caller's type parameters, so the object is
    // used where it was built, not copied, and the parameters must outlive the DirectInput call.
    DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
    LONG direction[2] = {0, 0};
    DIEFFECT effect{};

    EffectDescription(DWORD duration, DWORD typeBytes, void* typeParams) {
        effect.dwSize = sizeof(DIEFFECT);
        effect.dwFlags = kEffectFlags;
        effect.dwDuration = duration;
        effect.dwSamplePeriod = 0;
        effect.dwGain = DI_FFNOMINALMAX;
        effect.dwTriggerButton = DIEB_NOTRIGGER;
        effect.dwTriggerRepeatInterval = 0;
        effect.cAxes = 2;
        effect.rgdwAxes = axes;
        effect.rglDirection = direction;
        effect.lpEnvelope = nullptr;
        effect.cbTypeSpecificParams = typeBytes;
        effect.lpvTypeSpecificParams = typeParams;
    }
};

DIPROPDWORD DwordProperty(DWORD how, DWORD object, DWORD value) {
    DIPROPDWORD p{};
    p.diph.dwSize = sizeof(DIPROPDWORD);
    p.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    p.diph.dwObj = object;
    p.diph.dwHow = how;
    p.dwData = value;
    return p;
}

// Releases the device only. Any effects must have been released before, because their pointers are
// cleared here.
void Drop(ForceFeedbackSlot& s) {
    s.pDevice->Release();
    s = ForceFeedbackSlot{nullptr, -1, nullptr, nullptr, 0};
}

} // namespace

void AddForceFeedbackDevice(IDirectInputDevice2A* device, int32_t joystick, HWND window) {
    if (!device) return;
    // A device with no slot to go to is let go rather than kept unused.
    if (sFeedback.count >= kForceFeedbackSlots) {
        device->Release();
        return;
    }
    ForceFeedbackSlot& s = sFeedback.slots[size_t(sFeedback.count)];
    // The count goes up only at the end, so after a failed step the next device takes this same
    // slot.
    s = ForceFeedbackSlot{device, joystick, nullptr, nullptr, 0};
    DIPROPDWORD centre = DwordProperty(DIPH_DEVICE, 0, DIPROPAUTOCENTER_ON);
    // These settings come before Acquire because DirectInput refuses to change them on an acquired
    // device. Force feedback also needs the exclusive level.
    if (FAILED(device->SetDataFormat(&c_dfDIJoystick)) ||
        FAILED(device->SetCooperativeLevel(window, kCooperativeLevel)) ||
        FAILED(device->SetProperty(DIPROP_AUTOCENTER, &centre.diph))) {
        Drop(s);
        return;
    }
    // A refused dead zone does not cost the device its slot, unlike the other steps.
    DIPROPDWORD dead = DwordProperty(DIPH_BYID, 0, kDeadZone);
    device->SetProperty(DIPROP_DEADZONE, &dead.diph);
    if (FAILED(device->Acquire())) {
        Drop(s);
        return;
    }
    // With zero magnitude nothing is felt until a setter runs. An effect that cannot be created
    // stays null, and the device keeps its slot for the other one.
    DICONSTANTFORCE constant{0};
    EffectDescription c(0, sizeof constant, &constant);
    if (FAILED(device->CreateEffect(GUID_ConstantForce, &c.effect, &s.pConstant, nullptr)))
        s.pConstant = nullptr;
    DIPERIODIC sine{0, 0, 0, 0};
    EffectDescription p(INFINITE, sizeof sine, &sine);
    if (FAILED(device->CreateEffect(GUID_Sine, &p.effect, &s.pSine, nullptr))) s.pSine = nullptr;
    sFeedback.count++;
    s.bEnabled = 1;
}

int32_t CountForceFeedbackSlots() {
    return sFeedback.count;
}

int32_t FindForceFeedbackSlot(int32_t joystick) {
    for (int32_t i = 0; i < sFeedback.count; i++)
        if (sFeedback.slots[size_t(i)].nJoystick == joystick) return i;
    return -1;
}

int32_t GetForceFeedbackJoystick(int32_t slot) {
    const ForceFeedbackSlot* s = SlotInUse(slot);
    return s ? s->nJoystick : -1;
}

int32_t IsForceFeedbackEnabled(int32_t slot) {
    return slot >= 0 && slot < kForceFeedbackSlots ? sFeedback.slots[size_t(slot)].bEnabled : 0;
}

void SetConstantForce(int32_t slot, int32_t x, int32_t y, int32_t magnitude, int32_t duration) {
    ForceFeedbackSlot* s = SlotInUse(slot);
    if (!s || !s->bEnabled || !s->pConstant) return;
    DICONSTANTFORCE force{magnitude};
    EffectDescription d(DWORD(duration), sizeof force, &force);
    // Only the ratio of x to y counts in a cartesian direction: (1, 5) and (5, 25) point the same
    // way, and the strength comes from the magnitude.
    d.direction[0] = x;
    d.direction[1] = y;
    s->pConstant->SetParameters(&d.effect, kConstantFlags);
}

void SetPeriodicForce(int32_t slot, int32_t magnitude, int32_t period) {
    ForceFeedbackSlot* s = SlotInUse(slot);
    if (!s || !s->bEnabled || !s->pSine) return;
    DIPERIODIC wave{DWORD(magnitude), 0, 0, DWORD(period)};
    EffectDescription d(INFINITE, sizeof wave, &wave);
    s->pSine->SetParameters(&d.effect, kPeriodicFlags);
}

void StopPeriodicForce(int32_t slot) {
    ForceFeedbackSlot* s = SlotInUse(slot);
    if (!s || !s->bEnabled || !s->pSine) return;
    s->pSine->Stop();
}

void EnableForceFeedback(int32_t enable) {
    for (ForceFeedbackSlot& s : sFeedback.slots) {
        s.bEnabled = enable;
        if (enable) continue;
        if (s.pConstant) s.pConstant->Stop();
        if (s.pSine) s.pSine->Stop();
    }
}

int32_t ReleaseForceFeedback() {
    for (int32_t i = 0; i < sFeedback.count; i++) {
        ForceFeedbackSlot& s = sFeedback.slots[size_t(i)];
        // The effects belong to the device, so they are released before Drop lets it go.
        if (s.pConstant) s.pConstant->Release();
        if (s.pSine) s.pSine->Release();
        Drop(s);
    }
    sFeedback.count = 0;
    if (sFeedback.releaseDirectInput) sFeedback.releaseDirectInput();
    return 1;
}

void SetForceFeedbackRelease(void (*releaseDirectInput)()) {
    sFeedback.releaseDirectInput = releaseDirectInput;
}

/*
 * Offers a program the attached joysticks as DirectInput devices and plays constant and sine force
 * effects on them. DirectInputCreateA makes the object that lists joysticks and opens one by its
 * instance GUID, and the device then makes the effects. A device expects its data format first,
 * then an exclusive cooperative level, then Acquire; CreateEffect refuses before that. An effect
 * keeps its own copy of the parameters, tells from the platform clock whether it still plays, and
 * passes the same values to SDL when a haptic device was opened. Device steps and effect calls go
 * through Record into one fixed log, which the test functions at the end read beside the live
 * counts and forced failures.
 */
#include "platform/dinput.h"

#include <SDL2/SDL.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/dinput/testing.h"
#include "platform/win32/clock.h"
#include "platform/win32/comobject.h"
#include "platform/winmm/joysticks.h"

// The QueryInterface methods compare identifiers by value, so a changed digit here makes the
// matching request answer E_NOINTERFACE.
const IID IID_IDirectInputA = {0x89521360, 0xAA8A, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID IID_IDirectInputDeviceA = {
    0x5944E680, 0xC92E, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID IID_IDirectInputDevice2A = {
    0x5944E682, 0xC92E, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Joystick = {0x6F1D2B70, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_ConstantForce = {
    0x13541C20, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Sine = {0x13541C23, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
// Properties are told apart by these alone here.
const GUID DIPROP_AUTOCENTER = {0x00000009, 0, 0, {0x44, 0x49, 0x50, 0x52, 0x4F, 0x50, 0x00, 0x00}};
const GUID DIPROP_DEADZONE = {0x00000005, 0, 0, {0x44, 0x49, 0x50, 0x52, 0x4F, 0x50, 0x00, 0x00}};

namespace {

const GUID kAxisX = {0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kAxisY = {0xA36D02E1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const DIOBJECTDATAFORMAT kJoystickObjects[] = {
    {&kAxisX, DIJOFS_X, 0x00FFFF03, 0},
    {&kAxisY, DIJOFS_Y, 0x00FFFF03, 0},
};

} // namespace

// DIJOYSTATE: six axes, two sliders, four hats and 32 buttons, 80 bytes; only X and Y are named here.
const DIDATAFORMAT c_dfDIJoystick = {
    sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 1, 80, DWORD(std::size(kJoystickObjects)),
    kJoystickObjects};

namespace {

int gFailCreate;
int gLiveObjects;
int gLiveDevices;
int gLiveEffects;
// One mask of DEVICE_STEP bits per joystick number; StepFails reads it at the steps that can be
// made to fail.
std::array<uint32_t, kMaxJoysticks> gFailSteps;

constexpr int kMaxEffectCalls = 1024;
std::array<PlatformEffectCall, kMaxEffectCalls> gCalls;
int gCallCount;

// Hands the result straight back, so a method can log and return in one statement. Once 1024 calls
// are held, later ones are dropped from the log but still return their proper result.
HRESULT Record(PlatformEffectCall call, HRESULT result) {
    call.result = result;
    if (gCallCount < kMaxEffectCalls) gCalls[size_t(gCallCount++)] = call;
    return result;
}

PlatformEffectCall CallOf(int kind, int joystick, int effect) {
    PlatformEffectCall c{};
    c.kind = kind;
    c.joystick = joystick;
    c.effect = effect;
    return c;
}

// The range test comes first because the number indexes gFailSteps; a number outside the table
// counts as not failing.
bool StepFails(int joystick, uint32_t step) {
    return joystick >= 0 && joystick < kMaxJoysticks && (gFailSteps[size_t(joystick)] & step) != 0;
}

// The SDL haptic device behind a joystick, opened while the device is acquired.
SDL_Haptic* OpenHaptic(int number) {
    SDL_Joystick* joystick = JoystickSdlHandle(number);
    // SDL answers 1 for yes, 0 for no and a negative number for an error, so anything but 1 means
    // no haptics.
    if (!joystick || SDL_JoystickIsHaptic(joystick) != 1) return nullptr;
    // The haptic subsystem is started on first need. If it can't start, the caller gets null and
    // its effects run on the clock alone.
    if (!SDL_WasInit(SDL_INIT_HAPTIC) && SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return nullptr;
    return SDL_HapticOpenFromJoystick(joystick);
}

// Scales DirectInput's -10000 to 10000 onto SDL's signed 16-bit range: 5000 gives 16383, and 20000
// gives 65534, which is held to 32767. The product is taken in 64 bits because a large LONG times
// 32767 would overflow 32.
int16_t HapticLevel(LONG magnitude) {
    int64_t v = int64_t(magnitude) * 32767 / DI_FFNOMINALMAX;
    return int16_t(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
}

// Turns microseconds into SDL's milliseconds, rounding down: 1500000 gives 1500. The all-ones
// value means endless and must be caught before the division, or it would become an ordinary long
// time. Finite lengths stop at 32767 ms.
uint32_t HapticLength(DWORD microseconds) {
    if (microseconds == 0xFFFFFFFFu) return SDL_HAPTIC_INFINITY;
    uint32_t ms = microseconds / 1000;
    return ms > 0x7FFF ? 0x7FFF : ms;
}

// A joystick's instance GUID carries its number in the last byte.
constexpr GUID kJoystickInstance = {
    0x7A3C1E00, 0x5B21, 0x4D0E, {0x9A, 0x61, 0x4A, 0x4F, 0x59, 0x53, 0x54, 0x00}};

// Joystick 2 gets the base GUID with 2 as its last byte; NumberOf undoes this.
GUID InstanceOf(int number) {
    GUID g = kJoystickInstance;
    g.Data4[7] = uint8_t(number);
    return g;
}

// Clears the last byte of a copy and compares the rest with the base, so a foreign GUID gives -1,
// as does a number past the table. A valid number doesn't mean the joystick is plugged in; callers
// ask JoystickAt for that.
int NumberOf(REFGUID g) {
    GUID base = g;
    int number = base.Data4[7];
    base.Data4[7] = 0;
    return IsEqualGUID(base, kJoystickInstance) && number < kMaxJoysticks ? number : -1;
}

void Describe(int number, const JoystickState& j, DIDEVICEINSTANCEA& d) {
    // Clearing first leaves the fields not set below, such as guidFFDriver and the usages, at zero
    // and removes whatever the caller's record held.
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    d.guidInstance = InstanceOf(number);
    d.guidProduct = GUID_Joystick;
    d.dwDevType = DIDEVTYPE_JOYSTICK | 0x0100; // joystick, generic subtype
    // The instance name counts from one, so joystick 0 ends in 1 and two sticks of the same model
    // can be told apart. Names too long for the 260 bytes are cut and still terminated.
    std::snprintf(d.tszInstanceName, sizeof d.tszInstanceName, "%s %d", j.name, number + 1);
    std::snprintf(d.tszProductName, sizeof d.tszProductName, "%s", j.name);
}

struct Device;

// The parameters an effect holds, as DirectInput keeps them.
struct EffectParameters {
    DWORD flags, duration, samplePeriod, gain, triggerButton, triggerRepeat, axisCount;
    DWORD axes[2];
    LONG direction[2];
    LONG magnitude;
    LONG offset;
    DWORD phase, period;
};

// An effect moves from created to playing by Start or by SetParameters with DIEP_START. The haptic
// pointer is borrowed from the device, and the reference held on the device keeps it open.
// hapticId stays -1 until SDL has accepted the effect.
struct Effect final : ComObject<Effect, IDirectInputEffect> {
    Device* device; // holds a reference while the effect lives
    int number;
    int type;
    EffectParameters params{};
    int playing = 0;
    uint64_t startedAt = 0;
    SDL_Haptic* haptic = nullptr;
    int hapticId = -1;

    Effect(Device* d, int n, int t);
    ~Effect();

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The header gives the effect interface no identifier of its own, so IUnknown is the one
        // request that succeeds.
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IDirectInputEffect*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    void LastReleased() {
        // Logged before the delete because number and type live in the object. The destructor may
        // then release the device, so the effect's entry comes before the device's.
        Record(CallOf(EFFECT_CALL_RELEASE_EFFECT, number, type), S_OK);
        delete this;
    }

    // Takes what the flags name from a description; nothing changes when a named part is malformed.
    HRESULT Take(LPCDIEFFECT e, DWORD flags, PlatformEffectCall& call) {
        if (!e || e->dwSize != sizeof(DIEFFECT)) return DIERR_INVALIDPARAM;
        // Changes are collected in this copy and stored after the last check, so an early return
        // leaves the held parameters as they were.
        EffectParameters p = params;
        // dwFlags tells how the axis and direction arrays are to be read, so it is replaced
        // together with either of them.
        if (flags & (DIEP_AXES | DIEP_DIRECTION)) p.flags = e->dwFlags;
        if (flags & DIEP_DURATION) p.duration = e->dwDuration;
        if (flags & DIEP_SAMPLEPERIOD) p.samplePeriod = e->dwSamplePeriod;
        if (flags & DIEP_GAIN) {
            if (e->dwGain > DI_FFNOMINALMAX) return DIERR_INVALIDPARAM;
            p.gain = e->dwGain;
        }
        if (flags & DIEP_TRIGGERBUTTON) p.triggerButton = e->dwTriggerButton;
        if (flags & DIEP_TRIGGERREPEATINTERVAL) p.triggerRepeat = e->dwTriggerRepeatInterval;
        if (flags & DIEP_AXES) {
            if (e->cAxes < 1 || e->cAxes > 2 || !e->rgdwAxes) return DIERR_INVALIDPARAM;
            p.axisCount = e->cAxes;
            for (DWORD i = 0; i < e->cAxes; i++) p.axes[i] = e->rgdwAxes[i];
        }
        if (flags & DIEP_DIRECTION) {
            if (!(e->dwFlags & (DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL))) return DIERR_INVALIDPARAM;
            // Axes were taken just above, so this compares with the new count if the axes are
            // named too and with the stored one otherwise. With two axes held, a direction given
            // for one is refused.
            if (e->cAxes != p.axisCount || !e->rglDirection) return DIERR_INVALIDPARAM;
            for (DWORD i = 0; i < e->cAxes; i++) p.direction[i] = e->rglDirection[i];
        }
        if (flags & DIEP_TYPESPECIFICPARAMS) {
            // The block's size must match the effect's type exactly: 4 bytes for a constant force,
            // 16 for a sine. This keeps the copies below within what the caller says it passed.
            DWORD want = type == EFFECT_CONSTANT ? sizeof(DICONSTANTFORCE) : sizeof(DIPERIODIC);
            if (e->cbTypeSpecificParams != want || !e->lpvTypeSpecificParams) return DIERR_INVALIDPARAM;
            if (type == EFFECT_CONSTANT) {
                DICONSTANTFORCE c;
                std::memcpy(&c, e->lpvTypeSpecificParams, sizeof c);
                p.magnitude = c.lMagnitude;
            } else {
                DIPERIODIC w;
                std::memcpy(&w, e->lpvTypeSpecificParams, sizeof w);
                p.magnitude = LONG(w.dwMagnitude);
                p.offset = w.lOffset;
                p.phase = w.dwPhase;
                p.period = w.dwPeriod;
            }
        }
        // From here on nothing can fail. The log entry receives the complete resulting parameters,
        // including those the flags left alone, while typeSpecificBytes is zero unless that block
        // was named.
        params = p;
        call.effectFlags = e->dwFlags;
        call.duration = p.duration;
        call.samplePeriod = p.samplePeriod;
        call.gain = p.gain;
        call.triggerButton = p.triggerButton;
        call.triggerRepeat = p.triggerRepeat;
        call.axisCount = p.axisCount;
        call.axes[0] = p.axes[0];
        call.axes[1] = p.axes[1];
        call.direction[0] = p.direction[0];
        call.direction[1] = p.direction[1];
        call.typeSpecificBytes = (flags & DIEP_TYPESPECIFICPARAMS) ? e->cbTypeSpecificParams : 0;
        call.magnitude = p.magnitude;
        call.offset = p.offset;
        call.phase = p.phase;
        call.period = p.period;
        return DI_OK;
    }

    // The SDL effect follows the parameters; a device without haptics plays only here.
    void Haptic(int run) {
        if (!haptic) return;
        SDL_HapticEffect h{};
        SDL_HapticDirection dir{};
        dir.type = SDL_HAPTIC_CARTESIAN;
        dir.dir[0] = params.direction[0];
        dir.dir[1] = params.direction[1];
        if (type == EFFECT_CONSTANT) {
            h.type = SDL_HAPTIC_CONSTANT;
            h.constant.direction = dir;
            h.constant.length = HapticLength(params.duration);
            h.constant.level = HapticLevel(params.magnitude);
        } else {
            h.type = SDL_HAPTIC_SINE;
            h.periodic.direction = dir;
            h.periodic.length = HapticLength(params.duration);
            // SDL wants the period in 16-bit milliseconds: 100000 microseconds become 100, and 500
            // would round to 0 and is raised to 1.
            uint32_t period = params.period / 1000;
            h.periodic.period = uint16_t(period < 1 ? 1 : period > 0xFFFF ? 0xFFFF : period);
            h.periodic.magnitude = HapticLevel(params.magnitude);
            h.periodic.offset = HapticLevel(params.offset);
            // The phase is in hundredths of a degree, so 36000 is a full turn: 45000 becomes 9000,
            // a quarter turn.
            h.periodic.phase = uint16_t(params.phase % 36000);
        }
        // The first call uploads the effect and later ones change the same SDL effect. A failed
        // upload leaves the id negative, so the next call tries again.
        if (hapticId < 0)
            hapticId = SDL_HapticNewEffect(haptic, &h);
        else
            SDL_HapticUpdateEffect(haptic, hapticId, &h);
        if (hapticId >= 0 && run) SDL_HapticRunEffect(haptic, hapticId, 1);
    }

    // Used by Start and by DIEP_START. Calling it on an effect that already plays moves the start
    // time to now, so the full duration runs again.
    void Begin() {
        playing = 1;
        startedAt = PlatformClockPeek();
        Haptic(1);
    }

    HRESULT SetParameters(LPCDIEFFECT e, DWORD flags) override {
        PlatformEffectCall call = CallOf(EFFECT_CALL_SET_PARAMETERS, number, type);
        call.flags = flags;
        // A refused description is logged and returned before anything reaches the device or the
        // playing state.
        HRESULT hr = Take(e, flags, call);
        if (FAILED(hr)) return Record(call, hr);
        // Starting uploads the new values as well, so a plain upload is needed just when no start
        // is asked for. DIEP_NODOWNLOAD keeps them here until a later upload.
        if (flags & DIEP_START)
            Begin();
        else if (!(flags & DIEP_NODOWNLOAD))
            Haptic(0);
        return Record(call, DI_OK);
    }
    HRESULT Start(DWORD iterations, DWORD flags) override {
        PlatformEffectCall call = CallOf(EFFECT_CALL_START, number, type);
        call.flags = flags;
        call.value = iterations;
        // Zero iterations is refused before Begin, so an effect already playing isn't disturbed.
        if (iterations == 0) return Record(call, DIERR_INVALIDPARAM);
        Begin();
        return Record(call, DI_OK);
    }
    // Succeeds on an effect that isn't playing too. The SDL effect stays uploaded, so it can be
    // started again.
    HRESULT Stop() override {
        playing = 0;
        if (haptic && hapticId >= 0) SDL_HapticStopEffect(haptic, hapticId);
        return Record(CallOf(EFFECT_CALL_STOP, number, type), DI_OK);
    }
    HRESULT GetEffectStatus(LPDWORD status) override {
        if (!status) return DIERR_INVALIDPARAM;
        *status = Playing() ? DIEGES_PLAYING : 0;
        return DI_OK;
    }
    // The playing flag stays set when the time runs out; the end is worked out from the clock at
    // each question. A duration of 500000 lasts half of kPlatformCounterFrequency in ticks, and a
    // duration of 0 is over at once. Widening to 64 bits comes before the multiplication, which
    // could overflow a DWORD.
    int Playing() const {
        if (!playing) return 0;
        if (params.duration == 0xFFFFFFFFu) return 1;
        uint64_t length = uint64_t(params.duration) * kPlatformCounterFrequency / 1000000u;
        return PlatformClockPeek() - startedAt < length;
    }
};

// Entries hold no reference; the destructor of an effect clears its slot. The 64 slots are shared
// by all devices and also limit how many effects CreateEffect hands out.
std::array<Effect*, 64> gEffects; // the live ones, for the tests' view of what plays

// Holds what the setup steps have reached: format given, level chosen, acquired. It owns the
// haptic device, which its effects borrow.
struct Device final : ComObject<Device, IDirectInputDevice2A> {
    int number;
    int formatSet = 0;
    DWORD cooperative = 0;
    int acquired = 0;
    SDL_Haptic* haptic = nullptr;
    explicit Device(int n) : number(n) { gLiveDevices++; }
    // Effects hold references on the device, so this runs after the last of them is gone and no
    // SDL effect outlives the haptic device.
    ~Device() {
        if (haptic) SDL_HapticClose(haptic);
        gLiveDevices--;
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The second device interface derives from the first, so one pointer serves all three
        // identifiers.
        if (riid == IID_IUnknown || riid == IID_IDirectInputDeviceA || riid == IID_IDirectInputDevice2A) {
            *ppv = static_cast<IDirectInputDevice2A*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    void LastReleased() {
        Record(CallOf(EFFECT_CALL_RELEASE_DEVICE, number, EFFECT_NONE), S_OK);
        delete this;
    }
    // The list is refreshed first so that plugging and unplugging are noticed. The answer can be
    // null at any call, even on a device made while the joystick was there.
    const JoystickState* Joystick() const {
        JoysticksRefresh();
        return JoystickAt(number);
    }
    HRESULT GetCapabilities(LPDIDEVCAPS caps) override {
        if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
        const JoystickState* j = Joystick();
        // The caller's dwSize would be lost in the clearing below, so it is kept and put back.
        DWORD size = caps->dwSize;
        std::memset(caps, 0, sizeof *caps);
        caps->dwSize = size;
        caps->dwDevType = DIDEVTYPE_JOYSTICK | 0x0100;
        if (!j) return S_OK; // unplugged: no flags
        caps->dwFlags = DIDC_ATTACHED | (j->forceFeedback ? DIDC_FORCEFEEDBACK : 0u);
        caps->dwAxes = DWORD(j->axes);
        caps->dwButtons = DWORD(j->buttons);
        return S_OK;
    }
    HRESULT GetProperty(REFGUID, LPDIPROPHEADER) override { return DIERR_UNSUPPORTED; }
    HRESULT SetProperty(REFGUID property, LPCDIPROPHEADER header) override {
        int centre = property == DIPROP_AUTOCENTER;
        int dead = property == DIPROP_DEADZONE;
        PlatformEffectCall call = CallOf(centre ? EFFECT_CALL_AUTO_CENTRE : EFFECT_CALL_DEAD_ZONE, number, 0);
        // Other properties leave here without a log entry, so the dead-zone kind given to them
        // above is not seen.
        if (!centre && !dead) return DIERR_UNSUPPORTED;
        // The header is the first member of the full record. Sizes of 20 and 16 must be declared
        // before the whole record is copied from the header's address.
        if (!header || header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER))
            return Record(call, DIERR_INVALIDPARAM);
        DIPROPDWORD p;
        std::memcpy(&p, header, sizeof p);
        call.how = p.diph.dwHow;
        call.object = p.diph.dwObj;
        call.value = p.dwData;
        // Tested after the values are copied into the entry, so a forced failure still shows what
        // the caller asked for.
        if (StepFails(number, centre ? DEVICE_STEP_AUTO_CENTRE : DEVICE_STEP_DEAD_ZONE))
            return Record(call, DIERR_GENERIC);
        // The auto-centre spring belongs to the whole device; it is set before the device is acquired.
        if (centre && (p.diph.dwHow != DIPH_DEVICE || p.diph.dwObj != 0 || p.dwData > 1))
            return Record(call, DIERR_INVALIDPARAM);
        if (centre && acquired) return Record(call, DIERR_ACQUIRED);
        // The value is unsigned: 10000 passes, while 10001 or a negative number stored in it is
        // refused. Unlike the auto-centre, a dead zone may be set while the device is acquired.
        if (dead && p.dwData > 10000) return Record(call, DIERR_INVALIDPARAM);
        return Record(call, DI_OK);
    }
    HRESULT Acquire() override {
        PlatformEffectCall call = CallOf(EFFECT_CALL_ACQUIRE, number, 0);
        if (StepFails(number, DEVICE_STEP_ACQUIRE)) return Record(call, DIERR_GENERIC);
        if (!formatSet) return Record(call, DIERR_INVALIDPARAM);
        // S_FALSE is a success code, so a repeated Acquire passes a FAILED test and changes
        // nothing.
        if (acquired) return Record(call, S_FALSE);
        acquired = 1;
        const JoystickState* j = Joystick();
        // Opened once, and just for a force-feedback joystick at the exclusive level, so the level
        // must be set before Acquire. If opening fails the device is still acquired, and its
        // effects are timed without being felt.
        if (!haptic && j && j->forceFeedback && (cooperative & DISCL_EXCLUSIVE)) haptic = OpenHaptic(number);
        return Record(call, DI_OK);
    }
    HRESULT Unacquire() override {
        if (!acquired) return S_FALSE;
        // The haptic device stays open, since effects hold its pointer and a later Acquire uses it
        // again.
        acquired = 0;
        return DI_OK;
    }
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        PlatformEffectCall call = CallOf(EFFECT_CALL_DATA_FORMAT, number, 0);
        // Notes for the tests whether the caller passed the shared joystick format itself,
        // compared by address. Another format of the right size is accepted too.
        call.value = format == &c_dfDIJoystick;
        if (StepFails(number, DEVICE_STEP_DATA_FORMAT)) return Record(call, DIERR_GENERIC);
        if (!format || format->dwSize != sizeof(DIDATAFORMAT)) return Record(call, DIERR_INVALIDPARAM);
        if (acquired) return Record(call, DIERR_ACQUIRED);
        formatSet = 1;
        return Record(call, DI_OK);
    }
    HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
        PlatformEffectCall call = CallOf(EFFECT_CALL_COOPERATIVE_LEVEL, number, 0);
        call.flags = flags;
        if (StepFails(number, DEVICE_STEP_COOPERATIVE_LEVEL)) return Record(call, DIERR_GENERIC);
        int exclusive = (flags & DISCL_EXCLUSIVE) != 0, shared = (flags & DISCL_NONEXCLUSIVE) != 0;
        int fore = (flags & DISCL_FOREGROUND) != 0, back = (flags & DISCL_BACKGROUND) != 0;
        // Exactly one flag of each pair is required. Exclusive with foreground, 5, passes;
        // exclusive alone, 1, fails because neither foreground nor background is set; 3 fails
        // because it names both sharing modes.
        if (exclusive == shared || fore == back) return Record(call, DIERR_INVALIDPARAM);
        cooperative = flags;
        return Record(call, DI_OK);
    }
    HRESULT GetDeviceInfo(LPDIDEVICEINSTANCEA info) override {
        if (!info || info->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
        const JoystickState* j = Joystick();
        // An unplugged joystick is an error here, whereas GetCapabilities succeeds and reports it
        // by leaving the attached flag out.
        if (!j) return DIERR_GENERIC;
        Describe(number, *j, *info);
        return S_OK;
    }
    HRESULT CreateEffect(REFGUID guid, const DIEFFECT* description, IDirectInputEffect** out,
                         LPUNKNOWN outer) override {
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        int type = guid == GUID_ConstantForce ? EFFECT_CONSTANT
                   : guid == GUID_Sine        ? EFFECT_SINE
                                              : EFFECT_NONE;
        PlatformEffectCall call = CallOf(EFFECT_CALL_CREATE, number, type);
        if (outer) return Record(call, CLASS_E_NOAGGREGATION);
        const JoystickState* j = Joystick();
        if (type == EFFECT_NONE || !j || !j->forceFeedback) return Record(call, DIERR_UNSUPPORTED);
        if (StepFails(number, type == EFFECT_CONSTANT ? DEVICE_STEP_CONSTANT_FORCE : DEVICE_STEP_SINE))
            return Record(call, DIERR_GENERIC);
        // Effects are downloaded to the device, which takes the exclusive level.
        if (!(cooperative & DISCL_EXCLUSIVE) || !acquired) return Record(call, DIERR_NOTEXCLUSIVEACQUIRED);
        // A free slot is sought before the effect is made, so a full table leaves nothing to undo.
        size_t free = 0;
        while (free < gEffects.size() && gEffects[free]) free++;
        if (free == gEffects.size()) return Record(call, E_OUTOFMEMORY);
        Effect* effect = new Effect(this, number, type);
        // The description is optional; without one the effect starts with all parameters zero
        // until SetParameters fills them.
        if (description) {
            HRESULT hr = effect->Take(description, DIEP_ALLPARAMS, call);
            if (FAILED(hr)) {
                // Deleted directly, so the log shows the failed creation and no release of an
                // effect the caller never got. The destructor still returns the device reference.
                delete effect;
                return Record(call, hr);
            }
        }
        gEffects[free] = effect;
        effect->haptic = haptic;
        // Uploads without running, so a later start has the effect ready on the device.
        if (haptic) effect->Haptic(0);
        *out = effect;
        return Record(call, DI_OK);
    }
    // A success code saying there was nothing to do, in keeping with capabilities that don't
    // report DIDC_POLLEDDEVICE.
    HRESULT Poll() override { return S_FALSE; }
};

// Defined after Device because taking the reference needs its complete type.
Effect::Effect(Device* d, int n, int t) : device(d), number(n), type(t) {
    device->AddRef();
    gLiveEffects++;
}

Effect::~Effect() {
    // The SDL effect must go before the reference is released: that release can be the last one,
    // which deletes the device and closes the haptic device.
    if (haptic && hapticId >= 0) SDL_HapticDestroyEffect(haptic, hapticId);
    for (Effect*& e : gEffects)
        if (e == this) e = nullptr;
    gLiveEffects--;
    device->Release();
}

// Devices keep no reference to this object, so they go on working after it is released.
struct DirectInput final : ComObject<DirectInput, IDirectInputA> {
    DirectInput() { gLiveObjects++; }
    ~DirectInput() { gLiveObjects--; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDirectInputA) {
            *ppv = static_cast<IDirectInputA*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    void LastReleased() { delete this; }
    HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICEA* device, LPUNKNOWN outer) override {
        if (!device) return DIERR_INVALIDPARAM;
        *device = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        int number = NumberOf(instance);
        JoysticksRefresh();
        // The GUID may be well formed while its joystick is unplugged, so both are checked.
        // Opening the same joystick twice gives two devices with separate setup and acquisition.
        if (number < 0 || !JoystickAt(number)) return DIERR_DEVICENOTREG;
        *device = new Device(number);
        return S_OK;
    }
    HRESULT EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback, LPVOID context,
                        DWORD flags) override {
        if (!callback) return DIERR_INVALIDPARAM;
        // Zero asks for all types and so includes joysticks; another type is a successful listing
        // of nothing.
        if (deviceType != 0 && deviceType != DIDEVTYPE_JOYSTICK) return S_OK;
        JoysticksRefresh();
        for (int n = 0; n < kMaxJoysticks; n++) {
            const JoystickState* j = JoystickAt(n);
            if (!j) continue;
            if ((flags & DIEDFL_FORCEFEEDBACK) && !j->forceFeedback) continue;
            DIDEVICEINSTANCEA d;
            Describe(n, *j, d);
            // The record lives on this stack frame, so a callback must copy the GUID it wants to
            // keep.
            if (callback(&d, context) == DIENUM_STOP) break;
        }
        return S_OK;
    }
    HRESULT GetDeviceStatus(REFGUID instance) override {
        int number = NumberOf(instance);
        JoysticksRefresh();
        // Both answers are success codes, so callers must compare with S_OK. A GUID that isn't one
        // of these joysticks also gives S_FALSE.
        return number >= 0 && JoystickAt(number) ? S_OK : S_FALSE;
    }
};

} // namespace

HRESULT DirectInputCreateA(HINSTANCE, DWORD version, LPDIRECTINPUTA* out, LPUNKNOWN outer) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // The limits are inclusive: 0x0300 and 0x0500 pass, 0x0501 is too new and 0x02FF too old.
    if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
    if (version < 0x0300) return DIERR_OLDDIRECTINPUTVERSION;
    if (gFailCreate) return DIERR_GENERIC;
    *out = new DirectInput();
    return DI_OK;
}

// A non-zero value makes creation fail until zero is set again; argument and version errors are
// still reported first.
void PlatformTestFailDirectInput(int fail) {
    gFailCreate = fail;
}
int PlatformTestLiveDirectInputObjects() {
    return gLiveObjects;
}
int PlatformTestLiveDirectInputDevices() {
    return gLiveDevices;
}
int PlatformTestLiveDirectInputEffects() {
    return gLiveEffects;
}

// Replaces the joystick's whole mask, so 0 lifts all its forced failures.
void PlatformTestFailDeviceSteps(int joystick, uint32_t steps) {
    if (joystick >= 0 && joystick < kMaxJoysticks) gFailSteps[size_t(joystick)] = steps;
}

int PlatformTestEffectCallCount() {
    return gCallCount;
}
// The pointer leads into the log itself; after a clear, new calls overwrite what it shows.
const PlatformEffectCall* PlatformTestEffectCall(int index) {
    return index >= 0 && index < gCallCount ? &gCalls[size_t(index)] : nullptr;
}
int PlatformTestEffectCallCountOf(int kind) {
    int n = 0;
    for (int i = 0; i < gCallCount; i++) n += gCalls[size_t(i)].kind == kind;
    return n;
}
// Resetting the count is enough, since readers stop at it. A full log accepts calls again
// afterwards.
void PlatformTestClearEffectCalls() {
    gCallCount = 0;
}

// Looks across all devices opened on that joystick. Because Playing asks the clock, the answer
// falls to 0 by itself once the duration has passed.
int PlatformTestEffectPlaying(int joystick, int effect) {
    for (const Effect* e : gEffects)
        if (e && e->number == joystick && e->type == effect && e->Playing()) return 1;
    return 0;
}

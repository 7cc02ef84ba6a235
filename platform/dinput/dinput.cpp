#include "platform/dinput.h"

#include <cstdio>
#include <cstring>

#include "platform/dinput/testing.h"
#include "platform/winmm/joysticks.h"

const IID IID_IDirectInputA = {0x89521360, 0xAA8A, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID IID_IDirectInputDeviceA = {
    0x5944E680, 0xC92E, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID IID_IDirectInputDevice2A = {
    0x5944E682, 0xC92E, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Joystick = {0x6F1D2B70, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace {

int gFailCreate;
int gLiveObjects;
int gLiveDevices;

// A joystick's instance GUID carries its number in the last byte.
constexpr GUID kJoystickInstance = {
    0x7A3C1E00, 0x5B21, 0x4D0E, {0x9A, 0x61, 0x4A, 0x4F, 0x59, 0x53, 0x54, 0x00}};

GUID InstanceOf(int number) {
    GUID g = kJoystickInstance;
    g.Data4[7] = uint8_t(number);
    return g;
}

int NumberOf(REFGUID g) {
    GUID base = g;
    int number = base.Data4[7];
    base.Data4[7] = 0;
    return IsEqualGUID(base, kJoystickInstance) && number < kMaxJoysticks ? number : -1;
}

void Describe(int number, const JoystickState& j, DIDEVICEINSTANCEA& d) {
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    d.guidInstance = InstanceOf(number);
    d.guidProduct = GUID_Joystick;
    d.dwDevType = DIDEVTYPE_JOYSTICK | 0x0100; // joystick, generic subtype
    std::snprintf(d.tszInstanceName, sizeof d.tszInstanceName, "%s %d", j.name, number + 1);
    std::snprintf(d.tszProductName, sizeof d.tszProductName, "%s", j.name);
}

struct Device final : IDirectInputDevice2A {
    ULONG refs = 1;
    int number;
    explicit Device(int n) : number(n) { gLiveDevices++; }
    ~Device() { gLiveDevices--; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDirectInputDeviceA || riid == IID_IDirectInputDevice2A) {
            *ppv = static_cast<IDirectInputDevice2A*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetCapabilities(LPDIDEVCAPS caps) override {
        if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
        JoysticksRefresh();
        const JoystickState* j = JoystickAt(number);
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
    HRESULT SetProperty(REFGUID, LPCDIPROPHEADER) override { return DIERR_UNSUPPORTED; }
    HRESULT Acquire() override { return DIERR_UNSUPPORTED; }
    HRESULT Unacquire() override { return S_FALSE; }
    HRESULT SetDataFormat(const DIDATAFORMAT*) override { return DIERR_UNSUPPORTED; }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return DIERR_UNSUPPORTED; }
    HRESULT GetDeviceInfo(LPDIDEVICEINSTANCEA info) override {
        if (!info || info->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
        JoysticksRefresh();
        const JoystickState* j = JoystickAt(number);
        if (!j) return DIERR_GENERIC;
        Describe(number, *j, *info);
        return S_OK;
    }
    HRESULT CreateEffect(REFGUID, const DIEFFECT*, IDirectInputEffect** out, LPUNKNOWN) override {
        if (out) *out = nullptr;
        return DIERR_UNSUPPORTED;
    }
    HRESULT Poll() override { return S_FALSE; }
};

struct DirectInput final : IDirectInputA {
    ULONG refs = 1;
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
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICEA* device, LPUNKNOWN outer) override {
        if (!device) return DIERR_INVALIDPARAM;
        *device = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        int number = NumberOf(instance);
        JoysticksRefresh();
        if (number < 0 || !JoystickAt(number)) return DIERR_DEVICENOTREG;
        *device = new Device(number);
        return S_OK;
    }
    HRESULT EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback, LPVOID context,
                        DWORD flags) override {
        if (!callback) return DIERR_INVALIDPARAM;
        if (deviceType != 0 && deviceType != DIDEVTYPE_JOYSTICK) return S_OK;
        JoysticksRefresh();
        for (int n = 0; n < kMaxJoysticks; n++) {
            const JoystickState* j = JoystickAt(n);
            if (!j) continue;
            if ((flags & DIEDFL_FORCEFEEDBACK) && !j->forceFeedback) continue;
            DIDEVICEINSTANCEA d;
            Describe(n, *j, d);
            if (callback(&d, context) == DIENUM_STOP) break;
        }
        return S_OK;
    }
    HRESULT GetDeviceStatus(REFGUID instance) override {
        int number = NumberOf(instance);
        JoysticksRefresh();
        return number >= 0 && JoystickAt(number) ? S_OK : S_FALSE;
    }
};

} // namespace

HRESULT DirectInputCreateA(HINSTANCE, DWORD version, LPDIRECTINPUTA* out, LPUNKNOWN outer) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
    if (version < 0x0300) return DIERR_OLDDIRECTINPUTVERSION;
    if (gFailCreate) return DIERR_GENERIC;
    *out = new DirectInput();
    return DI_OK;
}

void PlatformTestFailDirectInput(int fail) {
    gFailCreate = fail;
}
int PlatformTestLiveDirectInputObjects() {
    return gLiveObjects;
}
int PlatformTestLiveDirectInputDevices() {
    return gLiveDevices;
}

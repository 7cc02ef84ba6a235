/*
 * Answers the WinMM joystick and wave-out queries. Joystick calls check the number first, then the
 * caller's structure, and refresh the shared joystick table before reading a slot from it. The
 * wave-out count is a fixed answer that a test can override.
 */
#include "platform/winmm.h"

#include <cstdio>
#include <cstring>

#include "platform/winmm/joysticks.h"
#include "platform/winmm/testing.h"

namespace {

int gWaveOutDevices = -1;

} // namespace

MMRESULT joyGetPosEx(UINT joystick, LPJOYINFOEX info) {
    if (joystick >= UINT(kMaxJoysticks)) return JOYERR_PARMS;
    if (!info || info->dwSize != sizeof(JOYINFOEX)) return MMSYSERR_INVALPARAM;
    JoysticksRefresh();
    const JoystickState* j = JoystickAt(int(joystick));
    if (!j || j->failReads) return JOYERR_UNPLUGGED;
    DWORD flags = info->dwFlags;
    if (flags & JOY_RETURNX) info->dwXpos = j->x;
    if (flags & JOY_RETURNY) info->dwYpos = j->y;
    // Just x and y are tracked, so the other axes read as centred.
    if (flags & JOY_RETURNZ) info->dwZpos = 0x8000;
    if (flags & JOY_RETURNR) info->dwRpos = 0x8000;
    if (flags & JOY_RETURNU) info->dwUpos = 0x8000;
    if (flags & JOY_RETURNV) info->dwVpos = 0x8000;
    // 0xFFFF is the centred hat value.
    if (flags & JOY_RETURNPOV) info->dwPOV = 0xFFFF;
    if (flags & JOY_RETURNBUTTONS) {
        // Hides bits beyond the joystick's own buttons: 12 buttons give the mask 0xFFF. 32 is
        // handled apart because shifting a 32-bit value by 32 is undefined.
        DWORD mask = j->buttons >= 32 ? j->buttonMask : j->buttonMask & ((1u << j->buttons) - 1);
        info->dwButtons = mask;
        info->dwButtonNumber = DWORD(__builtin_popcount(mask));
    }
    return JOYERR_NOERROR;
}

MMRESULT joyGetDevCapsA(UINT_PTR joystick, LPJOYCAPSA caps, UINT size) {
    if (joystick >= UINT_PTR(kMaxJoysticks)) return JOYERR_PARMS;
    if (!caps || size < sizeof(JOYCAPSA)) return MMSYSERR_INVALPARAM;
    JoysticksRefresh();
    const JoystickState* j = JoystickAt(int(joystick));
    if (!j || j->failCaps) return MMSYSERR_NODRIVER;
    std::memset(caps, 0, sizeof(JOYCAPSA));
    std::snprintf(caps->szPname, sizeof caps->szPname, "%s", j->name);
    caps->wXmax = caps->wYmax = caps->wZmax = 0xFFFF;
    caps->wRmax = caps->wUmax = caps->wVmax = 0xFFFF;
    caps->wNumButtons = UINT(j->buttons);
    caps->wMaxButtons = 32;
    caps->wPeriodMin = 10;
    caps->wPeriodMax = 1000;
    caps->wMaxAxes = 6;
    caps->wNumAxes = UINT(j->axes);
    return JOYERR_NOERROR;
}

// Counts slots, not attached joysticks; a program finds the attached ones by asking for each
// number.
UINT joyGetNumDevs() {
    return UINT(kMaxJoysticks);
}

UINT waveOutGetNumDevs() {
    return gWaveOutDevices >= 0 ? UINT(gWaveOutDevices) : 1;
}

void PlatformTestSetWaveOutDevices(int count) {
    gWaveOutDevices = count;
}

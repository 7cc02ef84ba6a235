// WinMM as the game calls it: the multimedia joysticks (position and capabilities) and the number of
// wave-out devices. Joysticks are numbered 0-15 in one space with DirectInput's enumeration
// (platform/dinput.h): the n-th joystick DirectInput lists is multimedia joystick n. They come from the
// PLATFORM_INPUT script (every joystick number the script names is attached, 12 buttons, centred) and,
// under the sdl backend, from SDL's joysticks and game controllers, which take the free numbers in
// SDL's order. Axes run 0-65535 with the centre at 0x8000.
#pragma once
#include "platform/win32/types.h"

typedef UINT MMRESULT;

#define MMSYSERR_NOERROR 0
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_INVALPARAM 11
#define JOYERR_NOERROR 0
#define JOYERR_PARMS 165
#define JOYERR_UNPLUGGED 167

#define JOYSTICKID1 0
#define JOYSTICKID2 1

#define JOY_RETURNX 0x00000001
#define JOY_RETURNY 0x00000002
#define JOY_RETURNZ 0x00000004
#define JOY_RETURNR 0x00000008
#define JOY_RETURNU 0x00000010
#define JOY_RETURNV 0x00000020
#define JOY_RETURNPOV 0x00000040
#define JOY_RETURNBUTTONS 0x00000080
#define JOY_RETURNALL 0x000000FF

struct JOYINFOEX {
    DWORD dwSize; // set by the caller to the record's size
    DWORD dwFlags;
    DWORD dwXpos;
    DWORD dwYpos;
    DWORD dwZpos;
    DWORD dwRpos;
    DWORD dwUpos;
    DWORD dwVpos;
    DWORD dwButtons; // bit n: button n + 1 is down
    DWORD dwButtonNumber;
    DWORD dwPOV;
    DWORD dwReserved1;
    DWORD dwReserved2;
};
static_assert(sizeof(JOYINFOEX) == 52);
typedef JOYINFOEX* LPJOYINFOEX;

struct JOYCAPSA {
    WORD wMid;
    WORD wPid;
    CHAR szPname[32];
    UINT wXmin, wXmax, wYmin, wYmax, wZmin, wZmax;
    UINT wNumButtons;
    UINT wPeriodMin, wPeriodMax;
    UINT wRmin, wRmax, wUmin, wUmax, wVmin, wVmax;
    UINT wCaps;
    UINT wMaxAxes, wNumAxes, wMaxButtons;
    CHAR szRegKey[32];
    CHAR szOEMVxD[260];
};
static_assert(sizeof(JOYCAPSA) == 404);
typedef JOYCAPSA* LPJOYCAPSA;

// JOYERR_NOERROR and the position of the flagged fields; JOYERR_UNPLUGGED for a joystick that is not
// attached or cannot be read now, JOYERR_PARMS for a number outside 0-15, MMSYSERR_INVALPARAM for a
// record whose dwSize is not 52.
MMRESULT joyGetPosEx(UINT joystick, LPJOYINFOEX info);
// Capabilities of an attached joystick; size is the record's size the caller passes (404).
MMRESULT joyGetDevCapsA(UINT_PTR joystick, LPJOYCAPSA caps, UINT size);
// 16: the joystick numbers the driver offers, attached or not.
UINT joyGetNumDevs();

// The wave-out devices: 1 while an audio backend is offered, 0 when the test control removes them.
UINT waveOutGetNumDevs();

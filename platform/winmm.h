// WinMM as the game calls it: the multimedia joysticks (position and capabilities) and the number of
// wave-out devices. Joysticks are numbered 0-15 in one space with DirectInput's enumeration
// (platform/dinput.h): the n-th joystick DirectInput lists is multimedia joystick n. They come from the
// PLATFORM_INPUT script (every joystick number the script names is attached, 12 buttons, centred) and,
// under the sdl backend, from SDL's joysticks and game controllers, which take the free numbers in
// SDL's order. Axes run 0-65535 with the centre at 0x8000. The MCI video device "avivideo" plays
// uncompressed AVI films (platform/winmm/avi.h) on the platform clock: its frames are shown on the
// display stand-in's primary surface in the film's placed rectangle, and MM_MCINOTIFY is posted to the
// callback window once the film's length has passed; a film of another codec shows black as long.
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

// MCI
typedef UINT MCIDEVICEID;
typedef DWORD MCIERROR;

#define MCI_OPEN 0x0803
#define MCI_CLOSE 0x0804
#define MCI_PLAY 0x0806
#define MCI_SEEK 0x0807
#define MCI_STOP 0x0808
#define MCI_PAUSE 0x0809
#define MCI_WINDOW 0x0841
#define MCI_PUT 0x0842

#define MM_MCINOTIFY 0x03B9
#define MCI_NOTIFY_SUCCESSFUL 0x0001
#define MCI_NOTIFY_SUPERSEDED 0x0002
#define MCI_NOTIFY_ABORTED 0x0004
#define MCI_NOTIFY_FAILURE 0x0008

#define MCI_NOTIFY 0x00000001L
#define MCI_WAIT 0x00000002L
#define MCI_FROM 0x00000004L
#define MCI_TO 0x00000008L
#define MCI_OPEN_SHAREABLE 0x00000100L
#define MCI_OPEN_ELEMENT 0x00000200L
#define MCI_OPEN_ALIAS 0x00000400L
#define MCI_OPEN_TYPE_ID 0x00001000L
#define MCI_OPEN_TYPE 0x00002000L
#define MCI_SEEK_TO_START 0x00000100L
#define MCI_SEEK_TO_END 0x00000200L
#define MCI_DGV_OPEN_WS 0x00010000L
#define MCI_DGV_OPEN_PARENT 0x00020000L
#define MCI_DGV_WINDOW_HWND 0x00010000L
#define MCI_DGV_WINDOW_STATE 0x00040000L
#define MCI_DGV_RECT 0x00010000L
#define MCI_DGV_PUT_SOURCE 0x00020000L
#define MCI_DGV_PUT_DESTINATION 0x00040000L

#define MCIERR_BASE 256
#define MCIERR_INVALID_DEVICE_ID (MCIERR_BASE + 1)
#define MCIERR_UNRECOGNIZED_COMMAND (MCIERR_BASE + 5)
#define MCIERR_INVALID_DEVICE_NAME (MCIERR_BASE + 7)
#define MCIERR_OUT_OF_MEMORY (MCIERR_BASE + 8)
#define MCIERR_DEVICE_OPEN (MCIERR_BASE + 9)
#define MCIERR_MISSING_PARAMETER (MCIERR_BASE + 17)
#define MCIERR_UNSUPPORTED_FUNCTION (MCIERR_BASE + 18)
#define MCIERR_FILE_NOT_FOUND (MCIERR_BASE + 19)
#define MCIERR_OUTOFRANGE (MCIERR_BASE + 26)
#define MCIERR_FLAGS_NOT_COMPATIBLE (MCIERR_BASE + 28)
#define MCIERR_EXTENSION_NOT_FOUND (MCIERR_BASE + 25)
#define MCIERR_INVALID_FILE (MCIERR_BASE + 40)
#define MCIERR_NULL_PARAMETER_BLOCK (MCIERR_BASE + 41)

struct MCI_GENERIC_PARMS {
    DWORD_PTR dwCallback; // the window MM_MCINOTIFY goes to (MCI_NOTIFY)
};
struct MCI_OPEN_PARMSA {
    DWORD_PTR dwCallback;
    MCIDEVICEID wDeviceID; // answered
    LPCSTR lpstrDeviceType;
    LPCSTR lpstrElementName;
    LPCSTR lpstrAlias;
};
// Read as this when MCI_DGV_OPEN_WS or MCI_DGV_OPEN_PARENT is given.
struct MCI_DGV_OPEN_PARMSA {
    DWORD_PTR dwCallback;
    MCIDEVICEID wDeviceID;
    LPCSTR lpstrDeviceType;
    LPCSTR lpstrElementName;
    LPCSTR lpstrAlias;
    DWORD dwStyle;
    HWND hWndParent;
};
struct MCI_PLAY_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwFrom; // frames
    DWORD dwTo;
};
struct MCI_SEEK_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwTo;
};
struct MCI_DGV_WINDOW_PARMSA {
    DWORD_PTR dwCallback;
    HWND hWnd;
    UINT nCmdShow;
    LPCSTR lpstrText;
};
struct MCI_DGV_RECT_PARMS {
    DWORD_PTR dwCallback;
    RECT rc; // left and top, then width and height in right and bottom
};

// "avivideo" opened by type alone (the driver, named "avivideo"), or a film opened by its element
// name (a .avi file, named by its path or its alias); the other commands act on the film's device:
// window (the window and its show state; the film is shown from the first play on unless hidden),
// put (the destination rectangle in the window, at first the film's size at (0, 0)), play (from the
// current frame, or MCI_FROM, to the end or MCI_TO, with MCI_NOTIFY to the callback window), pause,
// stop, seek (to the start, the end or MCI_TO), close. A play's pending notification is superseded by
// a later command with MCI_NOTIFY, aborted by pause, stop and seek, and dropped by close.
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);
// The open device of that name or alias (case ignored), 0 when none.
MCIDEVICEID mciGetDeviceIDA(LPCSTR name);

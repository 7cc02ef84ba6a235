// Win32 GDI calls as the programs use them: device contexts of the screen and of a named display,
// the screen's capabilities, the system palette, stock objects and the display driver's escape.
// The screen is simulated: its capabilities and system palette are set by the stand-ins that
// model the display (and by tests); a display driver stand-in answers ExtEscape.
#pragma once
#include "platform/win32/types.h"

// GetDeviceCaps indexes
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define RASTERCAPS 38
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define VREFRESH 116
#define RC_PALETTE 0x0100

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);
typedef PALETTEENTRY* LPPALETTEENTRY;

HDC GetDC(HWND window);             // null window: the screen
int ReleaseDC(HWND window, HDC dc); // 1 when the context was one of ours
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
UINT GetSystemPaletteEntries(HDC dc, UINT first, UINT count, LPPALETTEENTRY entries);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
int ExtEscape(HDC dc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out);
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
HGDIOBJ GetStockObject(int which);

// Stand-in controls, for the display models and tests.
void PlatformSetDeviceCaps(int index, int value); // unset indexes answer 0
void PlatformSetSystemPalette(UINT first, UINT count, const PALETTEENTRY* entries);
void PlatformResetGdi();   // caps to the default screen, no contexts open
int PlatformOpenDCCount(); // contexts taken and not yet given back
// The display driver behind every screen context answers ExtEscape; none set answers 0.
typedef int (*PlatformEscapeHandler)(int escape, int inSize, const char* in, int outSize, char* out);
void PlatformSetEscapeHandler(PlatformEscapeHandler handler);

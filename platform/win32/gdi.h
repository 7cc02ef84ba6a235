// Win32 GDI calls as the programs use them: device contexts of the screen and of a named display,
// the screen's capabilities, the system palette, stock objects and the display driver's escape.
// The screen is simulated: its capabilities and system palette are set by the stand-ins that
// model the display (and by tests); a display driver stand-in answers ExtEscape.
//
// Pixels: a small GDI of 24-bit colour. The screen, every window that is drawn into (GetDC and
// BeginPaint of a window) and every bitmap is a picture of COLORREF pixels (0x00BBGGRR); a
// monochrome bitmap holds 0 (black) or 1 (white). Colour bitmaps answer 24 bits a pixel whatever
// the screen's depth. Copies between colour and monochrome follow Windows: colour to monochrome
// makes the source context's background colour white and everything else black; monochrome to
// colour makes white the target's background colour and black its text colour. Mapping modes are
// kept and answered but every mode maps one logical unit to one pixel. Every context and every
// object other than a stock one is counted until it is released or deleted; an object selected
// into a context cannot be deleted.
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
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
HGDIOBJ GetStockObject(int which);

typedef DWORD COLORREF;
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((DWORD)((BYTE)(g)) << 8) | ((DWORD)((BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
#define CLR_INVALID 0xFFFFFFFF

// Raster operations BitBlt knows
#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define NOTSRCCOPY 0x00330008

// Mapping modes
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// GetSysColor indexes; FillRect also takes (HBRUSH)(index + 1) as Windows does
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

HDC CreateCompatibleDC(HDC dc); // a memory context holding a 1 x 1 monochrome bitmap
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF colour);
int GetObjectA(HGDIOBJ object, int size, LPVOID out); // a bitmap's BITMAP; 0 for anything else
#define GetObject GetObjectA
int SetMapMode(HDC dc, int mode); // the previous mode; 0 for a context that is not one
int GetMapMode(HDC dc);
BOOL DPtoLP(HDC dc, LPPOINT points, int count);
BOOL LPtoDP(HDC dc, LPPOINT points, int count);
HBRUSH CreateSolidBrush(COLORREF colour);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
DWORD GetSysColor(int index);            // the button face is 0xC0C0C0
COLORREF GetPixel(HDC dc, int x, int y); // CLR_INVALID outside the picture
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);

// StretchBlt: target pixel (x + i, y + j) takes source pixel (sourceX + i x sourceWidth / width,
// sourceY + j x sourceHeight / height), both divisions truncated toward zero; sizes must be
// positive. Same raster operations and clipping as BitBlt.
BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);

// Pens draw outlines and lines, one pixel wide whatever width is asked; a context starts with the
// black pen and the white brush. Ellipse fills every pixel whose centre lies inside the ellipse
// that the rectangle bounds (right and bottom edges excluded) with the brush, and draws with the
// pen every such pixel that has a 4-neighbour outside it. Rectangle outlines the rectangle's
// border pixels and fills its inside. LineTo draws from the current position to the point, the
// point itself excluded.
#define PS_SOLID 0
#define PS_NULL 5
DECLARE_HANDLE(HPEN);
HPEN CreatePen(int style, int width, COLORREF colour);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
BOOL LineTo(HDC dc, int x, int y);

// Stand-in controls, for the display models and tests.
void PlatformSetDeviceCaps(int index, int value); // unset indexes answer 0
void PlatformSetSystemPalette(UINT first, UINT count, const PALETTEENTRY* entries);
void PlatformResetGdi();   // caps to the default screen, no contexts open
int PlatformOpenDCCount(); // contexts taken and not yet given back
// The display driver behind every screen context answers ExtEscape; none set answers 0.
typedef int (*PlatformEscapeHandler)(int escape, int inSize, const char* in, int outSize, char* out);
void PlatformSetEscapeHandler(PlatformEscapeHandler handler);
// The screen's picture: COLORREF rows from the top. Until set it is black at the
// screen's HORZRES x VERTRES.
void PlatformSetScreenPicture(int width, int height, const COLORREF* pixels);
int PlatformGdiObjectCount(); // bitmaps, brushes and pens made and not yet deleted
// A window's own picture, sized to its client area (made on first use, white); null for a window
// that does not exist. The shell's dialog stand-in draws pages into it.
COLORREF* PlatformWindowPicture(HWND window, int* width, int* height);

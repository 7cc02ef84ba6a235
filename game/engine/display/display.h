// The display device: the DirectDraw objects of the chosen driver, the exclusive full-screen mode,
// the primary surface, the back buffer and the Z-buffer slot, the 8-bit palette and the presentation
// of finished frames. Opened for the films, the front end and each race, left in between.
#pragma once
#include <cstdint>

#include "platform/d3d.h"
#include "platform/ddraw.h"

// The rectangle of every 2D operation.
struct Rect16 {
    int16_t x, y, width, height;
};

// One surface the game draws into or from (made by the surfaces module).
struct SurfaceRecord {
    IDirectDrawSurface* pSurface;
    Rect16 Rect;            // x and y 0, the surface size
    uint8_t byBitsPerPixel; // 8 or 16; 0xFF for texture surfaces
    uint8_t byMemory;       // 1 video memory, 2 system memory
};

constexpr int32_t kMaxSurfaces = 2048;

struct DisplayState {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nBitsPerPixel;
    float fHalfWidth;
    float fHalfHeight;
    int32_t nCentreX; // 16.16
    int32_t nCentreY;
    SurfaceRecord Primary;
    SurfaceRecord Back;
    SurfaceRecord ZBuffer; // made by the Direct3D set-up, released and restored here
    SurfaceRecord* apSurface[kMaxSurfaces];
    IDirectDraw* pDirectDraw;
    IDirectDraw2* pDirectDraw2;
    IDirectDrawPalette* pPalette;
    PALETTEENTRY aPalette[256];
    PALETTEENTRY aFadePalette[256];
    uint8_t byRedBits;
    uint8_t byBlueBits;
    uint8_t byGreenBits; // 5 means 5:5:5, 6 means 5:6:5
    int32_t bVblankFailed;
};

extern DisplayState* gpDisplayState;

// What the display's opening chose for the Direct3D set-up that follows it.
// The Direct3D interfaces stay here, released with the display, until the renderer's state keeps them.
struct DisplayDirect3D {
    IDirect3D* pDirect3D;
    IDirect3D2* pDirect3D2;
    int32_t bHardware;       // the selected driver has a hardware 3D device
    int32_t bZInVideoMemory; // the Z buffer goes to video memory
    int32_t bDeviceFound;
    GUID DeviceGuid; // the device the Direct3D set-up creates
};
extern const DisplayDirect3D& gDisplayDirect3D;

constexpr int32_t DISPLAY_2D_ONLY = 1;
constexpr int32_t DISPLAY_FORCE_16BIT = 2;

int32_t OpenDisplay(PALETTEENTRY* palette, int32_t modeIndex, const char* paletteFile, int32_t flags,
                    int32_t device, int32_t refreshRate, int32_t noFlipChain);
void LeaveExclusiveMode();
int32_t PresentFrame();
int32_t ShowBackBuffer(DisplayState* display);
void RestoreLostSurfaces();
void LoadPaletteFile(const char* name, PALETTEENTRY* palette);
void SetDisplayPalette(const PALETTEENTRY* palette);
void RestoreSystemPalette();
int32_t GetDisplayModeIndex();
int32_t GetVideoMemoryClass();
uint32_t GetTotalVideoMemory();
int32_t ReleaseDisplay();
void WaitVgaRetrace();

// The window the display belongs to: its cooperative level and the owner of the error boxes, whose
// colours the display also swaps. Set by the program when it makes or destroys its window.
void SetDisplayWindow(HWND window);
// From the shutdown on, releasing the display lets its DirectDraw objects go too.
void SetDisplayShuttingDown(int32_t on);

// Releases every surface of the display's table (pushed on the clean-up stack by OpenDisplay).
int32_t ReleaseAllSurfaces();

// The display's module state, for the other engine modules and tests.
int32_t GetDisplayDevice();  // driver whose DirectDraw object exists, or -1
int32_t GetForcedSoftware(); // 1 when memory decisions assume no hardware 3D device
int32_t GetDisplayCleanupLevel();
int32_t GetSelectedDisplayDriver();
int32_t DisplayUsesFlipChain();

// Tests: releases what the display holds and forgets its module state and the driver list.
void ResetDisplayModule();

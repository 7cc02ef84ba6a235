// What the DirectDraw stand-in shares with the other stand-ins (Direct3D, the host backends) and
// with tests: the simulated machine, plain views of surfaces, the presented frames, and the hooks
// through which another stand-in answers further interfaces of DirectDraw objects and surfaces.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "platform/ddraw.h"

constexpr int kPlatformMaxDrivers = 8;
constexpr int kPlatformMaxModes = 32;
constexpr int kPlatformMaxRates = 8;

struct PlatformDisplayMode {
    int width, height, bits;
    int nRates;
    int aRates[kPlatformMaxRates]; // none listed: the mode answers rate 0 only
};

struct PlatformDisplayDriver {
    char szDescription[128];
    char szName[64];
    int bPrimary; // enumerated with a null GUID
    GUID Guid;
    int nModes;
    PlatformDisplayMode aModes[kPlatformMaxModes];
    uint32_t nVideoMemory;   // the pool of off-screen and back-buffer surfaces; the primary is the desktop's
    uint32_t nTextureMemory; // a separate texture pool; 0 means textures share the video pool
    int bHardware3D;         // a 3D card: the Direct3D stand-in offers its hardware device on this driver
    int bRgb555;             // 16-bit primaries are 5:5:5 rather than 5:6:5
    int bCreateFails;        // DirectDrawCreate refuses this driver
};

// The answer of WaitForVerticalBlank
enum PlatformVblank { VBLANK_OK = 0, VBLANK_FAIL = 1, VBLANK_NOTIMPL = 2 };

struct PlatformDisplayMachine {
    int nDrivers;
    PlatformDisplayDriver aDrivers[kPlatformMaxDrivers];
    int nDesktopWidth, nDesktopHeight, nDesktopBits; // also what GDI reports for the screen
    int nVblank;                                     // PlatformVblank
    int bVideoQueryFails;                            // GetAvailableVidMem fails for VIDEOMEMORY
    int bTextureQueryFails;                          // ... and for TEXTURE
};

const PlatformDisplayMachine& PlatformDDrawMachine();

// A plain view of a surface: its memory stays valid until the surface is released or flipped.
struct PlatformSurfaceView {
    uint8_t* pPixels;
    int32_t nPitch; // width times bytes per pixel
    int32_t nWidth, nHeight;
    DDPIXELFORMAT Format;
    DWORD dwCaps; // with the memory kind it really got
    int bLost;
    int bLocked;
    IDirectDrawSurface* pAttachedZ; // attached Z buffer, or null
    IDirectDrawPalette* pPalette;   // attached palette, or null
    int bHasSourceKey;
    DDCOLORKEY SourceKey;
    int nDriver; // index of the driver whose DirectDraw object made it
    // Changes whenever the pixels or the colour key may have: a lock, a blit, a flip, a restore, or
    // PlatformSurfaceChanged. No other state of any surface ever had it.
    uint64_t nVersion;
};
// 0 for a foreign pointer. A reader or writer of the memory outside the stand-ins: drawing recorded
// into or from the surface lands first (the use hook).
int PlatformGetSurfaceView(IDirectDrawSurface* surface, PlatformSurfaceView* view);
// The same view as the surface stands, for the stand-in that records drawing into it.
int PlatformPeekSurfaceView(IDirectDrawSurface* surface, PlatformSurfaceView* view);
// Another stand-in wrote into a surface's memory through its view.
void PlatformSurfaceChanged(IDirectDrawSurface* surface);

// The driver index of a DirectDraw object (either interface), or -1.
int PlatformDirectDrawDriver(IUnknown* directDraw);

// Another stand-in answers the interfaces a DirectDraw object or a surface does not know itself
// (IDirect3D from the object, IDirect3DTexture from a texture surface ...). The object passed is
// the DirectDraw object's IDirectDraw or the surface.
typedef HRESULT (*PlatformInterfaceQuery)(IUnknown* object, REFIID riid, void** out);
void PlatformSetDirectDrawQuery(PlatformInterfaceQuery query);
void PlatformSetSurfaceQuery(PlatformInterfaceQuery query);
// Called just before a surface's memory goes away.
typedef void (*PlatformSurfaceGone)(IDirectDrawSurface* surface);
void PlatformSetSurfaceGoneHook(PlatformSurfaceGone hook);
// Called before DirectDraw or an outside reader reads or writes a surface's pixels (a lock, a blit
// from or onto it, a flip of its chain, a restore, a view, a pixel read or written): the Direct3D
// stand-in draws what it recorded that touches the surface.
typedef void (*PlatformSurfaceUse)(IDirectDrawSurface* surface);
void PlatformSetSurfaceUseHook(PlatformSurfaceUse hook);

// Another application takes the screen (the window layer calls this when the host window loses
// the focus): every video-memory surface, the primary and its chain among them, reports
// DDERR_SURFACELOST until restored.
void PlatformDDrawLoseFocus();

// The display as it stands: the mode set by the exclusive owner (the desktop's otherwise).
struct PlatformDisplayNow {
    int nWidth, nHeight, nBits, nRefreshRate;
    DWORD dwCooperativeLevel;
    int bExclusive;
    int nDriver; // driver of the exclusive owner, -1 when none
};
PlatformDisplayNow PlatformDisplayState();

// Presented frames: every Flip of the primary and every blit onto it shows the primary surface.
// The frame is kept as 8-bit red, green, blue (8-bit pixels through the hardware palette, which
// the VGA DAC holds: DAC writes and SetEntries on the display palette both load it).
struct PlatformFrame {
    int nWidth, nHeight;
    const uint8_t* pRgb; // nWidth * nHeight * 3 bytes, rows from the top
};
int PlatformPresentedFrameCount();
PlatformFrame PlatformLastFrame(); // nWidth 0 before the first frame

// A picture another stand-in shows straight on the screen (the MCI film window): red-green-blue
// pixels, rows from the top, scaled into the rectangle of the primary surface, clipped to it, in its
// pixel format (8-bit screens take the nearest colour of the hardware palette), then presented as a
// frame. 0 when there is no primary surface to show it on, or it is lost.
int PlatformShowPicture(int left, int top, int width, int height, const uint8_t* rgb, int pictureWidth,
                        int pictureHeight);

// The window's half of presentation (platform/host/sdl/present.cpp).
void SdlShowFrame(const PlatformFrame& frame);
int SdlWindowPresents(); // frames sent to the window, not counting those it already showed

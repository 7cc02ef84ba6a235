// The DirectDraw and Direct3D hardware-abstraction interface of the driver kit, as far as the card
// driver uses it: the registration records (DDHALINFO and the tables it points to), the surface records
// DirectDraw hands to callbacks, and the callback data records. The registration records sit inside the
// record shared with the 16-bit display driver, so their sizes are fixed; addresses in them are 32-bit.
#pragma once
#include "platform/ddraw/records.h"
#include "platform/win32/types.h"

static_assert(sizeof(void*) == 4, "the driver kit records hold addresses as 32-bit words");

// Results and answers.
constexpr DWORD DDHAL_DRIVER_NOTHANDLED = 0;
constexpr DWORD DDHAL_DRIVER_HANDLED = 1;
constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_WASSTILLDRAWING = (HRESULT)0x8876021C;
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = (HRESULT)0x88760091;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
// CreateSurface's fpVidMem answer: DirectDraw places a linear block of dwBlockSizeX bytes.
constexpr DWORD DDHAL_PLEASEALLOC_BLOCKSIZE = 2;
constexpr HRESULT D3DHAL_CONTEXT_BAD = 0x200;
constexpr HRESULT D3DHAL_OUTOFCONTEXTS = 0x201;
constexpr DWORD DDUNSUPPORTEDMODE = 0xFFFFFFFF;

// DirectDraw capability bits the driver advertises.
constexpr DWORD DDCAPS_3D = 0x00000001;
constexpr DWORD DDCAPS_BLT = 0x00000040;
constexpr DWORD DDCAPS_BLTQUEUE = 0x00000080;
constexpr DWORD DDCAPS_GDI = 0x00000400;
constexpr DWORD DDCAPS_READSCANLINE = 0x00020000;
constexpr DWORD DDCAPS_COLORKEY = 0x00400000;
constexpr DWORD DDCAPS_BLTCOLORFILL = 0x04000000;
constexpr DWORD DDCKEYCAPS_DESTBLT = 0x00000001;
constexpr DWORD DDCKEYCAPS_SRCBLT = 0x00000200;
constexpr DWORD DDBD_16 = 0x00000400;
constexpr DWORD DDSCAPS_FLIP = 0x00000010;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
constexpr DWORD DDSCAPS_ZBUFFER = 0x00020000;
constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_ZBUFFERBITDEPTH = 0x00000040;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
constexpr DWORD DDPF_RGB = 0x00000040;
constexpr DWORD DDPF_ZBUFFER = 0x00000400;
// Local surface flags.
constexpr DWORD DDRAWISURF_HASCKEYSRCBLT = 0x00000800;
constexpr DWORD DDRAWISURF_HASPIXELFORMAT = 0x00002000;

// Callback table flags: bit i marks entry i of the table as present.
constexpr DWORD DDHAL_CB32_DESTROYDRIVER = 0x01;
constexpr DWORD DDHAL_CB32_CREATESURFACE = 0x02;
constexpr DWORD DDHAL_CB32_WAITFORVERTICALBLANK = 0x10;
constexpr DWORD DDHAL_CB32_CANCREATESURFACE = 0x20;
constexpr DWORD DDHAL_CB32_GETSCANLINE = 0x80;
constexpr DWORD DDHAL_SURFCB32_DESTROYSURFACE = 0x001;
constexpr DWORD DDHAL_SURFCB32_FLIP = 0x002;
constexpr DWORD DDHAL_SURFCB32_LOCK = 0x008;
constexpr DWORD DDHAL_SURFCB32_BLT = 0x020;
constexpr DWORD DDHAL_SURFCB32_GETBLTSTATUS = 0x100;
constexpr DWORD DDHAL_SURFCB32_GETFLIPSTATUS = 0x200;

struct VIDMEMINFO {
    DWORD fpPrimary;
    DWORD dwFlags;
    DWORD dwDisplayWidth;
    DWORD dwDisplayHeight;
    LONG lDisplayPitch;
    DDPIXELFORMAT ddpfDisplay;
    DWORD dwOffscreenAlign;
    DWORD dwOverlayAlign;
    DWORD dwTextureAlign;
    DWORD dwZBufferAlign;
    DWORD dwAlphaAlign;
    DWORD dwNumHeaps;
    DWORD pvmList;
};
static_assert(sizeof(VIDMEMINFO) == 80);

// The core capabilities, as DirectX 5 lays them out (316 bytes).
struct DDCORECAPS {
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwFXAlphaCaps;
    DWORD dwPalCaps;
    DWORD dwSVCaps;
    DWORD adwAlphaDepths[6];
    DWORD dwZBufferBitDepths;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwMaxVisibleOverlays;
    DWORD dwCurrVisibleOverlays;
    DWORD dwNumFourCCCodes;
    DWORD adwAlign[5];
    DWORD dwRops[8];
    DDSCAPS ddsCaps;
    DWORD adwStretch[6];
    DWORD adwReserved[3];
    DWORD adwSystemBltCaps[33]; // the caps of blits between system and video memory
    DWORD dwMaxVideoPorts;
    DWORD dwCurrVideoPorts;
    DWORD dwSVBCaps2;
};
static_assert(sizeof(DDCORECAPS) == 316);
static_assert(offsetof(DDCORECAPS, dwRops) == 100);
static_assert(offsetof(DDCORECAPS, ddsCaps) == 132);

struct DDHAL_DDCALLBACKS;
struct DDHAL_DDSURFACECALLBACKS;
struct DDHAL_DDPALETTECALLBACKS;
struct D3DHAL_GLOBALDRIVERDATA;
struct D3DHAL_CALLBACKS;

struct DDHALINFO {
    DWORD dwSize;
    DDHAL_DDCALLBACKS* lpDDCallbacks;
    DDHAL_DDSURFACECALLBACKS* lpDDSurfaceCallbacks;
    DDHAL_DDPALETTECALLBACKS* lpDDPaletteCallbacks;
    VIDMEMINFO vmiData;
    DDCORECAPS ddCaps;
    DWORD dwMonitorFrequency;
    DWORD GetDriverInfo;
    DWORD dwModeIndex;
    LPDWORD lpdwFourCC;
    DWORD dwNumModes;
    DWORD lpModeInfo;
    DWORD dwFlags;
    DWORD lpPDevice;
    HINSTANCE hInstance;
    D3DHAL_GLOBALDRIVERDATA* lpD3DGlobalDriverData;
    D3DHAL_CALLBACKS* lpD3DHALCallbacks;
    DWORD lpDDExeBufCallbacks;
};
static_assert(sizeof(DDHALINFO) == 460);
static_assert(offsetof(DDHALINFO, vmiData) == 16);
static_assert(offsetof(DDHALINFO, ddCaps) == 96);
static_assert(offsetof(DDHALINFO, dwModeIndex) == 420);
static_assert(offsetof(DDHALINFO, lpPDevice) == 440);
static_assert(offsetof(DDHALINFO, lpD3DHALCallbacks) == 452);

// Surfaces as DirectDraw hands them to the driver. Only the fields the driver reads are named.
struct DDRAWI_DDRAWSURFACE_GBL {
    DWORD dwRefCnt;
    DWORD dwGlobalFlags;
    DWORD fpVidMem; // linear address of the surface's memory
    LONG lPitch;
    WORD wHeight;
    WORD wWidth;
    DWORD dwReserved1; // the driver's own record
    DDPIXELFORMAT ddpfSurface;
    DWORD dwBlockSizeX;
    DWORD dwBlockSizeY;
    DWORD dwLinearSize; // bytes of a linear buffer (execute and vertex buffers)
};

struct DDRAWI_DDRAWSURFACE_LCL {
    DDRAWI_DDRAWSURFACE_GBL* lpGbl;
    DWORD dwFlags;
    DDSCAPS ddsCaps;
    DDCOLORKEY ddckCKSrcBlt;
    DDCOLORKEY ddckCKDestBlt;
    DWORD dwProcessId;
};

// The DirectDraw callbacks. Their data records carry ddRVal and are filled by later parts of the driver.
struct DDHAL_GENERICDATA {
    DWORD lpDD;
    HRESULT ddRVal;
};
struct DDHAL_CANCREATESURFACEDATA {
    DWORD lpDD;
    DDSURFACEDESC* lpDDSurfaceDesc;
    DWORD bIsDifferentPixelFormat;
    HRESULT ddRVal;
    DWORD CanCreateSurface;
};
struct DDHAL_CREATESURFACEDATA {
    DWORD lpDD;
    DDSURFACEDESC* lpDDSurfaceDesc;
    DDRAWI_DDRAWSURFACE_LCL** lplpSList; // the surfaces to create, dwSCnt of them
    DWORD dwSCnt;
    HRESULT ddRVal;
    DWORD CreateSurface;
};
struct DDHAL_DESTROYSURFACEDATA {
    DWORD lpDD;
    DDRAWI_DDRAWSURFACE_LCL* lpDDSurface;
    HRESULT ddRVal;
    DWORD DestroySurface;
};
typedef DWORD(WINAPI* LPDDHAL_CALLBACK)(void* data);

struct DDHAL_DDCALLBACKS {
    DWORD dwSize;
    DWORD dwFlags;
    LPDDHAL_CALLBACK DestroyDriver;
    LPDDHAL_CALLBACK CreateSurface;
    LPDDHAL_CALLBACK SetColorKey;
    LPDDHAL_CALLBACK SetMode;
    LPDDHAL_CALLBACK WaitForVerticalBlank;
    LPDDHAL_CALLBACK CanCreateSurface;
    LPDDHAL_CALLBACK CreatePalette;
    LPDDHAL_CALLBACK GetScanLine;
    LPDDHAL_CALLBACK SetExclusiveMode;
    LPDDHAL_CALLBACK FlipToGDISurface;
};
static_assert(sizeof(DDHAL_DDCALLBACKS) == 48);

struct DDHAL_DDSURFACECALLBACKS {
    DWORD dwSize;
    DWORD dwFlags;
    LPDDHAL_CALLBACK DestroySurface;
    LPDDHAL_CALLBACK Flip;
    LPDDHAL_CALLBACK SetClipList;
    LPDDHAL_CALLBACK Lock;
    LPDDHAL_CALLBACK Unlock;
    LPDDHAL_CALLBACK Blt;
    LPDDHAL_CALLBACK SetColorKey;
    LPDDHAL_CALLBACK AddAttachedSurface;
    LPDDHAL_CALLBACK GetBltStatus;
    LPDDHAL_CALLBACK GetFlipStatus;
    LPDDHAL_CALLBACK UpdateOverlay;
    LPDDHAL_CALLBACK SetOverlayPosition;
    LPDDHAL_CALLBACK Reserved4;
    LPDDHAL_CALLBACK SetPalette;
};
static_assert(sizeof(DDHAL_DDSURFACECALLBACKS) == 64);

struct DDHAL_DDPALETTECALLBACKS {
    DWORD dwSize;
    DWORD dwFlags;
    LPDDHAL_CALLBACK DestroyPalette;
    LPDDHAL_CALLBACK SetEntries;
};
static_assert(sizeof(DDHAL_DDPALETTECALLBACKS) == 16);

// Blits, flips, locks and the beam.
constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = (HRESULT)0x88760219;
constexpr DWORD DDBLT_COLORFILL = 0x00000400;
constexpr DWORD DDBLT_KEYSRCOVERRIDE = 0x00010000;
constexpr DWORD DDBLT_ROP = 0x00020000;
constexpr DWORD DDBLT_WAIT = 0x01000000;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr DWORD DDGFS_CANFLIP = 1;
constexpr DWORD DDGFS_ISFLIPDONE = 2;
constexpr DWORD DDGBS_CANBLT = 1;
constexpr DWORD DDGBS_ISBLTDONE = 2;
constexpr DWORD DDWAITVB_BLOCKBEGIN = 1;
constexpr DWORD DDWAITVB_BLOCKEND = 4;
constexpr DWORD DDWAITVB_I_TESTVB = 0x80000006;
// dwGlobalFlags: the surface has a pixel format of its own (ddpfSurface), not the display's.
constexpr DWORD DDRAWISURFGBL_OWNFORMAT = 0x00001000;

struct DDBLTFX {
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwROP;
    DWORD dwFillColor;
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
};
struct DDHAL_BLTDATA {
    DWORD lpDD;
    DDRAWI_DDRAWSURFACE_LCL* lpDDDestSurface;
    RECT rDest;
    DDRAWI_DDRAWSURFACE_LCL* lpDDSrcSurface;
    RECT rSrc;
    DWORD dwFlags;
    DWORD dwROPFlags;
    DDBLTFX bltFX;
    HRESULT ddRVal;
    DWORD Blt;
};
struct DDHAL_FLIPDATA {
    DWORD lpDD;
    DDRAWI_DDRAWSURFACE_LCL* lpSurfCurr;
    DDRAWI_DDRAWSURFACE_LCL* lpSurfTarg;
    DWORD dwFlags;
    HRESULT ddRVal;
    DWORD Flip;
};
struct DDHAL_GETFLIPSTATUSDATA {
    DWORD lpDD;
    DDRAWI_DDRAWSURFACE_LCL* lpDDSurface;
    DWORD dwFlags;
    HRESULT ddRVal;
    DWORD GetFlipStatus;
};
struct DDHAL_GETBLTSTATUSDATA {
    DWORD lpDD;
    DDRAWI_DDRAWSURFACE_LCL* lpDDSurface;
    DWORD dwFlags;
    HRESULT ddRVal;
    DWORD GetBltStatus;
};
struct DDHAL_LOCKDATA {
    DWORD lpDD;
    DDRAWI_DDRAWSURFACE_LCL* lpDDSurface;
    DWORD bHasRect;
    RECT rArea;
    LPVOID lpSurfData;
    HRESULT ddRVal;
    DWORD Lock;
    DWORD dwFlags;
};
struct DDHAL_WAITFORVERTICALBLANKDATA {
    DWORD lpDD;
    DWORD dwFlags;
    DWORD bIsInVB;
    DWORD hEvent;
    HRESULT ddRVal;
    DWORD WaitForVerticalBlank;
};
struct DDHAL_GETSCANLINEDATA {
    DWORD lpDD;
    DWORD dwScanLine;
    HRESULT ddRVal;
    DWORD GetScanLine;
};

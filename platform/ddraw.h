// DirectDraw of DirectX 5 as the programs call it: display drivers and their modes, exclusive full
// screen, surfaces in video or system memory with flip chains, blits, colour keys, palettes, the
// vertical blank, and surfaces lost to another application. Surfaces are plain memory with a tight
// pitch (width times bytes per pixel); the display is simulated and never changes the real desktop.
#pragma once
#include "platform/win32/types.h"
#include "platform/win32/gdi.h"
#include "platform/ddraw/records.h"

// Results
#define DD_OK ((HRESULT)0)
// What an enumeration callback answers: 0 ends the listing, and any other value lets it go on.
#define DDENUMRET_CANCEL 0
#define DDENUMRET_OK 1
// Sets the failure bit and facility 0x876: DDERR_CODE(0x42) is 0x88760042, the form in which the
// call trace prints it.
#define DDERR_CODE(code) MAKE_HRESULT(1, 0x876, code)
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_UNSUPPORTED E_NOTIMPL
#define DDERR_INVALIDMODE DDERR_CODE(0x1E)
#define DDERR_INVALIDOBJECT DDERR_CODE(0x20)
#define DDERR_INVALIDPIXELFORMAT DDERR_CODE(0x21)
#define DDERR_INVALIDRECT DDERR_CODE(0x22)
#define DDERR_INVALIDCAPS DDERR_CODE(0x23)
#define DDERR_NOEXCLUSIVEMODE DDERR_CODE(0x30)
#define DDERR_NOCOLORKEY DDERR_CODE(0x31)
#define DDERR_NOPALETTEATTACHED DDERR_CODE(0x32)
#define DDERR_NOTFOUND DDERR_CODE(0x33)
#define DDERR_NOTLOCKED DDERR_CODE(0x34)
#define DDERR_NOTFLIPPABLE DDERR_CODE(0x35)
#define DDERR_OUTOFVIDEOMEMORY DDERR_CODE(0x40)
#define DDERR_SURFACEBUSY DDERR_CODE(0x41)
#define DDERR_SURFACELOST DDERR_CODE(0x42)
#define DDERR_SURFACEALREADYATTACHED DDERR_CODE(0x43)
#define DDERR_CANNOTATTACHSURFACE DDERR_CODE(0x44)
#define DDERR_NODIRECTDRAWHW DDERR_CODE(0x50)
#define DDERR_WASSTILLDRAWING DDERR_CODE(0x51)

// Cooperative levels (exclusive | full screen | Mode X allowed is 0x51)
#define DDSCL_FULLSCREEN 0x00000001
#define DDSCL_ALLOWREBOOT 0x00000002
#define DDSCL_NOWINDOWCHANGES 0x00000004
#define DDSCL_NORMAL 0x00000008
#define DDSCL_EXCLUSIVE 0x00000010
#define DDSCL_ALLOWMODEX 0x00000040

// Surface capabilities
#define DDSCAPS_3DDEVICE 0x00000001
#define DDSCAPS_ALLOCONLOAD 0x00000002
#define DDSCAPS_BACKBUFFER 0x00000004
#define DDSCAPS_COMPLEX 0x00000008
#define DDSCAPS_FLIP 0x00000010
#define DDSCAPS_FRONTBUFFER 0x00000020
#define DDSCAPS_OFFSCREENPLAIN 0x00000040
#define DDSCAPS_PALETTE 0x00000080
#define DDSCAPS_PRIMARYSURFACE 0x00000100
#define DDSCAPS_SYSTEMMEMORY 0x00000200
#define DDSCAPS_TEXTURE 0x00000400
#define DDSCAPS_VIDEOMEMORY 0x00000800
#define DDSCAPS_ZBUFFER 0x00001000
#define DDSCAPS_MODEX 0x00002000 // never set here: no display mode is a Mode X one
#define DDSCAPS_LOCALVIDMEM 0x00004000
#define DDSCAPS_MIPMAP 0x00008000

// Surface description fields
#define DDSD_CAPS 0x00000001
// Needed together with DDSD_WIDTH for every surface but a primary one, which takes its size from
// the display mode.
#define DDSD_HEIGHT 0x00000002
#define DDSD_WIDTH 0x00000004
#define DDSD_PITCH 0x00000008
// The count leaves out the front surface: 2 asks for a chain of three.
#define DDSD_BACKBUFFERCOUNT 0x00000020
#define DDSD_ZBUFFERBITDEPTH 0x00000040
#define DDSD_ALPHABITDEPTH 0x00000080
// Set by Lock, where lpSurface is valid; GetSurfaceDesc leaves it out.
#define DDSD_LPSURFACE 0x00000800
#define DDSD_PIXELFORMAT 0x00001000
#define DDSD_CKDESTOVERLAY 0x00002000
#define DDSD_CKDESTBLT 0x00004000
#define DDSD_CKSRCOVERLAY 0x00008000
#define DDSD_CKSRCBLT 0x00010000
#define DDSD_REFRESHRATE 0x00040000

// Pixel format flags
#define DDPF_ALPHAPIXELS 0x00000001
#define DDPF_ALPHA 0x00000002
#define DDPF_FOURCC 0x00000004
#define DDPF_PALETTEINDEXED4 0x00000008
// An indexed format carries DDPF_RGB as well, so a test for a palette must look at the index bits.
#define DDPF_PALETTEINDEXED8 0x00000020
#define DDPF_RGB 0x00000040
#define DDPF_ZBUFFER 0x00000400
#define DDPF_PALETTEINDEXED1 0x00000800
#define DDPF_PALETTEINDEXED2 0x00001000

// Bit depths as flag sets
#define DDBD_1 0x00004000
#define DDBD_2 0x00002000
#define DDBD_4 0x00001000
#define DDBD_8 0x00000800
// The bits run against the depth, from 0x4000 for 1 bit down to 0x100 for 32, so a larger value is
// not a deeper format.
#define DDBD_16 0x00000400
#define DDBD_24 0x00000200
#define DDBD_32 0x00000100

// Lock, Blt, BltFast, Flip, vertical blank, colour keys, mode listing
#define DDLOCK_WAIT 0x00000001
#define DDLOCK_READONLY 0x00000010
#define DDLOCK_WRITEONLY 0x00000020
#define DDBLT_COLORFILL 0x00000400
#define DDBLT_DDFX 0x00000800
// The key is the one set on the source surface with SetColorKey; without one the blit fails with
// DDERR_NOCOLORKEY.
#define DDBLT_KEYSRC 0x00008000
#define DDBLT_WAIT 0x01000000
#define DDBLTFAST_NOCOLORKEY 0x00000000
#define DDBLTFAST_SRCCOLORKEY 0x00000001
#define DDBLTFAST_DESTCOLORKEY 0x00000002
#define DDBLTFAST_WAIT 0x00000010
#define DDFLIP_WAIT 0x00000001
#define DDWAITVB_BLOCKBEGIN 0x00000001
#define DDWAITVB_BLOCKEND 0x00000004
#define DDCKEY_COLORSPACE 0x00000001
#define DDCKEY_DESTBLT 0x00000002
// The one kind of key the surfaces keep: SetColorKey without this bit answers DDERR_UNSUPPORTED.
#define DDCKEY_SRCBLT 0x00000008
#define DDEDM_REFRESHRATES 0x00000001

// Palette capabilities (8 bits | all 256 entries is 0x44)
#define DDPCAPS_4BIT 0x00000001
#define DDPCAPS_8BITENTRIES 0x00000002
// CreatePalette reads 256 entries when this bit is set and 16 when just DDPCAPS_4BIT is; with
// neither it refuses.
#define DDPCAPS_8BIT 0x00000004
#define DDPCAPS_PRIMARYSURFACE 0x00000010
#define DDPCAPS_ALLOW256 0x00000040

// Driver capabilities
#define DDCAPS_3D 0x00000001
#define DDCAPS_BLT 0x00000040
#define DDCAPS_BLTCOLORFILL 0x04000000
#define DDCAPS_COLORKEY 0x00400000
#define DDCAPS_PALETTE 0x00008000

// The caller sets dwSize to sizeof(DDCAPS) before GetCaps, which refuses another size before it
// writes anything.
struct DDCAPS {
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwPalCaps;
    DWORD dwZBufferBitDepths;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwNumFourCCCodes;
    DDSCAPS ddsCaps;
};
typedef DDCAPS* LPDDCAPS;

// Blt reads dwFillColor from this record, and only for DDBLT_COLORFILL. A keyed blit takes its key
// from the source surface, not from the keys here.
struct DDBLTFX {
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwROP;
    DWORD dwFillDepth;
    DWORD dwFillColor; // a raw pixel value of the destination's format
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
};
typedef DDBLTFX* LPDDBLTFX;

struct IDirectDrawPalette;
struct IDirectDrawSurface;

extern const IID IID_IDirectDraw;
extern const IID IID_IDirectDraw2;
extern const IID IID_IDirectDrawSurface;
extern const IID IID_IDirectDrawPalette;

typedef BOOL (*LPDDENUMCALLBACKA)(GUID* guid, char* description, char* name, void* context);
// The mode record lives on the lister's stack, so a callback that wants to keep it must copy it.
typedef HRESULT (*LPDDENUMMODESCALLBACK)(DDSURFACEDESC* mode, void* context);

struct IDirectDrawPalette : IUnknown {
    virtual HRESULT GetCaps(DWORD* caps) = 0;
    // The range must fit the palette's own size: a 16-entry palette takes start 10 with count 6
    // but not 7.
    virtual HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, LPPALETTEENTRY entries) = 0;
    virtual HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, LPPALETTEENTRY entries) = 0;
};
typedef IDirectDrawPalette* LPDIRECTDRAWPALETTE;

struct IDirectDrawSurface : IUnknown {
    // Takes just a Z buffer of the same width and height, one at a time, and holds a reference to
    // it until it is detached.
    virtual HRESULT AddAttachedSurface(IDirectDrawSurface* surface) = 0;
    // A null rectangle means the whole surface. Right and bottom are exclusive, and an empty
    // rectangle or one past the edge is refused, not clipped. Rectangles of different sizes scale.
    virtual HRESULT Blt(LPRECT destRect, IDirectDrawSurface* source, LPRECT sourceRect, DWORD flags,
                        LPDDBLTFX fx) = 0;
    virtual HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface* source, LPRECT sourceRect, DWORD flags) = 0;
    virtual HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface* surface) = 0;
    // Works on the front surface of a chain and turns the chain by one place; target is not looked
    // at.
    virtual HRESULT Flip(IDirectDrawSurface* target, DWORD flags) = 0;
    // The surface answered has a reference added, which the caller must release.
    virtual HRESULT GetAttachedSurface(LPDDSCAPS caps, IDirectDrawSurface** surface) = 0;
    virtual HRESULT GetCaps(LPDDSCAPS caps) = 0;
    virtual HRESULT GetColorKey(DWORD flags, LPDDCOLORKEY key) = 0;
    virtual HRESULT GetPalette(IDirectDrawPalette** palette) = 0;
    virtual HRESULT GetPixelFormat(LPDDPIXELFORMAT format) = 0;
    virtual HRESULT GetSurfaceDesc(LPDDSURFACEDESC desc) = 0;
    virtual HRESULT IsLost() = 0;
    // A surface takes one lock at a time, even for separate rectangles; blits and flips answer
    // DDERR_SURFACEBUSY meanwhile.
    virtual HRESULT Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event) = 0;
    // Brings back the whole flip chain from any of its members; surfaces that were lost come back
    // zeroed.
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetColorKey(DWORD flags, LPDDCOLORKEY key) = 0;
    virtual HRESULT SetPalette(IDirectDrawPalette* palette) = 0;
    virtual HRESULT Unlock(LPVOID pixels) = 0;
};
typedef IDirectDrawSurface* LPDIRECTDRAWSURFACE;

// The first interface of a DirectDraw object; the programs go through IDirectDraw2.
struct IDirectDraw : IUnknown {
    virtual HRESULT CreatePalette(DWORD flags, LPPALETTEENTRY entries, IDirectDrawPalette** palette,
                                  IUnknown* outer) = 0;
    virtual HRESULT CreateSurface(LPDDSURFACEDESC desc, IDirectDrawSurface** surface, IUnknown* outer) = 0;
    virtual HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK callback) = 0;
    virtual HRESULT FlipToGDISurface() = 0;
    virtual HRESULT GetCaps(LPDDCAPS hal, LPDDCAPS hel) = 0;
    virtual HRESULT GetDisplayMode(LPDDSURFACEDESC desc) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
    // DDSCL_EXCLUSIVE needs DDSCL_FULLSCREEN beside it and is refused while another object holds
    // the screen.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) = 0;
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
};
typedef IDirectDraw* LPDIRECTDRAW;

// Not derived from IDirectDraw, so a pointer to it has to come from QueryInterface, not from a
// cast. SetDisplayMode takes a rate and flags here, and GetAvailableVidMem is added.
struct IDirectDraw2 : IUnknown {
    virtual HRESULT CreatePalette(DWORD flags, LPPALETTEENTRY entries, IDirectDrawPalette** palette,
                                  IUnknown* outer) = 0;
    virtual HRESULT CreateSurface(LPDDSURFACEDESC desc, IDirectDrawSurface** surface, IUnknown* outer) = 0;
    virtual HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK callback) = 0;
    virtual HRESULT FlipToGDISurface() = 0;
    virtual HRESULT GetCaps(LPDDCAPS hal, LPDDCAPS hel) = 0;
    virtual HRESULT GetDisplayMode(LPDDSURFACEDESC desc) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    // A refresh rate of 0 takes the first rate the mode lists, or 60 when it lists none; any other
    // rate must be listed.
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                                   DWORD flags) = 0;
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
    // Either output pointer may be null. DDSCAPS_TEXTURE asks about texture memory, which is video
    // memory on a driver without a separate amount.
    virtual HRESULT GetAvailableVidMem(LPDDSCAPS caps, LPDWORD total, LPDWORD free) = 0;
};
typedef IDirectDraw2* LPDIRECTDRAW2;

// The drivers of the machine in order; the primary display driver comes with a null GUID.
HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context);
// A null GUID opens the primary display driver.
HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** directDraw, IUnknown* outer);

// The screen's palette use (GDI), kept with the display it belongs to.
#define SYSPAL_STATIC 1
#define SYSPAL_NOSTATIC 2
UINT SetSystemPaletteUse(HDC dc, UINT use); // answers the previous use

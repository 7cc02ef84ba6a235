// A small DirectDraw/Direct3D for tests: it makes surfaces and buffers as DirectDraw would hand them to
// the driver, and calls the callbacks the driver registered in DDHALINFO as the system would.
#pragma once
#include "platform/ddk/d3dhal.h"

#include <vector>

// A surface in card memory at a byte offset from the frame buffer's start, or a buffer in system memory.
struct HalSurface {
    DDRAWI_DDRAWSURFACE_GBL gbl;
    DDRAWI_DDRAWSURFACE_LCL lcl;
    std::vector<BYTE> memory;            // system-memory buffers only
    DWORD cardOffset = 0, cardBytes = 0; // card memory placed by CallCreateSurface (0 bytes: none)
};

void HalCallerStart(const DDHALINFO* info);
HalSurface* HalCallerCardSurface(DWORD offset, int width, int height, int bitsPerPixel, DWORD caps);
HalSurface* HalCallerBuffer(DWORD bytes);
BYTE* HalSurfaceBytes(HalSurface* s);
void HalCallerStop(); // frees the surfaces and buffers it made

// DirectDraw's side of surfaces. A surface not yet created: its size, caps and, when ownFormat is not
// null, a pixel format of its own (DDRAWISURF_HASPIXELFORMAT); no memory until CallCreateSurface.
HalSurface* HalCallerNewSurface(int width, int height, DWORD caps, const DDPIXELFORMAT* ownFormat = nullptr);
// Creates a list as DirectDraw does: CreateSurface, then every block the driver asked for
// (DDHAL_PLEASEALLOC_BLOCKSIZE) and every surface it left to DirectDraw placed in card memory after the
// displayed surface, 32-byte aligned; a primary surface is the displayed one. On a failure ddrval
// says so and nothing is placed. Answers the callback's answer.
int CallCreateSurface(HalSurface* const* list, int count, HRESULT* ddrval);
int CallCanCreateSurface(const DDSURFACEDESC& desc, BOOL differentFormat, HRESULT* ddrval);
// DestroySurface, then the card memory is freed for reuse.
int CallDestroySurface(HalSurface* s, HRESULT* ddrval);
HalSurface* HalCallerCreateTexture(int width, int height, const DDPIXELFORMAT* ownFormat = nullptr);
DDPIXELFORMAT HalFormat(int bits, DWORD r, DWORD g, DWORD b, DWORD a = 0); // an RGB format
DDPIXELFORMAT HalZFormat(int bits);

int CallTextureCreate(DWORD context, HalSurface* s, DWORD* handle, HRESULT* ddrval);
int CallTextureDestroy(DWORD context, DWORD handle, HRESULT* ddrval);
int CallTextureSwap(DWORD context, DWORD handle1, DWORD handle2, HRESULT* ddrval);
int CallTextureGetSurf(DWORD context, DWORD handle, DDRAWI_DDRAWSURFACE_LCL** surface, HRESULT* ddrval);

// Each answers the callback's own answer (DDHAL_DRIVER_HANDLED or NOTHANDLED), or -1 when the driver
// registered no such callback.
int CallContextCreate(HalSurface* target, HalSurface* z, DWORD pid, DWORD* handle, HRESULT* ddrval);
int CallContextDestroy(DWORD handle, HRESULT* ddrval);
int CallContextDestroyAll(DWORD pid, HRESULT* ddrval);
int CallRenderState(DWORD handle, HalSurface* exeBuf, DWORD offset, DWORD count, HRESULT* ddrval);
int CallRenderPrimitive(D3DHAL_RENDERPRIMITIVEDATA& data);

// Execute-buffer writing helpers: append records to a buffer's memory at a running offset.
struct ExeWriter {
    HalSurface* buffer;
    DWORD at;
    void Bytes(const void* p, DWORD n);
    void State(DWORD state, DWORD value);
    void Triangle(WORD v1, WORD v2, WORD v3, WORD flags = 0);
};

// Blits, flips, locks and the beam, as DirectDraw calls them: while the driver answers
// DDERR_WASSTILLDRAWING the call is made again, at most kHalRetries times; after a flip the driver
// took, the two surfaces exchange their memory, so the current surface's record holds the new back
// buffer. Each answers the callback's answer, or -1 when the driver registered no such callback.
constexpr int kHalRetries = 100000;
int CallBlt(DDHAL_BLTDATA& data);
int CallFlip(HalSurface* current, HalSurface* target, HRESULT* ddrval);
int CallLock(HalSurface* s, HRESULT* ddrval); // no retries: a test sees each answer
int CallGetBltStatus(HalSurface* s, DWORD flags, HRESULT* ddrval);
int CallGetFlipStatus(HalSurface* s, DWORD flags, HRESULT* ddrval);
int CallWaitForVerticalBlank(DWORD flags, DWORD* inBlank, HRESULT* ddrval);
int CallGetScanLine(DWORD* line, HRESULT* ddrval);
int HalCallerRetries(); // retries the last call made
// A blit's record: destination and source rectangles, flags and the ROP or fill colour.
DDHAL_BLTDATA HalBltData(HalSurface* dest, RECT destRect, HalSurface* src, RECT srcRect, DWORD flags,
                         DWORD ropOrColour = 0);

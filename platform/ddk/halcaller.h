// A small DirectDraw/Direct3D for tests: it makes surfaces and buffers as DirectDraw would hand them to
// the driver, and calls the callbacks the driver registered in DDHALINFO as the system would.
#pragma once
#include "platform/ddk/d3dhal.h"

#include <vector>

// A surface in card memory at a byte offset from the frame buffer's start, or a buffer in system memory.
struct HalSurface {
    DDRAWI_DDRAWSURFACE_GBL gbl;
    DDRAWI_DDRAWSURFACE_LCL lcl;
    std::vector<BYTE> memory; // system-memory buffers only
};

void HalCallerStart(const DDHALINFO* info);
HalSurface* HalCallerCardSurface(DWORD offset, int width, int height, int bitsPerPixel, DWORD caps);
HalSurface* HalCallerBuffer(DWORD bytes);
BYTE* HalSurfaceBytes(HalSurface* s);
void HalCallerStop(); // frees the surfaces and buffers it made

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

// Texture handles: the table of handles Direct3D refers to textures by, and the texture callbacks.
// Handles are created, destroyed, swapped and looked up here; a texture dies with its context.
#pragma once
#include "carddriver/surfacehw.h"

struct RenderContext;

constexpr DWORD kTexMagic = 0xD3D10100;
constexpr int kTexHandleSlots = 1000; // handles 1..999

struct TexHandleRecord {
    DWORD dwTexMagic;
    DDRAWI_DDRAWSURFACE_LCL* lpTexSurface;
    DWORD dwTexContext;
    WORD wTexWidth, wTexHeight;
    // The surface's record as it was at creation, with the sizes as log2 and the pitch in texels.
    SurfaceHwInfo shiTexInfo;
    DWORD dwTexelBase; // texels from the frame buffer's start
};

extern TexHandleRecord* TexHandleTable[kTexHandleSlots];

void ClearTexHandleTable();
void FreeContextTextures(DWORD contextHandle);
TexHandleRecord* LookupTexHandle(DWORD handle); // null for an empty, invalid or out-of-range handle
// Programs the chip's texture unit for the context's current texture handle: handle 0 switches
// texturing off, an empty or invalid handle changes nothing.
void LoadTextureState(RenderContext* ctx);
// A source colour key in the chip's 8:8:8:8 layout for a surface's format, before the send's mask.
DWORD ConvertColorKey(DWORD key, const SurfaceHwInfo& format);

DWORD WINAPI HalTextureCreate(void* data);
DWORD WINAPI HalTextureDestroy(void* data);
DWORD WINAPI HalTextureSwap(void* data);
DWORD WINAPI HalTextureGetSurf(void* data);

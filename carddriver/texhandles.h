// Texture handles: the table of handles Direct3D refers to textures by, and the texture callbacks.
// Handles are created, destroyed, swapped and looked up here; a texture dies with its context.
#pragma once
#include "platform/ddk.h"

struct RenderContext;

constexpr DWORD kTexMagic = 0xD3D10100;
constexpr int kTexHandleSlots = 1000; // handles 1..999

struct TexHandleRecord {
    DWORD dwTexMagic;
    DDRAWI_DDRAWSURFACE_LCL* lpTexSurface;
    DWORD dwTexContext;
    WORD wTexWidth, wTexHeight;
};

struct D3DHAL_TEXTURECREATEDATA {
    DWORD dwhContext;
    DDRAWI_DDRAWSURFACE_LCL* lpDDS;
    DWORD dwHandle;
    HRESULT ddrval;
};
struct D3DHAL_TEXTUREDESTROYDATA {
    DWORD dwhContext;
    DWORD dwHandle;
    HRESULT ddrval;
};
struct D3DHAL_TEXTURESWAPDATA {
    DWORD dwhContext;
    DWORD dwHandle1, dwHandle2;
    HRESULT ddrval;
};
struct D3DHAL_TEXTUREGETSURFDATA {
    DWORD dwhContext;
    DDRAWI_DDRAWSURFACE_LCL* lpDDS;
    DWORD dwHandle;
    HRESULT ddrval;
};

extern TexHandleRecord* TexHandleTable[kTexHandleSlots];

void ClearTexHandleTable();
void FreeContextTextures(DWORD contextHandle);
TexHandleRecord* LookupTexHandle(DWORD handle); // null for an empty, invalid or out-of-range handle
// Programs the chip's texture unit for the context's current texture handle.
void LoadTextureState(RenderContext* ctx);

DWORD WINAPI HalTextureCreate(void* data);
DWORD WINAPI HalTextureDestroy(void* data);
DWORD WINAPI HalTextureSwap(void* data);
DWORD WINAPI HalTextureGetSurf(void* data);

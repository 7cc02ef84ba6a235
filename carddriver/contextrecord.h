// The render context record: the fields every part of the driver reads and changes per context, the
// table of contexts by handle, the register shadows and the context's FIFO window. Contexts are made
// and destroyed by the context callbacks (contexts.h); set-up, render states and textures use them.
#pragma once
#include "platform/ddk.h"

constexpr DWORD kCtxMagic = 0xD3D00100;
constexpr int kContextSlots = 200; // handles 1..199
constexpr int kSetupTableEntries = 1024;

struct RenderContext;
typedef void (*SetupRoutine)(RenderContext* ctx, const D3DINSTRUCTION* instruction, D3DTLVERTEX* vertices,
                             const BYTE* records);

struct FifoWindow {
    DWORD dwSpare;
    DWORD dwStart; // addresses in the chip's register block
    DWORD dwEnd;
};

// Shadows of the core registers changed bit-wise, each written whole.
enum ShadowIndex {
    SH_272,
    SH_273,
    SH_280,
    SH_336,
    SH_343,
    SH_259,
    SH_252,
    SH_308,
    SH_305,
    SH_304,
    SH_258,
    SH_210,
    SH_208,
    SH_112,
    SH_206,
    SH_178,
    SH_177,
    kShadowCount
};
constexpr int kShadowTags[kShadowCount] = {kTagZPitch,
                                           273,
                                           kTagZWrite,
                                           kTagTargetPitch,
                                           kTagColorWrite,
                                           kTagDither,
                                           kTagColorMode,
                                           kTagZMode,
                                           305,
                                           kTagZUnit,
                                           kTagAlphaBlend,
                                           210,
                                           kTagTexBlend,
                                           kTagTextureMode,
                                           kTagTexAddress,
                                           kTagTexelFormat,
                                           kTagTexPitch};

struct RenderContext {
    DWORD dwCtxMagic;
    DWORD dwCtxHandle;
    DDRAWI_DDRAWSURFACE_LCL* lpTargetSurface;
    DDRAWI_DDRAWSURFACE_LCL* lpZSurface;
    SetupRoutine pfnTriangleSetup, pfnLineSetup, pfnPointSetup;
    SetupRoutine* apfnTriangleTable;
    SetupRoutine* apfnLineTable;
    SetupRoutine* apfnPointTable;
    DWORD adwScreenProducts[3];
    DWORD dwPixelBytes;
    DWORD dwZVisible;
    DWORD bNoFifoWait;
    DWORD bLinesPointsOn;
    DWORD bTextureDirty;
    DWORD dwHwContextBit;
    DWORD RegisterShadows[kShadowCount];
    DWORD dwVariantFlags;
    DWORD dwFogColor;
    DWORD bStippleOn, bSpecularOn, bColorKeyOn;
    DWORD dwRenderCommand;
    BYTE abStippleRows[8];
    DWORD dwCullState;
    DWORD adwOverrides[8];
    float fTexWidth, fTexHeight;
    DWORD dwTexHandle;
    DWORD dwHorzRes, dwVertRes;
    FifoWindow aFifoWindows[4];
    DWORD dwFifoWindow;
    DWORD pFifoNext;
    DWORD dwOwnerPid;
    DWORD dwStippleLevel;
    DWORD dwLastColorKey;
    // The converted key this context last sent to tag 180 (0xFFFFFFFF: none yet): one raw key gives
    // different words for surfaces of different formats.
    DWORD dwLastKeySent;
    // Of the primitive run being drawn: how many vertices the vertex buffer holds, so that no record's
    // index reaches past it.
    DWORD dwRunVertices;
    // The registration the context's hardware-context bit was taken under; a later DriverInit cleared it.
    DWORD dwHwBitEpoch;
};

extern RenderContext* ContextTable[kContextSlots];

void ClearContextTable();
RenderContext* LookupContext(DWORD handle);          // null for an empty, invalid or out-of-range handle
int FirstFreeContextSlot();                          // 0 when every slot from 1 is taken
void SetContextSlot(DWORD slot, RenderContext* ctx); // slot from 1 to 199; null empties it
DWORD& Shadow(RenderContext* ctx, ShadowIndex i);
void WriteShadow(RenderContext* ctx, ShadowIndex i); // the whole shadow, directly to its core register

// The context's FIFO window: the wait for entries and the reservation of bytes before a packet.
void WaitFifoSpace(RenderContext* ctx, DWORD n);
void ReserveFifoWindow(RenderContext* ctx, DWORD bytes);

/*
 * Keeps the texture handle table and programs the texture unit from it. HalTextureCreate copies a
 * surface's format, size, pitch codes and base into a TexHandleRecord and files it under a free
 * number. LoadTextureState looks up the context's current handle and merges the record into the
 * shadow registers, which it then writes to the chip. Creating or destroying the texture under the
 * current handle just marks the context dirty, while HalTextureSwap reloads it at once.
 */
#include "carddriver/texhandles.h"
#include "carddriver/chipfifo.h"
#include "carddriver/chipowner.h"
#include "carddriver/contextrecord.h"
#include "carddriver/driverglobals.h"
#include "carddriver/setup.h"
#include "carddriver/surfaces.h"

#include <cstring>

TexHandleRecord* TexHandleTable[kTexHandleSlots];

void ClearTexHandleTable() {
    memset(TexHandleTable, 0, sizeof TexHandleTable);
}

// The handle is the table index itself. Slot 0 is never given out, because handle 0 means no
// texture.
TexHandleRecord* LookupTexHandle(DWORD handle) {
    if (handle == 0 || handle >= DWORD(kTexHandleSlots)) return nullptr;
    TexHandleRecord* t = TexHandleTable[handle];
    return t && t->dwTexMagic == kTexMagic ? t : nullptr;
}

void FreeContextTextures(DWORD contextHandle) {
    for (int h = 1; h < kTexHandleSlots; h++) {
        TexHandleRecord* t = LookupTexHandle(DWORD(h));
        if (!t || t->dwTexContext != contextHandle) continue;
        // The magic goes before the memory does, so a stale pointer to the record no longer passes
        // as a texture.
        t->dwTexMagic = 0;
        DriverFree(t);
        TexHandleTable[h] = nullptr;
    }
}

// Each component is moved to the top of its byte with zeros below. A 3:3:2 key of 0xFF becomes
// 0x00E0E0C0, and a 5:5:5 key of 0x7C1F becomes 0x00F800F8. The top bit of a 16-bit key lands in
// bit 31. Depth code 2 passes through unchanged.
DWORD ConvertColorKey(DWORD k, const SurfaceHwInfo& format) {
    switch (format.dwDepthCode) {
    case 0:
        if (format.adwColorMasks[0] == 0xE0) return (k >> 5 & 7) << 21 | (k >> 2 & 7) << 13 | (k & 3) << 6;
        return (k >> 7 & 1) << 31 | (k >> 5 & 3) << 22 | (k >> 2 & 7) << 13 | (k & 3) << 6;
    case 1:
        return (k >> 15 & 1) << 31 | (k >> 10 & 31) << 19 | (k >> 5 & 31) << 11 | (k & 31) << 3;
    }
    return k;
}

namespace {

void SendPair(RenderContext* ctx, int tag, DWORD value) {
    FifoPair(ctx->pFifoNext, tag, value);
}

void LoadNoTexture(RenderContext* ctx) {
    WaitFifoSpace(ctx, 10);
    Shadow(ctx, SH_112) &= ~TXM_ON;
    WriteShadow(ctx, SH_112);
    Shadow(ctx, SH_206) &= ~TXA_ON;
    WriteShadow(ctx, SH_206);
    Shadow(ctx, SH_208) &= ~TXB_ON;
    WriteShadow(ctx, SH_208);
    ctx->dwRenderCommand &= ~RC_TEXTURE;
    ctx->dwVariantFlags &= ~VF_TEXTURED;
    // LoadTextureState takes the diffuse colour out in copy mode, so it has to come back here or
    // untextured drawing would go without it. In the other modes it was left on.
    if ((Shadow(ctx, SH_208) & TXB_BLEND_MASK) >> TXB_BLEND_SHIFT == TXB_COPY) {
        Shadow(ctx, SH_252) |= CM_DIFFUSE;
        WriteShadow(ctx, SH_252);
    }
    // Restores the highlight that LoadTextureState drops when a textured context also has fog.
    if (ctx->bSpecularOn == 1) ctx->dwVariantFlags |= VF_SPECULAR;
}

// Works on the surface's own record, not on the copy in the texture handle, so SHI_KEY_SENT is
// shared by all handles of that surface. The last word sent is kept in the context instead.
void LoadColorKey(RenderContext* ctx, const DDRAWI_DDRAWSURFACE_LCL* surface) {
    SurfaceHwInfo* info = SurfaceInfo(surface);
    if (!info || !(surface->dwFlags & DDRAWISURF_HASCKEYSRCBLT)) {
        ctx->bColorKeyOn = 0;
        WaitFifoSpace(ctx, 2); // a pair is two entries
        SendPair(ctx, kTagColorKeyMode, 0);
        return;
    }
    ctx->bColorKeyOn = 1;
    WaitFifoSpace(ctx, 2);
    SendPair(ctx, kTagColorKeyMode, 3);
    const DWORD key = surface->ddckCKSrcBlt.dwColorSpaceLowValue;
    DWORD value = ConvertColorKey(key, *info);
    // Without an alpha mask the top byte means nothing and must not take part in the key: 0xFC1F
    // converts to 0x80F800F8 and is sent as 0x00F800F8, the same as 0x7C1F.
    if (info->adwColorMasks[3] == 0) value &= 0x00FFFFFF;
    // Keeps the upper five bits of each byte, which is all a 5:5:5 key has; a 32-bit key loses its
    // lower three.
    value &= 0xF8F8F8F8;
    // Sent again whenever the word differs from this context's last, whatever raw key it came from.
    if ((info->dwSurfFlags & SHI_KEY_SENT) && value == ctx->dwLastKeySent) return;
    ctx->dwLastColorKey = key;
    WaitFifoSpace(ctx, 2);
    SendPair(ctx, kTagColorKey, value);
    ctx->dwLastKeySent = value;
    info->dwSurfFlags |= SHI_KEY_SENT;
}

} // namespace

void LoadTextureState(RenderContext* ctx) {
    // This window also covers LoadNoTexture and LoadColorKey, which wait for FIFO space but
    // reserve no window of their own.
    ReserveFifoWindow(ctx, 80);
    if (ctx->dwTexHandle == 0) {
        LoadNoTexture(ctx);
        return;
    }
    const TexHandleRecord* t = LookupTexHandle(ctx->dwTexHandle);
    if (!t || !t->lpTexSurface) return;
    const SurfaceHwInfo& info = t->shiTexInfo;
    // One wait for the texel base and the six shadow writes after it; LoadColorKey waits for its
    // own words.
    WaitFifoSpace(ctx, 14);
    SendPair(ctx, kTagTexelBase, t->dwTexelBase);
    Shadow(ctx, SH_112) |= TXM_ON;
    WriteShadow(ctx, SH_112);
    Shadow(ctx, SH_208) |= TXB_ON;
    WriteShadow(ctx, SH_208);
    // A reference into the shadow, so the change stays for later writes. Only the nine bits of the
    // three codes and the depth field are replaced; the register's other bits belong to other
    // state.
    DWORD& pitch = Shadow(ctx, SH_177);
    pitch = (pitch & ~(DWORD(0x1FF) | TXP_DEPTH_MASK)) | PackProducts(info.adwPitchProducts) |
            (info.dwDepthCode << TXP_DEPTH_SHIFT & TXP_DEPTH_MASK);
    WriteShadow(ctx, SH_177);
    DWORD& address = Shadow(ctx, SH_206);
    address = (address & ~(0xFu << TXA_LOG2_WIDTH_SHIFT | 0xFu << TXA_LOG2_HEIGHT_SHIFT)) |
              (info.dwLog2Width & 0xF) << TXA_LOG2_WIDTH_SHIFT |
              (info.dwLog2Height & 0xF) << TXA_LOG2_HEIGHT_SHIFT | TXA_ON;
    WriteShadow(ctx, SH_206);
    ctx->fTexWidth = float(t->wTexWidth);
    ctx->fTexHeight = float(t->wTexHeight);
    ctx->dwRenderCommand |= RC_TEXTURE;
    ctx->dwVariantFlags |= VF_TEXTURED;
    Shadow(ctx, SH_178) = (Shadow(ctx, SH_178) & ~DWORD(0xF)) | (info.dwTexelFormat & 0xF);
    WriteShadow(ctx, SH_178);
    // In copy mode the texel replaces the vertex colour, so the diffuse source is switched off.
    if ((Shadow(ctx, SH_208) & TXB_BLEND_MASK) >> TXB_BLEND_SHIFT == TXB_COPY)
        Shadow(ctx, SH_252) &= ~CM_DIFFUSE;
    else
        Shadow(ctx, SH_252) |= CM_DIFFUSE;
    WriteShadow(ctx, SH_252);
    // A textured highlight is sent through the fog unit, which real fog needs as well. Fog wins,
    // and the set-up routines then send one fog packet for each line rather than two.
    if ((ctx->dwVariantFlags & VF_FOG) && (ctx->dwVariantFlags & VF_SPECULAR))
        ctx->dwVariantFlags &= ~VF_SPECULAR;
    LoadColorKey(ctx, t->lpTexSurface);
}

DWORD WINAPI HalTextureCreate(void* data) {
    auto* d = static_cast<D3DHAL_TEXTURECREATEDATA*>(data);
    RenderContext* ctx = LookupContext(d->dwhContext);
    if (!ctx) {
        d->ddrval = D3DHAL_CONTEXT_BAD;
        return DDHAL_DRIVER_HANDLED;
    }
    // Takes the lowest free number, so the number of a destroyed texture is soon used again.
    int h = 1;
    while (h < kTexHandleSlots && TexHandleTable[h]) h++;
    if (h >= kTexHandleSlots) {
        d->ddrval = D3DHAL_OUTOFCONTEXTS;
        return DDHAL_DRIVER_HANDLED;
    }
    auto* t = static_cast<TexHandleRecord*>(DriverAlloc(sizeof(TexHandleRecord)));
    if (!t) {
        d->ddrval = E_OUTOFMEMORY;
        return DDHAL_DRIVER_HANDLED;
    }
    t->lpTexSurface = d->lpDDS;
    if (d->lpDDS && d->lpDDS->lpGbl) {
        const DDRAWI_DDRAWSURFACE_GBL* g = d->lpDDS->lpGbl;
        SurfaceHwInfo& info = t->shiTexInfo;
        // A copy, because the sizes and pitch codes below are rewritten for the texture while the
        // surface keeps its own.
        if (const SurfaceHwInfo* own = SurfaceInfo(d->lpDDS))
            info = *own;
        else
            AnalyseSurfaceFormat(&info, d->lpDDS);
        t->wTexWidth = g->wWidth;
        t->wTexHeight = g->wHeight;
        info.dwLog2Width = CeilLog2(g->wWidth);
        info.dwLog2Height = CeilLog2(g->wHeight);
        // The pitch DirectDraw settled on, in bytes, is brought to texels: 448 bytes at 16 bits
        // are 224 texels, codes 1, 2, 3.
        SplitPartialProducts(DWORD(g->lPitch) >> info.dwDepthCode, info.adwPitchProducts);
        const DWORD bytes = g->fpVidMem - DWORD(reinterpret_cast<uintptr_t>(gpFrameBuffer));
        const DDPIXELFORMAT* pf = SurfaceFormat(d->lpDDS);
        const DWORD bitCount = pf ? pf->dwRGBBitCount : 0;
        // The chip counts in texels. A byte offset of 0x100000 becomes 0x200000 at 4 bits, 0x80000
        // at 16 and 0x40000 at 32.
        t->dwTexelBase = bitCount == 4    ? bytes * 2
                         : bitCount == 8  ? bytes
                         : bitCount == 32 ? bytes / 4
                                          : bytes / 2;
    }
    t->dwTexMagic = kTexMagic;
    TexHandleTable[h] = t;
    // The context may still name this number from a texture destroyed earlier, so its chip state
    // has to be loaded anew.
    if (ctx->dwTexHandle == DWORD(h)) ctx->bTextureDirty = 1;
    t->dwTexContext = d->dwhContext;
    d->dwHandle = DWORD(h);
    d->ddrval = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD WINAPI HalTextureDestroy(void* data) {
    auto* d = static_cast<D3DHAL_TEXTUREDESTROYDATA*>(data);
    RenderContext* ctx = LookupContext(d->dwhContext);
    TexHandleRecord* t = LookupTexHandle(d->dwHandle);
    if (!ctx || !t) {
        d->ddrval = D3DHAL_CONTEXT_BAD;
        return DDHAL_DRIVER_HANDLED;
    }
    t->dwTexMagic = 0;
    DriverFree(t);
    TexHandleTable[d->dwHandle] = nullptr;
    if (ctx->dwTexHandle == d->dwHandle) ctx->bTextureDirty = 1;
    d->ddrval = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD WINAPI HalTextureSwap(void* data) {
    auto* d = static_cast<D3DHAL_TEXTURESWAPDATA*>(data);
    RenderContext* ctx = LookupContext(d->dwhContext);
    if (!ctx || !LookupTexHandle(d->dwHandle1) || !LookupTexHandle(d->dwHandle2)) {
        d->ddrval = D3DHAL_CONTEXT_BAD;
        return DDHAL_DRIVER_HANDLED;
    }
    // Only the table entries change places; each record keeps its surface and owning context, and
    // the application's handle numbers stay valid.
    TexHandleRecord* t = TexHandleTable[d->dwHandle1];
    TexHandleTable[d->dwHandle1] = TexHandleTable[d->dwHandle2];
    TexHandleTable[d->dwHandle2] = t;
    if (ctx->dwTexHandle != 0 && ctx->dwTexHandle != 0xFFFFFFFF &&
        (ctx->dwTexHandle == d->dwHandle1 || ctx->dwTexHandle == d->dwHandle2)) {
        // The chip must belong to Direct3D before LoadTextureState writes to it.
        SwitchChipOwner(OWNER_D3D);
        LoadTextureState(ctx);
    }
    d->ddrval = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD WINAPI HalTextureGetSurf(void* data) {
    auto* d = static_cast<D3DHAL_TEXTUREGETSURFDATA*>(data);
    TexHandleRecord* t = LookupTexHandle(d->dwHandle);
    d->lpDDS = t ? t->lpTexSurface : nullptr;
    d->ddrval = t ? DD_OK : D3DHAL_CONTEXT_BAD;
    return DDHAL_DRIVER_HANDLED;
}

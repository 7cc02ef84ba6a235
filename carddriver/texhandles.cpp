#include "carddriver/texhandles.h"
#include "carddriver/chipfifo.h"
#include "carddriver/chipowner.h"
#include "carddriver/contextrecord.h"
#include "carddriver/driverglobals.h"
#include "carddriver/setup.h"

#include <cstring>

TexHandleRecord* TexHandleTable[kTexHandleSlots];

void ClearTexHandleTable() {
    memset(TexHandleTable, 0, sizeof TexHandleTable);
}

TexHandleRecord* LookupTexHandle(DWORD handle) {
    if (handle == 0 || handle >= DWORD(kTexHandleSlots)) return nullptr;
    TexHandleRecord* t = TexHandleTable[handle];
    return t && t->dwTexMagic == kTexMagic ? t : nullptr;
}

void FreeContextTextures(DWORD contextHandle) {
    for (int h = 1; h < kTexHandleSlots; h++) {
        TexHandleRecord* t = LookupTexHandle(DWORD(h));
        if (!t || t->dwTexContext != contextHandle) continue;
        t->dwTexMagic = 0;
        DriverFree(t);
        TexHandleTable[h] = nullptr;
    }
}

void LoadTextureState(RenderContext* ctx) {
    ReserveFifoWindow(ctx, 80);
    if (ctx->dwTexHandle != 0) return; // texture loading comes with the texture unit's programming
    WaitFifoSpace(ctx, 10);
    Shadow(ctx, SH_112) &= ~1u;
    WriteShadow(ctx, SH_112);
    Shadow(ctx, SH_206) &= ~1u;
    WriteShadow(ctx, SH_206);
    Shadow(ctx, SH_208) &= ~1u;
    WriteShadow(ctx, SH_208);
    ctx->dwRenderCommand &= ~RC_TEXTURE;
    ctx->dwVariantFlags &= ~VF_TEXTURED;
    if (((Shadow(ctx, SH_208) >> 1) & 7) == 3) {
        Shadow(ctx, SH_252) |= 1;
        WriteShadow(ctx, SH_252);
    }
    if (ctx->bSpecularOn == 1) ctx->dwVariantFlags |= VF_SPECULAR;
}

DWORD WINAPI HalTextureCreate(void* data) {
    auto* d = static_cast<D3DHAL_TEXTURECREATEDATA*>(data);
    RenderContext* ctx = LookupContext(d->dwhContext);
    if (!ctx) {
        d->ddrval = D3DHAL_CONTEXT_BAD;
        return DDHAL_DRIVER_HANDLED;
    }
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
        t->wTexWidth = d->lpDDS->lpGbl->wWidth;
        t->wTexHeight = d->lpDDS->lpGbl->wHeight;
    }
    t->dwTexMagic = kTexMagic;
    TexHandleTable[h] = t;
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
    TexHandleRecord* t = TexHandleTable[d->dwHandle1];
    TexHandleTable[d->dwHandle1] = TexHandleTable[d->dwHandle2];
    TexHandleTable[d->dwHandle2] = t;
    if (ctx->dwTexHandle != 0 && ctx->dwTexHandle != 0xFFFFFFFF &&
        (ctx->dwTexHandle == d->dwHandle1 || ctx->dwTexHandle == d->dwHandle2)) {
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

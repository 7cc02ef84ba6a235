#include "carddriver/renderstates.h"
#include "carddriver/chipfifo.h"
#include "carddriver/chipowner.h"
#include "carddriver/setup.h"
#include "carddriver/texhandles.h"

#include <cstring>
#include <iterator>

namespace {

void SetBits(DWORD& word, DWORD bits, bool on) {
    word = on ? word | bits : word & ~bits;
}

void Write(RenderContext* ctx, ShadowIndex i) {
    WaitFifoSpace(ctx, 1);
    WriteShadow(ctx, i);
}

void SendPair(RenderContext* ctx, int tag, DWORD value) {
    WaitFifoSpace(ctx, 2);
    FifoPair(ctx->pFifoNext, tag, value);
}

// The depth test and the z unit on or off together; off clears both of the z pitch's test bits.
void SetDepthTest(RenderContext* ctx, bool on) {
    SetBits(Shadow(ctx, SH_308), ZM_TEST, on);
    Write(ctx, SH_308);
    SetBits(Shadow(ctx, SH_272), on ? ZP_TEST : ZP_TEST_BITS, on);
    Write(ctx, SH_272);
    SetBits(ctx->dwVariantFlags, VF_ZBUFFER, on);
    SetBits(Shadow(ctx, SH_304), ZU_OFF, !on);
    Write(ctx, SH_304);
}

// Stippled alpha and the application's stipple share the stipple unit: going off sends the
// application's rows again.
void SetStippledAlpha(RenderContext* ctx, bool on) {
    if (on) {
        ctx->dwStippleLevel = 16;
    } else {
        // Eight pairs: sixteen entries.
        WaitFifoSpace(ctx, 16);
        for (int i = 0; i < 8; i++) FifoPair(ctx->pFifoNext, kTagStippleRow0 + i, ctx->abStippleRows[i]);
    }
    SetBits(ctx->dwVariantFlags, VF_STIPPLED_ALPHA, on);
    if (ctx->bStippleOn == 1) SetBits(ctx->dwRenderCommand, RC_STIPPLE, !on);
}

} // namespace

void ApplyRenderState(RenderContext* ctx, DWORD s, DWORD value, int& reselect, int& reload) {
    DWORD& vf = ctx->dwVariantFlags;
    const bool on = value != 0;
    switch (s) {
    case D3DRENDERSTATE_TEXTUREHANDLE:
        if (value != ctx->dwTexHandle) {
            ctx->dwTexHandle = value;
            reload = reselect = 1;
        }
        break;
    case D3DRENDERSTATE_TEXTUREADDRESS: {
        DWORD& sh = Shadow(ctx, SH_206);
        constexpr DWORD wrap = TXA_WRAP_T | TXA_WRAP_S, mirror = TXA_MIRROR_T | TXA_MIRROR_S;
        if (value == 1)
            sh = (sh | wrap) & ~mirror;
        else if (value == 3)
            sh &= ~(wrap | mirror);
        else
            sh = (sh | mirror) & ~wrap;
        Write(ctx, SH_206);
        break;
    }
    case D3DRENDERSTATE_TEXTUREPERSPECTIVE:
        SetBits(vf, VF_PERSPECTIVE, on);
        SetBits(Shadow(ctx, SH_112), TXM_PERSPECTIVE, on);
        Write(ctx, SH_112);
        reselect = 1;
        break;
    case D3DRENDERSTATE_WRAPU:
        SetBits(vf, VF_WRAPU, on);
        break;
    case D3DRENDERSTATE_WRAPV:
        SetBits(vf, VF_WRAPV, on);
        break;
    case D3DRENDERSTATE_ZENABLE:
        if (on ? !(vf & VF_ZBUFFER) && ctx->lpZSurface : (vf & VF_ZBUFFER) != 0) {
            SetDepthTest(ctx, on);
            reselect = 1;
        }
        break;
    case D3DRENDERSTATE_FILLMODE:
        vf &= ~(VF_POINT | VF_SOLID);
        if (value == 1)
            vf |= VF_POINT;
        else if (value == 3)
            vf |= VF_SOLID;
        if (value >= 1 && value <= 3) reselect = 1;
        break;
    case D3DRENDERSTATE_SHADEMODE: {
        const bool gouraud = value == 2 || value == 3;
        if ((value >= 1 && value <= 3) && gouraud != ((vf & VF_GOURAUD) != 0)) {
            SetBits(vf, VF_GOURAUD, gouraud);
            SetBits(Shadow(ctx, SH_252), CM_GOURAUD, gouraud);
            Write(ctx, SH_252);
            if (ctx->dwTexHandle != 0) reload = 1;
            reselect = 1;
        }
        break;
    }
    case D3DRENDERSTATE_ZWRITEENABLE:
        SetBits(Shadow(ctx, SH_280), ZW_ON, on);
        Write(ctx, SH_280);
        break;
    case D3DRENDERSTATE_TEXTUREMAG:
        // The card advertises linear filtering, and the texture unit's bilinear bit is what gives it:
        // LINEAR sets it, NEAREST clears it. Texture loads keep the bit.
        if (value == 1)
            Shadow(ctx, SH_206) &= ~TXA_BILINEAR;
        else if (value == 2)
            Shadow(ctx, SH_206) |= TXA_BILINEAR;
        Write(ctx, SH_206);
        break;
    case D3DRENDERSTATE_SRCBLEND: {
        static constexpr int kCodes[] = {-1, 0, 1, -1, -1, 4, 5, 6, 7, 2, 3, 8}; // by D3DBLEND value
        if (value < std::size(kCodes) && kCodes[value] >= 0)
            Shadow(ctx, SH_258) = (Shadow(ctx, SH_258) & ~AB_SRC_MASK) | DWORD(kCodes[value]) << AB_SRC_SHIFT;
        Write(ctx, SH_258);
        break;
    }
    case D3DRENDERSTATE_DESTBLEND:
        if (value >= 1 && value <= 8)
            Shadow(ctx, SH_258) = (Shadow(ctx, SH_258) & ~AB_DEST_MASK) | (value - 1) << AB_DEST_SHIFT;
        Write(ctx, SH_258);
        break;
    case D3DRENDERSTATE_TEXTUREMAPBLEND: {
        DWORD code = value == 1 ? TXB_DECAL : value == 2 ? TXB_MODULATE : TXB_COPY;
        Shadow(ctx, SH_208) = (Shadow(ctx, SH_208) & ~TXB_BLEND_MASK) | code << TXB_BLEND_SHIFT;
        Write(ctx, SH_208);
        reload = 1;
        break;
    }
    case D3DRENDERSTATE_CULLMODE:
        ctx->dwCullState = value;
        break;
    case D3DRENDERSTATE_ZFUNC: {
        DWORD code = value >= 1 && value <= 8 ? value - 1 : 3;
        Shadow(ctx, SH_308) = (Shadow(ctx, SH_308) & ~ZM_COMPARE_MASK) | code << ZM_COMPARE_SHIFT;
        Write(ctx, SH_308);
        break;
    }
    case D3DRENDERSTATE_DITHERENABLE:
        SetBits(Shadow(ctx, SH_259), DITHER_ON, on);
        Write(ctx, SH_259);
        break;
    case D3DRENDERSTATE_ALPHABLENDENABLE:
        SetBits(vf, VF_BLEND, on);
        SetBits(Shadow(ctx, SH_258), AB_ON, on);
        SetBits(Shadow(ctx, SH_336), TP_BLEND_READ, on);
        Write(ctx, SH_258);
        Write(ctx, SH_336);
        break;
    case D3DRENDERSTATE_FOGENABLE:
        SendPair(ctx, kTagFogColor, on ? ctx->dwFogColor : 0xFFFFFFFF);
        SetBits(ctx->dwRenderCommand, RC_FOG, on);
        SetBits(vf, VF_FOG, on);
        if (on && (vf & VF_TEXTURED) && (vf & VF_SPECULAR)) vf &= ~VF_SPECULAR;
        if (!on && ctx->bSpecularOn == 1) vf |= VF_SPECULAR;
        reselect = reload = 1;
        break;
    case D3DRENDERSTATE_SPECULARENABLE:
        ctx->bSpecularOn = on ? 1 : 0;
        SetBits(vf, VF_SPECULAR, on && !((vf & VF_FOG) && (vf & VF_TEXTURED)));
        reselect = 1;
        break;
    case D3DRENDERSTATE_ZVISIBLE:
        ctx->bLinesPointsOn = value == 0 ? 1 : 0;
        break;
    case D3DRENDERSTATE_STIPPLEDALPHA:
        if (on != ((vf & VF_STIPPLED_ALPHA) != 0)) SetStippledAlpha(ctx, on);
        break;
    case D3DRENDERSTATE_FOGCOLOR:
        ctx->dwFogColor = SwapRedBlue(value);
        if (vf & VF_FOG) SendPair(ctx, kTagFogColor, ctx->dwFogColor);
        break;
    case D3DRENDERSTATE_STIPPLEENABLE:
        if (on) {
            ctx->bStippleOn = 1;
            if (!(vf & VF_STIPPLED_ALPHA)) ctx->dwRenderCommand |= RC_STIPPLE;
        } else {
            ctx->bStippleOn = 0;
            ctx->dwRenderCommand &= ~RC_STIPPLE;
        }
        break;
    default:
        if (s >= D3DRENDERSTATE_STIPPLEPATTERN00 && s <= D3DRENDERSTATE_STIPPLEPATTERN07) {
            ctx->abStippleRows[s - 64] = BYTE(value);
            if (!(vf & VF_STIPPLED_ALPHA)) SendPair(ctx, int(s), value);
        }
        break;
    }
}

DWORD WINAPI HalRenderState(void* data) {
    auto* d = static_cast<D3DHAL_RENDERSTATEDATA*>(data);
    RenderContext* ctx = LookupContext(d->dwhContext);
    if (!ctx) {
        d->ddrval = D3DHAL_CONTEXT_BAD;
        return DDHAL_DRIVER_HANDLED;
    }
    SwitchChipOwner(OWNER_D3D);
    d->ddrval = DD_OK;
    int reselect = 0, reload = 0;
    // Only the pairs that lie whole inside the execute buffer are read.
    const DDRAWI_DDRAWSURFACE_GBL* exe = d->lpExeBuf ? d->lpExeBuf->lpGbl : nullptr;
    DWORD count = 0;
    const BYTE* pairs = nullptr;
    if (exe && exe->fpVidMem && d->dwOffset <= exe->dwLinearSize) {
        pairs = reinterpret_cast<const BYTE*>(uintptr_t(exe->fpVidMem + d->dwOffset));
        DWORD fit = (exe->dwLinearSize - d->dwOffset) / sizeof(D3DSTATE);
        count = d->dwCount < fit ? d->dwCount : fit;
    }
    for (DWORD i = 0; i < count; i++) {
        D3DSTATE st;
        memcpy(&st, pairs + i * sizeof(D3DSTATE), sizeof st);
        DWORD s = st.dwState;
        // State 0 and states past 512 have no place in the override set: they are skipped.
        if (s == 0 || s > 512) continue;
        if (s >= 257) {
            DWORD bit = s - 257;
            SetBits(ctx->adwOverrides[bit / 32], 1u << (bit % 32), st.dwArg != 0);
            continue;
        }
        if (ctx->adwOverrides[(s - 1) / 32] & 1u << ((s - 1) % 32)) continue;
        if (s == D3DRENDERSTATE_ZVISIBLE) ctx->dwZVisible = st.dwArg;
        ReserveFifoWindow(ctx, 80);
        WaitFifoSpace(ctx, 4);
        ApplyRenderState(ctx, s, st.dwArg, reselect, reload);
    }
    if (ctx->bTextureDirty == 1 || reload) {
        LoadTextureState(ctx);
        ctx->bTextureDirty = 0;
    }
    if (reselect) SelectSetupRoutines(ctx);
    return DDHAL_DRIVER_HANDLED;
}

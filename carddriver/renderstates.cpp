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

namespace {

// What a state's change asks of the batch after it: the set-up routines chosen again, the texture
// state loaded again.
struct StateFollowUp {
    int& reselect;
    int& reload;
};

void SetTextureHandle(RenderContext* ctx, DWORD value, StateFollowUp& after) {
    if (value == ctx->dwTexHandle) return;
    ctx->dwTexHandle = value;
    after.reload = after.reselect = 1;
}

// 1 wraps, 3 clamps, anything else mirrors.
void SetTextureAddress(RenderContext* ctx, DWORD value) {
    DWORD& sh = Shadow(ctx, SH_206);
    constexpr DWORD wrap = TXA_WRAP_T | TXA_WRAP_S, mirror = TXA_MIRROR_T | TXA_MIRROR_S;
    if (value == 1)
        sh = (sh | wrap) & ~mirror;
    else if (value == 3)
        sh &= ~(wrap | mirror);
    else
        sh = (sh | mirror) & ~wrap;
    Write(ctx, SH_206);
}

void SetTexturePerspective(RenderContext* ctx, bool on, StateFollowUp& after) {
    SetBits(ctx->dwVariantFlags, VF_PERSPECTIVE, on);
    SetBits(Shadow(ctx, SH_112), TXM_PERSPECTIVE, on);
    Write(ctx, SH_112);
    after.reselect = 1;
}

// The card advertises linear filtering, and the texture unit's bilinear bit is what gives it:
// LINEAR sets it, NEAREST clears it. Texture loads keep the bit.
void SetTextureMag(RenderContext* ctx, DWORD value) {
    if (value == 1)
        Shadow(ctx, SH_206) &= ~TXA_BILINEAR;
    else if (value == 2)
        Shadow(ctx, SH_206) |= TXA_BILINEAR;
    Write(ctx, SH_206);
}

void SetTextureMapBlend(RenderContext* ctx, DWORD value, StateFollowUp& after) {
    DWORD code = value == 1 ? TXB_DECAL : value == 2 ? TXB_MODULATE : TXB_COPY;
    Shadow(ctx, SH_208) = (Shadow(ctx, SH_208) & ~TXB_BLEND_MASK) | code << TXB_BLEND_SHIFT;
    Write(ctx, SH_208);
    after.reload = 1;
}

// The texture's states; 0 for a state of another kind.
int ApplyTextureState(RenderContext* ctx, DWORD s, DWORD value, StateFollowUp& after) {
    const bool on = value != 0;
    switch (s) {
    case D3DRENDERSTATE_TEXTUREHANDLE:
        SetTextureHandle(ctx, value, after);
        return 1;
    case D3DRENDERSTATE_TEXTUREADDRESS:
        SetTextureAddress(ctx, value);
        return 1;
    case D3DRENDERSTATE_TEXTUREPERSPECTIVE:
        SetTexturePerspective(ctx, on, after);
        return 1;
    case D3DRENDERSTATE_WRAPU:
        SetBits(ctx->dwVariantFlags, VF_WRAPU, on);
        return 1;
    case D3DRENDERSTATE_WRAPV:
        SetBits(ctx->dwVariantFlags, VF_WRAPV, on);
        return 1;
    case D3DRENDERSTATE_TEXTUREMAG:
        SetTextureMag(ctx, value);
        return 1;
    case D3DRENDERSTATE_TEXTUREMAPBLEND:
        SetTextureMapBlend(ctx, value, after);
        return 1;
    default:
        return 0;
    }
}

// The depth test goes on only with a z surface, and changes only when it is not already so.
void SetZEnable(RenderContext* ctx, bool on, StateFollowUp& after) {
    const DWORD vf = ctx->dwVariantFlags;
    if (!(on ? !(vf & VF_ZBUFFER) && ctx->lpZSurface : (vf & VF_ZBUFFER) != 0)) return;
    SetDepthTest(ctx, on);
    after.reselect = 1;
}

void SetZFunc(RenderContext* ctx, DWORD value) {
    DWORD code = value >= 1 && value <= 8 ? value - 1 : 3;
    Shadow(ctx, SH_308) = (Shadow(ctx, SH_308) & ~ZM_COMPARE_MASK) | code << ZM_COMPARE_SHIFT;
    Write(ctx, SH_308);
}

// The depth buffer's states; 0 for a state of another kind.
int ApplyDepthState(RenderContext* ctx, DWORD s, DWORD value, StateFollowUp& after) {
    const bool on = value != 0;
    switch (s) {
    case D3DRENDERSTATE_ZENABLE:
        SetZEnable(ctx, on, after);
        return 1;
    case D3DRENDERSTATE_ZWRITEENABLE:
        SetBits(Shadow(ctx, SH_280), ZW_ON, on);
        Write(ctx, SH_280);
        return 1;
    case D3DRENDERSTATE_ZFUNC:
        SetZFunc(ctx, value);
        return 1;
    case D3DRENDERSTATE_ZVISIBLE:
        ctx->bLinesPointsOn = value == 0 ? 1 : 0;
        return 1;
    default:
        return 0;
    }
}

// 1 points, 3 solid, 2 wireframe; other values clear the mode and choose nothing again.
void SetFillMode(RenderContext* ctx, DWORD value, StateFollowUp& after) {
    DWORD& vf = ctx->dwVariantFlags;
    vf &= ~(VF_POINT | VF_SOLID);
    if (value == 1)
        vf |= VF_POINT;
    else if (value == 3)
        vf |= VF_SOLID;
    if (value >= 1 && value <= 3) after.reselect = 1;
}

// Flat (1) or Gouraud (2, 3); a change of a textured context loads its texture state again.
void SetShadeMode(RenderContext* ctx, DWORD value, StateFollowUp& after) {
    DWORD& vf = ctx->dwVariantFlags;
    const bool gouraud = value == 2 || value == 3;
    if (!(value >= 1 && value <= 3) || gouraud == ((vf & VF_GOURAUD) != 0)) return;
    SetBits(vf, VF_GOURAUD, gouraud);
    SetBits(Shadow(ctx, SH_252), CM_GOURAUD, gouraud);
    Write(ctx, SH_252);
    if (ctx->dwTexHandle != 0) after.reload = 1;
    after.reselect = 1;
}

// By D3DBLEND value; -1 leaves the factor as it is.
void SetSourceBlend(RenderContext* ctx, DWORD value) {
    static constexpr int kCodes[] = {-1, 0, 1, -1, -1, 4, 5, 6, 7, 2, 3, 8};
    if (value < std::size(kCodes) && kCodes[value] >= 0)
        Shadow(ctx, SH_258) = (Shadow(ctx, SH_258) & ~AB_SRC_MASK) | DWORD(kCodes[value]) << AB_SRC_SHIFT;
    Write(ctx, SH_258);
}

void SetDestBlend(RenderContext* ctx, DWORD value) {
    if (value >= 1 && value <= 8)
        Shadow(ctx, SH_258) = (Shadow(ctx, SH_258) & ~AB_DEST_MASK) | (value - 1) << AB_DEST_SHIFT;
    Write(ctx, SH_258);
}

void SetAlphaBlend(RenderContext* ctx, bool on) {
    SetBits(ctx->dwVariantFlags, VF_BLEND, on);
    SetBits(Shadow(ctx, SH_258), AB_ON, on);
    SetBits(Shadow(ctx, SH_336), TP_BLEND_READ, on);
    Write(ctx, SH_258);
    Write(ctx, SH_336);
}

// How pixels are filled and blended: fill and shade modes, dithering, culling and the blend
// factors; 0 for a state of another kind.
int ApplyShadingState(RenderContext* ctx, DWORD s, DWORD value, StateFollowUp& after) {
    const bool on = value != 0;
    switch (s) {
    case D3DRENDERSTATE_FILLMODE:
        SetFillMode(ctx, value, after);
        return 1;
    case D3DRENDERSTATE_SHADEMODE:
        SetShadeMode(ctx, value, after);
        return 1;
    case D3DRENDERSTATE_DITHERENABLE:
        SetBits(Shadow(ctx, SH_259), DITHER_ON, on);
        Write(ctx, SH_259);
        return 1;
    case D3DRENDERSTATE_CULLMODE:
        ctx->dwCullState = value;
        return 1;
    case D3DRENDERSTATE_SRCBLEND:
        SetSourceBlend(ctx, value);
        return 1;
    case D3DRENDERSTATE_DESTBLEND:
        SetDestBlend(ctx, value);
        return 1;
    case D3DRENDERSTATE_ALPHABLENDENABLE:
        SetAlphaBlend(ctx, on);
        return 1;
    default:
        return 0;
    }
}

// Fog and a textured triangle's specular share the fog unit: fog on takes the specular off such a
// triangle, fog off gives it back when the application has it on.
void SetFogEnable(RenderContext* ctx, bool on, StateFollowUp& after) {
    DWORD& vf = ctx->dwVariantFlags;
    SendPair(ctx, kTagFogColor, on ? ctx->dwFogColor : 0xFFFFFFFF);
    SetBits(ctx->dwRenderCommand, RC_FOG, on);
    SetBits(vf, VF_FOG, on);
    if (on && (vf & VF_TEXTURED) && (vf & VF_SPECULAR)) vf &= ~VF_SPECULAR;
    if (!on && ctx->bSpecularOn == 1) vf |= VF_SPECULAR;
    after.reselect = after.reload = 1;
}

void SetSpecularEnable(RenderContext* ctx, bool on, StateFollowUp& after) {
    DWORD& vf = ctx->dwVariantFlags;
    ctx->bSpecularOn = on ? 1 : 0;
    SetBits(vf, VF_SPECULAR, on && !((vf & VF_FOG) && (vf & VF_TEXTURED)));
    after.reselect = 1;
}

void SetFogColour(RenderContext* ctx, DWORD value) {
    ctx->dwFogColor = SwapRedBlue(value);
    if (ctx->dwVariantFlags & VF_FOG) SendPair(ctx, kTagFogColor, ctx->dwFogColor);
}

// The fog unit's states; 0 for a state of another kind.
int ApplyFogState(RenderContext* ctx, DWORD s, DWORD value, StateFollowUp& after) {
    const bool on = value != 0;
    switch (s) {
    case D3DRENDERSTATE_FOGENABLE:
        SetFogEnable(ctx, on, after);
        return 1;
    case D3DRENDERSTATE_SPECULARENABLE:
        SetSpecularEnable(ctx, on, after);
        return 1;
    case D3DRENDERSTATE_FOGCOLOR:
        SetFogColour(ctx, value);
        return 1;
    default:
        return 0;
    }
}

// The application's stipple is drawn only while stippled alpha does not hold the stipple unit.
void SetStippleEnable(RenderContext* ctx, bool on) {
    if (on) {
        ctx->bStippleOn = 1;
        if (!(ctx->dwVariantFlags & VF_STIPPLED_ALPHA)) ctx->dwRenderCommand |= RC_STIPPLE;
    } else {
        ctx->bStippleOn = 0;
        ctx->dwRenderCommand &= ~RC_STIPPLE;
    }
}

// A row of the application's stipple is kept, and sent while the unit is the application's.
void SetStippleRow(RenderContext* ctx, DWORD s, DWORD value) {
    ctx->abStippleRows[s - 64] = BYTE(value);
    if (!(ctx->dwVariantFlags & VF_STIPPLED_ALPHA)) SendPair(ctx, int(s), value);
}

// The stipple unit's states; 0 for a state of another kind.
int ApplyStippleState(RenderContext* ctx, DWORD s, DWORD value) {
    const bool on = value != 0;
    if (s == D3DRENDERSTATE_STIPPLEDALPHA) {
        if (on != ((ctx->dwVariantFlags & VF_STIPPLED_ALPHA) != 0)) SetStippledAlpha(ctx, on);
        return 1;
    }
    if (s == D3DRENDERSTATE_STIPPLEENABLE) {
        SetStippleEnable(ctx, on);
        return 1;
    }
    if (s >= D3DRENDERSTATE_STIPPLEPATTERN00 && s <= D3DRENDERSTATE_STIPPLEPATTERN07) {
        SetStippleRow(ctx, s, value);
        return 1;
    }
    return 0;
}

} // namespace

void ApplyRenderState(RenderContext* ctx, DWORD s, DWORD value, int& reselect, int& reload) {
    StateFollowUp after{reselect, reload};
    if (ApplyTextureState(ctx, s, value, after) || ApplyDepthState(ctx, s, value, after) ||
        ApplyShadingState(ctx, s, value, after) || ApplyFogState(ctx, s, value, after))
        return;
    ApplyStippleState(ctx, s, value);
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

/*
 * Creates and destroys Direct3D contexts and draws primitive runs with them. Creation checks for a
 * slot, a usable screen width, memory and the hardware-context bit in that order, fills the
 * record, then sends the chip its initial state. Drawing claims the chip, cuts the run down to
 * what the caller's buffers hold and hands it to the routine selected for the primitive. The
 * callbacks report their result in ddrval and return DDHAL_DRIVER_HANDLED even on failure.
 */
#include "carddriver/contexts.h"
#include "carddriver/chipfifo.h"
#include "carddriver/chipowner.h"
#include "carddriver/driverglobals.h"
#include "carddriver/flip.h"
#include "carddriver/setup.h"
#include "carddriver/surfaces.h"
#include "carddriver/texhandles.h"

#include <cstring>
#include <initializer_list>

namespace {

DWORD Address(const void* p) {
    return DWORD(reinterpret_cast<uintptr_t>(p));
}

// Packets of initial state wait for their own entries like every other packet.
void SendPair(RenderContext* ctx, int tag, DWORD value) {
    // The two entries are the tag and the value. Window space is not reserved here: the caller
    // reserves it once for its whole batch.
    WaitFifoSpace(ctx, 2);
    FifoPair(ctx->pFifoNext, tag, value);
}

// The value goes out as a direct register write, so it takes one FIFO entry and no bytes of the
// window.
void SendShadow(RenderContext* ctx, ShadowIndex i, DWORD value) {
    Shadow(ctx, i) = value;
    WaitFifoSpace(ctx, 1);
    WriteShadow(ctx, i);
}

// Undoes a creation that failed partway. It leaves the hardware-context bit alone, because on that
// path this context never took it.
void FreeRecord(RenderContext* ctx) {
    DriverFree(ctx->apfnTriangleTable);
    DriverFree(ctx->apfnLineTable);
    DriverFree(ctx->apfnPointTable);
    DriverFree(ctx);
}

} // namespace

// Tag 338 takes the colour base in pixels and tag 279 the depth base in 2-byte units, both counted
// from the frame buffer's start. A target 0x96000 bytes in gives 0x4B000 at 2 bytes a pixel. A
// surface that is absent leaves its register as it was.
void SendTargetBase(RenderContext* ctx) {
    ReserveFifoWindow(ctx, 20);
    WaitFifoSpace(ctx, 4);
    ClearTargetMoved();
    DWORD fb = Address(gpFrameBuffer);
    // A screen depth under 8 bits comes out as 0 bytes a pixel, which must not reach the division
    // below.
    DWORD pixelBytes = ctx->dwPixelBytes ? ctx->dwPixelBytes : 1;
    if (ctx->lpTargetSurface && ctx->lpTargetSurface->lpGbl)
        FifoPair(ctx->pFifoNext, 338, (ctx->lpTargetSurface->lpGbl->fpVidMem - fb) / pixelBytes);
    if (ctx->lpZSurface && ctx->lpZSurface->lpGbl)
        FifoPair(ctx->pFifoNext, 279, (ctx->lpZSurface->lpGbl->fpVidMem - fb) / 2);
}

void DisableRenderUnits(RenderContext* ctx) {
    // Eight pairs take 64 bytes, so the reservation covers the loop; a longer tag list has to stay
    // within it.
    ReserveFifoWindow(ctx, 88);
    for (int tag : {52, 210, 208, 304, 305, 308, 258, 261}) SendPair(ctx, tag, 0);
}

void SendScreenSetup(RenderContext* ctx) {
    ReserveFifoWindow(ctx, 160);
    // Width in the low half, height in the high half: 640 by 480 gives 0x01E00280.
    SendPair(ctx, 51, (ctx->dwHorzRes & 0xFFFF) | ctx->dwVertRes << 16);
    SendPair(ctx, 48, 2);
    // The colour mode starts as Gouraud with the vertex colour, and the shadow keeps both bits: every
    // later shade-mode or texture write changes its own bit of that value.
    SendShadow(ctx, SH_252, Shadow(ctx, SH_252) | 3);
    const struct {
        int tag;
        DWORD value;
    } pairs[] = {{337, 0}, {260, 0xFFFFFFFF}, {344, 0xFFFFFFFF}, {384, 0},        {385, 0},         {274, 0},
                 {57, 0},  {342, 0},          {20, 0},           {5, 0xFFFF0000}, {211, 0xFFFFFFFF}};
    for (const auto& p : pairs) SendPair(ctx, p.tag, p.value);
}

void InitRegisterShadows(RenderContext* ctx) {
    ReserveFifoWindow(ctx, 200);
    DWORD screen = PackProducts(ctx->adwScreenProducts);
    SendShadow(ctx, SH_336, screen);
    SendShadow(ctx, SH_343, 1);
    // Without a depth surface, tag 272 gets the screen's products. With one, it gets the products
    // recorded for that surface, or else ones split from its width.
    DWORD zProducts = screen;
    if (ctx->lpZSurface && ctx->lpZSurface->lpGbl) {
        const DDRAWI_DDRAWSURFACE_GBL* z = ctx->lpZSurface->lpGbl;
        const SurfaceHwInfo* hw = SurfaceInfo(ctx->lpZSurface);
        DWORD codes[3];
        if (hw && (hw->dwSurfFlags & SHI_PRODUCTS)) {
            zProducts = PackProducts(hw->adwPitchProducts);
        } else {
            SplitPartialProducts(z->wWidth, codes);
            zProducts = PackProducts(codes);
        }
    }
    SendShadow(ctx, SH_272, zProducts);
    SendShadow(ctx, SH_273, 0);
    WaitFifoSpace(ctx, 1);
    // Tag 281 receives the same value as tag 273 but has no shadow of its own.
    WriteCoreRegister(281, Shadow(ctx, SH_273));
    SendShadow(ctx, SH_280, 1);
    SendShadow(ctx, SH_308, 0x32);
    SendShadow(ctx, SH_305, 0);
    SendShadow(ctx, SH_210, 1);
    SendShadow(ctx, SH_304, 0x40000);
    DWORD bytes = ctx->dwPixelBytes;
    if (bytes == 1)
        SendPair(ctx, 346, 0);
    else if (bytes == 2)
        SendPair(ctx, 346, 1);
    else if (bytes == 3 || bytes == 4)
        SendPair(ctx, 346, 2);
    DWORD dither = bytes == 1 ? 0x42D : bytes == 2 ? 0x405 : 0x401;
    SendShadow(ctx, SH_259, dither);
    SendShadow(ctx, SH_258, bytes == 1 || bytes == 3 || bytes == 4 ? 0x2B02 : bytes == 2 ? 0x2102 : 0x2002);
    SendPair(ctx, 345, 0);
    SendPair(ctx, 42, 0);
    // Sent a second time with bit 0x1000 added, so at 2 bytes a pixel the shadow ends as 0x1405.
    SendShadow(ctx, SH_259, dither | 0x1000);
    SendShadow(ctx, SH_112, 1);
    SendShadow(ctx, SH_208, 1);
    SendShadow(ctx, SH_177, screen | 0x80000);
    SendShadow(ctx, SH_178, 0x31);
    SendPair(ctx, 179, 0);
    SendPair(ctx, 176, 0);
    SendShadow(ctx, SH_206, 0x1100B);
    SendPair(ctx, 52, 1);
    ctx->dwVariantFlags |= VF_TEXTURED;
}

// Expects the FIFO window and both surfaces to be set in the record already, since the first
// packets go out from here.
void InitContextState(RenderContext* ctx) {
    // The claim comes first so that the old owner's registers are saved before the writes below
    // change them.
    SwitchChipOwner(OWNER_D3D);
    memset(ctx->RegisterShadows, 0, sizeof ctx->RegisterShadows);
    ctx->bNoFifoWait = 0;
    DisableRenderUnits(ctx);
    HDC dc = GetDC(nullptr);
    ctx->dwHorzRes = DWORD(GetDeviceCaps(dc, HORZRES));
    ctx->dwVertRes = DWORD(GetDeviceCaps(dc, VERTRES));
    // SendTargetBase divides by this and InitRegisterShadows picks its format values from it, so
    // the screen is measured before either runs.
    ctx->dwPixelBytes = DWORD(GetDeviceCaps(dc, BITSPIXEL)) / 8;
    ReleaseDC(nullptr, dc);
    SplitPartialProducts(ctx->dwHorzRes, ctx->adwScreenProducts);
    SendTargetBase(ctx);
    SendScreenSetup(ctx);
    InitRegisterShadows(ctx);
    // Of the earlier flags only VF_TEXTURED, which InitRegisterShadows has just set, is carried
    // over.
    ctx->dwVariantFlags = (ctx->dwVariantFlags & VF_TEXTURED) | VF_SOLID | VF_GOURAUD;
    ctx->bTextureDirty = 0;
    ctx->dwFogColor = 0;
    ctx->bStippleOn = 0;
    ctx->bColorKeyOn = 0;
    ctx->bSpecularOn = 1;
    ctx->dwRenderCommand = 0x10000;
    FillSetupTables(ctx);
    SelectSetupRoutines(ctx);
}

void FreeContext(RenderContext* ctx) {
    // Under another epoch the bit was already cleared and may since have been taken by a newer
    // context, so it is left as it is.
    if (ctx->dwHwContextBit == DWORD(kHwContextBitD3D) && ctx->dwHwBitEpoch == gRegistrationEpoch)
        FreeHwContextBit(kHwContextBitD3D);
    ctx->dwHwContextBit = 0;
    DriverFree(ctx->apfnTriangleTable);
    DriverFree(ctx->apfnLineTable);
    DriverFree(ctx->apfnPointTable);
    ctx->apfnTriangleTable = ctx->apfnLineTable = ctx->apfnPointTable = nullptr;
    // Textures are found by the context's handle, so this needs dwCtxHandle still in place.
    FreeContextTextures(ctx->dwCtxHandle);
}

namespace {

// The context's resources, its slot and the record itself.
void DestroyContext(DWORD slot, RenderContext* ctx) {
    FreeContext(ctx);
    // The slot is emptied before the record is freed, so no handle leads to freed memory.
    SetContextSlot(slot, nullptr);
    ctx->dwCtxMagic = 0;
    DriverFree(ctx);
}

} // namespace

DWORD WINAPI HalContextCreate(void* data) {
    auto* d = static_cast<D3DHAL_CONTEXTCREATEDATA*>(data);
    int slot = FirstFreeContextSlot();
    if (slot == 0) {
        d->ddrval = D3DHAL_OUTOFCONTEXTS;
        return DDHAL_DRIVER_HANDLED;
    }
    // A screen wider than the widest pitch the chip can express cannot be drawn to.
    HDC dc = GetDC(nullptr);
    const DWORD screenWidth = DWORD(GetDeviceCaps(dc, HORZRES));
    ReleaseDC(nullptr, dc);
    // Only the answer matters here; InitContextState works out the products the context keeps.
    DWORD codes[3];
    if (!FindPartialProducts(screenWidth, codes)) {
        d->ddrval = DDERR_UNSUPPORTED;
        return DDHAL_DRIVER_HANDLED;
    }
    auto* ctx = static_cast<RenderContext*>(DriverAlloc(sizeof(RenderContext)));
    if (ctx) {
        ctx->apfnTriangleTable =
            static_cast<SetupRoutine*>(DriverAlloc(kSetupTableEntries * sizeof(SetupRoutine)));
        ctx->apfnLineTable =
            static_cast<SetupRoutine*>(DriverAlloc(kSetupTableEntries * sizeof(SetupRoutine)));
        ctx->apfnPointTable =
            static_cast<SetupRoutine*>(DriverAlloc(kSetupTableEntries * sizeof(SetupRoutine)));
    }
    // The bit is tried last, so a failed allocation never takes it and the clean-up has nothing to
    // release. As there is a single bit for Direct3D, a second context is refused with
    // E_OUTOFMEMORY while the first one holds it.
    if (!ctx || !ctx->apfnTriangleTable || !ctx->apfnLineTable || !ctx->apfnPointTable ||
        AllocHwContextBit(kHwContextBitD3D) < 0) {
        if (ctx) FreeRecord(ctx);
        d->ddrval = E_OUTOFMEMORY;
        return DDHAL_DRIVER_HANDLED;
    }
    ctx->dwCtxMagic = kCtxMagic;
    memset(ctx->aFifoWindows, 0, sizeof ctx->aFifoWindows);
    DWORD base = Address(gpChipRegisters);
    ctx->aFifoWindows[0] = {0, base + FifoAperture, base + FifoWindowEnd};
    ctx->dwFifoWindow = 0;
    ctx->pFifoNext = base + FifoAperture;
    ctx->dwHwContextBit = kHwContextBitD3D;
    ctx->dwHwBitEpoch = gRegistrationEpoch;
    ctx->lpZSurface = d->lpDDSZ;
    ctx->dwCtxHandle = DWORD(slot);
    d->dwhContext = DWORD(slot);
    ctx->lpTargetSurface = d->lpDDS;
    // The handle becomes valid only now, after every check that can refuse the context.
    SetContextSlot(DWORD(slot), ctx);
    ctx->bLinesPointsOn = 1;
    ctx->dwTexHandle = 0xFFFFFFFF;
    ctx->dwLastKeySent = 0xFFFFFFFF;
    memset(ctx->adwOverrides, 0, sizeof ctx->adwOverrides);
    ctx->dwZVisible = 0;
    ctx->dwOwnerPid = d->dwPID;
    InitContextState(ctx);
    ctx->dwCullState = 3;
    ctx->dwStippleLevel = 16;
    d->ddrval = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD WINAPI HalContextDestroy(void* data) {
    auto* d = static_cast<D3DHAL_CONTEXTDESTROYDATA*>(data);
    RenderContext* ctx = LookupContext(d->dwhContext);
    if (!ctx) {
        d->ddrval = D3DHAL_CONTEXT_BAD;
        return DDHAL_DRIVER_HANDLED;
    }
    DestroyContext(d->dwhContext, ctx);
    d->ddrval = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD WINAPI HalContextDestroyAll(void* data) {
    auto* d = static_cast<D3DHAL_CONTEXTDESTROYALLDATA*>(data);
    for (int slot = 1; slot < kContextSlots; slot++) {
        RenderContext* ctx = LookupContext(DWORD(slot));
        // Empty slots and other processes' contexts are passed over. Destroying one leaves the
        // other slots where they are, so the walk can go on.
        if (!ctx || ctx->dwOwnerPid != d->dwPID) continue;
        DestroyContext(DWORD(slot), ctx);
    }
    d->ddrval = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD WINAPI HalRenderPrimitive(void* data) {
    auto* d = static_cast<D3DHAL_RENDERPRIMITIVEDATA*>(data);
    // A local copy, so cutting wCount below does not change the caller's instruction.
    D3DINSTRUCTION in = d->diInstruction;
    // This test precedes the lookup, so an empty run answers DD_OK even with a bad handle.
    if (in.wCount == 0) {
        d->ddrval = DD_OK;
        return DDHAL_DRIVER_HANDLED;
    }
    RenderContext* ctx = LookupContext(d->dwhContext);
    if (!ctx) {
        d->ddrval = D3DHAL_CONTEXT_BAD;
        return DDHAL_DRIVER_HANDLED;
    }
    SwitchChipOwner(OWNER_D3D);
    d->ddrval = DD_OK;

    // The caller's buffers bound what is read: only whole records inside the execute buffer, and the
    // vertex count the vertex buffer holds (each routine checks its indices against it).
    const DDRAWI_DDRAWSURFACE_GBL* exe = d->lpExeBuf ? d->lpExeBuf->lpGbl : nullptr;
    const DDRAWI_DDRAWSURFACE_GBL* tl = d->lpTLBuf ? d->lpTLBuf->lpGbl : nullptr;
    // Offsets past the end are turned away here so that the subtractions below cannot wrap. Such a
    // call draws nothing and still answers DD_OK.
    if (!exe || !tl || !exe->fpVidMem || !tl->fpVidMem || d->dwOffset > exe->dwLinearSize ||
        d->dwTLOffset > tl->dwLinearSize)
        return DDHAL_DRIVER_HANDLED;
    const BYTE* records = reinterpret_cast<const BYTE*>(uintptr_t(exe->fpVidMem + d->dwOffset));
    // Vertices are read in place, so they must lie on their own alignment; from a misaligned start no
    // vertex is taken and every record answers as one whose indices are bad.
    const DWORD tlStart = tl->fpVidMem + d->dwTLOffset;
    const bool tlAligned = tlStart % alignof(D3DTLVERTEX) == 0;
    auto* vertices = tlAligned ? reinterpret_cast<D3DTLVERTEX*>(uintptr_t(tlStart)) : nullptr;
    DWORD left = exe->dwLinearSize - d->dwOffset;
    DWORD recordBytes = in.bOpcode == D3DOP_TRIANGLE ? sizeof(D3DTRIANGLE)
                        : in.bOpcode == D3DOP_LINE   ? sizeof(D3DLINE)
                                                     : sizeof(WORD) * 2;
    // Records start bSize apart, but the last one needs only its own bytes: with 20 bytes left,
    // 8-byte triangles and a bSize of 12, (20 - 8) / 12 + 1 = 2 fit. A bSize of 0 reads the same
    // record each time, so one that fits is enough for the whole count.
    DWORD fit = left < recordBytes ? 0 : in.bSize ? (left - recordBytes) / in.bSize + 1 : in.wCount;
    if (fit < in.wCount) in.wCount = WORD(fit);
    // Rounded down to whole vertices: 100 bytes hold 3 vertices of 32 bytes.
    ctx->dwRunVertices = tlAligned ? (tl->dwLinearSize - d->dwTLOffset) / sizeof(D3DTLVERTEX) : 0;

    // In this mode nothing is drawn. If the caller set the not-visible status, it is cleared and
    // comes back only when a triangle run fails the test, so lines and points end up reported as
    // visible.
    if (ctx->dwZVisible) {
        if (d->dwStatus & D3DSTATUS_ZNOTVISIBLE) {
            d->dwStatus &= ~D3DSTATUS_ZNOTVISIBLE;
            if (in.bOpcode == D3DOP_TRIANGLE && !TestZVisibility(ctx, &in, vertices, records))
                d->dwStatus |= D3DSTATUS_ZNOTVISIBLE;
        }
        return DDHAL_DRIVER_HANDLED;
    }
    if (in.wCount == 0) return DDHAL_DRIVER_HANDLED;
    // A moved target is sent again before the run is drawn, and calls that returned earlier leave
    // the flag for the next one.
    if (gbTargetMoved) SendTargetBase(ctx);
    if (in.bOpcode == D3DOP_TRIANGLE) {
        if (ctx->pfnTriangleSetup) ctx->pfnTriangleSetup(ctx, &in, vertices, records);
    } else if (in.bOpcode == D3DOP_LINE) {
        if (ctx->bLinesPointsOn == 1 && ctx->pfnLineSetup) ctx->pfnLineSetup(ctx, &in, vertices, records);
    } else if (in.bOpcode == D3DOP_POINT) {
        if (ctx->bLinesPointsOn == 1 && ctx->pfnPointSetup) ctx->pfnPointSetup(ctx, &in, vertices, records);
    }
    return DDHAL_DRIVER_HANDLED;
}

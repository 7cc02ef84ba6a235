/*
 * Draws DirectDraw blits by writing rectangles to the card's registers. HalBlt checks the request,
 * fills the shared gBltJob and runs a copy, a colour-keyed copy or a fill, which read their
 * surfaces and offsets from that job. Each drawing routine claims the chip, waits for queue room,
 * writes its registers and sends the render command last. The blit mode kept in gpSharedData
 * records which setup the chip holds, so a run of like blits can skip it; code that disturbs those
 * registers must invalidate the mode.
 */
#include "carddriver/blitter.h"
#include "carddriver/chipfifo.h"
#include "carddriver/chipowner.h"
#include "carddriver/driverglobals.h"
#include "carddriver/flip.h"
#include "carddriver/texhandles.h"

BltJob gBltJob;

// Rows must stay in ascending order of low, because the search stops at the first one above the
// width. The steps are uneven: 480 falls in the row of 448.
const BltWidthRow BltWidthTable[kBltWidthRows] = {
    {32, 0x001},   {64, 0x009},   {96, 0x049},  {128, 0x04A}, {160, 0x052},  {192, 0x092},  {224, 0x053},
    {256, 0x093},  {288, 0x05B},  {320, 0x09B}, {352, 0x054}, {384, 0x0DB},  {416, 0x05C},  {448, 0x09C},
    {512, 0x0DC},  {544, 0x064},  {576, 0x0A4}, {608, 0x055}, {640, 0x0E4},  {672, 0x05D},  {704, 0x09D},
    {768, 0x124},  {800, 0x065},  {832, 0x0A5}, {896, 0x0E5}, {1024, 0x125}, {1056, 0x06D}, {1088, 0x0AD},
    {1152, 0x0ED}, {1280, 0x12D}, {1536, 0x16D}};

void ResetBltJob() {
    gBltJob = BltJob{};
}

namespace {

// The row whose range holds the width; -1 below the first.
int WidthRow(DWORD width) {
    int row = -1;
    // A width of 700 stops at the row of 672, and anything above 1536 stays on the last row.
    for (int i = 0; i < kBltWidthRows && BltWidthTable[i].low <= width; i++) row = i;
    return row;
}

DWORD& BlitMode() {
    return gpSharedData->adwBlitState[kBlitStateBlitMode];
}
DWORD& BlitRegsReady() {
    return gpSharedData->adwBlitState[kBlitStateRegsReady];
}

// Put does not ask for queue room itself: callers first pass WaitChipFifo at least the number of
// writes that follow, so adding a Put means checking that count.
void Put(int tag, DWORD value) {
    WriteCoreRegister(tag, value);
}

DWORD DisplayBits() {
    return gpSharedData->ddHalInfo.vmiData.ddpfDisplay.dwRGBBitCount;
}
// A surface with a format of its own uses its bit count.
DWORD SurfaceBits(const DDRAWI_DDRAWSURFACE_GBL* gbl) {
    return (gbl->dwGlobalFlags & DDRAWISURFGBL_OWNFORMAT) ? gbl->ddpfSurface.dwRGBBitCount : DisplayBits();
}

// Pixel size terms: s (bytes per pixel as a shift), w (pixels per word as a shift), m (pixels per word - 1).
struct PixelTerms {
    DWORD s, w, m;
};
// 8 bits give s 0, w 2, m 3; 16 bits give 1, 1, 1; 32 bits give 2, 0, 0.
PixelTerms Terms(DWORD bits) {
    DWORD s = bits / 16;
    if (s > 2) s = 2;
    return {s, 2 - s, 3u >> s};
}

// Fills a 32-bit word with the pixel: 8-bit 0x5A becomes 0x5A5A5A5A. The colour must have no bits
// above its own depth, or the OR would mix them into the neighbouring pixels.
DWORD Replicate(DWORD colour, DWORD s) {
    if (s == 0) colour |= colour << 8;
    if (s <= 1) colour |= colour << 16;
    return colour;
}

// Tags 0, 2, 42, 4 and 6 of a rectangle walked in word columns.
void PutWordColumns(const RECT& r, const PixelTerms& t, DWORD extra) {
    // The left edge rounds down to a word and the right edge up, and the pixel clip trims the
    // surplus. At 16 bits, pixels 5 to 11 give word columns 2 to 6, which cover pixels 4 to 11.
    Put(kTagLongEdgeX, (DWORD(r.left) >> t.w) << 16);
    Put(kTagShortEdgeX, (((DWORD(r.right) + t.m) >> t.w) + extra) << 16);
    Put(kTagPixelClip, DWORD(r.left) << 16 | DWORD(r.right));
    Put(kTagStartLine, DWORD(r.top) << 16);
    Put(kTagFirstHalfLines, gBltJob.destHeight);
}
// Tags 0, 2, 4 and 6 of a rectangle walked in pixels.
void PutPixelColumns(const RECT& r) {
    Put(kTagLongEdgeX, DWORD(r.left) << 16);
    Put(kTagShortEdgeX, DWORD(r.right) << 16);
    Put(kTagStartLine, DWORD(r.top) << 16);
    // The height comes from the job, not from r, so r has to be the job's destination rectangle.
    Put(kTagFirstHalfLines, gBltJob.destHeight);
}

bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

DWORD GetBltWidthCode(DWORD width) {
    int row = WidthRow(width);
    return row < 0 ? 0 : BltWidthTable[row].code;
}
DWORD RoundBltWidth(DWORD width) {
    int row = WidthRow(width);
    return row < 0 ? 0 : BltWidthTable[row].low;
}

void InitBlitRegisters() {
    WaitChipFifo(8);
    for (int tag : {338, 305, 308, 304, 272, 280, 252}) Put(tag, 0);
    WaitChipFifo(7);
    Put(kTagAlphaBlend, 0);
    Put(kTagColorKeyMode, 3);
    Put(113, 0);
    Put(116, 0);
    Put(118, 0x100000);
    Put(114, 0x100000);
    Put(117, 0);
    WaitChipFifo(2);
    Put(kTagColorWrite, CW_ON);
    Put(kTagBlitOp, BLT_OP_COPY);
    WaitChipFifo(3);
    Put(kTagLongEdgeStep, 0);
    Put(kTagShortEdgeStep, 0);
    Put(kTagLineYStep, kLineStepDown);
}

// When SwitchChipOwner returns 0, the registers and the remembered mode are left alone. Otherwise
// the mode is dropped, so the next blit writes its setup again; the base registers are written
// only while the ready flag is clear.
int ClaimChipFor2D() {
    if (!SwitchChipOwner(OWNER_DDRAW2D)) return 0;
    if (!BlitRegsReady()) {
        InitBlitRegisters();
        BlitRegsReady() = 1;
    }
    BlitMode() = BLIT_MODE_INVALID;
    return 1;
}

void BlitCopy() {
    const BltJob& j = gBltJob;
    const RECT& d = j.data->rDest;
    const RECT& r = j.data->rSrc;
    const PixelTerms t = Terms(DisplayBits());
    const DWORD pitch = DWORD(j.destGbl->lPitch) >> t.s;
    const DWORD extra = ((DWORD(r.right) & t.m) || (DWORD(d.right) & t.m)) ? 1 : 0;
    // The distance between the two left edges within a word, modulo 8: at 8 bits, a destination
    // left of 5 and a source left of 3 give 1 - 3 = -2, kept as 6.
    const DWORD align = ((DWORD(d.left) & t.m) - (DWORD(r.left) & t.m)) & 7;
    // Each offset is taken to pixels on its own, so a source below the destination gives a negative
    // difference rather than a shifted wrap-around.
    const DWORD delta = (DWORD(r.top) - DWORD(d.top)) * pitch +
                        ((j.srcOffset >> t.s) - (j.destOffset >> t.s)) - (DWORD(d.left) & ~t.m) +
                        (DWORD(r.left) & ~t.m);
    // The claim has to precede the mode test, since it may invalidate the mode.
    ClaimChipFor2D();
    if (BlitMode() != BLIT_MODE_COPY) {
        WaitChipFifo(5);
        for (int tag : {112, 208, 206, 259, 261}) Put(tag, 0);
        BlitMode() = BLIT_MODE_COPY;
    }
    WaitChipFifo(10);
    Put(kTagBlitPixelSize, t.s);
    Put(kTagBlitBase, j.destOffset >> t.s);
    Put(kTagTargetPitch, GetBltWidthCode(pitch) | align << BP_ALIGN_SHIFT | 0x80200);
    Put(kTagBlitSource, delta);
    PutWordColumns(d, t, extra);
    Put(kTagRenderCommand, RC_TRIANGLE);
}

// Draws the source as a texture, so source and destination may differ in pitch and depth, unlike
// in BlitCopy.
void BlitCopyKeyed() {
    const BltJob& j = gBltJob;
    const RECT& d = j.data->rDest;
    const RECT& r = j.data->rSrc;
    ClaimChipFor2D();
    if (BlitMode() != BLIT_MODE_KEYED) {
        WaitChipFifo(6);
        Put(kTagTextureMode, TXM_ON);
        Put(kTagTexBlend, 7);
        Put(kTagTexAddress, 0x15401);
        BlitMode() = BLIT_MODE_KEYED;
        Put(kTagBlitOp, BLT_OP_COPY);
        // PutPixelColumns does not write the clip, so the edges left by an earlier word-column
        // blit are cleared here.
        Put(kTagPixelClip, 0);
    }
    const DWORD sd = Terms(SurfaceBits(j.destGbl)).s, ss = Terms(SurfaceBits(j.srcGbl)).s;
    WaitChipFifo(1);
    Put(kTagDither, sd == 0 ? KD_8 : sd == 1 ? KD_16 : KD_32);
    const DWORD destPixels = j.destOffset >> sd;
    const DWORD sp = DWORD(j.srcGbl->lPitch) >> ss;
    // The chip matches keys in the 8:8:8 layout the texture path sends; an 8-bit source on its index.
    DWORD key = j.colorKey;
    if (ss == 1) {
        SurfaceHwInfo format{};
        format.dwDepthCode = 1;
        key = ConvertColorKey(key, format);
    }
    WaitChipFifo(12);
    Put(kTagTexPitch, GetBltWidthCode(sp) | ss << TXP_DEPTH_SHIFT);
    Put(kTagTexelFormat, ss == 0 ? TEXEL_INDEX8 : ss == 1 ? TEXEL_555 : TEXEL_8888);
    Put(kTagColorKey, key);
    Put(kTagTexelBase, sp * DWORD(r.top) + (j.srcOffset >> ss) + DWORD(r.left));
    // RoundBltWidth rounds down to a table width, and this carries the remainder: a pitch of 700
    // pixels leaves 700 - 672 = 28, a pitch in the table leaves 0.
    Put(kTagTexSStepLine, (sp - RoundBltWidth(sp)) << 20);
    Put(kTagBlitBase, destPixels);
    Put(kTagTargetPitch, GetBltWidthCode(DWORD(j.destGbl->lPitch) >> sd));
    PutPixelColumns(d);
    Put(kTagRenderCommand, RC_TEXTURE | RC_TRIANGLE);
}

void BlitFill(DWORD colour) {
    const BltJob& j = gBltJob;
    const RECT& d = j.data->rDest;
    const PixelTerms t = Terms(SurfaceBits(j.destGbl));
    const DWORD pitch = DWORD(j.destGbl->lPitch) >> t.s;
    // Destinations from the boundary upwards are filled in word columns; those below it take the
    // direct fill in exact pixels.
    if (j.destOffset >= gpSharedData->dwFillBoundary) {
        const DWORD extra = (DWORD(d.right) & t.m) ? 1 : 0;
        const DWORD align = (DWORD(d.left) & t.m) & 7;
        ClaimChipFor2D();
        if (BlitMode() != BLIT_MODE_FILL) {
            WaitChipFifo(1);
            Put(kTagBlitOp, BLT_OP_FILL);
            BlitMode() = BLIT_MODE_FILL;
        }
        WaitChipFifo(11);
        Put(kTagBlitColor, Replicate(colour, t.s));
        Put(kTagBlitBase, j.destOffset >> t.s);
        Put(kTagTargetPitch, GetBltWidthCode(pitch) | align << BP_ALIGN_SHIFT | 0x80000);
        PutWordColumns(d, t, extra);
        Put(kTagRenderCommand, RC_TRIANGLE);
        return;
    }
    ClaimChipFor2D();
    WaitChipFifo(2);
    Put(kTagPixelClip, 0);
    Put(kTagBlitOp, BLT_OP_COPY);
    // The direct fill changes the clip and the blit operation that the remembered modes rely on,
    // so the next blit must not skip its setup.
    BlitMode() = BLIT_MODE_INVALID;
    WaitChipFifo(8);
    Put(kTagDirectColor, Replicate(colour, t.s));
    Put(kTagBlitBase, j.destOffset >> t.s);
    Put(kTagTargetPitch, GetBltWidthCode(pitch));
    PutPixelColumns(d);
    Put(kTagRenderCommand, t.w << 4 | RC_DIRECT_FILL | RC_TRIANGLE);
}

DWORD WINAPI HalBlt(void* data) {
    auto* b = static_cast<DDHAL_BLTDATA*>(data);
    BltJob& j = gBltJob;
    // Clearing the job keeps the source surface and key of an earlier blit out of this one.
    j = BltJob{};
    j.data = b;
    j.destLcl = b->lpDDDestSurface;
    j.destGbl = j.destLcl->lpGbl;
    HRESULT busy = CheckFlipPending(j.destGbl->fpVidMem);
    if (busy != DD_OK) {
        // The call counts as handled but carries the busy result, and nothing has been drawn.
        b->ddRVal = busy;
        return DDHAL_DRIVER_HANDLED;
    }
    const DWORD base = gpSharedData->dwFrameBufferBase;
    j.destOffset = j.destGbl->fpVidMem - base;
    j.destWidth = DWORD(b->rDest.right - b->rDest.left);
    j.destHeight = DWORD(b->rDest.bottom - b->rDest.top);

    enum { kNone, kCopy, kKeyed, kFill } run = kNone;
    // The raster operation is tested first, so it wins when a colour fill is flagged as well.
    if (b->dwFlags & DDBLT_ROP) {
        const DWORD rop = b->bltFX.dwROP;
        if (rop == SRCCOPY) {
            if (!b->lpDDSrcSurface) return DDHAL_DRIVER_NOTHANDLED;
            j.srcLcl = b->lpDDSrcSurface;
            j.srcGbl = j.srcLcl->lpGbl;
            j.srcOffset = j.srcGbl->fpVidMem - base;
            j.srcWidth = DWORD(b->rSrc.right - b->rSrc.left);
            j.srcHeight = DWORD(b->rSrc.bottom - b->rSrc.top);
            if (b->dwFlags & DDBLT_KEYSRCOVERRIDE) {
                j.colorKey = b->bltFX.ddckSrcColorkey.dwColorSpaceLowValue;
                run = kKeyed;
            } else {
                // The copy walks both surfaces with the destination's pitch.
                if (j.srcGbl->lPitch != j.destGbl->lPitch) return DDHAL_DRIVER_NOTHANDLED;
                run = kCopy;
            }
        } else if (rop == BLACKNESS) {
            j.fillColor = 0;
            run = kFill;
        } else if (rop == WHITENESS) {
            // The card advertises WHITENESS, so it is drawn: a fill of all ones in the surface's depth.
            const DWORD bits = SurfaceBits(j.destGbl);
            // 16 bits give 0xFFFF. 32 bits are taken apart because shifting a 32-bit value by its
            // full width is undefined.
            j.fillColor = bits >= 32 ? 0xFFFFFFFF : (1u << bits) - 1;
            run = kFill;
        } else {
            // A raster operation the card cannot draw goes back to DirectDraw, which can emulate it or
            // fail the call: answering DD_OK would report a blit done that never was.
            return DDHAL_DRIVER_NOTHANDLED;
        }
    } else if (b->dwFlags & DDBLT_COLORFILL) {
        j.fillColor = b->bltFX.dwFillColor;
        run = kFill;
    } else {
        return DDHAL_DRIVER_NOTHANDLED;
    }

    // An empty or inverted rectangle draws nothing yet reports success; its wrapped width and
    // height never reach the chip.
    const bool drawn = !Empty(b->rDest);
    if (drawn) {
        if (run == kCopy) BlitCopy();
        if (run == kKeyed) BlitCopyKeyed();
        if (run == kFill) BlitFill(j.fillColor);
        if (b->dwFlags & DDBLT_WAIT) SyncChip();
    }
    b->ddRVal = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

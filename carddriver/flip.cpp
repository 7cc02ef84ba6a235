/*
 * Programs page flips and decides from the beam position and the performance counter whether the
 * last one has taken effect. HalFlip records the time, the scan line and the surface going off
 * screen; CheckFlipPending weighs them against the present for the flip, lock and status
 * callbacks. The frame period it relies on is measured by CalibrateRefresh, which runs when the
 * shared record asks for it. Every beam wait has a spin limit.
 */
#include "carddriver/flip.h"
#include "carddriver/chipfifo.h"
#include "carddriver/chipowner.h"
#include "carddriver/driverglobals.h"

BOOL gbFlipPending = FALSE;
DWORD gdwFlipSurface = 0;
LARGE_INTEGER gliFlipTime = {};
DWORD gdwFlipLine = 0;
DWORD gdwFramePeriod = 0;
BOOL gbTargetMoved = FALSE;

namespace {

constexpr DWORD kFlipFifoEntries = 16;

struct Beam {
    bool blank;
    // Valid only outside the blank, where it is at least 1; inside, the subtraction gives 0 or
    // wraps.
    DWORD scanLine;
};
Beam ReadBeam() {
    const DWORD start = ReadChipRegister(dwVideoStartLine), line = ReadChipRegister(dwVideoLine);
    return {start >= line, line - start};
}

// Spins while the beam is (blank) or is not (display area) in the vertical blank; answers 0 when the
// beam never left that state, so a stopped beam cannot hang the caller.
int WaitWhileBlank(bool blank) {
    for (DWORD spins = 0; spins < kChipSpinLimit; spins++)
        if (ReadBeam().blank != blank) return 1;
    return 0;
}

// The low half is enough for intervals: unsigned subtraction stays right across a wrap while the
// true distance is under 2^32 ticks.
DWORD CounterLow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.u.LowPart;
}

bool FifoNearlyFull() {
    return ReadChipRegister(dwInFifoFree) < kFlipFifoEntries;
}

void RecalibrateIfAsked() {
    if (!gpSharedData->bRecalibrate) return;
    // The request is cleared only after measuring, so one DriverInit costs one calibration.
    CalibrateRefresh();
    gpSharedData->bRecalibrate = 0;
}

} // namespace

void ClearTargetMoved() {
    gbTargetMoved = FALSE;
}

void ResetFlipState() {
    gbFlipPending = FALSE;
    gdwFlipSurface = 0;
    gliFlipTime.QuadPart = 0;
    gdwFlipLine = 0;
    gdwFramePeriod = 0;
    gbTargetMoved = FALSE;
}

void CalibrateRefresh() {
    gdwFlipSurface = 0;
    gliFlipTime.QuadPart = 0;
    gdwFramePeriod = 0;
    gbFlipPending = FALSE;
    gdwFlipLine = 0;
    HANDLE self = GetCurrentProcess();
    const DWORD priority = GetPriorityClass(self);
    // Raised so other threads are less likely to stretch the measured frames; the old class is
    // restored before either exit.
    SetPriorityClass(self, REALTIME_PRIORITY_CLASS);
    // Lines the start up with the beginning of a blank, so the loop below counts 20 whole frames.
    int seen = WaitWhileBlank(true) && WaitWhileBlank(false);
    const DWORD t1 = CounterLow();
    for (int frame = 0; frame < 20 && seen; frame++) seen = WaitWhileBlank(true) && WaitWhileBlank(false);
    const DWORD t2 = CounterLow();
    SetPriorityClass(self, priority);
    if (!seen) {
        gdwFramePeriod = kFallbackFramePeriod;
        OutputDebugStringA("ZKHAL: the beam did not come round; frame period set to 1/60 s\n");
        return;
    }
    // Adding half the divisor rounds to nearest: 1009 ticks give 50 and 1010 give 51.
    gdwFramePeriod = (t2 - t1 + 10) / 20;
}

HRESULT CheckFlipPending(DWORD surface) {
    RecalibrateIfAsked();
    if (!gbFlipPending) return DD_OK;
    // Only the surface that was on screen before the flip is held back; others are free at once.
    if (surface && surface != gdwFlipSurface) return DD_OK;
    const Beam beam = ReadBeam();
    bool done = !beam.blank && beam.scanLine < gdwFlipLine;
    if (!done) done = CounterLow() - gliFlipTime.u.LowPart > gdwFramePeriod;
    if (!done) return DDERR_WASSTILLDRAWING;
    gbFlipPending = FALSE;
    return DD_OK;
}

DWORD WINAPI HalFlip(void* data) {
    auto* d = static_cast<DDHAL_FLIPDATA*>(data);
    HRESULT busy = CheckFlipPending(0);
    if (busy == DD_OK && FifoNearlyFull()) busy = DDERR_WASSTILLDRAWING;
    if (busy != DD_OK) {
        d->ddRVal = busy;
        return DDHAL_DRIVER_HANDLED;
    }
    // Depth and unit come from the 16-bit driver: outside 8..32 bits, or a unit of 0, there is no
    // screen base to write.
    const SharedDriverData* sd = gpSharedData;
    const DWORD bpp = sd->wDisplayBpp, unit = sd->dwScreenBaseUnit;
    if (bpp < 8 || bpp > 32 || unit == 0) {
        d->ddRVal = DDERR_UNSUPPORTED;
        return DDHAL_DRIVER_HANDLED;
    }
    // Set only after the refusals above, so a flip that was not made leaves the target alone.
    gbTargetMoved = TRUE;
    const DWORD offset = d->lpSurfTarg->lpGbl->fpVidMem - sd->dwFrameBufferBase;
    // Bytes become pixels, then units of dwords. At 16 bits with a unit of 8, offset 1048576 is
    // 524288 pixels, divided by 16 gives 32768. The depth check above keeps both divisors from
    // being 0.
    ChipWrite32(ChipRegisterAddress(dwScreenBase), offset / (bpp / 8) / (unit * (32 / bpp)));
    QueryPerformanceCounter(&gliFlipTime);
    gbFlipPending = TRUE;
    gdwFlipSurface = d->lpSurfCurr->lpGbl->fpVidMem;
    const Beam beam = ReadBeam();
    gdwFlipLine = beam.blank ? 0 : beam.scanLine;
    d->ddRVal = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD WINAPI HalGetFlipStatus(void* data) {
    auto* d = static_cast<DDHAL_GETFLIPSTATUSDATA*>(data);
    d->ddRVal = CheckFlipPending(0);
    // Applies the same queue test as HalFlip, so a flip that would be refused is not announced as
    // possible.
    if ((d->dwFlags & DDGFS_CANFLIP) && d->ddRVal == DD_OK && FifoNearlyFull())
        d->ddRVal = DDERR_WASSTILLDRAWING;
    return DDHAL_DRIVER_HANDLED;
}

DWORD WINAPI HalGetBltStatus(void* data) {
    auto* d = static_cast<DDHAL_GETBLTSTATUSDATA*>(data);
    if (d->dwFlags & DDGBS_CANBLT)
        d->ddRVal = CheckFlipPending(d->lpDDSurface->lpGbl->fpVidMem);
    else
        d->ddRVal = FifoNearlyFull() ? DDERR_WASSTILLDRAWING : DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD WINAPI HalLock(void* data) {
    auto* d = static_cast<DDHAL_LOCKDATA*>(data);
    RecalibrateIfAsked();
    if (CheckFlipPending(d->lpDDSurface->lpGbl->fpVidMem) != DD_OK || FifoNearlyFull()) {
        d->ddRVal = DDERR_WASSTILLDRAWING;
        return DDHAL_DRIVER_HANDLED;
    }
    // The chip is synchronised only when the display driver does not already own it. The lock
    // itself is then left to DirectDraw.
    if (gpSharedData->dwChipOwner != OWNER_DISPLAY) SyncChip();
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD WINAPI HalWaitForVerticalBlank(void* data) {
    auto* d = static_cast<DDHAL_WAITFORVERTICALBLANKDATA*>(data);
    switch (d->dwFlags) {
    case DDWAITVB_BLOCKBEGIN:
        // A caller already inside a blank waits for the next one to begin. If the first wait runs
        // out the second is skipped, and DD_OK is still answered.
        if (WaitWhileBlank(true)) WaitWhileBlank(false);
        break;
    case DDWAITVB_BLOCKEND: {
        int seen = ReadBeam().blank ? 1 : WaitWhileBlank(false);
        // Only a blank seen to end ends a pending flip.
        if (seen && WaitWhileBlank(true)) gbFlipPending = FALSE;
        break;
    }
    case DDWAITVB_I_TESTVB:
        d->bIsInVB = ReadBeam().blank ? 1 : 0;
        break;
    default:
        return DDHAL_DRIVER_NOTHANDLED;
    }
    d->ddRVal = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD WINAPI HalGetScanLine(void* data) {
    auto* d = static_cast<DDHAL_GETSCANLINEDATA*>(data);
    const Beam beam = ReadBeam();
    if (beam.blank) {
        d->ddRVal = DDERR_VERTICALBLANKINPROGRESS;
    } else {
        d->dwScanLine = beam.scanLine;
        d->ddRVal = DD_OK;
    }
    return DDHAL_DRIVER_HANDLED;
}

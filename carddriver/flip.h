// Page flips and the beam: a flip is one write of the screen base, which the chip takes at the next
// vertical blank. The chip cannot say when that happened, so a flip counts as pending until the beam
// has come round above the line it was made at or one measured frame period has passed. Flip, Lock and
// the status callbacks never wait: a busy chip or pending flip answers DDERR_WASSTILLDRAWING.
#pragma once
#include "platform/ddk.h"

extern BOOL gbFlipPending;
extern DWORD gdwFlipSurface; // fpVidMem of the surface that was shown when the last flip was made
extern LARGE_INTEGER gliFlipTime;
extern DWORD gdwFlipLine; // scan line of the last flip, 0 when it was made in the blank
extern DWORD gdwFramePeriod;
// Set by a flip: the render target moved, so the next primitive sends the target base first.
extern BOOL gbTargetMoved;
void ClearTargetMoved();
void ResetFlipState(); // no flip pending, no frame period measured, the target where it was

// One sixtieth of a second, for a beam that never came round while the frame was measured.
constexpr DWORD kFallbackFramePeriod = 19886;

HRESULT CheckFlipPending(DWORD surface); // DD_OK or DDERR_WASSTILLDRAWING; 0: any surface
void CalibrateRefresh();

DWORD WINAPI HalFlip(void* data);
DWORD WINAPI HalGetFlipStatus(void* data);
DWORD WINAPI HalGetBltStatus(void* data);
DWORD WINAPI HalLock(void* data);
DWORD WINAPI HalWaitForVerticalBlank(void* data);
DWORD WINAPI HalGetScanLine(void* data);

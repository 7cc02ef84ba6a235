// The DirectDraw callbacks the driver registers besides the surface callbacks: blits, flips, locks and
// timing. Until those parts of the driver are here each answers DDHAL_DRIVER_NOTHANDLED, so DirectDraw
// does the work itself.
#pragma once
#include "platform/ddk.h"

DWORD WINAPI HalWaitForVerticalBlank(void* data);
DWORD WINAPI HalGetScanLine(void* data);
DWORD WINAPI HalFlip(void* data);
DWORD WINAPI HalLock(void* data);
DWORD WINAPI HalGetBltStatus(void* data);
DWORD WINAPI HalGetFlipStatus(void* data);

// No flip is ever pending while Flip is left to DirectDraw: DD_OK.
HRESULT CheckFlipPending(DWORD surface);

// Set by Flip: the render target moved, so the next primitive sends the target base again.
extern BOOL gbTargetMoved;

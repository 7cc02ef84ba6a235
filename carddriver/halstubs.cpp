/*
 * Declines each callback with DDHAL_DRIVER_NOTHANDLED without touching the caller's data, while
 * CheckFlipPending answers DD_OK for any surface and gbTargetMoved starts out false.
 */
#include "carddriver/halstubs.h"
#include "platform/ddk.h"

BOOL gbTargetMoved = FALSE;

DWORD WINAPI HalWaitForVerticalBlank(void* data) {
    return DDHAL_DRIVER_NOTHANDLED;
}
DWORD WINAPI HalGetScanLine(void* data) {
    return DDHAL_DRIVER_NOTHANDLED;
}
DWORD WINAPI HalFlip(void* data) {
    return DDHAL_DRIVER_NOTHANDLED;
}
DWORD WINAPI HalLock(void* data) {
    return DDHAL_DRIVER_NOTHANDLED;
}
HRESULT CheckFlipPending(DWORD surface) {
    return DD_OK;
}
DWORD WINAPI HalGetBltStatus(void* data) {
    return DDHAL_DRIVER_NOTHANDLED;
}
DWORD WINAPI HalGetFlipStatus(void* data) {
    return DDHAL_DRIVER_NOTHANDLED;
}

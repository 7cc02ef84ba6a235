/*
 * Holds the pointers and counters the other modules work from and owns the driver heap.
 * AttachSharedData must succeed before SetUpRegistration, which reads the display format and both
 * base addresses through the attached record.
 */
#include "carddriver/driverglobals.h"

SharedDriverData* gpSharedData = nullptr;
BYTE* gpChipRegisters = nullptr;
BYTE* gpFrameBuffer = nullptr;
DDPIXELFORMAT* gpDisplayFormat = nullptr;
HANDLE ghDriverHeap = nullptr;
BOOL gbDriverHeapReady = FALSE;
HINSTANCE gDriverInstance = nullptr;
DWORD gRegistrationEpoch = 0;

void SetDriverInstance(HINSTANCE instance) {
    gDriverInstance = instance;
}

void ResetDriverGlobals() {
    if (ghDriverHeap) HeapDestroy(ghDriverHeap);
    ghDriverHeap = nullptr;
    gbDriverHeapReady = FALSE;
    gpSharedData = nullptr;
    gpChipRegisters = nullptr;
    gpFrameBuffer = nullptr;
    gpDisplayFormat = nullptr;
    gDriverInstance = nullptr;
    gRegistrationEpoch = 0;
}

SharedDriverData* AttachSharedData(DWORD segmentedShared) {
    // A failed mapping also replaces an earlier good pointer with null.
    gpSharedData = static_cast<SharedDriverData*>(MapSLFix(segmentedShared));
    return gpSharedData;
}

int SetUpRegistration() {
    // Counted before the heap is tried, so a registration without a heap still gets a new epoch.
    gRegistrationEpoch++;
    // A heap that could not be made is tried again on the next DriverInit rather than never.
    if (!gbDriverHeapReady || !ghDriverHeap) {
        // The 2500 bytes are only the initial size; a maximum of 0 lets the heap grow.
        if (!ghDriverHeap) ghDriverHeap = HeapCreate(HEAP_SHARED, 2500, 0);
        gbDriverHeapReady = TRUE;
    }
    SharedDriverData* sd = gpSharedData;
    gpDisplayFormat = &sd->ddpfScreen;
    gpChipRegisters = reinterpret_cast<BYTE*>(uintptr_t(sd->dwRegisterBase));
    gpFrameBuffer = reinterpret_cast<BYTE*>(uintptr_t(sd->dwFrameBufferBase));
    return ghDriverHeap ? 1 : 0;
}

void* DriverAlloc(DWORD bytes) {
    return ghDriverHeap ? HeapAlloc(ghDriverHeap, HEAP_ZERO_MEMORY, bytes) : nullptr;
}
// Accepts null; any other block must come from the current heap.
void DriverFree(void* block) {
    if (block) HeapFree(ghDriverHeap, 0, block);
}

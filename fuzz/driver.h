// The card's driver for its fuzz targets: a 640x480 16-bit mode with ZKHAL registered, a context on
// the frame buffer with a z-buffer after it, all started for each input and stopped after it. 32-bit,
// as the driver always runs.
#pragma once
#include <cstring>

#include "carddriver/driverentry.h"
#include "fuzz/harness.h"
#include "platform/ddk.h"
#include "platform/ddk/testing.h"

inline char gFuzzModule;

// The context's handle; 0 when the card would not start (a fault of the harness).
inline DWORD FuzzStartCard() {
    DllMain(reinterpret_cast<HINSTANCE>(&gFuzzModule), DLL_PROCESS_ATTACH, nullptr);
    if (DisplayDriverStart(DriverInit, 640, 480, 16) != 1u) FuzzFail("the card does not start");
    SharedDriverData* sd = DisplayDriverShared();
    HalCallerStart(&sd->ddHalInfo);
    HalSurface* target = HalCallerCardSurface(0, 640, 480, 16, 0x200);
    HalSurface* z = HalCallerCardSurface(640 * 480 * 2, 640, 480, 16, 0x20000);
    DWORD handle = 0;
    HRESULT rval = 1;
    if (CallContextCreate(target, z, 1, &handle, &rval) != 1 || rval != DD_OK) FuzzFail("no context");
    return handle;
}

// A system-memory buffer holding exactly the bytes given, so a read past them is caught.
inline HalSurface* FuzzBuffer(const uint8_t* data, size_t size) {
    HalSurface* s = HalCallerBuffer(DWORD(size));
    if (size) std::memcpy(HalSurfaceBytes(s), data, size);
    return s;
}

// Whatever the caller sent, the chip saw nothing it could not take.
inline void FuzzStopCard(DWORD handle) {
    FUZZ_CHECK(ChipModelOverflows() == 0);
    FUZZ_CHECK(ChipModelApertureFaults() == 0);
    FUZZ_CHECK(ChipModelPixelFaults() == 0);
    HRESULT rval = 1;
    CallContextDestroy(handle, &rval);
    HalCallerStop();
    DisplayDriverStop();
}

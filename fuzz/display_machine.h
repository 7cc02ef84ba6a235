// The display machine the game-side targets open: one primary driver with a single mode on the
// DirectDraw and Direct3D stand-ins, opened through the game's own display set-up. Every open starts
// from a reset machine, so no input sees what an earlier one left.
#pragma once
#include <cstdint>

#include "fuzz/harness.h"
#include "game/engine/core/cmdline.h"
#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "platform/testing.h"

struct FuzzDisplayMode {
    int nWidth, nHeight, nBits;
    int bHardware3D;    // the driver has a 3D card's hardware device
    int32_t nOpenFlags; // as OpenDisplay takes them (DISPLAY_2D_ONLY)
};

inline void FuzzOpenDisplayMachine(const FuzzDisplayMode& mode) {
    static const int once = (FreeCommandTokens(), SplitCommandLine("c:\\game c:\\cd 0"), 0);
    (void)once;
    ResetDisplayModule();
    ResetDisplayDeviceCache();
    PlatformDDrawReset();
    PlatformD3DReset();
    PlatformDisplayMachine m = PlatformDDrawDefaultMachine();
    m.nDrivers = 0;
    PlatformAddDisplayDriver(m, "Driver 0", "drv", 1, 2u << 20, mode.bHardware3D);
    PlatformAddDisplayMode(m.aDrivers[0], mode.nWidth, mode.nHeight, mode.nBits, {60});
    PlatformDDrawConfigure(m);
    static PALETTEENTRY palette[256];
    if (OpenDisplay(palette, 0, nullptr, mode.nOpenFlags, 0, 60, 0) != 1)
        FuzzFail("the display does not open");
}

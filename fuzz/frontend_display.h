// The front end's display for the targets that feed its packs: one driver with the 640x480 8-bit
// mode, opened 2D as the front-end start opens it, and everything put back after each input.
#pragma once
#include "fuzz/harness.h"
#include "game/engine/core/cmdline.h"
#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "platform/testing.h"

inline void OpenFuzzFrontEndDisplay() {
    static const int once = (FreeCommandTokens(), SplitCommandLine("c:\\game c:\\cd 0"), 0);
    (void)once;
    ResetDisplayModule();
    ResetDisplayDeviceCache();
    PlatformDDrawReset();
    PlatformD3DReset();
    PlatformDisplayMachine m = PlatformDDrawDefaultMachine();
    m.nDrivers = 0;
    PlatformAddDisplayDriver(m, "Driver 0", "drv", 1, 2u << 20, 0);
    PlatformAddDisplayMode(m.aDrivers[0], 640, 480, 8, {60});
    PlatformDDrawConfigure(m);
    static PALETTEENTRY palette[256];
    if (OpenDisplay(palette, 0, nullptr, DISPLAY_2D_ONLY, 0, 60, 0) != 1)
        FuzzFail("the display does not open");
}

inline void CloseFuzzFrontEndDisplay() {
    UnwindAllCleanups();
    ResetDisplayModule();
    PlatformDDrawReset();
    FuzzCheckGameClean();
}

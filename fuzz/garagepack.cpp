// The garage pack: the input is FE\IMAGES\GAR1.BFP of the installation folder, read as the front
// end's start builds the garage strip from it (columns 0-8) on a 640x480 8-bit display. Any file is
// read or refused, and leaves nothing.
#include "fuzz/harness.h"
#include "game/engine/core/cmdline.h"
#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "game/frontend/garage.h"
#include "platform/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("garagepack", 4 << 20);
    static const int once = (FreeCommandTokens(), SplitCommandLine("c:\\game c:\\cd 0"), 0);
    (void)once;
    FuzzPut(root + "/game/FE/IMAGES/GAR1.BFP", data, size);
    ResetDisplayModule();
    ResetDisplayDeviceCache();
    PlatformDDrawReset();
    PlatformDisplayMachine m = PlatformDDrawDefaultMachine();
    m.nDrivers = 0;
    PlatformAddDisplayDriver(m, "Driver 0", "drv", 1, 2u << 20, 0);
    PlatformAddDisplayMode(m.aDrivers[0], 640, 480, 8, {60});
    PlatformDDrawConfigure(m);
    static PALETTEENTRY palette[256];
    if (OpenDisplay(palette, 0, nullptr, DISPLAY_2D_ONLY, 0, 60, 0) != 1)
        FuzzFail("the display does not open");
    ResetCarSelect();
    FuzzGuard([&] { CreateGarageSurfaces(); });
    ReleaseGarageSurfaces();
    UnwindAllCleanups();
    ResetDisplayModule();
    PlatformDDrawReset();
    FuzzCheckGameClean();
    return 0;
}

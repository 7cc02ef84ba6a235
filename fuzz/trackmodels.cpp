// The track-model pack: the input is DATA\LILTRAX.BFP of the CD folder, read as the front end's start
// converts its ten models into the preview scene on a 640x480 8-bit display with Direct3D. Any file
// is converted or refused, and leaves nothing.
#include "fuzz/harness.h"
#include "game/engine/core/cmdline.h"
#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/render/renderersetup.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/textures.h"
#include "game/frontend/trackselect.h"
#include "platform/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("trackmodels", 8 << 20);
    static const int once = (FreeCommandTokens(), SplitCommandLine("c:\\game c:\\cd 0"), 0);
    (void)once;
    FuzzPut(root + "/cd/DATA/LILTRAX.BFP", data, size);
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
    InitRenderer3D();
    ResetTrackSelect();
    FuzzGuard([&] {
        CreateSceneRoot();
        CreateTexturePalettes(2);
        if (LoadTrackModels()) PlaceTrackModels();
    });
    UnwindAllCleanups();
    ResetDisplayModule();
    PlatformDDrawReset();
    FuzzCheckGameClean();
    return 0;
}

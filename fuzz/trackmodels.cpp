// The track-model pack: the input is DATA\LILTRAX.BFP of the CD folder, read as the front end's start
// converts its ten models into the preview scene on a 640x480 8-bit display with Direct3D. Any file
// is converted or refused, and leaves nothing.
#include "fuzz/frontend_display.h"
#include "game/engine/render/renderersetup.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/textures.h"
#include "game/frontend/trackselect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("trackmodels", 8 << 20);
    FuzzPut(root + "/cd/DATA/LILTRAX.BFP", data, size);
    OpenFuzzFrontEndDisplay();
    InitRenderer3D();
    ResetTrackSelect();
    FuzzGuard([&] {
        CreateSceneRoot();
        CreateTexturePalettes(2);
        if (LoadTrackModels()) PlaceTrackModels();
    });
    CloseFuzzFrontEndDisplay();
    return 0;
}

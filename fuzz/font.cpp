// Font files, as the race and the front end load them from the CD folder: the first byte chooses a
// blit font (even) or an overlay font (odd); the rest is the file. A font that loads is measured and
// drawn through both line-breaking forms.
#include <string>

#include "fuzz/race_machine.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/overlays.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/render/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string root = FuzzGameSetUp("font", 4 << 20);
    FuzzOpenRace("font", 4 << 20);
    FuzzPut(root + "/cd/FUZZ.FNT", data + 1, size - 1);
    FuzzGuard([&] {
        CreateBlitFontBank(1);
        CreateOverlayFontBank(1);
        InitOverlayQueues();
        Font* font = nullptr;
        const bool overlay = data[0] & 1;
        if (!(overlay ? LoadOverlayFontFile(&font, "FUZZ.FNT") : LoadBlitFontFile(&font, "FUZZ.FNT")) ||
            !font)
            return;
        static const char kText[] = "AB 09^Z_? THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789";
        EnableKerning();
        if (overlay) {
            DrawOverlayText(-1, 1000, kText, font, nullptr, 1);
            DrawOverlayPass();
        } else {
            SurfaceRecord* target = CreateSurfaceRecord(64, 32, 16, SURFACE_SYSTEM);
            DrawBlitText(-1, 0, kText, font, target, 300);
            DrawBlitTextFitted(0, 40, 0, kText, font, font, target, 300, 3);
        }
        DisableKerning();
    });
    FuzzCloseRace();
    return 0;
}

// Palette files: any file loads into 256 entries or is refused with the file error.
#include "fuzz/harness.h"
#include "game/engine/display/display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("palette", 1 << 20);
    FuzzPut(root + "/cd/FUZZ.PAL", data, size);
    PALETTEENTRY palette[256] = {};
    FuzzGuard([&] { LoadPaletteFile("FUZZ.PAL", palette); });
    FuzzCheckGameClean();
    return 0;
}

// The restore caches on drive C: a sound picture and an alpha texture are loaded with the caches on,
// then the first byte chooses which cache file the rest of the input replaces (even the pictures',
// odd the alpha textures') before the race is restored from it. Whatever the file holds, the
// rebuild stays inside its surfaces.
#include <vector>

#include "fuzz/race_machine.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/display/texturecache.h"
#include "game/engine/render/textures.h"
#include "tools/makedisc/bmpwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzOpenRace("restorecache", 4 << 20);
    static const std::vector<uint8_t> picture = EncodeBmp(MakeBmpPicture(
        32, 16, 8, {0x102030, 0xA0B0C0, 0xFF00FF}, [](int x, int y) { return uint32_t((x ^ y) % 3); }));
    static const BmpAlphaPair pair =
        EncodeBmpAlphaPair(16, 16, std::vector<uint32_t>(256, 0x4080C0), std::vector<uint8_t>(256, 0x80));
    const std::string root = FuzzGameSetUp("restorecache", 4 << 20);
    FuzzGuard([&] {
        EnableRestoreCache(1);
        LoadSurfaceFromBmp(nullptr, picture.data(), uint32_t(picture.size()), BMP_CREATE | BMP_CREATE_VIDEO);
        LoadTexture(picture.data(), uint32_t(picture.size()), 9);
        LoadAlphaTexture(pair.colour.data(), uint32_t(pair.colour.size()), pair.alpha.data(),
                         uint32_t(pair.alpha.size()), 16, 16);
        FuzzPut(root + (data[0] & 1 ? "/alp_cache.tmp" : "/bmp_cache.tmp"), data + 1, size - 1);
        RestoreAllTextures();
    });
    EnableRestoreCache(0);
    FuzzCloseRace();
    return 0;
}

// BMP pictures, as packs hand them over: the first byte chooses the path (0 measured and read whole,
// 1 into a new video-memory surface, 2 into an opaque texture, 3 into a system-memory surface of
// fixed size); the rest is the picture, in a block of exactly its size.
#include <vector>

#include "fuzz/race_machine.h"
#include "game/engine/display/pictures.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/render/textures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzOpenRace("bmp", 4 << 20);
    std::vector<uint8_t> picture(data + 1, data + size);
    const void* bmp = picture.empty() ? nullptr : picture.data();
    const uint32_t n = uint32_t(picture.size());
    FuzzGuard([&] {
        switch (data[0] & 3) {
        case 0: {
            BmpInfo info{};
            if (ReadBmpInfo(bmp, n, &info) && info.nWidth <= 256 && info.nHeight <= 256) {
                std::vector<uint8_t> out(size_t(info.nWidth) * size_t(info.nHeight) *
                                         size_t(info.nBits / 8 + 1));
                ReadBmpPixels(bmp, n, out.data(), info.nWidth, info.nHeight, info.nBits);
                CopyPictureColours(info);
            }
            break;
        }
        case 1:
            LoadSurfaceFromBmp(nullptr, bmp, n, BMP_CREATE | BMP_CREATE_VIDEO);
            break;
        case 2:
            LoadTexture(bmp, n, 9);
            break;
        default:
            if (SurfaceRecord* s = CreateSurfaceRecord(64, 64, 0, 0)) LoadSurfaceFromBmp(s, bmp, n, 0);
            break;
        }
    });
    FuzzCloseRace();
    return 0;
}

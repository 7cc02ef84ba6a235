/*
 * Computes the pack's pictures pixel by pixel, with no source art. SampleLowImageItems builds the
 * items in memory; WriteSampleLowImage hands them to WriteBfpPack and returns its result. The soft
 * and plain shadows share one circle, radius 32 about (32, 32), so they must change together.
 */
#include "tools/makedisc/lowimagewriter.h"

#include <cstdlib>

#include "tools/makedisc/bmpwriter.h"

std::vector<BfpItem> SampleLowImageItems() {
    // A dark round shadow, densest in the middle.
    std::vector<uint32_t> rgb(64 * 64, 0x101010);
    std::vector<uint8_t> alpha(64 * 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            const int d2 = (x - 32) * (x - 32) + (y - 32) * (y - 32);
            // Falls with the squared distance: 16 pixels out, d2 is 256 and alpha 255 - 63 = 192;
            // at 1023 it is still 1.
            alpha[size_t(y) * 64 + size_t(x)] = uint8_t(d2 >= 1024 ? 0 : 255 - d2 * 255 / 1024);
        }
    const BmpAlphaPair pair = EncodeBmpAlphaPair(64, 64, rgb, alpha);
    const BmpPicture plain = MakeBmpPicture(64, 64, 8, {0xFFFFFF, 0x202020}, [](int x, int y) {
        return uint32_t((x - 32) * (x - 32) + (y - 32) * (y - 32) < 1024);
    });
    // Strip rows: a light band with the make's number of dark marks.
    const BmpPicture strips = MakeBmpPicture(128, 128, 8, {0xE0E0E0, 0x202080}, [](int x, int y) {
        const int make = y / 16;
        // One mark more than the row's index: row 0 has one, row 7 eight, ending before x = 61.
        return uint32_t(x / 8 <= make && y % 16 >= 4 && y % 16 < 12 && x % 8 < 5);
    });
    return {{"SHADOWC", pair.colour},
            {"SHADOWA", pair.alpha},
            {"SHADOW", EncodeBmp(plain)},
            {"STRIPS", EncodeBmp(strips)}};
}

int WriteSampleLowImage(const std::string& root) {
    return WriteBfpPack(root, "cd/DATA/LOWIMAGE.BFP", SampleLowImageItems());
}

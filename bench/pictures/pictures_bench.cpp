// Picture decoding: the front end decodes a 640x480 backdrop on every screen change, and a race loads
// hundreds of textures through the same rows.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/engine/display/pictures.h"
#include "tools/makedisc/bmpwriter.h"

namespace {

// Each pixel's index is x ^ y cut to the palette's range: at (300, 5) that is 297, giving 41 with
// 256 colours and 9 with 16.
std::vector<uint8_t> Backdrop(int bits) {
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < (bits == 4 ? 16u : 256u); ++i) palette.push_back(i * 0x010203u);
    uint32_t mask = bits == 4 ? 15 : 255;
    return EncodeBmp(
        MakeBmpPicture(640, 480, bits, palette, [mask](int x, int y) { return uint32_t(x ^ y) & mask; }));
}

void BM_DecodeBackdrop(benchmark::State& state) {
    int bits = int(state.range(0)), target = int(state.range(1));
    std::vector<uint8_t> file = Backdrop(bits);
    BmpInfo info;
    if (!ReadBmpInfo(file.data(), uint32_t(file.size()), &info)) {
        state.SkipWithError("picture refused");
        return;
    }
    // The pixel table is built from gPicturePalette, so the picture's colours are copied first.
    CopyPictureColours(info);
    uint16_t table[256];
    BuildDisplayPixelTable(gPicturePalette, 6, table);
    // Bytes in a row: 640 for an 8-bit target, 1280 for a 16-bit one.
    int pitch = 640 * target / 8;
    std::vector<uint8_t> surface(size_t(pitch) * 480);
    for (auto _ : state) {
        DecodeBmpRows(info, surface.data(), pitch, 640, 480, target, table);
        benchmark::DoNotOptimize(surface.data());
    }
    // One byte is counted per pixel whatever the depths, so the runs compare as pixel rates.
    state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_DecodeBackdrop)->Args({8, 8})->Args({8, 16})->Args({4, 16});

} // namespace

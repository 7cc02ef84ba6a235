// The rasteriser at the game's own load: textured, Gouraud-shaded, Z-tested triangles into a
// 640x480 5:6:5 target, and the clear of colour and Z that starts every frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/d3d/raster.h"
#include "platform/d3d/records.h"

namespace {

struct Frame {
    std::vector<uint16_t> pixels, z, texels;
    RasterTarget target{};
    RasterTexture texture{};
    Frame() : pixels(640 * 480), z(640 * 480, 0xFFFF), texels(64 * 64) {
        for (int i = 0; i < 64 * 64; i++) texels[size_t(i)] = uint16_t(i * 2654435761u >> 16);
        target = {reinterpret_cast<uint8_t*>(pixels.data()),
                  1280,
                  640,
                  480,
                  RASTER_RGB565,
                  z.data(),
                  1280,
                  nullptr,
                  nullptr};
        texture = {reinterpret_cast<const uint8_t*>(texels.data()),
                   128,
                   64,
                   64,
                   TEXEL_RGB565,
                   nullptr,
                   0,
                   0,
                   0,
                   0,
                   1,
                   1};
    }
};

// Squares of side n (two triangles, n x n pixels) across the screen, each nearer than the last so
// every pixel passes the depth test and is written.
void DrawSquares(benchmark::State& state, Frame& f, const RasterState& s) {
    const int n = int(state.range(0));
    const int perRow = 640 / n, rows = 480 / n;
    int64_t pixels = 0;
    uint32_t seed = 1;
    for (auto _ : state) {
        float z = 0.9f;
        for (int row = 0; row < rows; row++)
            for (int col = 0; col < perRow; col++) {
                seed = seed * 1664525u + 1013904223u;
                float x0 = float(col * n), y0 = float(row * n), x1 = x0 + float(n), y1 = y0 + float(n);
                uint32_t c0 = 0xFF000000u | (seed >> 8), c1 = 0xFFFFFFFFu ^ (seed >> 4), c2 = 0xFF808080u;
                RasterVertex a{x0, y0, z, 1.0f, c0, 0, 0, 0}, b{x1, y0, z, 0.5f, c1, 0, 2, 0},
                    c{x1, y1, z, 0.5f, c2, 0, 2, 2}, d{x0, y1, z, 1.0f, c1, 0, 0, 2};
                RasterTriangle(f.target, s, a, b, c);
                RasterTriangle(f.target, s, a, c, d);
                z -= 1e-6f;
                pixels += int64_t(n) * n;
            }
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
}

void BM_TexturedGouraudSquares(benchmark::State& state) {
    Frame f;
    RasterState s = DefaultRasterState(f.target);
    s.pTexture = &f.texture;
    s.nCull = D3DCULL_NONE;
    DrawSquares(state, f, s);
}
BENCHMARK(BM_TexturedGouraudSquares)->Arg(16)->Arg(32)->Arg(64);

// The race's own state: bilinear, clamped and colour-keyed texels (one texel value in 65536 keyed).
void BM_BilinearKeyedSquares(benchmark::State& state) {
    Frame f;
    f.texture.bHasKey = 1;
    RasterState s = DefaultRasterState(f.target);
    s.pTexture = &f.texture;
    s.nCull = D3DCULL_NONE;
    s.nMag = s.nMin = D3DFILTER_LINEAR;
    s.nAddress = D3DTADDRESS_CLAMP;
    s.bColorKey = 1;
    DrawSquares(state, f, s);
}
BENCHMARK(BM_BilinearKeyedSquares)->Arg(16)->Arg(64);

void BM_FullClear(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        RasterClear(f.target, 0, 0, 640, 480, 1, 0x102030, 1, 0xFFFF);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FullClear);

} // namespace

// The rasteriser at the game's own load: textured, Gouraud-shaded, Z-tested triangles into a
// 640x480 5:6:5 target, the same squares blended as the race's shadows, on one thread and on all,
// and the clear of colour and Z that starts every frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/d3d/raster.h"
#include "platform/d3d/rasterthreads.h"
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
// every pixel passes the depth test and is written; the frame's triangles go to the rasteriser as one
// draw, on the thread count of argument `threads` (0: every processor, at most 8).
void DrawSquares(benchmark::State& state, Frame& f, const RasterState& s, int threads,
                 uint32_t alpha = 0xFF000000u) {
    const int n = int(state.range(0));
    const int all = std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxRasterThreads);
    SetRasterThreadCount(state.range(threads) ? int(state.range(threads)) : all);
    const int perRow = 640 / n, rows = 480 / n;
    std::vector<RasterTriangleVertices> triangles;
    int64_t pixels = 0;
    uint32_t seed = 1;
    for (auto _ : state) {
        triangles.clear();
        float z = 0.9f;
        for (int row = 0; row < rows; row++)
            for (int col = 0; col < perRow; col++) {
                seed = seed * 1664525u + 1013904223u;
                float x0 = float(col * n), y0 = float(row * n), x1 = x0 + float(n), y1 = y0 + float(n);
                uint32_t c0 = alpha | (seed >> 8), c1 = alpha | (0xFFFFFFu ^ (seed >> 4)),
                         c2 = alpha | 0x808080u;
                RasterVertex a{x0, y0, z, 1.0f, c0, 0, 0, 0}, b{x1, y0, z, 0.5f, c1, 0, 2, 0},
                    c{x1, y1, z, 0.5f, c2, 0, 2, 2}, d{x0, y1, z, 1.0f, c1, 0, 0, 2};
                triangles.push_back({a, b, c});
                triangles.push_back({a, c, d});
                z -= 1e-6f;
                pixels += int64_t(n) * n;
            }
        RasterTriangles(f.target, s, triangles.data(), int(triangles.size()));
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
    state.counters["threads"] = RasterThreadCount();
    SetRasterThreadCount(0);
}

// Size, filter (0 nearest, 1 bilinear), threads: 1, or 0 for all, timed by the clock on the wall
// (the processor time is the calling thread's alone).
void OneThread(benchmark::internal::Benchmark* b) {
    for (int filter : {0, 1})
        for (int n : {16, 32, 64}) b->Args({n, filter, 1});
}
void AllThreads(benchmark::internal::Benchmark* b) {
    for (int filter : {0, 1})
        for (int n : {16, 32, 64}) b->Args({n, filter, 0});
    b->UseRealTime();
}

void BM_TexturedGouraudSquares(benchmark::State& state) {
    Frame f;
    RasterState s = DefaultRasterState(f.target);
    s.pTexture = &f.texture;
    s.nCull = D3DCULL_NONE;
    s.nMag = s.nMin = state.range(1) ? D3DFILTER_LINEAR : D3DFILTER_NEAREST;
    DrawSquares(state, f, s, 2);
}
BENCHMARK(BM_TexturedGouraudSquares)->Apply(OneThread);
BENCHMARK(BM_TexturedGouraudSquares)->Apply(AllThreads);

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
    DrawSquares(state, f, s, 1);
}
BENCHMARK(BM_BilinearKeyedSquares)->Args({16, 1})->Args({64, 1})->Args({64, 0});

// The shadow quads' state: vertex alpha 200 modulating the texels, blended by source alpha over
// what the target holds, without depth.
void BM_BlendedSquares(benchmark::State& state) {
    Frame f;
    RasterState s = DefaultRasterState(f.target);
    s.pTexture = &f.texture;
    s.nCull = D3DCULL_NONE;
    s.nMag = s.nMin = state.range(1) ? D3DFILTER_LINEAR : D3DFILTER_NEAREST;
    s.nMapBlend = D3DTBLEND_MODULATEALPHA;
    s.bZEnable = 0;
    s.bAlphaBlend = 1;
    s.nSrcBlend = D3DBLEND_SRCALPHA;
    s.nDestBlend = D3DBLEND_INVSRCALPHA;
    DrawSquares(state, f, s, 2, 0xC8000000u);
}
BENCHMARK(BM_BlendedSquares)->Apply(OneThread);
BENCHMARK(BM_BlendedSquares)->Apply(AllThreads);

void BM_FullClear(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        RasterClear(f.target, 0, 0, 640, 480, 1, 0x102030, 1, 0xFFFF);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FullClear);

} // namespace

// The front end's drawing: one roll step (a full-screen copy and three strip warps) runs every frame
// of a page change, and every menu redraw smooths its icons and glyphs through the blend table.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/frontend/blend.h"
#include "game/frontend/feimages.h"
#include "game/frontend/pageroll.h"
#include "tests/game/fixtures/pitched_surface.h"

namespace {

// A screen-sized surface without guard bytes, filled with a pattern so the copies move real data.
struct MemorySurface : PitchedSurface {
    MemorySurface(int width, int height) : PitchedSurface(width, height, width, 0, 0) {
        Paint([&](int x, int y) { return (size_t(y) * size_t(width) + size_t(x)) * 7 % 251; });
    }
};

void BM_RollStep(benchmark::State& state) {
    std::vector<MemorySurface> frames;
    frames.reserve(kRollFrameCount);
    FrontEndImages* images = GetFrontEndImages();
    for (int k = 0; k < kRollFrameCount; ++k) {
        frames.emplace_back(640, 480);
        images->apRollFrame[k] = &frames.back().record;
    }
    MemorySurface outgoing(574, 448), incoming(574, 448), screen(640, 480);
    images->pOutgoingPage = &outgoing.record;
    images->pIncomingPage = &incoming.record;
    SetTransitionDirection(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(StepScreenTransition(&screen.record));
        benchmark::ClobberMemory();
    }
    ResetFrontEndImages();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RollStep);

void BM_BlendedIcon(benchmark::State& state) {
    MemorySurface bank(267, 456), screen(640, 480);
    std::vector<uint8_t> table(kBlendTableBytes);
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i >> 9);
    for (size_t i = 0; i < bank.bytes.size(); i += 5) bank.bytes[i] = 0; // transparent holes
    const Rect16 from = {1, 58, 88, 56}, to = {200, 100, 88, 56};
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawPictureBlended(&bank.record, &from, &screen.record, &to, table.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 88 * 56);
}
BENCHMARK(BM_BlendedIcon);

} // namespace

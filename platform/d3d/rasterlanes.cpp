/*
 * Picks the routine that draws a triangle's rows and fills the LaneSpan that carries it. Processor
 * support is probed once and cached, while a process-wide switch can hold back the sixteen-pixel
 * form. ChooseLaneSpan must succeed before DrawLaneRows calls through the span.
 */
#include "platform/d3d/rasterlanes.h"

#include <atomic>

#include "platform/d3d/rasterspan.h"

namespace {

// Stand in for a missing palette or nearest-colour table: black, and index 0.
alignas(4) constexpr uint32_t kNoPalette[256] = {};
alignas(4) constexpr uint8_t kNoNearest[32768] = {};

std::atomic<int> gWideAllowed{1};

int WideSpansAvailable() {
    static const int available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                       __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq")
                   ? 1
                   : 0;
    }();
    // Relaxed order is enough because the flag publishes no other data; spans already chosen keep
    // their pDraw.
    return available && gWideAllowed.load(std::memory_order_relaxed);
}

} // namespace

int LaneSpansAvailable() {
    static const int available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? 1 : 0;
    }();
    return available;
}

void SetWideLaneSpans(int allowed) {
    gWideAllowed.store(allowed ? 1 : 0, std::memory_order_relaxed);
}

int ChooseLaneSpan(const LaneTexture& texture, const LaneTarget& target, int perspective,
                   const LaneBlend* blend, int linear, LaneSpan& span) {
    // On 0 the span is left untouched, so its pDraw must not be called.
    if (!LaneSpansAvailable()) return 0;
    // Copies the description only: texels, palette and nearest table stay the caller's and must
    // outlive the span.
    span.texture = texture;
    if (!span.texture.pPalette) span.texture.pPalette = kNoPalette;
    span.pNearest = target.pNearest ? target.pNearest : kNoNearest;
    span.nSource = blend ? blend->nSource : LANE_ALPHA_VERTEX;
    // A blending span takes its filter from the blend, and draws into 5:6:5 whatever the target says.
    const LaneSpanKind kind = {perspective != 0,
                               texture.bWrap != 0,
                               texture.bKey != 0,
                               texture.nKind,
                               target.bPalettised != 0,
                               blend != nullptr,
                               (blend ? blend->bLinear : linear) != 0};
    span.pDraw = EightLaneSpan(kind);
    // Palettised targets, keyed textures and palettised texels keep the eight-lane choice made
    // above.
    if (WideSpansAvailable() && !target.bPalettised && !texture.bKey && texture.nKind != LANE_PAL8)
        span.pDraw = SixteenLaneSpan(kind);
    return 1;
}

// The AI-line item: any bytes are bound or refused; a bound line prepares, every boundary or guide
// ring closes within the wall list, and the walls handed to the grid are the bound ones.
#include <vector>

#include "fuzz/harness.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/visgrid.h"
#include "game/race/track/ailine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int tables = (BuildTrigTables(), 1);
    (void)tables;
    const std::vector<uint8_t> item(data, data + size);
    if (!ReadAiLineData(item.data(), item.size())) {
        FUZZ_CHECK(gBoundLines.aiLineCount >= kMinSections && gBoundLines.aiLineCount <= kMaxSections);
        FUZZ_CHECK(gTrackGrid.segments.nCount == gBoundLines.barrierCount);
        PrepareAiLine();
        for (int32_t k = 0; k < gBoundLines.barrierCount; ++k) {
            const BarrierSegment* s = &gBoundLines.barriers[k];
            if (s->nKind != BARRIER_BOUNDARY && s->nKind != BARRIER_GUIDE) {
                FUZZ_CHECK(NextInChain(s) == nullptr);
                continue;
            }
            const BarrierSegment* at = s;
            int32_t steps = 0;
            do {
                at = NextInChain(at);
                FUZZ_CHECK(at != nullptr);
            } while (at != s && ++steps <= gBoundLines.barrierCount);
            FUZZ_CHECK(at == s);
        }
        for (int32_t i = 0; i < gBoundLines.aiLineCount; ++i)
            FUZZ_CHECK(gPreparedLine.nearestFarPoint[i] < gBoundLines.aiLineCount);
    }
    SetGridSegments(nullptr, 0);
    return 0;
}

// The pit-line item: any bytes are bound or refused, and a bound line has a count race progress can
// step through.
#include <vector>

#include "fuzz/harness.h"
#include "game/engine/maths/fixed.h"
#include "game/race/track/ailine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int tables = (BuildTrigTables(), 1);
    (void)tables;
    const std::vector<uint8_t> item(data, data + size);
    if (!ReadPitLine(item.data(), item.size())) {
        FUZZ_CHECK(gBoundLines.pitLineCount >= kMinPitPoints && gBoundLines.pitLineCount <= kMaxPitPoints);
        const int32_t origin[3] = {};
        for (int32_t i = 0; i < gBoundLines.pitLineCount; ++i) {
            const int32_t side = SideOfSection(origin, i, 2);
            FUZZ_CHECK(side == 1 || side == 2);
        }
    }
    return 0;
}

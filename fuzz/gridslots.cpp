// The grid item over the sample oval's ground: any bytes are bound or refused; a bound grid has every
// slot read from the item, and every race slot's points, and the place its car stands, over the ground.
#include <cstring>
#include <vector>

#include "fuzz/harness.h"
#include "game/engine/maths/fixed.h"
#include "game/race/track/gridslots.h"
#include "game/race/track/surface.h"
#include "tools/makedisc/circuitwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> ground = EncodeCollisionSurface(BuildSampleOval().surface);
    static const int bound =
        (BuildTrigTables(), ReadCollisionSurface(ground.data(), ground.size()) == nullptr);
    FUZZ_CHECK(bound);
    const std::vector<uint8_t> item(data, data + size);
    GridSlot before[kGridSlots];
    std::memcpy(before, gGridSlots.slots, sizeof before);
    if (ReadGridSlots(item.data(), item.size()) != nullptr) {
        FUZZ_CHECK(std::memcmp(before, gGridSlots.slots, sizeof before) == 0);
        return 0;
    }
    FUZZ_CHECK(size >= kGridItemSize);
    for (int32_t i = 0; i < kQualifySlot; ++i) {
        const GridSlot& g = gGridSlots.slots[i];
        const int32_t first[3] = {g.x, 0, g.z}, second[3] = {g.x2, 0, g.z2};
        int32_t stand[3];
        PointBesideSegment(stand, first, second);
        for (const int32_t* p : {first, second, static_cast<const int32_t*>(stand)}) {
            uint16_t cache = 0;
            FUZZ_CHECK(FindSurfaceTriangle(p, &cache));
        }
    }
    return 0;
}

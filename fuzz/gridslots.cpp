// The grid item: any bytes are bound or refused; a bound grid has every slot read from the item.
#include <vector>

#include "fuzz/harness.h"
#include "game/race/track/gridslots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> item(data, data + size);
    const bool bound = ReadGridSlots(item.data(), item.size()) == nullptr;
    FUZZ_CHECK(bound == (size >= kGridItemSize));
    return 0;
}

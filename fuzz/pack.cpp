// Packs: the first byte chooses whole (even) or streamed (odd); the rest is the pack file, opened
// and read item by item to its end, as the race's loaders read theirs.
#include "fuzz/harness.h"
#include "game/engine/core/packs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("pack", 4 << 20);
    if (size == 0) return 0;
    const int32_t streamed = data[0] & 1;
    FuzzPut(root + "/cd/FUZZ.BFP", data + 1, size - 1);
    FuzzGuard([&] {
        void* buffer = OpenPack("FUZZ.BFP", PATH_CD, streamed);
        if (!buffer) return;
        for (int items = 0; NextPackEntry() != nullptr && items < 100000; ++items) {
        }
        ClosePack();
        FreeMemory(buffer);
    });
    FuzzCheckGameClean();
    return 0;
}

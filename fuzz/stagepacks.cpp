// The championship's stage packs: the first byte chooses the stage screen's backdrop pack (bit 0
// clear; bits 1-2 the stage, bits 3-4 the display width) or the finale's pack; the rest is the
// pack file. A backdrop is decoded into both surfaces of the race's display; the finale's items are
// checked and its text copied. Any file is read or refused, and leaves nothing behind.
#include <cstring>

#include "fuzz/race_machine.h"
#include "game/engine/core/heap.h"
#include "game/race/session/stagepacks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string root = FuzzGameSetUp("stagepacks", 8 << 20);
    const bool backdrop = (data[0] & 1) == 0;
    FuzzPut(root + "/cd/DATA/" + (backdrop ? "CSCREENS.BFP" : "CHAMPFIN.BFP"), data + 1, size - 1);
    FuzzOpenRace("stagepacks", 8 << 20);
    FuzzGuard([&] {
        if (backdrop) {
            static const int32_t kWidths[4] = {640, 512, 320, 1};
            LoadStageBackdrop((data[0] >> 1) & 3, kWidths[(data[0] >> 3) & 3], &gpDisplayState->Primary,
                              &gpDisplayState->Back);
            return;
        }
        FinalePack pack;
        ReadFinalePack(&pack);
        for (int32_t i = 0; i < kFinaleModels; ++i) FUZZ_CHECK(pack.apModel[i] && pack.anModelSize[i] > 0);
        FUZZ_CHECK(std::strlen(pack.pText) < size);
        FreeMemory(pack.pText);
        FreeMemory(pack.pBuffer);
    });
    FuzzCloseRace();
    FuzzCheckGameClean();
    return 0;
}

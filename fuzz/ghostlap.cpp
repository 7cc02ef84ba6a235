// The best-lap ghost file: any bytes found under vxsaves load without harm; a refused file leaves the
// ghost off with no stored best, and a replay of what was taken stays within the samples.
#include "fuzz/harness.h"
#include "game/engine/core/gameinfo.h"
#include "game/race/car/ghost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("ghostlap", 1 << 20);
    FuzzPut(root + "/game/vxsaves/hartleig.lap", data, size);
    GameInfo* info = gpGameInfo;
    info->nTrack = 0;
    info->bGhost = 1;
    FuzzGuard([] { LoadGhostLap(); });
    FUZZ_CHECK(GetGhostDriverName()[kGhostNameSize - 1] == 0);
    FUZZ_CHECK(GetGhostMake() >= 0 && GetGhostMake() < 10);
    if (!info->bGhost) {
        FuzzCheckGameClean();
        return 0;
    }
    StartGhostLap();
    FUZZ_CHECK(gGhost.run.ghostCount >= 0 && gGhost.run.ghostCount <= kGhostSamples);
    RestartGhostLap();
    for (int i = 0; i < 8; ++i) {
        UpdateGhostLap();
        FUZZ_CHECK(gGhost.lap.replayNext >= 1 && gGhost.lap.replayNext < kGhostSamples);
        FUZZ_CHECK(gGhost.lap.recordIndex >= 0 && gGhost.lap.recordIndex < kGhostSamples);
    }
    FuzzCheckGameClean();
    return 0;
}

// The loading screen: the first byte chooses the circuit (low four bits) and a time trial against
// the ghost (bit 4); the next 44 bytes are the circuit's lap record as the configuration file holds
// it and 4 more the ghost's best lap; the rest is the loading pack. The screen is drawn and its bar
// stepped past its total whatever the pack, record or time hold, and leaves nothing behind.
#include <cstring>

#include "fuzz/race_machine.h"
#include "game/engine/core/gameinfo.h"
#include "game/presentation/hud/loadscreen.h"
#include "game/race/car/ghost.h"
#include "game/race/car/testing.h"
#include "game/race/session/shellhooks.h"
#include "game/race/state/racestate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHead = 1 + sizeof(LapRecordEntry) + 4;
    if (size < kHead) return 0;
    const std::string root = FuzzGameSetUp("loadscreen", 8 << 20);
    FuzzPut(root + "/cd/DATA/LOADLOW.BFP", data + kHead, size - kHead);
    FuzzOpenRace("loadscreen", 8 << 20);
    SetRaceShellHooks(FuzzRaceShell());
    GameInfo* info = gpGameInfo;
    info->nTrack = data[0] & 15;
    info->nGameMode = data[0] & 16 ? TIME_TRIAL : SINGLE_RACE;
    info->bGhost = (data[0] & 16) != 0;
    info->nLaps = data[0] >> 5;
    const int32_t slot = info->nTrack < 10 ? info->nTrack : 0;
    std::memcpy(&info->aLapRecords[slot], data + 1, sizeof(LapRecordEntry));
    uint32_t storedBest = 0;
    std::memcpy(&storedBest, data + 1 + sizeof(LapRecordEntry), 4);
    SetStoredGhostBest(storedBest);
    FuzzGuard([&] {
        ShowLoadingScreen();
        SetLoadProgressTotal(3);
        for (int i = 0; i < 5; i++) StepLoadProgress();
        FUZZ_CHECK(gLoadProgress.nCount == 3);
    });
    FuzzCloseRace();
    FuzzCheckGameClean();
    return 0;
}

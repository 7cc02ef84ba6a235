// The configuration file: any bytes saved as BREVANOX.CFG load without harm, and every field that
// indexes a table comes back in range.
#include "fuzz/harness.h"
#include "game/engine/core/gameinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("config", 1 << 20);
    // Each input starts from an empty folder: the files earlier inputs had kept aside go.
    std::filesystem::remove_all(root + "/game");
    std::filesystem::create_directories(root + "/game");
    FuzzPut(root + "/game/BREVANOX.CFG", data, size);
    GameInfo record = {};
    SetDefaultGameInfo(&record);
    ForgetConfigLoad();
    FuzzGuard([&] { LoadConfigFile(&record); });
    const GameInfo& r = record;
    FUZZ_CHECK(r.nGameMode >= SINGLE_RACE && r.nGameMode <= LINK_UP);
    FUZZ_CHECK(r.nTrack >= 0 && r.nTrack < kTrackCount);
    FUZZ_CHECK(r.nLocalPlayers >= 1 && r.nLocalPlayers <= kPlayerRows);
    // Only a whole record with its magic is taken; anything else leaves the defaults.
    const bool taken =
        size == sizeof(GameInfo) && data[0] == 0x78 && data[1] == 0x56 && data[2] == 0x34 && data[3] == 0x12;
    FUZZ_CHECK(!taken || (r.nSavedPlayers >= 1 && r.nSavedPlayers <= kPlayerRows));
    FUZZ_CHECK(r.nSavedTrack >= 0 && r.nSavedTrack < kTrackCount);
    FUZZ_CHECK(r.bAttractDemo == 0 && r.bDemoInterrupted == 0);
    for (int i = 0; i < kPlayerRows; ++i) {
        FUZZ_CHECK(r.aCarChoice[i].nCar >= 0 && r.aCarChoice[i].nCar < kCarCount);
        FUZZ_CHECK(r.aControlConfig[i].nDevice >= 0 && r.aControlConfig[i].nDevice < kControlEntryCount);
        FUZZ_CHECK(r.aControlConfig[i].nSecondaryDevice >= -1 &&
                   r.aControlConfig[i].nSecondaryDevice < kControlEntryCount);
        FUZZ_CHECK(r.aszPlayerName[i][9] == 0);
        for (int a = 0; a < kControlActions; ++a)
            FUZZ_CHECK(r.aControlConfig[i].anKey[a] >= 0 && r.aControlConfig[i].anKey[a] <= 255);
    }
    for (int16_t circuit : r.ChampInfo.anChampOrder) FUZZ_CHECK(circuit >= 0 && circuit < kTrackCount);
    FUZZ_CHECK(r.ChampInfo.nState >= 0 && r.ChampInfo.nState <= 19);
    FUZZ_CHECK(r.nLanguage >= -1 && r.nLanguage <= 4);
    FuzzCheckGameClean();
    return 0;
}

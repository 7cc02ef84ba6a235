// The championship saves: any bytes found as saves.dat load without harm; a slot shown or loaded has
// every field in range, its name and lines (the end-of-round dialog's too) come back terminated, and a file
// of another size is left as it was.
#include <cstring>
#include <iterator>
#include <vector>

#include "fuzz/harness.h"
#include "game/engine/core/gameinfo.h"
#include "game/frontend/champsaves.h"
#include "game/frontend/frontend.h"
#include "game/frontend/services.h"
#include "game/presentation/dialogs/racedialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("savesdat", 1 << 20);
    const std::string path = root + "/game/saves.dat";
    FuzzPut(path, data, size);
    ResetChampSaves();
    GameInfo* info = gpGameInfo;
    SetDefaultGameInfo(info);
    RegisterFrontEndServices();
    FuzzGuard([] { LoadSaveSlots(); });
    if (size != size_t(kSaveFileSize)) {
        // Not read, and not replaced either.
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> kept((std::istreambuf_iterator<char>(in)), {});
        FUZZ_CHECK(kept.size() == size && (size == 0 || std::memcmp(kept.data(), data, size) == 0));
    }
    for (int32_t kind = -1; kind <= 2; kind++) {
        info->nChampKind = kind;
        BuildSaveSlotTexts();
        for (int32_t n = 0; n < kSaveSlotsPerKind; n++) {
            FUZZ_CHECK(std::strlen(SlotLabel(n)) <= size_t(kSaveNameLength));
            FUZZ_CHECK(std::strlen(GetSlotText(n)) < size_t(kSlotTextSize));
            const int32_t used = IsSaveSlotUsed(n, kind);
            // The end-of-round dialog's line of the slot, from the same bytes.
            char line[kSlotTextSize];
            std::memset(line, 'x', sizeof line);
            FormatSaveSlotLine(n, line, int32_t(sizeof line));
            FUZZ_CHECK(std::memchr(line, 0, sizeof line) != nullptr);
            FUZZ_CHECK(!used || (kind >= 0 && kind <= 1));
            FUZZ_CHECK(used || GetSlotText(n)[0] == 0);
            GameInfo loaded = *info;
            FUZZ_CHECK(LoadSaveSlot(n, &loaded) == used);
            if (!used) {
                FUZZ_CHECK(std::memcmp(&loaded, info, sizeof loaded) == 0);
                continue;
            }
            FUZZ_CHECK(loaded.aszPlayerName[0][kSaveNameLength] == 0);
            FUZZ_CHECK(loaded.nChampKind == kind);
            FUZZ_CHECK(loaded.nChampRace >= 1 && loaded.nChampRace <= 25);
            FUZZ_CHECK(loaded.ChampInfo.nRound >= 1 && loaded.ChampInfo.nRound <= 5);
            FUZZ_CHECK(loaded.ChampInfo.nChampTrack >= 0 && loaded.ChampInfo.nChampTrack <= 8);
            FUZZ_CHECK(loaded.aCarChoice[0].nCar >= 0 && loaded.aCarChoice[0].nCar <= 7);
            FUZZ_CHECK(loaded.aCarChoice[0].nGearbox >= 0 && loaded.aCarChoice[0].nGearbox <= 2);
            FUZZ_CHECK(loaded.bFullChamp == 0 || loaded.bFullChamp == 1);
            for (uint8_t reward : loaded.ChampInfo.abyStageReward) FUZZ_CHECK(reward <= 3);
        }
    }
    FuzzCheckGameClean();
    return 0;
}

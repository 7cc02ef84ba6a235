// The HUD's sheets: the input is the picture of every one of the nine HUD items of the race image
// pack; the HUD takes its two, draws one player's HUD from them and frees them, whatever they hold.
#include "fuzz/race_machine.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/presentation/hud/hud.h"
#include "tools/makedisc/bfpwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("hudsheet", 8 << 20);
    std::vector<BfpItem> items;
    for (int i = 0; i < kHudSheetItems; i++)
        items.push_back({"HUD" + std::to_string(i), {data, data + size}});
    const std::vector<uint8_t> pack = BuildBfpPack(items);
    FuzzPut(root + "/cd/DATA/HUD.BFP", pack.data(), pack.size());
    FuzzOpenRace("hudsheet", 8 << 20);
    gpGameInfo->nLocalPlayers = 1;
    FuzzGuard([&] {
        void* pack = OpenPack("DATA\\HUD.BFP", PATH_CD, 0);
        if (!pack) return;
        InitRaceHud(3, nullptr);
        ClosePack();
        FreeMemory(pack);
        SetHudValue(HUD_RPM, 8500, 0);
        DrawHud();
        FreeRaceHud();
    });
    FuzzCloseRace();
    FuzzCheckGameClean();
    return 0;
}

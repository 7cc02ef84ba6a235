// The horizon pack's fly-past models: the first byte chooses the circuit (and bit 4 the rain), the
// rest is the model of both the flyer item and the path-flyer item, with a sky item after them.
// Whatever the model holds, the two loaders take exactly their two items, the list keeps to its
// slots, and a minute of the fly-pasts' ticks stays inside their records.
#include "fuzz/race_machine.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/presentation/effects/flyers.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/effects/weather.h"
#include "tools/makedisc/bfpwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string root = FuzzGameSetUp("flyers", 8 << 20);
    const std::vector<uint8_t> model(data + 1, data + size);
    const std::vector<uint8_t> pack =
        BuildBfpPack({{"FLYER.Q3M", model}, {"PATHFLY.Q3M", model}, {"SKY0.Q3M", {42}}});
    FuzzPut(root + "/cd/DATA/HARLHOR.BFP", pack.data(), pack.size());
    FuzzOpenRace("flyers", 8 << 20);
    gpGameInfo->nTrack = (data[0] & 15) % 10;
    gpGameInfo->nWeather = data[0] & 16 ? WEATHER_RAIN : WEATHER_SUNNY;
    SelectWeatherAndHorizon();
    ResetRaceCameras();
    ResetFlyers();
    FuzzGuard([&] {
        void* buffer = OpenPack("DATA\\HARLHOR.BFP", PATH_CD, 1);
        if (!buffer) return;
        LoadFlyers("DATA\\HARLHOR.BFP");
        SetFlyerRoutes();
        LoadPathFlyer("DATA\\HARLHOR.BFP");
        SetPathFlyerRoute();
        const uint8_t* next = static_cast<const uint8_t*>(NextPackEntry());
        FUZZ_CHECK(next && GetPackEntrySize() == 1 && *next == 42);
        ClosePack();
        FreeMemory(buffer);
        const FlyerList& flyers = GetFlyers();
        FUZZ_CHECK(flyers.nCount >= 0 && flyers.nCount <= kFlyerSlots);
        for (int32_t tick = 0; tick < 1500; ++tick) {
            UpdateFlyers();
            if (IsPathFlyerActive()) UpdatePathFlyer();
            FUZZ_CHECK(flyers.nCount >= 0 && flyers.nCount <= kFlyerSlots);
        }
    });
    ResetFlyers();
    ResetRaceCameras();
    FuzzCloseRace();
    FuzzCheckGameClean();
    return 0;
}

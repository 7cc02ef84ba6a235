// The cars' name strips as the race's car loaders build them: the input is the car model of every
// set and level of DATA\ALLCARS.BFP (after the sample number-plate font) and the strip picture of
// DATA\LOWIMAGE.BFP the extra strip textures are made from. The first byte chooses the race: bits
// 0-1 the local players less one, bit 2 a time trial, bit 3 a 320-wide display (blank strips), bits
// 4-7 the make every player drives (modulo 10); one player outside a time trial loads the
// championship's full field. Bytes 1-2 are the picture's length (little-endian), then the picture,
// then the model. Whatever the files hold, the cars load or the load is refused, each make's strip
// count stays within its textures, every car a count stands for is a car of this race, and the
// race's clean-up leaves nothing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/race_machine.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/display/carstrips.h"
#include "game/engine/display/fonts.h"
#include "game/engine/render/textures.h"
#include "game/presentation/presentation.h"
#include "game/race/car/carload.h"
#include "game/race/car/damage.h"
#include "game/race/session/raceload.h"
#include "game/race/session/shellhooks.h"
#include "game/race/state/carrecords.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/fontwriter.h"

namespace {

constexpr size_t kHead = 3;
// The fields as the front end fills them; the last name takes the whole field, with no end.
constexpr char kNames[kPlayerRows][10] = {
    "ANNA", "BEN", "CLAUDETTE", {'D', 'O', 'M', 'I', 'N', 'I', 'Q', 'U', 'E', 'S'}};

bool IsRaceCar(const SceneNode* node) {
    for (const CarNodes& car : gCarLoader.carNodes)
        if (node && car.pRoot == node) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHead) return 0;
    const std::string root = FuzzGameSetUp("carstrips", 16 << 20);
    const size_t pictureBytes = std::min<size_t>(size_t(data[1] | data[2] << 8), size - kHead);
    const std::vector<uint8_t> picture(data + kHead, data + kHead + pictureBytes);
    const std::vector<uint8_t> model(data + kHead + pictureBytes, data + size);
    static const std::vector<uint8_t> font = EncodeFontFile(SampleFont(14));
    std::vector<BfpItem> cars{{"PLATEFNT", font}};
    for (int32_t i = 1; i < kCarPackItems; i++) cars.push_back({"CAR.Q3M", model});
    const std::vector<uint8_t> carPack = BuildBfpPack(cars);
    FuzzPut(root + "/cd/DATA/ALLCARS.BFP", carPack.data(), carPack.size());
    // The strip picture is the fourth item; the loader skips the three before it.
    const std::vector<uint8_t> lowPack =
        BuildBfpPack({{"SHADOWC", {1}}, {"SHADOWA", {2}}, {"SHADOW", {3}}, {"STRIPS", picture}});
    FuzzPut(root + "/cd/DATA/LOWIMAGE.BFP", lowPack.data(), lowPack.size());

    const int32_t players = 1 + (data[0] & 3), make = (data[0] >> 4) % 10;
    const bool trial = data[0] & 4, narrow = data[0] & 8;
    FuzzOpenRace("carstrips", 16 << 20,
                 narrow ? FuzzDisplayMode{320, 240, 16, 1, 0} : FuzzDisplayMode{640, 480, 16, 1, 0});
    static const int registered = (RegisterPresentationServices(), 0);
    (void)registered;
    SetRaceShellHooks(FuzzRaceShell());
    GameInfo* info = gpGameInfo;
    info->nGameMode = trial ? TIME_TRIAL : players > 1 ? SINGLE_RACE : CHAMPIONSHIP;
    info->nLocalPlayers = trial ? 1 : players;
    info->bGhost = 0;
    for (int32_t p = 0; p < kPlayerRows; p++) {
        info->aCarChoice[p].nCar = make;
        std::memcpy(info->aszPlayerName[p], kNames[p], sizeof info->aszPlayerName[p]);
    }
    ClearCarRecords();
    ResetCarLoader();
    ResetDamageState();
    AssignPlayerCars();
    const bool field = info->nGameMode == CHAMPIONSHIP;
    FuzzGuard([&] {
        CreateTexturePalettes(kTexturePalettes);
        CreateBlitFontBank(1);
        if (field)
            LoadChampionshipCars();
        else
            LoadRaceCars();
        for (int32_t m = 0; m < kCarStripMakes; m++) {
            const int32_t count = gCarStripCount[m];
            FUZZ_CHECK(count >= 0 && count <= kCarStripCounts);
            // The championship keeps its strips in ListA and ListB and counts nothing.
            if (field) continue;
            // Make 2 skips ListB, so its second count has no car.
            for (int32_t n = 0; n < count; n++)
                FUZZ_CHECK((m == 2 && n == 1) || IsRaceCar(gCarStripModels[n][m]));
        }
    });
    FuzzCloseRace();
    ResetCarLoader();
    ClearCarRecords();
    FuzzCheckGameClean();
    return 0;
}

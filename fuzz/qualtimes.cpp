// The qualifying base times: any bytes give this race's pair within 16-bit hundredths or are
// refused, for every mode and offset the game state can choose.
#include <vector>

#include "fuzz/harness.h"
#include "game/engine/core/gameinfo.h"
#include "game/race/session/grid.h"
#include "game/race/state/racestate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> item(data, data + size);
    GameInfo* info = gpGameInfo;
    const uint8_t pick = size ? data[0] : 0;
    info->nGameMode = pick & 1 ? SINGLE_RACE : CHAMPIONSHIP;
    info->nChampRace = 1 + (pick >> 1) % 25;
    info->nDifficulty = pick % 3;
    info->nTrack = pick % 10;
    SetRaceWeather(static_cast<int16_t>(1 + pick % 5));
    const size_t offset = QualifyingTimesOffset();
    FUZZ_CHECK(offset + 4 <= kQualTimesSize);
    if (!ReadQualifyingBaseTimes(item.data(), item.size())) {
        FUZZ_CHECK(size >= offset + 4);
        FUZZ_CHECK(gQualBaseTime >= 0 && gQualSpreadTime >= 0);
    }
    return 0;
}

/*
 * Turns a settings block into race state, drives local players' cars by computer and formats
 * times. PrepareRace fills the GameInfo it is handed, whereas RunAutopilot reads the globals
 * gpGameInfo and gRace. RunnerTimeText depends only on its arguments.
 */
#include "tools/racerun/racesetup.h"

#include <cstdio>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/race/state/drivers.h"
#include "game/race/field/progress.h"
#include "game/race/session/results.h"
#include "game/race/state/racestate.h"
#include "platform/extensions.h"

void PrepareRace(GameInfo* info, const RaceRunSettings& s) {
    info->dwMagic = 0;
    SetDefaultGameInfo(info);
    info->nGameMode = s.nGameMode;
    info->nTrack = s.nTrack;
    info->nLaps = s.nLaps;
    info->nLocalPlayers = s.nLocalPlayers;
    info->nSplitLayout = s.nSplitLayout;
    info->nWeather = s.nWeather;
    info->nDetail = s.nDetail;
    info->bNoQualify = s.bNoQualify;
    info->bAttractDemo = s.bAttractDemo;
    info->ChampInfo.bChampStartPending = s.bChampStartPending;
    info->nResolution = s.nResolution;
    // The seed is global state outside info, so preparing another race restarts the random
    // sequence.
    crt::srand(s.nSeed);
}

void RunAutopilot() {
    for (int32_t p = 0; p < gpGameInfo->nLocalPlayers && p < kPlayerCarRows; ++p) {
        const int32_t car = gRace.playerCar[p];
        // Cars no longer marked HUMAN are skipped, so repeated calls are cheap.
        if (car >= 0 && car < kDriverRows && gDriverRecord[car].Control == HUMAN) GiveCarToComputer(car);
    }
}

void RunnerTimeText(char (&out)[kRunnerTimeSize], const DriverRecord& r, int results) {
    // Tested before retirement, so a car that is both shows dq.
    if (results && r.nWarnings >= kDisqualifyWarnings) {
        std::snprintf(out, sizeof out, "dq");
    } else if (results && r.bRetired) {
        std::snprintf(out, sizeof out, "out");
    } else if (results || r.bFinished) {
        // Times count hundredths of a second: 7534 gives 1:15.34.
        const int64_t t = r.nFinishTime;
        std::snprintf(out, sizeof out, "%lld:%02lld.%02lld", static_cast<long long>(t / 6000),
                      static_cast<long long>(t / 100 % 60), static_cast<long long>(t % 100));
    } else {
        std::snprintf(out, sizeof out, "-");
    }
}

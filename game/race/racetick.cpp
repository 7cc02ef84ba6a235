#include "game/race/racetick.h"

#include "game/engine/core/gameinfo.h"
#include "game/race/carload.h"
#include "game/race/racehooks.h"

// Not built yet: there are no cars, so a tick has nothing to move and the lights never change.
void RaceTick() {}
void StepStartLights(int32_t) {}

int32_t FindPlayerOfCar(int32_t car) {
    const GameInfo* info = gpGameInfo;
    const int32_t players = info->nGameMode == LINK_UP ? LinkUp().GetPlayerCount() : info->nLocalPlayers;
    for (int32_t p = 0; p < players && p < kPlayerCarRows; ++p)
        if (gPlayerCar[p] == car) return p;
    return -1;
}

// Not built yet: there is no catch-up and there are no race counters.
void ResetCatchUp() {}
void ResetRaceCounters() {}
void ApplyCatchUp() {}

#include "game/race/ghost.h"

#include "game/engine/core/gameinfo.h"

// Not built yet: no ghost file is read, so the ghost is player 1's own car and name.
void LoadGhostLap() {}
void StartGhostLap() {}
int32_t GetGhostCar() {
    return gpGameInfo->aCarChoice[0].nCar;
}
const char* GetGhostDriverName() {
    return gpGameInfo->aszPlayerName[0];
}

// Not built yet: no ghost is recorded, played or stored.
void UpdateGhostLap() {}
void OnGhostLapCompleted(uint32_t) {}
void RestartGhostLap() {}
void ShowStoredBestTime() {}

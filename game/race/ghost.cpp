#include "game/race/ghost.h"

// Not built yet: no ghost is recorded, played or stored.
void UpdateGhostLap() {}
void OnGhostLapCompleted(uint32_t) {}
void RestartGhostLap() {}
void ShowStoredBestTime() {}

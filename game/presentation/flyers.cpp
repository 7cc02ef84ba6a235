#include "game/presentation/flyers.h"

#include "game/engine/core/packs.h"

// Nothing flies; each loader passes over its one item of the horizon pack.
void LoadFlyers(const char*) {
    SkipPackEntry();
}
void LoadPathFlyer(const char*) {
    SkipPackEntry();
}
void SetFlyerRoutes() {}
void SetPathFlyerRoute() {}
void UpdateFlyers() {}
void UpdatePathFlyer() {}
int32_t IsPathFlyerActive() {
    return 0;
}

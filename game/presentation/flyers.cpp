#include "game/presentation/flyers.h"

#include "game/engine/core/packs.h"
#include "game/presentation/calllog.h"

// Nothing flies; each loader passes over its one item of the horizon pack.
void LoadFlyers(const char*) {
    NotePresentationCall("LoadFlyers");
    SkipPackEntry();
}
void LoadPathFlyer(const char*) {
    NotePresentationCall("LoadPathFlyer");
    SkipPackEntry();
}
void SetFlyerRoutes() {
    NotePresentationCall("SetFlyerRoutes");
}
void SetPathFlyerRoute() {
    NotePresentationCall("SetPathFlyerRoute");
}

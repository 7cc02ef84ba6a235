#include "game/presentation/flyers.h"

#include "game/presentation/calllog.h"

// Not built yet: nothing flies.
void LoadFlyers(const char*) {
    NotePresentationCall("LoadFlyers");
}
void LoadPathFlyer(const char*) {
    NotePresentationCall("LoadPathFlyer");
}
void SetFlyerRoutes() {
    NotePresentationCall("SetFlyerRoutes");
}
void SetPathFlyerRoute() {
    NotePresentationCall("SetPathFlyerRoute");
}

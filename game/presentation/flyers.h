// Ambient fly-pasts: the circuit's flyer and path flyer from its horizon pack, and their routes.
#pragma once
#include <cstdint>

void LoadFlyers(const char* horizonPack);
void LoadPathFlyer(const char* horizonPack);
void SetFlyerRoutes();
void SetPathFlyerRoute();
// Once per race tick from the race effects update; the path flyer only while it is active.
void UpdateFlyers();
void UpdatePathFlyer();
int32_t IsPathFlyerActive();

// Ambient fly-pasts: the circuit's flyer and path flyer from its horizon pack, and their routes.
#pragma once

void LoadFlyers(const char* horizonPack);
void LoadPathFlyer(const char* horizonPack);
void SetFlyerRoutes();
void SetPathFlyerRoute();

#include "game/frontend/setupscreens.h"

void SetUpControllerPages(GameInfo*) {}
void DecideGraphicsItems(GameInfo*) {}
void RequestControllerRedraw() {}

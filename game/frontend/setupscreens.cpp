#include "game/frontend/setupscreens.h"

void SetUpControllerPages(GameInfo*) {}
void DecideGraphicsItems(GameInfo*) {}
void RequestControllerRedraw() {}
void BuildSoundSetupTexts(GameInfo*) {}
void BuildGraphicsSetupTexts(GameInfo*) {}
void BuildControllerSelectTexts(GameInfo*) {}

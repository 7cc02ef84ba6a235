// The set-up screens: graphics, sound, controllers and keys.
#pragma once
#include <cstdint>

struct GameInfo;

void SetUpControllerPages(GameInfo* info);
// The graphics page's items for the display the front end runs on.
void DecideGraphicsItems(GameInfo* info);
// The controller set-up page is drawn afresh when next shown.
void RequestControllerRedraw();
// The set-up pages' texts in the current language.
void BuildSoundSetupTexts(GameInfo* info);
void BuildGraphicsSetupTexts(GameInfo* info);
void BuildControllerSelectTexts(GameInfo* info);

#include "game/frontend/trackscene.h"

void SetUpFrontEndScene() {}
void ResetTrackSelect() {}

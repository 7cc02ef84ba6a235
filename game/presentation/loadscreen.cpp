#include "game/presentation/loadscreen.h"

// No loading picture or bar is shown.
void ShowLoadingScreen() {}
void SetLoadProgressTotal(int32_t steps) {}
void StepLoadProgress() {}

#include "game/presentation/loadscreen.h"

#include "game/presentation/calllog.h"

// Not built yet: no loading picture or bar is shown.
void ShowLoadingScreen() {
    NotePresentationCall("ShowLoadingScreen");
}
void SetLoadProgressTotal(int32_t steps) {
    NotePresentationCall("SetLoadProgressTotal", steps);
}
void StepLoadProgress() {
    NotePresentationCall("StepLoadProgress");
}

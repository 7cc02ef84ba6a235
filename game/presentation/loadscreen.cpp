#include "game/presentation/loadscreen.h"

#include "game/presentation/calllog.h"

// No loading picture or bar is shown; the call is only noted.
void ShowLoadingScreen() {
    NotePresentationCall("ShowLoadingScreen");
}
void SetLoadProgressTotal(int32_t steps) {
    NotePresentationCall("SetLoadProgressTotal", steps);
}
void StepLoadProgress() {
    NotePresentationCall("StepLoadProgress");
}

#include "game/presentation/scenes.h"

#include "game/presentation/calllog.h"
#include "game/presentation/raceviews.h"

// Not built yet: no result list or title is drawn over the scene, which shows the race view.
int32_t DrawPresentationScene(int32_t camera, int32_t, int32_t) {
    NotePresentationCall("DrawPresentationScene", camera);
    return ComposeRaceFrame();
}
void LoadPresentationImages() {
    NotePresentationCall("LoadPresentationImages");
}
void ResetResultReveal() {
    NotePresentationCall("ResetResultReveal");
}

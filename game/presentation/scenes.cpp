#include "game/presentation/scenes.h"

#include "game/engine/core/packs.h"
#include "game/presentation/raceviews.h"

// No result list or title is drawn over the scene, which shows the race view.
int32_t DrawPresentationScene(int32_t camera, int32_t, int32_t) {
    return ComposeRaceFrame();
}
// The images are passed over.
void LoadPresentationImages() {
    for (int32_t i = 0; i < kPresentationImageItems; i++) SkipPackEntry();
}
void ResetResultReveal() {}

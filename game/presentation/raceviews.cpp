#include "game/presentation/raceviews.h"

RaceViewHookCall gRaceViewLog[kRaceViewLogSize];
int32_t gRaceViewLogCount;

namespace {

void Note(int32_t hook, SceneNode* camera, int32_t viewIndex) {
    if (gRaceViewLogCount < kRaceViewLogSize) gRaceViewLog[gRaceViewLogCount] = {hook, viewIndex, camera};
    gRaceViewLogCount++;
}

} // namespace

// No race scene is active yet, so none of the hooks has anything to prepare, queue or draw.
void PrepareViewportScene(SceneNode* camera, ViewRecord*, int32_t viewIndex) {
    Note(kRaceViewHookPrepare, camera, viewIndex);
}

void QueueViewportEffects(SceneNode* camera, ViewRecord*, int32_t viewIndex) {
    Note(kRaceViewHookQueue, camera, viewIndex);
}

void FlushEffectBatches(SceneNode* camera, int32_t viewIndex) {
    Note(kRaceViewHookFlush, camera, viewIndex);
}

#include "game/presentation/raceviews.h"

#include "game/engine/render/render3d.h"
#include "game/engine/render/scenedraw.h"

RaceViewHookCall gRaceViewLog[kRaceViewLogSize];
int32_t gRaceViewLogCount;

namespace {

void Note(int32_t hook, SceneNode* camera, int32_t viewIndex) {
    if (gRaceViewLogCount < kRaceViewLogSize) {
        RaceViewHookCall& call = gRaceViewLog[gRaceViewLogCount];
        call = RaceViewHookCall{hook, viewIndex, camera, {}, gRenderPass, 0};
        const Render3DState* r = gpRender3DState;
        if (r && r->pViewport2) {
            call.Viewport.dwSize = sizeof call.Viewport;
            r->pViewport2->GetViewport(&call.Viewport);
        }
        if (r && r->pDevice2) r->pDevice2->GetRenderState(D3DRENDERSTATE_TEXTUREMAG, &call.dwTextureMag);
    }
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

// Race views: the race presentation's per-view hooks that the renderer calls while it draws a view.
#pragma once
#include <cstdint>

#include "platform/d3d.h"

struct SceneNode;
struct ViewRecord;

// Before the full marking pass of a view: sun position, the cars' levels of detail, the sky dome.
void PrepareViewportScene(SceneNode* camera, ViewRecord* view, int32_t viewIndex);
// After the world matrices are current: queues this view's effects.
void QueueViewportEffects(SceneNode* camera, ViewRecord* view, int32_t viewIndex);
// Right after the ground meshes: draws and empties the presentation's own batches of this view.
void FlushEffectBatches(SceneNode* camera, int32_t viewIndex);

// Least form until the race scene exists: each hook only notes its call here, in order, with the
// device's state it was called in.
constexpr int32_t kRaceViewHookPrepare = 0;
constexpr int32_t kRaceViewHookQueue = 1;
constexpr int32_t kRaceViewHookFlush = 2;
constexpr int32_t kRaceViewLogSize = 32;

struct RaceViewHookCall {
    int32_t nHook;
    int32_t nViewIndex;
    SceneNode* pCamera;
    D3DVIEWPORT Viewport; // the device's current viewport
    int32_t nRenderPass;
    DWORD dwTextureMag;
};

extern RaceViewHookCall gRaceViewLog[kRaceViewLogSize];
extern int32_t gRaceViewLogCount; // calls past the log's end are counted but not kept

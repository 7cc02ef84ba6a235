// Race views: the frame of a race composed from the renderer's operations, one viewport per local
// player laid out on the race screen, the start-light state, the message anchors, and the per-view
// hooks the renderer calls while it draws a view (which do their work only in a race scene).
#pragma once
#include <cstdint>

#include "game/engine/render/render3d.h"
#include "game/presentation/racescene.h"
#include "game/race/state/racehooks.h"
#include "platform/d3d.h"

struct SceneNode;

constexpr int32_t kHumanPlayerRows = 8;
constexpr int32_t kRaceCars = 16;

extern ViewRecord gRaceViewports[kLocalPlayers];
extern int16_t gTrafficLightState;             // 0 none, 1 gantry, 2 first lamps, 3 second lamps, 4 gone
extern int32_t gMessageAnchorX[kLocalPlayers]; // 16.16 fractions of the screen
extern int32_t gMessageAnchorY[kLocalPlayers];
extern const char* gRaceMessage;
extern const char* gRaceMessage2;

// Draws and presents one race frame; answers what presenting answers.
int32_t DrawRaceFrame();
// The frame both the race view and the presentation scenes draw.
int32_t ComposeRaceFrame();
int32_t DrawViewport(SceneNode* camera, ViewRecord* view, SceneNode* root, int32_t viewIndex, int32_t spare);
void LayoutViewports();
void LayoutMessageAnchors();
void LayoutRaceOverlays();
void ResetRaceScene();
void ResetRaceView();
void ClearFinishStatus();
void UpdateSceneFromCars();
void ClearRaceMessages();
ViewRecord* GetRaceViewport(int32_t row);
int32_t GetTrafficLightState();
void SetTrafficLightState(int32_t state);

// Set when the front end starts a race, cleared on the way back to it.
void SetRaceSceneActive(int32_t on);
int32_t IsRaceSceneActive();
// The car loader's detail models of a car, which the views show.
void SetCarModelNodes(int32_t car, SceneNode* high, SceneNode* medium, SceneNode* low);
// The per-view hooks of the renderer.
void RegisterRaceViewHooks();

// Before the full marking pass of a view: sun position, the cars' levels of detail, the sky dome.
void PrepareViewportScene(SceneNode* camera, ViewRecord* view, int32_t viewIndex);
// After the world matrices are current: queues this view's effects.
void QueueViewportEffects(SceneNode* camera, ViewRecord* view, int32_t viewIndex);
// Right after the ground meshes: draws and empties the presentation's own batches of this view.
void FlushEffectBatches(SceneNode* camera, int32_t viewIndex);

// Each hook notes its call here, in order, with the device's state it was called in.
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

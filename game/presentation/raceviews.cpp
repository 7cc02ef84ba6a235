#include "game/presentation/raceviews.h"

#include <initializer_list>

#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/display/display.h"
#include "game/engine/render/frame.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenedraw.h"
#include "game/engine/render/visgrid.h"
#include "game/presentation/carlod.h"
#include "game/presentation/pausemenu.h"
#include "game/presentation/racecameras.h"
#include "game/presentation/sky.h"
#include "game/race/car/carload.h"
#include "game/race/state/carrecords.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceload.h"
#include "game/race/car/simstates.h"
#include "game/race/session/raceframe.h"

RaceViewHookCall gRaceViewLog[kRaceViewLogSize];
int32_t gRaceViewLogCount;

ViewRecord gRaceViewports[kLocalPlayers];
int16_t gTrafficLightState;
int32_t gMessageAnchorX[kLocalPlayers];
int32_t gMessageAnchorY[kLocalPlayers];
const char* gRaceMessage;
const char* gRaceMessage2;

namespace {

constexpr int32_t kStartLightsGoneAfter = 0x18000; // 1.5 s of phase timer 1

struct CarModels {
    SceneNode* pHigh;
    SceneNode* pMedium;
    SceneNode* pLow;
};

SceneNode* gRaceSceneRoot;
int32_t gRaceSceneActive;
CarModels gCarModels[kRaceCars];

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

int32_t LocalPlayers() {
    int32_t n = gpGameInfo->nLocalPlayers;
    return n < 1 ? 1 : n > kLocalPlayers ? kLocalPlayers : n;
}

void SetViewport(int32_t i, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int16_t rect[4] = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w),
                             static_cast<int16_t>(h)};
    SetViewRect(&gRaceViewports[i], rect);
}

// The view's visibility marking tells which crashed cars it saw.
void DrawPlayerViewport(SceneNode* camera, int32_t i) {
    DrawViewport(camera, &gRaceViewports[i], gRaceSceneRoot, i, 0);
    MarkVisibleCrashedCars(i);
}

// In TV-camera mode the current trackside camera; a race without one goes back to the players' views.
SceneNode* CurrentTvCamera() {
    if (!gTvCameraMode) return nullptr;
    SetTvCameraIndex(NearestTvCamera(0));
    int32_t index = GetTvCameraIndex();
    SceneNode* camera = index < gTvCameras.nCount ? gTvCameras.apNode[index] : nullptr;
    if (!camera) SetTvCameraMode(0);
    return camera;
}

void DrawAllViewports(SceneNode* tvCamera) {
    IDirect3DDevice2* device = gpRender3DState ? gpRender3DState->pDevice2 : nullptr;
    if (device) device->BeginScene();
    if (tvCamera) {
        DrawPlayerViewport(tvCamera, 0);
    } else {
        int32_t players = LocalPlayers();
        for (int32_t i = 0; i < players; i++) DrawPlayerViewport(gCameraRig[i][gPlayerView[i]], i);
    }
    DrawOverlayPass();
    if (device) device->EndScene();
}

void PrepareViewportSceneHook(SceneNode* camera, ViewRecord* view, int32_t viewIndex) {
    PrepareViewportScene(camera, view, viewIndex);
}
void QueueViewportEffectsHook(SceneNode* camera, ViewRecord* view, int32_t viewIndex) {
    QueueViewportEffects(camera, view, viewIndex);
}
void FlushEffectBatchesHook(SceneNode* camera, int32_t viewIndex) {
    FlushEffectBatches(camera, viewIndex);
}

const FrameHooks kRaceViewHooks = {PrepareViewportSceneHook, QueueViewportEffectsHook,
                                   FlushEffectBatchesHook};

} // namespace

// Not built yet: no HUD, messages, lens flare or start-light overlay is drawn.
int32_t DrawRaceFrame() {
    return ComposeRaceFrame();
}

int32_t ComposeRaceFrame() {
    SceneNode* tvCamera = CurrentTvCamera();
    UpdateSceneFromCars();
    ClearScreen3D();
    if (!gRacePaused && gTrafficLightState == 3 && GetPhaseTimerSeconds(1) > kStartLightsGoneAfter)
        gTrafficLightState = 4;
    DrawAllViewports(tvCamera);
    if (gFrameTwoSteps) {
        SetSecondUpdate(1);
        UpdateRaceFrame();
    }
    return PresentFrame();
}

int32_t DrawViewport(SceneNode* camera, ViewRecord* view, SceneNode* root, int32_t viewIndex, int32_t spare) {
    return RenderView(camera, view, root, viewIndex, spare);
}

void LayoutViewports() {
    if (!gpDisplayState) return;
    const int32_t w = gpDisplayState->nWidth;
    const int32_t h = gpDisplayState->nHeight;
    switch (LocalPlayers()) {
    case 1:
        SetViewport(0, 0, 0, w, h);
        break;
    case 2:
        if (gpGameInfo->nSplitLayout == 0) {
            SetViewport(0, 0, 0, w / 2, h);
            SetViewport(1, w / 2, 0, w / 2, h);
        } else {
            SetViewport(0, 0, 0, w, h / 2);
            SetViewport(1, 0, h / 2, w, h / 2);
        }
        break;
    case 3:
        SetViewport(0, 0, 0, w / 2, h / 2);
        SetViewport(1, w / 2, 0, w / 2, h / 2);
        SetViewport(2, w / 4, h / 2, w / 2, h / 2);
        break;
    default:
        SetViewport(0, 0, 0, w / 2, h / 2);
        SetViewport(1, w / 2, 0, w / 2, h / 2);
        SetViewport(2, 0, h / 2, w / 2, h / 2);
        SetViewport(3, w / 2, h / 2, w / 2, h / 2);
        break;
    }
}

void LayoutMessageAnchors() {
    struct Anchor {
        int32_t x, y;
    };
    static constexpr Anchor kOne[1] = {{0x8000, 0x8000}};
    static constexpr Anchor kOneLinked[1] = {{0x8000, 0x5999}};
    static constexpr Anchor kSideBySide[2] = {{0x3333, 0x6666}, {0xB333, 0x6666}};
    static constexpr Anchor kStacked[2] = {{0x7333, 0x3333}, {0x7333, 0xB333}};
    static constexpr Anchor kThree[3] = {{0x4000, 0x4000}, {0xC000, 0x4000}, {0x8000, 0xC000}};
    static constexpr Anchor kFour[4] = {
        {0x4000, 0x4000}, {0xC000, 0x4000}, {0x4000, 0xC000}, {0xC000, 0xC000}};
    const int32_t players = LocalPlayers();
    const Anchor* anchors = players == 1   ? (gpGameInfo->nGameMode == LINK_UP ? kOneLinked : kOne)
                            : players == 2 ? (gpGameInfo->nSplitLayout == 0 ? kSideBySide : kStacked)
                            : players == 3 ? kThree
                                           : kFour;
    for (int32_t i = 0; i < players; i++) {
        gMessageAnchorX[i] = anchors[i].x;
        gMessageAnchorY[i] = anchors[i].y;
    }
}

// Not built yet: there are no start-light or scene overlays to place.
void LayoutRaceOverlays() {}

void ResetRaceScene() {
    gRaceSceneRoot = nullptr;
    for (CarModels& car : gCarModels) car = CarModels{};
    ResetRaceCameras();
}

void ResetRaceView() {
    SetTvCameraMode(0);
    SetTvCameraIndex(0);
    gTrafficLightState = 0;
}

// The race's own table: a place left from the last race would keep its player from finishing this one.
void ClearFinishStatus() {
    for (uint8_t& place : gPlayerFinishPlace) place = 0;
}

// Not built yet: only the car bodies and their steered wheels are copied; the cockpit parts, the
// wheels' spin and compression, the body lean and the effects are not. A root not yet in a cell is
// filed here; once filed, the scene's world-matrix pass moves it on to the cell it stands in.
void UpdateSceneFromCars() {
    const int32_t cars = gRaceData.nCars < 0 ? 0 : gRaceData.nCars > kCarRows ? kCarRows : gRaceData.nCars;
    for (int32_t car = 0; car < cars; ++car) {
        const CarBody& b = gCarBody[car];
        SceneNode* root = b.pRootNode;
        if (!root) continue;
        const int32_t* rows[3] = {b.vForward, b.vUp, b.vSide};
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t k = 0; k < 3; ++k)
                root->LocalMatrix[4 * r + k] = static_cast<float>(rows[r][k]) / 65536.0f;
        SetNodePosition(root, b.vPosition);
        if (root->nCell < 0) UpdateNodeCell(root);
        const int32_t steer = gCarDrivetrain[car].nSteerAngle;
        const CarNodes& nodes = gCarNodes[car];
        for (SceneNode* wheel : {nodes.apWheel[0], nodes.apWheel[1], nodes.apSteer[0], nodes.apSteer[1]})
            if (wheel) SetNodeRotationY(wheel, steer);
    }
}

void ClearRaceMessages() {
    gRaceMessage = nullptr;
    gRaceMessage2 = nullptr;
}

ViewRecord* GetRaceViewport(int32_t row) {
    return row >= 0 && row < kLocalPlayers ? &gRaceViewports[row] : nullptr;
}

int32_t GetTrafficLightState() {
    return gTrafficLightState;
}
void SetTrafficLightState(int32_t state) {
    gTrafficLightState = static_cast<int16_t>(state);
}

SceneNode* GetRaceSceneRoot() {
    // The track loader makes the race's scene root; before it has, the presentation makes its own.
    if (!gRaceSceneRoot) gRaceSceneRoot = GetSceneRoot();
    if (!gRaceSceneRoot && gpRender3DState && gpRender3DState->pDevice2) gRaceSceneRoot = CreateSceneRoot();
    return gRaceSceneRoot;
}

void SetRaceSceneActive(int32_t on) {
    gRaceSceneActive = on ? 1 : 0;
}
int32_t IsRaceSceneActive() {
    return gRaceSceneActive;
}

void SetCarModelNodes(int32_t car, SceneNode* high, SceneNode* medium, SceneNode* low) {
    if (car >= 0 && car < kRaceCars) gCarModels[car] = CarModels{high, medium, low};
}

void RegisterRaceViewHooks() {
    SetFrameHooks(&kRaceViewHooks);
}

// Not built yet: the cars' level of detail is not chosen by distance, so every car shows its
// high-detail model; the sun's camera direction is not kept.
void PrepareViewportScene(SceneNode* camera, ViewRecord*, int32_t viewIndex) {
    Note(kRaceViewHookPrepare, camera, viewIndex);
    if (!gRaceSceneActive || !camera || viewIndex < 0 || viewIndex >= kLocalPlayers) return;
    const uint8_t bit = static_cast<uint8_t>(1u << viewIndex);
    for (int32_t i = 0; i < kRaceCars; i++) {
        // Models a test handed over, else the car loader's.
        CarModels car = gCarModels[i];
        if (!car.pHigh && !car.pMedium && !car.pLow)
            car = CarModels{gCarNodes[i].apDetail[0], gCarNodes[i].apDetail[1], gCarNodes[i].apDetail[2]};
        if (car.pHigh) car.pHigh->byViewTemplate = static_cast<uint8_t>(car.pHigh->byViewTemplate | bit);
        if (car.pMedium)
            car.pMedium->byViewTemplate = static_cast<uint8_t>(car.pMedium->byViewTemplate & ~bit);
        if (car.pLow) car.pLow->byViewTemplate = static_cast<uint8_t>(car.pLow->byViewTemplate & ~bit);
    }
    if (SceneNode* sky = GetSkyNode()) {
        const int32_t at[3] = {static_cast<int32_t>(camera->WorldMatrix[12] * 65536.0f),
                               static_cast<int32_t>(camera->WorldMatrix[13] * 65536.0f),
                               static_cast<int32_t>(camera->WorldMatrix[14] * 65536.0f)};
        SetNodePosition(sky, at);
    }
}

// Not built yet: no race effect is queued.
void QueueViewportEffects(SceneNode* camera, ViewRecord*, int32_t viewIndex) {
    Note(kRaceViewHookQueue, camera, viewIndex);
}

// Not built yet: the presentation keeps no batches of its own.
void FlushEffectBatches(SceneNode* camera, int32_t viewIndex) {
    Note(kRaceViewHookFlush, camera, viewIndex);
}

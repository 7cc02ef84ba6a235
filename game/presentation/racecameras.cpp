#include "game/presentation/racecameras.h"

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/presentation/racescene.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"

int16_t gPlayerView[kLocalPlayers];
SceneNode* gCameraRig[kLocalPlayers][kCameraViews];
int32_t gTvCameraMode;
TvCameras gTvCameras;

namespace {

SceneNode* gCameraRoot[kLocalPlayers];
int16_t gRootYaw[kLocalPlayers];
int32_t gHeldCamera;
int32_t gHoldCalls;

constexpr int32_t kNearDistance = 0x4000;  // 0.25
constexpr int32_t kFarDistance = 0xFA0000; // 250.0, the far distance of the highest detail

constexpr int32_t kRollingStartTurn = 22; // the most a root turns in a tick while the cars roll to the line

// The heading of a car as a node yaw: yaw h turns the forward row to (cos h, 0, -sin h).
int16_t CarYaw(const CarBody& b) {
    const int32_t flat[3] = {b.vForward[0], 0, b.vForward[2]};
    const int32_t ahead[3] = {FIXED_ONE, 0, 0};
    return static_cast<int16_t>(-AngleBetweenVectors(ahead, flat));
}

void PoseRoot(int32_t row, const int32_t* position) {
    const int16_t angles[3] = {0, gRootYaw[row], 0};
    SetNodeOrientation(gCameraRoot[row], angles);
    if (position) SetNodePosition(gCameraRoot[row], position);
}

int32_t LocalPlayers() {
    int32_t n = gpGameInfo->nLocalPlayers;
    return n < 1 ? 1 : n > kLocalPlayers ? kLocalPlayers : n;
}

// The chase camera's offset (forward, up, side) by the players and the split.
void ChaseOffset(int32_t players, int32_t* offset) {
    offset[0] = players == 1 ? -0x5668E : gpGameInfo->nSplitLayout == 0 ? -0x5335C : -0x6EB76;
    offset[1] = 0x1800F;
    offset[2] = 0;
}

void SetRigProjection(int32_t players) {
    const GameInfo& info = *gpGameInfo;
    int32_t scale = players == 1 ? 0xA3D7 : info.nSplitLayout == 0 ? 0x10000 : 0x1383A;
    SetProjection(scale, kNearDistance, 0, kFarDistance, info.bMirrorView, info.bUpsideDownView);
    if (players == 2 && info.nSplitLayout == 0)
        ScaleProjection(0x10000, 0x8000);
    else if (players == 2)
        ScaleProjection(0x8000, 0x10000);
    else
        ScaleProjection(0x10000, 0x10000);
}

} // namespace

// Every view of a rig shows the chase camera for now; its root follows the player's car from the
// first race tick.
void BuildCameraRigs() {
    SceneNode* root = GetRaceSceneRoot();
    if (!root) return;
    int32_t players = LocalPlayers();
    for (int32_t i = 0; i < players; i++) {
        gCameraRoot[i] = CreateNode(root);
        if (!gCameraRoot[i]) return;
        int32_t offset[3];
        ChaseOffset(players, offset);
        const int16_t angles[3] = {110, 1024, 0};
        SceneNode* chase = CreateCameraNode(offset, angles, nullptr, gCameraRoot[i]);
        for (SceneNode*& view : gCameraRig[i]) view = chase;
        gPlayerView[i] = VIEW_CHASE;
    }
    SetRigProjection(players);
}

// The track's cameras are passed over, so a race has none.
void LoadTvCameras(const uint8_t*, uint32_t bytes) {}

// Without cars to measure from, the choice is the first camera, held as a choice is.
int32_t NearestTvCamera(int32_t car) {
    if (gHoldCalls > 0) {
        gHoldCalls--;
        return gHeldCamera;
    }
    gHeldCamera = 0;
    gHoldCalls = kTvCameraHoldCalls;
    return gHeldCamera;
}

void ForceTvCameraChoice() {
    gHoldCalls = 0;
}

// The camera stays as it is.
void AimCameraNode(SceneNode*, const int32_t*, const int32_t*, int32_t place) {}
void SetCameraRootYaw(int32_t row, int16_t yaw) {
    if (row < 0 || row >= kLocalPlayers || !gCameraRoot[row]) return;
    gRootYaw[row] = yaw;
    PoseRoot(row, nullptr);
}

// The chase camera's root stands on the player's car and turns an eighth of the way to its heading.
void FollowCarHeading(int32_t row) {
    if (row < 0 || row >= kLocalPlayers || row >= kPlayerCarRows || !gCameraRoot[row]) return;
    const int32_t car = gPlayerCar[row];
    if (car < 0 || car >= kCarRows) return;
    const CarBody& b = gCarBody[car];
    const int16_t difference = static_cast<int16_t>((CarYaw(b) - gRootYaw[row]) << 4) >> 4; // -2048..2047
    int32_t step = difference / 8;
    if (gpGameInfo->ChampInfo.nState == ROLL_START)
        step = step > kRollingStartTurn    ? kRollingStartTurn
               : step < -kRollingStartTurn ? -kRollingStartTurn
                                           : step;
    gRootYaw[row] = static_cast<int16_t>((gRootYaw[row] + step) & 4095);
    PoseRoot(row, b.vPosition);
}
void PlaceCameraRoot(int32_t row) {
    if (row < 0 || row >= kLocalPlayers || row >= kPlayerCarRows || !gCameraRoot[row]) return;
    const int32_t car = gPlayerCar[row];
    if (car < 0 || car >= kCarRows) return;
    PoseRoot(row, gCarBody[car].vPosition);
}
void StepInCarCamera(CarBody*, int32_t viewport, int32_t inCar) {}
void DrawRollingStartScene(int32_t first) {}

void ResetRaceCameras() {
    for (int32_t i = 0; i < kLocalPlayers; i++) {
        gCameraRoot[i] = nullptr;
        gRootYaw[i] = 0;
        for (SceneNode*& view : gCameraRig[i]) view = nullptr;
    }
    gTvCameras = TvCameras{};
    gHoldCalls = 0;
    gHeldCamera = 0;
}

int32_t GetTvCameraMode() {
    return gTvCameraMode;
}
void SetTvCameraMode(int32_t on) {
    gTvCameraMode = on ? 1 : 0;
}
int16_t GetPlayerView(int32_t row) {
    return row >= 0 && row < kLocalPlayers ? gPlayerView[row] : int16_t{VIEW_CHASE};
}
void SetPlayerView(int32_t row, int16_t view) {
    if (row >= 0 && row < kLocalPlayers && view >= 0 && view < kCameraViews) gPlayerView[row] = view;
}
SceneNode* GetCameraRigNode(int32_t row, int32_t view) {
    if (row < 0 || row >= kLocalPlayers || view < 0 || view >= kCameraViews) return nullptr;
    return gCameraRig[row][view];
}
int32_t GetTvCameraCount() {
    return gTvCameras.nCount;
}
int32_t GetTvCameraIndex() {
    return gTvCameras.nIndex;
}
void SetTvCameraIndex(int32_t index) {
    if (index >= 0 && index < kTvCameraSlots) gTvCameras.nIndex = static_cast<int16_t>(index);
}
SceneNode* GetTvCameraNode(int32_t index) {
    return index >= 0 && index < gTvCameras.nCount && index < kTvCameraSlots ? gTvCameras.apNode[index]
                                                                             : nullptr;
}

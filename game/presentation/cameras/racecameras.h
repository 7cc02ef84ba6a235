// Race cameras: each local player's rig of six views, the chase root that follows the car's
// heading, the lagging head camera of the in-car view, the trackside TV cameras, the choice of the
// nearest one, the aiming of a camera and each view's camera direction.
#pragma once
#include <cstdint>

#include "game/race/car/viewhooks.h"
#include "game/race/state/racestate.h"

struct CarBody;
struct SceneNode;

constexpr int32_t kTvCameraHoldCalls = 30;
constexpr uint32_t kTvCameraRecordMin = 72; // the size word, parent and flags, then the 4x4 matrix

struct TvCameras {
    SceneNode* apNode[kTvCameraSlots];
    int16_t nCount;
    int16_t nIndex;
};

// The last answer of NearestTvCamera and the calls it is still kept for.
struct TvCameraHold {
    int32_t nCamera;
    int32_t nCalls;
};

// The camera AimCameraNode last pulled close, and where it stood before.
struct AimedCameraSave {
    SceneNode* pNode;
    int32_t vPosition[3];
    int32_t bValid;
};

// Poses are 16.16 rows at stride 4 (rows 0-2 the axes, 12-14 the translation), as node matrices.
struct InCarCameraState {
    SceneNode* pCamera;
    SceneNode* pHead;
    int32_t aCameraPose[16];
    int32_t aHeadPose[16];
    int32_t avRow[3][3];
    int32_t vHeadOffset[3];
    int32_t vSway[3]; // the middle value stays 0
    int32_t vNeck[3];
    int16_t nLookAngle;
    int32_t bReset; // camera rows and head pose at rest
};

// One TV camera of the track's camera item: its rotation rows and position, 16.16.
struct TvCameraPose {
    int32_t avRow[3][3];
    int32_t vPosition[3];
};

// By car type: 1 puts the steering wheel (and the in-car camera) on the +z side, 0 on the -z side;
// the cockpit's set-up fills it.
constexpr int32_t kCockpitCarTypes = 10;

// The race's cameras, which go with its scene; ResetRaceCameras clears them all.
struct CameraState {
    SceneNode* sceneRoot = nullptr; // the track loader's, or one made on the renderer
    SceneNode* rig[kLocalPlayers][kCameraViews]{};
    SceneNode* root[kLocalPlayers]{};
    SceneNode* headRoot[kLocalPlayers]{};
    int16_t rootAngles[kLocalPlayers][3]{}; // pitch, yaw, roll
    InCarCameraState inCar[kLocalPlayers]{};
    TvCameras tv{};
    TvCameraHold tvHold{};
    AimedCameraSave aimedSave{};
    int32_t projectionScale = 0;
    int32_t direction[kLocalPlayers][3]{};
};

// Outlives the reset: the players' chosen views, the TV camera switch and the cockpit's drive sides.
struct CameraChoice {
    int16_t playerView[kLocalPlayers]{}; // CameraView
    int32_t tvCameraMode = 0;
    uint8_t driveSide[kCockpitCarTypes]{};
};
extern const CameraState& gCameras;
extern const CameraChoice& gCameraChoice;
void SetDriveSide(int32_t type, uint8_t side);

void BuildCameraRigs();
// The cameras of the track's camera item: null when the item is sound, else what is wrong with it.
// At most kTvCameraSlots are read; further nodes are ignored.
const char* ReadTvCameraItem(const uint8_t* item, uint32_t bytes, TvCameraPose* out, int32_t* count);
// Makes the cameras of the item under the race scene; a damaged item is refused.
void LoadTvCameras(const uint8_t* item, uint32_t bytes);
int32_t NearestTvCamera(int32_t car);
void ForceTvCameraChoice();
void AimCameraNode(SceneNode* node, const int32_t eye[3], const int32_t target[3], int32_t place);
void RestoreAimedCamera(SceneNode* node);
void ForgetAimedCamera();
// The car's heading from its direction's x and z, 4096 a turn: 0 along +x, 1024 along +z.
int32_t CarHeadingAngle(const CarBody& body);
void SetCameraRootYaw(int32_t row, int16_t yaw);
void TurnCameraRoot(int32_t row, int16_t step);
void FollowCarHeading(int32_t row);
// Each frame: the camera root takes its angles (unless keepAngles) and both roots stand on the
// player's car where it is now.
void PlaceCameraRoot(int32_t row, int32_t keepAngles);
// The first player's in-car camera and head root take their poses.
void ApplyInCarCameraPoses();
void InitInCarCamera(SceneNode* camera, SceneNode* head, int32_t viewport);
void StepInCarCamera(CarBody* body, int32_t viewport, int32_t inCar);
void UpdateInCarHeadCamera(const CarBody& body, InCarCameraState& state);
void BuildHeadTiltMatrix(InCarCameraState& state);
// The rolling start's camera step: on the first frame the roots face the circuit's start heading,
// then every frame each root follows its car.
void StepRollingStartCameras(int32_t first);
// Empties the camera tables and forgets the scene root (with the rest of the race scene) before a load.
void ResetRaceCameras();
// The race scene's root: the track loader's scene root once it has made one; before that, one made
// on the renderer; null without a device.
SceneNode* GetRaceSceneRoot();
// The root as it is, null when none was taken or made yet.
SceneNode* PeekRaceSceneRoot();

int32_t GetTvCameraMode();
void SetTvCameraMode(int32_t on);
int16_t GetPlayerView(int32_t row);
void SetPlayerView(int32_t row, int16_t view);
SceneNode* GetCameraRigNode(int32_t row, int32_t view);
void SetCameraRigNode(int32_t row, int32_t view, SceneNode* node);
int32_t GetTvCameraCount();
int32_t GetTvCameraIndex();
void SetTvCameraIndex(int32_t index);
// The head camera's step sways it; a test that stages a sway of its own puts it here.
void SetInCarSway(int32_t viewport, const int32_t (&sway)[3]);
SceneNode* GetTvCameraNode(int32_t index); // null when there is no such camera
// Each view's camera direction, which the sun's glare and the sound listener read: the camera's
// world forward axis in 16.16.
void StoreCameraDirection(SceneNode* camera, int32_t viewIndex);
// The direction stored for the player's view (zero before the first one; player outside 0-3: 0's).
const int32_t* GetCameraDirection(int32_t player);

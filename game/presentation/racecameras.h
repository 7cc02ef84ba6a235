// Race cameras: each local player's rig of six views, the trackside TV cameras, the choice of the
// nearest one and the aiming of a camera.
#pragma once
#include <cstdint>

#include "game/race/state/racehooks.h"

struct CarBody;
struct SceneNode;

constexpr int32_t kTvCameraHoldCalls = 30;

struct TvCameras {
    SceneNode* apNode[kTvCameraSlots];
    int16_t nCount;
    int16_t nIndex;
};

extern int16_t gPlayerView[kLocalPlayers]; // CameraView
extern SceneNode* gCameraRig[kLocalPlayers][kCameraViews];
extern int32_t gTvCameraMode;
extern TvCameras gTvCameras;

void BuildCameraRigs();
void LoadTvCameras(const uint8_t* item, uint32_t bytes);
int32_t NearestTvCamera(int32_t car);
void ForceTvCameraChoice();
void AimCameraNode(SceneNode* node, const int32_t eye[3], const int32_t target[3], int32_t place);
void SetCameraRootYaw(int32_t row, int16_t yaw);
void FollowCarHeading(int32_t row);
// Each frame: the camera root takes its heading and stands on the player's car where it is now.
void PlaceCameraRoot(int32_t row);
void StepInCarCamera(CarBody* body, int32_t viewport, int32_t inCar);
void DrawRollingStartScene(int32_t first);
// Empties the camera tables (with the rest of the race scene) before a load.
void ResetRaceCameras();

int32_t GetTvCameraMode();
void SetTvCameraMode(int32_t on);
int16_t GetPlayerView(int32_t row);
void SetPlayerView(int32_t row, int16_t view);
SceneNode* GetCameraRigNode(int32_t row, int32_t view);
int32_t GetTvCameraCount();
int32_t GetTvCameraIndex();
void SetTvCameraIndex(int32_t index);
SceneNode* GetTvCameraNode(int32_t index); // null when there is no such camera

// The race's hooks into the presentation's views and cameras, which sit above the race and register
// the table at start-up (tests register their own). The pointers of a registered table are never null.
#pragma once
#include <cstdint>

struct CarBody;
struct CarDrivetrain;
struct SceneNode;
struct ViewRecord;

constexpr int32_t kCameraViews = 6;
constexpr int32_t kTvCameraSlots = 50;

// CameraView: the view of each local player in gCameraChoice.playerView.
enum CameraView : int16_t {
    VIEW_AIRBORNE = 0,
    VIEW_IN_CAR = 1,
    VIEW_CHASE = 2,
    VIEW_HIGH_CHASE = 3,
    VIEW_BONNET = 4,
    VIEW_REAR = 5,
};

// What the race calls of the presentation's views and cameras: the scene, the viewports, the
// players' and the TV cameras, the cars' detail, the cockpit and the sky.
struct ViewServiceHooks {
    void (*ResetRaceView)();
    int32_t (*GetTvCameraMode)();
    void (*SetTvCameraMode)(int32_t on);
    int16_t (*GetPlayerView)(int32_t row);
    void (*SetPlayerView)(int32_t row, int16_t view);
    void (*LayoutViewports)();
    ViewRecord* (*GetRaceViewport)(int32_t row); // null outside 0-3
    void (*LayoutMessageAnchors)();
    void (*LayoutRaceOverlays)();
    void (*BuildCameraRigs)();
    SceneNode* (*GetCameraRigNode)(int32_t row, int32_t view); // null when there is none
    void (*LoadTvCameras)(const uint8_t* item, uint32_t bytes);
    int32_t (*GetTvCameraCount)();
    int32_t (*GetTvCameraIndex)();
    void (*SetTvCameraIndex)(int32_t index);
    int32_t (*NearestTvCamera)(int32_t car);
    void (*ForceTvCameraChoice)();
    void (*AimCameraNode)(SceneNode* node, const int32_t eye[3], const int32_t target[3], int32_t place);
    void (*SetCameraRootYaw)(int32_t row, int16_t yaw);
    void (*FollowCarHeading)(int32_t row);
    void (*StepInCarCamera)(CarBody* body, int32_t viewport, int32_t inCar);
    void (*ShowCarHighDetail)(int32_t car, int32_t viewport);
    void (*HideCarInViewport)(int32_t car, int32_t viewport);
    void (*ChooseCarLod)(int32_t viewport);
    void (*UpdateSceneFromCars)();
    int32_t (*DrawRaceFrame)();
    int32_t (*DrawPresentationScene)(int32_t camera, int32_t unused1, int32_t unused2);
    void (*DrawRollingStartScene)(int32_t first);
    void (*ResetResultReveal)();
    // The finale's camera: 0 the first player's high chase, 1 on car 0, anything else on car 1.
    void (*SetFinaleCameraChoice)(uint8_t choice);
    void (*LoadPresentationImages)();
    int32_t (*DrawViewport)(SceneNode* camera, ViewRecord* view, SceneNode* root, int32_t viewIndex,
                            int32_t spare);
    void (*InitCockpitLayouts)();
    void (*InitCockpitPlacement)();
    void (*InitSteeringWheelScales)(CarDrivetrain* drivetrains);
    void (*LoadCockpit)(CarBody* bodies);
    void (*SetCockpitVisible)(int32_t on);
    void (*UpdateCockpit)(CarDrivetrain* drivetrain, int32_t car);
    void (*UpdateWiper)();
    void (*StartGearHandMove)();
    void (*LoadSkyDome)();
    SceneNode* (*GetTvCameraNode)(int32_t index); // null when there is no such camera
    void (*ClearFinishStatus)();
};

void SetViewServiceHooks(const ViewServiceHooks* hooks);
// The registered table; fatal when the race calls into it before it was registered.
const ViewServiceHooks& ViewService();

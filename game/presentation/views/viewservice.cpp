/*
 * Hands the race a table of function pointers, so that race code reaches the cameras, viewports,
 * cockpit, sky and scenes through hooks. The entries point at the functions of the same name,
 * except for two, which point at small wrappers here that join a pair of calls behind one hook.
 * RegisterViewService passes on the table's address at start-up.
 */
#include "game/presentation/views/viewservice.h"

#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/views/carlod.h"
#include "game/presentation/views/cockpit.h"
#include "game/presentation/views/raceviews.h"
#include "game/presentation/views/scenes.h"
#include "game/presentation/views/sky.h"
#include "game/race/car/viewhooks.h"

namespace {

// The start lights' layout, then the presentation scenes' by the same screen.
void LayoutOverlays() {
    LayoutRaceOverlays();
    // The screen width is read at the moment of the call, so a later change of size needs this
    // layout run again.
    LayoutSceneOverlays(gRaceLayout.screenSize[0]);
}

// Both resets sit behind one hook, so the race cannot reset its view and leave the presentation
// scenes in their old state.
void ResetViewAndScenes() {
    ResetRaceView();
    ResetPresentationScenes();
}

// Designated initialisers have to follow the order in which ViewServiceHooks declares its members,
// so a new entry goes at the matching place.
const ViewServiceHooks kViewService = {
    .ResetRaceView = ResetViewAndScenes,
    .GetTvCameraMode = GetTvCameraMode,
    .SetTvCameraMode = SetTvCameraMode,
    .GetPlayerView = GetPlayerView,
    .SetPlayerView = SetPlayerView,
    .LayoutViewports = LayoutViewports,
    .GetRaceViewport = GetRaceViewport,
    .LayoutMessageAnchors = LayoutMessageAnchors,
    .LayoutRaceOverlays = LayoutOverlays,
    .BuildCameraRigs = BuildCameraRigs,
    .GetCameraRigNode = GetCameraRigNode,
    .LoadTvCameras = LoadTvCameras,
    .GetTvCameraCount = GetTvCameraCount,
    .GetTvCameraIndex = GetTvCameraIndex,
    .SetTvCameraIndex = SetTvCameraIndex,
    .NearestTvCamera = NearestTvCamera,
    .ForceTvCameraChoice = ForceTvCameraChoice,
    .AimCameraNode = AimCameraNode,
    .SetCameraRootYaw = SetCameraRootYaw,
    .FollowCarHeading = FollowCarHeading,
    .StepInCarCamera = StepInCarCamera,
    .ShowCarHighDetail = ShowCarHighDetail,
    .HideCarInViewport = HideCarInViewport,
    .ChooseCarLod = ChooseCarLod,
    .UpdateSceneFromCars = UpdateSceneFromCars,
    .DrawRaceFrame = DrawRaceFrame,
    .DrawPresentationScene = DrawPresentationScene,
    .DrawRollingStartScene = DrawRollingStartScene,
    .ResetResultReveal = ResetResultReveal,
    .SetFinaleCameraChoice = SetFinaleCameraChoice,
    .LoadPresentationImages = LoadPresentationImages,
    .DrawViewport = DrawViewport,
    .InitCockpitLayouts = InitCockpitLayouts,
    .InitCockpitPlacement = InitCockpitPlacement,
    .InitSteeringWheelScales = InitSteeringWheelScales,
    .LoadCockpit = LoadCockpit,
    .SetCockpitVisible = SetCockpitVisible,
    .UpdateCockpit = UpdateCockpit,
    .UpdateWiper = UpdateWiper,
    .StartGearHandMove = StartGearHandMove,
    .LoadSkyDome = LoadSkyDome,
    .GetTvCameraNode = GetTvCameraNode,
    .ClearFinishStatus = ClearFinishStatus,
};

} // namespace

void RegisterViewService() {
    // The table is constant with static storage, so its address stays valid as long as the program
    // runs.
    SetViewServiceHooks(&kViewService);
}

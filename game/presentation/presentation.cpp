#include "game/presentation/presentation.h"

#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/dialogs/racedialogs.h"
#include "game/presentation/effects/debris.h"
#include "game/presentation/effects/flyers.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/hud/hud.h"
#include "game/presentation/hud/loadscreen.h"
#include "game/presentation/hud/racetext.h"
#include "game/presentation/sound/commentary.h"
#include "game/presentation/sound/enginesounds.h"
#include "game/presentation/sound/racesound.h"
#include "game/presentation/views/carlod.h"
#include "game/presentation/views/cockpit.h"
#include "game/presentation/views/raceviews.h"
#include "game/presentation/views/scenes.h"
#include "game/presentation/views/sky.h"
#include "game/race/state/racehooks.h"

namespace {

const SparkCorners* SparkCornersOfRace() {
    return &gSparkCorners;
}

void BeginRacePresentation() {
    ResetRaceScene();
    ResetViewCaches();
    ResetFlareColour();
}

void ForgetRaceScene() {
    SetRaceSceneActive(0);
    ResetRaceScene();
    ResetCockpit();
}

// The start lights' layout, then the presentation scenes' by the same screen.
void LayoutOverlays() {
    LayoutRaceOverlays();
    LayoutSceneOverlays(gScreenSize[0]);
}

void ResetViewAndScenes() {
    ResetRaceView();
    ResetPresentationScenes();
}

const RacePresentationHooks kPresentationHooks = {
    .StartLoopSound = StartLoopSound,
    .SetLoopSoundMode = SetLoopSoundMode,
    .UpdateLoopSound = UpdateLoopSound,
    .StopLoopSound = StopLoopSound,
    .InitEngineSounds = InitEngineSounds,
    .SilenceEngineSounds = SilenceEngineSounds,
    .ResumeEngineSounds = ResumeEngineSounds,
    .UpdatePositionalEngines = UpdatePositionalEngines,
    .InitRaceSound = InitRaceSound,
    .LoadSampleBank = LoadSampleBank,
    .ResetRaceSound = ResetRaceSound,
    .EnableRaceSound = EnableRaceSound,
    .StopRaceSounds = StopRaceSounds,
    .StopAllHorns = StopAllHorns,
    .PlayStartBeep = PlayStartBeep,
    .UpdateRaceSound = UpdateRaceSound,
    .StartRaceMusic = StartRaceMusic,
    .PlayCommentary = PlayCommentary,
    .SetCommentaryLanguage = SetCommentaryLanguage,
    .LoadPhraseIndex = LoadPhraseIndex,
    .InitRaceHud = InitRaceHud,
    .ResetHudValues = ResetHudValues,
    .SetPlayerHudActive = SetPlayerHudActive,
    .SetSplitTimeTexts = SetSplitTimeTexts,
    .RestoreGhostSplits = RestoreHudGhostSplits,
    .AgeHudMessages = AgeHudMessages,
    .ClearFinishStatus = ClearFinishStatus,
    .UpdatePlayerInstruments = UpdatePlayerInstruments,
    .ClearRaceMessages = ClearRaceMessages,
    .SetTextPagesSource = SetTextPagesSource,
    .NextTextPage = NextTextPage,
    .DrawTextPage = DrawTextPage,
    .FreeTextPages = FreeTextPages,
    .BeginRace = BeginRacePresentation,
    .ForgetRaceScene = ForgetRaceScene,
    .ResetRaceView = ResetViewAndScenes,
    .GetTvCameraMode = GetTvCameraMode,
    .SetTvCameraMode = SetTvCameraMode,
    .GetPlayerView = GetPlayerView,
    .SetPlayerView = SetPlayerView,
    .ClearPlayerViewHistory = ClearPlayerViewHistory,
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
    .LoadFlyers = LoadFlyers,
    .LoadPathFlyer = LoadPathFlyer,
    .SetFlyerRoutes = SetFlyerRoutes,
    .SetPathFlyerRoute = SetPathFlyerRoute,
    .SelectWeatherAndHorizon = SelectWeatherAndHorizon,
    .GetHorizonIndex = GetHorizonIndex,
    .LoadEffectTextures = LoadEffectTextures,
    .InitRaceEffects = InitRaceEffects,
    .ResetRaceEffects = ResetRaceEffects,
    .UpdateRaceEffects = UpdateRaceEffects,
    .GetSparkCorners = SparkCornersOfRace,
    .DetachCarPart = DetachCarPart,
    .GetFlyingPartCount = GetFlyingPartCount,
    .GetFlyingPartRest = GetFlyingPartRest,
    .ShatterTrackObject = ShatterTrackObject,
    .ShowLoadingScreen = ShowLoadingScreen,
    .SetLoadProgressTotal = SetLoadProgressTotal,
    .StepLoadProgress = StepLoadProgress,
    .LoadRaceText = LoadRaceText,
    .GetRaceTextLine = GetRaceTextLine,
    .GetPauseQuit = GetPauseQuit,
    .ClearPauseQuit = ClearPauseQuit,
    .GetPausePage = GetPausePage,
    .RequestPause = RequestPause,
    .ApplyPauseRequest = ApplyPauseRequest,
    .OpenPauseMenu = OpenPauseMenu,
    .RunPauseMenu = RunPauseMenu,
    .ResumeRace = ResumeRace,
    .DrawPauseMenu = DrawPauseMenu,
    .ResetPauseMenu = ResetPauseMenu,
    .RunStageEndDialog = RunStageEndDialog,
    .ReadRaceDialogInput = ReadRaceDialogInput,
    .UpdateSurfaceSound = UpdateSurfaceSound,
    .UpdateRumbleSound = UpdateRumbleSound,
    .PlayHorn = PlayHorn,
    .StopHorn = StopHorn,
    .PlayPositionalSound = PlayPositionalSound,
    .PlayHooter = PlayHooter,
    .FindFreeScrapeChannel = FindFreeScrapeChannel,
    .UpdateScrapeSound = UpdateScrapeSound,
    .SetEnginePitchTrackers = SetEnginePitchTrackers,
    .GetTvCameraNode = GetTvCameraNode,
    .SetPauseRestore = SetPauseRestore,
};

} // namespace

void RegisterPresentationServices() {
    SetRacePresentationHooks(&kPresentationHooks);
    RegisterRaceViewHooks();
}

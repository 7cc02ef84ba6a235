// The race's view of its neighbours: the race presentation, the front end, link-up play and the
// program's shell sit above the race, so the race calls them through tables of functions that
// those register at start-up (and tests register their own). The presentation registers one table
// per service and one for its resets as a whole. A table must be registered before the
// race first calls into it; the pointers of a registered table are never null.
#pragma once
#include <cstdint>

struct CarBody;
struct GameInfo;
struct CarDrivetrain;
struct SceneNode;
struct ViewRecord;

constexpr int32_t kLocalPlayers = 4;
constexpr int32_t kCameraViews = 6;
constexpr int32_t kPhraseValues = 11;
constexpr int32_t kTvCameraSlots = 50;

// CameraView: the view of each local player in gPlayerView.
enum CameraView : int16_t {
    VIEW_AIRBORNE = 0,
    VIEW_IN_CAR = 1,
    VIEW_CHASE = 2,
    VIEW_HIGH_CHASE = 3,
    VIEW_BONNET = 4,
    VIEW_REAR = 5,
};

// The three 16.16 values of the car-local corners that wall and car contacts are placed at.
struct SparkCorners {
    int32_t aFront[3];    // (1.9, -0.2, 0.8)
    int32_t aRear[3];     // (-2.1, 0.075, 0.8)
    int32_t nHeightLimit; // 0.65
};

// The pause menu's pages as the race sees them.
constexpr int32_t kPausePageMain = 0;
constexpr int32_t kPausePageOptions = 1;
constexpr int32_t kPausePageQuitQuestion = 2;
constexpr int32_t kPausePageRaceAgain = 3;
constexpr int32_t kPausePageValue = 4; // no item leads to it
constexpr int32_t kPausePageFocusLost = 5;

// What the race calls of the presentation as a whole: its part of the race's one reset, of the
// race heap's end and of each session's start, each the resets of its services in their order.
struct RacePresentationHooks {
    // The presentation's part of the one reset of a race (BeginRace): the race scene and cameras, the
    // views' caches and the sun's flare colour.
    void (*BeginRace)();
    // The race heap is gone: the scene's race entries are forgotten and the race scene is off.
    void (*ForgetRaceScene)();
    // The track's load is far enough on: the pause menu is reset (a pause a focus loss opened
    // during the load so far does not stay) and the players' view history is cleared.
    void (*TrackLoaded)();
    // A session's cars take the grid: the HUD's values and the race messages start again.
    void (*BeginSession)();
    // The session starts again (the race frame's restart): the views and scenes, the pause menu,
    // the race's sound and the TV camera's choice. The views' reset reads the race clock as the
    // frame left it, so the race samples the clock only after it.
    void (*RestartSession)();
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

// What the race calls of the HUD and texts: the instruments' values and messages, the paged
// texts, the loading screen and the race's text lines.
struct HudServiceHooks {
    void (*InitRaceHud)(int32_t laps, void* spare);
    void (*SetPlayerHudActive)(int32_t on, int32_t row);
    void (*SetSplitTimeTexts)(int32_t car, int32_t row, int32_t gapMs, int32_t carAhead, int32_t splitPoint);
    void (*RestoreGhostSplits)();
    void (*AgeHudMessages)();
    void (*SetTextPagesSource)(const char* text);
    void (*NextTextPage)();
    void (*DrawTextPage)();
    int32_t (*FreeTextPages)();
    void (*ShowLoadingScreen)();
    void (*SetLoadProgressTotal)(int32_t steps);
    void (*StepLoadProgress)();
    void (*LoadRaceText)();
    const char* (*GetRaceTextLine)(int32_t line); // "" for a line that is not there
};

// What the race calls of the race's sound: the loop and engine sounds, the effects and horns,
// the music and the commentary.
struct SoundServiceHooks {
    int32_t (*StartLoopSound)();
    void (*SetLoopSoundMode)(uint8_t mode);
    void (*UpdateLoopSound)();
    void (*StopLoopSound)();
    void (*InitEngineSounds)();
    void (*SilenceEngineSounds)(int32_t factor);
    void (*ResumeEngineSounds)();
    void (*UpdatePositionalEngines)();
    void (*InitRaceSound)();
    void (*LoadSampleBank)();
    void (*EnableRaceSound)();
    void (*StopRaceSounds)();
    void (*StopAllHorns)();
    void (*PlayStartBeep)(int32_t final);
    void (*UpdateRaceSound)();
    int32_t (*StartRaceMusic)();
    int32_t (*PlayCommentary)(int32_t kind, const intptr_t values[kPhraseValues]);
    void (*SetCommentaryLanguage)(int32_t language);
    void (*LoadPhraseIndex)(uint8_t language);
    void (*UpdatePlayerInstruments)();
    void (*UpdateSurfaceSound)(const int32_t point[3], int32_t kind, int32_t surface, int32_t car,
                               int32_t wheel, int32_t speedFactor);
    void (*UpdateRumbleSound)(const int32_t point[3], int32_t kind, int32_t car, int32_t wheel,
                              int32_t speedFactor);
    void (*PlayHorn)(int32_t player);
    void (*StopHorn)(int32_t player);
    void (*PlayPositionalSound)(const int32_t position[3], int32_t event, const int32_t* strength,
                                int32_t playerFlag);
    int32_t (*PlayHooter)();
    int32_t (*FindFreeScrapeChannel)();
    void (*UpdateScrapeSound)(int32_t channel, const int32_t position[3], int32_t mode,
                              const int32_t* strength);
    void (*SetEnginePitchTrackers)(int32_t pitch); // both pitch values of every local player
};

// What the race calls of the effects: the flyers, the weather and horizon, the effect passes and
// the flying parts.
struct EffectServiceHooks {
    void (*LoadFlyers)(const char* horizonPack);
    void (*LoadPathFlyer)(const char* horizonPack);
    void (*SetFlyerRoutes)();
    void (*SetPathFlyerRoute)();
    void (*SelectWeatherAndHorizon)();
    int32_t (*GetHorizonIndex)();
    void (*LoadEffectTextures)();
    void (*InitRaceEffects)(CarBody* bodies, SceneNode* camera);
    void (*ResetRaceEffects)();
    void (*UpdateRaceEffects)();
    const SparkCorners* (*GetSparkCorners)();
    void (*DetachCarPart)(int32_t panelSlot, CarBody* body);
    int32_t (*GetFlyingPartCount)();
    // Resting flag and rest timer of live flying part i; 0 when i is not live.
    int32_t (*GetFlyingPartRest)(int32_t i, int32_t* resting, int32_t* restTimer);
    void (*ShatterTrackObject)(void* object, int32_t pushX, int32_t pushY, int32_t pushZ);
};

// What the race calls of the pause menu and the end-of-round dialog.
struct DialogServiceHooks {
    int32_t (*GetPauseQuit)();
    void (*ClearPauseQuit)();
    int32_t (*GetPausePage)();
    void (*RequestPause)(int32_t page, int32_t controller, int32_t allowEscape);
    void (*ApplyPauseRequest)();
    void (*OpenPauseMenu)(int32_t page, int32_t controller, int32_t allowEscape);
    void (*RunPauseMenu)();
    void (*ResumeRace)();
    void (*DrawPauseMenu)();
    void (*RunStageEndDialog)();
    void (*ReadRaceDialogInput)();
    // What closing the pause menu restores: the race state and the phase.
    void (*SetPauseRestore)(int16_t dataState, int16_t phase);
};

// What the race calls of the front end.
struct RaceFrontEndHooks {
    int32_t (*FindDisplayModeSlot)(int32_t resolution);
    // Championship saves: saves.dat read into the slot buffer; slot n 0-4 of a kind as its 396 bytes
    // (null for any other); whether it is used; the running championship saved into it (1 written).
    void (*LoadSaveSlots)();
    const uint8_t* (*GetSaveSlot)(int32_t n, int32_t kind);
    int32_t (*IsSaveSlotUsed)(int32_t n, int32_t kind);
    int32_t (*SaveChampionshipToSlot)(int32_t n, GameInfo* info);
};

// What the race calls of link-up play: the roster and the race-time services.
struct RaceLinkHooks {
    int32_t (*GetPlayerCount)();
    int32_t (*GetPlayerCar)(int32_t row);
    const char* (*GetPlayerName)(int32_t row);
    int32_t (*IsPlayerActiveHuman)(int32_t row);
    int32_t (*GetPlayerGridIndex)(int32_t row);
    int32_t (*GetPlayerGridSlot)(int32_t row);
    void (*SetPlayerFinishTime)(int32_t row, int32_t time);
    int32_t (*GetPlayerFinishTime)(int32_t row);
    int32_t (*GetPlayerGearbox)(int32_t row);
    int32_t (*GetPlayerSensitivity)(int32_t row);
    void (*InitNetRace)(int32_t flags);
    void (*PollNetRace)();
    void (*PackCarControls)(const CarDrivetrain* controls, uint32_t packed[2]);
    void (*StoreCarControls)(const uint32_t packed[2], int32_t row);
    void (*LoadCarControls)(uint32_t packed[2], int32_t row);
    void (*UnpackCarControls)(int32_t car, const uint32_t packed[2]);
    void (*SendLocalCarState)();
    void (*SendComputerCarStates)();
    void (*SendObjectStates)();
    void (*TickSendCounters)();
    void (*SendFinishTime)(int32_t time);
    void (*FinishComputerCars)();
    int32_t (*IsNetRaceAborted)();
    void (*ClearNetRaceAborted)();
    int32_t (*IsAnyPlayerPaused)();
    void (*ClearStartHandshake)();
    int32_t (*SendStartHandshake)();
    int32_t (*AllPeersAnswered)();
    void (*DropSilentPlayers)();
    void (*ArmLinkRecords)();
    int32_t (*IsHostLost)();
    void (*SetHostLost)();
    void (*StartRaceEndTimer)();
    void (*UpdateRaceEndTimer)();
    int32_t (*IsRaceEndWaitOver)();
    void (*DrawRaceEndCountdown)();
    int32_t (*DrawPlayersStillRacing)(int32_t* outRow);
    void (*SendGearChange)(int32_t gear, int32_t reverseByBrake);
    void (*MarkObjectStateChanged)(int32_t car);
    void (*RaiseSendLevel)();
    void (*LowerSendLevel)();
    void (*StartLinkStats)();
    void (*SendProjectileFired)();
    void (*SendPause)(int32_t on); // the local player paused (1) or resumed (0)
    // The race view's notices and overlays, and what decides them
    int32_t (*HasPlayerLeft)();
    int32_t (*IsSessionLost)();
    int32_t (*IsNewHostNotice)();
    int32_t (*HasLocalPlayerFinished)();
    void (*ShowHostLostNotice)();
    int32_t (*ShowPlayerLeftNotice)(); // 1
    void (*ShowSessionLostNotice)();
    void (*ShowNewHostNotice)();
    void (*DrawPausedByText)();
    void (*DrawToFinishList)();
    void (*DrawPlayerNameTags)();
    int32_t (*IsSendLevelBarVisible)();
    void (*DrawSendLevelBar)(int32_t row);
    int32_t (*IsFiveSecondTick)();
    int32_t (*NextRosterRow)(); // the roster row the TV camera follows next
};

// What the race calls of the program's shell: the way back to the front end, the focus callbacks,
// the frame pacing and the window messages.
struct RaceShellHooks {
    void (*ReturnToFrontEnd)();
    void (*SetFrontEndInitialised)(int32_t ready);
    void (*SetActivateHandler)(void (*handler)());
    void (*SetDeactivateHandler)(void (*handler)());
    void (*SetFramePeriod)(int32_t a, int32_t b);
    void (*WaitFrame)();
    void (*PumpMessages)();      // every waiting window message
    int32_t (*IsAppActive)();    // the window has the focus
    int32_t (*WaitForMessage)(); // waits for one message and dispatches it; 0 when the program quits
};

void SetRacePresentationHooks(const RacePresentationHooks* hooks);
void SetViewServiceHooks(const ViewServiceHooks* hooks);
void SetHudServiceHooks(const HudServiceHooks* hooks);
void SetSoundServiceHooks(const SoundServiceHooks* hooks);
void SetEffectServiceHooks(const EffectServiceHooks* hooks);
void SetDialogServiceHooks(const DialogServiceHooks* hooks);
void SetRaceFrontEndHooks(const RaceFrontEndHooks* hooks);
void SetRaceLinkHooks(const RaceLinkHooks* hooks);
void SetRaceShellHooks(const RaceShellHooks* hooks);

// The registered tables; fatal when the race calls into a neighbour that never registered.
const RacePresentationHooks& Presentation();
const ViewServiceHooks& ViewService();
const HudServiceHooks& HudService();
const SoundServiceHooks& SoundService();
const EffectServiceHooks& EffectService();
const DialogServiceHooks& DialogService();
const RaceFrontEndHooks& FrontEnd();
const RaceLinkHooks& LinkUp();
const RaceShellHooks& Shell();

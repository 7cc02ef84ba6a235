// Race views: the frame of a race composed from the renderer's operations, one viewport per local
// player laid out on the race screen with its dividers, the start-light overlay, the centred race
// messages and finishing places at the message anchors, the copy of the simulation into the scene,
// and the per-view hooks the renderer calls while it draws a view (which do their work only in a
// race scene).
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"
#include "game/engine/render/render3d.h"
#include "game/presentation/hud/racetext.h"
#include "game/race/state/racestate.h"
#include "platform/d3d.h"

struct SceneNode;

constexpr int32_t kHumanPlayerRows = 8;
constexpr int32_t kRaceCars = 16;
constexpr int32_t kRaceDividers = 4;
constexpr int32_t kMessageVisibleMs = 660;         // of each blink cycle
constexpr int32_t kMessageCycleMs = 999;           // a cycle restarts once past this
constexpr int32_t kStartLightsGoneAfter = 0x18000; // 1.5 s of phase timer 1

// The split screen's lines and uncovered corners, 16.16 screen coordinates (pixels << 16) for the
// lines, pixels for the rectangles.
struct SplitGeometry {
    int32_t nDividers;
    int32_t aDivider[kRaceDividers][2][2]; // from (x, y), to (x, y)
    int32_t nGreyRects;
    Rect16 aGreyRect[2];
    int32_t aBaseline[2][2]; // the link-up race's line under the views
};

struct StartLightLayout {
    Rect16 SourceA, SourceB;
    Rect16 ScreenA, ScreenB;
    int16_t nLampX;
    int16_t nLampRow1, nLampRow2;
    int16_t nLampSpacing;
};

// The previous frame's copy of each car's position, orientation rows and corners.
struct CarPrevPose {
    int32_t vPosition[3];
    int32_t vForward[3], vUp[3], vSide[3];
    int32_t avCorner[8][3];
};

// The screen's layout, made by the layout calls from the screen size and kept through the resets.
struct RaceViewLayout {
    ViewRecord viewports[kLocalPlayers]{};
    int16_t screenSize[2]{}; // width, height of the race screen
    SplitGeometry split{};
    StartLightLayout startLights{};
    int32_t messageAnchorX[kLocalPlayers]{}; // 16.16 fractions of the screen
    int32_t messageAnchorY[kLocalPlayers]{};
    uint8_t stuckMessageSwitch = 0; // stays 0: the stuck-in-wall message is always shown
    int32_t sceneActive = 0;        // switched by the race load and the scene's forget
};

// What ResetRaceView starts afresh each race.
struct RaceViewState {
    int32_t watchedRosterRow = 0; // the roster row the TV camera follows once a link-up player finished
    Rect16 flareRect{};
    int16_t prevPlayerView[kLocalPlayers]{};
    int32_t hudEnabled = 1; // set at race load for one to four local players, which is every race
    uint32_t messageCycleStart = 0;
    uint32_t messageCycleElapsed = 0;
    int32_t messageBlinkOn = 0; // inside the visible part of the blink cycle
};

// The message chosen for the frame; ClearRaceMessages clears it at each session.
struct RaceMessages {
    const char* first = nullptr;
    const char* second = nullptr;
    int32_t steady = 0; // the chosen message does not blink
    char secondBuffer[kRaceMessageSize]{};
};

// The cars' scene poses, cleared with the scene.
struct RaceSceneState {
    CarPrevPose prevPose[kRaceCars]{};
    int32_t scenePosition[kRaceCars][3]{};  // the body positions TV-camera aiming reads
    int32_t wheelSpinAngle[kRaceCars][4]{}; // 4096 a turn
};

extern const RaceViewLayout& gRaceLayout;
extern const RaceViewState& gRaceView;
extern const RaceMessages& gRaceMessages;
extern const RaceSceneState& gRaceScene;

// The layout, the race view's reset, the blink and the link-up roster set these; a test that stages
// a screen, a switch or a moment of its own puts it here.
void SetRaceScreenSize(int16_t width, int16_t height);
void RestartMessageCycle(); // the blink cycle starts at the race clock's now
void ClearWheelSpinAngles();

// Draws and presents one race frame; answers what presenting answers.
int32_t DrawRaceFrame();
// The end of a presentation scene's frame: the second update when the frame clock asks for it, then
// the present.
int32_t ComposeRaceFrame();
void DrawAllViewports();
// Clears the picture before the views are drawn: only the depth under a sky dome.
void ClearRaceScreen();
void DrawPlayerViewport(SceneNode* camera, int32_t viewIndex);
int32_t DrawViewport(SceneNode* camera, ViewRecord* view, SceneNode* root, int32_t viewIndex, int32_t spare);
void LayoutViewports();
void LayoutMessageAnchors();
void LayoutRaceOverlays();
void ResetRaceScene();
void ResetRaceView();
void ClearFinishStatus();
void UpdateSceneFromCars();
void DrawRaceMessages();
// The rolling start's step before DrawRaceFrame: the cameras and the hint to the line.
void DrawRollingStartScene(int32_t first);
void DrawFinishPositions();
void TickMessageBlink();
void ChooseRaceMessage();
void DrawStartLights();
void ClearRaceMessages();
ViewRecord* GetRaceViewport(int32_t row);
// The championship's points hint under the start lights, into two buffers of kRaceMessageSize
// (empty when there is no line); 0 when no hint is shown (not a championship, or past race 22).
int32_t FormatChampionshipHint(char* first, char* second);
// Whether the HUD is drawn this frame.
int32_t IsHudAllowed();
// The lens flare's clip rectangle, the whole screen after ResetRaceView.
const Rect16* GetFlareRect();

void UpperCaseText(char* text);
// Positions of side texts, 16.16 fractions of the screen; 0 for other player numbers.
int32_t GetSideTextX(int32_t player);
int32_t GetSideTextY(int32_t player);

// Set when the front end starts a race, cleared on the way back to it.
void SetRaceSceneActive(int32_t on);
int32_t IsRaceSceneActive();
// Forgets the views of the previous frame, so the first frame counts as a change of view.
void ClearPlayerViewHistory();
// The per-view hooks of the renderer.
void RegisterRaceViewHooks();

// Before the full marking pass of a view: sun position, the cars' levels of detail, the sky dome.
void PrepareViewportScene(SceneNode* camera, ViewRecord* view, int32_t viewIndex);
// After the world matrices are current: queues this view's effects.
void QueueViewportEffects(SceneNode* camera, ViewRecord* view, int32_t viewIndex);

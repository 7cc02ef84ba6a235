#include "game/race/session/raceframe.h"

#include <cstdio>

#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/display/fades.h"
#include "game/engine/display/overlays.h"
#include "game/engine/display/texturecache.h"
#include "game/engine/input/controls.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenedraw.h"
#include "game/engine/sound/sound.h"
#include "game/race/car/ghost.h"
#include "game/race/session/grid.h"
#include "game/race/session/phases.h"
#include "game/race/field/playercontrols.h"
#include "game/race/car/hudhooks.h"
#include "game/race/car/viewhooks.h"
#include "game/race/field/dialoghooks.h"
#include "game/race/session/frontendhooks.h"
#include "game/race/session/presentationhooks.h"
#include "game/race/session/shellhooks.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/track/soundhooks.h"
#include "game/race/session/raceload.h"
#include "game/race/state/racestate.h"
#include "platform/extensions.h"
#include "platform/win32.h"

namespace {
// The phase handlers in use and the demonstration's camera cycle; kept between races, as before.
struct RaceFrameState {
    RacePhaseHandler racePhaseUpdate[kRacePhaseSlots]{};
    RacePhaseHandler racePhaseDraw[kRacePhaseSlots]{};
    int32_t demoViewStep{};
};
RaceFrameState s;
} // namespace
constinit const RacePhaseHandler (&gRacePhaseUpdate)[kRacePhaseSlots] = s.racePhaseUpdate;
constinit const RacePhaseHandler (&gRacePhaseDraw)[kRacePhaseSlots] = s.racePhaseDraw;
constinit const int32_t& gDemoViewStep = s.demoViewStep;

namespace {

constexpr int32_t kDemoViewSeconds = 0x40000; // 4.0
constexpr int32_t kDemoViewSteps = 6;
constexpr uint8_t kQuarterGrey[4] = {40, 40, 40, 255};

int16_t CurrentPhase() {
    return gpGameInfo->ChampInfo.nState;
}

// Entry 0 and anything outside the table has no handler.
RacePhaseHandler HandlerOf(const RacePhaseHandler* table, int16_t phase) {
    if (phase <= PHASE_NONE || phase >= kRacePhaseSlots) return nullptr;
    return table[phase];
}

void DeactivateCallback() {
    OnRaceDeactivate();
}
void ActivateCallback() {
    OnRaceActivate();
}

void StopSoundsForLeaving() {
    const SoundServiceHooks& p = SoundService();
    p.StopRaceSounds();
    p.SilenceEngineSounds(0);
    p.StopLoopSound();
}

// With three players the bottom viewport is centred; the quarters beside it are covered grey.
void QueueQuarterGrey() {
    const ViewRecord* bottom = ViewService().GetRaceViewport(2);
    if (!bottom || !gpDisplayState) return;
    int16_t right = static_cast<int16_t>(bottom->nX + bottom->nWidth);
    Rect16 left{0, bottom->nY, bottom->nX, bottom->nHeight};
    Rect16 beyond{right, bottom->nY, static_cast<int16_t>(gpDisplayState->nWidth - right), bottom->nHeight};
    QueueFilledRect(&left, kQuarterGrey, 0);
    QueueFilledRect(&beyond, kQuarterGrey, 0);
}

void PollPlayerDevices(int32_t paused) {
    int32_t players = gpGameInfo->nLocalPlayers;
    if (players > kLocalPlayers) players = kLocalPlayers;
    for (int32_t i = 0; i < players; i++) {
        const ControlConfig& config = gpGameInfo->aControlConfig[i];
        PollControl(config.nDevice);
        if (!paused) PollControl(config.nSecondaryDevice);
        RebindPlayerDevices(i);
    }
}

void StepDemoViewCycle() {
    if (!gRace.raceData.bDemoRace || GetPhaseTimerSeconds(0) <= kDemoViewSeconds) return;
    const ViewServiceHooks& p = ViewService();
    s.demoViewStep = s.demoViewStep + 1 >= kDemoViewSteps ? 0 : s.demoViewStep + 1;
    if (s.demoViewStep == 0) {
        p.ForceTvCameraChoice();
        p.SetTvCameraMode(1);
    } else {
        p.SetTvCameraMode(0);
        p.SetPlayerView(0, static_cast<int16_t>(s.demoViewStep));
        SetCockpitLast(HasZBufferlessHsr() ? 0 : 1);
    }
    ForceFullSceneMark();
    StartPhaseTimer(0);
}

// The phase asked for becomes the championship's state, with its timer and a new TV camera.
void EnterRequestedPhase() {
    // The trace follows the race through its phases (the tests and the link-up peers read it).
    char line[40];
    std::snprintf(line, sizeof line, "phase %d -> %d\n", CurrentPhase(), gRace.requestedState);
    OutputDebugStringA(line);
    EnterRequestedRacePhase();
    StartPhaseTimer(0);
    ViewService().ForceTvCameraChoice();
}

// Out of the race to the front end, its sounds stopped and the screen faded.
void LeaveToFrontEnd() {
    Shell().SetDeactivateHandler(nullptr);
    DialogService().ClearPauseQuit();
    SetRaceLoaded(0);
    ClearLeaveRace();
    StopSoundsForLeaving();
    FadeScreen16();
    Shell().ReturnToFrontEnd();
}

// The in-race flag stays set, so the next tick comes back here and loads the next meeting.
void LeaveForNextMeeting() {
    Shell().SetDeactivateHandler(nullptr);
    DialogService().ClearPauseQuit();
    ClearReloadRace();
    SetRaceLoaded(0);
    StopSoundsForLeaving();
    Shell().SetFrontEndInitialised(0);
    LeaveExclusiveMode();
}

// The first frame of a run of the race loop loads the race in the settings' display mode.
void LoadRaceForFrame() {
    Shell().SetDeactivateHandler(nullptr);
    SetRaceLoaded(1);
    int32_t slot = FrontEnd().FindDisplayModeSlot(gpGameInfo->nResolution);
    // Before the load: its display opening may already bring activation messages.
    Shell().SetActivateHandler(ActivateCallback);
    LoadRace(slot);
    ResetPhaseFlags();
    StartPanelSlide();
    Shell().SetDeactivateHandler(DeactivateCallback);
}

} // namespace

int32_t RunRaceFrame() {
    const DialogServiceHooks& p = DialogService();
    if (gRaceLoaded && CurrentPhase() != gRace.requestedState) EnterRequestedPhase();
    if (gpGameInfo->nGameMode == LINK_UP && LinkMessages().IsNetRaceAborted()) {
        RequestLeaveRace();
        LinkMessages().ClearNetRaceAborted();
    }
    if (p.GetPauseQuit() || gRace.leaveRace) {
        LeaveToFrontEnd();
        return 0;
    }
    if (gRace.reloadRace) {
        LeaveForNextMeeting();
        return 0;
    }
    if (!gRaceLoaded) LoadRaceForFrame();

    SetSecondUpdate(0);
    UpdateRaceFrame();
    if (gpGameInfo->nLocalPlayers == 3) QueueQuarterGrey();
    if (GetRacePaused()) p.DrawPauseMenu();
    if (gRace.restartRequested) {
        RestartSession();
        return 0;
    }
    if (RacePhaseHandler draw = HandlerOf(s.racePhaseDraw, CurrentPhase())) draw();
    UpdateFrameClock();
    Shell().WaitFrame();
    return 0;
}

void UpdateRaceFrame() {
    const SoundServiceHooks& p = SoundService();
    int32_t paused = GetRacePaused();
    if (gRace.secondUpdate && paused) return;
    StepPanelSlide();
    PollPlayerDevices(paused);
    UpdateKeySnapshot();
    DialogService().ApplyPauseRequest();
    if (DialogService().GetPauseQuit()) return;
    SampleRaceClock();
    // The menu may just have opened.
    if (GetRacePaused()) {
        DialogService().RunPauseMenu();
        PollCdTrack(0);
        return;
    }
    if (gpGameInfo->nGameMode == LINK_UP && LinkMessages().IsAnyPlayerPaused()) {
        InRaceHotKeys(0);
        p.UpdateLoopSound();
        LinkMessages().PollNetRace();
        return;
    }
    StepDemoViewCycle();
    if (RacePhaseHandler update = HandlerOf(s.racePhaseUpdate, CurrentPhase())) update();
    HudService().AgeHudMessages();
    p.UpdatePlayerInstruments();
    // With every number of local players: the engine sounds give the other players' cars and the
    // computer cars to each split-screen listener themselves, within a budget of voices by players.
    if (!GetRacePaused()) p.UpdatePositionalEngines();
    p.UpdateRaceSound();
    ServiceSpeechStreams();
    PollCdTrack(0);
}

void InitRacePhases() {
    SetRaceLoaded(0);
    FillRacePhaseTables();
}

void FillRacePhaseTables() {
    for (int32_t phase = 0; phase < kRacePhaseSlots; phase++) {
        s.racePhaseUpdate[phase] = GetPhaseUpdateHandler(phase);
        s.racePhaseDraw[phase] = GetPhaseDrawHandler(phase);
    }
}

void ResetPhaseFlags() {
    SampleRaceClock();
    for (int32_t n = 0; n < kPhaseTimers; n++) StartPhaseTimer(n);
    ArmPhaseEntryFlags();
    s.demoViewStep = 2;
    ClearLeaveRace();
    ClearReloadRace();
    RequestRacePhase(CurrentPhase());
    ForceFullSceneMark();
}

int32_t OnRaceDeactivate() {
    const DialogServiceHooks& p = DialogService();
    if (!GetRacePaused()) {
        SampleRaceClock();
        p.OpenPauseMenu(kPausePageFocusLost, 0, 0);
    }
    return 1;
}

int32_t OnRaceActivate() {
    int32_t rebuilt = RestoreAllTextures();
    const DialogServiceHooks& p = DialogService();
    if (GetRacePaused() && p.GetPausePage() == kPausePageFocusLost) {
        SampleRaceClock();
        p.ResumeRace();
    }
    return rebuilt;
}

void RestartSession() {
    GameInfo& info = *gpGameInfo;
    SetRestartRequested(0);
    SetPhaseEntryPending(TRAFFIC_LIGHTS, 1);
    SetStartPeriod(0);
    SetTrafficLightState(0);
    Presentation().RestartSession();
    ResetPhaseFlags(); // after the views' reset, which reads the clock as the frame left it
    if (info.nGameMode == TIME_TRIAL) RestartGhostLap();
    int16_t phase;
    if (!info.bNoQualify || info.nGameMode == TIME_TRIAL) {
        phase = ROLL_START;
        info.ChampInfo.nRound = QUAL_1;
        StartQualifyingSession(info.nTrack);
    } else {
        phase = TRAFFIC_LIGHTS;
        info.ChampInfo.nRound = RACE_1;
        if (info.nGameMode == LINK_UP) {
            LinkMessages().SendPause(0); // the others saw this machine pause for the menu
            LinkMessages().InitNetRace(0);
        }
    }
    SetRacePhaseAtOnce(phase);
    DialogService().SetPauseRestore(WATCH, phase);
}

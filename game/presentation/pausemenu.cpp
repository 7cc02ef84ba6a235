/*
 * Opens and closes the race pause around one shared record, gPause. An opening runs at once or
 * waits in its Request until ApplyPauseRequest; it quiets the race, saves the clock, data state
 * and requested phase, and raises gRacePaused. ResumeRace puts back what was saved, so it relies
 * on an earlier OpenPauseMenu. A confirmed quit is just a flag here, raised and cleared by the
 * last two functions.
 */
#include "game/presentation/pausemenu.h"

#include "game/engine/core/gameinfo.h"
#include "game/engine/sound/sound.h"
#include "game/presentation/enginesounds.h"
#include "game/presentation/racecameras.h"
#include "game/presentation/racesound.h"
#include "game/race/car/ghost.h"
#include "game/race/state/racehooks.h"
#include "game/race/state/racestate.h"

int16_t gRacePaused;
int32_t gPauseQuit;

namespace {

struct PauseRequest {
    int32_t bQueued;
    int32_t nPage;
    int32_t nController;
    int32_t bAllowEscape;
};

struct PauseMenuState {
    int32_t nPage;
    int32_t nItem; // 1-based
    int32_t nValue;
    int32_t bAllowEscape;
    int32_t nController;
    PauseRequest Request;
    int16_t nSavedDataState;
    int16_t nSavedRequested;
    uint32_t dwClockAtOpening;
    int32_t nHoldOff;
};

PauseMenuState gPause;

void RestoreRaceSounds() {
    EnableRaceSound();
    ResumeEngineSounds();
}

} // namespace

// Drops a queued request too, so an opening asked for before the reset does not follow it.
void ResetPauseMenu() {
    gPause = PauseMenuState{};
    gPause.nItem = 1;
    gPauseQuit = 0;
    gRacePaused = 0;
}

void RequestPause(int32_t page, int32_t controller, int32_t allowEscape) {
    // There is one slot: a second request before ApplyPauseRequest replaces the first.
    gPause.Request = PauseRequest{1, page, controller, allowEscape};
}

void ApplyPauseRequest() {
    if (!gPause.Request.bQueued) return;
    PauseRequest request = gPause.Request;
    // Unqueued before opening, so one request opens the menu once.
    gPause.Request.bQueued = 0;
    OpenPauseMenu(request.nPage, request.nController, request.bAllowEscape);
}

// Force feedback plays on.
void OpenPauseMenu(int32_t page, int32_t controller, int32_t allowEscape) {
    // Ends the camera hold, so the next NearestTvCamera call chooses afresh.
    ForceTvCameraChoice();
    StopSpeechStreams();
    StopRaceSounds();
    SilenceEngineSounds(0);
    if (gpGameInfo->nGameMode == TIME_TRIAL) PauseGhostTimer();
    gPause.nItem = 1;
    gPause.bAllowEscape = allowEscape;
    gPause.nPage = page;
    gPause.nController = controller;
    gPause.dwClockAtOpening = gRaceClock;
    gPause.nSavedRequested = gRequestedState;
    gPause.nSavedDataState = gRaceData.nState;
    gRacePaused = 1;
    if (gpGameInfo->nGameMode == LINK_UP) LinkUp().SendPause(1);
}

// The pages take no input: only the focus coming back closes the menu.
void RunPauseMenu() {
    UpdateLoopSound();
    if (gPause.nPage == kPausePageFocusLost) return;
}

// In link-up play the race's link shifts the timers once nobody is paused any more.
void ResumeRace() {
    // Opened at clock 1000 and resumed at 1600, the timers move on by 600, as if the pause had
    // taken no time.
    if (gpGameInfo->nGameMode != LINK_UP) ShiftRaceTimers(gRaceClock - gPause.dwClockAtOpening);
    if (gpGameInfo->nGameMode == TIME_TRIAL) ResumeGhostTimer();
    if (gpGameInfo->nGameMode == LINK_UP) LinkUp().SendPause(0);
    gRacePaused = 0;
    SetRaceDataState(gPause.nSavedDataState);
    RequestRacePhase(gPause.nSavedRequested);
    gPause.nHoldOff = kPauseHoldOff;
    RestoreRaceSounds();
}

// No page is drawn; the call is only noted.
void DrawPauseMenu() {
    if (gPause.nPage == kPausePageFocusLost) return;
}

// Call it after OpenPauseMenu, which overwrites both values with the current ones.
void SetPauseRestore(int16_t dataState, int16_t phase) {
    gPause.nSavedDataState = dataState;
    gPause.nSavedRequested = phase;
}

int32_t GetPausePage() {
    return gPause.nPage;
}
int32_t GetPauseHoldOff() {
    return gPause.nHoldOff;
}
int32_t GetRacePaused() {
    return gRacePaused;
}
int32_t GetPauseQuit() {
    return gPauseQuit;
}
void ClearPauseQuit() {
    gPauseQuit = 0;
}
void ConfirmPauseQuit() {
    gPauseQuit = 1;
}

// The race frame and its phase machine run frame by frame through the harness: phase requests, the
// phase timers, the leave, reload and restart paths, focus changes during a race and the
// demonstration race started from the main menu.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/engine/core/frameclock.h"
#include "game/frontend/language.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/field/playercontrols.h"
#include "game/race/session/phases.h"
#include "game/race/session/racecontrol.h"
#include "game/race/car/viewhooks.h"
#include "game/race/field/dialoghooks.h"
#include "game/app/testing.h"
#include "tests/game/fixtures/presentation_tables.h"
#include "platform/win32/clock.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

// Work done inside a frame's draw handler, as a phase handler would do it.
std::function<void()> gInFrame;
// SetUp fills this from the recorder's base table and replaces the DrawRaceFrame entry, so other
// presentation calls go where they went before.
PresentationTables gScripted;

// Runs the waiting action once and then draws the frame as usual. The action is cleared after it
// has run, so one that set gInFrame itself would lose the new action.
int32_t ScriptedDrawRaceFrame() {
    if (gInFrame) {
        gInFrame();
        gInFrame = nullptr;
    }
    return DrawRaceFrame();
}

// Adds one thing to the harness: a test can place work inside a frame's drawing. Requests made
// there arrive in the middle of a frame, after which the tests check that they take effect in the
// next one.
class RaceFrame : public RaceHarness {
protected:
    void SetUp() override {
        RaceHarness::SetUp();
        gScripted = recorder.Base();
        gScripted.views.DrawRaceFrame = ScriptedDrawRaceFrame;
        recorder.Install(gScripted);
    }
    void TearDown() override {
        // An action that was never run must not reach the next test, where the locals its lambda
        // captured by reference would be gone.
        gInFrame = nullptr;
        RaceHarness::TearDown();
    }
    // Calls the window procedure directly with the message Windows sends when the application
    // gains or loses activation; a nonzero wParam means it became active.
    static void Focus(int active) { MainWndProc(nullptr, WM_ACTIVATEAPP, active ? 1 : 0, 0); }
};

// The first frame both loads the race and draws it. The start phase follows from the mode, the
// number of players and the qualifying, demonstration and championship flags, one row for each
// case.
TEST_F(RaceFrame, FirstFrameLoadsAtTheStartPhaseOfTheMode) {
    struct Case {
        const char* what;
        int32_t mode, noQualify, demo, champStart, players;
        int16_t phase;
    };
    const Case kCases[] = {
        {"single race with qualifying", SINGLE_RACE, 0, 0, 0, 1, ROLL_START},
        {"single race without", SINGLE_RACE, 1, 0, 0, 1, TRAFFIC_LIGHTS},
        {"two players never qualify", SINGLE_RACE, 0, 0, 0, 2, TRAFFIC_LIGHTS},
        {"demonstration", SINGLE_RACE, 0, 1, 0, 1, RACE_ON},
        {"new championship", CHAMPIONSHIP, 0, 0, 1, 1, CHAMP_INTRO},
        {"further meeting", CHAMPIONSHIP, 0, 0, 0, 1, ROUND_INTRO},
        {"time trial", TIME_TRIAL, 1, 0, 0, 1, ROLL_START},
    };
    for (const Case& c : kCases) {
        RaceSettings s;
        s.nGameMode = c.mode;
        s.bNoQualify = c.noQualify;
        s.bAttractDemo = c.demo;
        s.bChampStartPending = c.champStart;
        s.nLocalPlayers = c.players;
        Start(s);
        Frame();
        EXPECT_EQ(gRaceLoaded, 1) << c.what;
        EXPECT_EQ(Phase(), c.phase) << c.what;
        // The loader sets the requested phase along with the current one. If they differed, the
        // next frame would see a phase change that nobody asked for.
        EXPECT_EQ(gRace.requestedState, c.phase) << c.what << ": the loader's phase needs no change";
        EXPECT_EQ(gpDisplayState->nWidth, 640) << c.what;
        EXPECT_EQ(gpDisplayState->nBitsPerPixel, 16) << c.what;
        // Some start phases draw a presentation scene instead of the race, so the two counts are
        // added; exactly one of them must have drawn.
        EXPECT_EQ(Calls("DrawRaceFrame") + Calls("DrawPresentationScene"), 1)
            << c.what << ": the first frame is drawn";
        // The request takes effect in the following frame, so one more frame is run before the
        // next row starts its race.
        RequestLeaveRace();
        Frame();
    }
}

// A request made during a frame is held until the next one. Phase, timer 0 and the entry flag are
// read on both sides of that boundary.
TEST_F(RaceFrame, PhaseRequestsApplyAtTheNextFrame) {
    struct Case {
        const char* what;
        std::vector<int16_t> requests; // made in one frame's draw handler
        int16_t phase;                 // current from the next frame on
        bool timerRestarts;
    };
    const Case kCases[] = {
        // Phases whose entry work does not restart timer 0 itself.
        {"one request", {ROLL_START}, ROLL_START, true},
        {"the last of two wins", {RACE_ON, ROLL_START}, ROLL_START, true},
        {"the current phase again", {TRAFFIC_LIGHTS}, TRAFFIC_LIGHTS, false},
    };
    for (const Case& c : kCases) {
        Start();
        Frames(3);
        ASSERT_EQ(Phase(), TRAFFIC_LIGHTS) << c.what;
        const uint32_t timerBefore = gRace.phaseTimers[0];
        // Capturing the row by reference works because the action runs in the Frame() call just
        // below, while c still exists.
        gInFrame = [&c] {
            for (int16_t phase : c.requests) RequestRacePhase(phase);
        };
        Frame();
        EXPECT_EQ(Phase(), TRAFFIC_LIGHTS) << c.what << ": not in the frame of the request";
        // The restarted timer 0 must equal this value, the clock of the frame before. That holds
        // only if the phase changes before the new frame moves raceClock on.
        const uint32_t clockOfRequest = gRace.raceClock;
        // Read between the two frames: the flag is set once the request is made and cleared when
        // the new phase's update has run.
        const int entryPending = IsPhaseEntryPending(c.phase);
        Frame();
        EXPECT_EQ(Phase(), c.phase) << c.what;
        if (c.timerRestarts) {
            EXPECT_EQ(gRace.phaseTimers[0], clockOfRequest)
                << c.what << ": timer 0 restarts at the frame's start";
            EXPECT_EQ(entryPending, 1) << c.what;
            EXPECT_EQ(IsPhaseEntryPending(c.phase), 0) << c.what << ": the new phase's update ran";
        } else {
            // Requesting the phase already running is no change, so the time spent in it goes on
            // counting.
            EXPECT_EQ(gRace.phaseTimers[0], timerBefore) << c.what << ": timer 0 keeps running";
        }
        RequestLeaveRace();
        Frame();
    }
}

// The seconds are fixed point with 0x10000 to the second, cut down to steps of 0x1000, or 62.5 ms.
// So 62 ms still gives 0 and 63 ms gives one step, while 20 s gives 0x140000.
TEST_F(RaceFrame, PhaseTimerSeconds) {
    struct Case {
        uint64_t ms;
        int32_t seconds;
    };
    // Steps of 1/16 s: 1,999 ms is 31/16 s, 20,000 ms exactly 20 s.
    const Case kCases[] = {{0, 0}, {62, 0}, {63, 0x1000}, {1999, 0x1F000}, {20000, 0x140000}};
    for (const Case& c : kCases) {
        PlatformTestClockSetVirtual(1, 1000 * kPlatformCounterFrequency);
        // With no step of its own the clock moves just by the jumps, so the measured time is
        // exactly the row's.
        PlatformTestClockSetStep(0);
        // The timer starts from the sampled race clock, so the new virtual time has to be sampled
        // before StartPhaseTimer and again after the jump.
        SampleRaceClock();
        StartPhaseTimer(2);
        // Rounded up, so the millisecond clock moves by exactly c.ms.
        PlatformTestClockJump((c.ms * kPlatformCounterFrequency + 999) / 1000);
        SampleRaceClock();
        EXPECT_EQ(GetPhaseTimerSeconds(2), c.seconds) << c.ms;
    }
    // A timer moved past the clock (a pause shift larger than the time since its start) answers 0.
    ShiftRaceTimers(30000);
    // The last row left timer 2 running for 20000 ms; moved on by 30000 it starts 10000 ms after
    // the clock. A plain unsigned difference would wrap to a huge time here.
    EXPECT_EQ(GetPhaseTimerSeconds(2), 0);
    EXPECT_EQ(GetPhaseTimerSeconds(5), 0) << "no such timer";
}

// Each way out of a running race is requested inside a draw. The tick of the request finishes
// normally, and the tick after it does the work.
TEST_F(RaceFrame, LeaveReloadAndRestart) {
    enum Path { LEAVE, PAUSE_QUIT, RELOAD, RESTART };
    struct Case {
        const char* what;
        Path path;
    };
    const Case kCases[] = {
        {"leave", LEAVE}, {"quit from the pause menu", PAUSE_QUIT}, {"reload", RELOAD}, {"restart", RESTART}};
    for (const Case& c : kCases) {
        Start();
        // Whole main ticks are run instead of single race frames, because leaving the race also
        // involves the shell and the front end.
        for (int i = 0; i < 3; i++) RunMainTick();
        ASSERT_EQ(gRaceLoaded, 1) << c.what;
        // Start and the load have already made some of these calls, so later checks compare with
        // these counts and not with zero.
        const int loads = Calls("BeginRace");
        const int draws = Calls("DrawRaceFrame");
        const int stops = Calls("StopRaceSounds"); // the load stops them once too
        switch (c.path) {
        case LEAVE:
            gInFrame = [] { RequestLeaveRace(); };
            break;
        case PAUSE_QUIT:
            gInFrame = [] { ConfirmPauseQuit(); };
            break;
        case RELOAD:
            gInFrame = [] { RequestReloadRace(); };
            break;
        case RESTART:
            // A phase is requested together with the restart. The session still comes back at
            // TRAFFIC_LIGHTS with the same requested state, so the restart overrides a waiting
            // request.
            gInFrame = [] {
                SetRestartRequested(1);
                RequestRacePhase(RACE_ON);
            };
            break;
        }
        RunMainTick();
        EXPECT_EQ(Calls("DrawRaceFrame"), draws + 1) << c.what << ": the frame of the request still draws";
        RunMainTick();
        switch (c.path) {
        case LEAVE:
        // Quitting from the pause menu must end in the same state as leaving directly, so both
        // paths share these checks.
        case PAUSE_QUIT:
            EXPECT_EQ(gShell.inRace, 0) << c.what;
            EXPECT_EQ(gRaceLoaded, 0) << c.what;
            EXPECT_EQ(gRace.leaveRace, 0) << c.what;
            EXPECT_EQ(GetPauseQuit(), 0) << c.what;
            EXPECT_EQ(GetDisplayCleanupLevel(), 0) << c.what << ": exclusive mode left";
            EXPECT_EQ(Calls("StopRaceSounds"), stops + 1) << c.what;
            EXPECT_EQ(Calls("StopLoopSound"), 1) << c.what;
            EXPECT_EQ(Calls("DrawRaceFrame"), draws + 1) << c.what;
            // The deactivate callback is gone: losing focus now opens no pause.
            Focus(0);
            Focus(1);
            EXPECT_EQ(Calls("OpenPauseMenu"), 0) << c.what;
            RunMainTick();
            EXPECT_EQ(gShell.frontEndReady, 1) << c.what << ": the front end initialises on the next tick";
            break;
        // A reload unloads the race but stays in it, so the front end is not entered. The load
        // itself waits one more tick, and that tick also draws.
        case RELOAD:
            EXPECT_EQ(gShell.inRace, 1) << c.what;
            EXPECT_EQ(gRaceLoaded, 0) << c.what;
            EXPECT_EQ(gRace.reloadRace, 0) << c.what;
            EXPECT_EQ(gShell.frontEndReady, 0) << c.what;
            EXPECT_EQ(GetDisplayCleanupLevel(), 0) << c.what << ": exclusive mode left, no fade";
            EXPECT_EQ(Calls("StopRaceSounds"), stops + 1) << c.what;
            RunMainTick();
            EXPECT_EQ(gRaceLoaded, 1) << c.what << ": the next frame loads again";
            EXPECT_EQ(Calls("BeginRace"), loads + 1) << c.what;
            EXPECT_EQ(Calls("DrawRaceFrame"), draws + 2) << c.what;
            break;
        // A restart keeps the loaded race. It takes the place of the drawing in its tick, so the
        // draw count does not move until the tick after.
        case RESTART:
            EXPECT_EQ(gRace.restartRequested, 0) << c.what;
            EXPECT_EQ(Calls("DrawRaceFrame"), draws + 1) << c.what << ": no draw in the restart's frame";
            EXPECT_EQ(Phase(), TRAFFIC_LIGHTS)
                << c.what << ": without qualifying the session restarts at the lights";
            EXPECT_EQ(gRace.requestedState, TRAFFIC_LIGHTS) << c.what;
            EXPECT_EQ(gpGameInfo->ChampInfo.nRound, RACE_1) << c.what;
            EXPECT_EQ(Calls("TrackLoaded"), 1) << c.what << ": the pause menu reset at the load";
            EXPECT_EQ(Calls("RestartSession"), 1) << c.what << ": and at the restart";
            EXPECT_EQ(Calls("BeginRace"), loads) << c.what << ": nothing is loaded again";
            RunMainTick();
            EXPECT_EQ(Calls("DrawRaceFrame"), draws + 2) << c.what;
            break;
        }
        // The reload and restart rows are still in the race here, so it is switched off before the
        // next row starts.
        SetInRace(0);
    }
}

// The clock runs on during a pause. On resuming, the race start and the phase timers are moved on
// by the length of the pause, so every time measured from them is the same as when the pause
// began.
TEST_F(RaceFrame, LosingFocusPausesAndRegainingItMovesTheTimersOn) {
    Start();
    // Enough frames for the phase timer to have moved, so that keeping its value means something.
    Frames(30);
    Focus(0);
    EXPECT_EQ(GetRacePaused(), 1);
    EXPECT_EQ(GetPausePage(), kPausePageFocusLost);
    // These four values are taken at the moment of the pause and compared again once the focus is
    // back.
    const uint32_t clockAtPause = gRace.raceClock;
    const int32_t inPhase = GetPhaseTimerSeconds(0);
    const uint32_t startTime = gRace.raceStartTime;
    const uint32_t timer1 = gRace.phaseTimers[1];
    Focus(0);
    EXPECT_EQ(Calls("OpenPauseMenu"), 1) << "no second pause";

    // While paused the clock runs on and only the menu is updated; the frames are still drawn.
    const int aged = Calls("AgeHudMessages");
    const int draws = Calls("DrawRaceFrame");
    Frames(60);
    EXPECT_GT(gRace.raceClock, clockAtPause + 1500);
    // Ageing the HUD messages happens once in each race update, which makes its count a measure of
    // whether the race is being updated.
    EXPECT_EQ(Calls("AgeHudMessages"), aged);
    // The menu runs and draws on the hidden page alone, which takes no input and draws nothing.
    EXPECT_EQ(Calls("RunPauseMenu"), recorder.Count("RunPauseMenu", kPausePageFocusLost));
    EXPECT_EQ(Calls("DrawPauseMenu"), recorder.Count("DrawPauseMenu", kPausePageFocusLost));
    EXPECT_EQ(Calls("DrawRaceFrame"), draws + 60);

    Focus(1);
    EXPECT_EQ(GetRacePaused(), 0);
    // With a pause of span milliseconds, start time and timer 1 each grow by span while the clock
    // does too, so the differences are unchanged.
    const uint32_t span = gRace.raceClock - clockAtPause;
    EXPECT_GT(span, 1500u);
    EXPECT_EQ(gRace.raceStartTime, startTime + span);
    EXPECT_EQ(gRace.phaseTimers[1], timer1 + span);
    EXPECT_EQ(GetPhaseTimerSeconds(0), inPhase) << "the paused time does not count";
    EXPECT_EQ(Phase(), TRAFFIC_LIGHTS);
    // Resuming also starts the hold-off on the pause control.
    EXPECT_EQ(gPlayerControls.pauseLockout, kPauseHoldOff);
    Frame();
    EXPECT_EQ(Calls("AgeHudMessages"), aged + 1) << "the race is updated again";
}

// Regaining focus ends the pause that losing focus began, and no other. A menu that was already
// open keeps its page and must be closed by the player.
TEST_F(RaceFrame, AnOpenPauseMenuIsNotResumedByRegainingFocus) {
    Start();
    Frames(5);
    RequestPause(kPausePageMain, 0, 1);
    // RequestPause leaves a request; the pause is in force once the next frame has run.
    Frame();
    ASSERT_EQ(GetRacePaused(), 1);
    ASSERT_EQ(GetPausePage(), kPausePageMain);
    const uint32_t timer0 = gRace.phaseTimers[0];
    Focus(0);
    EXPECT_EQ(Calls("OpenPauseMenu"), 0) << "the open menu is not opened again";
    Frames(10);
    Focus(1);
    EXPECT_EQ(GetRacePaused(), 1);
    EXPECT_EQ(GetPausePage(), kPausePageMain);
    // The timers are moved on at the resume, not during the pause, so timer 0 must still hold its
    // old value.
    EXPECT_EQ(gRace.phaseTimers[0], timer0);
    EXPECT_EQ(Calls("ResumeRace"), 0);
    EXPECT_GT(Calls("DrawPauseMenu"), 0) << "the open page is drawn every frame";
}

// The other cars' engines are heard by every split screen as by one player: one update a frame
// after the instruments, none while paused.
TEST_F(RaceFrame, OtherCarsEnginesUpdateWithEveryNumberOfPlayers) {
    for (int32_t players = 1; players <= 4; players++) {
        RaceSettings s;
        s.nLocalPlayers = players;
        Start(s);
        Frames(3);
        // Calls from the start and the first frames are dropped, so the counts of 4 below belong
        // to exactly four frames.
        recorder.Clear();
        Frames(4);
        EXPECT_EQ(Calls("UpdatePositionalEngines"), 4) << players;
        EXPECT_EQ(Calls("UpdatePlayerInstruments"), 4) << players;
        // Walks the calls in the order they were made. The instruments counter holds the
        // instrument updates seen so far, so an engine update made before the first of them would
        // find 0.
        for (int32_t i = 0, instruments = 0; i < recorder.Size(); i++) {
            const std::string op = recorder.Call(i)->pszOp;
            instruments += op == "UpdatePlayerInstruments";
            if (op == "UpdatePositionalEngines") {
                EXPECT_GT(instruments, 0) << players << ": after them";
            }
        }
        RequestPause(kPausePageMain, 0, 1);
        Frame();
        ASSERT_EQ(GetRacePaused(), 1) << players;
        const int32_t before = Calls("UpdatePositionalEngines");
        Frames(2);
        EXPECT_EQ(Calls("UpdatePositionalEngines"), before) << players << ": paused";
        // The pause is lifted before leaving, so the next number of players does not start in a
        // paused race.
        ResumeRace();
        RequestLeaveRace();
        Frame();
    }
}

// One update is expected in a normal frame and two in the frame after a long one. From the
// starting count the totals are 1 after the long frame, 3 after the next and 4 after the third.
TEST_F(RaceFrame, ALongFrameIsFollowedByASecondUpdate) {
    Start();
    Frames(5);
    const uint64_t long80ms = PlatformCountsFromMilliseconds(80);
    // The frame clock measures the long frame at its end; the next frame's draw runs the second update.
    int aged = Calls("AgeHudMessages");
    PlatformTestClockJump(long80ms);
    Frame();
    EXPECT_EQ(Calls("AgeHudMessages"), aged + 1);
    // The long frame itself was updated once; it just leaves this mark for the frame that follows.
    EXPECT_EQ(gFrameClock.twoSteps, 1);
    Frame();
    EXPECT_EQ(Calls("AgeHudMessages"), aged + 3);
    EXPECT_EQ(gRace.secondUpdate, 1);
    Frame();
    EXPECT_EQ(Calls("AgeHudMessages"), aged + 4);
    // The second update is for one frame alone. If the flag stayed set, the race would run at
    // double speed from here on.
    EXPECT_EQ(gRace.secondUpdate, 0);

    // While paused the second pass does nothing: the menu runs once a frame.
    RequestPause(kPausePageMain, 0, 1);
    Frame();
    ASSERT_EQ(GetRacePaused(), 1);
    const int menu = Calls("RunPauseMenu");
    PlatformTestClockJump(long80ms);
    Frame();
    Frame();
    // Two frames, two menu runs: the same jump that gave three updates over two frames above gives
    // no extra one here.
    EXPECT_EQ(Calls("RunPauseMenu"), menu + 2);
}

// The steps run 2, 3, 4, 5, 0, 1. Steps 1 to 5 choose a view of the player's car and step 0 the
// trackside camera. The test follows one full round from the first frame, which already stands at
// step 2.
TEST_F(RaceFrame, DemonstrationViewCycle) {
    ConfigureMachine(320, 240); // a smaller screen: many frames
    RaceSettings s;
    s.bAttractDemo = 1;
    Start(s);
    Frame();
    ASSERT_EQ(Phase(), RACE_ON);
    ASSERT_EQ(gDemoViewStep, 2);
    EXPECT_EQ(GetPlayerView(0), VIEW_CHASE);
    // Every 4.0 s of timer 0 the next step: views 3, 4, 5, then the trackside camera, then 1.
    const int16_t kViews[] = {3, 4, 5};
    for (int16_t view : kViews) {
        // The limit of 200 frames makes a cycle that has stopped fail here instead of running for
        // ever.
        ASSERT_TRUE(RunUntil([view] { return GetPlayerView(0) == view; }, 200)) << view;
        EXPECT_EQ(gDemoViewStep, view);
        EXPECT_EQ(GetTvCameraMode(), 0);
        // 0x1000 is one sixteenth of a second, so the timer has to have been restarted at most one
        // step ago.
        EXPECT_LE(GetPhaseTimerSeconds(0), 0x1000) << "timer 0 restarts";
    }
    // The count is taken before step 0 so that exactly one forced camera choice can be tied to
    // that step.
    const int forced = Calls("ForceTvCameraChoice");
    ASSERT_TRUE(RunUntil([] { return gDemoViewStep == 0; }, 200));
    EXPECT_EQ(Calls("ForceTvCameraChoice"), forced + 1);
    EXPECT_EQ(GetPlayerView(0), 5) << "the player's view stays while the TV camera shows";
    ASSERT_TRUE(RunUntil([] { return gDemoViewStep == 1; }, 200));
    EXPECT_EQ(GetPlayerView(0), VIEW_IN_CAR);
    EXPECT_EQ(GetTvCameraMode(), 0);
}

// Follows the demonstration from the idle main menu into the race and back out. The front end has
// to prepare the race without loading it, and the player's own settings must return afterwards.
TEST_F(RaceFrame, DemonstrationStartedFromTheMainMenu) {
    // The front end's first tick, then the main menu's idle time runs out.
    SetDefaultGameInfo(gpGameInfo);
    gpGameInfo->nTracksUnlocked = 3;
    // After a time trial or a championship race the front end opens on the records, not the menu.
    gpGameInfo->nGameMode = SINGLE_RACE;
    SetFirstStart(0);
    LeaveLanguageFirstMode(); // a language was chosen at the first start
    SetInRace(0);
    SetFrontEndInitialised(0);
    RunMainTick();
    // The idle count below makes sense only once the front end is up, so the test stops here if it
    // is not.
    ASSERT_EQ(gShell.frontEndReady, 1);
    StopFramePacing();
    int ticks = 0;
    // Twice the idle limit ends the loop when the demonstration does not start; the ASSERT after
    // it then reports the failure.
    while (!gShell.inRace && ticks < 2 * kIdleLimitMainMenu) {
        RunMainTick();
        ticks++;
    }
    ASSERT_EQ(gShell.inRace, 1) << "the start-race screen's answer enters the race";
    // One tick beyond the idle limit is allowed for the start-race screen to answer.
    EXPECT_LE(ticks, kIdleLimitMainMenu + 1);
    EXPECT_EQ(gShell.screens.loaded, SCREEN_START_RACE);
    EXPECT_EQ(gpGameInfo->bAttractDemo, 1);
    EXPECT_EQ(gRaceLoaded, 0) << "prepared, not loaded yet";
    // Entering the race must fill both handler tables for every phase slot, before any race frame
    // looks a handler up.
    for (int32_t phase = 0; phase < kRacePhaseSlots; phase++) {
        EXPECT_EQ(gRacePhaseUpdate[phase], GetPhaseUpdateHandler(phase)) << phase;
        EXPECT_EQ(gRacePhaseDraw[phase], GetPhaseDrawHandler(phase)) << phase;
    }

    for (int i = 0; i < 10; i++) RunMainTick();
    EXPECT_EQ(gRaceLoaded, 1);
    EXPECT_EQ(Phase(), RACE_ON);
    // Ten ticks give ten draws, so the tick that loads the race draws as well.
    EXPECT_EQ(Calls("DrawRaceFrame"), 10);
    EXPECT_EQ(gpGameInfo->nLocalPlayers, 1);

    gInFrame = [] { RequestLeaveRace(); };
    // The first tick draws and takes the request, the second leaves the race, and the third below
    // sets up the front end again.
    RunMainTick();
    RunMainTick();
    EXPECT_EQ(gShell.inRace, 0);
    RunMainTick();
    EXPECT_EQ(gShell.frontEndReady, 1);
    EXPECT_EQ(gpGameInfo->bAttractDemo, 0) << "the user's settings are back";
}

} // namespace

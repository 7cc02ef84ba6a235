// The main tick driven tick by tick: the mode table, the idle and attract timers, the language
// time-out and the CD poll. Frame pacing is switched off after the initialisation tick so the ticks
// run back to back; WaitFrame has its own tests.
#include "game/app/shell.h"
#include "game/linkup/roster.h"

#include <gtest/gtest.h>

#include "game/engine/core/heap.h"
#include "tools/makedisc/disc.h"

#include <filesystem>
#include <string>
#include <vector>

#include "game/engine/core/cleanup.h"
#include "game/engine/input/controls.h"
#include "game/engine/display/display.h"
#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/frontend/frontend.h"
#include "game/frontend/language.h"
#include "game/race/state/racestate.h"
#include "game/app/testing.h"
#include "game/engine/display/testing.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/win32/clock.h"
#include "platform/win32/runtime.h"

namespace {

// The configuration file goes to a folder of the test's own.
std::filesystem::path OwnHardDrive() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::path(BREVANOX_BUILD_DIR) / "state" / "shell" / info->name();
}

void UseOwnHardDrive() {
    std::filesystem::path folder = OwnHardDrive();
    std::filesystem::remove_all(folder);
    ASSERT_EQ(MakeDisc(folder.string()), 1);
    // No window plays films here.
    std::filesystem::remove_all(folder / "cd" / "video");
    SetHardDrivePath((folder.string() + "/install/").c_str());
    SetCdPath((folder.string() + "/cd").c_str());
}

// Runs the initialisation tick and leaves the front end ready on its first screen.
void StartFrontEnd(int32_t firstStart) {
    // The pages present a frame a tick, each waiting for its retrace: on the virtual clock.
    PlatformTestClockSetVirtual(1, 0);
    UseOwnHardDrive();
    // The front end reads its palette file into the game heap.
    if (!GetHeapStart()) InitMemoryHeap(8362286);
    // The shell and the record as the program starts, the record already saved once.
    ResetShellState();
    ResetGameInfo();
    gpGameInfo->dwMagic = kGameInfoMagic;
    gpGameInfo->nTracksUnlocked = 1;
    InstallSubsystemHooks();
    SetFirstStart(firstStart);
    // A later start of the process: a language was chosen at the first.
    if (!firstStart) LeaveLanguageFirstMode();
    RunMainTick();
    StopFramePacing();
}

void Ticks(int n) {
    for (int i = 0; i < n; i++) RunMainTick();
}

std::vector<int> gReleases;
int32_t HeapStandIn() {
    gReleases.push_back(0);
    return 1;
}
int32_t DisplayRelease() {
    gReleases.push_back(1);
    return 1;
}

// Each case ends as the program does: the display, the heap and all else pushed are released.
struct MainTick : testing::Test {
    void TearDown() override {
        SetShuttingDown();
        UnwindAllCleanups();
    }
};

} // namespace

TEST_F(MainTick, ModeTable) {
    StartFrontEnd(0);
    EXPECT_EQ(gShell.frontEndReady, 1);
    EXPECT_EQ(gShell.screens.current, SCREEN_MAIN_MENU);
    EXPECT_EQ(gShell.framePeriod, 39772u) << "the initialisation tick sets 2/60 s";

    // A race frame that leaves its race goes back through ReturnToFrontEnd, which leaves the display.
    PushCleanup(HeapStandIn, 0);
    SetDisplayCleanupLevel(PushCleanup(DisplayRelease, 0));
    gpGameInfo->ChampInfo.bChampInProgress = 1;
    SetLinkSessionLost();
    SetInRace(1);
    RequestLeaveRace();
    RunMainTick();
    EXPECT_EQ(gShell.inRace, 0);
    EXPECT_EQ(IsLinkSessionLost(), 0) << "the lost session is forgotten";
    EXPECT_EQ(gShell.frontEndReady, 0);
    EXPECT_EQ(gpGameInfo->ChampInfo.bChampInProgress, 0);
    EXPECT_EQ(gReleases, std::vector<int>{1});
    EXPECT_EQ(gShell.screens.current, SCREEN_MAIN_MENU);

    // The next pass is the initialisation tick.
    RunMainTick();
    EXPECT_EQ(gShell.frontEndReady, 1);

    // A championship reload clears only the ready flag: race frames go on, no initialisation runs.
    SetInRace(1);
    RequestReloadRace();
    RunMainTick();
    EXPECT_EQ(gShell.inRace, 1);
    EXPECT_EQ(gShell.frontEndReady, 0) << "the race frame ran, not the initialisation tick";
    SetInRace(0);
    UnwindAllCleanups();
}

TEST_F(MainTick, IdleTimersFireOnlyPastTheirLimits) {
    struct Case {
        int32_t screen;
        int demoRanOut;
        int limit;
        bool startsDemo;
    };
    const Case kCases[] = {
        {SCREEN_MAIN_MENU, 0, 1800, true},
        {28, 0, 5400, false},
        {SCREEN_MAIN_MENU, 1, 300, true},
        {28, 1, 300, false},
    };
    for (const Case& c : kCases) {
        StartFrontEnd(0);
        SetDemoRanOut(c.demoRanOut);
        SetCurrentScreen(c.screen);
        Ticks(c.limit);
        EXPECT_EQ(gShell.screens.loaded, c.screen) << c.screen << " " << c.limit;
        EXPECT_EQ(gShell.inRace, 0) << c.screen << " " << c.limit;
        Ticks(1);
        if (c.startsDemo) {
            EXPECT_EQ(gShell.screens.loaded, SCREEN_START_RACE) << c.limit;
            EXPECT_EQ(gShell.inRace, 1) << c.limit;
            EXPECT_EQ(gpGameInfo->bAttractDemo, 1);
            SetInRace(0);
            gpGameInfo->bAttractDemo = 0;
        } else {
            EXPECT_EQ(gShell.screens.loaded, SCREEN_MAIN_MENU) << c.limit;
            EXPECT_EQ(gShell.inRace, 0);
        }
    }
}

TEST_F(MainTick, HeldControlRestartsTheIdleCount) {
    StartFrontEnd(0);
    ControlEntry* keyboard = GetControlEntry(0);
    keyboard->nKind = CONTROL_KEYBOARD;
    Ticks(1000);
    keyboard->dwHeld = 0x10000; // the any-button bit alone is not a held control
    Ticks(1);
    EXPECT_EQ(gShell.idle.ticks, 1001);
    keyboard->dwHeld = 0x10;
    Ticks(1);
    EXPECT_EQ(gShell.idle.ticks, 1) << "reset before the increment of the same tick";
    keyboard->dwHeld = 0;
    Ticks(1799);
    EXPECT_EQ(gShell.inRace, 0);
    Ticks(1);
    EXPECT_EQ(gShell.inRace, 1);
}

TEST_F(MainTick, DemonstrationRaceSetUpAndReturn) {
    for (unsigned seed : {1u, 7u, 12345u, 99u}) {
        StartFrontEnd(0);
        gpGameInfo->nTracksUnlocked = 3;
        gpGameInfo->nTrack = 2;
        gpGameInfo->nWeather = 4;
        gpGameInfo->nSavedWeather = 4;
        gpGameInfo->nLocalPlayers = 3;
        gpGameInfo->nGameMode = SINGLE_RACE;
        gpGameInfo->bNoQualify = 1;
        gpGameInfo->aCarChoice[0].nCar = 5;
        crt::srand(seed);
        Ticks(1801);
        ASSERT_EQ(gShell.inRace, 1) << seed;
        EXPECT_GE(gpGameInfo->nTrack, 0);
        EXPECT_LE(gpGameInfo->nTrack, 3) << "only unlocked circuits";
        EXPECT_GE(gpGameInfo->nWeather, 0);
        EXPECT_LE(gpGameInfo->nWeather, 5);
        EXPECT_EQ(gpGameInfo->nLocalPlayers, 1);
        EXPECT_EQ(gpGameInfo->bNoQualify, 0);
        EXPECT_EQ(gpGameInfo->bAttractDemo, 1);
        EXPECT_EQ(gpGameInfo->nSavedTrack, 2);
        EXPECT_EQ(gpGameInfo->nSavedPlayers, 3);

        // The race is left at once; the initialisation tick brings the user's settings back.
        RequestLeaveRace();
        Ticks(2);
        EXPECT_EQ(gShell.frontEndReady, 1);
        EXPECT_EQ(gpGameInfo->bAttractDemo, 0);
        EXPECT_EQ(gShell.demoRanOut, 1);
        EXPECT_EQ(gpGameInfo->nTrack, 2);
        EXPECT_EQ(gpGameInfo->nWeather, 4);
        EXPECT_EQ(gpGameInfo->nLocalPlayers, 3);
        EXPECT_EQ(gpGameInfo->aCarChoice[0].nCar, 5);
        EXPECT_EQ(gpGameInfo->bNoQualify, 0) << "the back-up does not keep the qualifying choice";
        StopFramePacing();
        // After a demonstration that ran out the next follows after 300 ticks.
        Ticks(300);
        EXPECT_EQ(gShell.inRace, 0);
        Ticks(1);
        EXPECT_EQ(gShell.inRace, 1);
        SetInRace(0);
        gpGameInfo->bAttractDemo = 0;
    }
}

TEST_F(MainTick, DemonstrationDrawIsSeededAndSkipsTheHiddenCircuit) {
    std::vector<int32_t> first;
    for (int run = 0; run < 2; run++) {
        std::vector<int32_t> circuits;
        for (unsigned seed = 1; seed <= 40; seed++) {
            StartFrontEnd(0);
            gpGameInfo->abCheat[kCheatAllCircuits] = 1;
            crt::srand(seed);
            Ticks(1801);
            ASSERT_EQ(gShell.inRace, 1);
            EXPECT_NE(gpGameInfo->nTrack, kHiddenCircuit) << seed;
            circuits.push_back(gpGameInfo->nTrack);
            SetInRace(0);
            gpGameInfo->bAttractDemo = 0;
            RestoreRaceSettings(gpGameInfo);
        }
        if (run == 0)
            first = circuits;
        else
            EXPECT_EQ(circuits, first) << "the same seeds draw the same circuits";
    }
}

TEST_F(MainTick, NoDemonstrationWhenNoCircuitMayBeShown) {
    StartFrontEnd(0);
    gpGameInfo->abCheat[kCheatFewCircuits] = 1;
    gpGameInfo->nTracksUnlocked = 0;
    gpGameInfo->nTrack = 6;
    Ticks(1801);
    EXPECT_EQ(gShell.inRace, 0);
    EXPECT_EQ(gShell.idle.ticks, 0);
    EXPECT_EQ(gShell.screens.loaded, SCREEN_MAIN_MENU);
    EXPECT_EQ(gpGameInfo->bAttractDemo, 0);
    EXPECT_EQ(gpGameInfo->nTrack, 6);
}

TEST_F(MainTick, LanguageTimeoutOnlyOnTheFirstLanguagePage) {
    StartFrontEnd(1);
    EXPECT_EQ(gShell.screens.current, SCREEN_LANGUAGE);
    EXPECT_EQ(gShell.firstStart, 0);
    Ticks(1200);
    EXPECT_EQ(gShell.screens.loaded, SCREEN_LANGUAGE);
    Ticks(1);
    EXPECT_EQ(gShell.screens.loaded, SCREEN_MAIN_MENU) << "the highlighted language is applied";
    EXPECT_EQ(gShell.languageTimeout, 0);
    EXPECT_EQ(gShell.idle.ticks, 1) << "restarted, then counted by the same tick";
    // A later visit to the language page never times out.
    SetCurrentScreen(SCREEN_LANGUAGE);
    Ticks(1300);
    EXPECT_EQ(gShell.screens.loaded, SCREEN_LANGUAGE);
}

TEST_F(MainTick, LeavingTheLanguagePageEndsItsTimeout) {
    StartFrontEnd(1);
    Ticks(10);
    SetCurrentScreen(28);
    Ticks(10);
    SetCurrentScreen(SCREEN_LANGUAGE);
    Ticks(1300);
    EXPECT_EQ(gShell.screens.loaded, SCREEN_LANGUAGE);
    EXPECT_EQ(gShell.languageTimeout, 0);
}

TEST_F(MainTick, CdPollEvery61stTick) {
    StartFrontEnd(0);
    Ticks(60);
    EXPECT_EQ(gShell.screens.cdPollTicks, 60);
    Ticks(1);
    EXPECT_EQ(gShell.screens.cdPollTicks, 0);
    Ticks(61);
    EXPECT_EQ(gShell.screens.cdPollTicks, 0);
}

TEST_F(MainTick, QuitScreenRequestsTheQuit) {
    StartFrontEnd(0);
    SetCurrentScreen(SCREEN_QUIT);
    Ticks(1);
    EXPECT_EQ(gShell.quitRequested, 1);
    EXPECT_EQ(std::filesystem::file_size(OwnHardDrive() / "install" / "BREVANOX.CFG"), 1620u)
        << "the quit screen saves the configuration";
}

TEST_F(MainTick, HeldNumLockIsPinnedOn) {
    PlatformTestResetWindows();
    StartFrontEnd(0);
    BYTE keys[256] = {};
    SetKeyboardState(keys);
    Ticks(1);
    GetKeyboardState(keys);
    EXPECT_EQ(keys[VK_NUMLOCK], 0) << "not held: left alone";
    PlatformTestInjectHostEvent(HostEvent{HostEventKind::KeyDown, VK_NUMLOCK, 0, 0});
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    ASSERT_NE(GetAsyncKeyState(VK_NUMLOCK) & 0x8000, 0);
    keys[VK_NUMLOCK] = 0;
    SetKeyboardState(keys);
    Ticks(1);
    GetKeyboardState(keys);
    EXPECT_EQ(keys[VK_NUMLOCK], 0x81);
}

// The game window, its procedure, frame pacing and the start-up order, in the process on the headless
// platform.
#include <gtest/gtest.h>

#include "tests/game/fixtures/display_fixture.h"
#include "tools/makedisc/disc.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/cmdline.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/core/heap.h"
#include "game/race/state/racestate.h"
#include "game/app/shell.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/win32/runtime.h"

namespace {

// Message numbers in the order they reach RecordingProc. The list is shared by the tests and the
// fixture does not empty it, so a test that looks in it clears it just before the step it
// measures.
std::vector<UINT> gSeen;
std::vector<std::string> gHandlers;

// Records before it forwards, so a message that MainWndProc causes while handling another lands
// after it: the outer message is at index 0 and the nested one at index 1. ProcedureTable relies
// on that order.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    gSeen.push_back(message);
    return MainWndProc(window, message, wParam, lParam);
}

void OnActivate() {
    gHandlers.push_back("activate");
}
void OnDeactivate() {
    gHandlers.push_back("deactivate");
}

// The address of a static gives a handle that is not null and is the same at each call, without a
// real module behind it.
HINSTANCE Instance() {
    static int tag;
    return reinterpret_cast<HINSTANCE>(&tag);
}

// Each test gets a freshly opened window whose procedure is RecordingProc. TearDown unwinds the
// cleanup that opening the window pushed, so the count is back down before the next test.
struct WindowFixture : testing::Test {
    void SetUp() override {
        PlatformTestResetWindows();
        ASSERT_EQ(OpenGameWindow(Instance(), RecordingProc), 1);
    }
    void TearDown() override { UnwindAllCleanups(); }
    bool Saw(UINT message) const {
        for (UINT m : gSeen)
            if (m == message) return true;
        return false;
    }
};

} // namespace

TEST_F(WindowFixture, CreatedActiveAndFoundByItsTitle) {
    // The one entry belongs to the window, so this also needs the cleanup stack to be empty before
    // SetUp.
    EXPECT_EQ(GetCleanupCount(), 1);
    EXPECT_EQ(FindWindowA(kGameTitle, kGameTitle), gShell.mainWindow);
    // The queue is drained first, so that appActive is read after anything that showing the window
    // left waiting.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_EQ(gShell.appActive, 1) << "showing the window activates the game";
    EXPECT_EQ(DestroyMainWindow(), 1);
    EXPECT_EQ(gShell.mainWindow, nullptr);
    // With the window gone and the handle null, a second call reports 0 instead of destroying
    // again.
    EXPECT_EQ(DestroyMainWindow(), 0);
}

TEST_F(WindowFixture, ProcedureTable) {
    struct Case {
        UINT message;
        WPARAM wParam;
        bool reachesDefault; // DefWindowProcA turns a close command into WM_CLOSE
    };
    // Windows keeps the low four bits of a WM_SYSCOMMAND wParam for itself, so a command is
    // compared after masking with 0xFFF0. SC_CLOSE + 1 is 0xF061, which masks to 0xF060, and must
    // act just as SC_CLOSE does.
    const Case kCases[] = {
        {WM_SYSCOMMAND, SC_MOUSEMENU, false},
        {WM_SYSCOMMAND, SC_KEYMENU, false},
        {WM_SYSCOMMAND, SC_SCREENSAVE, false},
        {WM_SYSCOMMAND, SC_MONITORPOWER, false},
        {WM_SYSCOMMAND, SC_CLOSE, true},
        {WM_SYSCOMMAND, SC_CLOSE + 1, true},
        {WM_CLOSE, 0, false},
        {WM_ERASEBKGND, 0, false},
        {WM_QUERYNEWPALETTE, 0, false},
        {WM_PALETTECHANGED, 0, false},
    };
    for (const Case& c : kCases) {
        gSeen.clear();
        EXPECT_EQ(SendMessageA(gShell.mainWindow, c.message, c.wParam, 0), 0);
        // Index 0 is the message the case sent, so only a nested WM_CLOSE at index 1 counts. The
        // WM_CLOSE case itself records one entry and therefore expects false. The size is tested
        // first to keep the index in range.
        EXPECT_EQ(gSeen.size() > 1 && gSeen[1] == WM_CLOSE, c.reachesDefault) << std::hex << c.wParam;
        EXPECT_TRUE(IsWindow(gShell.mainWindow)) << "closing from the system menu does nothing";
    }
}

TEST_F(WindowFixture, ActivationRunsTheHandlers) {
    SetActivateHandler(OnActivate);
    SetDeactivateHandler(OnDeactivate);
    gHandlers.clear();
    SendMessageA(gShell.mainWindow, WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(gShell.appActive, 0);
    SendMessageA(gShell.mainWindow, WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(gShell.appActive, 1);
    EXPECT_EQ(gHandlers, (std::vector<std::string>{"deactivate", "activate"}));
    // Null takes a handler off. The next deactivation must still be handled, but the list stays at
    // the two entries already there.
    SetActivateHandler(nullptr);
    SetDeactivateHandler(nullptr);
    SendMessageA(gShell.mainWindow, WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(gHandlers.size(), 2u);
}

TEST_F(WindowFixture, CursorHiddenWhileAsked) {
    SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(32512)));
    ShowMouseCursor();
    SendMessageA(gShell.mainWindow, WM_SETCURSOR, 0, 0);
    // Kept in a local because hiding the cursor changes the answer. Both readings are taken after
    // a WM_SETCURSOR that follows the request.
    int shownBefore = PlatformTestCursorShown();
    HideMouseCursor();
    SendMessageA(gShell.mainWindow, WM_SETCURSOR, 0, 0);
    EXPECT_EQ(PlatformTestCursorShown(), 0);
    EXPECT_EQ(shownBefore, 1);
}

TEST_F(WindowFixture, PumpDispatchesEverythingWaiting) {
    PostMessageA(gShell.mainWindow, WM_USER, 1, 0);
    PostMessageA(gShell.mainWindow, WM_USER + 1, 2, 0);
    // Posted messages wait in the queue, so clearing here loses neither of them, and whatever is
    // seen afterwards came through PumpMessages.
    gSeen.clear();
    PumpMessages();
    EXPECT_TRUE(Saw(WM_USER));
    EXPECT_TRUE(Saw(WM_USER + 1));
    EXPECT_EQ(PlatformTestQueuedMessages(), 0);
}

TEST(MainWindow, EitherFailureEndsWithoutAWindow) {
    const int32_t cleanups = GetCleanupCount(); // what earlier tests of the process left pushed
    // With 1 the class registration fails and window creation is allowed; with 0 it is the other
    // way round. Each pass thus tests one failure alone.
    for (int failClass : {1, 0}) {
        PlatformTestResetWindows();
        PlatformTestFailRegisterClass(failClass);
        PlatformTestFailCreateWindow(!failClass);
        HWND window = nullptr;
        EXPECT_EQ(CreateMainWindow(Instance(), &window, kGameTitle, MainWndProc), 0);
        EXPECT_EQ(window, nullptr);
        EXPECT_EQ(GetCleanupCount(), cleanups) << "nothing pushed";
    }
}

TEST(FramePacing, PeriodFromTheCounterFrequency) {
    PlatformTestClockSetVirtual(1, 0);
    SetFramePeriod(2, 60);
    EXPECT_EQ(gShell.framePeriod, 39772u) << "2 x 1,193,182 / 60, truncated";
    SetFramePeriodSixtieths(1);
    // One sixtieth is 1,193,182 / 60 = 19886.4, truncated to 19886.
    EXPECT_EQ(gShell.framePeriod, 19886u);
}

TEST(FramePacing, CountsSinceIsModulo32Bits) {
    EXPECT_EQ(CountsSince(1000, 1000), 0u);
    EXPECT_EQ(CountsSince(1500, 1000), 500u);
    // From 0xFFFFFFFB it is 5 counts to the wrap at 2^32 and 5 more after it, so the unsigned
    // difference is 10.
    EXPECT_EQ(CountsSince(5, 0xFFFFFFFBu), 10u);
}

TEST(FramePacing, WaitFrameOnTheVirtualCounter) {
    struct Case {
        uint64_t start;
        uint64_t jump; // counts spent by the frame before the wait
        uint32_t minWait, maxWait;
    };
    // Each reading of the virtual counter moves it on by this step, so a wait can end up to one
    // step late. That is the slack in maxWait.
    const uint64_t kStep = 500;
    // The second start lies 20001 counts short of 2^32, less than the 39772 period, so the wait
    // has to cross the wrap. In the third row 10000 counts are already spent and only the other
    // 29772 are waited for, which keeps the distance between marks at one period.
    const Case kCases[] = {
        {0, 0, 39772, 39772 + kStep},                     // equal readings: a full period
        {0xFFFFFFFFull - 20000, 0, 39772, 39772 + kStep}, // across the 2^32 wrap: the true difference
        {1000, 10000, 39772, 39772 + kStep},              // part of the period already spent
        {1000, 100000, 100000, 100000 + kStep},           // an overrun frame does not wait
    };
    for (const Case& c : kCases) {
        PlatformTestClockSetVirtual(1, c.start);
        PlatformTestClockSetStep(kStep);
        SetFramePeriod(2, 60);
        // Read before the jump, because WaitFrame moves frameMark on. The distance from the old
        // mark to the new one covers both the frame's work and the wait.
        uint32_t mark = gShell.frameMark;
        PlatformTestClockJump(c.jump);
        WaitFrame();
        uint32_t waited = CountsSince(gShell.frameMark, mark);
        EXPECT_GE(waited, c.minWait) << c.start << " " << c.jump;
        EXPECT_LE(waited, c.maxWait) << c.start << " " << c.jump;
    }
}

TEST(FramePacing, NoWaitBeforeAPeriodIsSet) {
    StopFramePacing(); // as the program starts, before any period is set
    PlatformTestClockSetVirtual(1, 0);
    PlatformTestClockSetStep(1);
    LARGE_INTEGER before, after;
    QueryPerformanceCounter(&before);
    WaitFrame();
    QueryPerformanceCounter(&after);
    // The difference of 1 is the step of the second reading alone. Had WaitFrame read the counter
    // even once, it would be larger.
    EXPECT_EQ(after.QuadPart - before.QuadPart, 1);
}

TEST_F(WindowFixture, WaitFrameDispatchesMessages) {
    PlatformTestClockSetVirtual(1, 0);
    PlatformTestClockSetStep(1000);
    SetFramePeriod(2, 60);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // Nothing else in the test empties the queue after this, so WM_USER can reach the procedure
    // only through WaitFrame.
    PostMessageA(gShell.mainWindow, WM_USER, 0, 0);
    gSeen.clear();
    WaitFrame();
    EXPECT_TRUE(Saw(WM_USER));
}

TEST(StartUp, PhysicalMemoryInWholeMegabytesPlusOne) {
    struct Case {
        uint64_t bytes;
        int32_t mb;
        uint32_t heap;
    };
    // 16777216 bytes are 16 whole megabytes, reported as 17; one byte less is 15 whole ones,
    // reported as 16. The heap size changes between those two results, so a machine with exactly
    // 16 MB gets the larger heap.
    const Case kCases[] = {
        {16777216, 17, 10088448}, {16777215, 16, 8362286}, {8u << 20, 9, 8362286}, {32u << 20, 33, 10088448}};
    for (const Case& c : kCases) {
        PlatformTestSetPhysicalMemory(c.bytes);
        EXPECT_EQ(GetPhysicalMemoryMB(), c.mb) << c.bytes;
        EXPECT_EQ(ChooseHeapSize(GetPhysicalMemoryMB()), c.heap) << c.bytes;
    }
}

TEST(StartUp, AnotherInstanceEndsBeforeHeapOrWindow) {
    PlatformTestResetWindows();
    PlatformTestSetOtherInstance(1);
    // The quotes keep a folder with a space together as one word, and the message shows it without
    // them.
    char line[] = "\"c:\\my game\" b 4";
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(Instance(), nullptr, line, SW_SHOWNORMAL), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "brevanox: the game is already running (install folder 'c:\\my game' not started)\n");
    EXPECT_EQ(GetHeapStart(), nullptr);
    EXPECT_EQ(gShell.mainWindow, nullptr);
    EXPECT_EQ(GetCleanupCount(), 0);
}

TEST(StartUp, AWindowThatCannotBeMadeEndsQuietly) {
    PlatformTestResetWindows();
    PlatformTestSetOtherInstance(0);
    PlatformTestFailCreateWindow(1);
    char line[] = "a b 4";
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(Instance(), nullptr, line, SW_SHOWNORMAL), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(GetCleanupCount(), 0);
    EXPECT_EQ(gShell.shuttingDown, 1);
}

TEST(StartUp, NoMemoryForTheHeapIsFatal) {
    PlatformTestResetWindows();
    PlatformTestSetOtherInstance(0);
    PlatformTestFailAllocations(0, -1);
    char line[] = "a b 4";
    // WinMain runs in the death test's child process, so its exit leaves the test program running.
    // The pattern is anchored at both ends: the box must be all that the child prints.
    EXPECT_EXIT(
        WinMain(Instance(), nullptr, line, SW_SHOWNORMAL), testing::ExitedWithCode(1),
        "^\\[Run-Time Error!\\] Cannot initialise heap. \\(Out of memory\\)\nEnsure that you have shut down "
        "all other programs\n$");
    PlatformTestFailAllocations(0, 0); // only the death test's child ran out of memory
}

TEST(StartUp, ThreeWordsRunTheFrontEndUntilTheLimit) {
    // 120 s of the virtual clock at 30 ticks a second: the language page times out after 1201 ticks,
    // the main menu starts a demonstration race after 1801 more, and the race is still on when the
    // time runs out (nothing ends a demonstration before its race time is up).
    setenv("PLATFORM_CLOCK", "virtual", 1);
    // 120 s make 3600 ticks. The two timeouts use 3002 of them, which leaves about 20 s for the
    // race.
    setenv("PLATFORM_SECONDS", "120", 1);
    // The time limit is this run's alone: later runs in the process go on without it.
    struct ForgetTheLimit {
        // Done in a destructor so that it also happens when the ASSERT on MakeDisc leaves the test
        // early.
        ~ForgetTheLimit() {
            unsetenv("PLATFORM_CLOCK");
            unsetenv("PLATFORM_SECONDS");
            PlatformTestResetRun();
            PlatformTestClockSetVirtual(0, 0);
        }
    } forget;
    PlatformTestResetRun();
    PlatformTestClockSetVirtual(1, 0);
    PlatformTestResetWindows();
    PlatformTestSetOtherInstance(0);
    std::string folder = std::string(BREVANOX_BUILD_DIR) + "/state/shell-startup/";
    ASSERT_EQ(MakeDisc(folder), 1);
    // The folders are not quoted here, so the build path must hold no space or the line would
    // split into more than three words.
    std::string line = folder + "install/ " + folder + "cd/ 4";
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(Instance(), nullptr, line.data(), SW_SHOWNORMAL), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(gShell.languageTimeout, 0);
    EXPECT_EQ(gShell.demoRanOut, 1) << "a demonstration race started";
    // These flags are read after WinMain has returned: the shutdown clears the window and the heap
    // but leaves them standing.
    EXPECT_EQ(gShell.frontEndReady, 1);
    EXPECT_EQ(gShell.inRace, 1);
    EXPECT_EQ(gRaceLoaded, 1);
    // Everything was released by the final unwind.
    EXPECT_EQ(gShell.shuttingDown, 1);
    EXPECT_EQ(GetCleanupCount(), 0);
    EXPECT_EQ(gShell.mainWindow, nullptr);
    EXPECT_EQ(GetHeapStart(), nullptr);
    EXPECT_EQ(GetCommandToken(0), nullptr);
}

namespace {
using ActivationOverDisplay = DisplayMachine;
PALETTEENTRY gActivationPalette[256];
// Holds what the latest handler call saw, as both handlers write to it.
HRESULT gPrimaryStateSeen;
void SeePrimaryState() {
    gPrimaryStateSeen = gpDisplayState->Primary.pSurface->IsLost();
}
} // namespace

// The activate handler may draw at once, so the lost surfaces are restored before it runs; becoming
// inactive restores nothing.
TEST_F(ActivationOverDisplay, LostSurfacesComeBackBeforeTheActivateHandler) {
    PlatformDisplayMachine m = Machine(1);
    StandardModes(m.aDrivers[0], 8);
    PlatformDDrawConfigure(m);
    ASSERT_EQ(OpenDisplay(gActivationPalette, 2, nullptr, DISPLAY_2D_ONLY, 0, 60, 1), 1);
    PlatformDDrawLoseFocus();
    // Without a surface that is really lost, the checks below would prove nothing.
    ASSERT_EQ(gpDisplayState->Primary.pSurface->IsLost(), DDERR_SURFACELOST);
    SetActivateHandler(SeePrimaryState);
    SetDeactivateHandler(SeePrimaryState);
    // Starts at the opposite of the value expected next, so DDERR_SURFACELOST can only come from
    // the deactivate handler having run. That value in turn makes the later DD_OK proof that the
    // activate handler ran.
    gPrimaryStateSeen = DD_OK;
    EXPECT_EQ(MainWndProc(nullptr, WM_ACTIVATEAPP, 0, 0), 0);
    EXPECT_EQ(gPrimaryStateSeen, DDERR_SURFACELOST) << "becoming inactive restores nothing";
    EXPECT_EQ(MainWndProc(nullptr, WM_ACTIVATEAPP, 1, 0), 0);
    EXPECT_EQ(gPrimaryStateSeen, DD_OK);
    // SeePrimaryState reads through gpDisplayState, so it must not stay installed for activation
    // messages in later tests that open no display.
    SetActivateHandler(nullptr);
    SetDeactivateHandler(nullptr);
}

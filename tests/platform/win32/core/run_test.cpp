// The run's limits and scripted input, through the message queue as a program sees them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/fixtures/plain_window.h"
#include "platform/win32/clock.h"
#include "platform/win32/run.h"
#include "tests/fixtures/state_folder.h"

namespace {

// Gives each test a run without limits or input, a virtual clock at 0 and one open window. Run
// settings are environment variables, so a test sets them and then calls PlatformTestResetRun for
// them to take effect.
struct Run : ::testing::Test {
    HWND window = nullptr;
    // Path of the script file last written by UseScript; empty when the test has none, and then
    // TearDown removes nothing.
    std::string script;
    void SetUp() override {
        unsetenv("PLATFORM_SECONDS");
        unsetenv("PLATFORM_FRAMES");
        unsetenv("PLATFORM_INPUT");
        unsetenv("PLATFORM_HOLD");
        unsetenv("PLATFORM_INPUT_LIVE");
        PlatformTestResetRun();
        PlatformTestResetWindows();
        PlatformTestClockSetVirtual(1, 0);
        window = OpenPlainWindow("Run");
    }
    void TearDown() override {
        if (!script.empty()) unlink(script.c_str());
    }
    // Writes the text to a new state file, names that file in PLATFORM_INPUT and resets the run.
    // The reset also starts the run afresh, so this comes before the frames a test presents.
    void UseScript(const char* text) {
        int fd = -1;
        script = MakeStateFile("run-input", &fd);
        ASSERT_GE(fd, 0);
        FILE* f = fdopen(fd, "w");
        std::fputs(text, f);
        // Closing flushes the text and closes fd with it; the file must be complete before the
        // reset below.
        std::fclose(f);
        setenv("PLATFORM_INPUT", script.c_str(), 1);
        PlatformTestResetRun();
    }
    // Runs a message loop as the game does until GetMessageA answers 0; the number of passes.
    static int LoopUntilQuit(int limit) {
        MSG m;
        for (int pass = 0; pass < limit; pass++) {
            // Peeking first keeps GetMessageA from waiting on an empty queue, which on the virtual
            // clock could jump time forward.
            if (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
                if (!GetMessageA(&m, nullptr, 0, 0)) return pass;
                DispatchMessageA(&m);
            }
        }
        // The limit was reached without a quit. This differs from 0, which means the quit was
        // found on the first pass.
        return -1;
    }
};

TEST_F(Run, SecondsRunOutAsAQuitThatStaysPending) {
    setenv("PLATFORM_SECONDS", "2.5", 1);
    PlatformTestResetRun();
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    PlatformTestClockJump(2982954); // 2.5 s is 2,982,955 counts
    // One count short of the limit nothing arrives; the next jump of 1 lands on 2,982,955 exactly,
    // and that is enough.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    PlatformTestClockJump(1);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    // An inner loop swallowed it; the outer loop still finds it.
    EXPECT_EQ(LoopUntilQuit(10), 0);
}

TEST_F(Run, AWaitingProgramReachesTheSecondsLimitOnTheVirtualClock) {
    setenv("PLATFORM_SECONDS", "10", 1);
    PlatformTestResetRun();
    MSG m;
    // Nothing else will come: the wait jumps the clock to the limit.
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
    // Ten seconds are 11,931,820 counts. The clock may stand a little past that, by less than 1000
    // counts, which is under a millisecond.
    EXPECT_GE(PlatformClockPeek(), 10u * kPlatformCounterFrequency);
    EXPECT_LT(PlatformClockPeek(), 10u * kPlatformCounterFrequency + 1000u);
}

TEST_F(Run, FramesRunOutAfterTheLastPresentedFrame) {
    setenv("PLATFORM_FRAMES", "3", 1);
    PlatformTestResetRun();
    MSG m;
    // Two of the three frames leave the queue empty; the quit comes with the third and not before
    // it.
    for (int i = 0; i < 2; i++) {
        PlatformFramePresented();
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    }
    PlatformFramePresented();
    EXPECT_EQ(PlatformFramesPresented(), 3u);
    EXPECT_EQ(LoopUntilQuit(10), 0);
}

// A test holds a started program open through a pipe: the program says "ready" once its window
// holds the single-instance lock and ends when the pipe is closed, whatever came through it.
TEST_F(Run, AHeldRunSaysReadyOnceAndLastsUntilItsInputEnds) {
    std::string runtime = MakeStateFolder("run-held");
    ASSERT_FALSE(runtime.empty());
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer itself is tested only for null, to choose between restoring and unsetting the
    // variable.
    std::string keptRuntime = before ? before : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    int input[2], output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    // Copies of the real standard input and output, needed to put them back once the pipes have
    // taken descriptors 0 and 1.
    int keptIn = dup(0), keptOut = dup(1);
    dup2(input[0], 0), dup2(output[1], 1);
    // Descriptors 0 and 1 now hold these pipe ends, so the spare ones are closed. A spare write
    // end left open would keep the read at the end of the test from seeing the end of the output.
    close(input[0]), close(output[1]);
    setenv("PLATFORM_HOLD", "1", 1);
    PlatformTestResetRun();

    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainWindowProc;
    wc.lpszClassName = "Held";
    RegisterClassA(&wc);
    // The second window is there to show that "ready" is not said again.
    for (const char* caption : {"first", "second"})
        CreateWindowExA(0, "Held", caption, WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    MSG m;
    EXPECT_EQ(write(input[1], "stays", 5), 5);
    // The outcomes are kept in variables and checked after standard output is restored, because
    // gtest prints failures there and the text would go into the pipe.
    const bool heldWhileOpen = PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    // A minute on the virtual clock shows that passing time does not end a held run.
    PlatformTestClockJump(PlatformCountsFromMilliseconds(60000));
    const bool heldAfterAMinute = PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    // This was the last write end of the input pipe, so descriptor 0 now reaches its end, which is
    // what ends the run.
    close(input[1]);
    const bool endedWhenClosed = PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) && m.message == WM_QUIT;

    // Restoring descriptor 1 also closes the last write end of the output pipe, so the read below
    // returns even if nothing was said.
    dup2(keptOut, 1), dup2(keptIn, 0);
    close(keptOut), close(keptIn);
    // Sixteen bytes have room for "ready" and its newline twice, 12 bytes in all, so a repeated
    // line would show up in the comparison.
    char said[16] = {};
    ssize_t n = read(output[0], said, sizeof said);
    close(output[0]);
    if (before)
        setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    PlatformTestResetWindows();
    std::filesystem::remove_all(runtime);

    EXPECT_EQ(std::string(said, n > 0 ? size_t(n) : 0), "ready\n") << "once, for the first window only";
    EXPECT_FALSE(heldWhileOpen);
    EXPECT_FALSE(heldAfterAMinute);
    EXPECT_TRUE(endedWhenClosed);
}

TEST_F(Run, LimitsThatDoNotReadAreIgnored) {
    const char* bad[] = {"soon", "-1", "1e99", "3x"};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        setenv("PLATFORM_SECONDS", b, 1);
        setenv("PLATFORM_FRAMES", b, 1);
        PlatformTestResetRun();
        PlatformFramePresented();
        // One presented frame and five seconds would trip a limit that was read in part: "3x"
        // taken as 3 seconds, or "1e99" taken as 1 frame.
        PlatformTestClockJump(PlatformCountsFromMilliseconds(5000));
        MSG m;
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    }
}

TEST_F(Run, ScriptLinesAreReadOrRejected) {
    UseScript("# a comment\n"
              "\n"
              "10 key DOWN RETURN\n"
              "12 key up vk_return\n"
              "  5 key DOWN a\n"
              "7 key DOWN 0x20\n"
              "8 joy 0 axis -100 250\n"
              "9 joy 1 button 3 DOWN\n"
              "9 key DOWN NOSUCHKEY\n"
              "x key DOWN A\n"
              "9 key SIDEWAYS A\n"
              "9 key DOWN A extra\n"
              "9 joy 16 button 1 DOWN\n"
              "9 joy 0 button 32 DOWN\n"
              "9 joy 0 axis 1\n"
              "-1 key DOWN A\n");
    // Of the 16 lines, the comment and the blank line count nowhere. The four good key lines show
    // that case, a vk_ prefix, leading spaces and a hexadecimal code are accepted; joystick 16,
    // button 32 and an axis line with one value are among the eight refused.
    int keys = 0, joysticks = 0, rejected = 0;
    PlatformTestScriptCounts(&keys, &joysticks, &rejected);
    EXPECT_EQ(keys, 4);
    EXPECT_EQ(joysticks, 2);
    EXPECT_EQ(rejected, 8);
}

TEST_F(Run, AnOverlongLineIsRejectedWithoutSpillingIntoTheNext) {
    // The tail of the long line reads like a key line of its own. If the rest of an overlong line
    // were taken as a new one, B would be counted too and keys would be 2.
    std::string text = "1 key DOWN " + std::string(400, 'A') + " 2 key DOWN B\n3 key DOWN C\n";
    UseScript(text.c_str());
    int keys = 0, joysticks = 0, rejected = 0;
    PlatformTestScriptCounts(&keys, &joysticks, &rejected);
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(rejected, 1);
}

TEST_F(Run, ScriptedKeysArriveAtTheirPresentedFrames) {
    // The lines are out of frame order on purpose: the release at frame 4 stands before the press
    // at frame 3, and the keys still arrive by frame.
    UseScript("2 key DOWN SPACE\n4 key UP SPACE\n3 key DOWN LSHIFT\n");
    // Frame 1 is presented before the loop, and each pass presents the next one at its end, so the
    // steps are checked after frames 1 to 5.
    PlatformFramePresented();
    struct Step {
        UINT message;
        WPARAM key;
        int spaceDown;
    };
    // A message of 0 marks a frame at which the queue must be empty.
    const Step steps[] = {
        {0, 0, 0},                 // frame 1
        {WM_KEYDOWN, VK_SPACE, 1}, // frame 2
        {WM_KEYDOWN, VK_SHIFT, 1}, // frame 3: the sided key arrives as the generic one
        {WM_KEYUP, VK_SPACE, 0},   // frame 4
        {0, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(PlatformFramesPresented());
        MSG m;
        BOOL got = PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
        ASSERT_EQ(got != 0, s.message != 0);
        if (got) {
            EXPECT_EQ(m.message, s.message);
            EXPECT_EQ(m.wParam, s.key);
            EXPECT_EQ(m.hwnd, window);
        }
        // The high bit of GetAsyncKeyState is set while the key is held; at frame 3 the space bar
        // is still down although that frame's message is for another key.
        EXPECT_EQ((GetAsyncKeyState(VK_SPACE) & 0x8000) != 0, s.spaceDown != 0);
        PlatformFramePresented();
    }
    // The script has no release for the left shift, so it stays held, and its state is kept under
    // the sided code even though the message carried VK_SHIFT.
    EXPECT_NE(GetAsyncKeyState(VK_LSHIFT) & 0x8000, 0);
}

// Frame numbers in the order the hook was called. It is global because the hook is a plain
// function that receives nothing but the frame.
std::vector<uint32_t> gHookedFrames;

// Left goes down at frame 3 and up at frame 4, as the hook sees the frames.
void SteerFromTheHook(uint32_t frame) {
    gHookedFrames.push_back(frame);
    // The added key carries no frame number; it belongs to the frame being hooked.
    if (frame == 3 || frame == 4) PlatformTestAddScriptedKey(VK_LEFT, frame == 3);
}

// Keys a hook adds as the run goes arrive as a script naming them at the hooked frames would have them.
TEST_F(Run, KeysAddedByTheFrameHookArriveAsTheSameScriptWouldHaveThem) {
    // Plays six frames and lists the key messages as frame, direction and key code, such as "3
    // down 37", so that two runs can be compared as text. The hook is set in here, after UseScript
    // has reset the run.
    auto messages = [](int hooked) {
        std::vector<std::string> out;
        if (hooked) PlatformTestSetFrameInputHook(SteerFromTheHook);
        for (int frame = 1; frame <= 6; frame++) {
            PlatformFramePresented();
            // The second look at the queue in a frame must neither call the hook again nor repeat
            // a key.
            for (int look = 0; look < 2; look++) {
                MSG m;
                while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                    out.push_back(std::to_string(frame) + (m.message == WM_KEYDOWN ? " down " : " up ") +
                                  std::to_string(m.wParam));
            }
        }
        return out;
    };
    UseScript("3 key DOWN SPACE\n3 key UP SPACE\n4 key DOWN A\n5 key UP A\n");
    gHookedFrames.clear();
    const std::vector<std::string> hooked = messages(1);
    EXPECT_EQ(gHookedFrames, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6})) << "once a frame";
    // LEFT is placed after the other keys of frames 3 and 4, because keys from the hook arrive
    // behind the file's own: frame 3 gives 32 down, 32 up, then 37 down.
    UseScript("3 key DOWN SPACE\n3 key UP SPACE\n3 key DOWN LEFT\n4 key DOWN A\n4 key UP LEFT\n"
              "5 key UP A\n");
    EXPECT_EQ(hooked, messages(0));
    EXPECT_EQ(hooked, (std::vector<std::string>{"3 down 32", "3 up 32", "3 down 37", "4 down 65", "4 up 37",
                                                "5 up 65"}));
}

TEST_F(Run, BeforeAnyFrameIsPresentedScriptFramesAreThirtiethsOfASecond) {
    // At thirty frames a second, frame 30 is due after one second and frame 60 after two.
    UseScript("30 key DOWN ESCAPE\n60 joy 0 button 1 DOWN\n");
    MSG m;
    // The wait jumps the virtual clock to one second, where the key falls due.
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, UINT(WM_KEYDOWN));
    EXPECT_EQ(m.wParam, WPARAM(VK_ESCAPE));
    EXPECT_GE(PlatformClockPeek(), kPlatformCounterFrequency);
    EXPECT_LT(PlatformClockPeek(), kPlatformCounterFrequency + 1000u);
    PlatformJoystickEvent j;
    // The clock is at about one second, so the button at frame 60 is not due yet; a further second
    // brings it. Joystick events are taken through this call and not from the message queue.
    EXPECT_EQ(PlatformTakeJoystickEvent(&j), 0);
    PlatformTestClockJump(kPlatformCounterFrequency);
    ASSERT_EQ(PlatformTakeJoystickEvent(&j), 1);
    EXPECT_EQ(j.frame, 60u);
    EXPECT_EQ(j.isButton, 1);
    EXPECT_EQ(j.button, 1);
    EXPECT_EQ(j.down, 1);
}

} // namespace

// Live lines arrive through a FIFO while the program runs, in pieces, each due N frames after the frame
// it arrives in; a line that does not read is counted and the rest still arrive.
TEST_F(Run, LiveInputLinesAreDueFramesAfterTheyArrive) {
    std::string folder = MakeStateFolder("run-live");
    ASSERT_FALSE(folder.empty());
    const std::string fifo = folder + "/input";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening the FIFO for reading and writing works before a reader exists, where a non-blocking
    // open for writing alone would fail. It also keeps a write end open, so a reader sees no end
    // of input between pieces.
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    setenv("PLATFORM_INPUT_LIVE", fifo.c_str(), 1);
    PlatformTestResetRun();
    // With three frames presented, a line marked +0 is due at frame 3 and one marked +2 at frame
    // 5.
    for (int i = 0; i < 3; i++) PlatformFramePresented();

    auto write_ = [&](const char* text) {
        ASSERT_EQ(write(writer, text, strlen(text)), ssize_t(strlen(text)));
    };
    auto take = [](std::vector<std::pair<WPARAM, UINT>>& got) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message == WM_KEYDOWN || m.message == WM_KEYUP) got.push_back({m.wParam, m.message});
    };
    std::vector<std::pair<WPARAM, UINT>> now, later, last;
    // The last line is cut in the middle of a word and has no newline, so it has to be held until
    // the next write completes it as "+0 key DOWN B".
    write_("+2 key UP A\n+0 key DOWN A\nsoon key DOWN B\n5 key DOWN B\n+0 key DO");
    take(now);
    write_("WN B\n");
    take(now);
    // These two frames bring the count to 5, where the release of A falls due.
    for (int i = 0; i < 2; i++) PlatformFramePresented();
    take(later);
    unsetenv("PLATFORM_INPUT_LIVE");
    int keys = 0, rejected = 0;
    // The counts are read before the reset, which starts the run's input over. The joystick count
    // is not wanted, so null is passed for it.
    PlatformTestScriptCounts(&keys, nullptr, &rejected);
    PlatformTestResetRun();
    close(writer);
    std::filesystem::remove_all(folder);

    EXPECT_EQ(now, (std::vector<std::pair<WPARAM, UINT>>{{'A', WM_KEYDOWN}, {'B', WM_KEYDOWN}}));
    EXPECT_EQ(later, (std::vector<std::pair<WPARAM, UINT>>{{'A', WM_KEYUP}}));
    // The three keys are A up, A down and the B line that arrived in two pieces, which counts
    // once.
    EXPECT_EQ(keys, 3);
    EXPECT_EQ(rejected, 2) << "a word for the frame, and a frame without +";
}

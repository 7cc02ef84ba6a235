/*
 * Checks the window layer's message handling in one process: queue order, sent against posted
 * messages, activation, painting, closing and the ways a run ends. Windows from MakeWindow use
 * Recorder as their procedure, which logs what it receives in gSeen, and the tests compare that
 * log with what PeekMessageA and GetMessageA return. Host events are injected and take effect when
 * the program next looks at its queue. The fixture resets the window layer, the virtual clock and
 * the shared log before each test.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "platform/testing.h"
#include "platform/win32.h"

namespace {

struct Seen {
    UINT message;
    WPARAM wParam;
};
// Messages in the order the procedure received them. Tests clear it midway to count only what
// follows.
std::vector<Seen> gSeen;
// When 0, Recorder returns from WM_PAINT without validating, so the window goes on needing paint.
int gPaintValidates = 1;

// Logs first, so messages it then swallows are counted too. BeginPaint is what marks the window as
// painted. WM_CLOSE is ignored to keep the window alive for later checks; the rest goes to the
// default procedure.
LRESULT CALLBACK Recorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    gSeen.push_back({message, wParam});
    if (message == WM_PAINT) {
        if (!gPaintValidates) return 0;
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (message == WM_CLOSE) return 0;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The registration result is not looked at: an unknown class makes CreateWindowExA return null,
// which shows a failure just as well.
HWND MakeWindow(const char* name = "Vexaline") {
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = Recorder;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
    return CreateWindowExA(WS_EX_TOPMOST, name, name, WS_POPUP | WS_SYSMENU, 0, 0, 640, 480, nullptr, nullptr,
                           nullptr, nullptr);
}

// The last match wins, since the loop runs to the end. All bits set means the message was never
// seen, a value none of the tests expect.
WPARAM LastParameter(UINT message) {
    WPARAM w = ~WPARAM(0);
    for (const Seen& s : gSeen)
        if (s.message == message) w = s.wParam;
    return w;
}

int Count(UINT message) {
    int n = 0;
    for (const Seen& s : gSeen) n += s.message == message;
    return n;
}

struct Messages : ::testing::Test {
    void SetUp() override {
        PlatformTestResetWindows();
        PlatformTestClockSetVirtual(1, 0);
        // Cleared after the reset, so anything recorded during it is dropped as well.
        gSeen.clear();
        gPaintValidates = 1;
    }
};

TEST_F(Messages, PostedComeInOrderBeforeQuitAndQuitBeforePaint) {
    HWND w = MakeWindow();
    ASSERT_NE(w, nullptr);
    ShowWindow(w, SW_SHOWMAXIMIZED); // leaves the window needing paint
    PostMessageA(w, WM_USER + 1, 1, 0);
    // Posted between two ordinary messages to show that the quit waits until both have been taken,
    // although the second came later.
    PostQuitMessage(7);
    PostMessageA(w, WM_USER + 2, 2, 0);
    MSG m;
    // PM_NOREMOVE looks without taking.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 1));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 1));
    const UINT expected[] = {WM_USER + 1, WM_USER + 2};
    for (UINT e : expected) {
        ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
        EXPECT_EQ(m.message, e);
        EXPECT_EQ(m.hwnd, w);
    }
    // GetMessageA answers FALSE for WM_QUIT alone, and the exit code 7 travels in wParam.
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, WPARAM(7));
    // Taken once, the quit is gone; the paint comes last and stays until the window is painted.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_PAINT));
    // PM_REMOVE does not take a paint message away. Only the dispatch below, through BeginPaint in
    // Recorder, ends the request.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_PAINT));
    DispatchMessageA(&m);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, SentMessagesRunAtOnceAndPostedOnlyWhenDispatched) {
    HWND w = MakeWindow();
    PostMessageA(w, WM_USER + 1, 0, 0);
    EXPECT_EQ(SendMessageA(w, WM_USER + 2, 5, 0), 0);
    ASSERT_EQ(gSeen.size(), 3u); // WM_NCCREATE, WM_CREATE, then the sent one
    EXPECT_EQ(gSeen[2].message, UINT(WM_USER + 2));
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    // Still three: taking a message from the queue does not call the procedure, dispatching does.
    EXPECT_EQ(gSeen.size(), 3u);
    DispatchMessageA(&m);
    EXPECT_EQ(gSeen.back().message, UINT(WM_USER + 1));
    // A message for no window is taken but goes nowhere.
    PostMessageA(nullptr, WM_USER + 3, 0, 0);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, nullptr);
    size_t before = gSeen.size();
    EXPECT_EQ(DispatchMessageA(&m), 0);
    EXPECT_EQ(gSeen.size(), before);
}

TEST_F(Messages, FiltersTakeOnlyTheirRange) {
    HWND w = MakeWindow();
    PostMessageA(w, WM_USER + 1, 0, 0);
    PostMessageA(w, WM_KEYDOWN, VK_SPACE, 0);
    MSG m;
    // The key message is picked out although another was posted before it. The skipped one keeps
    // its place and is found by the later look, where 0, 0 means no range.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_KEYDOWN));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&m, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 1));
}

TEST_F(Messages, ShowingTheWindowMakesTheApplicationActiveOnce) {
    HWND w = MakeWindow();
    EXPECT_EQ(PlatformTestAppActive(), 0);
    EXPECT_EQ(Count(WM_ACTIVATEAPP), 0);
    // Showing, updating and focusing might each activate the application, but the procedure must
    // hear of it only once.
    ShowWindow(w, SW_SHOWMAXIMIZED);
    UpdateWindow(w);
    SetFocus(w);
    EXPECT_EQ(PlatformTestAppActive(), 1);
    ASSERT_EQ(Count(WM_ACTIVATEAPP), 1);
    for (const Seen& s : gSeen)
        if (s.message == WM_ACTIVATEAPP) {
            EXPECT_EQ(s.wParam, WPARAM(1));
        }
    // UpdateWindow painted synchronously, so nothing waits.
    EXPECT_EQ(Count(WM_PAINT), 1);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(GetFocus(), w);
}

TEST_F(Messages, HostEventsBecomeMessages) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOWMAXIMIZED);
    UpdateWindow(w);
    gSeen.clear();
    struct Case {
        HostEventKind kind;
        UINT sent; // delivered to the procedure while the queue is looked at
        WPARAM wParam;
        UINT posted; // or waiting in the queue
    };
    // The order matters, as each case starts from the state the last one left. The first loss
    // makes the application inactive, so the second changes nothing, and the gain then makes it
    // active again. A zero in sent or posted means that no such message is expected.
    const Case cases[] = {
        {HostEventKind::FocusLost, WM_ACTIVATEAPP, 0, 0},
        {HostEventKind::FocusLost, 0, 0, 0}, // no change, no message
        {HostEventKind::FocusGained, WM_ACTIVATEAPP, 1, 0},
        {HostEventKind::Exposed, 0, 0, WM_PAINT},
        {HostEventKind::Close, 0, 0, WM_QUIT}, // the stand-in's close button ends the run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        gSeen.clear();
        HostEvent e{};
        e.kind = c.kind;
        PlatformTestInjectHostEvent(e);
        MSG m{};
        // This look at the queue is what turns the injected event into messages. Sent ones reach
        // Recorder during the call, while posted ones come back in m.
        BOOL got = PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
        if (c.sent) {
            ASSERT_EQ(Count(c.sent), 1);
            EXPECT_EQ(LastParameter(c.sent), c.wParam);
            EXPECT_EQ(PlatformTestAppActive(), int(c.wParam));
        } else {
            EXPECT_EQ(Count(WM_ACTIVATEAPP), 0);
        }
        if (c.posted) {
            ASSERT_TRUE(got);
            EXPECT_EQ(m.message, c.posted);
            // A quit belongs to no window, so its handle is null, whereas the paint names the
            // window.
            EXPECT_EQ(m.hwnd, c.posted == WM_QUIT ? nullptr : w);
            // Validates the window after the Exposed case. Otherwise its paint request would still
            // be pending when later cases run.
            DispatchMessageA(&m);
        } else {
            EXPECT_FALSE(got);
        }
    }
    // The window procedure is not asked: the window stays, and the quit is answered at every look,
    // as at the run's limits, however the program takes its messages. The program can tell who
    // asked.
    EXPECT_EQ(PlatformCloseRequest(), 1);
    EXPECT_EQ(Count(WM_CLOSE), 0);
    EXPECT_TRUE(IsWindow(w));
    MSG m{};
    EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_QUIT));
}

// Ctrl+C in the terminal ends the run as the close button does: the queue answers WM_QUIT.
TEST_F(Messages, CtrlCEndsTheRunThroughTheQueue) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOWMAXIMIZED);
    // The queue is emptied before the signal, so the WM_QUIT found afterwards can only come from
    // it.
    MSG m{};
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(PlatformCloseRequest(), 0);
    ASSERT_EQ(raise(SIGINT), 0); // the process lives on: the window layer takes it
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_TRUE(IsWindow(w));
    // Here 2 stands for Ctrl+C, as against 1 for the close button and 0 for no request.
    EXPECT_EQ(PlatformCloseRequest(), 2); // a program ends with 130 after it
    PlatformTestResetWindows();
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)); // a reset forgets it
    EXPECT_EQ(PlatformCloseRequest(), 0);
}

TEST_F(Messages, FocusChangesSeenInsideAKeyReadWaitForTheQueue) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOWMAXIMIZED);
    gSeen.clear();
    HostEvent e{};
    e.kind = HostEventKind::FocusLost;
    PlatformTestInjectHostEvent(e);
    // A key read may take in host events, but it must not call the window procedure. The focus
    // change is kept until the queue is looked at, and even a look with PM_NOREMOVE then delivers
    // it.
    GetAsyncKeyState(VK_SPACE);
    EXPECT_EQ(Count(WM_ACTIVATEAPP), 0);
    EXPECT_EQ(PlatformTestAppActive(), 1);
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(Count(WM_ACTIVATEAPP), 1);
    EXPECT_EQ(PlatformTestAppActive(), 0);
}

TEST_F(Messages, SystemCommandsThroughTheDefaultProcedure) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOWMAXIMIZED);
    EXPECT_EQ(DefWindowProcA(w, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
    EXPECT_TRUE(IsWindow(w));
    // SC_CLOSE becomes WM_CLOSE, which this procedure ignores.
    gSeen.clear();
    // Calling the default procedure directly bypasses Recorder for this message, but the WM_CLOSE
    // that results is sent to the window and so gets counted.
    DefWindowProcA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(Count(WM_CLOSE), 1);
    EXPECT_TRUE(IsWindow(w));
    // The default handling of WM_CLOSE destroys the window.
    DefWindowProcA(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(Count(WM_DESTROY), 1);
    // The handle is stale from here on: sending to it returns 0 and posting to it fails.
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
}

TEST_F(Messages, AnUnpaintedWindowKeepsAskingForPaint) {
    gPaintValidates = 0;
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOW);
    MSG m;
    // Three rounds show that neither taking nor dispatching the message settles the paint while
    // the procedure does not validate.
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, UINT(WM_PAINT));
        DispatchMessageA(&m);
    }
    PAINTSTRUCT ps;
    // Validation works outside WM_PAINT too, and the queue is empty afterwards.
    EXPECT_NE(BeginPaint(w, &ps), nullptr);
    EndPaint(w, &ps);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, CreationFailuresAndClassRules) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Recorder;
    wc.lpszClassName = "Vexaline";
    // The switch makes an otherwise valid registration fail. Once it is off again the same class
    // registers, so the failed attempt left nothing behind.
    PlatformTestFailRegisterClass(1);
    EXPECT_EQ(RegisterClassA(&wc), 0);
    PlatformTestFailRegisterClass(0);
    EXPECT_NE(RegisterClassA(&wc), 0);
    wc.lpszClassName = "VEXALINE";
    EXPECT_EQ(RegisterClassA(&wc), 0); // class names ignore case
    EXPECT_EQ(
        CreateWindowExA(0, "NoSuchClass", "x", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    PlatformTestFailCreateWindow(1);
    EXPECT_EQ(CreateWindowExA(0, "Vexaline", "x", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    PlatformTestFailCreateWindow(0);
    // The class is found under another letter case than it was registered with.
    HWND w =
        CreateWindowExA(0, "vexaline", "Vexaline", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(FindWindowA("VEXALINE", "vexaline"), w);
    EXPECT_EQ(FindWindowA("Vexaline", "Other"), nullptr);
    DestroyWindow(w);
    // A destroyed window's handle is not given again to the next window.
    HWND again =
        CreateWindowExA(0, "Vexaline", "Vexaline", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // A fresh value means that code still holding the old handle cannot reach the new window by
    // mistake.
    EXPECT_NE(again, w);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(Messages, ScreenSizeHeadlessAndSet) {
    // 640 by 480 is the size reported until a test sets another.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    PlatformTestSetScreenSize(800, 600);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
}

TEST_F(Messages, TheCursorHidesWhenSetToNothing) {
    EXPECT_EQ(PlatformTestCursorShown(), 1);
    SetCursor(nullptr);
    EXPECT_EQ(PlatformTestCursorShown(), 0);
    SetCursor(LoadCursorA(nullptr, nullptr));
    EXPECT_EQ(PlatformTestCursorShown(), 1);
    // ShowCursor keeps a counter, here going from 0 to -1, and the cursor is visible only while it
    // is not negative. A cursor has been set again by now, so it is the counter that hides it.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(PlatformTestCursorShown(), 0);
}

} // namespace

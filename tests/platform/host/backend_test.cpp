// The host backends: the choice by environment, and the sdl backend's events as the window layer
// sees them, run on SDL's dummy video driver so no display is needed.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cstdlib>
#include <vector>

#include "platform/ddraw/standin.h"
#include "platform/host/host.h"
#include "platform/testing.h"
#include "platform/win32.h"

namespace {

// Checks how the host backend is chosen from environment variables and how the SDL backend turns
// SDL events into host events, window messages and frames shown. The Sdl fixture starts that
// backend on the dummy driver, and its helpers put made-up events into SDL's own queue. They are
// then read either directly with HostPollEvent or through the window layer, by PeekMessageA or
// HostPumpEvents. Environment variables and the backend are state of the whole process, so each
// test sets what it depends on, and the backend is shut down afterwards.
void SetOrUnset(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

TEST(HostBackend, ChosenByTheEnvironment) {
    struct Case {
        const char* video;
        const char* display;
        const char* wayland;
        HostBackend backend;
    };
    // PLATFORM_VIDEO wins when set: "null" stays headless despite a display, and "sdl" is taken
    // without one. Otherwise either display variable selects SDL, and an empty DISPLAY counts as
    // none.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, HostBackend::Null}, {nullptr, ":0", nullptr, HostBackend::Sdl},
        {nullptr, "", nullptr, HostBackend::Null},      {nullptr, nullptr, "wayland-0", HostBackend::Sdl},
        {"null", ":0", nullptr, HostBackend::Null},     {"sdl", nullptr, nullptr, HostBackend::Sdl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.video ? c.video : "-") << " " << (c.display ? c.display : "-")
                                        << " " << (c.wayland ? c.wayland : "-"));
        // All three are written in every round, so neither the caller's environment nor the row
        // before leaks into the result.
        SetOrUnset("PLATFORM_VIDEO", c.video);
        SetOrUnset("DISPLAY", c.display);
        SetOrUnset("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(HostRequestedBackend(), c.backend);
    }
}

TEST(HostBackend, AnSdlBackendThatCannotStartRunsHeadless) {
    setenv("PLATFORM_VIDEO", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    // SDL was asked for, but its driver does not exist. The active backend falls back to Null, and
    // creating a window still reports success, so a program can go on without a display.
    EXPECT_EQ(HostActiveBackend(), HostBackend::Null);
    EXPECT_EQ(HostSdlWindow(), nullptr);
    EXPECT_EQ(HostCreateWindow("x", 640, 480), 1);
    // Ends the fallen-back state, so that the next test can start SDL with a driver that exists.
    HostShutdown();
}

struct Sdl : ::testing::Test {
    void SetUp() override {
        // SDL reads this when its video part starts, so it has to be set before the backend is
        // used.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        HostSelectBackend(HostBackend::Sdl);
        ASSERT_EQ(HostActiveBackend(), HostBackend::Sdl);
        // Takes away whatever events the start itself produced; the tests expect only those they
        // push.
        Drain();
    }
    void TearDown() override {
        // The windows go first, while the backend that shows them is still running.
        PlatformTestResetWindows();
        HostShutdown();
    }
    static void Drain() {
        HostEvent e;
        while (HostPollEvent(&e)) {
        }
    }
    static void PushKey(SDL_Scancode code, int down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        // Only the scancode is filled in, so the translation has to go by the key's position and
        // not by the layout's symbol.
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
    }
    static void PushWindowEvent(Uint8 which) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = which;
        SDL_PushEvent(&e);
    }
};

TEST_F(Sdl, KeysBecomeVirtualKeys) {
    struct Case {
        SDL_Scancode code;
        int virtualKey;
    };
    // Left and right modifiers stay apart at this level, while both Enter keys give VK_RETURN. A 0
    // marks a key that has no translation.
    const Case cases[] = {
        {SDL_SCANCODE_A, 'A'},
        {SDL_SCANCODE_Z, 'Z'},
        {SDL_SCANCODE_0, '0'},
        {SDL_SCANCODE_9, '9'},
        {SDL_SCANCODE_F1, VK_F1},
        {SDL_SCANCODE_F12, VK_F12},
        {SDL_SCANCODE_LSHIFT, VK_LSHIFT},
        {SDL_SCANCODE_RSHIFT, VK_RSHIFT},
        {SDL_SCANCODE_LCTRL, VK_LCONTROL},
        {SDL_SCANCODE_RCTRL, VK_RCONTROL},
        {SDL_SCANCODE_LALT, VK_LMENU},
        {SDL_SCANCODE_RALT, VK_RMENU},
        {SDL_SCANCODE_RETURN, VK_RETURN},
        {SDL_SCANCODE_KP_ENTER, VK_RETURN},
        {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
        {SDL_SCANCODE_SPACE, VK_SPACE},
        {SDL_SCANCODE_UP, VK_UP},
        {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
        {SDL_SCANCODE_KP_7, VK_NUMPAD7},
        {SDL_SCANCODE_MUTE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PushKey(c.code, 1);
        PushKey(c.code, 0);
        HostEvent e;
        if (!c.virtualKey) {
            // Neither the press nor the release of an untranslated key comes out, not even as an
            // event with code 0.
            EXPECT_EQ(HostPollEvent(&e), 0);
            continue;
        }
        ASSERT_EQ(HostPollEvent(&e), 1);
        EXPECT_EQ(e.kind, HostEventKind::KeyDown);
        EXPECT_EQ(e.virtualKey, c.virtualKey);
        ASSERT_EQ(HostPollEvent(&e), 1);
        EXPECT_EQ(e.kind, HostEventKind::KeyUp);
        EXPECT_EQ(e.virtualKey, c.virtualKey);
    }
}

TEST_F(Sdl, WindowEventsBecomeHostEvents) {
    struct Case {
        Uint32 type;
        Uint8 windowEvent;
        HostEventKind kind;
    };
    // Closing the window and SDL's request to quit the program both arrive as Close.
    const Case cases[] = {
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, HostEventKind::FocusGained},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST, HostEventKind::FocusLost},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED, HostEventKind::Exposed},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, HostEventKind::Close},
        {SDL_QUIT, 0, HostEventKind::Close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        if (c.type == SDL_WINDOWEVENT) {
            PushWindowEvent(c.windowEvent);
        } else {
            SDL_Event e{};
            e.type = c.type;
            SDL_PushEvent(&e);
        }
        HostEvent e;
        ASSERT_EQ(HostPollEvent(&e), 1);
        EXPECT_EQ(e.kind, c.kind);
    }
}

LRESULT CALLBACK Recorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Global because a window procedure gets no context of its own. It is not cleared, so the checks
// below count on starting from an empty list.
std::vector<WPARAM> gActivations;
LRESULT CALLBACK Recorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATEAPP) gActivations.push_back(wParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(Sdl, TheGameWindowIsAnSdlWindowAndFollowsItsFocus) {
    PlatformTestResetWindows();
    WNDCLASSA wc{};
    wc.lpfnWndProc = Recorder;
    wc.lpszClassName = "Vexaline";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND w = CreateWindowExA(WS_EX_TOPMOST, "Vexaline", "Vexaline", WS_POPUP | WS_SYSMENU, 0, 0, 640, 480,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(HostSdlWindow(), nullptr);
    // A topmost popup becomes a desktop fullscreen window, although it is created with a size of
    // 640 by 480.
    EXPECT_NE(SDL_GetWindowFlags(HostSdlWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    // Discards the events that showing the window raised, so that the pushed focus changes are the
    // next ones handled.
    Drain();
    ASSERT_EQ(gActivations, std::vector<WPARAM>{1});
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    // Looking for a message passes the host's events on to the window: 1 from showing it, 0 for
    // the focus lost and 1 for the focus regained.
    EXPECT_EQ(gActivations, (std::vector<WPARAM>{1, 0, 1}));
    PushKey(SDL_SCANCODE_RSHIFT, 1);
    HostPumpEvents();
    // The activations went straight to the window procedure, so the key press is the only message
    // waiting.
    EXPECT_EQ(PlatformTestQueuedMessages(), 1);
    EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(VK_RSHIFT) & 0x8000, 0);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_KEYDOWN));
    // The message carries the plain VK_SHIFT, as on Windows, while the key state above knows both
    // the plain code and the right-hand one.
    EXPECT_EQ(m.wParam, WPARAM(VK_SHIFT));
    DestroyWindow(w);
    EXPECT_EQ(HostSdlWindow(), nullptr);
}

// The window is sent a frame only when it differs from the one it shows, or the window was exposed
// since (another window uncovered it) and must be drawn again.
TEST_F(Sdl, TheWindowIsSentOnlyAFrameThatChanged) {
    ASSERT_EQ(HostCreateWindow("Vexaline", 640, 480), 1);
    std::vector<uint8_t> a(size_t(64) * 48 * 3, 0x20), b = a;
    // Byte 47 * 192 + 63 * 3 + 2 = 9215, the last of 9216. A comparison that stops early would
    // take both frames for the same.
    b[size_t(47) * 64 * 3 + 63 * 3 + 2] = 0x21; // the last pixel's blue
    // The small frame uses the same pixels as frameA, so only its width tells them apart.
    const PlatformFrame frameA{64, 48, a.data()}, frameB{64, 48, b.data()}, small{32, 48, a.data()};
    const int start = SdlWindowPresents();
    struct Step {
        const PlatformFrame* frame;
        int exposed;
        int presents; // since the start
    };
    // The same frame twice counts once, and going back to frameA counts again, as only the frame
    // now shown matters. After the exposure frameA is sent once more although unchanged, and then
    // not again.
    const Step steps[] = {
        {&frameA, 0, 1}, {&frameA, 0, 1}, {&frameB, 0, 2}, {&frameB, 0, 2}, {&frameA, 0, 3},
        {&frameA, 1, 4}, {&frameA, 0, 4}, {&small, 0, 5},  {&small, 0, 5},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (steps[i].exposed) {
            PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
            // The exposure takes effect only when the event is polled, so this has to come before
            // the frame is shown.
            Drain();
        }
        SdlShowFrame(*steps[i].frame);
        EXPECT_EQ(SdlWindowPresents() - start, steps[i].presents) << "step " << i;
    }
    HostDestroyWindow();
}

} // namespace

/*
 * Feeds key events in at the host side and checks the three views a program has of them: the
 * asynchronous state, the state that follows the message queue, and the messages themselves. The
 * fixture resets the window layer, switches to the virtual clock and opens a window before events
 * are injected. Asynchronous reads see a key at once, whereas GetKeyState changes only when the
 * key's message is taken.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/fixtures/plain_window.h"

namespace {

struct Keyboard : ::testing::Test {
    HWND window = nullptr;
    void SetUp() override {
        PlatformTestResetWindows();
        PlatformTestClockSetVirtual(1, 0);
        window = OpenPlainWindow("Keys");
    }
    static void HostKey(int vk, int down) {
        HostEvent e{};
        e.kind = down ? HostEventKind::KeyDown : HostEventKind::KeyUp;
        e.virtualKey = vk;
        PlatformTestInjectHostEvent(e);
    }
    // Looks at the held bit alone. The read also uses up the low bit that reports a press since
    // the last look.
    static int Down(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }
};

TEST_F(Keyboard, SidedModifiersAlsoHoldTheGenericKey) {
    struct Case {
        int sided, other, generic;
    };
    const Case cases[] = {{VK_LSHIFT, VK_RSHIFT, VK_SHIFT},
                          {VK_RCONTROL, VK_LCONTROL, VK_CONTROL},
                          {VK_LMENU, VK_RMENU, VK_MENU}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generic);
        HostKey(c.sided, 1);
        EXPECT_TRUE(Down(c.sided));
        EXPECT_TRUE(Down(c.generic));
        EXPECT_FALSE(Down(c.other));
        HostKey(c.other, 1);
        HostKey(c.sided, 0);
        EXPECT_TRUE(Down(c.generic)); // the other side still holds it
        HostKey(c.other, 0);
        EXPECT_FALSE(Down(c.generic));
        // The messages carry the generic code.
        MSG m;
        // The loop empties the queue, so the next case starts without leftovers. Two presses were
        // injected, one for each side, hence two key-down messages. Alt arrives as a system key,
        // so both kinds are counted.
        int downs = 0;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
                EXPECT_EQ(m.wParam, WPARAM(c.generic));
                downs++;
            }
        }
        EXPECT_EQ(downs, 2);
    }
}

TEST_F(Keyboard, KeyStateFollowsTheMessagesTaken) {
    HostKey(VK_NUMLOCK, 1);
    EXPECT_TRUE(Down(VK_NUMLOCK));
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 0x8000, 0); // not taken yet
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_KEYDOWN));
    EXPECT_EQ(m.wParam, WPARAM(VK_NUMLOCK));
    EXPECT_NE(GetKeyState(VK_NUMLOCK) & 0x8000, 0);
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1);
    HostKey(VK_NUMLOCK, 0);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_KEYUP));
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 0x8000, 0);
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1); // stays toggled

    BYTE table[256];
    ASSERT_TRUE(GetKeyboardState(table));
    // The high bit means held and the low bit toggled: 0x01 is Num Lock on with the key up, and
    // the 0x81 written next is on and held.
    EXPECT_EQ(table[VK_NUMLOCK], 0x01);
    table[VK_NUMLOCK] = 0x81;
    ASSERT_TRUE(SetKeyboardState(table));
    EXPECT_NE(GetKeyState(VK_NUMLOCK) & 0x8000, 0);
    std::memset(table, 0, sizeof table);
    SetKeyboardState(table);
    EXPECT_EQ(GetKeyState(VK_NUMLOCK), 0);
}

TEST_F(Keyboard, SynthesisedKeyUpReleasesTheKey) {
    HostKey(VK_SPACE, 1);
    EXPECT_TRUE(Down(VK_SPACE));
    // Releases a whole range of codes, most of them not held. VK_SPACE is 32 and VK_SHIFT 16, so
    // both fall within 5 to 164.
    for (int vk = 5; vk <= 164; vk++) keybd_event(BYTE(vk), 0, KEYEVENTF_KEYUP, 0);
    EXPECT_FALSE(Down(VK_SPACE));
    EXPECT_FALSE(Down(VK_SHIFT));
    keybd_event(VK_RETURN, 0, 0, 0);
    EXPECT_TRUE(Down(VK_RETURN));
}

TEST_F(Keyboard, AsyncStateReportsAPressSinceTheLastLook) {
    HostKey('A', 1);
    HostKey('A', 0);
    // The key is already up, so the held bit is clear and only the low bit is left. Reading it
    // clears it, and the second look gives 0.
    EXPECT_EQ(GetAsyncKeyState('A'), 1);
    EXPECT_EQ(GetAsyncKeyState('A'), 0);
    // -1 and 256 lie just outside the 256 key codes and must read as not pressed.
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
    EXPECT_EQ(GetAsyncKeyState(256), 0);
}

TEST_F(Keyboard, AltKeysArriveAsSystemKeysAndAltF4AsksToClose) {
    // Alt goes down first: with it held, F4 becomes a system key, and Alt's own press arrives as
    // one as well.
    HostKey(VK_LMENU, 1);
    HostKey(VK_F4, 1);
    MSG m;
    int sawClose = 0;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_EQ(m.message, UINT(WM_SYSKEYDOWN));
        DispatchMessageA(&m);
    }
    // The default procedure turned Alt+F4 into SC_CLOSE and WM_CLOSE, which destroyed the window.
    sawClose = !IsWindow(window);
    EXPECT_EQ(sawClose, 1);
}

} // namespace

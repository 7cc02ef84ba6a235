// The joystick control panel from the game's own window: the panel deactivates the game, and the
// reactivation the platform posts ends the message loop's wait, so the game runs on.
#include <gtest/gtest.h>

#include "game/app/shell.h"
#include "game/engine/core/cleanup.h"
#include "game/engine/input/controls.h"
#include "platform/testing.h"
#include "platform/win32.h"

namespace {

TEST(JoystickPanel, TheGameRunsOnAfterThePanel) {
    PlatformTestResetWindows();
    ASSERT_EQ(OpenGameWindow(nullptr, MainWndProc), 1);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    SendMessageA(gShell.mainWindow, WM_ACTIVATEAPP, 1, 0);
    EXPECT_LT(OpenJoystickControlPanel(), 32u);
    EXPECT_EQ(gShell.appActive, 0);
    EXPECT_TRUE(WaitMessage());
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_EQ(gShell.appActive, 1);
    UnwindAllCleanups();
    EXPECT_EQ(gShell.mainWindow, nullptr);
    PlatformTestResetWindows();
}

} // namespace

// The multimedia joysticks over the scripted and test devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/testing.h"
#include "platform/winmm.h"
#include "tests/fixtures/input_script.h"

namespace {

// The joystick settings live outside the fixture, so they are reset both before and after each
// test.
struct Joysticks : ::testing::Test {
    void SetUp() override { PlatformTestResetJoysticks(); }
    void TearDown() override {
        PlatformTestResetJoysticks();
        PlatformTestSetWaveOutDevices(-1);
    }
    // Clears the structure before each read, so no value from an earlier call can satisfy a check.
    // The size is a parameter so that a test can pass a wrong one.
    static MMRESULT Read(UINT id, JOYINFOEX& info, DWORD size = sizeof(JOYINFOEX)) {
        info = JOYINFOEX{};
        info.dwSize = size;
        info.dwFlags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS;
        return joyGetPosEx(id, &info);
    }
};

TEST_F(Joysticks, PositionReadsAnswerByDevice) {
    PlatformTestSetJoystick(2, 4, 0);
    PlatformTestSetJoystickPosition(2, 100, 70000, 0xFF);
    JOYINFOEX info;
    EXPECT_EQ(Read(2, info), JOYERR_NOERROR);
    EXPECT_EQ(info.dwXpos, 100u);
    // 70000 is beyond the axis range and is held at 65535.
    EXPECT_EQ(info.dwYpos, 0xFFFFu);
    EXPECT_EQ(info.dwButtons, 0xFu); // only the device's four buttons
    EXPECT_EQ(info.dwButtonNumber, 4u);
    // Id 0 is a valid joystick with nothing attached, while 16 lies past the last id, 15, and is a
    // parameter error.
    EXPECT_EQ(Read(0, info), JOYERR_UNPLUGGED);
    EXPECT_EQ(Read(16, info), JOYERR_PARMS);
    // 48 bytes is less than the 52 of a full JOYINFOEX.
    EXPECT_EQ(Read(2, info, 48), MMSYSERR_INVALPARAM);
    PlatformTestFailJoystick(2, 1, 1);
    EXPECT_EQ(Read(2, info), JOYERR_UNPLUGGED);
    JOYCAPSA caps;
    EXPECT_EQ(joyGetDevCapsA(2, &caps, sizeof caps), MMSYSERR_NODRIVER);
    // Clearing the failures brings the device back with the four buttons it was given at the
    // start.
    PlatformTestFailJoystick(2, 0, 0);
    ASSERT_EQ(joyGetDevCapsA(2, &caps, sizeof caps), JOYERR_NOERROR);
    EXPECT_EQ(caps.wNumButtons, 4u);
    EXPECT_EQ(caps.wXmax, 0xFFFFu);
    EXPECT_EQ(joyGetDevCapsA(2, &caps, 100), MMSYSERR_INVALPARAM);
}

TEST_F(Joysticks, ScriptEventsMoveTheScriptedJoysticks) {
    InputScript script("winmm-joy");
    script.Use("0 joy 1 axis 0 65535\n0 joy 1 button 0 DOWN\n0 joy 1 button 11 DOWN\n"
               "0 joy 1 button 0 UP\n0 joy 3 axis -5 99999\n");
    // The reset comes after the script is in place, so the joysticks start over with its events.
    PlatformTestResetJoysticks();
    JOYINFOEX info;
    EXPECT_EQ(Read(0, info), JOYERR_UNPLUGGED);
    ASSERT_EQ(Read(1, info), JOYERR_NOERROR);
    EXPECT_EQ(info.dwXpos, 0u);
    EXPECT_EQ(info.dwYpos, 65535u);
    // Button 0 went down and up again, which leaves only button 11.
    EXPECT_EQ(info.dwButtons, 1u << 11);
    ASSERT_EQ(Read(3, info), JOYERR_NOERROR);
    // The scripted -5 and 99999 are held to the ends of the range, 0 and 65535.
    EXPECT_EQ(info.dwXpos, 0u);
    EXPECT_EQ(info.dwYpos, 65535u);
}

TEST_F(Joysticks, WaveOutDevicesFollowTheTestControl) {
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    PlatformTestSetWaveOutDevices(0);
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
}

} // namespace

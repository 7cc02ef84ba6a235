// DirectInput's joystick enumeration over the same devices as WinMM's.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dinput.h"
#include "platform/testing.h"

namespace {

struct Listed {
    std::vector<GUID> guids;
    std::vector<std::string> names;
};

BOOL Collect(LPCDIDEVICEINSTANCEA d, LPVOID context) {
    auto* l = static_cast<Listed*>(context);
    l->guids.push_back(d->guidInstance);
    l->names.push_back(d->tszInstanceName);
    return DIENUM_CONTINUE;
}

struct DirectInput : ::testing::Test {
    void SetUp() override { PlatformTestResetJoysticks(); }
    void TearDown() override {
        PlatformTestResetJoysticks();
        PlatformTestFailDirectInput(0);
    }
};

TEST_F(DirectInput, CreatedOnlyForKnownVersions) {
    IDirectInputA* di = nullptr;
    EXPECT_EQ(DirectInputCreateA(nullptr, 0x0600, &di, nullptr), DIERR_BETADIRECTINPUTVERSION);
    EXPECT_EQ(DirectInputCreateA(nullptr, 0x0200, &di, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    PlatformTestFailDirectInput(1);
    EXPECT_TRUE(FAILED(DirectInputCreateA(nullptr, 0x0500, &di, nullptr)));
    EXPECT_EQ(di, nullptr);
    EXPECT_EQ(PlatformTestLiveDirectInputObjects(), 0);
}

TEST_F(DirectInput, JoysticksListInNumberOrderWithTheirCapabilities) {
    PlatformTestSetJoystick(1, 6, 1);
    PlatformTestSetJoystick(0, 10, 0);
    IDirectInputA* di = nullptr;
    ASSERT_EQ(DirectInputCreateA(nullptr, 0x0500, &di, nullptr), DI_OK);
    Listed listed;
    ASSERT_EQ(di->EnumDevices(DIDEVTYPE_KEYBOARD, Collect, &listed, DIEDFL_ATTACHEDONLY), DI_OK);
    EXPECT_TRUE(listed.guids.empty());
    ASSERT_EQ(di->EnumDevices(DIDEVTYPE_JOYSTICK, Collect, &listed, DIEDFL_ATTACHEDONLY), DI_OK);
    ASSERT_EQ(listed.guids.size(), 2u);
    EXPECT_EQ(listed.names[0], "Test joystick 1");

    std::vector<DWORD> flags, buttons;
    for (const GUID& g : listed.guids) {
        IDirectInputDeviceA* device = nullptr;
        ASSERT_EQ(di->CreateDevice(g, &device, nullptr), DI_OK);
        IDirectInputDevice2A* device2 = nullptr;
        ASSERT_EQ(device->QueryInterface(IID_IDirectInputDevice2A, reinterpret_cast<void**>(&device2)), S_OK);
        EXPECT_EQ(device->Release(), 1u);
        DIDEVCAPS caps{};
        EXPECT_EQ(device2->GetCapabilities(&caps), DIERR_INVALIDPARAM); // no size given
        caps.dwSize = sizeof caps;
        ASSERT_EQ(device2->GetCapabilities(&caps), DI_OK);
        flags.push_back(caps.dwFlags);
        buttons.push_back(caps.dwButtons);
        EXPECT_EQ(PlatformTestLiveDirectInputDevices(), 1);
        EXPECT_EQ(device2->Release(), 0u);
    }
    EXPECT_EQ(flags, (std::vector<DWORD>{DIDC_ATTACHED, DIDC_ATTACHED | DIDC_FORCEFEEDBACK}));
    EXPECT_EQ(buttons, (std::vector<DWORD>{10, 6}));
    EXPECT_EQ(PlatformTestLiveDirectInputDevices(), 0);

    PlatformTestSetJoystick(0, 0, 0); // unplugged since the listing
    IDirectInputDeviceA* gone = nullptr;
    EXPECT_EQ(di->CreateDevice(listed.guids[0], &gone, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(di->Release(), 0u);
    EXPECT_EQ(PlatformTestLiveDirectInputObjects(), 0);
}

} // namespace

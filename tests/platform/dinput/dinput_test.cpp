// DirectInput's joystick enumeration over the same devices as WinMM's.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dinput.h"
#include "platform/testing.h"

namespace {

// Drives the DirectInput calls against joysticks set up through the platform's test hooks, and
// compares results, capabilities and live object counts. Each case creates its own IDirectInputA,
// lists devices through Collect into a Listed, and opens them by the GUIDs found there. The
// reference counts are part of what is tested, so the order of the Release calls matters. The
// joysticks and the injected failure are state shared by the whole process, which the fixture
// resets around each case.
struct Listed {
    std::vector<GUID> guids;
    std::vector<std::string> names;
};

// The context is the caller's Listed. Entries are appended, so names[i] belongs to guids[i], and a
// Listed passed to two enumerations holds the results of both.
BOOL Collect(LPCDIDEVICEINSTANCEA d, LPVOID context) {
    auto* l = static_cast<Listed*>(context);
    l->guids.push_back(d->guidInstance);
    l->names.push_back(d->tszInstanceName);
    return DIENUM_CONTINUE;
}

// The injected failure is cleared in TearDown, which runs even after a failed ASSERT, so it cannot
// leak into the next case.
struct DirectInput : ::testing::Test {
    void SetUp() override { PlatformTestResetJoysticks(); }
    void TearDown() override {
        PlatformTestResetJoysticks();
        PlatformTestFailDirectInput(0);
    }
};

// 0x0500 is the version the other cases create with: the newer 0x0600 is refused as beta and the
// older 0x0200 as old, each with its own error.
TEST_F(DirectInput, CreatedOnlyForKnownVersions) {
    IDirectInputA* di = nullptr;
    EXPECT_EQ(DirectInputCreateA(nullptr, 0x0600, &di, nullptr), DIERR_BETADIRECTINPUTVERSION);
    EXPECT_EQ(DirectInputCreateA(nullptr, 0x0200, &di, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    // With the failure switched on, even a known version fails; the pointer must stay null and no
    // object may stay alive.
    PlatformTestFailDirectInput(1);
    EXPECT_TRUE(FAILED(DirectInputCreateA(nullptr, 0x0500, &di, nullptr)));
    EXPECT_EQ(di, nullptr);
    EXPECT_EQ(PlatformTestLiveDirectInputObjects(), 0);
}

TEST_F(DirectInput, JoysticksListInNumberOrderWithTheirCapabilities) {
    // Joystick 1 is set before joystick 0, so a listing in order of setup would fail the checks
    // below.
    PlatformTestSetJoystick(1, 6, 1);
    PlatformTestSetJoystick(0, 10, 0);
    IDirectInputA* di = nullptr;
    ASSERT_EQ(DirectInputCreateA(nullptr, 0x0500, &di, nullptr), DI_OK);
    Listed listed;
    // The keyboard listing shares `listed` with the joystick one and must add nothing, or the
    // count of 2 below would be off.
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
        // QueryInterface added a reference, so one remains here and device2 keeps the device alive
        // until its own Release returns 0.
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
    // Results follow the listing: joystick 0 has 10 buttons and no force feedback, joystick 1 has
    // 6 and the extra flag.
    EXPECT_EQ(flags, (std::vector<DWORD>{DIDC_ATTACHED, DIDC_ATTACHED | DIDC_FORCEFEEDBACK}));
    EXPECT_EQ(buttons, (std::vector<DWORD>{10, 6}));
    EXPECT_EQ(PlatformTestLiveDirectInputDevices(), 0);

    PlatformTestSetJoystick(0, 0, 0); // unplugged since the listing
    IDirectInputDeviceA* gone = nullptr;
    // A GUID from an earlier listing does not keep its joystick available: opening it fails and
    // leaves the pointer null.
    EXPECT_EQ(di->CreateDevice(listed.guids[0], &gone, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(di->Release(), 0u);
    EXPECT_EQ(PlatformTestLiveDirectInputObjects(), 0);
}

// Effects come only from an exclusively acquired force-feedback device, and a malformed description
// changes nothing of the effect it is given to.
TEST_F(DirectInput, EffectsRefuseWhatDirectInputRefuses) {
    // Pad 0 has force feedback and pad 1 has none, so the two can be refused for different
    // reasons.
    PlatformTestSetJoystick(0, 8, 1);
    PlatformTestSetJoystick(1, 8, 0);
    IDirectInputA* di = nullptr;
    ASSERT_EQ(DirectInputCreateA(nullptr, 0x0500, &di, nullptr), DI_OK);
    Listed listed;
    di->EnumDevices(DIDEVTYPE_JOYSTICK, Collect, &listed, DIEDFL_ATTACHEDONLY);
    ASSERT_EQ(listed.guids.size(), 2u);
    IDirectInputDevice2A* pads[2] = {};
    for (int i = 0; i < 2; i++) {
        IDirectInputDeviceA* d = nullptr;
        ASSERT_EQ(di->CreateDevice(listed.guids[size_t(i)], &d, nullptr), DI_OK);
        d->QueryInterface(IID_IDirectInputDevice2A, reinterpret_cast<void**>(&pads[i]));
        // pads[i] holds its own reference from QueryInterface, so dropping d leaves the device
        // open.
        d->Release();
    }
    DICONSTANTFORCE force{0};
    DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
    LONG direction[2] = {0, 0};
    DIEFFECT e{};
    e.dwSize = sizeof e;
    e.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
    e.dwGain = DI_FFNOMINALMAX;
    e.dwTriggerButton = DIEB_NOTRIGGER;
    e.cAxes = 2;
    // The description points at axes, direction and force instead of copying them, so later writes
    // to those locals change what the next call is given.
    e.rgdwAxes = axes;
    e.rglDirection = direction;
    e.cbTypeSpecificParams = sizeof force;
    e.lpvTypeSpecificParams = &force;
    IDirectInputEffect* effect = nullptr;
    // The same description succeeds further down, so this refusal comes from the missing exclusive
    // acquisition. Data format, cooperative level and Acquire then follow in that order.
    EXPECT_EQ(pads[0]->CreateEffect(GUID_ConstantForce, &e, &effect, nullptr), DIERR_NOTEXCLUSIVEACQUIRED);
    EXPECT_EQ(pads[0]->Acquire(), DIERR_INVALIDPARAM); // no data format yet
    ASSERT_EQ(pads[0]->SetDataFormat(&c_dfDIJoystick), DI_OK);
    EXPECT_EQ(pads[0]->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_BACKGROUND),
              DIERR_INVALIDPARAM);
    ASSERT_EQ(pads[0]->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    ASSERT_EQ(pads[0]->Acquire(), DI_OK);
    DIPROPDWORD centre{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, DIPROPAUTOCENTER_ON};
    EXPECT_EQ(pads[0]->SetProperty(DIPROP_AUTOCENTER, &centre.diph), DIERR_ACQUIRED);
    // Pad 1 was never acquired either, yet the missing force feedback is the error reported, not
    // DIERR_NOTEXCLUSIVEACQUIRED.
    EXPECT_EQ(pads[1]->CreateEffect(GUID_ConstantForce, &e, &effect, nullptr), DIERR_UNSUPPORTED);
    e.cbTypeSpecificParams = sizeof(DIPERIODIC); // the sine's block for a constant force
    EXPECT_EQ(pads[0]->CreateEffect(GUID_ConstantForce, &e, &effect, nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(effect, nullptr);
    e.cbTypeSpecificParams = sizeof force;
    ASSERT_EQ(pads[0]->CreateEffect(GUID_ConstantForce, &e, &effect, nullptr), DI_OK);

    PlatformTestClearEffectCalls();
    // 50 and 7000 serve as markers: the effect was created with zeros, so either value showing up
    // later would mean a refused call had stored part of its input.
    direction[0] = 50;
    force.lMagnitude = 7000;
    e.cAxes = 1; // the effect has two
    EXPECT_EQ(effect->SetParameters(&e, DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS | DIEP_START),
              DIERR_INVALIDPARAM);
    e.cAxes = 2;
    e.dwSize = 40;
    EXPECT_EQ(effect->SetParameters(&e, DIEP_TYPESPECIFICPARAMS | DIEP_START), DIERR_INVALIDPARAM);
    // Both refused calls carried DIEP_START, so a refusal must also not start the effect.
    EXPECT_FALSE(PlatformTestEffectPlaying(0, EFFECT_CONSTANT));
    e.dwSize = sizeof e;
    e.dwDuration = 1000;
    // The flags name the duration alone, so the 50 and 7000 still in the description are not taken
    // over, and the recorded call shows the effect's own zeros.
    ASSERT_EQ(effect->SetParameters(&e, DIEP_DURATION | DIEP_START), DI_OK);
    const PlatformEffectCall* last = PlatformTestEffectCall(PlatformTestEffectCallCount() - 1);
    EXPECT_EQ(last->magnitude, 0); // the refused calls changed nothing
    EXPECT_EQ(last->direction[0], 0);
    DWORD status = 0;
    EXPECT_EQ(effect->GetEffectStatus(&status), DI_OK);
    EXPECT_EQ(status, DWORD(DIEGES_PLAYING));

    EXPECT_EQ(PlatformTestLiveDirectInputEffects(), 1);
    pads[0]->Release(); // the effect still holds its device
    EXPECT_EQ(PlatformTestLiveDirectInputDevices(), 2);
    // Two devices were still alive above because the effect holds pad 0. Its last Release lets
    // that one go, and pad 1 follows.
    EXPECT_EQ(effect->Release(), 0u);
    pads[1]->Release();
    EXPECT_EQ(PlatformTestLiveDirectInputDevices(), 0);
    EXPECT_EQ(PlatformTestLiveDirectInputEffects(), 0);
    di->Release();
}

} // namespace

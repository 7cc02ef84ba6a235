// Force feedback over the DirectInput stand-in: the slots the control table's build fills, the
// set-up of each device with its exact calls, the setters' effect parameters, enabling and
// disabling, a failing set-up step, and the release.
#include "game/engine/input/forcefeedback.h"

#include <gtest/gtest.h>

#include "game/engine/core/cleanup.h"
#include "game/engine/input/controls.h"
#include "platform/dinput.h"
#include "platform/testing.h"
#include "platform/win32.h"

namespace {

// Drives the game's force feedback through a simulated DirectInput that records its calls, and
// checks both the game's slot state and that record. Each test plugs in pads, calls InitControls
// to fill the slots, then uses the setters, the enable switch or the release. The call record is
// shared by everything in a test, so tests clear it just before the step whose calls they count.
// The clock is virtual too, so an effect runs out when a test moves time forward.
struct ForceFeedback : ::testing::Test {
    void SetUp() override {
        PlatformTestResetWindows();
        PlatformTestResetJoysticks();
        PlatformTestFailDirectInput(0);
        // Failure masks are set per joystick, so all sixteen are cleared; one left over would make
        // a later test's device set-up fail.
        for (int j = 0; j < 16; j++) PlatformTestFailDeviceSteps(j, 0);
        PlatformTestClockSetVirtual(1, 0);
        PlatformTestClearEffectCalls();
    }
    void TearDown() override {
        // The slots let go of their devices before the joysticks are reset below. This also covers
        // tests that end early on a failed ASSERT.
        ReleaseForceFeedback();
        for (int j = 0; j < 16; j++) PlatformTestFailDeviceSteps(j, 0);
        PlatformTestClockSetVirtual(0, 0);
        PlatformTestResetJoysticks();
        PlatformTestResetWindows();
    }
    // The calls of one kind on one joystick, in order.
    std::vector<PlatformEffectCall> Calls(int kind, int joystick = 0) {
        std::vector<PlatformEffectCall> out;
        for (int i = 0; i < PlatformTestEffectCallCount(); i++) {
            const PlatformEffectCall* c = PlatformTestEffectCall(i);
            // Entries are copied out, so a vector returned here stays valid after
            // PlatformTestClearEffectCalls.
            if (c->kind == kind && c->joystick == joystick) out.push_back(*c);
        }
        return out;
    }
};

TEST_F(ForceFeedback, TwoPadsTakeTheSlotsAndAThirdIsOnlyAControl) {
    // Three pads for two slots: joysticks 0 and 1 fill them in order, and joystick 2 tests the
    // overflow.
    for (int j = 0; j < 3; j++) PlatformTestSetJoystick(j, 8, 1);
    InitControls(0);
    EXPECT_EQ(CountForceFeedbackSlots(), 2);
    EXPECT_EQ(FindForceFeedbackSlot(0), 0);
    EXPECT_EQ(FindForceFeedbackSlot(1), 1);
    EXPECT_EQ(FindForceFeedbackSlot(2), -1);
    EXPECT_EQ(GetForceFeedbackJoystick(1), 1);
    EXPECT_EQ(IsForceFeedbackEnabled(0), 1);
    EXPECT_EQ(GetControlKind(3), CONTROL_DIGITAL_JOYSTICK);
    // Joystick 2 sits at control 3 here, one place past its own number, so control numbers and
    // joystick ids must not be mixed up.
    EXPECT_EQ(GetControlEntry(3)->nJoystickId, 2);
    // The third pad's device is let go at once; the two kept ones hold two effects each.
    EXPECT_EQ(PlatformTestLiveDirectInputDevices(), 2);
    EXPECT_EQ(PlatformTestLiveDirectInputEffects(), 4);
    EXPECT_EQ(PlatformTestLiveDirectInputObjects(), 1);
    EXPECT_EQ(Calls(EFFECT_CALL_RELEASE_DEVICE, 2).size(), 1u);
    EXPECT_TRUE(Calls(EFFECT_CALL_DATA_FORMAT, 2).empty()); // never set up

    // The set-up of the first, call by call.
    auto format = Calls(EFFECT_CALL_DATA_FORMAT);
    ASSERT_EQ(format.size(), 1u);
    EXPECT_EQ(format[0].value, 1u); // the joystick format
    auto level = Calls(EFFECT_CALL_COOPERATIVE_LEVEL);
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0].flags, 9u);
    auto centre = Calls(EFFECT_CALL_AUTO_CENTRE);
    ASSERT_EQ(centre.size(), 1u);
    EXPECT_EQ(centre[0].how, DWORD(DIPH_DEVICE));
    EXPECT_EQ(centre[0].object, 0u);
    EXPECT_EQ(centre[0].value, 1u);
    auto dead = Calls(EFFECT_CALL_DEAD_ZONE);
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_EQ(dead[0].how, DWORD(DIPH_BYID));
    EXPECT_EQ(dead[0].object, 0u);
    EXPECT_EQ(dead[0].value, 5000u);
    EXPECT_EQ(Calls(EFFECT_CALL_ACQUIRE).size(), 1u);
    auto created = Calls(EFFECT_CALL_CREATE);
    ASSERT_EQ(created.size(), 2u);
    // These three arrays are indexed by creation order: the constant force first, then the sine.
    // Swapping the two creations in the engine would fail this loop even if both effects were
    // right.
    const DWORD durations[2] = {0, INFINITE};
    const DWORD bytes[2] = {4, 16};
    const int types[2] = {EFFECT_CONSTANT, EFFECT_SINE};
    for (int i = 0; i < 2; i++) {
        const PlatformEffectCall& c = created[size_t(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(c.result, DI_OK);
        EXPECT_EQ(c.effect, types[i]);
        EXPECT_EQ(c.effectFlags, 0x12u);
        EXPECT_EQ(c.duration, durations[i]);
        EXPECT_EQ(c.samplePeriod, 0u);
        EXPECT_EQ(c.gain, 10000u);
        EXPECT_EQ(c.triggerButton, DIEB_NOTRIGGER);
        EXPECT_EQ(c.triggerRepeat, 0u);
        EXPECT_EQ(c.axisCount, 2u);
        EXPECT_EQ(c.axes[0], 0u);
        EXPECT_EQ(c.axes[1], 4u);
        EXPECT_EQ(c.direction[0], 0);
        EXPECT_EQ(c.direction[1], 0);
        EXPECT_EQ(c.typeSpecificBytes, bytes[i]);
        EXPECT_EQ(c.magnitude, 0);
        EXPECT_EQ(c.period, 0u);
    }
    // Creating the effects must not start them: both have magnitude 0 and stay silent until a
    // setter is called.
    EXPECT_FALSE(PlatformTestEffectPlaying(0, EFFECT_CONSTANT));
    EXPECT_FALSE(PlatformTestEffectPlaying(0, EFFECT_SINE));
}

TEST_F(ForceFeedback, DisabledSlotsPlayNothingAndEnabledOnesSetExactParameters) {
    PlatformTestSetJoystick(0, 8, 1);
    InitControls(0);
    ASSERT_EQ(FindForceFeedbackSlot(0), 0);
    // Starts the sine so that disabling has a playing effect to stop; the constant force is left
    // idle.
    SetPeriodicForce(0, 1000, 90000);
    ASSERT_TRUE(PlatformTestEffectPlaying(0, EFFECT_SINE));

    PlatformTestClearEffectCalls();
    EnableForceFeedback(0);
    EXPECT_EQ(IsForceFeedbackEnabled(0), 0);
    EXPECT_EQ(IsForceFeedbackEnabled(1), 0);
    EXPECT_EQ(Calls(EFFECT_CALL_STOP).size(), 2u); // both effects of the slot
    EXPECT_FALSE(PlatformTestEffectPlaying(0, EFFECT_SINE));
    PlatformTestClearEffectCalls();
    SetConstantForce(0, -100, 0, 3000, 50000);
    SetPeriodicForce(0, 2500, 120000);
    StopPeriodicForce(0);
    // Counts calls of every kind, so while disabled even StopPeriodicForce must not reach the
    // device.
    EXPECT_EQ(PlatformTestEffectCallCount(), 0);
    EXPECT_FALSE(PlatformTestEffectPlaying(0, EFFECT_CONSTANT));

    EnableForceFeedback(1);
    SetConstantForce(0, -100, 0, 3000, 50000);
    auto set = Calls(EFFECT_CALL_SET_PARAMETERS);
    // The record was not cleared after enabling, so a single call also proves that the values
    // passed while disabled were dropped, not replayed.
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].effect, EFFECT_CONSTANT);
    EXPECT_EQ(set[0].flags, 0x20000141u);
    EXPECT_EQ(set[0].effectFlags, 0x12u);
    EXPECT_EQ(set[0].direction[0], -100);
    EXPECT_EQ(set[0].direction[1], 0);
    EXPECT_EQ(set[0].magnitude, 3000);
    EXPECT_EQ(set[0].duration, 50000u);
    EXPECT_EQ(set[0].typeSpecificBytes, 4u);
    EXPECT_TRUE(PlatformTestEffectPlaying(0, EFFECT_CONSTANT));
    // Converts microseconds to clock ticks: 50000 x 1193182 / 1000000 = 59659 after truncation,
    // and the added 1 carries the clock past the end. The ull matters because the product, about 6
    // x 10^10, does not fit in 32 bits.
    PlatformTestClockJump(50000 * 1193182ull / 1000000 + 1); // its 50 ms run out
    EXPECT_FALSE(PlatformTestEffectPlaying(0, EFFECT_CONSTANT));

    PlatformTestClearEffectCalls();
    SetPeriodicForce(0, 2500, 120000);
    set = Calls(EFFECT_CALL_SET_PARAMETERS);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].effect, EFFECT_SINE);
    EXPECT_EQ(set[0].flags, 0x20000100u);
    EXPECT_EQ(set[0].magnitude, 2500);
    EXPECT_EQ(set[0].period, 120000u);
    EXPECT_EQ(set[0].offset, 0);
    EXPECT_EQ(set[0].phase, 0u);
    EXPECT_EQ(set[0].typeSpecificBytes, 16u);
    EXPECT_EQ(set[0].duration, INFINITE); // as created: the setter names no duration
    // Ten seconds of ticks, far beyond the 120000 given above, which is the length of one wave and
    // not of the effect.
    PlatformTestClockJump(1193182 * 10);
    EXPECT_TRUE(PlatformTestEffectPlaying(0, EFFECT_SINE));
    StopPeriodicForce(0);
    EXPECT_EQ(Calls(EFFECT_CALL_STOP).size(), 1u);
    EXPECT_FALSE(PlatformTestEffectPlaying(0, EFFECT_SINE));

    // Slots that hold nothing, and numbers outside the two, issue nothing.
    PlatformTestClearEffectCalls();
    // Slot 1 is in range but empty, as only one pad is plugged in. The value -1 is what
    // FindForceFeedbackSlot gives for a joystick without a slot, so its result can be passed
    // straight to the setters.
    for (int slot : {1, -1, 2, 99}) {
        SetConstantForce(slot, 100, 0, 1000, 1000);
        SetPeriodicForce(slot, 1000, 1000);
        StopPeriodicForce(slot);
    }
    EXPECT_EQ(PlatformTestEffectCallCount(), 0);
    EXPECT_EQ(GetForceFeedbackJoystick(1), -1);
}

TEST_F(ForceFeedback, AFailingSetUpStepLeavesAPlainControl) {
    // Each row fails one set-up step. The constant and sine fields are 0 or 1 so that they can be
    // summed as the expected number of effects.
    struct Case {
        const char* what;
        uint32_t step;
        int slot;     // 0: kept, -1: none
        int constant; // the slot has its constant force
        int sine;     // ... and its sine
    };
    const Case cases[] = {
        {"data format", DEVICE_STEP_DATA_FORMAT, -1, 0, 0},
        {"cooperative level", DEVICE_STEP_COOPERATIVE_LEVEL, -1, 0, 0},
        {"auto-centre", DEVICE_STEP_AUTO_CENTRE, -1, 0, 0},
        {"dead zone (not tested)", DEVICE_STEP_DEAD_ZONE, 0, 1, 1},
        {"acquire", DEVICE_STEP_ACQUIRE, -1, 0, 0},
        {"constant force", DEVICE_STEP_CONSTANT_FORCE, 0, 0, 1},
        {"sine", DEVICE_STEP_SINE, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous row's slots are released before its joystick is reset, so the live counts
        // below belong to this row alone.
        ReleaseForceFeedback();
        PlatformTestResetJoysticks();
        PlatformTestSetJoystick(0, 8, 1);
        PlatformTestFailDeviceSteps(0, c.step);
        PlatformTestClearEffectCalls();
        // Bit n stands for control n: 0x5 is bits 0 and 2, and control 2 is the pad polled below.
        EXPECT_EQ(InitControls(1), 0x5u); // the keyboard set and the pad
        EXPECT_EQ(GetControlKind(2), CONTROL_DIGITAL_JOYSTICK);
        // Full left with the other axis centred must read as CTRL_LEFT alone, showing that the pad
        // still steers whatever step failed.
        PlatformTestSetJoystickPosition(0, 0, 0x8000, 0);
        EXPECT_EQ(PollControl(2)->dwHeld, uint32_t(CTRL_LEFT));
        EXPECT_EQ(FindForceFeedbackSlot(0), c.slot);
        // With one pad, slot -1 gives a count of 0 and slot 0 a count of 1.
        EXPECT_EQ(CountForceFeedbackSlots(), c.slot + 1);
        if (c.slot < 0) {
            // Released with nothing kept: neither the device nor DirectInput outlives the build.
            EXPECT_EQ(Calls(EFFECT_CALL_RELEASE_DEVICE).size(), 1u);
            EXPECT_EQ(PlatformTestLiveDirectInputDevices(), 0);
            EXPECT_EQ(PlatformTestLiveDirectInputObjects(), 0);
            // Effects come after the steps that can lose the slot, so a failure there must leave
            // none created.
            EXPECT_TRUE(Calls(EFFECT_CALL_CREATE).empty());
            continue;
        }
        PlatformTestClearEffectCalls();
        SetConstantForce(0, 0, 100, 2000, 50000);
        SetPeriodicForce(0, 500, 100000);
        // A setter whose effect is missing issues nothing: with the constant force failed, 0 + 1
        // leaves one call, the sine's.
        EXPECT_EQ(Calls(EFFECT_CALL_SET_PARAMETERS).size(), size_t(c.constant + c.sine));
        EXPECT_EQ(PlatformTestEffectPlaying(0, EFFECT_CONSTANT), c.constant);
        EXPECT_EQ(PlatformTestEffectPlaying(0, EFFECT_SINE), c.sine);
        EXPECT_EQ(PlatformTestLiveDirectInputEffects(), c.constant + c.sine);
    }
}

TEST_F(ForceFeedback, TheReleaseLetsGoOfEverythingOnce) {
    PlatformTestSetJoystick(0, 8, 1);
    PlatformTestSetJoystick(1, 8, 1);
    InitControls(0);
    // The build pushed the release: pushing it again finds it on the stack.
    int32_t count = GetCleanupCount();
    // A result of 0 or more with an unchanged count means the duplicate was accepted without a
    // second entry.
    EXPECT_GE(PushCleanup(ReleaseForceFeedback), 0);
    EXPECT_EQ(GetCleanupCount(), count);
    // A rebuild lets the last build's devices go before it takes them again.
    InitControls(0);
    EXPECT_EQ(CountForceFeedbackSlots(), 2);
    // Without the release at the start of the rebuild, four devices would be live here.
    EXPECT_EQ(PlatformTestLiveDirectInputDevices(), 2);
    EXPECT_EQ(PlatformTestLiveDirectInputObjects(), 1);

    PlatformTestClearEffectCalls();
    EXPECT_EQ(ReleaseForceFeedback(), 1);
    for (int j = 0; j < 2; j++) {
        EXPECT_EQ(Calls(EFFECT_CALL_RELEASE_EFFECT, j).size(), 2u) << j;
        EXPECT_EQ(Calls(EFFECT_CALL_RELEASE_DEVICE, j).size(), 1u) << j;
    }
    EXPECT_EQ(PlatformTestLiveDirectInputEffects(), 0);
    EXPECT_EQ(PlatformTestLiveDirectInputDevices(), 0);
    EXPECT_EQ(PlatformTestLiveDirectInputObjects(), 0);
    EXPECT_EQ(CountForceFeedbackSlots(), 0);
    EXPECT_EQ(FindForceFeedbackSlot(0), -1);
    // Releasing with nothing held still returns 1, so the cleanup stack and TearDown can both call
    // it.
    EXPECT_EQ(ReleaseForceFeedback(), 1);
    // Two pads with two effects and one device each make 6. The total covers both releases, so the
    // second adds nothing, and no separate stop calls are issued.
    EXPECT_EQ(PlatformTestEffectCallCount(), 6); // nothing released twice
}

} // namespace

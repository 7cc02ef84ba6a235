// Control filtering and the gearbox on one car at rest on flat ground, one step at a time.
#include "game/race/car/controlfilter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"

namespace {

// 1.0 in 16.16 fixed point, the scale of the ramps, pedals, steering positions, revs and speeds in
// these tests.
constexpr int32_t One = 0x10000;

// Each test gets a fresh body and drivetrain as members, but the filter also depends on globals
// (game info, car players, driver records), so SetUp puts these in a known state and TearDown
// resets them.
struct ControlFilter : testing::Test {
    void SetUp() override {
        // The expected torques are read from gSinTable, so the tables must exist before a test
        // runs.
        BuildTrigTables();
        saved = *gpGameInfo;
        gpGameInfo->nGameMode = SINGLE_RACE;
        gpGameInfo->nLocalPlayers = 1;
        gpGameInfo->aControlConfig[0].nSensitivity = 1;
        // The blanket -1 has to come first: it covers car 0 too and would wipe out the player
        // assigned on the next line.
        SetAllCarPlayers(-1);
        SetCarPlayer(0, 0);
        SetPlayerCar(0, 15); // no cockpit hand for the car under test
        gDriverRecord[0].Control = HUMAN;
        // A frame step of exactly 1.0 makes one filter call one tick, so the per-tick rates appear
        // unscaled in the expected values. The inverse is handed back as it was.
        SetFrameStep(One, gFrameClock.deltaInverse);
        const int32_t at[3] = {0, 0, 0};
        SetUpCarPhysics(&b, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0, at, 0);
        b.nCarIndex = 0;
        // Forward lies along x, which lets the speed test set the forward speed through
        // vVelocity[0] alone.
        b.vForward[0] = One, b.vForward[1] = b.vForward[2] = 0;
        d.Steering = d.Power = d.BrakeKind = DIGITAL;
        d.nGearbox = GEARBOX_AUTOMATIC;
        // Called after nSensitivity is set; the digital steering test repeats the call after each
        // change of sensitivity.
        InitSteeringFeel();
    }
    void TearDown() override {
        *gpGameInfo = saved;
        SetAllCarPlayers(0);
        SetPlayerCar(0, 0);
        gDriverRecord[0] = DriverRecord{};
    }
    void Step(int32_t ticks = 1) {
        for (int32_t i = 0; i < ticks; ++i) FilterCarControls(&d, &b);
    }
    GameInfo saved;
    CarBody b{};
    CarDrivetrain d{};
};

TEST_F(ControlFilter, DigitalThrottleAndBrakeRampAlongTheSine) {
    // Rates 0.05 a tick: 20 ticks reach 0xFFF0 (just short of the top of the quarter sine), the 21st
    // holds at full; released, the ramp falls three steps at a time.
    struct Row {
        int32_t accel, brake, ticks, ramp, sineIndex; // sineIndex -1: the full power, -2: nothing
        const char* what;
    };
    // The rows run on from one another without a reset, so each ramp is the total so far: 1 + 9 +
    // 10 ticks give 20 x 0xCCC = 0xFFF0. The next tick would pass 1.0 and is held there. On
    // release, six ticks leave 0x10000 - 18 x 0xCCC = 0x19A8, less than one more fall of 3 x
    // 0xCCC, so the seventh stops at 0.
    const Row rows[] = {
        {1, 0, 1, 0xCCC, 51, "first tick"},
        {1, 0, 9, 0x7FF8, 511, "halfway"},
        {1, 0, 10, 0xFFF0, 1023, "twentieth tick"},
        {1, 0, 1, One, -1, "full"},
        {0, 0, 1, One - 3 * 0xCCC, (One - 3 * 0xCCC) >> 6, "released"},
        {0, 0, 5, One - 18 * 0xCCC, (One - 18 * 0xCCC) >> 6, "six ticks released"},
        {0, 0, 1, 0, -2, "seventh tick released"},
    };
    for (const Row& r : rows) {
        d.Accel = r.accel;
        d.Brake = r.brake;
        Step(r.ticks);
        // The table index is the ramp shifted right by 6: 0xCCC gives 51 and 0xFFF0 gives 1023. A
        // full ramp would give 1024, so full power is expected as nPower itself, with no table
        // factor.
        const int32_t torque = r.sineIndex == -1   ? d.nPower
                               : r.sineIndex == -2 ? 0
                                                   : MulFixed(d.nPower, gSinTable[r.sineIndex]);
        EXPECT_EQ(d.nThrottle, r.ramp) << r.what;
        EXPECT_EQ(d.nDriveTorque, torque) << r.what;
    }

    d.Accel = 0;
    d.Brake = 1;
    Step();
    EXPECT_EQ(d.nBrakeRamp, 0xCCC);
    EXPECT_EQ(d.nBrakeTorque, MulFixed(d.nBrakePower, gSinTable[51]));
    d.Brake = 0;
    Step();
    EXPECT_EQ(d.nBrakeRamp, 0);
    EXPECT_EQ(d.nBrakeTorque, 0);
}

TEST_F(ControlFilter, AnalogueThrottleAndBrakePassThrough) {
    // Analogue pedals are 16.16 fractions that scale the power directly: 0x8000 gives half in a
    // single step, with no ramp to build up.
    d.Power = d.BrakeKind = ANALOG;
    d.Accel = 0x8000;
    d.Brake = 0x4000;
    Step();
    EXPECT_EQ(d.nDriveTorque, MulFixed(d.nPower, 0x8000));
    EXPECT_EQ(d.nBrakeTorque, MulFixed(d.nBrakePower, 0x4000));
    // Reversing by the brake: the pedal drives and does not brake.
    d.bReverseByBrake = 1;
    Step();
    // Accel is still 0x8000 here, so a result from 0x4000 shows that the brake pedal replaces the
    // throttle and is not added to it.
    EXPECT_EQ(d.nDriveTorque, MulFixed(d.nPower, 0x4000));
    EXPECT_EQ(d.nBrakeTorque, 0);
}

TEST_F(ControlFilter, DigitalSteeringKicksBySensitivityAndCentres) {
    // At rest the lock is the whole 398; a press jumps to the kick, the release comes back 0.2 a tick.
    struct Row {
        int32_t sensitivity, kick, angle;
    };
    // The angle is the kick times 398, cut to a whole number, with the opposite sign to the
    // position: 0x3333 is 0.2, and 0.2 x 398 = 79.6 gives 79.
    const Row rows[] = {{1, 0x3333, 79}, {2, 0x4CCC, 119}, {3, 0x7333, 179}};
    for (const Row& r : rows) {
        gpGameInfo->aControlConfig[0].nSensitivity = r.sensitivity;
        InitSteeringFeel();
        d.nSteerPosition = 0;
        d.Right = 1;
        Step();
        EXPECT_EQ(d.nSteerPosition, -r.kick) << r.sensitivity;
        EXPECT_EQ(d.nSteerAngle, r.angle) << r.sensitivity;
        // Right goes straight over to left with no tick between, so the position must jump from
        // one kick to the opposite one and not travel back through the centre.
        d.Right = 0;
        d.Left = 1;
        Step();
        EXPECT_EQ(d.nSteerPosition, r.kick) << r.sensitivity;
        EXPECT_EQ(d.nSteerAngle, -r.angle) << r.sensitivity;
        d.Left = 0;
    }
    // Held, the press ramps by 0.105 x (|p| - 1)^2 a tick.
    d.nSteerPosition = 0;
    d.Left = 1;
    // Sensitivity 3 is still in force from the last row. The first tick kicks to 0x7333 (0.45),
    // the second adds 0.105 x 0.55^2, about 0.032.
    Step(2);
    const int32_t a = 0x7333 - One;
    EXPECT_EQ(d.nSteerPosition, 0x7333 + MulFixed(0x1AE1, MulFixed(a, a)));
    d.Left = 0;
    d.nSteerPosition = -0x7333;
    // Each tick takes 0x3333 off the distance to the centre. The last has just 0xCCD left and must
    // stop at 0, not swing over to the other side.
    const int32_t back[] = {-0x4000, -0xCCD, 0};
    for (int32_t p : back) {
        Step();
        EXPECT_EQ(d.nSteerPosition, p);
    }
}

TEST_F(ControlFilter, AnalogueSteeringSlewsAndLosesLockAtSpeed) {
    d.Steering = ANALOG;
    d.Right = One;
    // The angle moves at most 90 a tick towards the full lock, so the fifth tick covers the
    // remaining 38 and the sixth changes nothing.
    const int32_t slew[] = {90, 180, 270, 360, 398, 398};
    for (int32_t angle : slew) {
        Step();
        EXPECT_EQ(d.nSteerAngle, angle);
    }
    // The human's lock against the forward speed; backwards counts the same.
    struct Row {
        int32_t speed, angle;
    };
    // The lock shrinks from 398 at rest to 119 at 0x130A3 (about 1.19) and stays there for higher
    // speeds.
    const Row rows[] = {{0x8000, 280}, {0x130A3, 119}, {2 * One, 119}, {-2 * One, 119}};
    for (const Row& r : rows) {
        b.vVelocity[0] = r.speed;
        // Starting 10 above the expected angle keeps the move within the slew of 90, so one step
        // shows the lock itself.
        d.nSteerAngle = static_cast<int16_t>(r.angle + 10);
        Step();
        EXPECT_EQ(d.nSteerAngle, r.angle) << r.speed;
    }
    // Without the speed feel, and for a computer, the lock stays whole; the computer's has no slew.
    d.bySteerFeel = 0;
    // The speed is still -2.0 from the last row, which would cut the lock to 119 if the speed feel
    // applied. From 390 the slew easily reaches 398.
    d.nSteerAngle = 390;
    Step();
    EXPECT_EQ(d.nSteerAngle, 398);
    gDriverRecord[0].Control = COMPUTER;
    d.bySteerFeel = 3;
    d.nSteerAngle = 0;
    d.Right = 0;
    d.Left = 0x8000;
    Step();
    // Half of 398 reached from 0 in one tick, more than the human's 90, with the speed feel on and
    // the car still moving.
    EXPECT_EQ(d.nSteerAngle, -199);
}

TEST_F(ControlFilter, GearboxRulesTakeTwoSteps) {
    // Up at 0.98 x 9.52 = 0x9545D, down at 0.5 (gears 2-3) or 0.66 (4-6) of 9.52.
    struct Row {
        int32_t gearbox, gear, revs, input, accel, brake, speed, target, reverseByBrake;
        const char* what;
    };
    // Gear 0 is neutral, 1 to 6 go forward and 7 is reverse. Several rows come in pairs one raw
    // unit apart to pin a limit: 0x9545D revs shift up and 0x9545C do not, and a speed of 0xA3C
    // counts as standing still while 0xA3D does not.
    const Row rows[] = {
        {GEARBOX_AUTOMATIC, 1, 0x9545D, 0, 0, 0, 0, 2, 0, "automatic up at the line"},
        {GEARBOX_AUTOMATIC, 1, 0x9545C, 0, 0, 0, 0, 1, 0, "automatic holds just below"},
        {GEARBOX_AUTOMATIC, 6, 0x9851E, 0, 0, 0, 0, 6, 0, "sixth goes no higher"},
        {GEARBOX_AUTOMATIC, 2, 0x4C28F, 0, 0, 0, 0, 1, 0, "automatic down at half"},
        {GEARBOX_AUTOMATIC, 4, 0x64878, 0, 0, 0, 0, 3, 0, "automatic down from fourth"},
        {GEARBOX_AUTOMATIC, 4, 0x64879, 0, 0, 0, 0, 4, 0, "automatic holds fourth"},
        {GEARBOX_AUTOMATIC, 1, 0, 1, 0, 0, 0, 7, 0, "button in first: reverse"},
        {GEARBOX_AUTOMATIC, 7, 0, -1, 0, 0, 0, 1, 0, "button in reverse: first"},
        {GEARBOX_MANUAL, 0, 0, 1, 0, 0, 0, 1, 0, "manual neutral up"},
        {GEARBOX_MANUAL, 3, 0x9851E, 1, 0, 0, 0, 4, 0, "manual up"},
        {GEARBOX_MANUAL, 6, 0, 1, 0, 0, 0, 6, 0, "manual sixth up stays"},
        {GEARBOX_MANUAL, 7, 0, 1, 0, 0, 0, 1, 0, "manual reverse up"},
        {GEARBOX_MANUAL, 1, 0, -1, 0, 0, 0, 7, 0, "manual first down: reverse"},
        {GEARBOX_MANUAL, 0, 0, -1, 0, 0, 0, 7, 0, "manual neutral down: reverse"},
        {GEARBOX_MANUAL, 7, 0, -1, 0, 0, 0, 7, 0, "manual reverse down stays"},
        {GEARBOX_MANUAL, 1, 0x9851E, 0, 0, 0, 0, 1, 0, "manual ignores revs"},
        {GEARBOX_AUTO_REVERSE, 1, 0, 0, 0, 1, 0xA3C, 7, 1, "braking at a standstill"},
        {GEARBOX_AUTO_REVERSE, 1, 0, 0, 0, 1, 0xA3D, 1, 0, "braking while still rolling"},
        {GEARBOX_AUTO_REVERSE, 7, 0, 0, 1, 0, 0, 1, 0, "throttle in reverse"},
        {GEARBOX_AUTO_REVERSE, 7, 0, 0, 1, 1, 0, 7, 0, "throttle with the brake held"},
        {GEARBOX_AUTO_REVERSE, 2, 0x4C28F, 0, 0, 0, 0, 1, 0, "down by revs"},
    };
    for (const Row& r : rows) {
        d.nGearbox = r.gearbox;
        d.Gear = static_cast<int8_t>(r.gear);
        d.nRevs = r.revs;
        d.nGearInput = static_cast<int8_t>(r.input);
        d.Accel = r.accel;
        d.Brake = r.brake;
        b.nSpeed = r.speed;
        // Both flags outlive a step, so they are cleared to keep one row's shift or reversing from
        // leaking into the next.
        d.bReverseByBrake = 0;
        d.bShiftPending = 0;
        Step();
        EXPECT_EQ(d.Gear, r.gear) << r.what; // the change waits for the next step
        // The reversing flag is already set on the step that asks for reverse, one step before the
        // gear changes.
        EXPECT_EQ(d.bReverseByBrake, r.reverseByBrake) << r.what;
        // The button is let go so that the second step carries out the waiting change without
        // seeing another press.
        d.nGearInput = 0;
        Step();
        EXPECT_EQ(d.Gear, r.target) << r.what;
        EXPECT_EQ(d.bShiftPending, 0) << r.what;
    }
}

TEST_F(ControlFilter, AutoReverseDrivesBackwardsOnTheBrake) {
    d.nGearbox = GEARBOX_AUTO_REVERSE;
    d.Brake = 1;
    // The first step asks for reverse and the second engages it. Both ticks feed the throttle
    // ramp, giving 2 x 0xCCC = 0x1998 and table index 0x1998 >> 6 = 102.
    Step(2);
    ASSERT_EQ(d.Gear, kGearReverse);
    // From the request on, the brake pedal is the throttle.
    EXPECT_EQ(d.nThrottle, 2 * 0xCCC);
    EXPECT_EQ(d.nDriveTorque, MulFixed(d.nPower, gSinTable[102]));
    EXPECT_EQ(d.nBrakeTorque, 0);
    d.Brake = 0;
    d.Accel = 1;
    // Again one step to ask and one to change: throttle with the brake released brings back first
    // gear and returns the brake pedal to braking.
    Step(2);
    EXPECT_EQ(d.Gear, 1);
    EXPECT_EQ(d.bReverseByBrake, 0);
}

} // namespace

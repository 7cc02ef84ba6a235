// The engine, drivetrain and tyre forces of one car against results worked by hand from the
// formulas: the grip presets, the engine torque and its split, the rev limiter, the start hold, a
// free-rolling wheel, the driven wheels' sign rule and the road force on road, gravel and in a slide.
#include "game/race/car/drivetrain.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/engine/core/frameclock.h"
#include "game/engine/maths/fixed.h"
#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/state/racestate.h"

namespace {

constexpr int32_t One = 0x10000;
constexpr int32_t kLimit = 0x9851E; // 9.52

struct Drivetrain : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        gFrameDelta = gFrameDeltaInverse = One;
        SetGripPreset(0);
        std::memset(gCarPlayer, -1, sizeof gCarPlayer);
        const int32_t at[3] = {0, 10 * One, 0};
        SetUpCarPhysics(&b, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0, at, 0);
        gRevCut[0] = 0;
        // A car on flat ground, standing on its four wheels, pointing along x.
        const int32_t rows[3][3] = {{One, 0, 0}, {0, One, 0}, {0, 0, One}};
        std::memcpy(b.vForward, rows[0], sizeof b.vForward);
        std::memcpy(b.vUp, rows[1], sizeof b.vUp);
        std::memcpy(b.vSide, rows[2], sizeof b.vSide);
        std::memcpy(b.vWheelHeading, rows[0], sizeof b.vWheelHeading);
        std::memcpy(b.vWheelSide, rows[2], sizeof b.vWheelSide);
        std::memcpy(b.vGroundNormal, rows[1], sizeof b.vGroundNormal);
        for (uint8_t& a : b.abAirborne) a = 0;
        for (uint8_t& s : d.abySurface) s = SURFACE_ROAD;
        d.bCanDrive = 1;
        b.nLoadShare = One;
        for (int32_t w = 0; w < kCarWheels; ++w) d.anGripLimit[w] = d.anSlideLimit[w] = One;
        SetCurrentCar(&b, &d);
    }
    void TearDown() override {
        SetGripPreset(0);
        std::memset(gCarPlayer, 0, sizeof gCarPlayer);
        gRevCut[0] = 0;
    }
    CarBody b{};
    CarDrivetrain d{};
};

TEST_F(Drivetrain, GripPresetsWriteTheSurfaceTables) {
    struct Case {
        int32_t preset;
        int32_t grip[4], slide[4];
    } cases[] = {
        {0, {0x28F5, 0x28F5, 0x1EB8, 0x3333}, {0x28F5, 0x28F5, 0x1999, 0x23D7}},
        {1, {0x2666, 0x2666, 0x1C29, 0x30A4}, {0x2666, 0x2666, 0x170A, 0x2148}},
        {2, {0x23D7, 0x23D7, 0x199A, 0x2E15}, {0x23D7, 0x23D7, 0x147B, 0x1EB9}},
        {3, {0x23D7, 0x23D7, 0x199A, 0x2E15}, {0x23D7, 0x23D7, 0x147B, 0x1EB9}}, // no such preset: kept
        {-1, {0x23D7, 0x23D7, 0x199A, 0x2E15}, {0x23D7, 0x23D7, 0x147B, 0x1EB9}},
    };
    SurfaceGripShape[2] = 0; // a preset rewrites the shapes too
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        SetGripPreset(c.preset);
        for (int32_t s = 0; s < kSurfaceKinds; ++s) {
            EXPECT_EQ(SurfaceGrip[s], c.grip[s]) << s;
            EXPECT_EQ(SurfaceSlide[s], c.slide[s]) << s;
        }
        EXPECT_EQ(SurfaceGripShape[2], 0x18000); // grass grips 1.5 times more sideways, the rest 4.0
        EXPECT_EQ(SurfaceGripShape[0], 0x40000);
        EXPECT_EQ(SurfaceSlideShape[0], 0x41999);
        EXPECT_EQ(SurfaceSlideShape[1], 0x3CCCC);
    }
    EXPECT_EQ(SurfaceLoss[SURFACE_GRAVEL], 0xCCCC);
    EXPECT_EQ(SurfaceDrag[SURFACE_GRAVEL], 0xCCCC);
    EXPECT_EQ(SurfaceDrag[SURFACE_GRASS], 0x1999);
}

TEST_F(Drivetrain, EngineTorqueAndItsSplit) {
    struct Case {
        const char* what;
        int8_t gear;
        int32_t pending, hold, revs, accel, cut, frontDrive;
        int32_t engine, front, rear, revsAfter, freeRev;
    } cases[] = {
        // 0.41 - 0.002 x 4.0^2 = 26869 - 2096; x 2.74 = 67877; front drive takes it all.
        {"first gear", 1, 0, 0, 4 * One, One, 0, One, 24773, 33938, 0, 4 * One, 0x68F5},
        // Half to the front: 67877 / 2 / 2 truncates to 16969, the rear gets 33938 - 16969.
        {"split", 1, 0, 0, 4 * One, One, 0, 0x8000, 24773, 16969, 16969, 4 * One, 0x68F5},
        // Reverse: 24773 x -2.88 = -71347, halved toward zero for each front wheel.
        {"reverse", 7, 0, 0, 4 * One, One, 0, One, 24773, -35673, 0, 4 * One, 0x68F5},
        // Clutch out: the revs rise by the drag, the wheels get nothing.
        {"shifting", 2, 1, 0, 4 * One, One, 0, One, 2096, 0, 0, 4 * One, 0},
        // In gear at the limit the engine gives nothing.
        {"at the limit", 1, 0, 0, kLimit, One, 0, One, 0, 0, 0, kLimit, 0},
        // Neutral over the limit with the throttle: held at the limit, no torque.
        {"free at the limit", 0, 0, 0, 10 * One, One, 0, One, 0, 0, 0, kLimit, 0},
        // Without throttle it slows by the drag of its revs: 0.002 (raw 131) x 100.0 = 13100.
        {"free, no throttle", 0, 0, 0, 10 * One, 0, 0, One, -13100, 0, 0, kLimit, 0},
        // The limiter's cut brakes the engine whatever else holds.
        {"cut", 1, 0, 0, 4 * One, One, 0x28F5, One, -0x28F5, -14364, 0, 4 * One, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d.Gear = c.gear;
        d.bShiftPending = c.pending;
        d.bStartHold = c.hold;
        d.nRevs = c.revs;
        d.Accel = c.accel;
        d.nDriveTorque = d.nPower;
        d.nFrontDrive = c.frontDrive;
        gRevCut[0] = c.cut != 0;
        gRevCutTorque[0] = c.cut;
        for (int32_t& s : d.anWheelSpin) s = 0;
        for (auto& v : b.avCornerVelocity) v[0] = v[1] = v[2] = 0;
        for (int32_t w = 0; w < kCarWheels; ++w) b.abAirborne[w] = 1; // no road: the torques stay
        DriveWheels();
        EXPECT_EQ(b.nEngineTorque, c.engine);
        EXPECT_EQ(b.anWheelTorque[0], c.front);
        EXPECT_EQ(b.anWheelTorque[1], c.front);
        EXPECT_EQ(b.anWheelTorque[2], c.rear);
        EXPECT_EQ(d.nRevs, c.revsAfter);
        EXPECT_EQ(d.nFreeRevTorque, c.freeRev);
    }
}

TEST_F(Drivetrain, TheLimiterCutsAfterAnOvershoot) {
    struct Case {
        int32_t revs;
        int32_t revsAfter, cut, cutTorque;
    } cases[] = {
        {kLimit + 0x14CCC, kLimit, 1, 0x28F5}, // 1.3 over: 0.32 x 0.5
        {kLimit + 0xCCCC, kLimit, 0, -1},      // 0.8 over: held, no cut
        {kLimit + 0x30000, kLimit, 1, 0x51EB}, // 3.0 over: at most 0.32
        {kLimit, kLimit, 0, -1},
        {-5, 0, 0, -1},
    };
    d.Gear = kGearNeutral;
    b.nEngineTorque = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revs);
        gRevCut[0] = 1;
        gRevCutTorque[0] = -1;
        d.nRevs = c.revs;
        UpdateRevs();
        EXPECT_EQ(d.nRevs, c.revsAfter);
        EXPECT_EQ(gRevCut[0], c.cut);
        EXPECT_EQ(gRevCutTorque[0], c.cutTorque);
    }
}

TEST_F(Drivetrain, TheStartHoldRevsFreelyAndBrakesBothAxles) {
    d.bStartHold = 1;
    d.Accel = One;
    d.nDriveTorque = d.nPower;
    d.nRevs = 0;
    for (int32_t w = 0; w < kCarWheels; ++w) {
        d.anWheelSpin[w] = 10 * One;
        d.anSlideLimit[w] = 0; // no road reaction: only the brakes act
    }
    DriveWheels();
    for (int32_t w = 0; w < kCarWheels; ++w) {
        EXPECT_EQ(b.anWheelTorque[w], -5 * One) << w;        // no drive, the hold brake of 5.0 on each axle
        EXPECT_EQ(d.anWheelSpin[w], 10 * One - 349535) << w; // - 5.0 x 1.0667
    }
    UpdateRevs();
    EXPECT_EQ(d.nRevs, 5 * 0x68F5); // 5 x the engine torque
    for (int32_t t = 0; t < 40; ++t) DriveWheels(), UpdateRevs();
    EXPECT_EQ(d.nRevs, d.nRevLimit);
    EXPECT_EQ(gRevCut[0], 0);
}

TEST_F(Drivetrain, AFreeWheelRollsAtFourTimesItsGroundSpeed) {
    d.Gear = kGearNeutral;
    for (auto& v : b.avCornerVelocity) v[0] = One, v[1] = v[2] = 0;
    for (int32_t w = 0; w < kCarWheels; ++w) d.anWheelSpin[w] = 0, d.anSlideLimit[w] = 100 * One;
    // The flat heading comes out of the table normalise as 65522 raw, so 4u = 262088; the first step
    // 262088 x 0.9375 x 1.0667 overshoots by 6 raw, the next steps back to below the rounding.
    const int32_t spins[] = {262094, 262087, 262087, 262087};
    for (int32_t spin : spins) {
        DriveWheels();
        for (int32_t w = 0; w < kCarWheels; ++w) EXPECT_EQ(d.anWheelSpin[w], spin) << w;
    }
    EXPECT_EQ(d.vRearHeadingFlat[0], 65522);
}

TEST_F(Drivetrain, ADrivenWheelNeverSpinsAgainstItsGear) {
    struct Case {
        int8_t gear;
        int32_t spin, torque; // torque on wheel 0
        int32_t spinAfter;
    } cases[] = {
        {1, 0x100, -One, 0},    // first gear, pushed backwards: stopped
        {7, -0x100, One, 0},    // reverse, pushed forwards: stopped
        {7, 0, -One, -0x11113}, // reverse spins backwards freely
        {0, 0x100, -One, 0},    // neutral: a change of sign stops it
        {0, 0, -One, -0x11113}, // from zero there is no change of sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.gear));
        d.Gear = c.gear;
        for (int32_t w = 0; w < kCarWheels; ++w) b.abAirborne[w] = 1, d.anWheelSpin[w] = c.spin;
        b.anWheelTorque[0] = c.torque;
        TyreForces();
        EXPECT_EQ(d.anWheelSpin[0], c.spinAfter);
    }
}

TEST_F(Drivetrain, RoadForceOnRoadGravelAndInASlide) {
    struct Case {
        const char* what;
        uint8_t surface;
        int32_t gripLimit;
        int32_t force, longSlip;
    } cases[] = {
        // The wheel spins 0.4 at rest: s = -0.4, Fl = 0.25 x 0.4 = 6554, m = Fl^2 = 655; it grips.
        // The direction is the table normalise of (6554, 0, 0): 65522 raw, so the force is 654.
        {"road", SURFACE_ROAD, One, 654, 0},
        // Gravel loses 80 %: Fl = 6554 x 0.2 = 1310, m = 26; the slip is kept times 0.8.
        {"gravel", SURFACE_GRAVEL, One, 26, -20971},
        // Without grip the drive reaction (held to the slide limit 1.0) first slows the spin to
        // 26214 - 17477, then the tyre slides at the slide limit x (4.1 + 0.12) = 276561 along the
        // table normalise of (2185, 0, 0), 65898 raw.
        {"slide", SURFACE_ROAD, 0, 278088, -8737},
    };
    d.Gear = kGearNeutral;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d.abySurface[0] = c.surface;
        d.anGripLimit[0] = c.gripLimit;
        for (int32_t w = 0; w < kCarWheels; ++w) {
            d.anWheelSpin[w] = 0x6666;
            b.anWheelTorque[w] = 0;
        }
        for (auto& v : b.avCornerVelocity) v[0] = v[1] = v[2] = 0;
        // A slide limit of 0 holds the drive reaction at 0, so the spin stays.
        d.anSlideLimit[0] = c.gripLimit == 0 ? One : 0;
        TyreForces();
        EXPECT_EQ(d.anWheelSpin[0], c.gripLimit == 0 ? 8737 : 0x6666);
        EXPECT_EQ(b.avCornerForce[0][0], c.force);
        EXPECT_EQ(b.avCornerForce[0][1], 0);
        EXPECT_EQ(b.avCornerForce[0][2], 0);
        EXPECT_EQ(d.anLongSlip[0], c.longSlip);
    }
}

} // namespace

// The engine, drivetrain and tyre forces of one car against results worked by hand from the
// formulas: the grip presets, the engine torque and its split, the rev limiter, the start hold, a
// free-rolling wheel, the driven wheels' sign rule and the road force on road, gravel and in a slide.
#include "game/race/car/drivetrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
        SetFrameStep(One, One);
        SetGripPreset(0);
        SetAllCarPlayers(-1);
        const int32_t at[3] = {0, 10 * One, 0};
        SetUpCarPhysics(&b, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0, at, 0);
        SetRevCut(0, 0, gDrivetrain.revCutTorque[0]);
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
        SetAllCarPlayers(0);
        SetRevCut(0, 0, gDrivetrain.revCutTorque[0]);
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
    SetSurfaceGripShape(2, 0); // a preset rewrites the shapes too
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        SetGripPreset(c.preset);
        for (int32_t s = 0; s < kSurfaceKinds; ++s) {
            EXPECT_EQ(gDrivetrain.surfaceGrip[s], c.grip[s]) << s;
            EXPECT_EQ(gDrivetrain.surfaceSlide[s], c.slide[s]) << s;
        }
        EXPECT_EQ(gDrivetrain.surfaceGripShape[2],
                  0x18000); // grass grips 1.5 times more sideways, the rest 4.0
        EXPECT_EQ(gDrivetrain.surfaceGripShape[0], 0x40000);
        EXPECT_EQ(gDrivetrain.surfaceSlideShape[0], 0x41999);
        EXPECT_EQ(gDrivetrain.surfaceSlideShape[1], 0x3CCCC);
    }
    EXPECT_EQ(gDrivetrain.surfaceLoss[SURFACE_GRAVEL], 0xCCCC);
    EXPECT_EQ(gDrivetrain.surfaceDrag[SURFACE_GRAVEL], 0xCCCC);
    EXPECT_EQ(gDrivetrain.surfaceDrag[SURFACE_GRASS], 0x1999);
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
        SetRevCut(0, c.cut != 0, c.cut);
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
        SetRevCut(0, 1, -1);
        d.nRevs = c.revs;
        UpdateRevs();
        EXPECT_EQ(d.nRevs, c.revsAfter);
        EXPECT_EQ(gDrivetrain.revCut[0], c.cut);
        EXPECT_EQ(gDrivetrain.revCutTorque[0], c.cutTorque);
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
    EXPECT_EQ(gDrivetrain.revCut[0], 0);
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

// The road force of wheel 0 (a front wheel on road, no grip offsets: grip shape 4.0, slide shape
// 4.1) against the formulas worked in floating point here: the drive reaction first moves the spin
// (R = (4u - spin) x 0.9375 x 4 held to the slide limit, a quarter of it times 1.0667), then
// Fl = -(s / 4) and Fa = -v (K = 1.0); the size m is Fl^2 + Fa^2 up to 1.0 and M ((Fl/M)^2 +
// (Fa/M)^2) beyond, M the larger; the hold limit H and the sliding force S take the shape alone
// when |Fl| is below 0.4, the plain limits when |Fa| is, and otherwise the ellipse
// limit x sqrt((g cos t)^2 + sin^2 t) with t the angle whose tangent is |Fl| g / |Fa| (above 1 as
// well as below). The tyre slides at S when H < m, else pushes with m.
TEST_F(Drivetrain, TheGripEllipseAndTheForceSize) {
    struct Case {
        const char* what;
        double spin, v;     // the wheel's spin and its ground speed across the heading
        double grip, slide; // its hold and slide limits
        bool slides;
    } cases[] = {
        {"across only, below 1.0: m = Fa^2", 0, -0.5, 1, 0, false},
        {"across only, above 1.0: m = M", 0, -2, 1, 0, false},
        {"both, above 1.0, within the ellipse (tangent 3)", 6, -2, 2, 0, false},
        {"both, the same just outside it", 6, -2, 1.9, 0, true},
        {"sliding, tangent above 1", 8, -1.5, 0, 0.5, true},
        {"sliding, tangent below 1", 8, -10, 0, 0.5, true},
        {"sliding with |Fl| below 0.4: S = L x 4.1", 1.2, -1.5, 0, 0.5, true},
        {"sliding with |Fa| below 0.4: S = L", 8, -0.2, 0, 0.5, true},
    };
    d.Gear = kGearNeutral;
    for (int32_t& g : d.anGrip) g = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t w = 0; w < kCarWheels; ++w) {
            d.anWheelSpin[w] = static_cast<int32_t>(c.spin * One);
            b.anWheelTorque[w] = 0;
            b.avCornerVelocity[w][0] = b.avCornerVelocity[w][1] = 0;
            b.avCornerVelocity[w][2] = static_cast<int32_t>(c.v * One);
            d.anGripLimit[w] = static_cast<int32_t>(c.grip * One);
            d.anSlideLimit[w] = static_cast<int32_t>(c.slide * One);
        }
        double r = std::clamp(-c.spin * 0.9375 * 4, -c.slide, c.slide);
        const double spin = c.spin + r / 4 * (0x11113 / 65536.0);
        const double fl = spin / 4, fa = -c.v; // s = -spin with u = 0
        const double big = std::max(std::fabs(fl), std::fabs(fa));
        const double m =
            big <= 1 ? fl * fl + fa * fa : big * ((fl / big) * (fl / big) + (fa / big) * (fa / big));
        const auto limit = [&](double l, double shape) {
            if (std::fabs(fl) < 0.4) return l * shape;
            if (std::fabs(fa) < 0.4) return l;
            const double t = std::atan(std::fabs(fl) * shape / std::fabs(fa));
            return l * std::hypot(shape * std::cos(t), std::sin(t));
        };
        const double hold = limit(c.grip, 4.0), slide = limit(c.slide, 0x41999 / 65536.0);
        ASSERT_EQ(hold < m, c.slides) << "hold " << hold << " size " << m;
        TyreForces();
        EXPECT_NEAR(d.anWheelSpin[0] / 65536.0, spin, 2e-4);
        const double want = c.slides ? slide : m;
        const double got = std::hypot(b.avCornerForce[0][0], b.avCornerForce[0][2]) / 65536.0;
        EXPECT_NEAR(got, want, want * 0.005 + 1e-3) << "hold " << hold << " slide " << slide << " size " << m;
        EXPECT_EQ(b.avCornerForce[0][1], 0);
        if (want > 0.01) {
            // Along the force's own direction: forward (Fl) and toward +z (Fa) in these axes.
            EXPECT_NEAR(std::atan2(b.avCornerForce[0][2], b.avCornerForce[0][0]), std::atan2(fa, fl), 0.003);
        }
        EXPECT_EQ(d.anLatSlip[0] == 0, !c.slides) << "a gripping tyre's slips are cleared";
    }
}

// The rolling drag of the surface, with the wheel rolling freely at 2.0 (spin 8.0, no slip, no road
// force): h x -((u >> 2) x K x drag) with u' = 0.5: none on road, 0.5 x 0.1 (0x1999) = 3276 raw on
// grass, 0.5 x 0.8 (0xCCCC) = 26214 on gravel, against the motion (less 0.05 %: the flat heading
// comes out of the table normalise just short of 1.0).
TEST_F(Drivetrain, RollingDragBySurface) {
    struct Case {
        uint8_t surface;
        int32_t force;
    } cases[] = {{SURFACE_ROAD, 0}, {SURFACE_KERB, 0}, {SURFACE_GRASS, -3276}, {SURFACE_GRAVEL, -26214}};
    d.Gear = kGearNeutral;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.surface));
        for (int32_t w = 0; w < kCarWheels; ++w) {
            d.abySurface[w] = c.surface;
            d.anWheelSpin[w] = 8 * One;
            b.anWheelTorque[w] = 0;
            b.avCornerVelocity[w][0] = 2 * One;
            b.avCornerVelocity[w][1] = b.avCornerVelocity[w][2] = 0;
        }
        TyreForces();
        EXPECT_NEAR(b.avCornerForce[0][0], c.force, -c.force / 2000.0 + 1);
        EXPECT_EQ(b.avCornerForce[2][0], b.avCornerForce[0][0]);
        EXPECT_EQ(b.avCornerForce[0][2], 0);
    }
}

// The axle brakes: with neither pedal in a gear the engine brakes, 0.1 split by the front share
// (type 0: 0.6, 0x9999): front 0x9999 x 0x1999 = 3931, rear 0x6667 x 0x1999 = 2621 raw; otherwise
// the brake torque split the same way; the start hold puts 5.0 on both. A wheel spinning forward
// takes its axle's brake off its torque.
TEST_F(Drivetrain, TheAxleBrakesAndTheEngineBrakeSplit) {
    struct Case {
        const char* what;
        int8_t gear;
        int32_t accel, brake, brakeTorque, hold;
        int32_t front, rear;
    } cases[] = {
        {"coasting in gear: the engine brakes", 1, 0, 0, 0, 0, 3931, 2621},
        {"coasting in neutral: nothing", kGearNeutral, 0, 0, 0, 0, 0, 0},
        {"on the throttle: no brake", 1, One, 0, 0, 0, 0, 0},
        {"braking with 2.0", 1, 0, One, 2 * One, 0, 78642, 52430},
        {"braking in neutral", kGearNeutral, 0, One, 2 * One, 0, 78642, 52430},
        {"the start hold", 1, One, 0, 0, 1, 0x50000, 0x50000},
    };
    ASSERT_EQ(d.nFrontBrake, 0x9999);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d.Gear = c.gear;
        d.Accel = c.accel;
        d.Brake = c.brake;
        d.nBrakeTorque = c.brakeTorque;
        d.bStartHold = c.hold;
        for (int32_t w = 0; w < kCarWheels; ++w) {
            d.anWheelSpin[w] = One;
            b.anWheelTorque[w] = 0;
            d.anSlideLimit[w] = 0; // no drive reaction
            b.avCornerVelocity[w][0] = One / 4, b.avCornerVelocity[w][1] = b.avCornerVelocity[w][2] = 0;
        }
        TyreForces();
        EXPECT_EQ(b.anWheelTorque[0], -c.front);
        EXPECT_EQ(b.anWheelTorque[1], -c.front);
        EXPECT_EQ(b.anWheelTorque[2], -c.rear);
        EXPECT_EQ(b.anWheelTorque[3], -c.rear);
    }
    d.bStartHold = 0;
}

} // namespace

// The car physics step against hand-worked ticks: a car in the air under gravity and air drag at
// steps of one and two ticks, the turn order of the body, the resting dead band, the can-drive test
// and the drivers the step lists.
#include "game/race/car/carphysics.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/car/carsetup.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/race/track/surface.h"
#include "game/race/state/testing.h"

namespace {

constexpr int32_t One = 0x10000;

struct CarPhysics : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        ClearCarRecords(); // as a race's load does: no corner force or impulse of an earlier case
        saved = *gpGameInfo;
        savedRace = gRace.raceData;
        gpGameInfo->nGameMode = SINGLE_RACE;
        gpGameInfo->bCatchUp = 0;
        SetAllCarPlayers(-1);
        for (DriverRecord& d : gDriverRecord) d.nPlayerRow = -1;
        SetFrameStep(One, gFrameClock.deltaInverse);
        // No surface bound: the ground is flat at 0, and the cars start 10 units above it.
        for (int32_t car = 0; car < 2; ++car) {
            const int32_t at[3] = {0, 10 * One, car * 20 * One};
            SetUpCarPhysics(&gCarBody[car], &gCarDrivetrain[car], nullptr, nullptr, nullptr, nullptr, nullptr,
                            0, at, car);
            gCarBody[car].State = FULL;
        }
        SetIdentityRows(gCarBody[0]);
        SetIdentityRows(gCarBody[1]);
        SetRaceCars(2);
        SetDemoRace(0);
    }
    void TearDown() override {
        *gpGameInfo = saved;
        SetRaceData(savedRace);
        SetFrameStep(One, gFrameClock.deltaInverse);
        SetAllCarPlayers(0);
        for (DriverRecord& d : gDriverRecord) d = DriverRecord{};
    }
    static void SetIdentityRows(CarBody& b) {
        const int32_t rows[3][3] = {{One, 0, 0}, {0, One, 0}, {0, 0, One}};
        std::memcpy(b.vForward, rows[0], sizeof b.vForward);
        std::memcpy(b.vUp, rows[1], sizeof b.vUp);
        std::memcpy(b.vSide, rows[2], sizeof b.vSide);
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t k = 0; k < 3; ++k) b.Matrix[4 * r + k] = rows[r][k];
        UpdateCarCorners(&b);
    }
    GameInfo saved;
    RaceData savedRace;
};

TEST_F(CarPhysics, AirborneTicksUnderGravityAndDrag) {
    // Type 0 (load mass 1090.0, reciprocal raw 60) flying at 1.0 along x, no corner near the ground.
    // F = (-1.0 drag, -545.0 gravity, 0); a = ((F x 60) >> 16) x 0.2: x -60 -> -12, y -32700 -> -6540.
    struct Case {
        int32_t delta;
        int32_t vx, vy;   // velocity after the tick
        int32_t dpx, dpy; // distance covered: v x δ - dv x (δ / 2)
    } cases[] = {
        {One, One - 12, -6540, 65530, -3270},        // dv = a
        {2 * One, One - 24, -13080, 131048, -13080}, // dv = 2a
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        SetUp();
        CarBody& b = gCarBody[0];
        SetFrameStep(c.delta, gFrameClock.deltaInverse);
        b.vVelocity[0] = One;
        b.nSpeed = One;
        const int32_t before[3] = {b.vPosition[0], b.vPosition[1], b.vPosition[2]};
        StepFullCars(gCarDrivetrain, gCarBody, std::array<int16_t, 1>{0}.data(), 1);
        EXPECT_EQ(b.nContacts, 0);
        EXPECT_EQ(b.vPrevVelocity[0], One);
        EXPECT_EQ(b.vVelocity[0], c.vx);
        EXPECT_EQ(b.vVelocity[1], c.vy);
        EXPECT_EQ(b.vVelocity[2], 0);
        EXPECT_NEAR(b.nSpeed / 65536.0, std::hypot(c.vx, c.vy) / 65536.0, 0.002);
        EXPECT_EQ(b.vPosition[0] - before[0], c.dpx);
        EXPECT_EQ(b.vPosition[1] - before[1], c.dpy);
        EXPECT_EQ(b.vPosition[2], before[2]);
        // The ramps advance by δ.
        EXPECT_EQ(gCarDrivetrain[0].nThrottleRate, MulFixed(0xCCC, c.delta));
        EXPECT_EQ(gCarDrivetrain[0].nCentringRate, MulFixed(0x3333, c.delta));
        // The corners moved with the body.
        EXPECT_EQ(b.avCorner[4][0] - b.vPosition[0], b.nHalfLength);
        EXPECT_EQ(gCarDrivetrain[0].nLeanRoll, 0);
    }
}

// The drag, the spin and the position step subtract their products as they stand: with the floor
// rounding of 16.16 products, adding a product with a negated factor would land 1/65536 lower
// whenever the product is inexact.
TEST_F(CarPhysics, SubtractedProductsRoundAsWritten) {
    CarBody& b = gCarBody[0];
    const int16_t list[1] = {0};
    // One tick, flying at 18919 raw along x: the drag is 18919 x 18919 = 5461.56 raw, so
    // F.x = -5461; a.x = ((-5461 x 60) >> 16) x 0.2 = -5 x 0.2 = -1 (adding x -18919 would give
    // -5462, then -6 and -2).
    b.vVelocity[0] = b.nSpeed = 18919;
    StepFullCars(gCarDrivetrain, gCarBody, list, 1);
    EXPECT_EQ(b.vVelocity[0], 18918);

    // A step of 2/60 s (0.8333 tick, 54613 raw) from rest with an angular impulse of 256 raw about y.
    // Gravity: a.y = -6540 as in the airborne ticks; dv.y = -6540 x 54613 = -5449.98 -> -5450;
    // dp.y = -5450 x 54613 - (-5450 x 27306) = -4542 - (-2271) = -2271 (not -2272).
    // Spin: 256 x 1090.0 = 279040, times the inverse inertia (2 raw) = 8; w.y = 0 - 8 x 54613 =
    // -6.67 -> -6 (not -7).
    SetUp();
    SetFrameStep(54613, gFrameClock.deltaInverse);
    const int32_t y = b.vPosition[1];
    b.vAngularImpulse[1] = 256;
    StepFullCars(gCarDrivetrain, gCarBody, list, 1);
    EXPECT_EQ(b.vVelocity[1], -5450);
    EXPECT_EQ(b.vPosition[1] - y, -2271);
    EXPECT_EQ(b.vAngularVelocity[1], -6);
}

TEST_F(CarPhysics, TheGroundLoadIsSharedAmongTheContacts) {
    // Type 0 on flat ground: load mass 1090.0, the standard gravity. N = (share + 30.0) x 0.5 per
    // contact; the body force of the step -545.0 gains its ground part and keeps a tenth: -109.0.
    struct Case {
        int8_t contacts[4];
        int8_t n;
        int32_t share, load;
        int32_t supported; // the support is applied only with fewer than four contacts
    } cases[] = {
        {{3, 2, 1, 0}, 4, 17858560, 9912320, 0}, // 272.5, 151.25
        {{2, 0, 0, 0}, 2, 35717120, 18841600, 1},
        {{4, 1, 0, 0}, 3, 23811413, 12888747, 1}, // 1090.0 / 3 on the raw value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.n));
        SetUp();
        CarBody& b = gCarBody[0];
        CarDrivetrain& d = gCarDrivetrain[0];
        SetCurrentCar(&b, &d);
        b.nContacts = c.n;
        for (int32_t i = 0; i < c.n; ++i) b.anContact[i] = c.contacts[i];
        b.vGroundNormal[0] = b.vGroundNormal[2] = 0, b.vGroundNormal[1] = One;
        d.bCanDrive = 1;
        for (auto& f : b.avCornerSupport) f[0] = f[1] = f[2] = 0; // as the step clears them
        b.vForce[0] = b.vForce[2] = 0, b.vForce[1] = -35717120;
        DistributeGroundLoad();
        EXPECT_EQ(b.nLoadShare, c.share);
        EXPECT_EQ(b.vForce[1], -7143860);
        for (int32_t i = 0; i < c.n; ++i) {
            const int32_t corner = c.contacts[i];
            EXPECT_EQ(b.avCornerSupport[corner][1], c.supported ? c.load : 0) << corner;
            // A wheel's grip limit: N x (dry road grip 0.16 + tyre 0.12).
            if (corner < kCarWheels) {
                EXPECT_EQ(d.anGripLimit[corner], MulFixed(c.load, 0x28F5 + 0x1EB8)) << corner;
            }
        }
    }
}

TEST_F(CarPhysics, ScrapingCornersPushAgainstTheirSlideUpToTheirGrip) {
    // A corner sliding at 1.0 along x on flat ground, the load share 272.5: the scrape asks for
    // -(1.0 x 272.5) / 4 = -68.125 along the slide, held to the corner's grip.
    struct Case {
        const char* what;
        int32_t corner, canDrive, airborne, grip;
        double force;
    } cases[] = {
        {"a roof corner within its grip", 5, 1, 0, 100 * One, -68.125},
        {"a roof corner beyond its grip", 5, 1, 0, 10 * One, -10.0},
        {"a wheel of a car that cannot drive", 2, 0, 0, 10 * One, -10.0},
        {"a wheel that drives", 2, 1, 0, 10 * One, 0},
        {"an airborne roof corner", 5, 1, 1, 10 * One, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarBody& b = gCarBody[0];
        CarDrivetrain& d = gCarDrivetrain[0];
        SetCurrentCar(&b, &d);
        for (int32_t k = 0; k < kCarCorners; ++k) {
            b.abAirborne[k] = 1;
            b.avCornerForce[k][0] = b.avCornerForce[k][1] = b.avCornerForce[k][2] = 0;
        }
        b.abAirborne[c.corner] = static_cast<uint8_t>(c.airborne);
        b.avCornerVelocity[c.corner][0] = One;
        b.avCornerVelocity[c.corner][1] = b.avCornerVelocity[c.corner][2] = 0;
        b.vGroundNormal[0] = b.vGroundNormal[2] = 0, b.vGroundNormal[1] = One;
        b.nLoadShare = 17858560;
        d.bCanDrive = c.canDrive;
        d.anCornerGrip[c.corner] = c.grip;
        ScrapeBodyCorners();
        // The slide direction comes normalised through the root table, a little short of 1.0.
        EXPECT_NEAR(b.avCornerForce[c.corner][0] / 65536.0, c.force, 0.02);
        EXPECT_EQ(b.avCornerForce[c.corner][1], 0);
        EXPECT_EQ(b.avCornerForce[c.corner][2], 0);
    }
}

TEST_F(CarPhysics, CornerVelocitiesAddTheSpinToTheBodysVelocity) {
    // Yawing at 0.1 a tick while moving at 1.0 along x: the front corners swing toward -z, the +z
    // corners speed up along x (omega x r = (0.1 r.z, 0, -0.1 r.x)).
    CarBody& b = gCarBody[0];
    SetCurrentCar(&b, &gCarDrivetrain[0]);
    b.vVelocity[0] = One, b.vVelocity[1] = b.vVelocity[2] = 0;
    b.vAngularVelocity[0] = b.vAngularVelocity[2] = 0, b.vAngularVelocity[1] = 0x1999;
    UpdateCornerVelocities();
    for (int32_t c = 0; c < kCarCorners; ++c) {
        SCOPED_TRACE(c);
        const int32_t* r = b.avCornerOffset[c];
        EXPECT_EQ(b.avCornerVelocity[c][0], One + MulFixed(0x1999, r[2]));
        EXPECT_EQ(b.avCornerVelocity[c][1], 0);
        EXPECT_EQ(b.avCornerVelocity[c][2], -MulFixed(0x1999, r[0]));
    }
}

TEST_F(CarPhysics, TheBodyTurnsAboutUpThenSideThenForward) {
    struct Case {
        int16_t angles[3]; // about x (forward), y (up), z (side)
        int32_t forward[3], up[3], side[3];
    } cases[] = {
        // A quarter yaw takes forward to -z and side to +x; the pitch then turns about that new side.
        {{0, 1024, 1024}, {0, One, 0}, {0, 0, One}, {One, 0, 0}},
        {{0, 1024, 0}, {0, 0, -One}, {0, One, 0}, {One, 0, 0}},
        {{1024, 0, 0}, {One, 0, 0}, {0, 0, One}, {0, -One, 0}},
        // Roll comes last, about the forward row left by yaw and pitch.
        {{1024, 1024, 0}, {0, 0, -One}, {One, 0, 0}, {0, -One, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angles[0] << " " << c.angles[1] << " " << c.angles[2]);
        CarBody& b = gCarBody[0];
        SetIdentityRows(b);
        SetCurrentCar(&b, &gCarDrivetrain[0]);
        TurnCarBody(c.angles);
        for (int32_t k = 0; k < 3; ++k) {
            // Each normalising through the root table shortens a row a little.
            EXPECT_NEAR(b.vForward[k], c.forward[k], 32) << k;
            EXPECT_NEAR(b.vUp[k], c.up[k], 32) << k;
            EXPECT_NEAR(b.vSide[k], c.side[k], 32) << k;
        }
    }
}

TEST_F(CarPhysics, ARestingCarNeitherMovesNorYawsUnlessSteered) {
    struct Case {
        int32_t left;
        int moved;
    } cases[] = {{0, 0}, {0x8000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        CarBody& b = gCarBody[0];
        CarDrivetrain& d = gCarDrivetrain[0];
        SetIdentityRows(b);
        // Resting on four wheels: the corners stand on the ground, the body barely turning.
        for (int32_t k = 0; k < kCarCorners; ++k) b.anGroundHeight[k] = b.avCorner[k][1] - (k < 4 ? 0 : One);
        SetCurrentCar(&b, &d);
        b.nContacts = 4;
        for (int32_t k = 0; k < kCarCorners; ++k) b.abAirborne[k] = k >= 4;
        for (int8_t k = 0; k < 4; ++k) b.anContact[k] = static_cast<int8_t>(3 - k);
        b.vGroundNormal[0] = b.vGroundNormal[2] = 0, b.vGroundNormal[1] = One;
        b.vAngularVelocity[1] = 0x200; // about 5 units of yaw a tick: inside the dead band
        b.vVelocity[0] = 0x400;        // below 0.05
        b.nSpeed = 0x400;
        d.Left = c.left;
        // The load of the step on four wheels: a tenth of the weight and its ground part.
        b.vForce[0] = b.vForce[2] = 0, b.vForce[1] = -109 * One;
        for (auto& f : b.avCornerForce) f[0] = f[1] = f[2] = 0;
        for (auto& f : b.avCornerSupport) f[0] = f[1] = f[2] = 0;
        const int32_t y = b.vPosition[1], x = b.vPosition[0];
        IntegrateCar();
        EXPECT_EQ(b.vPosition[1], y);
        EXPECT_EQ(b.vPosition[0], x);
        EXPECT_EQ(b.vForward[2] != 0, c.moved != 0);
    }
}

TEST_F(CarPhysics, WheelsDriveOnlyOnGroundTheyStandOn) {
    // The ground normal along the body axes (rows are the identity): the tangents of 30 and 50 degrees.
    struct Case {
        int32_t gx, gy, gz;
        int32_t canDrive;
    } cases[] = {
        {0, One, 0, 1},         {0, 0x107, 0, 1},        {0, 0x106, 0, 0},
        {0x49E6, 0x8000, 0, 1}, {0x49E7, 0x8000, 0, 0},  {-0x49E7, 0x8000, 0, 0},
        {0, 0x8000, 0x988B, 1}, {0, 0x8000, -0x988C, 0}, {0, -One, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gx << " " << c.gy << " " << c.gz);
        CarBody& b = gCarBody[0];
        SetIdentityRows(b);
        b.vGroundNormal[0] = c.gx, b.vGroundNormal[1] = c.gy, b.vGroundNormal[2] = c.gz;
        StepFullCars(gCarDrivetrain, gCarBody, std::array<int16_t, 1>{0}.data(), 1);
        EXPECT_EQ(gCarDrivetrain[0].bCanDrive, c.canDrive);
    }
}

TEST_F(CarPhysics, StepListsCarsByDriverAndState) {
    struct Case {
        const char* what;
        int32_t mode;
        int8_t row0, row1; // player rows of cars 0 and 1
        int32_t state1;
        int32_t upsideDown0, upsideDown1;
        int moved0, moved1;
    } cases[] = {
        {"two full cars", SINGLE_RACE, -1, -1, FULL, 0, 0, 1, 1},
        {"a RED car is not in the full step", SINGLE_RACE, -1, -1, RED, 0, 0, 1, 0},
        {"a time trial never steps car 1", TIME_TRIAL, -1, -1, FULL, 0, 0, 1, 0},
        {"a REMOVED human car still moves", SINGLE_RACE, -1, 0, REMOVED, 0, 0, 1, 1},
        {"an upside-down human car stops every full car", SINGLE_RACE, -1, 0, FULL, 0, 1, 0, 0},
        {"an upside-down computer car is stepped", SINGLE_RACE, -1, -1, FULL, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        gpGameInfo->nGameMode = c.mode;
        gDriverRecord[0].nPlayerRow = c.row0;
        gDriverRecord[1].nPlayerRow = c.row1;
        gCarBody[1].State = c.state1;
        gCarDrivetrain[0].bUpsideDown = c.upsideDown0;
        gCarDrivetrain[1].bUpsideDown = c.upsideDown1;
        const int32_t y0 = gCarBody[0].vPosition[1], y1 = gCarBody[1].vPosition[1];
        StepCarPhysics();
        EXPECT_EQ(gCarBody[0].vPosition[1] != y0, c.moved0 != 0);
        EXPECT_EQ(gCarBody[1].vPosition[1] != y1, c.moved1 != 0);
        if (c.upsideDown1 && c.row1 == 0) {
            EXPECT_EQ(gCarDrivetrain[1].bRighting, 1);
            EXPECT_EQ(gCarDrivetrain[1].bUpsideDown, 0);
        }
    }
}

// Cars 1 and 2 of a time trial are the ghost slots (the stored lap, a lap of this session): however
// their state was left, the physics never steps them, so a replay's pose is all they show.
TEST_F(CarPhysics, ATimeTrialStepsOnlyThePlayersCar) {
    gpGameInfo->nGameMode = TIME_TRIAL;
    SetRaceCars(3);
    const int32_t at[3] = {0, 10 * One, 40 * One};
    SetUpCarPhysics(&gCarBody[2], &gCarDrivetrain[2], nullptr, nullptr, nullptr, nullptr, nullptr, 0, at, 2);
    SetIdentityRows(gCarBody[2]);
    int32_t y[3];
    for (int32_t car = 0; car < 3; ++car) {
        gCarBody[car].State = FULL; // as the sim-state assignment leaves a time trial's three cars
        y[car] = gCarBody[car].vPosition[1];
    }
    StepCarPhysics();
    EXPECT_NE(gCarBody[0].vPosition[1], y[0]) << "the player's car falls";
    EXPECT_EQ(gCarBody[1].vPosition[1], y[1]);
    EXPECT_EQ(gCarBody[2].vPosition[1], y[2]);
    EXPECT_EQ(gCarBody[2].vVelocity[1], 0);
}

// The torque of the contacts and the presentation's body lean. Each contact corner pushes with its
// support and road force, in body axes, at its corner offset: tau = sum of f x r (worked here in
// floating point from the two corners' forces and offsets). The spin takes tau through the inverse
// inertia (1, 2 and 1 raw: the whole units of tau, twice them about y). The roll leans 4 toward -20
// when tau.x exceeds 100.0, toward +20 below -100.0, else 4 back toward 0 from strictly between -20
// and 20; the pitch likewise by 2 with tau.z against 50.0.
TEST_F(CarPhysics, TheContactTorqueSpinsAndLeansTheBody) {
    struct Case {
        const char* what;
        double f0[3], f1[3]; // the support forces at corners 4 and 1 (body axes, identity rows)
        int16_t roll, pitch; // before
        int16_t rollAfter, pitchAfter;
    } cases[] = {
        {"no torque: both back toward 0", {0, 0, 0}, {0, 0, 0}, 8, -6, 4, -4},
        {"exactly +-20 stay", {0, 0, 0}, {0, 0, 0}, 20, -20, 20, -20},
        {"2 crosses 0", {0, 0, 0}, {0, 0, 0}, 2, 1, -2, -1},
        // Type 0's corner 4 is at (2.3425, 0.63, 0.925), corner 1 at (2.3425, -0.63, -0.925).
        // Up at corner 4: tau = (277.5, 0, -702.75): roll toward -20, pitch toward +20.
        {"a strong push up at the front +z corner", {0, 300, 0}, {0, 0, 0}, 0, 0, -4, 2},
        {"at -20 the roll leans no further", {0, 300, 0}, {0, 0, 0}, -20, 0, -20, 2},
        {"from -18 it still steps", {0, 300, 0}, {0, 0, 0}, -18, 0, -22, 2},
        {"down there: the other way", {0, -300, 0}, {0, 0, 0}, 0, 0, 4, -2},
        // tau = (30.7 - 30.7, 2 x 23.425, -2 x 93.7): no roll, pitch toward +20, a yaw of 46.85.
        {"two corners sum", {0, 40, 10}, {0, 40, 10}, 0, 0, 0, 2},
        // tau = (0, 61.625, 37.8): below both thresholds.
        {"sideways forces", {30, 0, 25}, {-30, 0, 25}, 6, 6, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        CarBody& b = gCarBody[0];
        CarDrivetrain& d = gCarDrivetrain[0];
        SetCurrentCar(&b, &d);
        b.nContacts = 2;
        b.anContact[0] = 4;
        b.anContact[1] = 1;
        double tau[3] = {0, 0, 0};
        const int8_t corners[2] = {4, 1};
        const double* forces[2] = {c.f0, c.f1};
        for (int e = 0; e < 2; ++e) {
            const int32_t k = corners[e];
            const double* f = forces[e];
            const double r[3] = {b.avCornerOffset[k][0] / 65536.0, b.avCornerOffset[k][1] / 65536.0,
                                 b.avCornerOffset[k][2] / 65536.0};
            for (int i = 0; i < 3; ++i) b.avCornerSupport[k][i] = static_cast<int32_t>(f[i] * 65536);
            tau[0] += f[1] * r[2] - f[2] * r[1];
            tau[1] += f[2] * r[0] - f[0] * r[2];
            tau[2] += f[0] * r[1] - f[1] * r[0];
        }
        d.nLeanRoll = c.roll;
        d.nLeanPitch = c.pitch;
        IntegrateCar();
        EXPECT_EQ(d.nLeanRoll, c.rollAfter) << tau[0];
        EXPECT_EQ(d.nLeanPitch, c.pitchAfter) << tau[2];
        EXPECT_NEAR(-b.vAngularVelocity[0], std::floor(tau[0]), 1) << tau[0];
        EXPECT_NEAR(-b.vAngularVelocity[1], std::floor(2 * tau[1]), 1) << tau[1];
        EXPECT_NEAR(-b.vAngularVelocity[2], std::floor(tau[2]), 1) << tau[2];
    }
}

// A spin of w radians a tick turns the body by w x 651 / 65536 in 4096ths of a turn, rounded down
// (4096 / 2 pi = 651.9 is taken as 651): 0.5 rad about up gives 325 units (not 326), -0.5 gives
// -326. The turn about up is right-handed: forward (1, 0, 0) goes to (cos a, 0, -sin a).
TEST_F(CarPhysics, SpinBecomesTurnAnglesByTheFactor651) {
    struct Case {
        int32_t spin[3];
        int32_t units; // the turn about the spin's one axis
        int axis;
    } cases[] = {
        {{0, 0x8000, 0}, 325, 1}, {{0, -0x8000, 0}, -326, 1},
        {{0, 0x3000, 0}, 122, 1}, // 0.1875 x 651 = 122.06
        {{0, 0, 0x8000}, 325, 2}, {{0x8000, 0, 0}, 325, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        SetUp();
        CarBody& b = gCarBody[0];
        for (int i = 0; i < 3; ++i) b.vAngularVelocity[i] = c.spin[i];
        const int16_t list[1] = {0};
        StepFullCars(gCarDrivetrain, gCarBody, list, 1);
        ASSERT_EQ(b.nContacts, 0);
        EXPECT_EQ(b.vAngularVelocity[c.axis], c.spin[c.axis]) << "no torque in the air";
        const double a = c.units * 2 * M_PI / 4096, k = std::cos(a), q = std::sin(a);
        // The two rows the axis turns, right-handed: about up forward -> (k, 0, -q); about side
        // forward -> (k, q, 0); about forward up -> (0, k, q).
        const int32_t* row = c.axis == 0 ? b.vUp : b.vForward;
        const double want[3][3] = {{0, k, q}, {k, 0, -q}, {k, q, 0}};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(row[i] / 65536.0, want[c.axis][i], 3e-4) << i;
    }
}

// A car standing on its nose or tail gets a kick of 0.15 about its side: positive when its side row
// points to -x, negative otherwise; the flag and its count clear. A computer car gets it only when
// FULL, a human's car always.
TEST_F(CarPhysics, ACarOnItsEndIsKickedOverBySidePointing) {
    struct Case {
        const char* what;
        int32_t side[3];
        int8_t row;
        int32_t state;
        int32_t kick;
    } cases[] = {
        {"side toward -x", {-One, 0, 0}, -1, FULL, 0x2666},
        {"side toward +x", {One, 0, 0}, -1, FULL, -0x2666},
        {"side level along z", {0, 0, One}, -1, FULL, -0x2666},
        {"a human's car", {-One, 0, 0}, 0, FULL, 0x2666},
        {"a RED computer car is not kicked", {-One, 0, 0}, -1, RED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        CarBody& b = gCarBody[0];
        CarDrivetrain& d = gCarDrivetrain[0];
        // Nose up: forward along y, side as given, up = side x forward.
        const int32_t forward[3] = {0, One, 0};
        std::memcpy(b.vForward, forward, sizeof forward);
        std::memcpy(b.vSide, c.side, sizeof b.vSide);
        VecCross(b.vUp, c.side, forward);
        for (int k = 0; k < 3; ++k)
            b.Matrix[k] = b.vForward[k], b.Matrix[4 + k] = b.vUp[k], b.Matrix[8 + k] = b.vSide[k];
        UpdateCarCorners(&b);
        gDriverRecord[0].nPlayerRow = c.row;
        b.State = c.state;
        d.bOnEnd = 1;
        d.nOnEndTicks = 30;
        SetRaceCars(1);
        StepCarPhysics();
        EXPECT_EQ(b.vAngularVelocity[2], c.kick);
        EXPECT_EQ(d.bOnEnd, c.kick ? 0 : 1);
        EXPECT_EQ(d.nOnEndTicks, c.kick ? 0 : 30);
    }
}

TEST_F(CarPhysics, TheRollBackAssistTurnsAHumanCarUpright) {
    CarBody& b = gCarBody[0];
    CarDrivetrain& d = gCarDrivetrain[0];
    gDriverRecord[0].nPlayerRow = 0;
    d.bOnSide = 1;
    d.nOnSideTicks = 30;
    b.vGroundUp[1] = 0x4000; // lying well over
    b.vSide[1] = -One;       // its side row points down
    StepCarPhysics();
    EXPECT_EQ(d.bOnSide, 0);
    EXPECT_EQ(d.nOnSideTicks, 0);
    EXPECT_EQ(d.bRighting, 1);
    EXPECT_EQ(b.vAngularVelocity[0], -0xCCC);
    b.vGroundUp[1] = 0xB334; // upright enough: the assist ends
    StepCarPhysics();
    EXPECT_EQ(d.bRighting, 0);
}

} // namespace

// The reduced step of RED cars and the settling of wrecks, on flat ground with no surface bound.
#include "game/race/car/reducedstep.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/state/racestate.h"
#include "game/engine/render/scenenode.h"
#include "game/race/state/drivers.h"
#include "game/race/track/surface.h"
#include "tools/makedisc/circuitwriter.h"

namespace {

constexpr int32_t One = 0x10000;

struct ReducedStep : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        saved = *gpGameInfo;
        gpGameInfo->nGameMode = SINGLE_RACE;
        SetAllCarPlayers(-1);
        SetPlayerCar(0, 15);
        gDriverRecord[0].Control = COMPUTER;
        SetFrameStep(One, gFrameClock.deltaInverse);
        const int32_t at[3] = {0, 0, 0};
        SetUpCarPhysics(&b, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0, at, 0);
        b.nCarIndex = 0;
        SetRows(b, {One, 0, 0}, {0, One, 0}, {0, 0, One});
        d.Steering = d.Power = d.BrakeKind = ANALOG;
        d.nGearbox = GEARBOX_MANUAL;
    }
    void TearDown() override {
        *gpGameInfo = saved;
        SetAllCarPlayers(0);
        SetPlayerCar(0, 0);
        gDriverRecord[0] = DriverRecord{};
    }
    struct V3 {
        int32_t x, y, z;
    };
    static void SetRows(CarBody& body, V3 f, V3 u, V3 s) {
        const V3 rows[3] = {f, u, s};
        int32_t* out[3] = {body.vForward, body.vUp, body.vSide};
        for (int32_t r = 0; r < 3; ++r) {
            out[r][0] = rows[r].x, out[r][1] = rows[r].y, out[r][2] = rows[r].z;
            std::memcpy(&body.Matrix[4 * r], out[r], 3 * sizeof(int32_t));
        }
        UpdateCarCorners(&body);
    }
    GameInfo saved;
    CarBody b{};
    CarDrivetrain d{};
};

TEST_F(ReducedStep, OneWheelSpeedFollowsTheTorquesThroughTheGear) {
    // w = 4 nSpeed; F from the torques, less 0.018 nSpeed, through the ratio and x 1.0667; dw = F / 4
    // held to 0.64; reverse and forward gears never roll the wrong way; sixth caps at 9.52.
    struct Row {
        int32_t gear, speed, power, accel, brake, wheel;
        const char* what;
    };
    const Row rows[] = {
        {0, One, 0x68F5, One, 0, 4 * One, "neutral coasts"},
        {1, 0, 0x68F5, One, 0, 0x9D0, "drive in first"},
        {3, One, 0x6000, 0x8000, 0, 0x400AB, "drive in third"},
        {1, 0, 0x68F5, 0, 0, 0, "coasting drag at rest stays at rest"},
        {1, One, 0x68F5, 0, 256 * One, 4 * One - 0xA3D7, "hard braking held to 0.64"},
        {7, 0, 0x68F5, One, 0, -0xA50, "reverse rolls backwards"},
        {6, 0x26100, 0x640000, One, 0, 0x9851E, "sixth stops at 9.52"},
    };
    d.nBrakePower = One;
    for (const Row& r : rows) {
        d.Gear = static_cast<int8_t>(r.gear);
        b.nSpeed = r.speed;
        d.nPower = r.power;
        d.Accel = r.accel;
        d.Brake = r.brake;
        StepReducedCar(&d, &b);
        EXPECT_EQ(d.anWheelSpin[0], r.wheel) << r.what;
        EXPECT_EQ(d.anWheelSpin[3], r.wheel) << r.what;
        EXPECT_EQ(b.nSpeed, r.wheel >> 2) << r.what;
        EXPECT_EQ(d.nRevs, MulFixed(r.wheel, d.anRatio[r.gear])) << r.what;
    }
}

TEST_F(ReducedStep, AWheelStepNeverExceedsPointSixFour) {
    d.Gear = 1;
    d.nPower = 0x7FFFFFFF;
    d.Accel = One;
    int32_t last = 0;
    for (int32_t tick = 0; tick < 6; ++tick) {
        StepReducedCar(&d, &b);
        // The wheel speed comes back from nSpeed, losing its low two bits each tick.
        EXPECT_EQ(d.anWheelSpin[0], (last & ~3) + 0xA3D7) << tick;
        last = d.anWheelSpin[0];
    }
    EXPECT_EQ(d.nRevs, MulFixed(last, d.anRatio[1]));
}

TEST_F(ReducedStep, TheCarMovesHalfAlongTheBodyAndHalfAlongTheWheels) {
    d.Gear = 0;
    b.nSpeed = 2 * One;
    const int32_t before = b.avCorner[5][2];
    StepReducedCar(&d, &b);
    EXPECT_EQ(b.vVelocity[0], 2 * One);
    EXPECT_EQ(b.vPosition[0], 2 * One);
    EXPECT_EQ(b.avCorner[5][2], before);
    EXPECT_EQ(b.vPrevPosition[0], 0);

    // The wheels a quarter turn to the right (lock 1024, full right): half the speed goes along -z.
    d.nSteerLock = 1024;
    d.Right = One;
    b.vPosition[0] = 0;
    StepReducedCar(&d, &b);
    EXPECT_EQ(d.nSteerAngle, 1024);
    EXPECT_EQ(b.vVelocity[0], One);
    EXPECT_EQ(b.vVelocity[2], -One);
    EXPECT_EQ(b.vPosition[2], -One);
    EXPECT_GT(d.vRedHeading[0], 0);
    EXPECT_LT(d.vRedHeading[2], 0);
    EXPECT_GT(d.vRedHeading[0], -d.vRedHeading[2]);
}

TEST_F(ReducedStep, SettlingPutsTheCarOnTheGroundTurnedToItsHeading) {
    b.vPosition[1] = 3 * One;
    d.vRedHeading[0] = 0, d.vRedHeading[1] = 0, d.vRedHeading[2] = One;
    SettleReducedCar(&d, &b);
    EXPECT_EQ(b.vPosition[1], b.nHalfHeight);
    const int32_t forward[3] = {0, 0, One}, up[3] = {0, One, 0}, side[3] = {-One, 0, 0};
    // Normalised through the square-root table: within a few units of 1.0.
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(b.vForward[k], forward[k], 16) << k;
        EXPECT_EQ(b.vUp[k], up[k]) << k;
        EXPECT_NEAR(b.vSide[k], side[k], 16) << k;
        EXPECT_EQ(b.Matrix[k], b.vForward[k]) << k;
        EXPECT_EQ(b.Matrix[8 + k], b.vSide[k]) << k;
    }
    EXPECT_EQ(b.avCorner[0][1], 0); // the wheels on the ground
    EXPECT_EQ(d.abySurface[0], SURFACE_ROAD);
}

TEST_F(ReducedStep, ShadedGroundDimsTheCarAndAKerbKeepsTheNormal) {
    // Shaded road flat at 2 for x 0-8, then an unshaded kerb rising 0.5 along x up to x 16.
    std::vector<Point3> v;
    std::vector<std::array<uint16_t, 4>> t;
    auto quad = [&](double x0, double x1, double y0, double y1, uint16_t code) {
        const uint16_t a = uint16_t(v.size());
        v.push_back({int32_t(x0 * One), int32_t(y0 * One), 0});
        v.push_back({int32_t(x0 * One), int32_t(y0 * One), 8 * One});
        v.push_back({int32_t(x1 * One), int32_t(y1 * One), 0});
        v.push_back({int32_t(x1 * One), int32_t(y1 * One), 8 * One});
        t.push_back({a, uint16_t(a + 1), uint16_t(a + 2), code});
        t.push_back({uint16_t(a + 3), uint16_t(a + 2), uint16_t(a + 1), code});
    };
    quad(0, 8, 2, 2, 0x80);
    quad(8, 16, 2, 6, SURFACE_KERB);
    const std::vector<uint8_t> item = EncodeCollisionSurface(BuildSurfaceImage(0, 0, 1, 1, v, t, 64));
    ASSERT_EQ(ReadCollisionSurface(item.data(), item.size()), nullptr);
    SceneNode root{};
    b.pRootNode = &root;
    d.vRedHeading[0] = One, d.vRedHeading[1] = 0, d.vRedHeading[2] = 0;

    struct Row {
        int32_t x, height, light;
        uint8_t surface;
    };
    const Row rows[] = {{4 * One, 2 * One, 15, SURFACE_ROAD}, {12 * One, 4 * One, 255, SURFACE_KERB}};
    for (const Row& r : rows) {
        b.vPosition[0] = r.x;
        b.vPosition[2] = 4 * One;
        SettleReducedCar(&d, &b);
        EXPECT_NEAR(b.vPosition[1], r.height + b.nHalfHeight, 8) << r.x;
        EXPECT_EQ(root.byLightLevel, r.light) << r.x;
        EXPECT_EQ(d.abySurface[0], r.surface) << r.x;
        EXPECT_EQ(b.vGroundNormal[0], 0) << r.x; // the flat road's normal, kept on the kerb's slope
        EXPECT_NEAR(b.vGroundNormal[1], One, 16) << r.x;
    }
    FreeCollisionSurface();
}

TEST_F(ReducedStep, AWreckRestsOnItsRoofOrItsSide) {
    // On the roof: the centre half the height up, the roof rows flipped.
    b.vPosition[1] = 5 * One;
    b.vVelocity[0] = One;
    d.anWheelSpin[2] = One;
    d.bUpsideDown = 1;
    SettleCrashedCar(&d, &b);
    EXPECT_EQ(b.vPosition[1], b.nHalfHeight);
    EXPECT_EQ(b.vVelocity[0], 0);
    EXPECT_EQ(d.anWheelSpin[2], 0);
    EXPECT_EQ(b.vUp[1], -One);
    EXPECT_NEAR(b.vSide[2], -One, 16);
    EXPECT_EQ(b.avCorner[4][1], 0); // the roof corners on the ground

    // On the side with +z up: centre half the width up, the upper side's corners 0.8 lower.
    SetRows(b, {One, 0, 0}, {0, 0, -One}, {0, One, 0});
    b.vPosition[1] = 5 * One;
    d.bUpsideDown = 0;
    d.bOnSide = 1;
    SettleCrashedCar(&d, &b);
    EXPECT_EQ(b.vPosition[1], b.nHalfWidth);
    EXPECT_EQ(b.vSide[1], One);
    EXPECT_NEAR(b.vUp[2], -One, 16);
    EXPECT_EQ(b.avCorner[1][1], 0);
    EXPECT_EQ(b.avCorner[0][1], 2 * b.nHalfWidth - MulFixed(One, 0xCCCC));
    EXPECT_EQ(b.avCorner[6][1], 2 * b.nHalfWidth - MulFixed(One, 0xCCCC));
    EXPECT_EQ(b.avCorner[7][1], 0);
}

} // namespace

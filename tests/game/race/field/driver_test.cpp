// The computer drivers: the braking-distance table and its lookups, the target decisions against the
// car ahead on a straight, and the controls a driver's state gives its car.
#include "game/race/field/driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/race/track/aibin.h"
#include "game/race/track/ailine.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/race/track/testing.h"
#include "platform/extensions.h"
#include "tests/game/race/fixtures/race_state.h"

namespace {

constexpr int32_t One = 0x10000;

double Units(int32_t v) {
    return v / 65536.0;
}

TEST(BrakingTable, KnotsAndSampleEntries) {
    BuildBrakingTable();
    struct Entry {
        int32_t index;
        double distance;
    } entries[] = {{0, 0}, {20, 6.168}, {50, 15.42}, {70, 30.584}, {120, 79.058}, {236, 237.100}};
    for (const Entry& e : entries) EXPECT_NEAR(Units(gBrakingTable[e.index]), e.distance, 0.001) << e.index;
}

TEST(BrakingTable, DistancesKeepBothIndexesInsideTheTable) {
    BuildBrakingTable();
    struct Case {
        const char* what;
        int32_t from, to; // 16.16 speeds
        int32_t expected;
    } cases[] = {
        {"100 to 60", 100 * One, 60 * One, gBrakingTable[120] - gBrakingTable[60]},
        {"150 to 100", 150 * One, 100 * One, gBrakingTable[170] - gBrakingTable[100]},
        {"standing", 0, 0, gBrakingTable[20]},
        {"from 220 and more", 300 * One, 100 * One, gBrakingTable[236] - gBrakingTable[100]},
        {"to beyond the table", 100 * One, 400 * One, gBrakingTable[236] - gBrakingTable[120]},
        {"from far below zero", -50 * One, 10 * One, gBrakingTable[10]},
        {"to below zero", 0, -5 * One, gBrakingTable[20]},
    };
    for (const Case& c : cases) EXPECT_EQ(BrakingDistance(c.from, c.to), c.expected) << c.what;
    EXPECT_NEAR(Units(BrakingDistance(100 * One, 60 * One)), 56.06, 0.01);
    EXPECT_NEAR(Units(BrakingDistance(150 * One, 100 * One)), 98.8, 0.05);
}

// Two cars on a straight heading +x (left is +z): the driver at x = 0 and the car ahead at x = 10,
// each 4 long and 2 wide, and an AI line whose sections lie every 10 units along z = 0 with the
// overtaking line 3 to the right.
struct Decisions : RaceState {
    void SetUp() override {
        RaceState::SetUp();
        BuildBrakingTable();
        SetAiLineCount(60);
        for (int32_t s = 0; s < gBoundLines.aiLineCount; ++s) {
            AiLinePoint& p = LinesToEdit().aiLine[s];
            p = AiLinePoint{};
            const int32_t x = (s * 10 - 300) * One;
            p.vLeftPoint[0] = p.vBestPoint[0] = p.vOverPoint[0] = p.vRightPoint[0] = x;
            p.vLeftPoint[2] = 7 * One, p.vOverPoint[2] = -3 * One, p.vRightPoint[2] = -7 * One;
            p.nBestSpeed = 150, p.nOverSpeed = 160;
        }
        // Nowhere held at its speed, whatever line an earlier case edited or read: a held section
        // lets a car over its target run on unbraked.
        std::memset(LinesToEdit().holdSpeed, 0, sizeof gBoundLines.holdSpeed);
        LineUp(2);
        SetRaceCars(2);
        SetStartPeriod(0);
        SetCarsReleased(1);
        SetQualifyingSession(0);
        AiDriverEntry driver{};
        driver.nThrottle = One;
        for (int32_t car = 0; car < kAiBlockDrivers; ++car) SetAiDriver(car, driver);
        SetAiSpeedBias(0);
        const int32_t gains[4] = {One, 20971, 42598, 17694};
        int32_t steer[4];
        for (int k = 0; k < 4; ++k) steer[k] = DivFixed(gains[k], 55 * One);
        SetSteerGains(steer);
        Place(1, 0, 0); // the driver
        Place(0, 10, 0);
        me().Control = ahead().Control = COMPUTER;
        me().bDecisionTick = 1;
        me().Target = HEAD_BEST;
        ahead().NextLine = 32; // x = 20, outside the start lanes
    }
    void TearDown() override {
        SetAiLineCount(0);
        RaceState::TearDown();
    }
    static DriverRecord& me() { return gDriverRecord[1]; }
    static DriverRecord& ahead() { return gDriverRecord[0]; }
    static void Place(int32_t car, double x, double z) {
        CarBody& b = gCarBody[car];
        b.vPosition[0] = int32_t(x * One), b.vPosition[2] = int32_t(z * One);
        b.vForward[0] = One;
        const double corner[4][2] = {{2, 1}, {2, -1}, {-2, 1}, {-2, -1}}; // even ones on the left
        for (int c = 0; c < 4; ++c) {
            b.avCorner[c][0] = int32_t((x + corner[c][0]) * One);
            b.avCorner[c][2] = int32_t((z + corner[c][1]) * One);
        }
    }
};

TEST_F(Decisions, TheTargetFollowsTheCarAhead) {
    struct Case {
        const char* what;
        double aheadZ; // the car ahead's place across the road
        int32_t speed; // the driver's
        int32_t aheadSpeed;
        int32_t gap, brakingGap;
        int32_t startPeriod;
        int32_t aheadOff, aheadFollowing;
        uint8_t target;
        int32_t overtaking, blocked, following;
    } cases[] = {
        {"the car ahead is off the road", 0, 100, 60, 20, 40, 0, 1, 0, HEAD_BEST, 0, 0, 0},
        {"far enough ahead", 0, 100, 90, 60, 40, 0, 0, 0, HEAD_OVER, 0, 0, 0},
        {"close but not faster", 0, 100, 98, 20, 40, 0, 0, 0, HEAD_BEST, 0, 0, 0},
        {"the racing line is clear on the right", 4, 100, 80, 20, 40, 0, 0, 0, HEAD_BEST, 1, 0, 0},
        {"blocked behind a fast car", 0, 100, 80, 20, 40, 0, 0, 0, HEAD_OVER, 0, 1, 0},
        {"a slow car is passed on the left", 0, 100, 60, 20, 40, 0, 0, 0, HEAD_LPAST, 1, 0, 0},
        {"held up behind a crawling car", 0, 100, 40, 20, 40, 0, 0, 0, HEAD_LPAST, 1, 0, 1},
        {"no pass side in the start period", 0, 100, 60, 20, 40, 300, 0, 0, HEAD_OVER, 1, 0, 0},
        {"a queue is joined", 0, 100, 60, 20, 40, 0, 0, 1, HEAD_LPAST, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(0, 10, c.aheadZ);
        me().Target = HEAD_OVER;
        me().bOvertaking = 0;
        me().Speed = c.speed * One;
        ahead().Speed = c.aheadSpeed * One;
        me().Dist2NextCar = c.gap * One;
        ahead().bOffLeft = c.aheadOff;
        ahead().bFollowing = c.aheadFollowing;
        ahead().nFollowedCar = 0;
        me().DistRoundTrack = 0, ahead().DistRoundTrack = 10 * One;
        SetStartPeriod(c.startPeriod);
        const uint8_t t = DecideTarget(&me(), &gCarBody[1], &ahead(), c.brakingGap * One);
        EXPECT_EQ(t, c.target);
        EXPECT_EQ(me().bOvertaking, c.overtaking);
        EXPECT_EQ(me().bBlocked, c.blocked);
        EXPECT_EQ(me().bFollowing, c.following);
    }
}

// A pass under way goes on while the car is still faster, the car it passes is still the one ahead
// and the line it is on stays clear past it; it ends on any of these, and at once for a car beyond
// that is a human's or a capped car over 60.
TEST_F(Decisions, AnOvertakeGoesOnWhileItsLineStaysClear) {
    struct Case {
        const char* what;
        double aheadZ;
        uint8_t target;
        int32_t aheadSpeed, passing, qualifying, aheadFollowing, gap;
        uint8_t answer;
        int32_t overtaking;
    } cases[] = {
        {"on the racing line, clear past it", 4, HEAD_BEST, 80, 0, 0, 0, 20, HEAD_BEST, 1},
        {"on the racing line, the car ahead on it", 0, HEAD_BEST, 80, 0, 0, 0, 20, HEAD_BEST, 0},
        {"on the overtaking line, the car ahead across it", 0, HEAD_OVER, 80, 0, 0, 0, 20, HEAD_BEST, 0},
        {"no longer faster", 4, HEAD_BEST, 97, 0, 0, 0, 20, HEAD_BEST, 0},
        {"another car came between", 4, HEAD_BEST, 80, 3, 0, 0, 20, HEAD_BEST, 0},
        {"a capped car over 60 in qualifying", 4, HEAD_OVER, 80, 0, 1, 0, 20, HEAD_BEST, 0},
        {"the car ahead joined a queue: decided anew, far enough to keep the target", 4, HEAD_OVER, 80, 0, 0,
         1, 60, HEAD_OVER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(0, 10, c.aheadZ);
        me().Target = c.target;
        me().bOvertaking = 1;
        me().nPassingCar = static_cast<int8_t>(c.passing);
        me().LastCar = 2; // a third car behind, driven by the computer
        gDriverRecord[2] = DriverRecord{};
        me().Speed = 100 * One;
        ahead().Speed = c.aheadSpeed * One;
        ahead().bFollowing = c.aheadFollowing;
        me().Dist2NextCar = c.gap * One;
        SetQualifyingSession(c.qualifying);
        EXPECT_EQ(DecideTarget(&me(), &gCarBody[1], &ahead(), 40 * One), c.answer);
        EXPECT_EQ(me().bOvertaking, c.overtaking);
    }
    SetQualifyingSession(0);
}

// The brake for the car ahead, rule by rule, with limit = its speed + the larger of 5 % of it and 4.0.
TEST_F(Decisions, TheBrakeForTheCarAhead) {
    struct Case {
        const char* what;
        int32_t speed, aheadSpeed; // whole units
        double gap;
        int32_t brakingGap;
        uint8_t target;
        std::function<void()> more;
        int32_t brake;
        uint8_t targetAfter;
    } cases[] = {
        {"a human's car just ahead, within 17 at 60", 60, 59, 16, 10, HEAD_BEST,
         [] { ahead().Control = HUMAN, ahead().Dist2NextCar = 20 * One, me().bOvertaking = 1; }, 1,
         HEAD_BEST},
        {"the same at 18: not above its limit of 63", 60, 59, 18, 10, HEAD_BEST,
         [] { ahead().Control = HUMAN, ahead().Dist2NextCar = 20 * One; }, 0, HEAD_BEST},
        {"the car ahead off the track", 120, 40, 3, 10, HEAD_BEST, [] { ahead().bOffLeft = 1; }, 0,
         HEAD_BEST},
        {"touching it at 81", 81, 81, 40, 10, HEAD_BEST, [] { me().bTouchAhead = 1; }, 1, HEAD_BEST},
        {"touching it at 80: within its limit", 80, 80, 40, 10, HEAD_BEST, [] { me().bTouchAhead = 1; }, 0,
         HEAD_BEST},
        {"a capped computer car within 15 in qualifying", 21, 30, 14, 10, HEAD_BEST,
         [] { SetQualifyingSession(1); }, 1, HEAD_BEST},
        {"a player's car is not capped", 21, 30, 14, 10, HEAD_BEST,
         [] { SetQualifyingSession(1), me().nPlayerRow = 0; }, 0, HEAD_BEST},
        {"on the tail of a queue at speed", 100, 95, 6.4, 10, HEAD_BEST, [] { ahead().bFollowing = 1; }, 1,
         HEAD_BEST},
        {"on its tail at speed, within its limit: over to the overtaking line", 100, 99, 6.4, 2, HEAD_BEST,
         nullptr, 0, HEAD_OVER},
        {"on its tail above its limit of 103.95", 110, 99, 6.4, 2, HEAD_BEST, nullptr, 1, HEAD_OVER},
        {"on its tail while it passes another: the line stays", 100, 99, 6.4, 2, HEAD_BEST,
         [] { ahead().Target = HEAD_LPAST; }, 0, HEAD_BEST},
        {"behind a queue within 15 at speed", 100, 95, 14, 2, HEAD_BEST, [] { ahead().bFollowing = 1; }, 1,
         HEAD_BEST},
        {"blocked, above its limit, far off", 60, 40, 50, 10, HEAD_BEST, [] { me().bBlocked = 1; }, 1,
         HEAD_BEST},
        {"above its limit beyond the braking gap and 5.0", 60, 40, 12, 10, HEAD_BEST, nullptr, 0, HEAD_BEST},
        {"heading left within the gap at 50", 50, 30, 8, 10, HEAD_LEFT, nullptr, 1, HEAD_LEFT},
        {"heading right within the gap at 39", 39, 30, 8, 10, HEAD_RIGHT, nullptr, 0, HEAD_RIGHT},
        {"on a line within the gap", 50, 30, 8, 10, HEAD_OVER, nullptr, 1, HEAD_OVER},
        {"on a line within the gap, overtaking", 50, 30, 8, 10, HEAD_BEST, [] { me().bOvertaking = 1; }, 0,
         HEAD_BEST},
        {"passing at 30, within 5.0", 30, 20, 4, 2, HEAD_LPAST, nullptr, 1, HEAD_LPAST},
        {"passing at 29", 29, 20, 4, 2, HEAD_RPAST, nullptr, 0, HEAD_RPAST},
        {"following, faster than it", 50, 30, 8, 10, HEAD_FOLLOW, nullptr, 1, HEAD_FOLLOW},
        {"in the start period touching at 100 counts for nothing", 100, 99, 40, 10, HEAD_BEST,
         [] { me().bTouchAhead = 1, SetStartPeriod(100); }, 0, HEAD_BEST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        me() = DriverRecord{}, ahead() = DriverRecord{};
        me().nPlayerRow = ahead().nPlayerRow = -1;
        me().Control = ahead().Control = COMPUTER;
        ahead().Dist2NextCar = 100 * One;
        ahead().Target = HEAD_BEST;
        me().Target = c.target;
        me().Speed = c.speed * One;
        ahead().Speed = c.aheadSpeed * One;
        me().Dist2NextCar = int32_t(c.gap * One);
        SetQualifyingSession(0);
        SetStartPeriod(0);
        if (c.more) c.more();
        EXPECT_EQ(ShouldBrakeForCar(&me(), &ahead(), c.brakingGap * One), c.brake);
        EXPECT_EQ(me().Target, c.targetAfter);
        if (ahead().Control == HUMAN) {
            EXPECT_EQ(me().bOvertaking, 0) << "a pass behind a human ends";
        }
    }
    SetQualifyingSession(0);
    SetStartPeriod(0);
}

TEST_F(Decisions, ComputerControls) {
    CarDrivetrain& d = gCarDrivetrain[1];
    CarBody& body = gCarBody[1];
    DriverRecord& r = me();
    r.NextLine = 30;
    r.TargetSpeed = 100 * One;
    r.nAdjDist = 30 * One;
    // The launch delay holds the car on the brake, lamp off.
    r.nLaunchDelay = 12;
    body.bBrakeLamp = 1;
    for (int tick = 0; tick < 12; ++tick) {
        DriveComputerCar(&d, &body, &r);
        ASSERT_EQ(d.Brake, One) << tick;
        ASSERT_EQ(d.Accel, 0);
        ASSERT_EQ(body.bBrakeLamp, 0);
    }
    DriveComputerCar(&d, &body, &r);
    EXPECT_EQ(d.Brake, 0) << "off the brake after twelve ticks";

    struct Speed {
        const char* what;
        int32_t pit;
        int32_t speed; // 16.16
        int32_t adjDist;
        int32_t accel, brake;
    } speeds[] = {
        {"pit lane at 110", 1, 110 * One, 30 * One, 0xCCC, 0},
        {"pit lane at 80", 1, 80 * One, 30 * One, 20 * 0xCCC, 0}, // 20 x 0.05
        {"pit lane at 99.9", 1, 0x63E666, 30 * One, 0xCCC, 0},
        {"pit lane above 120", 1, 125 * One, 30 * One, 0, One},
        {"150 toward 100, further than the braking distance", 0, 150 * One, 99 * One, One, 0},
        {"150 toward 100, within it", 0, 150 * One, 98 * One, 0, One},
    };
    for (const Speed& s : speeds) {
        r.bInPitLane = s.pit;
        r.Speed = s.speed;
        r.nAdjDist = s.adjDist;
        r.BestAngle = 0;
        DriverInputs out{};
        ControlSpeed(&out, &d, &body, &r);
        EXPECT_EQ(out.Accel, s.accel) << s.what;
        EXPECT_EQ(out.Brake, s.brake) << s.what;
    }
    r.bInPitLane = 0;

    // Ten units to the left at 50 outside the near zone: the fine gain of 0.32 / 55 per degree.
    r.Speed = 50 * One, r.nAdjDist = 30 * One, r.BestAngle = 10, r.Target = HEAD_BEST;
    DriverInputs out{};
    ControlSteering(&out, &d, &body, &r);
    EXPECT_NEAR(Units(out.Left), 0.0051, 0.0001);
    EXPECT_EQ(out.Right, 0);

    // Reversing locks the wheel by the angle, and keeps a lock already on.
    r.Reversing = 1;
    struct Lock {
        int16_t angle;
        int32_t right;
    } locks[] = {{0, 0}, {1, 1}, {1990, 1}, {1991, 0}, {-5, 0}};
    for (const Lock& l : locks) {
        d.Left = d.Right = 0;
        r.BestAngle = l.angle;
        ControlSteering(&out, &d, &body, &r);
        EXPECT_EQ(out.Right, l.right ? One : 0) << l.angle;
        EXPECT_EQ(out.Left, l.right ? 0 : One) << l.angle;
    }
    d.Left = One, d.Right = 0, r.BestAngle = 100;
    ControlSteering(&out, &d, &body, &r);
    EXPECT_EQ(out.Left, One);
    r.Reversing = 0;

    // A full brake while turning hard at speed becomes no brake at all.
    r.bBrakeForCar = 1;
    r.Speed = 80 * One, r.nAdjDist = 30 * One, r.BestAngle = 300; // about 26 degrees: Left well over 0.25
    DriveComputerCar(&d, &body, &r);
    EXPECT_GT(d.Left, 0x3333);
    EXPECT_EQ(d.Brake, 0);
    r.BestAngle = 0;
    DriveComputerCar(&d, &body, &r);
    EXPECT_EQ(d.Brake, One) << "straight ahead the brake stays";
}

// Off the track (an edge flag set) a driver looks at the car behind it, k: touching the car ahead it
// brakes fully; it may go when the gap to k exceeds half k's speed, or k is faster than 30.0, or
// (not reversing) it is itself faster than 40.0; otherwise, with k on the track, it waits on the
// brake. A reversing driver that may go backs out on its throttle alone; one not reversing drives on
// as usual (here: the throttle, and the brake when over the target within the braking distance).
TEST_F(Decisions, OffTheTrackADriverWaitsForTheCarBehind) {
    CarDrivetrain& d = gCarDrivetrain[1];
    CarBody& body = gCarBody[1];
    DriverRecord& r = me();
    DriverRecord& k = ahead(); // car 0 is also the car behind: two cars on a ring
    ASSERT_EQ(r.LastCar, 0);
    AiDriverEntry driver = gAiBin.drivers[0];
    driver.nThrottle = 0x8000;
    SetAiDriver(0, driver);
    r.nAiEntry = 0;
    struct Case {
        const char* what;
        int32_t touch, reversing, kOff;
        double gap, kSpeed, speed, target;
        int32_t accel, brake;
    } cases[] = {
        {"touching the car ahead", 1, 0, 0, 50, 50, 50, 100, 0, One},
        {"k near and slow, itself slow: wait", 0, 0, 0, 5, 20, 30, 100, 0, One},
        {"gap just over half k's speed: go", 0, 0, 0, 10.01, 20, 30, 100, 0x8000, 0},
        {"gap exactly half: wait", 0, 0, 0, 10, 20, 30, 100, 0, One},
        {"k faster than 30: go", 0, 0, 0, 5, 30.01, 30, 100, 0x8000, 0},
        {"itself faster than 40: go", 0, 0, 0, 5, 20, 40.01, 100, 0x8000, 0},
        {"k off the track as well: drives on", 0, 0, 1, 5, 20, 30, 100, 0x8000, 0},
        {"reversing: its own speed does not count", 0, 1, 0, 5, 20, 40.01, 100, 0, One},
        {"reversing and free to go: throttle only, even over the target", 0, 1, 0, 12, 20, 50, 20, 0x8000, 0},
        {"not reversing, free, over the target: it brakes", 0, 0, 0, 12, 20, 50, 20, 0, One},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.bOffLeft = 1;
        r.bTouchAhead = c.touch;
        r.Reversing = c.reversing;
        k.bOffLeft = c.kOff;
        k.bOffRight = 0;
        r.DistRoundTrack = 500 * One;
        k.DistRoundTrack = 500 * One - int32_t(c.gap * One);
        k.Speed = int32_t(c.kSpeed * One);
        r.Speed = int32_t(c.speed * One);
        r.TargetSpeed = int32_t(c.target * One);
        r.nAdjDist = 0; // on the braking point of any lower target
        DriverInputs out{};
        ControlSpeed(&out, &d, &body, &r);
        EXPECT_EQ(out.Accel, c.accel);
        EXPECT_EQ(out.Brake, c.brake);
    }
}

// The championship finale's parade: the driver of entry 0 brakes while car 0 is within 15.0 of car 1
// ahead of it, the driver of entry 1 while car 0 is more than 45.0 from the car ahead; any driver
// above 90.0 brakes, above 70.0 holds 0.05 of throttle, and below cruises toward 70.0 with 0.05 of
// throttle a unit of speed short, from 0.05 up to 1.0.
TEST_F(Decisions, TheFinaleParadeKeepsTheFirstTwoCarsTogether) {
    CarDrivetrain& d = gCarDrivetrain[1];
    CarBody& body = gCarBody[1];
    DriverRecord& r = me();
    DriverRecord& first = ahead();
    gpGameInfo->ChampInfo.nState = CHAMP_FINALE;
    struct Case {
        const char* what;
        int8_t entry, firstNext;
        double gap, speed;
        int32_t accel, brake;
    } cases[] = {
        {"entry 0, car 0 close behind car 1", 0, 1, 14.9, 50, 0, One},
        {"entry 0, car 0 close behind another car", 0, 0, 14.9, 50, 20 * 0xCCC, 0}, // 20 short
        {"entry 0, car 0 15.0 away", 0, 1, 15, 60, 10 * 0xCCC, 0},                  // 10 short: 0.5
        {"entry 1, car 0 far ahead of its follower", 1, 1, 45.1, 50, 0, One},
        {"entry 1 at 45.0", 1, 1, 45, 69, 0xCCC, 0}, // 1 short: 0.05
        {"above 90.0", 2, 1, 30, 90.1, 0, One},
        {"above 70.0", 2, 1, 30, 70.1, 0xCCC, 0},
        {"at 69.99: the least throttle", 2, 1, 30, 69.99, 0xCCC, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.nAiEntry = c.entry;
        first.NextCar = c.firstNext;
        first.Dist2NextCar = int32_t(c.gap * One);
        r.Speed = int32_t(c.speed * One);
        DriverInputs out{};
        ControlSpeed(&out, &d, &body, &r);
        EXPECT_EQ(out.Accel, c.accel);
        EXPECT_EQ(out.Brake, c.brake);
    }
    gpGameInfo->ChampInfo.nState = RACE_ON;
}

// The speed biases: below 230.0 the target grows by target x (bias - the race's bias), the bias
// being the entry's overtaking or other RED bias for a RED car and the driver's BRAKE_OVER for a
// FULL one. Ten over a target of 100.0 with any braking distance reached, a bias of +0.2 (target
// 120.0) lets the car drive on while +0.05 (105.0) or none makes it brake; at 230.0 no bias counts.
TEST_F(Decisions, RedAndFullCarsTakeTheirOwnSpeedBiases) {
    CarDrivetrain& d = gCarDrivetrain[1];
    CarBody& body = gCarBody[1];
    DriverRecord& r = me();
    r.nAiEntry = 0;
    struct Case {
        const char* what;
        int32_t state, overtaking;
        double overBias, redBias, brakeOver, raceBias, target;
        bool brakes;
    } cases[] = {
        {"RED, not overtaking: the RED bias", RED, 0, 0, 0.2, 0, 0, 100, false},
        {"RED, overtaking: the overtaking bias", RED, 1, 0.2, 0, 0, 0, 100, false},
        {"RED, overtaking, the other bias does not count", RED, 1, 0, 0.2, 0, 0, 100, true},
        {"FULL: BRAKE_OVER", FULL, 0, 0.2, 0.2, 0.2, 0, 100, false},
        {"FULL without BRAKE_OVER: the RED biases do not count", FULL, 0, 0.2, 0.2, 0, 0, 100, true},
        {"the race's bias is taken off", RED, 0, 0, 0.2, 0, 0.15, 100, true}, // 105.0
        {"from 230.0 on no bias", RED, 0, 0, 0.2, 0, 0, 230, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        body.State = c.state;
        r.bOvertaking = c.overtaking;
        AiDriverEntry driver = gAiBin.drivers[0];
        driver.nOvertakeBias = int32_t(c.overBias * One);
        driver.nRedBias = int32_t(c.redBias * One);
        SetAiDriver(0, driver);
        r.BRAKE_OVER = int32_t(c.brakeOver * One);
        SetAiSpeedBias(int32_t(c.raceBias * One));
        r.TargetSpeed = r.nOverSpeed = int32_t(c.target * One);
        r.Speed = int32_t((c.target + (c.target < 230 ? 10 : 1)) * One);
        r.nAdjDist = -1; // nearer than any braking distance
        DriverInputs out{};
        ControlSpeed(&out, &d, &body, &r);
        EXPECT_EQ(out.Brake, c.brakes ? One : 0);
    }
    SetAiSpeedBias(0);
    body.State = FULL;
}

// The fine band of the steering: within it the driver turns at the fine gain (0.32 / 55 a degree for
// a FULL car, 0.27 / 55 otherwise), outside it at the coarse one (1 / 55, 0.65 / 55). Its width in
// angle units: near the target (nAdjDist below 20.0) 4 below speed 60, 22 below 100, 28 below 150,
// then 22 when braking for a car and 45 when not; farther away 45. Each band is tried one unit
// inside (fine) and at its edge (coarse), to the left and to the right.
TEST_F(Decisions, TheSteeringsFineBandByDistanceAndSpeed) {
    CarDrivetrain& d = gCarDrivetrain[1];
    CarBody& body = gCarBody[1];
    DriverRecord& r = me();
    r.Target = HEAD_BEST;
    struct Case {
        double adj, speed;
        int32_t brakeForCar, state;
        int16_t band;
    } cases[] = {
        {19.9, 59.9, 0, FULL, 4}, {19.9, 60, 0, FULL, 22},    {19.9, 99.9, 0, FULL, 22},
        {19.9, 100, 0, FULL, 28}, {19.9, 149.9, 0, FULL, 28}, {19.9, 150, 0, FULL, 45},
        {19.9, 150, 1, FULL, 22}, {20, 50, 0, FULL, 45},      {20, 150, 1, FULL, 45},
        {19.9, 59.9, 0, RED, 4},  {30, 120, 0, RED, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adj << " " << c.speed << " " << c.brakeForCar << " " << c.state);
        r.nAdjDist = int32_t(c.adj * One);
        r.Speed = int32_t(c.speed * One);
        r.bBrakeForCar = c.brakeForCar;
        body.State = c.state;
        const double fine = (c.state == FULL ? 0.32 : 0.27) / 55,
                     coarse = (c.state == FULL ? 1.0 : 0.65) / 55;
        for (int16_t a : {int16_t(c.band - 1), c.band}) {
            for (int side : {1, -1}) {
                r.BestAngle = static_cast<int16_t>(a * side);
                DriverInputs out{};
                ControlSteering(&out, &d, &body, &r);
                const double want = a * 360.0 / 4096 * (a < c.band ? fine : coarse);
                EXPECT_NEAR(Units(side > 0 ? out.Left : out.Right), want, 2e-4) << a * side;
                EXPECT_EQ(side > 0 ? out.Right : out.Left, 0) << a * side;
            }
        }
    }
    body.State = FULL;
    r.bBrakeForCar = 0;
}

TEST_F(Decisions, TheQualifyingCapAndTheStartLanes) {
    DriverRecord& r = me();
    gCarBody[1].State = RED; // no random speed picks
    SetOffsetTableLength(0);
    LinesToEdit().aiLine[30].nBestSpeed = 200;
    SetQualifyingSession(1);
    SetTargetPoints(&r, &gCarBody[1], 30);
    EXPECT_EQ(r.TargetSpeed, 160 * One);
    EXPECT_EQ(r.nOverSpeed, 170 * One);
    r.nPlayerRow = 0;
    SetTargetPoints(&r, &gCarBody[1], 30);
    EXPECT_EQ(r.TargetSpeed, 200 * One) << "a player's car is never capped";
    SetQualifyingSession(0);
    SetStartPeriod(100);
    int32_t best[3], over[3];
    std::memcpy(best, gPreparedLine.startBestLane[5], sizeof best),
        std::memcpy(over, gPreparedLine.startOverLane[5], sizeof over);
    best[0] = 11, over[0] = 22;
    SetStartLanePoints(5, best, over);
    r.nGridSide = 0;
    SetTargetPoints(&r, &gCarBody[1], 5);
    EXPECT_EQ(r.BestTarget[0], 22) << "grid side 0 starts on the other lane";
    EXPECT_EQ(r.OverTarget[0], 11);
    r.nGridSide = 1;
    SetTargetPoints(&r, &gCarBody[1], 5);
    EXPECT_EQ(r.BestTarget[0], 11);
    SetTargetPoints(&r, &gCarBody[1], 30);
    EXPECT_EQ(r.BestTarget[0], gBoundLines.aiLine[30].vBestPoint[0]) << "outside the start lanes";
}

} // namespace

namespace {

TEST_F(Decisions, CornersAimedPastFollowTheWayTheCarAheadFaces) {
    struct Case {
        int16_t face;
        int8_t a, b;
    } cases[] = {{-2048, 1, 0}, {-1764, 1, 0}, {-1763, 1, 2}, {-1025, 1, 2}, {-1024, 0, 3},
                 {-228, 0, 3},  {-227, 2, 3},  {0, 2, 3},     {227, 2, 3},   {228, 2, 1},
                 {1024, 2, 1},  {1025, 3, 0},  {1763, 3, 0},  {1764, 1, 0},  {2047, 1, 0}};
    for (const Case& c : cases) {
        ahead().FaceAngle = c.face;
        ChooseCarCorners(&me(), 0);
        EXPECT_EQ(me().nCornerA, c.a) << c.face;
        EXPECT_EQ(me().nCornerB, c.b) << c.face;
    }
    // Inside 30 units both pass angles lean 30 degrees toward the left.
    me().nCornerA = 2, me().nCornerB = 3;
    me().Dist2NextCar = 40 * One;
    UpdatePassAngles(&me(), &gCarBody[1], 0);
    const int16_t left = me().LeftAngle2NextCar, right = me().RightAngle2NextCar;
    EXPECT_GT(left, 0);
    EXPECT_LT(right, 0);
    me().Dist2NextCar = 20 * One;
    UpdatePassAngles(&me(), &gCarBody[1], 0);
    EXPECT_EQ(me().LeftAngle2NextCar, left + 341);
    EXPECT_EQ(me().RightAngle2NextCar, right + 341);
    EXPECT_EQ(me().bPassAnglesSet, 1);
}

TEST_F(Decisions, AHeldUpDriverFlashesAfter256TicksInARepeatingCycle) {
    crt::srand(7);
    const int32_t on = crt::rand() % 15 + 5, off = crt::rand() % 30 + 5;
    crt::srand(7);
    DriverRecord& r = me();
    CarBody& body = gCarBody[1];
    body.bHeadlights = 0;
    r.nFlashTick = r.nFlashOn = r.nFlashOff = 0;
    for (int tick = 1; tick < 256; ++tick) {
        FlashHeadlights(&r, &body);
        ASSERT_EQ(body.bHeadlights, 0) << tick;
    }
    FlashHeadlights(&r, &body);
    EXPECT_EQ(body.bHeadlights, 1) << "the wrap starts the flash";
    EXPECT_EQ(r.nFlashOn, on);
    EXPECT_EQ(r.nFlashOff, off);
    std::string cycle;
    for (int tick = 1; tick <= 2 * (on + off); ++tick) {
        FlashHeadlights(&r, &body);
        if (tick == on || tick == on + off || tick == 2 * on + off || tick == 2 * (on + off))
            cycle += body.bHeadlights ? '1' : '0';
    }
    EXPECT_EQ(cycle, "0100") << "off, on, off, and off again in the dry";
    EXPECT_EQ(r.nFlashTick, 0) << "the next cycle has the same lengths";
    FlashHeadlights(&r, &body);
    EXPECT_EQ(r.nFlashOn, on);
}

} // namespace

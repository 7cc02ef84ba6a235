// Golden traces of one type-0 car stepped whole (the nine passes, then its ground contact) at one tick
// a step, on a flat road and on a slope built with the circuit writer's surface encoder. Every tick's
// position, velocity, revs and gear go into a running hash, and a few ticks are kept as rows so a
// change shows where it starts. The tables were computed once by these tests; the first tick of the
// drive is checked against the drivetrain's formulas before the table is trusted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/input/controls.h"
#include "game/engine/input/forcefeedback.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/scene.h"
#include "game/race/session/beginrace.h"
#include "tests/game/fixtures/presentation_recorder.h"
#include "game/presentation/presentation.h"
#include "game/race/car/carphysics.h"
#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/car/controlfilter.h"
#include "game/race/state/drivers.h"
#include "game/race/car/drivetrain.h"
#include "game/race/car/groundcontact.h"
#include "game/race/state/racestate.h"
#include "game/race/car/simstates.h"
#include "game/race/track/surface.h"
#include "game/race/state/testing.h"
#include "platform/testing.h"
#include "tools/makedisc/circuitwriter.h"

namespace {

constexpr int32_t One = 0x10000;

int32_t Fx(double v) {
    return int32_t(std::lround(v * One));
}

struct Tick {
    int32_t x, y, z, vx, vy, vz, revs;
    int32_t gear;
    bool operator==(const Tick&) const = default;
};

std::string Show(const Tick& t) {
    char s[160];
    std::snprintf(s, sizeof s, "{0x%X, 0x%X, 0x%X, %d, %d, %d, 0x%X, %d}", unsigned(t.x), unsigned(t.y),
                  unsigned(t.z), t.vx, t.vy, t.vz, unsigned(t.revs), t.gear);
    return s;
}

struct Trace {
    uint64_t hash = 1469598103934665603ull;
    std::vector<std::pair<int, Tick>> kept;
    void Add(int tick, const Tick& t, const std::vector<int>& keep) {
        const int32_t v[8] = {t.x, t.y, t.z, t.vx, t.vy, t.vz, t.revs, t.gear};
        for (int32_t w : v)
            for (int i = 0; i < 4; ++i) {
                hash ^= (uint32_t(w) >> (8 * i)) & 0xFF;
                hash *= 1099511628211ull;
            }
        for (int k : keep)
            if (k == tick) kept.push_back({tick, t});
    }
};

struct CarTrace : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        RegisterPresentationServices();
        BeginRace();
        saved = *gpGameInfo;
        savedRace = gRace.raceData;
        gpGameInfo->nGameMode = SINGLE_RACE;
        gpGameInfo->bCatchUp = 0;
        SetAllCarPlayers(-1);
        for (DriverRecord& r : gDriverRecord) r.nPlayerRow = -1;
        SetRaceCars(1);
        SetDemoRace(0);
        SetFrameStep(One, One);
        SetGripPreset(0);
        root = SceneNode{};
        root.nKind = NODE_GROUP;
        root.nCell = -1;
        SetIdentityFloat(root.BaseMatrix);
        SetIdentityFloat(root.LocalMatrix);
        recorder.Install();
    }
    void TearDown() override {
        FreeCollisionSurface();
        *gpGameInfo = saved;
        SetRaceData(savedRace);
        SetAllCarPlayers(0);
        for (DriverRecord& r : gDriverRecord) r = DriverRecord{};
        gCarBody[0] = CarBody{};
        gCarDrivetrain[0] = CarDrivetrain{};
        recorder.Uninstall();
    }

    // Ground from x 0 to 2048 and z 0 to 256 as 32-unit quads, y = slope × x, road but for a kerb
    // from kerbFrom to kerbFrom + 32.
    void BindGround(double slope, int kerbFrom = -1) {
        std::vector<Point3> v;
        std::vector<std::array<uint16_t, 4>> t;
        for (int qx = 0; qx < 64; ++qx)
            for (int qz = 0; qz < 8; ++qz) {
                const double x0 = qx * 32, z0 = qz * 32, x1 = x0 + 32, z1 = z0 + 32;
                const uint16_t a = uint16_t(v.size());
                const uint16_t code = x0 == kerbFrom ? 1 : 0;
                for (auto [x, z] : {std::pair{x0, z0}, {x0, z1}, {x1, z0}, {x1, z1}})
                    v.push_back({Fx(x), Fx(slope * x), Fx(z)});
                t.push_back({a, uint16_t(a + 1), uint16_t(a + 2), code});
                t.push_back({uint16_t(a + 3), uint16_t(a + 2), uint16_t(a + 1), code});
            }
        item = EncodeCollisionSurface(BuildSurfaceImage(0, 0, 8, 1, v, t, 256));
        ASSERT_EQ(ReadCollisionSurface(item.data(), item.size()), nullptr);
    }
    // Car 0, type 0, at rest on the ground at (x, 128) facing +x, under the analogue inputs and the
    // automatic gearbox a computer driver's car has.
    void Place(double x, int32_t speed = 0) {
        const int32_t at[3] = {Fx(x), Fx(1), Fx(128)};
        SetUpCarPhysics(&gCarBody[0], &gCarDrivetrain[0], &root, nullptr, nullptr, nullptr, nullptr, 0, at,
                        0);
        PlaceCarOnTrack(&root, &gCarBody[0], &gCarDrivetrain[0], speed, 0, Fx(x), Fx(128));
        CarDrivetrain& d = gCarDrivetrain[0];
        d.Steering = d.Power = d.BrakeKind = ANALOG;
        d.nGearbox = GEARBOX_AUTOMATIC;
        gCarBody[0].State = FULL;
        gCarBody[0].bCollideWalls = 0;
    }
    static Tick Now() {
        const CarBody& b = gCarBody[0];
        const CarDrivetrain& d = gCarDrivetrain[0];
        return {b.vPosition[0], b.vPosition[1], b.vPosition[2], b.vVelocity[0],
                b.vVelocity[1], b.vVelocity[2], d.nRevs,        d.Gear};
    }
    static void Step() {
        const int16_t list[1] = {0};
        StepFullCars(gCarDrivetrain, gCarBody, list, 1);
        UpdateCarByState(0);
    }
    Trace Run(int ticks, const std::vector<int>& keep) {
        Trace trace;
        for (int t = 1; t <= ticks; ++t) {
            Step();
            trace.Add(t, Now(), keep);
        }
        return trace;
    }
    static void ExpectTrace(const Trace& got, uint64_t hash, const std::vector<std::pair<int, Tick>>& rows) {
        std::string shown;
        for (const auto& [t, row] : got.kept) shown += "{" + std::to_string(t) + ", " + Show(row) + "},\n";
        EXPECT_EQ(got.hash, hash) << shown;
        ASSERT_EQ(got.kept.size(), rows.size()) << shown;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(got.kept[i].first, rows[i].first);
            EXPECT_EQ(got.kept[i].second, rows[i].second)
                << "tick " << rows[i].first << ": " << Show(got.kept[i].second);
        }
    }

    GameInfo saved{};
    RaceData savedRace{};
    SceneNode root{};
    std::vector<uint8_t> item;
    PresentationRecorder recorder;
};

const std::vector<int> kKeep = {1, 2, 3, 10, 25, 50, 100, 150, 200};

TEST_F(CarTrace, FullDriveFromRestOnTheFlatRoad) {
    BindGround(0);
    Place(64);
    CarDrivetrain& d = gCarDrivetrain[0];
    CarBody& b = gCarBody[0];
    d.Accel = One;
    // The first tick by the formulas. Type 0 drives its front wheels only, with 0.41 of torque at full
    // throttle; in first (2.74) that is 1.1234, half to each front wheel; at rest nothing slips back
    // against it and no brake acts, so each front wheel spins up by its torque x 1.0667 and the revs
    // follow the front axle through the ratio.
    Step();
    ASSERT_EQ(d.Gear, 1);
    ASSERT_EQ(d.nPower, 0x68F5);
    ASSERT_EQ(d.nFrontDrive, One);
    const int32_t axle = MulFixed(0x68F5, d.anRatio[1]);
    EXPECT_NEAR(axle / 65536.0, 1.1234, 0.001);
    EXPECT_EQ(d.anWheelSpin[0], MulFixed(axle / 2, 0x11113));
    EXPECT_EQ(d.anWheelSpin[1], d.anWheelSpin[0]);
    EXPECT_EQ(d.anWheelSpin[2], 0);
    EXPECT_EQ(d.nRevs, MulFixed(d.anWheelSpin[0], d.anRatio[1]));
    // Below 0.05 the car has not moved yet; the tyres have pushed it forward only.
    EXPECT_EQ(b.vPosition[0], Fx(64));
    EXPECT_GT(b.vVelocity[0], 0);
    EXPECT_EQ(b.vVelocity[2], 0);

    Place(64);
    d.Accel = One;
    ExpectTrace(Run(200, kKeep), 15167528078843450999ull,
                {
                    {1, {0x400000, 0xA13F, 0x800000, 979, 2, 0, 0x1A441, 1}},
                    {2, {0x400000, 0xA13F, 0x800000, 1945, 2, 0, 0x1C9E6, 1}},
                    {3, {0x400000, 0xA13F, 0x800000, 2908, 2, 0, 0x1F378, 1}},
                    {10, {0x40AAD9, 0xA13F, 0x800000, 9558, 2, 0, 0x30D8A, 1}},
                    {25, {0x446B0B, 0xA13F, 0x800000, 23004, 2, 0, 0x53524, 1}},
                    {50, {0x50F70D, 0xA13F, 0x800000, 41992, 2, 0, 0x81D2E, 1}},
                    {100, {0x7B26BD, 0xA13F, 0x800000, 67284, 2, 0, 0x9027B, 2}},
                    {150, {0xB58EE3, 0xA13F, 0x800000, 85643, 2, 0, 0x8ECAC, 3}},
                    {200, {0xFC93E9, 0xA13F, 0x800000, 100384, 2, 0, 0x8452E, 4}},
                });
}

TEST_F(CarTrace, FullDriveFromRestUpASlope) {
    BindGround(0.1);
    Place(64);
    gCarDrivetrain[0].Accel = One;
    ExpectTrace(Run(200, kKeep), 10549919730434591179ull,
                {
                    {1, {0x400000, 0x7087B, 0x800000, 974, 98, 0, 0x1A441, 1}},
                    {2, {0x400000, 0x7087B, 0x800000, 1871, 188, 0, 0x1CA09, 1}},
                    {3, {0x400000, 0x7087B, 0x800000, 2765, 277, -1, 0x1F0C2, 1}},
                    {10, {0x40A21F, 0x718B1, 0x7FFFF9, 8937, 894, -1, 0x2F86E, 1}},
                    {25, {0x44257D, 0x772A3, 0x7FFFEA, 21441, 2146, -1, 0x4FD79, 1}},
                    {50, {0x4FDFDA, 0x89EE4, 0x7FFFBB, 39211, 3923, -2, 0x7BC99, 1}},
                    {100, {0x775D35, 0xC91DE, 0x7FFF39, 62589, 6261, -3, 0x8811E, 2}},
                    {150, {0xADA324, 0x11FF3E, 0x7FFE78, 78988, 7901, -4, 0x85482, 3}},
                    {200, {0xEF2CA8, 0x188CF5, 0x7FFDA4, 91799, 9183, -5, 0x7A46A, 4}},
                });
}

TEST_F(CarTrace, BrakingFromSpeed) {
    BindGround(0);
    Place(64, 0x18000); // 1.5 a tick
    gCarDrivetrain[0].Brake = One;
    ExpectTrace(Run(100, {1, 2, 3, 10, 25, 50, 75, 100}), 8053018067221461733ull,
                {
                    {1, {0x417DAB, 0xA13F, 0x800000, 97113, 2, 0, 0x73E51, 4}},
                    {2, {0x42F6B0, 0xA13F, 0x800000, 95920, 2, 0, 0x7299A, 4}},
                    {3, {0x446B0D, 0xA13F, 0x800000, 94730, 2, 0, 0x71108, 4}},
                    {10, {0x4E187F, 0xA13F, 0x800000, 86505, 2, 0, 0x6685C, 4}},
                    {25, {0x5FDF0A, 0xA13F, 0x800000, 68734, 2, 0, 0x63389, 3}},
                    {50, {0x7426C9, 0xA148, 0x800000, 38367, 0, 0, 0x540C4, 1}},
                    {75, {0x7D4CE4, 0xA14A, 0x800000, 10271, 0, 0, 0xC843, 1}},
                    {100, {0x7E2157, 0xA14A, 0x800000, 811, 0, 0, 0x0, 1}},
                });
    EXPECT_LT(gCarBody[0].nSpeed, 0xCCC); // stopped: below the resting speed
}

TEST_F(CarTrace, CoastingFromSpeed) {
    BindGround(0);
    Place(64, 0x18000);
    ExpectTrace(Run(200, kKeep), 4678305653114387668ull,
                {
                    {1, {0x417F5F, 0xA13F, 0x800000, 97985, 2, 0, 0x7A9A2, 4}},
                    {2, {0x42FD78, 0xA13F, 0x800000, 97649, 2, 0, 0x7A466, 4}},
                    {3, {0x447A42, 0xA13F, 0x800000, 97314, 2, 0, 0x79D7C, 4}},
                    {10, {0x4EBF75, 0xA13F, 0x800000, 95002, 2, 0, 0x76E3F, 4}},
                    {25, {0x63F0B7, 0xA13F, 0x800000, 90217, 2, 0, 0x70D55, 4}},
                    {50, {0x84E7FE, 0xA13F, 0x800000, 82709, 2, 0, 0x6765E, 4}},
                    {100, {0xBDE25A, 0xA13F, 0x800000, 66546, 2, 0, 0x67279, 3}},
                    {150, {0xEA1331, 0xA13F, 0x800000, 49454, 2, 0, 0x5F007, 2}},
                    {200, {0x10A4453, 0xA13F, 0x800000, 34667, 2, 0, 0x567CD, 1}},
                });
}

// A computer's car and a human's car meet the same inputs through the filter: digital throttle,
// steering and brake ramps with the automatic gearbox.
TEST_F(CarTrace, DigitalInputsThroughTheFilterAndTheAutomaticGearbox) {
    // The human player's car, at the middle sensitivity: it hears its surfaces as well.
    gpGameInfo->nLocalPlayers = 1;
    gpGameInfo->aControlConfig[0].nSensitivity = 2;
    SetCarPlayer(0, 0);
    InitSteeringFeel();
    BindGround(0);
    Place(64);
    CarDrivetrain& d = gCarDrivetrain[0];
    d.Steering = d.Power = d.BrakeKind = DIGITAL;
    Trace trace;
    const std::vector<int> keep = {1, 20, 60, 75, 90, 100, 120, 140};
    for (int t = 1; t <= 140; ++t) {
        d.Accel = t <= 100 ? One : 0;
        d.Left = t > 60 && t <= 90 ? One : 0;
        d.Brake = t > 100 ? One : 0;
        Step();
        trace.Add(t, Now(), keep);
    }
    ExpectTrace(trace, 609152393547679110ull,
                {
                    {1, {0x400000, 0xA13F, 0x800000, 76, 2, 0, 0x20D0, 1}},
                    {20, {0x415520, 0xA13F, 0x800000, 12562, 2, 0, 0x38A74, 1}},
                    {60, {0x533598, 0xA13F, 0x800000, 44096, 2, 0, 0x86D71, 1}},
                    {75, {0x5DBB48, 0xA962, 0x82913C, 42417, 2, 26087, 0x92877, 1}},
                    {90, {0x636709, 0xAFA0, 0x8B44EE, 4615, 0, 44782, 0x62421, 2}},
                    {100, {0x62DF46, 0xAD93, 0x926742, -10222, 0, 48402, 0x6CFE9, 2}},
                    {120, {0x5F1DAB, 0xAD93, 0x9FA985, -10328, 0, 34041, 0x4D4E9, 1}},
                    {140, {0x5CF205, 0xAA33, 0xA6C6B4, -4018, 0, 12878, 0x14EEC, 1}},
                });
}

// The steering wheel's push on a player's force-feedback pad, through the effects the DirectInput
// stand-in records: every step sets the constant force from the road forces on the two steered
// wheels across their heading (their sum L, worked out here in floating point from the step's
// corner forces), 50 device units per 1.0, at most 10000, for 0.1 s; it comes from the side the road
// pushes the wheels to, so it turns the wheel back toward the centre. A car at rest or in the air
// feels nothing; with force feedback off, or for a computer's car, nothing is set at all.
TEST_F(CarTrace, APlayersPadFeelsTheRoadForcesOnTheSteeredWheels) {
    PlatformTestResetJoysticks();
    PlatformTestSetJoystick(0, 8, 1);
    InitControls(0);
    ASSERT_EQ(FindForceFeedbackSlot(0), 0);
    BindGround(0);
    const auto constantForces = [] {
        std::vector<PlatformEffectCall> out;
        for (int i = 0; i < PlatformTestEffectCallCount(); i++) {
            const PlatformEffectCall* c = PlatformTestEffectCall(i);
            if (c->kind == EFFECT_CALL_SET_PARAMETERS && c->effect == EFFECT_CONSTANT) out.push_back(*c);
        }
        return out;
    };
    // The push the last step's tyre forces give, from the body and drivetrain records.
    const auto expected = [] {
        const CarBody& b = gCarBody[0];
        const CarDrivetrain& d = gCarDrivetrain[0];
        double lateral = 0;
        for (int w = 0; w < 2; ++w)
            for (int k = 0; k < 3; ++k)
                lateral += (b.avCornerForce[w][k] / 65536.0) * (d.vFrontSideFlat[k] / 65536.0);
        return lateral;
    };
    struct Case {
        const char* what;
        int32_t left, right, speed, lift, player, enabled;
        int32_t direction; // of the last step's push; 0: no push expected (magnitude 0)
    } cases[] = {
        {"turning left", One, 0, One, 0, 0, 1, -100},
        {"turning right", 0, One, One, 0, 0, 1, 100},
        {"at rest", 0, 0, 0, 0, 0, 1, 0},
        {"in the air", One, 0, One, 20, 0, 1, 0},
        {"force feedback off", One, 0, One, 0, 0, 0, 0},
        {"a computer's car", One, 0, One, 0, -1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(64, c.speed);
        gDriverRecord[0].nPlayerRow = static_cast<int8_t>(c.player);
        gCarBody[0].nFeedbackSlot = static_cast<int8_t>(FindForceFeedbackSlot(0));
        if (c.lift) {
            gCarBody[0].vPosition[1] += c.lift * One;
            UpdateCarCorners(&gCarBody[0]);
            UpdateCarByState(0); // finds no contact
            ASSERT_EQ(gCarBody[0].nContacts, 0);
        }
        EnableForceFeedback(c.enabled);
        PlatformTestClearEffectCalls();
        CarDrivetrain& d = gCarDrivetrain[0];
        const int ticks = c.lift ? 1 : 12;
        for (int t = 0; t < ticks; ++t) {
            d.Left = c.left;
            d.Right = c.right;
            Step();
        }
        const std::vector<PlatformEffectCall> set = constantForces();
        if (!c.enabled || c.player < 0) {
            EXPECT_TRUE(set.empty());
            continue;
        }
        ASSERT_EQ(set.size(), size_t(ticks)) << "once a step";
        const PlatformEffectCall& last = set.back();
        EXPECT_EQ(last.flags, 0x20000141u);
        EXPECT_EQ(last.duration, 100000u);
        EXPECT_EQ(last.direction[1], 0);
        const double lateral = expected();
        const double size = std::min(std::fabs(lateral) * 50, 10000.0);
        EXPECT_NEAR(last.magnitude, size, 1.0) << lateral;
        if (c.direction == 0) {
            EXPECT_EQ(last.magnitude, 0);
            continue;
        }
        EXPECT_EQ(last.direction[0], c.direction) << lateral;
        EXPECT_EQ(lateral > 0, c.direction < 0) << "the road pushes the wheels toward the turn";
        EXPECT_GT(last.magnitude, 100) << "a push that can be felt";
        EXPECT_LT(last.magnitude, 10000);
    }
    EnableForceFeedback(1);
    ReleaseForceFeedback();
    PlatformTestResetJoysticks();
}

TEST_F(CarTrace, ABrakedCarHoldsOnASlope) {
    BindGround(0.1);
    Place(64);
    gCarDrivetrain[0].Brake = One;
    const Tick start = Now();
    Run(100, {});
    const Tick end = Now();
    EXPECT_EQ(end.x, start.x);
    EXPECT_EQ(end.z, start.z);
    EXPECT_EQ(end.y, start.y);
}

// A human's car rolling over a kerb: each wheel starts its rumble on reaching it, keeps it every tick
// it stays and stops it on leaving; the surface sound changes (22) on both edges and holds (24) between.
TEST_F(CarTrace, AKerbRumblesWheelByWheel) {
    gpGameInfo->nLocalPlayers = 1;
    SetCarPlayer(0, 0);
    BindGround(0, 160);
    Place(140, One);
    gCarDrivetrain[0].Accel = One;
    std::vector<int32_t> rumble[kCarWheels];
    int32_t changes[2] = {}, holds = 0;
    for (int t = 0; t < 60; ++t) {
        recorder.Clear();
        Step();
        for (int32_t i = 0; i < recorder.Size(); ++i) {
            const RecordedCall* c = recorder.Call(i);
            ASSERT_NE(c, nullptr);
            if (std::strcmp(c->pszOp, "UpdateRumbleSound") == 0) rumble[c->anArg[2]].push_back(c->anArg[0]);
            if (std::strcmp(c->pszOp, "UpdateSurfaceSound") == 0 && c->anArg[0] == 22) changes[c->anArg[1]]++;
            if (std::strcmp(c->pszOp, "UpdateSurfaceSound") == 0 && c->anArg[0] == 24) holds++;
        }
    }
    ASSERT_GT(gCarBody[0].vPosition[0], Fx(200)); // every wheel has crossed
    for (int32_t w = 0; w < kCarWheels; ++w) {
        SCOPED_TRACE(w);
        ASSERT_GE(rumble[w].size(), 3u);
        EXPECT_EQ(rumble[w].front(), 13);
        EXPECT_EQ(rumble[w].back(), 15);
        for (size_t i = 1; i + 1 < rumble[w].size(); ++i) EXPECT_EQ(rumble[w][i], 14);
    }
    EXPECT_EQ(changes[1], 4); // onto the kerb
    EXPECT_EQ(changes[0], 4); // back onto the road
    EXPECT_EQ(holds, 60 * 4 - 8);
}

} // namespace

// Trackside objects on the flat ground of a race without a bound surface: the cone's shape, step and
// strikes, the tipping and knockable props' falls, rises and pushes, the candidate lists the cars of
// a tick share, the reset poses and the animated looks. Sounds and shatters are what the race
// asks of the presentation, recorded by the test's own hook table.
#include "game/race/track/trackside.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>

#include "game/app/shell.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/scene.h"
#include "tests/game/fixtures/presentation_recorder.h"
#include "game/race/car/carload.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/state/racestate.h"
#include "game/race/track/surface.h"
#include "tests/game/race/fixtures/flying_parts.h"
#include "tests/game/race/fixtures/trackside_fixture.h"

namespace {

constexpr int32_t One = 0x10000;
using Vec = std::array<int32_t, 3>;

Vec V(const int32_t* v) {
    return {v[0], v[1], v[2]};
}
double Units(int32_t v) {
    return v / 65536.0;
}

struct Trackside : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        InstallSubsystemHooks();
        FreeCollisionSurface();
        saved = *gpGameInfo;
        std::memset(gpGameInfo->abCheat, 0, sizeof gpGameInfo->abCheat);
        SetAllCarPlayers(-1);
        SetTumblingPropCount(0), SetTippingPropCount(0), SetKnockablePropCount(0), SetAnimatedPropCount(0);
        SetUpTumblingShape();
        recorder.Install(FlyingPartsStandIn::Over(PresentationTables::Registered()));
    }
    void TearDown() override {
        *gpGameInfo = saved;
        SetTumblingPropCount(0), SetTippingPropCount(0), SetKnockablePropCount(0), SetAnimatedPropCount(0);
        recorder.Uninstall();
    }

    // A model node with the rows and the translation (16.16), in cell 0.
    SceneNode* Node(Vec at, Vec r0 = {One, 0, 0}, Vec r1 = {0, One, 0}, Vec r2 = {0, 0, One}) {
        SceneNode* n = AddPropNode(nodes, at, r0, r1, r2);
        n->nCell = 0;
        return n;
    }
    // A car of the usual size, upright and facing +x, its centre 0.63 above the ground.
    CarBody Car(int32_t x, int32_t z, Vec velocity, int8_t index = 1, int16_t cell = 0) {
        CarBody car{};
        car.nBodyLength = 0x4AF5C, car.nBodyHeight = 0x1428F, car.nBodyWidth = 0x1D9DB;
        car.nHalfLength = car.nBodyLength / 2, car.nHalfHeight = car.nBodyHeight / 2;
        car.nHalfWidth = car.nBodyWidth / 2;
        const int32_t halves[3] = {car.nHalfLength, car.nHalfHeight, car.nHalfWidth};
        car.nRadius = VecLength(halves);
        SetIdentityMatrix(car.Matrix);
        VecSet(car.vPosition, x, car.nHalfHeight, z);
        VecCopy(car.vVelocity, velocity.data());
        car.nCarIndex = index;
        SceneNode& root = nodes.emplace_back();
        root.nCell = cell;
        root.anNearCell[0] = root.anNearCell[1] = root.anNearCell[2] = -1;
        car.pRootNode = &root;
        return car;
    }
    static void SetIdentityMatrix(int32_t* m) {
        for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? One : 0;
    }
    const RecordedCall* LastSound() const { return recorder.Last("PlayPositionalSound"); }
    void Collide(CarBody* cars, int32_t count) {
        const StrikeableProps props = PropsToStrike();
        CollideCarWithProps(cars, props.tumbling, props.tipping, props.knockable, count, props.tumblingCount,
                            props.tippingCount, props.knockableCount);
    }

    std::deque<SceneNode> nodes;
    PresentationRecorder recorder;
    GameInfo saved{};
};

// ---- Tumbling cones

TEST_F(Trackside, TheConesShapeAndItsRestHeights) {
    const TumblingShape& s = GetTumblingShape();
    EXPECT_EQ(V(s.vHalf), (Vec{0x5999, 0x75C2, 0x5999}));
    // From the tables: a = atan(0.35 / 0.92) at entry 194; hSide = 0.46 sin a; b1 = 1024 - asin(2 hSide
    // / 0.92); e = 2048 - atan(0.7 / 0.92) - b1; hRim = hSide / cos e; b2 = e + b1.
    EXPECT_EQ(s.nSideHeight, 10676);
    EXPECT_EQ(s.nBend1, 789);
    EXPECT_EQ(s.nBend2, 1625);
    EXPECT_EQ(s.nRimHeight, 37539);
    // The same values from the cone's geometry in floating point, within the tables' steps.
    const double a = std::atan(0.35 / 0.92), side = 0.46 * std::sin(a);
    const double b1 = 1024 - std::asin(2 * side / 0.92) * 2048 / M_PI;
    const double e = 2048 - std::atan(0.7 / 0.92) * 2048 / M_PI - b1;
    EXPECT_NEAR(Units(s.nSideHeight), side, 0.002);
    EXPECT_NEAR(s.nBend1, b1, 3);
    EXPECT_NEAR(Units(s.nRimHeight), side / std::cos(e * M_PI / 2048), 0.01);
    EXPECT_EQ(s.anSlope[0], (10676 - 0x75C2) / 789);
    EXPECT_EQ(s.anSlope[1], (37539 - 10676) / (1625 - 789));
    EXPECT_EQ(s.anSlope[2], (0x75C2 - 37539) / (2048 - 1625));

    // The arcsine table ends at 1022 units (its radian factor is 651), so upright is t 2046 and on
    // the tip t 2; on its side t is 1024.
    struct Case {
        int32_t upY;
        int32_t height;
    } cases[] = {
        {One, 37539 - 17 * (2046 - 1625)}, // segment 3, slope -17
        {0, 10676 + 32 * (1024 - 789)},    // segment 2, slope 32
        {-One, 0x75C2 - 24 * 2},           // segment 1, slope -24
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upY);
        TumblingProp p{};
        VecSet(p.vUp, 0, c.upY, c.upY ? 0 : One);
        VecSet(p.vGroundNormal, 0, One, 0);
        EXPECT_EQ(TumblingRestHeight(&p), c.height);
        if (c.upY) {
            EXPECT_NEAR(Units(c.height), 0.46, 0.005);
        }
    }
    // On a slope the height grows by 1 / n.y.
    TumblingProp p{};
    VecSet(p.vUp, 0, 0, One);
    VecSet(p.vGroundNormal, 0, 0x8000, 0);
    EXPECT_EQ(TumblingRestHeight(&p), 2 * 18196);
}

TEST_F(Trackside, RewardToggleFiveSlowsTheConesAndHardensTheirStrikes) {
    SceneNode* node = Node({0, 0x75C2, 0});
    TumblingProp p{};
    InitTumblingProp(&p, node);
    EXPECT_EQ(GetTumblingPhysics().nGravity, 0x1999);
    EXPECT_EQ(GetTumblingPhysics().nLiftThreshold, 0x3333);
    EXPECT_EQ(GetTumblingPhysics().nStrikeFactor, 4 * One);
    gpGameInfo->abCheat[5] = 1;
    InitTumblingProp(&p, node);
    EXPECT_EQ(GetTumblingPhysics().nGravity, 0x28F);
    EXPECT_EQ(GetTumblingPhysics().nLiftThreshold, 0x51E);
    EXPECT_EQ(GetTumblingPhysics().nStrikeFactor, 6 * One);
}

TEST_F(Trackside, AStruckConeIsThrownOnTheNextStepTumblesAndSettles) {
    TumblingProp& p = PropsToStrike().tumbling[0];
    InitTumblingProp(&p, Node({0, 0x75C2, 0}));
    SetTumblingPropCount(1);
    // Dropped on the ground it rests after two steps, upright at its half height.
    StepTumblingProp(&p);
    EXPECT_EQ(p.byState, TUMBLE_FREE);
    EXPECT_EQ(p.bOnGround, 1);
    StepTumblingProp(&p);
    ASSERT_EQ(p.byState, TUMBLE_RESTING);
    EXPECT_EQ(V(p.vPosition), (Vec{0, 0x75C2, 0}));

    const int32_t R = GetTumblingShape().nRadius;
    SetCarPlayer(1, 0);
    CarBody car = Car(-0x28000, 0, {0x8000, 0, 0}); // 2.5 behind the cone at 0.5 a tick
    HitTumblingProps(&car, PropsToStrike().tumbling, std::array<uint8_t, 1>{0}.data(), 1);
    // Put where it leaves the car's box grown by its radius, the strike kept for the next step. The
    // direction is the level part of the way from the car, normalised through the root table.
    Vec dir{0x28000, 0, 0};
    NormaliseFixed(dir.data(), dir.data());
    EXPECT_EQ(p.byState, TUMBLE_STRUCK);
    EXPECT_EQ(p.vPosition[0], MulFixed(dir[0], DivFixed(car.nHalfLength + R - 0x28000, dir[0])));
    EXPECT_NEAR(p.vPosition[0], car.vPosition[0] + car.nHalfLength + R, 2);
    const int32_t j = MulFixed(0x8000, dir[0]);
    const int32_t push = MulFixed(MulFixed(j, 4 * One), 10 * One); // j x 4 x 10, along and up
    const Vec impulse{MulFixed(dir[0], push), push, 0};
    EXPECT_EQ(V(p.vStrikeImpulse), impulse);
    // The torque of a push at the base, lever (0, -R, 0), both in the cone's own frame.
    Vec lever{0, -R, 0}, local{}, torque{};
    MatrixTimesVector(lever.data(), lever.data(), p.Pose);
    MatrixTimesVector(local.data(), impulse.data(), p.Pose);
    VecCross(torque.data(), lever.data(), local.data());
    EXPECT_EQ(V(p.vStrikeTorque), torque);
    EXPECT_EQ(torque[0], 0);
    EXPECT_NEAR(torque[2], 20 * R, 1000);
    EXPECT_EQ(V(p.vVelocity), (Vec{0, 0, 0}));
    const RecordedCall* cone = LastSound();
    ASSERT_NE(cone, nullptr);
    EXPECT_EQ(cone->anArg[0], SND_CONE);
    EXPECT_EQ(cone->anArg[1], One); // 3 j capped
    EXPECT_EQ(cone->anArg[2], 1);   // a human's car
    EXPECT_EQ(V(car.vVelocity), (Vec{0x8000, 0, 0}));

    // The next step applies it: spin capped at 0.5 about the side axis, velocity x 0.1 x 0.2.
    const int32_t x0 = p.vPosition[0];
    StepTumblingProp(&p);
    EXPECT_EQ(p.byState, TUMBLE_FREE);
    const int32_t speed = MulFixed(MulFixed(impulse[0], 0x1999), 0x3333);
    const int32_t tz = torque[2];
    EXPECT_EQ(p.vAngularVelocity[0], 0);
    EXPECT_EQ(p.vAngularVelocity[1], 0);
    EXPECT_EQ(p.vAngularVelocity[2], MulFixed(-tz, DivFixed(0x8000, FixedSqrt(uint32_t(MulFixed(tz, tz))))));
    EXPECT_NEAR(p.vAngularVelocity[2], -0x8000, 16);
    EXPECT_EQ(p.vPosition[0], x0 + speed);
    EXPECT_EQ(p.bSpinning, 1);
    EXPECT_EQ(p.bOnGround, 1); // still within the ground band: held at its tilt's height
    EXPECT_EQ(p.vPosition[1], TumblingRestHeight(&p));
    EXPECT_EQ(p.vVelocity[0], speed);
    EXPECT_EQ(p.vVelocity[1], 0); // the part along the ground normal is gone
    // The forward row turned about the side row by -0.5 radians (325 units).
    EXPECT_NEAR(Units(p.vForward[0]), std::cos(326 * M_PI / 2048), 0.002);
    EXPECT_NEAR(Units(p.vForward[1]), -std::sin(326 * M_PI / 2048), 0.002);

    // The third step: both damped by 0.9 on the ground.
    const Vec w = V(p.vAngularVelocity);
    StepTumblingProp(&p);
    EXPECT_EQ(p.vVelocity[0], MulFixed(speed, 0xE666));
    EXPECT_EQ(p.vAngularVelocity[2], MulFixed(w[2], 0xE666));

    int ticks = 0;
    while (p.byState != TUMBLE_RESTING && ticks < 500) StepTumblingProp(&p), ++ticks;
    EXPECT_LT(ticks, 500);
    EXPECT_EQ(p.bSpinning, 0);
    EXPECT_EQ(p.bMoving, 0);
    EXPECT_GT(p.vPosition[0], x0 + speed);
    const int32_t g = std::abs(VecDot(p.vUp, p.vGroundNormal));
    EXPECT_EQ(p.vPosition[1], g > gSinTable[1706] ? 0x75C2 : GetTumblingShape().nSideHeight);
    // A resting cone stays as it is.
    const Vec rest = V(p.vPosition);
    StepTumblingProp(&p);
    EXPECT_EQ(V(p.vPosition), rest);
}

TEST_F(Trackside, AConeLandingUpsideDownSettles) {
    struct Case {
        const char* what;
        Vec up;
        Vec expectUp;
        int32_t height;
    } cases[] = {
        {"exactly on its tip", {0, -One, 0}, {0, One, 0}, 0x75C2},
        // Laid on its side with the axis dipping 0.363 toward the ground.
        {"tilted", {0x3333, -One, 0}, {61601, -22364, 0}, 10676},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TumblingProp p{};
        Vec up = c.up;
        NormaliseFixed(up.data(), up.data());
        Vec forward{};
        VecCross(forward.data(), up.data(), std::array<int32_t, 3>{0, 0, One}.data());
        NormaliseFixed(forward.data(), forward.data());
        InitTumblingProp(&p, Node({0, 2 * One, 0}, forward, up, {0, 0, -One}));
        for (int i = 0; i < 20 && p.byState != TUMBLE_RESTING; ++i) StepTumblingProp(&p);
        EXPECT_EQ(p.byState, TUMBLE_RESTING);
        EXPECT_NEAR(p.vUp[0], c.expectUp[0], 40);
        EXPECT_NEAR(p.vUp[1], c.expectUp[1], 40);
        EXPECT_EQ(p.vPosition[1], c.height);
        EXPECT_NEAR(VecDot(p.vForward, p.vUp), 0, 64); // the rows stay square
    }
}

// ---- Tipping and knockable props

TEST_F(Trackside, TippingPropsFallRiseAndPushTheCarBack) {
    // The ground speed is measured through the root table, whose steps near 1.0 are 65520 and 65552:
    // 0xFFC0 measures 65520, at most 1.0, and a car at exactly 1.0 already measures above it.
    struct Case {
        int32_t speed;
        uint8_t lies;
        int32_t event;
    } cases[] = {
        {0x8000, TIP_LYING, SND_OBJECT_HIT},
        {0xFFC0, TIP_LYING, SND_OBJECT_HIT},
        {One, TIP_DOWN, SND_OBJECT_BLAST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        recorder.Clear();
        TippingProp& t = PropsToStrike().tipping[0];
        InitTippingProp(&t, Node({0, 0, 0}));
        SetTippingPropCount(1);
        CarBody car = Car(-0x28000, 0, {c.speed, 0, 0});
        Collide(&car, 1);
        ASSERT_EQ(t.byState, TIP_HIT);
        EXPECT_EQ(t.vTipAxis[0], 0);
        EXPECT_NEAR(t.vTipAxis[2], One, 16);
        EXPECT_EQ(V(car.vImpulse), (Vec{MulFixed(c.speed, -0x1999), 0, 0}));
        EXPECT_EQ(recorder.Count("PlayPositionalSound", c.event), 1);

        // No turn on the tick after the hit, then 24.96 degrees a tick, flat on the fourth.
        const Vec up0 = V(t.vUp);
        StepTippingProp(&t);
        EXPECT_EQ(V(t.vUp), up0);
        for (int k = 1; k <= 3; ++k) {
            StepTippingProp(&t);
            EXPECT_EQ(t.byState, TIP_FALLING);
            EXPECT_NEAR(Units(t.vUp[1]), std::cos(k * 284 * M_PI / 2048), 0.002);
        }
        StepTippingProp(&t);
        EXPECT_EQ(t.byState, c.lies);
        EXPECT_EQ(t.vUp[1], 0);
        EXPECT_EQ(t.Pose[5], 0);
        EXPECT_EQ(t.vSwingTop[0], MulFixed(0x8666, t.vUp[0]));
        if (c.lies == TIP_DOWN) {
            // Left out of the lists and never rising.
            Collide(&car, 0);
            for (int i = 0; i < 30; ++i) StepTippingProp(&t);
            EXPECT_EQ(t.byState, TIP_DOWN);
            continue;
        }
        // A pass without contact starts the wait: ten steps count down, the eleventh rises.
        Collide(&car, 0);
        ASSERT_EQ(t.byState, TIP_WAITING);
        for (int i = 0; i < 10; ++i) StepTippingProp(&t);
        EXPECT_EQ(t.byState, TIP_WAITING);
        EXPECT_EQ(recorder.Count("PlayPositionalSound", SND_OBJECT_BOUNCE), 0);
        StepTippingProp(&t);
        EXPECT_EQ(t.byState, TIP_RISING);
        EXPECT_EQ(recorder.Count("PlayPositionalSound", SND_OBJECT_BOUNCE), 1);
        // Eleven rise steps of 4.92 degrees, then the snap to the rest pose.
        for (int i = 0; i < 11; ++i) {
            EXPECT_LT(t.vUp[1], 0xCCCC) << i;
            StepTippingProp(&t);
            EXPECT_EQ(t.byState, TIP_RISING);
        }
        EXPECT_NEAR(Units(t.vUp[1]), std::sin(11 * 56 * M_PI / 2048), 0.003);
        StepTippingProp(&t);
        EXPECT_EQ(t.byState, TIP_STANDING);
        EXPECT_EQ(0, std::memcmp(t.Pose, t.RestPose, sizeof t.Pose));
        EXPECT_EQ(V(t.vSwingTop), V(t.vRestTop));
    }
}

// The push back also turns the car: r x i in the car's frame, r the lever from the car to the sign
// and i = -0.1 v. Struck off-centre at a slant, the car takes a turn about all three axes.
TEST_F(Trackside, AStruckSignTurnsTheCarByItsLever) {
    TippingProp& t = PropsToStrike().tipping[0];
    InitTippingProp(&t, Node({0, 0, 0x4000}));
    SetTippingPropCount(1);
    CarBody car = Car(-0x28000, 0, {0x8000, 0, 0x4000});
    Collide(&car, 1);
    ASSERT_EQ(t.byState, TIP_HIT);
    // i = (0.5, 0, 0.25) x -0.1, each product rounded down.
    const Vec push = {-3277, 0, -1639};
    EXPECT_EQ(V(car.vImpulse), push);
    // The car's frame is the world's here: r = the sign's place less the car's.
    const Vec r = {t.vPosition[0] + 0x28000, t.vPosition[1] - car.vPosition[1], t.vPosition[2]};
    EXPECT_EQ(r[0], 0x28000);
    EXPECT_EQ(r[2], 0x4000);
    const Vec turn = {MulFixed(r[1], push[2]) - MulFixed(r[2], push[1]),
                      MulFixed(r[2], push[0]) - MulFixed(r[0], push[2]),
                      MulFixed(r[0], push[1]) - MulFixed(r[1], push[0])};
    EXPECT_EQ(V(car.vAngularImpulse), turn);
    EXPECT_EQ(turn[1], -820 + 4098) << "0.25 x -3277 and 2.5 x -1639, rounded down";
    EXPECT_NE(turn[0], 0);
    EXPECT_NE(turn[2], 0);
}

TEST_F(Trackside, ARisingSignStruckAgainFallsTheSameWay) {
    TippingProp& t = PropsToStrike().tipping[0];
    InitTippingProp(&t, Node({0, 0, 0}));
    SetTippingPropCount(1);
    CarBody car = Car(-0x28000, 0, {0, 0, 0x4000}); // sideways: the axis follows the path
    Collide(&car, 1);
    const Vec axis = V(t.vTipAxis);
    EXPECT_NEAR(axis[0], -One, 16);
    EXPECT_EQ(recorder.Count("PlayPositionalSound", SND_OBJECT_HIT), 1);
    for (int i = 0; i < 5; ++i) StepTippingProp(&t);
    ASSERT_EQ(t.byState, TIP_LYING);
    Collide(&car, 0);
    for (int i = 0; i < 13; ++i) StepTippingProp(&t);
    ASSERT_EQ(t.byState, TIP_RISING);
    CarBody still = Car(-0x28000, 0, {0, 0, 0});
    Collide(&still, 1);
    EXPECT_EQ(t.byState, TIP_HIT);
    EXPECT_EQ(V(t.vTipAxis), axis);
    EXPECT_EQ(t.bKnockedHard, 0);                 // the first blow's
    EXPECT_EQ(V(still.vImpulse), (Vec{0, 0, 0})); // only a standing sign pushes back
}

TEST_F(Trackside, KnockableBoardsFallAboutTheirPivotLineOrShatter) {
    // A board on edge: row 0 its long axis, row 1 its face, row 2 pointing down from its top. The
    // speed is measured through the root table: 0x7FF0 measures just below 0.5, 0.5 itself above it.
    struct Case {
        int32_t speed;
        int32_t spin;
        bool shatters;
    } cases[] = {{0, 34, false}, {0x7FF0, 113, false}, {-0x7FF0, -113, false}, {0x8000, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        recorder.Clear();
        KnockableProp& k = PropsToStrike().knockable[0];
        SceneNode* node = Node({0, 0, 0}, {One, 0, 0}, {0, 0, One}, {0, -One, 0});
        InitKnockableProp(&k, node);
        SetKnockablePropCount(1);
        EXPECT_EQ(V(k.vEndA), (Vec{One, One, 0}));
        CarBody car = Car(0, c.speed < 0 ? One : -One, {0, 0, c.speed});
        Collide(&car, 1);
        if (c.shatters) {
            EXPECT_EQ(recorder.Count("ShatterTrackObject"), 1);
            EXPECT_EQ(k.nState, KNOCK_DOWN);
            EXPECT_EQ(node->byViewTemplate, 0);
            continue;
        }
        EXPECT_EQ(recorder.Count("ShatterTrackObject"), 0);
        EXPECT_EQ(recorder.Count("PlayPositionalSound", SND_OBJECT_HIT), 1);
        ASSERT_EQ(k.nState, KNOCK_FALLING);
        EXPECT_EQ(k.nSpin, c.spin);
        const int32_t s = c.spin > 0 ? 1 : -1;
        EXPECT_EQ(V(k.vPivot), (Vec{0, 0, s * 0xCCC}));
        int ticks = 0;
        while (k.nState == KNOCK_FALLING && ticks < 200) {
            StepKnockableProp(&k);
            ++ticks;
            // The pivot line stays put: the board's origin plus 0.05 of its face row is the pivot.
            const float* m = node->LocalMatrix;
            EXPECT_NEAR(m[12] + s * 0.05 * m[4], 0.0, 1e-4);
            EXPECT_NEAR(m[13] + s * 0.05 * m[5], 0.0, 1e-4);
            EXPECT_NEAR(m[14] + s * 0.05 * m[6], s * 0.05, 1e-4);
        }
        EXPECT_EQ(k.nState, KNOCK_DOWN);
        // Flat, away from the car: row 2 lies level, the face row points up.
        EXPECT_NEAR(node->LocalMatrix[9], 0.0, 1e-4);
        EXPECT_NEAR(std::fabs(node->LocalMatrix[5]), 1.0, 1e-3);
        EXPECT_NEAR(node->LocalMatrix[10], -s * 1.0, 1e-3); // its top toward the car's way
        EXPECT_EQ(node->byViewTemplate, 15);
    }
}

// ---- Contacts and reset

TEST_F(Trackside, TheCarsOfATickShareTheCellsLists) {
    KnockableProp& k = PropsToStrike().knockable[0];
    SceneNode* board = Node({0, 0, 0}, {One, 0, 0}, {0, 0, One}, {0, -One, 0});
    InitKnockableProp(&k, board);
    SetKnockablePropCount(1);
    CarBody cars[2] = {Car(0, -One, {0, 0, 0x4000}, 0), Car(0, -One, {0, 0, 0xC000}, 1)};
    // The first car knocks the board down; the second meets it in the same list and shatters it.
    Collide(cars, 2);
    EXPECT_EQ(k.nState, KNOCK_DOWN);
    EXPECT_EQ(recorder.Count("ShatterTrackObject"), 1);
    EXPECT_EQ(recorder.Count("PlayPositionalSound", SND_OBJECT_HIT), 1);
    EXPECT_EQ(gTrackObjects.cellListCount, 2);
    // On the next tick the board is no longer in any list.
    recorder.Clear();
    Collide(cars, 2);
    EXPECT_EQ(recorder.Count("ShatterTrackObject"), 0);
    // A car in another cell does not see it.
    InitKnockableProp(&k, board);
    board->byViewTemplate = 15;
    CarBody far = Car(0, -One, {0, 0, 0xC000}, 0, 7);
    Collide(&far, 1);
    EXPECT_EQ(k.nState, KNOCK_STANDING);
}

TEST_F(Trackside, ALyingSignWaitsOnlyAfterATickWithoutContact) {
    TippingProp& t = PropsToStrike().tipping[0];
    InitTippingProp(&t, Node({0, 0, 0}));
    SetTippingPropCount(1);
    CarBody car = Car(-0x28000, 0, {0x4000, 0, 0});
    Collide(&car, 1);
    for (int i = 0; i < 5; ++i) StepTippingProp(&t);
    ASSERT_EQ(t.byState, TIP_LYING);
    // The car parked on the lying sign keeps it down, touching its swinging top.
    CarBody parked = Car(t.vSwingTop[0], 0, {0, 0, 0});
    for (int i = 0; i < 5; ++i) {
        Collide(&parked, 1);
        EXPECT_EQ(t.byState, TIP_LYING);
        EXPECT_EQ(t.bTouched, 1);
    }
    Collide(&parked, 0);
    EXPECT_EQ(t.byState, TIP_WAITING);
    EXPECT_EQ(t.nWaitTicks, 10);
    StepTippingProp(&t);
    StepTippingProp(&t);
    Collide(&parked, 1); // a touch while it waits restarts the wait
    EXPECT_EQ(t.nWaitTicks, 10);
}

TEST_F(Trackside, TheResetPutsEveryObjectBackInItsRestPose) {
    SceneNode* cone = Node({0x50000, 0x75C2, 0});
    SetUpTumblingProp(0, cone);
    SetTumblingPropCount(1);
    InitTippingProp(&PropsToStrike().tipping[0], Node({0, 0, 0}));
    SetTippingPropCount(1);
    SceneNode* board = Node({0, 0, 0x50000}, {One, 0, 0}, {0, 0, One}, {0, -One, 0});
    InitKnockableProp(&PropsToStrike().knockable[0], board);
    SetKnockablePropCount(1);
    SaveTumblingRestPositions();

    CarBody fast = Car(-0x28000, 0, {0x18000, 0, 0x8000});
    CarBody slow = Car(0, 0x40000, {0, 0, 0x4000});
    Collide(&fast, 1);
    Collide(&slow, 1);
    for (int i = 0; i < 40; ++i) StepTrackObjects();
    TumblingProp& c = PropsToStrike().tumbling[0];
    c.vVelocity[0] = One, c.bOnGround = 1, c.byState = TUMBLE_FREE;
    StepTumblingProp(&c);
    ASSERT_EQ(gTrackObjects.tipping[0].byState, TIP_DOWN);
    ASSERT_EQ(gTrackObjects.knockable[0].nState, KNOCK_DOWN);
    cone->bDirty = board->bDirty = 0;

    ResetTrackObjects();
    EXPECT_EQ(c.byState, TUMBLE_RESET);
    EXPECT_EQ(V(c.vPosition), (Vec{0x50000, 0x75C2, 0}));
    EXPECT_EQ(V(c.vUp), (Vec{0, One, 0}));
    EXPECT_EQ(V(c.vVelocity), (Vec{0, 0, 0}));
    EXPECT_EQ(c.bOnGround, 0);
    EXPECT_EQ(cone->bDirty, 1);
    const TippingProp& t = gTrackObjects.tipping[0];
    EXPECT_EQ(t.byState, TIP_STANDING);
    EXPECT_EQ(0, std::memcmp(t.Pose, t.RestPose, sizeof t.Pose));
    EXPECT_EQ(V(t.vUp), (Vec{0, One, 0}));
    EXPECT_EQ(V(t.vSwingTop), V(t.vRestTop));
    EXPECT_EQ(t.nTipSpeed, 0);
    EXPECT_EQ(gTrackObjects.knockable[0].nState, KNOCK_STANDING);
    EXPECT_EQ(0, std::memcmp(board->LocalMatrix, board->BaseMatrix, sizeof board->LocalMatrix));
    EXPECT_EQ(board->byViewTemplate, 15);
    EXPECT_EQ(board->bDirty, 1);
}

TEST_F(Trackside, AnimatedPropsCycleTheirLooksEveryFourthTick) {
    SceneNode* top = Node({0, 0, 0});
    SceneNode* look = Node({0, 0, 0});
    MeshHeader header{};
    header.byCount = 3; // a model with its three looks
    look->nId = 1, look->nKind = NODE_MESH, look->pContent = &header, look->pParent = top;
    top->pChild = look;
    AnimatedProp a{};
    InitAnimatedProp(&a, top);
    ASSERT_EQ(a.pNode, look);
    EXPECT_GE(a.nLook, 0);
    EXPECT_LE(a.nLook, 2);
    EXPECT_EQ(GetNodeMeshIndex(look), a.nLook);
    const int32_t first = a.nLook;
    for (int tick = 1; tick <= 12; ++tick) {
        StepAnimatedProp(&a);
        EXPECT_EQ(GetNodeMeshIndex(look), (first + tick / 4) % 3) << tick;
    }
    // A model without a node 1 is never stepped.
    AnimatedProp bare{};
    InitAnimatedProp(&bare, Node({0, 0, 0}));
    EXPECT_EQ(bare.pNode, nullptr);
    for (int tick = 0; tick < 8; ++tick) StepAnimatedProp(&bare);
    EXPECT_EQ(bare.nTicks, 3);
}

} // namespace

// Car pairs: the exchange along the contact normal, the push apart, cell groups, crash and scrape
// ticks, and the lift of a car driven into another.
#include "game/race/field/carcollide.h"
#include "game/race/state/carvector.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/app/shell.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scenenode.h"
#include "tests/game/fixtures/presentation_recorder.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/car/damage.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/race/car/walls.h"
#include "game/race/field/testing.h"
#include "tests/game/race/fixtures/flying_parts.h"

namespace {

constexpr int32_t One = 0x10000;

// Two cars of type 0 (half extents 2.34, 0.63, 0.93) facing +x on flat ground, in grid cell 5.
struct CarPairs : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        InstallSubsystemHooks();
        SetAllCarPlayers(-1);
        for (int32_t i = 0; i < 2; ++i) {
            CarBody& c = gCarBody[i];
            c = CarBody{};
            const int32_t at[3] = {0, 0, 0};
            SetUpCarPhysics(&c, &gCarDrivetrain[i], nullptr, nullptr, nullptr, nullptr, nullptr, 0, at, i);
            for (int32_t r = 0; r < 3; ++r)
                for (int32_t k = 0; k < 3; ++k) c.Matrix[4 * r + k] = r == k ? One : 0;
            Set(c.vForward, One, 0, 0), Set(c.vUp, 0, One, 0), Set(c.vSide, 0, 0, One);
            Set(c.vGroundNormal, 0, One, 0);
            UpdateCarCorners(&c);
            roots[i] = SceneNode{};
            roots[i].nCell = 5;
            roots[i].anNearCell[0] = roots[i].anNearCell[1] = roots[i].anNearCell[2] = -1;
            c.pRootNode = &roots[i];
            highs[i] = SceneNode{};
            highs[i].byViewTemplate = 1;
            c.pModelHigh = &highs[i];
            c.nFeedbackSlot = -1;
            gDriverRecord[i] = DriverRecord{};
            gDriverRecord[i].nPlayerRow = -1;
        }
        ResetDamageState();
        for (int32_t i = 0; i < 2; ++i) FindCarParts(&gCarBody[i]);
        ClearCarPairs();
        SetLiftCycle(0);
        ClearCollisionEvents();
        // Scrape voice 0 is busy: the pair keeps the channel it was given.
        PresentationTables busy = FlyingPartsStandIn::Over(PresentationTables::Registered());
        FlyingPartsStandIn::count = 10; // no panel flies: the cycle plays no part here
        busy.sound.FindFreeScrapeChannel = [] { return 1; };
        recorder.Install(busy);
    }
    void TearDown() override {
        SetAllCarPlayers(0);
        for (int32_t i = 0; i < 2; ++i) {
            gCarBody[i] = CarBody{};
            gDriverRecord[i] = DriverRecord{};
        }
        FlyingPartsStandIn::count = 0;
        ResetDamageState();
        ClearCarPairs();
        SetCurrentCar(&gCarBody[0], &gCarDrivetrain[0]);
    }
    static void Set(int32_t* v, int32_t x, int32_t y, int32_t z) { v[0] = x, v[1] = y, v[2] = z; }
    // Car i at (x, 0, z), moving at (vx, 0, vz), its previous position one tick back; fresh impulses.
    static void Place(int32_t i, int32_t x, int32_t z, int32_t vx, int32_t vz) {
        CarBody& c = gCarBody[i];
        Set(c.vPosition, x, 0, z);
        Set(c.vVelocity, vx, 0, vz);
        Set(c.vPrevPosition, x - vx, 0, z - vz);
        Set(c.vImpulse, 0, 0, 0);
        Set(c.vAngularImpulse, 0, 0, 0);
        UpdateCarCorners(&c);
    }
    // Nose to nose along x, 0.08 into each other, closing at 2 v.
    static void HeadOn(int32_t v) {
        Place(0, -0x24CCC, 0, v, 0);
        Place(1, 0x24CCC, 0, -v, 0);
    }
    // Side by side, 0.06 into each other across z, car 0 passing car 1 at 0.5.
    static void SideBySide() {
        Place(0, 0x4CCC, -0x1CCCC, One / 2, 0x51E);
        Place(1, 0, 0, 0, 0);
    }
    static CarBody& A() { return gCarBody[0]; }
    static CarBody& B() { return gCarBody[1]; }

    SceneNode roots[2]{};
    SceneNode highs[2]{};
    PresentationRecorder recorder;
};

TEST_F(CarPairs, HeadOnAtEqualSpeedsTheCarsExchangeTheirSpeeds) {
    HeadOn(0x6666);
    gDriverRecord[0].nPlayerRow = 0;
    SetCarPlayer(0, 0);
    CollideCars(gCarBody, 2);
    // The contact is on the noses: the normal is the forward row and the push is shared.
    EXPECT_EQ(gCollidePass.endContact, 1);
    EXPECT_EQ(gCollidePass.contactNormal[0], One);
    EXPECT_EQ(A().vImpulse[0], -2 * 0x6666);
    EXPECT_EQ(B().vImpulse[0], 2 * 0x6666);
    EXPECT_EQ(A().vImpulse[1], 0);
    EXPECT_EQ(A().vPosition[0] + B().vPosition[0], 0); // both moved back by the same
    EXPECT_LT(A().vPosition[0], -0x24CCC);
    EXPECT_LE(A().avCorner[0][0], B().avCorner[2][0]);
    EXPECT_EQ(gCarPairTable.pairs[0][1].bTouching, 1);
    EXPECT_EQ(gCarPairTable.pairs[1][0].bTouching, 1);
    EXPECT_EQ(A().nTouched, 1);
    EXPECT_EQ(A().anTouched[0], 1);
    EXPECT_EQ(B().anTouched[0], 0);
    // A human's car that took a push beyond 0.4473.
    EXPECT_EQ(gDriverRecord[0].bHardContact, 1);
    // Car 0's nose breaks a screen; car 1's tail then only knocks, each at its own strength, on
    // the local player's group. The debris takes car 0's.
    ASSERT_EQ(recorder.Count("PlayPositionalSound"), 2);
    const RecordedCall* sound = recorder.Call(0);
    EXPECT_EQ(sound->anArg[0], SND_SCREEN);
    EXPECT_EQ(sound->anArg[2], 1);
    EXPECT_EQ(recorder.Call(1)->anArg[0], SND_IMPACT);
    EXPECT_EQ(gDamageRows.panelDamage[8][1], 2); // the tail's screen broke silently
    ASSERT_EQ(gCollisionEvents.debrisCount, 1);
    EXPECT_EQ(gCollisionEvents.debris[0].nStrength, sound->anArg[1]);
    EXPECT_EQ(gCollisionEvents.debris[0].vVelocity[0], 0);
    EXPECT_EQ(gCollisionEvents.debris[0].nCarIndex, 0);
    EXPECT_EQ(gCollisionEvents.debris[0].abyColour[1], 0);

    // Still in contact the next tick: nose to nose gives neither scrape nor sparks.
    HeadOn(0x6666);
    recorder.Clear();
    CollideCars(gCarBody, 2);
    EXPECT_EQ(gCollidePass.endContact, 1);
    EXPECT_EQ(recorder.Count("FindFreeScrapeChannel"), 0);
    EXPECT_EQ(recorder.Count("UpdateScrapeSound"), 0);
    EXPECT_EQ(recorder.Count("PlayPositionalSound"), 0);
    EXPECT_EQ(gCollisionEvents.sparkCount, 0);
    EXPECT_EQ(gCarPairTable.pairs[0][1].bTouching, 1);
}

TEST_F(CarPairs, ACarAgainstAWallTakesNoPush) {
    for (int32_t walled = 0; walled < 2; ++walled) {
        SetUp();
        HeadOn(0x6666);
        gCarBody[walled].bSceneryHitA = 1;
        const int32_t kept = gCarBody[walled].vPosition[0];
        // The first push: car 0's nose leaves car 1's box (half length plus 0.01) straight back.
        const int32_t push = A().avCorner[0][0] - B().vPosition[0] + B().nHalfLength + 655;
        CollideCars(gCarBody, 2);
        EXPECT_EQ(gCarBody[walled].vPosition[0], kept) << walled;
        // The other takes the whole of it.
        const int32_t other = 1 - walled;
        EXPECT_EQ(gCarBody[other].vPosition[0], other == 0 ? -0x24CCC - push : 0x24CCC + push) << walled;
    }
}

TEST_F(CarPairs, EqualEventsSoundOnceAtTheLargerStrength) {
    HeadOn(0x2000);
    Set(B().vImpulse, 0, 0x4000, 0); // car 1 was already pushed this tick
    CollideCars(gCarBody, 2);
    const int32_t x = 2 * 0x2000, y = 0x4000;
    const int32_t larger = FixedSqrt(static_cast<uint32_t>(MulFixed(x, x) + MulFixed(y, y)));
    ASSERT_EQ(recorder.Count("PlayPositionalSound"), 1);
    EXPECT_EQ(recorder.Call(0)->anArg[0], SND_IMPACT);
    EXPECT_EQ(recorder.Call(0)->anArg[1], larger);
    EXPECT_EQ(recorder.Call(0)->anArg[2], 0);
    EXPECT_EQ(gCollisionEvents.debris[0].nStrength, larger);
}

TEST_F(CarPairs, APairSharingTwoCellsIsResolvedOnceATick) {
    for (SceneNode& root : roots) root.anNearCell[0] = 6;
    HeadOn(0x2000);
    CollideCars(gCarBody, 2);
    EXPECT_EQ(gCollidePass.cellGroupCount, 2);
    EXPECT_EQ(A().vImpulse[0], -2 * 0x2000);
    EXPECT_EQ(recorder.Count("PlayPositionalSound"), 1);
    EXPECT_EQ(A().nTouched, 1);
}

TEST_F(CarPairs, PairsAreTestedOnlyWithinACellAndNotWhenBothStandStill) {
    struct Row {
        int16_t cellB;
        int32_t still, removed;
        const char* what;
    } rows[] = {
        {7, 0, 0, "different cells"},
        {5, 1, 0, "both standing still"},
        {5, 0, 1, "one removed"},
    };
    for (const Row& row : rows) {
        SetUp();
        HeadOn(row.still ? 0 : 0x6666);
        roots[1].nCell = row.cellB;
        if (row.removed) B().State = REMOVED;
        CollideCars(gCarBody, 2);
        EXPECT_EQ(A().vImpulse[0], 0) << row.what;
        EXPECT_EQ(gCarPairTable.pairs[0][1].bTouching, 0) << row.what;
    }
}

TEST_F(CarPairs, AContinuingSideContactScrapesAndSparksUntilTheCarsPart) {
    SetCarPlayer(0, 0);
    SideBySide();
    CollideCars(gCarBody, 2);
    ASSERT_EQ(gCarPairTable.pairs[0][1].bTouching, 1);
    EXPECT_EQ(gCollidePass.endContact, 0);
    EXPECT_EQ(recorder.Count("UpdateScrapeSound"), 0); // the first tick is the crash

    struct Tick {
        int32_t mode;
        const char* what;
    } ticks[] = {{10, "the scrape starts"}, {11, "then goes on"}};
    for (const Tick& tick : ticks) {
        SideBySide();
        recorder.Clear();
        ClearCollisionEvents();
        CollideCars(gCarBody, 2);
        ASSERT_EQ(recorder.Count("UpdateScrapeSound"), 1) << tick.what;
        const RecordedCall* call = recorder.Call(recorder.Size() - 1);
        EXPECT_EQ(call->anArg[0], 1) << tick.what;
        EXPECT_EQ(call->anArg[1], tick.mode) << tick.what;
        EXPECT_EQ(gCarPairTable.pairs[0][1].nScrapeChannel, 1) << tick.what;
        EXPECT_EQ(gCarPairTable.pairs[1][0].nScrapeChannel, 1) << tick.what;
        ASSERT_EQ(gCollisionEvents.sparkCount, 1) << tick.what;
        const SparkEvent& spark = gCollisionEvents.sparks[0];
        // Along the side, against car 0's motion past car 1.
        EXPECT_NEAR(spark.vDirection[0], -One, 32) << tick.what;
        EXPECT_EQ(spark.vDirection[2], 0) << tick.what;
        EXPECT_EQ(spark.nStrength, MulFixed(One / 2, -spark.vDirection[0])) << tick.what;
        EXPECT_EQ(spark.vVelocity[0], One / 4) << tick.what;
    }

    // Apart in the same cell: the contact ends and the scrape stops, the channel kept.
    Place(0, 0, -4 * One, One / 2, 0);
    recorder.Clear();
    CollideCars(gCarBody, 2);
    EXPECT_EQ(gCarPairTable.pairs[0][1].bTouching, 0);
    EXPECT_EQ(gCarPairTable.pairs[1][0].bTouching, 0);
    ASSERT_EQ(recorder.Count("UpdateScrapeSound"), 1);
    EXPECT_EQ(recorder.Call(0)->anArg[1], 12);
    EXPECT_EQ(recorder.Call(0)->anArg[2], One / 2);
    EXPECT_EQ(gCarPairTable.pairs[0][1].nScrapeChannel, 1);
}

TEST_F(CarPairs, OnTheFirstTickOnlyAFullCarSounds) {
    for (int32_t red = 0; red < 2; ++red) {
        SetUp();
        HeadOn(0xCCC); // a weak knock: a plain impact
        gCarBody[red].State = RED;
        CollideCars(gCarBody, 2);
        ASSERT_EQ(recorder.Count("PlayPositionalSound"), 1) << red;
        EXPECT_EQ(recorder.Call(0)->anArg[0], SND_IMPACT) << red;
        EXPECT_GT(recorder.Call(0)->anArg[1], 0) << red;
        EXPECT_EQ(gCarPairTable.pairs[0][1].bTouching, 1) << red;
    }
    // A crashed car struck is marked hit.
    SetUp();
    HeadOn(0xCCC);
    B().State = CRASHED;
    CollideCars(gCarBody, 2);
    EXPECT_EQ(B().State, CRASHED_AND_HIT);
}

TEST_F(CarPairs, AFastHitLiftsACarOnTheGroundButNeverAnAirborneOne) {
    HeadOn(0xCCCC);
    CollideCars(gCarBody, 2);
    // The lift's first offsets put car 0's point above car 1's: car 0 is lifted along its ground
    // normal by its impulse across it.
    const int32_t across = FixedSqrt(static_cast<uint32_t>(MulFixed(2 * 0xCCCC, 2 * 0xCCCC)));
    EXPECT_EQ(A().vImpulse[0], -2 * 0xCCCC);
    EXPECT_EQ(A().vImpulse[1], across);
    EXPECT_EQ(B().vImpulse[1], 0);
    EXPECT_EQ(gCollidePass.liftCycle, 1);

    for (int32_t airborne = 0; airborne < 2; ++airborne) {
        SetUp();
        HeadOn(0xCCCC);
        gCarBody[airborne].bAllAirborne = 1;
        CollideCars(gCarBody, 2);
        EXPECT_EQ(A().vImpulse[1], 0) << airborne;
        EXPECT_EQ(B().vImpulse[1], 0) << airborne;
        EXPECT_EQ(gCollidePass.liftCycle, 0) << airborne;
    }
}

// The lift table, pair by pair round its cycle: with the two reference points set 0.25 apart after
// the offsets of c and c + 1, the car above is lifted by 0.25 of its impulse across the ground, as
// measured along the two ground normals' unit sum, (0, 0xFFFF, 0): 16383 raw for B above, 16384 for
// A. Any table value off by one raw unit moves the lift.
TEST_F(CarPairs, EachLiftOffsetPairOfTheCycle) {
    const int32_t kTable[kLiftOffsets] = {0x10000, -0x18000, 0x19999, -0x16666, 0x10000, 0x20000,  -0x1CCCC,
                                          0x3333,  -0x13333, 0x6666,  -0x1B333, 0x9999,  -0x1CCCC, 0xCCCC};
    // The same values as the raw words they are written as.
    EXPECT_EQ(uint32_t(kTable[1]), 0xFFFE8000u);
    EXPECT_EQ(uint32_t(kTable[3]), 0xFFFE999Au);
    EXPECT_EQ(uint32_t(kTable[6]), 0xFFFE3334u);
    EXPECT_EQ(uint32_t(kTable[8]), 0xFFFECCCDu);
    EXPECT_EQ(uint32_t(kTable[10]), 0xFFFE4CCDu);
    for (int32_t c = 0; c < 13; ++c) {
        for (int32_t flip = 0; flip < 2; ++flip) {
            HeadOn(0);
            const int32_t apart = flip ? -0x4000 : 0x4000;
            Set(A().vCollisionUp, 0, One, 0);
            Set(B().vCollisionUp, 0, One + apart - (kTable[c + 1] - kTable[c]), 0);
            Set(A().vPosition, 0, 0, 0), Set(B().vPosition, 0, 0, 0);
            Set(A().vImpulse, One, 0, 0), Set(B().vImpulse, One, 0, 0);
            SetLiftCycle(c);
            LiftOnImpact(&A(), &B());
            const CarBody& lifted = flip ? A() : B();
            const CarBody& kept = flip ? B() : A();
            EXPECT_EQ(lifted.vImpulse[1], flip ? 0x4000 : 0x3FFF)
                << "pair " << c << (flip ? ", A above" : ", B above");
            EXPECT_EQ(kept.vImpulse[1], 0) << c;
            EXPECT_EQ(gCollidePass.liftCycle, c == 12 ? 0 : c + 1) << c;
        }
    }
}

// The hard-contact mark of a human's car: a change of speed from the other car's push above 0.4473
// (29314.7 raw), not just below it. The length comes through the root table, in steps of a few
// raw units here: a push of 29312 measures 29311 (0.44726), one of 29314 already 29316.
TEST_F(CarPairs, HardContactStartsAbove04473) {
    struct Case {
        int32_t closing; // each car's speed: the push each takes is twice it
        int32_t hard;
    } kCases[] = {{14656, 0}, {14657, 1}, {0x3000, 0}, {0x4000, 1}};
    const int32_t below[3] = {2 * 14656, 0, 0}, above[3] = {2 * 14657, 0, 0};
    EXPECT_EQ(VecLength(below), 29311);
    EXPECT_EQ(VecLength(above), 29316);
    for (const Case& c : kCases) {
        SetUp();
        HeadOn(c.closing);
        gDriverRecord[0].nPlayerRow = 0;
        SetCarPlayer(0, 0);
        CollideCars(gCarBody, 2);
        ASSERT_EQ(B().vImpulse[0], 2 * c.closing) << c.closing;
        EXPECT_EQ(gDriverRecord[0].bHardContact, c.hard) << c.closing;
        EXPECT_EQ(gDriverRecord[1].bHardContact, 0) << "a computer's car is never marked";
    }
}

TEST_F(CarPairs, ACarDrivenRightAcrossAnotherGoesBackWhereItWas) {
    // Car 0 across car 1, turned to +z, so deep that no corner of either lies in the other's box:
    // only car 0's rear axis point does.
    CarBody& a = A();
    Set(a.vForward, 0, 0, One), Set(a.vUp, 0, One, 0), Set(a.vSide, -One, 0, 0);
    for (int32_t r = 0; r < 3; ++r) {
        const int32_t* row = r == 0 ? a.vForward : r == 1 ? a.vUp : a.vSide;
        for (int32_t k = 0; k < 3; ++k) a.Matrix[4 * r + k] = row[k];
    }
    Place(0, 0, One / 2, 0, 0xCCCC);
    Place(1, 0, 0, 0, 0);
    CollideCars(gCarBody, 2);
    EXPECT_EQ(a.vPosition[2], One / 2 - 0xCCCC);
    EXPECT_EQ(a.avCorner[0][2], a.vPosition[2] + a.nHalfLength);
    // Its tail is the impact point, held to the box; car 1 is struck on its side.
    EXPECT_EQ(a.vImpactPoint[0], -0x21999);
    EXPECT_EQ(B().vImpactPoint[2], -0xCCCC);
    EXPECT_EQ(gCollidePass.endContact, 0);
    EXPECT_EQ(gCollidePass.contactNormal[2], One);
    EXPECT_EQ(a.vImpulse[2], -0xCCCC);
    EXPECT_EQ(B().vImpulse[2], 0xCCCC);
    EXPECT_EQ(gCarPairTable.pairs[0][1].bTouching, 1);
}

TEST_F(CarPairs, ImpactPointsStayInTheSparkCornersBox) {
    CarBody& c = A();
    struct Row {
        int32_t in[3], out[3];
    } rows[] = {
        {{3 * One, One, 2 * One}, {0x1E666, 0xA666, 0xCCCC}},
        {{-3 * One, -5 * One, -2 * One}, {-0x21999, -5 * One, -0xCCCC}},
        {{One, 0, One / 2}, {One, 0, One / 2}},
    };
    for (const Row& row : rows) {
        Set(c.vImpactPoint, row.in[0], row.in[1], row.in[2]);
        ClampImpactPoint(&c);
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(c.vImpactPoint[i], row.out[i]) << i;
    }
}

} // namespace

// Barrier segments set up from their ends, and cars against them: the push out of a wall, the
// bounce and twist, wall ends, the response's sounds and events.
#include "game/race/state/racestate.h"
#include "game/race/car/walls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "game/app/shell.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/visgrid.h"
#include "tests/game/fixtures/presentation_recorder.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/track/ailine.h"
#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/car/damage.h"
#include "game/race/car/recovery.h"

namespace {

constexpr int32_t One = 0x10000;

BarrierSegment Segment(int32_t x0, int32_t z0, int32_t x1, int32_t z1, int8_t kind) {
    BarrierSegment s{};
    s.vStart[0] = x0, s.vStart[2] = z0, s.vEnd[0] = x1, s.vEnd[2] = z1;
    s.nKind = kind;
    s.anFootTerm[0] = 77; // stored terms stay for the axis-aligned types
    return s;
}

TEST(Barriers, AxisAlignedWallsTakeTheirConstantAndSide) {
    struct Case {
        int32_t x0, z0, x1, z1; // 16.16
        int8_t kind;
        int32_t type, lineA, normalX, normalZ, side;
        const char* what;
    } cases[] = {
        {0, 5 * One, 10 * One, 5 * One + 0x8000, 1, LINE_CONSTANT_Z, 5 * One, 0, One, 0,
         "z within one whole unit"},
        {10 * One, 5 * One, 0, 5 * One, 1, LINE_CONSTANT_Z, 5 * One, 0, One, 1, "running toward -x"},
        {-0x8000, 3 * One, 0x8000, 3 * One, 1, LINE_CONSTANT_Z, 3 * One, 0, One, 0,
         "whole parts toward zero"},
        {4 * One, 0, 4 * One + 0x4000, 9 * One, 1, LINE_CONSTANT_X, 4 * One, One, 0, 1, "running toward +z"},
        {4 * One, 9 * One, 4 * One, 0, 0, LINE_CONSTANT_X, 4 * One, One, 0, 0, "running toward -z"},
        {4 * One, 9 * One, 4 * One, 0, 3, LINE_CONSTANT_X, 4 * One, One, 0, 1, "a guide's side is inverted"},
    };
    for (const Case& c : cases) {
        BarrierSegment s = Segment(c.x0, c.z0, c.x1, c.z1, c.kind);
        ASSERT_EQ(SetUpBarrierSegment(&s), &s);
        EXPECT_EQ(s.nLineType, c.type) << c.what;
        EXPECT_EQ(s.nLineA, c.lineA) << c.what;
        EXPECT_EQ(s.vNormal[0], c.normalX) << c.what;
        EXPECT_EQ(s.vNormal[1], 0) << c.what;
        EXPECT_EQ(s.vNormal[2], c.normalZ) << c.what;
        EXPECT_EQ(s.bySide, c.side) << c.what;
        EXPECT_EQ(s.anFootTerm[0], 77) << c.what;
    }
}

TEST(Barriers, SlopedWallsTakeTheirLineAndFootTerms) {
    BuildTrigTables();
    // (0, 0) to (10, 20): m = 2, q = 0, p = -0.5, m - p = 2.5.
    BarrierSegment s = Segment(0, 0, 10 * One, 20 * One, 1);
    SetUpBarrierSegment(&s);
    EXPECT_EQ(s.nLineType, LINE_SLOPED);
    EXPECT_EQ(s.nLineA, 2 * One);
    EXPECT_EQ(s.nLineB, 0);
    EXPECT_EQ(s.nPerpSlope, -One / 2);
    EXPECT_EQ(s.anFootTerm[0], 26214);  // 1 / 2.5, truncated
    EXPECT_EQ(s.anFootTerm[1], -13107); // -0.5 / 2.5, toward zero
    EXPECT_EQ(s.anFootTerm[2], 0);
    EXPECT_EQ(s.anFootTerm[3], 52428); // 2 / 2.5
    EXPECT_EQ(s.anFootTerm[4], -26214);
    EXPECT_EQ(s.anFootTerm[5], 0);
    EXPECT_EQ(s.bySide, 0);
    // normalise(1, 0, -0.5) = (0.894, 0, -0.447), through the square-root table.
    EXPECT_LE(std::abs(s.vNormal[0] - 58617), 64);
    EXPECT_LE(std::abs(s.vNormal[2] + 29309), 64);

    // Off the origin, running toward -x: (2, 3) to (-2, 1): m = 0.5, q = 2, p = -2, m - p = 2.5.
    BarrierSegment t = Segment(2 * One, 3 * One, -2 * One, One, 0);
    SetUpBarrierSegment(&t);
    EXPECT_EQ(t.nLineA, One / 2);
    EXPECT_EQ(t.nLineB, 2 * One);
    EXPECT_EQ(t.nPerpSlope, -2 * One);
    EXPECT_EQ(t.anFootTerm[2], 52428);                 // 2 / 2.5
    EXPECT_EQ(t.anFootTerm[5], 3 * One - 26214 - One); // 3 - 0.5 (2 / 2.5) - 0.5 x 2
    EXPECT_EQ(t.bySide, 1);
}

TEST(Barriers, AWallSteeperThanSixteenSixteenStaysDefined) {
    BuildTrigTables();
    // dz of 1.0 over dx of 1/65536: the slope saturates instead of overflowing.
    BarrierSegment s = Segment(0xFFFF, 0, One, One, 1);
    SetUpBarrierSegment(&s);
    EXPECT_EQ(s.nLineType, LINE_SLOPED);
    EXPECT_EQ(s.nLineA, INT32_MAX);
}

// One car of type 0 (half extents 2.34, 0.63, 0.93) at the origin facing +x, alone in one grid
// cell that lists the walls of the test.
struct WallContact : testing::Test {
    // Saved once a case: cases that run several set-ups must still hand back what they found.
    WallContact() : saved(*gpGameInfo), savedGrid(gTrackGrid.grid) {}
    void SetUp() override {
        BuildTrigTables();
        InstallSubsystemHooks();
        gpGameInfo->nGameMode = SINGLE_RACE;
        SetAllCarPlayers(-1);
        const int32_t at[3] = {0, 0, 0};
        SetUpCarPhysics(&b, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0, at, 0);
        FindCarParts(&b);
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t k = 0; k < 3; ++k) b.Matrix[4 * r + k] = r == k ? One : 0;
        VecCopy3(b.vForward, One, 0, 0), VecCopy3(b.vUp, 0, One, 0), VecCopy3(b.vSide, 0, 0, One);
        UpdateCarCorners(&b);
        high.byViewTemplate = 1;
        b.pModelHigh = &high;
        b.nFeedbackSlot = -1;
        ClearTrackCells();
        wallCell = AddTrackCell(0, 0);
        SetGridLayout(1, 1, 32 * One, 0, 0);
        wallCell->ppSegments = cellList;
        ClearCollisionEvents();
        ResetWallContactState();
        ResetDamageState();
        ClearScrapeChannels();
        recorder.Install();
    }
    void TearDown() override {
        *gpGameInfo = saved;
        ClearTrackCells();
        SetGridLayout(savedGrid.nColumns, savedGrid.nRows, savedGrid.nHalfSpacing, savedGrid.nMinX,
                      savedGrid.nMaxZ);
        SetAllCarPlayers(0);
        SetCurrentCar(&gCarBody[0], &gCarDrivetrain[0]);
    }
    static void VecCopy3(int32_t* v, int32_t x, int32_t y, int32_t z) { v[0] = x, v[1] = y, v[2] = z; }

    // A wall of the cell, set up as the binding does.
    BarrierSegment& AddWall(int32_t x0, int32_t z0, int32_t x1, int32_t z1, int8_t kind) {
        BarrierSegment& s = walls[wallCell->nSegments];
        s = Segment(x0, z0, x1, z1, kind);
        SetUpBarrierSegment(&s);
        cellList[wallCell->nSegments++] = &s;
        return s;
    }
    // The car placed at x, z with its previous position one tick of velocity back.
    void Place(int32_t x, int32_t z, int32_t vx, int32_t vz) {
        const int32_t by[3] = {x - b.vPosition[0], 0, z - b.vPosition[2]};
        for (int32_t i = 0; i < 3; ++i) b.vPosition[i] += by[i];
        for (auto& c : b.avCorner)
            for (int32_t i = 0; i < 3; ++i) c[i] += by[i];
        VecCopy3(b.vVelocity, vx, 0, vz);
        VecCopy3(b.vPrevPosition, x - vx, 0, z - vz);
    }
    int32_t CornerX(int32_t k) const { return b.avCorner[k][0]; }

    CarBody b{};
    CarDrivetrain d{};
    SceneNode high{};
    BarrierSegment walls[4]{};
    BarrierSegment* cellList[4]{};
    GameInfo saved{};
    VisibilityGrid savedGrid{};
    TrackCell* wallCell = nullptr; // the car's cell, the only one
    PresentationRecorder recorder;
};

TEST_F(WallContact, AHeadOnHitLeavesAtATenthOfItsNormalSpeedWithTheTangentialSpeedKept) {
    // A soft wall across x = 2.5; the nose (2.84) is 0.34 through it after a tick at 1.0 toward it.
    AddWall(5 * One / 2, -10 * One, 5 * One / 2, 10 * One, 0);
    Place(One / 2, 0, One, 0x4CCC);
    const int32_t depth = 5 * One / 2 - CornerX(0);
    ASSERT_LT(depth, 0);
    int32_t r[3]; // the lever of corner 0, lowered by 2.5 since the corner lies below the centre
    for (int32_t i = 0; i < 3; ++i) r[i] = b.avCorner[0][i] - b.vPosition[i];
    r[1] -= 0x28000;
    b.vAngularImpulse[1] = 7 * One;
    CollideCarWithWalls(&b, &d);

    EXPECT_EQ(b.vPosition[0], One / 2 + depth);
    EXPECT_EQ(CornerX(0), 5 * One / 2);
    // 1.0 + (-0.1 - 1.0): MulFixed(1.0, -0.1) is -0x1999.
    EXPECT_EQ(b.vVelocity[0], -0x1999);
    EXPECT_EQ(b.vVelocity[1], 0);
    EXPECT_EQ(b.vVelocity[2], 0x4CCC);
    // J = 2 dV = (-2.2, 0, 0); the torque J x r.
    const int32_t jx = 2 * (-0x1999 - One);
    EXPECT_EQ(b.vAngularImpulse[0], 0);
    EXPECT_EQ(b.vAngularImpulse[1], 7 * One - MulFixed(jx, r[2]));
    EXPECT_EQ(b.vAngularImpulse[2], MulFixed(jx, r[1]));
    EXPECT_EQ(b.bSceneryHitA, 1);
    EXPECT_EQ(b.bSceneryHitB, 1);
    // A soft wall: damage strength 5 x 0.1, a plain impact at 0.9 of its strength, no scrape.
    const int32_t impulse[3] = {5 * 0x1999, 0, 0};
    const int32_t strength = FixedSqrt(static_cast<uint32_t>(MulFixed(impulse[0], impulse[0])));
    ASSERT_EQ(recorder.Count("PlayPositionalSound"), 1);
    const RecordedCall* call = recorder.Call(0);
    EXPECT_EQ(call->anArg[0], SND_IMPACT);
    EXPECT_EQ(call->anArg[1], MulFixed(strength, 0xE666));
    EXPECT_EQ(call->anArg[2], 0);
    EXPECT_EQ(gCollisionEvents.sparkCount, 0);
    EXPECT_EQ(gCollisionEvents.debrisCount, 0);
}

TEST_F(WallContact, AGlancingHitOnASlopedWallBouncesOnlyTheNormalPart) {
    // A hard wall from (-20, 3) to (20, 5): slope 0.05, the car running along x drifting into it.
    const BarrierSegment& s = AddWall(-20 * One, 3 * One, 20 * One, 5 * One, 1);
    Place(0, 0x34CCC, 2 * One, 0x4000);
    const int32_t* n = s.vNormal;
    int32_t v[3] = {2 * One, 0, 0x4000};
    const int32_t vn = MulFixed(n[0], v[0]) + MulFixed(n[2], v[2]);
    ASSERT_NE(vn, 0);
    CollideCarWithWalls(&b, &d);
    ASSERT_EQ(b.bSceneryHitA, 1);
    for (int32_t i = 0; i < 3; i += 2) {
        const int32_t along = MulFixed(n[i], vn);
        EXPECT_EQ(b.vVelocity[i], v[i] + MulFixed(along, -0x1999) - along) << i;
    }
    // What is left across the wall is a tenth, the other way; along it nothing changed.
    const int32_t after = MulFixed(n[0], b.vVelocity[0]) + MulFixed(n[2], b.vVelocity[2]);
    EXPECT_NEAR(after, -vn / 10, 8);
    const int32_t t[3] = {-n[2], 0, n[0]};
    EXPECT_NEAR(MulFixed(t[0], b.vVelocity[0]) + MulFixed(t[2], b.vVelocity[2]),
                MulFixed(t[0], v[0]) + MulFixed(t[2], v[2]), 4);
    // Every body point is back on the car's side of the wall's plane, the chosen one on it.
    for (const auto& c : b.avCorner) {
        const int32_t depth = MulFixed(n[0], s.vStart[0] - c[0]) + MulFixed(n[2], s.vStart[2] - c[2]);
        EXPECT_LE(depth, 16); // rounding of the push; the normal points away from the wall, toward the car
    }
}

TEST_F(WallContact, AHitWithNoNormalSpeedPushesOutAndChangesNothingElse) {
    AddWall(5 * One / 2, -10 * One, 5 * One / 2, 10 * One, 1);
    Place(One / 2, 0, 0, 0x3000); // sliding along the wall, the nose already through it
    const int32_t depth = 5 * One / 2 - CornerX(0);
    VecCopy3(b.vAngularImpulse, 1, 2, 3);
    CollideCarWithWalls(&b, &d);
    EXPECT_EQ(b.vPosition[0], One / 2 + depth);
    EXPECT_EQ(b.vVelocity[0], 0);
    EXPECT_EQ(b.vVelocity[2], 0x3000);
    EXPECT_EQ(b.vAngularImpulse[0], 1);
    EXPECT_EQ(b.vAngularImpulse[1], 2);
    EXPECT_EQ(b.vAngularImpulse[2], 3);
    EXPECT_EQ(b.bSceneryHitA, 1);
    EXPECT_EQ(recorder.Count("PlayPositionalSound"), 0); // no strength, no sound
}

TEST_F(WallContact, ATorqueBeyondFiveHundredIsAddedAsFiveHundred) {
    // A body point far out along z gives a lever long enough to pass 500.0 either way.
    const BarrierSegment& s = AddWall(5 * One / 2, -1000 * One, 5 * One / 2, 1000 * One, 0);
    for (int32_t sign : {1, -1}) {
        Place(0, 0, One, 0);
        b.avCorner[0][0] = 0x29999;          // 2.6, 0.1 through the wall and the deepest
        b.avCorner[0][2] = sign * 300 * One; // lever 300 across
        VecCopy3(b.vAngularImpulse, 0, 3 * One, 0);
        SetCurrentCar(&b, &d);
        ASSERT_EQ(PushOutOfWall(&s), 1);
        EXPECT_EQ(gWallWork.nHitPoint, 0);
        EXPECT_EQ(b.vAngularImpulse[1], 3 * One + sign * 500 * One) << sign;
    }
}

TEST_F(WallContact, ACarMovingAwayFromAPlaneIsNotPushed) {
    const BarrierSegment& s = AddWall(5 * One / 2, -10 * One, 5 * One / 2, 10 * One, 1);
    struct Row {
        int32_t prevX, vx;
        const char* what;
    } rows[] = {
        {0x18000, -One, "backing out without crossing"},
        {-One / 2, -One, "came from behind but moving away now"},
    };
    for (const Row& row : rows) {
        Place(One / 2, 0, row.vx, 0);
        b.vPrevPosition[0] = row.prevX;
        ASSERT_GT(CornerX(0), 5 * One / 2) << row.what; // the nose is through the wall
        const int32_t x = b.vPosition[0];
        SetCurrentCar(&b, &d);
        EXPECT_EQ(TestWallApproach(&s), 0) << row.what;
        CollideCarWithWalls(&b, &d);
        EXPECT_EQ(b.vPosition[0], x) << row.what;
        EXPECT_EQ(b.vVelocity[0], row.vx) << row.what;
        EXPECT_EQ(b.bSceneryHitA, 0) << row.what;
    }
}

TEST_F(WallContact, ACarThatCrossedInOneTickIsPushedBackByTheDeepestDepth) {
    AddWall(5 * One / 2, -10 * One, 5 * One / 2, 10 * One, 1);
    Place(5 * One, 0, 6 * One, 0);
    for (const auto& c : b.avCorner) ASSERT_GT(c[0], 5 * One / 2);
    const int32_t deepest = 5 * One / 2 - CornerX(0); // the nose, front corners tie: 0 wins
    CollideCarWithWalls(&b, &d);
    EXPECT_EQ(gWallWork.nHitPoint, 0);
    EXPECT_EQ(gWallWork.nApproachSide, 1);
    EXPECT_EQ(gWallWork.nAtOrAbove, 0);
    EXPECT_EQ(b.vPosition[0], 5 * One + deepest);
    EXPECT_EQ(CornerX(0), 5 * One / 2);
    for (const auto& c : b.avCorner) EXPECT_LE(c[0], 5 * One / 2);
}

TEST_F(WallContact, AWallEndInsideTheFootprintPushesOffWithoutChangingTheVelocity) {
    // The wall along x = 1 ends at z = 0.3, inside the car; the car backs away from its plane.
    const BarrierSegment& s = AddWall(One, -20 * One, One, 0x4CCC, 1);
    Place(0, 0, 0, One / 2);
    b.vPrevPosition[0] = 0x1999;
    const int32_t velocity[3] = {b.vVelocity[0], b.vVelocity[1], b.vVelocity[2]};
    CollideCarWithWalls(&b, &d);
    EXPECT_EQ(b.bSceneryHitA, 1);
    EXPECT_EQ(gWallWork.pHit, nullptr);
    EXPECT_EQ(b.vVelocity[0], velocity[0]);
    EXPECT_EQ(b.vVelocity[2], velocity[2]);
    EXPECT_EQ(recorder.Count("PlayPositionalSound"), 0);
    // The footprint is the car's box; the car went back along the end's approach until the end
    // lies on the box's +z side.
    EXPECT_NEAR(gWallWork.nExtent1, b.nHalfLength, 64);
    EXPECT_NEAR(gWallWork.nExtent2, b.nHalfWidth, 64);
    EXPECT_NEAR(s.vEnd[2] - b.vPosition[2], gWallWork.nExtent2, 16);
    EXPECT_LT(b.vPosition[0], 0);
    EXPECT_LT(b.vPosition[2], 0);
    EXPECT_EQ(b.avCorner[0][0] - b.vPosition[0], b.nHalfLength);
}

TEST_F(WallContact, CarsOutsideTheGridOrStuckTestNoWalls) {
    AddWall(5 * One / 2, -10 * One, 5 * One / 2, 10 * One, 1);
    struct Row {
        int32_t x, stuck;
        const char* what;
    } rows[] = {
        {200 * One + One / 2, 0, "outside the grid"},
        {One / 2, 1, "stuck: the recovery runs instead"},
    };
    for (const Row& row : rows) {
        if (row.x > 100 * One) {
            // Walls at the car's place, but it has no cell.
            walls[0] = Segment(row.x + 2 * One, -10 * One, row.x + 2 * One, 10 * One, 1);
            SetUpBarrierSegment(&walls[0]);
        }
        SetCarStuck(0, row.stuck);
        Place(row.x, 0, One, 0);
        b.bSceneryHitA = 1;
        CollideCarWithWalls(&b, &d);
        EXPECT_EQ(b.vPosition[0], row.x) << row.what;
        EXPECT_EQ(b.vVelocity[0], One) << row.what;
        EXPECT_EQ(b.bSceneryHitA, 0) << row.what;
    }
}

// The response on its own: the hit wall and point as a push left them, the velocity after the bounce.
struct WallResponse : WallContact {
    void Hit(int8_t kind, int32_t normalSpeed, int32_t tangentialSpeed, int32_t human) {
        SetWallHit(&AddWall(5 * One / 2, -10 * One, 5 * One / 2, 10 * One, kind), 1);
        SetCarPlayer(0, human ? 0 : -1);
        Place(0, 0, -normalSpeed, tangentialSpeed);
        SetCurrentCar(&b, &d);
        RespondToWallHit();
    }
};

TEST_F(WallResponse, ScrapesAndSparksNeedTangentialSpeedAboveAQuarterAndDebrisNormalSpeedAboveAHalf) {
    struct Row {
        int8_t kind;
        int32_t vn, vt, human;
        int32_t scrapes, sparks, debris;
        const char* what;
    } rows[] = {
        {1, 0x9999, 0x3FC0, 1, 0, 0, 1, "a quarter along: impact and debris only"},
        {1, 0x8000, 0x8000, 1, 1, 1, 0, "half across: no debris"},
        {1, 0x9999, 0x8000, 0, 0, 1, 1, "a computer car sparks without a scrape sound"},
        {0, 0x9999, 0x8000, 1, 0, 0, 1, "a soft wall never scrapes"},
    };
    for (const Row& row : rows) {
        SetUp();
        const int32_t st = FixedSqrt(static_cast<uint32_t>(MulFixed(row.vt, row.vt)));
        ASSERT_EQ(st <= 0x4000, row.vt < 0x4000) << row.what; // the table root of the speed
        Hit(row.kind, row.vn, row.vt, row.human);
        EXPECT_GE(recorder.Count("PlayPositionalSound"), 1) << row.what;
        EXPECT_EQ(recorder.Count("FindFreeScrapeChannel"), row.scrapes) << row.what;
        EXPECT_EQ(recorder.Count("UpdateScrapeSound"), row.scrapes) << row.what;
        EXPECT_EQ(gScrapeChannels.channel[0], row.scrapes ? 0 : -1) << row.what;
        EXPECT_EQ(gCollisionEvents.sparkCount, row.sparks) << row.what;
        EXPECT_EQ(gCollisionEvents.debrisCount, row.debris) << row.what;
        TearDown();
    }
}

TEST_F(WallResponse, EventsTakeTheContactCornerAndTheirStrengths) {
    gpGameInfo->nGameMode = LINK_UP;
    // Scrape voices 0 and 1 are busy: the wall keeps the channel it was given.
    PresentationTables busy = recorder.Base();
    busy.sound.FindFreeScrapeChannel = [] { return 2; };
    recorder.Install(busy);
    b.nCarType = 2;
    Hit(1, 0xC000, 0xC000, 1);
    // Point 1: the front corner with z negated, in the world.
    const int32_t contact[3] = {b.vPosition[0] + 0x1E666, b.vPosition[1] - 0x3333, b.vPosition[2] - 0xCCCC};
    ASSERT_EQ(gCollisionEvents.debrisCount, 1);
    const DebrisEvent& debris = gCollisionEvents.debris[0];
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(debris.vPosition[i], contact[i]);
    EXPECT_EQ(debris.nStrength, 4 * (0xC000 - 0x8000) > One ? One : 4 * (0xC000 - 0x8000));
    EXPECT_EQ(debris.abyColour[0], 2); // a human's car keeps its type's colour
    EXPECT_EQ(debris.nCarIndex, 0);
    ASSERT_EQ(gCollisionEvents.sparkCount, 1);
    const SparkEvent& spark = gCollisionEvents.sparks[0];
    const int32_t st = FixedSqrt(static_cast<uint32_t>(MulFixed(0xC000, 0xC000)));
    EXPECT_EQ(spark.nStrength, 3 * (st - 0x4000) > One ? One : 3 * (st - 0x4000));
    EXPECT_EQ(spark.vVelocity[0], 0);
    EXPECT_EQ(spark.vVelocity[2], 0xC000);
    EXPECT_EQ(spark.vDirection[2], -MulFixed(0xC000, ReciprocalFixed(st - 0x4000))); // against the motion
    EXPECT_EQ(gScrapeChannels.channel[0], 2);
    // A link-up player on row 0 plays on the local group; the impact below 0.3 is a plain one.
    EXPECT_EQ(recorder.Call(0)->anArg[2], 1);
    // The next wall call without a hit stops the scrape and frees the row.
    recorder.Clear();
    wallCell->nSegments = 0;
    CollideCarWithWalls(&b, &d);
    ASSERT_EQ(recorder.Count("UpdateScrapeSound"), 1);
    EXPECT_EQ(recorder.Call(0)->anArg[0], 2);
    EXPECT_EQ(recorder.Call(0)->anArg[1], 12);
    EXPECT_EQ(recorder.Call(0)->anArg[2], One / 2);
    EXPECT_EQ(gScrapeChannels.channel[0], -1);

    // A computer car of type 2 throws the taxi colour; a hidden car throws nothing.
    SetUp();
    b.nCarType = 2;
    Hit(0, 0xC000, 0, 0);
    ASSERT_EQ(gCollisionEvents.debrisCount, 1);
    EXPECT_EQ(gCollisionEvents.debris[0].abyColour[1], 11);
    SetUp();
    high.byViewTemplate = 0;
    Hit(1, 0xC000, 0xC000, 0);
    EXPECT_EQ(gCollisionEvents.debrisCount + gCollisionEvents.sparkCount, 0);
}

TEST_F(WallResponse, FullEventListsDropTheEvents) {
    ClearCollisionEvents();
    for (int32_t i = 0; i < kCollisionEvents; ++i) {
        DebrisEvent debris{};
        debris.nCarIndex = i == 9 ? 5 : 0;
        AddDebrisEvent(debris);
        AddSparkEvent(SparkEvent{});
    }
    Hit(1, 0xC000, 0xC000, 1);
    EXPECT_EQ(gCollisionEvents.debrisCount, kCollisionEvents);
    EXPECT_EQ(gCollisionEvents.sparkCount, kCollisionEvents);
    EXPECT_EQ(gCollisionEvents.debris[9].nCarIndex, 5);
    // A full spark list also keeps the scrape silent.
    EXPECT_EQ(recorder.Count("FindFreeScrapeChannel"), 0);
    EXPECT_EQ(AddSparkEvent(SparkEvent{}), 0);
    ClearCollisionEvents();
    for (int32_t i = 0; i < 9; ++i) AddSparkEvent(SparkEvent{});
    EXPECT_EQ(AddSparkEvent(SparkEvent{}), 1);
    EXPECT_EQ(gCollisionEvents.sparkCount, kCollisionEvents);
}

} // namespace

// The car set-up over every car type, the placement on writer-built ground (flat and tilted, at rest
// and rolling), and the ground-contact sub-steps the placement rests on.
#include "game/race/car/carsetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/scene.h"
#include "game/race/car/groundcontact.h"
#include "game/race/state/racestate.h"
#include "game/race/track/surface.h"
#include "game/race/track/testing.h"
#include "tools/makedisc/circuitwriter.h"

namespace {

// Checks how a car's records are filled from its type, how the car is set down on the ground and
// how its corners find contact. Set-up comes first, since it fills the body and drivetrain that
// the later calls change. After it a test either places the car on a small generated surface or
// writes corner ground heights by hand, which isolates the contact steps. The surface, the game
// info, the car players and the bump index are global, so they are put back after use. Numbers are
// 16.16 fixed point, where 0x10000 is 1.0, compared exactly where the integer result is known and
// with a tolerance otherwise.
constexpr int32_t One = 0x10000;

double F(int32_t v) {
    return v / 65536.0;
}
// Rounds to the nearest step instead of cutting off: 0.1 is 6553.6 steps and becomes 6554. The
// value must stay within about ±32768 to fit 16.16.
int32_t Fx(double v) {
    return int32_t(std::lround(v * One));
}

struct CarRecords : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        // The whole struct is copied before the mode changes, so TearDown also undoes what a test
        // writes later, such as the gearbox choices.
        saved = *gpGameInfo;
        gpGameInfo->nGameMode = SINGLE_RACE;
        SetAllCarPlayers(-1);
        root = SceneNode{};
        root.nKind = NODE_GROUP;
        root.nCell = -1;
        // Set-up takes the body's axes from this node, so an identity matrix gives an upright car
        // facing +x until a test turns the node.
        SetIdentityFloat(root.BaseMatrix);
        SetIdentityFloat(root.LocalMatrix);
        body = CarBody{};
        drivetrain = CarDrivetrain{};
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the surface is released while the
        // bytes in item still exist.
        FreeCollisionSurface();
        *gpGameInfo = saved;
        SetAllCarPlayers(0);
    }
    // Ground over one 256-unit cell from the origin: y = height(x, z), as 8-unit quads.
    void BindGround(double (*height)(double, double), uint16_t code = 0) {
        std::vector<Point3> v;
        std::vector<std::array<uint16_t, 4>> t;
        // Sixteen quads of 8 units reach from 0 to 128 on x and z. A car must stand inside that
        // square with all its corners, as the ones at (64, 64) and (100, 120) do.
        for (int qx = 0; qx < 16; ++qx)
            for (int qz = 0; qz < 16; ++qz) {
                const double x0 = qx * 8, z0 = qz * 8, x1 = x0 + 8, z1 = z0 + 8;
                // Each quad adds its own four points, so the last index is 1023 and fits 16 bits.
                const uint16_t a = uint16_t(v.size());
                for (auto [x, z] : {std::pair{x0, z0}, {x0, z1}, {x1, z0}, {x1, z1}})
                    v.push_back({Fx(x), Fx(height(x, z)), Fx(z)});
                // The two triangles share the diagonal from a + 1 to a + 2. The second lists its
                // points from the far corner so that both wind the same way, with their normals
                // toward +y.
                t.push_back({a, uint16_t(a + 1), uint16_t(a + 2), code});
                t.push_back({uint16_t(a + 3), uint16_t(a + 2), uint16_t(a + 1), code});
            }
        item = EncodeCollisionSurface(BuildSurfaceImage(0, 0, 1, 1, v, t, 16));
        // A failed ASSERT leaves only this helper and the calling test runs on, so read this
        // failure before any later one.
        ASSERT_EQ(ReadCollisionSurface(item.data(), item.size()), nullptr);
    }
    // The records are not cleared between calls, so a second set-up in one test works over the
    // values of the first.
    void SetUpType(int32_t type, int32_t car = 3) {
        const int32_t at[3] = {Fx(64), Fx(1), Fx(64)};
        SetUpCarPhysics(&body, &drivetrain, &root, nullptr, nullptr, nullptr, nullptr, type, at, car);
    }

    GameInfo saved;
    SceneNode root;
    CarBody body;
    CarDrivetrain drivetrain;
    std::vector<uint8_t> item;
};

TEST_F(CarRecords, SetUpGivesEveryTypeItsBodyAndDrivetrain) {
    // The type table's sizes and masses in whole units, from the car list.
    struct Row {
        double mass, length, height, width;
    } rows[kCarTypes] = {{970, 4.685, 1.26, 1.851},  {1100, 4.5, 1.26, 2.015},   {1000, 4.564, 1.26, 1.864},
                         {1000, 4.572, 1.26, 1.976}, {1000, 4.768, 1.26, 1.919}, {1000, 4.532, 1.26, 1.791},
                         {1000, 4.542, 1.26, 1.976}, {1000, 4.567, 1.26, 1.922}, {2000, 4.158, 2.183, 2.235},
                         {1000, 5.776, 1.515, 2.333}};
    const double ratios[kGearSlots] = {0, 2.74, 2.06, 1.64, 1.31, 1.12, 1.0, -2.88};
    for (int32_t type = 0; type < kCarTypes; ++type) {
        SCOPED_TRACE(type);
        SetUpType(type);
        const Row& r = rows[type];
        // The load mass is the table's mass plus 120, so type 0 gives 970 + 120 = 1090.
        EXPECT_EQ(body.nLoadMass, int32_t((r.mass + 120) * One));
        EXPECT_NEAR(F(body.nRadius),
                    std::sqrt(r.length * r.length + r.height * r.height + r.width * r.width) / 2, 0.005);
        // The inverse of a 16.16 number is 2^32 divided by it: a length of 4.0 (0x40000) gives
        // 0x4000, or 0.25. The dividend needs 64 bits.
        EXPECT_EQ(body.nInvLength, int32_t((int64_t{1} << 32) / body.nBodyLength));
        EXPECT_EQ(body.nInvHeight, int32_t((int64_t{1} << 32) / body.nBodyHeight));
        EXPECT_EQ(body.nInvWidth, int32_t((int64_t{1} << 32) / body.nBodyWidth));
        EXPECT_NEAR(F(body.nBodyLength), r.length, 1e-4);
        EXPECT_NEAR(F(body.nInvLoadMass), 1 / (r.mass + 120), 1e-4);
        // Wheels spin at four times the car's speed, as the rolling placement shows, so 9.52 at
        // the wheel is 2.38 for the car, and 1 / 2.38 is 0.42.
        EXPECT_NEAR(F(drivetrain.nInvTopSpeed), 4 / 9.52, 0.001);
        EXPECT_NEAR(F(drivetrain.nTopWheelSpeed), 9.52, 0.0001);
        // Slot 0 has ratio 0 and so no inverse; it must hold 0, and the loop starts at 1. The last
        // slot is negative and its inverse keeps the sign.
        EXPECT_EQ(drivetrain.anInvRatio[0], 0);
        for (int32_t g = 1; g < kGearSlots; ++g)
            EXPECT_NEAR(F(drivetrain.anInvRatio[g]), 1 / ratios[g], 1e-4) << g;
        // The box's corners: wheels at the bottom, even corners on the +z side, roof above the wheels.
        EXPECT_EQ(body.avCornerOffset[1][0], body.nHalfLength);
        // The corner number reads as bits: 1 is the -z side, 2 the rear, 4 the roof. Corners 1 and
        // 6 are complements, so together they check both signs on each axis.
        EXPECT_EQ(body.avCornerOffset[1][1], -body.nHalfHeight);
        EXPECT_EQ(body.avCornerOffset[1][2], -body.nHalfWidth);
        EXPECT_EQ(body.avCornerOffset[6][0], -body.nHalfLength);
        EXPECT_EQ(body.avCornerOffset[6][1], body.nHalfHeight);
        EXPECT_EQ(body.avCornerOffset[6][2], body.nHalfWidth);
    }
}

TEST_F(CarRecords, TypeZeroAndTheCommonValues) {
    SetUpType(0);
    EXPECT_EQ(body.nLoadMass, 0x4420000); // 1090.0
    EXPECT_NEAR(F(body.nRadius), 2.597, 0.002);
    EXPECT_NEAR(F(drivetrain.nInvTopSpeed), 0.42, 0.001);
    EXPECT_EQ(drivetrain.Gear, 1);
    EXPECT_EQ(drivetrain.nSteerLock, 398);
    EXPECT_EQ(drivetrain.bySteerFeel, 3);
    EXPECT_EQ(body.bySeenMask, 15);
    EXPECT_EQ(body.bCollideWalls, 1);
    EXPECT_EQ(body.vGroundUp[1], One);
    EXPECT_EQ(gGravity[1], -0x8000);
    EXPECT_EQ(body.vFrontCentre[0], body.nHalfLength / 3);
    EXPECT_EQ(body.vRearCentre[0], -(body.nHalfLength / 3));
    // 0x1EB8 is 0.12, rounded down.
    for (int32_t g : drivetrain.anGrip) EXPECT_EQ(g, 0x1EB8);
    // The shift points by gear, read as the gearbox reads them: [1] to [6].
    const int32_t down[kShiftSlots] = {0, 0x8000, 0x8000, 0xA8F5, 0xA8F5, 0xA8F5, 0xA8F5};
    for (int32_t g = 1; g <= kGearTop; ++g) {
        // As fractions, the upshift point is 0.98 in each of these gears, while the downshift
        // point is 0.5 in the first two and 0.66 above them. Slot 0 is not read.
        EXPECT_EQ(drivetrain.anUpshift[g], 0xFAE1) << g;
        EXPECT_EQ(drivetrain.anDownshift[g], down[g]) << g;
    }
    ReduceAutoGearboxFactor(&drivetrain);
    EXPECT_EQ(drivetrain.nPower, 0x67E8);
    EXPECT_EQ(drivetrain.nBasePower, 0x67E8);
}

TEST_F(CarRecords, TypeOutsideTheTableKeepsTheRowsValues) {
    SetUpType(8);
    // Type 12 lies past the table's end. Its number is stored, but the mass of 2000 and the height
    // of 2.183 are still those of type 8 from the call before.
    SetUpType(12);
    EXPECT_EQ(drivetrain.nMass, 0x7D00000);
    EXPECT_EQ(body.nBodyHeight, 0x22ED9);
    EXPECT_EQ(body.nCarType, 12);
}

TEST_F(CarRecords, GearboxModeByDriver) {
    gpGameInfo->aCarChoice[1].nGearbox = GEARBOX_MANUAL;
    gpGameInfo->aCarChoice[0].nGearbox = GEARBOX_AUTOMATIC;
    struct Case {
        int8_t player;
        int32_t mode;
    } cases[] = {{-1, GEARBOX_AUTO_REVERSE}, {0, GEARBOX_AUTOMATIC}, {1, GEARBOX_MANUAL}};
    for (const Case& c : cases) {
        // The driver must be set before the set-up, which picks the mode from it. The choice is
        // looked up by player and not by car: car 3 driven by player 1 gets the manual gearbox.
        SetCarPlayer(3, c.player);
        SetUpType(0, 3);
        EXPECT_EQ(drivetrain.nGearbox, c.mode) << int(c.player);
    }
}

TEST_F(CarRecords, CornersFollowTheRowsAndPosition) {
    SetUpType(0);
    // A car turned a quarter about y: its forward row is world -z.
    const int16_t angles[3] = {0, 1024, 0};
    SetNodeOrientation(&root, angles);
    // The body holds its own axes, so the set-up runs again to take over the turned node. A full
    // turn is 4096 units, which makes 1024 a quarter.
    SetUpType(0);
    EXPECT_EQ(body.vForward[2], -One);
    for (int32_t c = 0; c < kCarCorners; ++c) {
        SCOPED_TRACE(c);
        // Opposite corners through the centre are each other's mirror image.
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(body.avCorner[c][k] - body.vPosition[k], body.vPosition[k] - body.avCorner[7 - c][k]);
    }
    // Front wheels (0, 1) lie toward -z, the even corners on the side row's + side.
    EXPECT_EQ(body.avCorner[0][2], body.vPosition[2] - body.nHalfLength);
    // The quarter turn carries the half width from +z to +x and the half length from +x to -z; the
    // height is unaffected.
    EXPECT_EQ(body.avCorner[0][0], body.vPosition[0] + body.nHalfWidth);
    EXPECT_EQ(body.avCorner[0][1], body.vPosition[1] - body.nHalfHeight);
}

double Flat(double, double) {
    return 2.0;
}
// A plane whose height at each grid point is a multiple of one half, so the fixed-point vertices
// are exact. At (100, 120) it stands at 1 + 12.5 + 7.5 = 21.
double Tilted(double x, double z) {
    return 1.0 + x / 8 + z / 16;
}

TEST_F(CarRecords, PlacementRestsTheLowestWheelOnTheGround) {
    struct Case {
        double (*height)(double, double);
        int16_t heading;
        double nx, ny, nz; // the ground's unit normal
    } cases[] = {{Flat, 0, 0, 1, 0}, {Flat, 700, 0, 1, 0}, {Tilted, 0, 0, 0, 0}, {Tilted, 1400, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        BindGround(c.height);
        SetUpType(0);
        PlaceCarOnTrack(&root, &body, &drivetrain, 0, c.heading, Fx(100), Fx(120));
        // The ground as the car's corners see it after the placement.
        UpdateCarGroundHeights(&body, &drivetrain);
        int32_t lowest = INT32_MAX;
        for (int32_t w = 0; w < kCarWheels; ++w)
            lowest = std::min(lowest, body.avCorner[w][1] - body.anGroundHeight[w]);
        // A smallest gap of exactly 0 means one wheel touches and none is sunk.
        EXPECT_EQ(lowest, 0);
        for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(body.vUp[k], body.vGroundNormal[k]);
        double n[3] = {c.nx, c.ny, c.nz};
        if (c.height == Tilted) {
            // The normal of y = x/8 + z/16 is (-1/8, 1, -1/16) over its length of about 1.0097,
            // which replaces the zeros in the tilted rows.
            const double len = std::sqrt(1 + 1.0 / 64 + 1.0 / 256);
            n[0] = -1.0 / 8 / len, n[1] = 1 / len, n[2] = -1.0 / 16 / len;
        }
        for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(F(body.vGroundNormal[k]), n[k], 0.002) << k;
        // Forward lies in the ground plane, along the heading.
        EXPECT_NEAR(F(body.vForward[0]) * n[0] + F(body.vForward[1]) * n[1] + F(body.vForward[2]) * n[2], 0,
                    0.002);
        const double h = c.heading * 2 * M_PI / 4096;
        // Heading h points along (cos h, -sin h) in x and z. The limit is below 1 because on the
        // slope part of the unit forward vector goes into y.
        EXPECT_GT(F(body.vForward[0]) * std::cos(h) - F(body.vForward[2]) * std::sin(h), 0.95);
        EXPECT_EQ(body.Matrix[4 * 1 + 1], body.vUp[1]);
        EXPECT_EQ(drivetrain.Gear, 1);
        EXPECT_EQ(drivetrain.nRevs, 0);
        EXPECT_EQ(body.nSpeed, 0);
        FreeCollisionSurface();
    }
}

TEST_F(CarRecords, RollingPlacementChoosesTheGearThatFits) {
    BindGround(Flat);
    SetUpType(0);
    PlaceCarOnTrack(&root, &body, &drivetrain, 0xCCCC, 0, Fx(100), Fx(120));
    EXPECT_EQ(drivetrain.Gear, 1);
    for (int32_t s : drivetrain.anWheelSpin) EXPECT_EQ(s, 4 * 0xCCCC);
    // The wheels turn at 4 x 0.8 = 3.2, and first gear makes that 3.2 x 2.74 = 8.77.
    EXPECT_NEAR(F(drivetrain.nRevs), 8.77, 0.01);
    EXPECT_NEAR(F(body.vVelocity[0]), 0.8, 0.001);
    EXPECT_EQ(body.vVelocity[1], 0);
    // Faster, first gear would over-rev: the first gear whose revs fraction fits is taken.
    PlaceCarOnTrack(&root, &body, &drivetrain, 0x14000, 0, Fx(100), Fx(120)); // 1.25: wheels 5.0
    // At a wheel speed of 5.0 first gear would give 13.7 and second 10.3, both above the top of
    // 9.52; third gives 8.2 and fits.
    EXPECT_EQ(drivetrain.Gear, 3);
    EXPECT_NEAR(F(drivetrain.nRevs), 5.0 * 1.64, 0.01);
    // So fast that no gear up to fifth fits: first gear and no revs.
    PlaceCarOnTrack(&root, &body, &drivetrain, 0x40000, 0, Fx(100), Fx(120));
    // The wheels would turn at 16, and even fifth gear gives 16 x 1.12 = 17.9.
    EXPECT_EQ(drivetrain.Gear, 1);
    EXPECT_EQ(drivetrain.nRevs, 0);
}

TEST_F(CarRecords, ContactsCountCornersWithinATenthOfTheGround) {
    SetUpType(0);
    // The contact steps take no arguments and work on the car named here.
    SetCurrentCar(&body, &drivetrain);
    for (int32_t c = 0; c < kCarCorners; ++c) body.anGroundHeight[c] = body.avCorner[c][1];
    body.anGroundHeight[3] = body.avCorner[3][1] - One;    // a unit below: airborne
    body.anGroundHeight[1] = body.avCorner[1][1] + 0x4000; // a wheel sunk a quarter
    body.anGroundHeight[2] = body.avCorner[2][1] - 0x1999; // exactly 0.1 below: still touching
    body.anGroundHeight[5] = body.avCorner[5][1] - 0x199A; // just over 0.1: airborne
    body.anGroundHeight[6] = body.avCorner[6][1] + 0x8000; // sunk half a unit
    FindContacts();
    EXPECT_EQ(body.nContacts, 6);
    EXPECT_EQ(body.bAllAirborne, 0);
    // The list is filled from corner 7 downward, leaving out the airborne 5 and 3.
    const int8_t order[6] = {7, 6, 4, 2, 1, 0};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(body.anContact[i], order[i]);
    EXPECT_EQ(body.abAirborne[5], 1);
    EXPECT_EQ(body.abAirborne[3], 1);
    const int32_t y = body.vPosition[1];
    LiftOntoGround();
    // The lift equals the deepest sinking among the contacts, here the half unit of roof corner 6.
    EXPECT_EQ(body.vPosition[1], y + 0x8000);
    EXPECT_EQ(body.anCompression[6], 0); // roof corners keep no compression
    EXPECT_EQ(body.anCompression[2], 0);
    // Compression is the depth before the lift: wheel 1 keeps its quarter although the half-unit
    // lift raises it clear of the ground.
    EXPECT_EQ(body.anCompression[1], 0x4000);

    // Every corner far above: no contact and no lift.
    for (int32_t c = 0; c < kCarCorners; ++c) body.anGroundHeight[c] = body.avCorner[c][1] - One;
    FindContacts();
    EXPECT_EQ(body.nContacts, 0);
    EXPECT_EQ(body.bAllAirborne, 1);
    LiftOntoGround();
    // The height y dates from before the first lift, so an unchanged total shows that the second
    // call added nothing.
    EXPECT_EQ(body.vPosition[1], y + 0x8000);
}

TEST_F(CarRecords, GroundNormalFromTheCornersOfTheUprightAxis) {
    SetUpType(0);
    SetCurrentCar(&body, &drivetrain);
    // Ground rising along world x under an upright car: the normal leans back against the slope.
    for (int32_t c = 0; c < kCarCorners; ++c) body.anGroundHeight[c] = body.avCorner[c][0] / 4;
    // A rise of 1 in 4 along x gives the normal (-0.25, 1, 0) over 1.031, about (-0.243, 0.970,
    // 0).
    ComputeGroundNormal();
    const double len = std::sqrt(1 + 1.0 / 16);
    EXPECT_NEAR(F(body.vGroundNormal[0]), -0.25 / len, 0.002);
    EXPECT_NEAR(F(body.vGroundNormal[1]), 1 / len, 0.002);
    EXPECT_NEAR(F(body.vGroundNormal[2]), 0, 0.002);
    // Three corners in a line give no plane: the zero vector.
    for (int32_t c = 0; c < kCarCorners; ++c) body.avCorner[c][2] = 0;
    // With every z at 0 the corners span no area, so their cross product is zero and there is no
    // direction to scale to unit length.
    ComputeGroundNormal();
    EXPECT_EQ(body.vGroundNormal[0], 0);
    EXPECT_EQ(body.vGroundNormal[1], 0);
    EXPECT_EQ(body.vGroundNormal[2], 0);
}

TEST_F(CarRecords, GroundUnderTheCornersBySurfaceCode) {
    struct Case {
        uint16_t code;
        // Grass at 0x8001 and 0x8000 pins the limit: bumps need a speed above 0.5, not equal to
        // it. Road and kerb stay smooth even at 1.0.
        int32_t speed;
        uint8_t surface, light;
        int bumps;
    } cases[] = {{0x82, 0x8001, SURFACE_GRASS, 7, 1},
                 {0x82, 0x8000, SURFACE_GRASS, 7, 0},
                 {0x03, 0x10000, SURFACE_GRAVEL, 255, 1},
                 {0x0107, 0x10000, SURFACE_ROAD, 255, 0},
                 {0x81, 0x10000, SURFACE_KERB, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        BindGround(Flat, c.code);
        SetUpType(0);
        body.nSpeed = c.speed;
        // Starting at 12 makes the eight corners wrap: they take entries 12, 13, 14 and then 0 to
        // 4, leaving the index at 5. On smooth ground it must stay at 12.
        SetBumpIndex(12);
        UpdateCarGroundHeights(&body, &drivetrain);
        for (int32_t k = 0; k < kCarCorners; ++k) {
            EXPECT_EQ(drivetrain.abySurface[k], c.surface) << k;
            // Consecutive corners take consecutive bump values, wrapping after the fifteenth.
            const int32_t bump = c.bumps ? gBumpTable[(12 + k) % kBumpCount] : 0;
            EXPECT_EQ(body.anGroundHeight[k], 2 * One + bump) << k;
        }
        EXPECT_EQ(BumpIndex(), c.bumps ? (12 + 8) % kBumpCount : 12);
        EXPECT_EQ(root.byLightLevel, c.light);
        FreeCollisionSurface();
    }
    // The index outlives the fixture, so it is set back to 0 for the tests that follow.
    SetBumpIndex(0);
}

} // namespace

// The wheels' particles over scripted wheel states: the pool's lists under removal and when full, the
// thrown particles' refusals, gravity and floor, the smoke leash, the wet spray and its sprites, the
// body-scrape sparks, and which effect reads which random value within one tick.
#include "game/presentation/effects/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "game/engine/render/scenenode.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/effects/trackdecals.h"
#include "game/race/car/walls.h"
#include "game/presentation/effects/testing.h"
#include "tests/game/fixtures/wheel_states.h"

namespace {

// One index covers both kinds of list: the thrown lists come first and the puff lists after them,
// so kThrownLists + PUFF_SMOKE names the smoke list.
constexpr int32_t kLists = kThrownLists + kPuffLists;

const ParticleList& ListOf(int32_t list) {
    const ParticlePool& p = GetParticlePool();
    return list < kThrownLists ? p.aThrown[list] : p.aPuff[list - kThrownLists];
}

// Follows nNext from the head until a negative index, so an empty list gives an empty vector. The
// cap at kParticleSlots ends the walk even when the links form a loop, and the checks on the
// result can then report it instead of hanging.
std::vector<int32_t> Walk(int32_t list) {
    std::vector<int32_t> slots;
    const ParticleList& l = ListOf(list);
    for (int32_t i = l.nHead, n = 0; i >= 0 && n < kParticleSlots; i = GetParticlePool().aSlot[i].nNext, n++)
        slots.push_back(i);
    return slots;
}

int32_t ThrownCount() {
    const ParticlePool& p = GetParticlePool();
    return p.aThrown[0].nCount + p.aThrown[1].nCount + p.aThrown[2].nCount;
}

// Every list links both ways and holds its count, the lists and the free stack share the 80 slots.
void ExpectWholeLists() {
    const ParticlePool& p = GetParticlePool();
    // Shared by the lists and the free stack, so a slot that sits in two lists, or is both in use
    // and free, fails its second insert.
    std::set<int32_t> seen;
    int32_t total = 0;
    for (int32_t list = 0; list < kLists; list++) {
        const std::vector<int32_t> slots = Walk(list);
        EXPECT_EQ(int32_t(slots.size()), ListOf(list).nCount) << "list " << list;
        for (size_t k = 0; k < slots.size(); k++) {
            EXPECT_EQ(p.aSlot[slots[k]].nPrev, k == 0 ? -1 : slots[k - 1]) << "list " << list;
            EXPECT_TRUE(seen.insert(slots[k]).second) << "slot " << slots[k] << " twice";
        }
        total += ListOf(list).nCount;
    }
    EXPECT_EQ(p.nTotal, total);
    // nFreeTop is the number of free entries, and the entries of anFree from that index on are not
    // looked at. With 3 particles alive it must be 77.
    EXPECT_EQ(p.nFreeTop, kParticleSlots - total);
    for (int32_t k = 0; k < p.nFreeTop; k++)
        EXPECT_TRUE(seen.insert(p.anFree[k]).second) << "free " << p.anFree[k];
    // With duplicates already reported, 80 distinct slots prove that none has dropped out of both
    // the lists and the free stack.
    EXPECT_EQ(int32_t(seen.size()), kParticleSlots);
}

class Particles : public WheelStates {
protected:
    void SetUp() override {
        WheelStates::SetUp();
        SetRacePaused(0);
        Restart();
    }
    void TearDown() override {
        // The last test installs a pointer to a struct on its own stack. Dropping it here, which
        // also happens when an ASSERT leaves a test early, keeps that pointer from outliving the
        // test.
        SetRaceEffectOwners(nullptr);
        WheelStates::TearDown();
    }
    // The race's set-up, then the scripted tables again in place of the drawn ones.
    void Restart() {
        InitParticles();
        ResetParticles();
        // Comes last because the set-up before it draws its own tables. It also puts the cursor
        // back to 0 and empties the log, so a test that wants another cursor or other values must
        // script them after Restart.
        ScriptedRandom::Install();
    }
    void Emit() { EmitParticlesForCar(0); }
    // Both are 16.16 fixed point: a slip of 0.5, and a sideways speed of 1/256 a tick.
    static constexpr int32_t kSlipping = 0x8000, kSideways = 0x100;
};

TEST_F(Particles, ListsStayWholeWhenTheHeadAMiddleSlotOrALoneParticleGoes) {
    struct Case {
        const char* what;
        int32_t emitted, removed; // the removed one's place from the head
    } cases[] = {{"head", 3, 0}, {"middle", 3, 1}, {"tail", 3, 2}, {"lone", 1, 0}};
    Velocity(0x1000, 0, 0);
    Wheel(0, 0, kSlipping, SURFACE_ROAD); // dry tarmac: one smoke puff a tick
    for (const Case& c : cases) {
        Restart();
        for (int32_t i = 0; i < c.emitted; i++) Emit();
        std::vector<int32_t> order = Walk(kThrownLists + PUFF_SMOKE);
        ASSERT_EQ(int32_t(order.size()), c.emitted) << c.what;
        // Slots come off the free stack from 79 downwards and each new puff goes in at the head,
        // so three puffs read 77, 78, 79. Taking the middle one must leave 77, 79 with their links
        // joined.
        EXPECT_EQ(order[0], 80 - c.emitted) << "the newest at the head, slots from the stack's top";
        // A life of 0 makes the next move remove this slot, while the other puffs are still young
        // enough to survive that move.
        SetParticleLife(order[size_t(c.removed)], 0);
        MoveParticles();
        order.erase(order.begin() + c.removed);
        EXPECT_EQ(Walk(kThrownLists + PUFF_SMOKE), order) << c.what;
        ExpectWholeLists();
    }
    // A full pool of 80: every emitter stops quietly, the cursor stays.
    Restart();
    // Four slipping wheels give one puff each a tick, so 20 ticks fill the 80 slots. No move runs
    // in between, so no puff expires while the pool fills.
    AllWheels(0, kSlipping, SURFACE_ROAD);
    for (int32_t i = 0; i < 20; i++) Emit();
    ASSERT_EQ(GetParticlePool().nTotal, 80);
    // Taken once the pool is full. An emitter that stepped the random tables before finding no
    // free slot would shift the values read by the effects after it.
    const int32_t cursor = GetEffectRandomTables().nCursor;
    Wheel(2, -kSlipping, kSlipping, SURFACE_GRAVEL); // would throw gravel and raise dust
    Emit();
    EXPECT_EQ(GetParticlePool().nTotal, 80);
    EXPECT_EQ(ThrownCount(), 0);
    EXPECT_EQ(GetEffectRandomTables().nCursor, cursor);
    ExpectWholeLists();
    // Removing the whole lot gives every slot back.
    for (int32_t i = 0; i < 11; i++) MoveParticles();
    // Smoke ages out within the eleven moves above, so the pool must be empty again without a
    // reset.
    EXPECT_EQ(GetParticlePool().nTotal, 0);
    ExpectWholeLists();
}

TEST_F(Particles, ThrownParticlesAreRefusedForSpinUnderTheCarAndOffTheDrivenAxle) {
    struct Case {
        const char* what;
        // The slips are 16.16 values and gear 7 is reverse. The rows for wheels 2 and 3 slipping
        // ahead use gear 7 so that the wheelspin refusal does not decide them before the in or out
        // test.
        int32_t wheel, lon, lat, gear;
        uint8_t surface;
        int32_t frontDrive, thrown;
    } cases[] = {
        {"wheelspin ahead", 2, 0x8000, 0x1999, 1, SURFACE_GRASS, 0, 0},
        {"wheelspin with a wider slide", 2, 0x8000, 0x9999, 1, SURFACE_GRASS, 0, 1},
        {"wheelspin in reverse", 2, -0x8000, 0, 7, SURFACE_GRASS, 0, 0},
        {"locked wheel", 2, -0x8000, 0, 1, SURFACE_GRASS, 0, 1},
        {"in neutral", 0, 0x8000, 0, 0, SURFACE_GRASS, 0, 1},
        {"no longitudinal slip", 2, 0, 0x8000, 1, SURFACE_GRASS, 0, 0},
        {"wheel 0 back and in", 0, -0x8000, -0x3333, 1, SURFACE_GRASS, 0, 0},
        {"wheel 0 back and out", 0, -0x8000, 0x3333, 1, SURFACE_GRASS, 0, 1},
        {"wheel 1 back and in", 1, -0x8000, 0x3333, 1, SURFACE_GRASS, 0, 0},
        {"wheel 1 back and out", 1, -0x8000, -0x3333, 1, SURFACE_GRASS, 0, 1},
        {"wheel 2 ahead and in", 2, 0x8000, -0x3333, 7, SURFACE_GRASS, 0, 0},
        {"wheel 2 ahead and out", 2, 0x8000, 0x3333, 7, SURFACE_GRASS, 0, 1},
        {"wheel 3 ahead and in", 3, 0x8000, 0x3333, 7, SURFACE_GRASS, 0, 0},
        {"wheel 3 ahead and out", 3, 0x8000, -0x3333, 7, SURFACE_GRASS, 0, 1},
        {"gravel, front wheel of a rear-driven car", 0, -0x8000, 0x3333, 1, SURFACE_GRAVEL, 0, 0},
        {"gravel, rear wheel of a rear-driven car", 2, 0x8000, 0x3333, 7, SURFACE_GRAVEL, 0, 1},
        {"gravel, front wheel of a front-driven car", 0, -0x8000, 0x3333, 1, SURFACE_GRAVEL, kOne, 1},
        {"gravel, rear wheel of a front-driven car", 2, 0x8000, 0x3333, 7, SURFACE_GRAVEL, kOne, 0},
    };
    Velocity(0, 0, kSideways); // sliding, but nothing carried along the wheels' heading
    for (const Case& c : cases) {
        Restart();
        // Quiets the wheel the previous row set slipping; otherwise its particle would be counted
        // in this row too.
        AllWheels(0, 0, SURFACE_ROAD);
        Wheel(c.wheel, c.lon, c.lat, c.surface);
        Drive().Gear = int8_t(c.gear);
        Drive().nFrontDrive = c.frontDrive;
        Emit();
        EXPECT_EQ(ThrownCount(), c.thrown) << c.what;
    }
}

TEST_F(Particles, AThrownParticleTakesTheNextEntriesAndGrassTurnsToMudInTheWetOnAnEvenCursor) {
    Velocity(0, 0, kSideways);
    Wheel(0, -0x8000, 0x3333, SURFACE_GRASS);
    // With the cursor at 4, the first step moves it to 5, which is why the throw reads entries A5
    // and B5.
    ScriptedRandom::Install(4);
    Emit();
    EXPECT_EQ(ScriptedRandom::log, "+ A5 B5 +") << "a step, the throw's two values, a step";
    ASSERT_EQ(GetParticlePool().aThrown[THROWN_GRASS].nCount, 1);
    const SmokeParticle& p = GetParticlePool().aSlot[GetParticlePool().aThrown[THROWN_GRASS].nHead];
    // m = |(-0.5, 0.2)| = 0.5385; k = min(m x 2.22, 1) = 1; f = 0.28; D = W'/m x f.
    EXPECT_EQ(p.vVelocity[0], -16687) << "D.x with B5's jitter across D";
    EXPECT_EQ(p.vVelocity[1], 5719) << "f x A5 x 0.6";
    EXPECT_EQ(p.vVelocity[2], 7700);
    EXPECT_EQ(p.vPosition[1], Body().anGroundHeight[0]);
    EXPECT_EQ(p.nFloor, Body().anGroundHeight[0]);
    EXPECT_EQ(p.byLife, 15);
    EXPECT_EQ(p.byAlpha, 255);
    EXPECT_EQ(p.nSize, 0x1999);
    EXPECT_EQ(p.byViewMask, 1);

    Weather(3);
    // The parity that counts is the cursor's before the throw's first step. From 4 the throw reads
    // entry 5 and is still mud; testing after the step would swap the two results.
    for (int32_t cursor : {4, 5}) {
        Restart();
        ScriptedRandom::Install(cursor);
        Emit();
        EXPECT_EQ(GetParticlePool().aThrown[THROWN_MUD].nCount, cursor % 2 == 0) << cursor;
        EXPECT_EQ(GetParticlePool().aThrown[THROWN_GRASS].nCount, cursor % 2) << cursor;
    }
}

TEST_F(Particles, GravityPullsThrownParticlesUnlessToggleFiveAndTheyGo15TicksOnOrOneTenthBelowTheirFloor) {
    Velocity(0, 0, kSideways);
    Wheel(0, -0x8000, 0x3333, SURFACE_GRASS);
    for (int32_t cheat : {1, 0}) {
        // Set before Restart, because the check below reads the gravity that the set-up leaves
        // behind.
        gpGameInfo->abCheat[5] = cheat;
        Restart();
        EXPECT_EQ(GetThrownConstants().nGravity, cheat ? 0 : 131);
        Emit();
        const int32_t slot = GetParticlePool().aThrown[THROWN_GRASS].nHead;
        const SmokeParticle& p = GetParticlePool().aSlot[slot];
        // Copied before any move, since p refers to the live slot and changes with each tick.
        const int32_t y0 = p.vPosition[1], vy = p.vVelocity[1];
        int32_t y = y0, v = vy;
        for (int32_t tick = 1; tick <= 15; tick++) {
            MoveParticles();
            ASSERT_EQ(ThrownCount(), 1) << "tick " << tick;
            // Position takes the old velocity before gravity lowers it, so the first tick moves by
            // the full throw speed. Swapping these two steps would make every height differ by 131
            // or more.
            y += v;
            v -= cheat ? 0 : 131;
            EXPECT_EQ(p.vPosition[1], y) << "tick " << tick;
            EXPECT_EQ(p.vVelocity[1], v) << "tick " << tick;
        }
        // Life starts at 15 and the particle is still there after 15 moves, so the sixteenth
        // removes it.
        MoveParticles();
        EXPECT_EQ(ThrownCount(), 0) << "its 15 ticks are up";
    }
    // Thrown flat, it falls 131 x k(k - 1) / 2 in k ticks: 0.11 below its floor after 11, so the
    // twelfth tick takes it away with life left.
    gpGameInfo->abCheat[5] = 0;
    Restart();
    // Zero table values take away the upward speed, which is f x A x 0.6, so the fall depends on
    // gravity alone. This has to follow Restart, which puts the usual script back.
    ScriptedRandom::SetAll(0, 0);
    Emit();
    for (int32_t tick = 1; tick <= 11; tick++) {
        MoveParticles();
        ASSERT_EQ(ThrownCount(), 1) << "tick " << tick;
    }
    const SmokeParticle& p = GetParticlePool().aSlot[GetParticlePool().aThrown[THROWN_GRASS].nHead];
    // 131 x 55 = 7205 is just past the limit of one tenth, 6553, while the tick before stood at
    // 131 x 45 = 5895. The particle outlives the tick that takes it below the limit because the
    // limit is tested before the move, and so goes on the twelfth.
    EXPECT_EQ(p.nFloor - p.vPosition[1], 131 * 55);
    MoveParticles();
    EXPECT_EQ(ThrownCount(), 0);
}

TEST_F(Particles, ASmokePuffStaysWithinSevenTenthsATickOfAgeOfItsWheel) {
    Velocity(0x1000, 0, 0);
    Wheel(0, 0, kSlipping, SURFACE_ROAD);
    Emit();
    ASSERT_EQ(GetParticlePool().aPuff[PUFF_SMOKE].nCount, 1);
    const SmokeParticle& p = GetParticlePool().aSlot[GetParticlePool().aPuff[PUFF_SMOKE].nHead];
    EXPECT_EQ(p.nWheel, 0);
    EXPECT_EQ(p.nCar, 0);
    // The car drives off 3.0 a tick; the puff is dragged along at the leash's length.
    for (int32_t tick = 1; tick <= 9; tick++) {
        Shift(3 * kOne, 0, 0);
        MoveParticles();
        const int32_t* wheel = Body().avCorner[0];
        // Widened to 64 bits because the squares overflow 32: an offset of 6.3 units is about
        // 413000, and its square about 1.7 x 10^11.
        const int64_t dx = p.vPosition[0] - wheel[0], dz = p.vPosition[2] - wheel[2];
        const double across = std::sqrt(double(dx * dx + dz * dz)) / kOne;
        // The leash grows by 0.7 for each tick of age. With byLife down to 1 it is 6.3 units,
        // against the 27 the car has covered by the ninth tick, so the puff hangs at its full
        // length throughout.
        const double limit = 0.7 * (10 - p.byLife);
        EXPECT_NEAR(across, limit, 0.002) << "tick " << tick;
        EXPECT_GT(p.vPosition[1], wheel[1]) << "its height over the wheel is kept";
    }
}

// The spray scales with q, the slide speed over 0.5 held to 1. At 45 degrees the speed is 0.424,
// so q is 0.85, the step 15 x 0.85 + 5 cut to 17 and the growth 0.085. The trail's backward speed
// is 0.3 for a slide of 0.5 but 0.1 for a slide of 0.1. A slide against the engaged gear, or
// straight across the car, gives no spray.
TEST_F(Particles, WetSprayAlphaAndStepsFollowTheSlideAgainstTheRearWheels) {
    Weather(3);
    struct Case {
        const char* what;
        int32_t vx, vz, gear, additive;
        int32_t active, alpha, step, growth, vx0;
    } cases[] = {
        // Straight ahead: the rear heading's dot product is exactly 1.0, the arccosine 0; the table
        // root makes the slide a little under 0.5, so q a little under 1.
        {"straight, full", kOne / 2, 0, 1, 1, 1, 99, 20, 0x1999, -0x4CCC},
        {"straight, plain blend", kOne / 2, 0, 1, 0, 1, 79, 20, 0x1999, -0x4CCC},
        // 45 degrees: g = 0.49, base 50.6; q = 0.85.
        {"at 45 degrees", 0x4CCC, 0x4CCC, 1, 1, 1, 42, 17, 5559, -0x4CCC},
        // q = 0.2: alpha 100 x 0.2, step 15 x 0.2 + 5, growth 0.02; back along the heading by 0.1.
        {"slow", 0x1999, 0, 1, 1, 1, 19, 7, 0x51E, -0x1999},
        {"forward in reverse gear", kOne / 2, 0, 7, 1, 0, 0, 0, 0, 0},
        {"backward in first gear", -kOne / 2, 0, 1, 1, 0, 0, 0, 0, 0},
        {"backward in reverse", -kOne / 2, 0, 7, 1, 1, 99, 20, 0x1999, 0x4CCC},
        {"sideways", 0, kOne / 2, 1, 1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Restart();
        SetAdditiveBlend(c.additive);
        AllWheels(0, 0, SURFACE_ROAD);
        Velocity(c.vx, 0, c.vz);
        Drive().Gear = int8_t(c.gear);
        Emit();
        const SprayTrail& t = GetSprayTrail(0);
        EXPECT_EQ(t.bActive, c.active) << c.what;
        // The rows without spray carry zeros as fillers; only bActive is checked for them.
        if (!c.active) continue;
        EXPECT_EQ(t.nAlpha, c.alpha) << c.what;
        EXPECT_EQ(t.nAlphaStep, c.step) << c.what;
        EXPECT_EQ(t.nGrowth, c.growth) << c.what;
        EXPECT_EQ(t.vVelocity[0], c.vx0) << c.what;
        for (int32_t w = 0; w < 4; w++) EXPECT_EQ(t.abWheel[w], 1) << c.what << " wheel " << w;
    }
}

// The sprite count is the cloud, a tip for a computer car, and three trail sprites for each of
// four wheels when blending is additive: 1 + 12 = 13 for a player, 2 + 12 = 14 for a computer car.
TEST_F(Particles, WithoutAdditiveBlendingACloudLeavesNoTrailsAndHasNoRandomPart) {
    Weather(3);
    struct Case {
        int32_t additive, computer;
        int32_t sprites, cloudAlpha;
    } cases[] = {
        {1, 0, 1 + 4 * 3, 35}, // 50 x 0.8 less A0 x 10
        {0, 0, 1, 40},
        {1, 1, 2 + 4 * 3, 35}, // a computer car's cloud has its tip too
        {0, 1, 2, 40},
    };
    AllWheels(0, 0, SURFACE_ROAD);
    Velocity(kOne, 0, 0);
    for (const Case& c : cases) {
        Restart();
        SetAdditiveBlend(c.additive);
        SetCarPlayer(0, c.computer ? -1 : 0);
        Emit();
        // Emit only updates the trail and cloud records; this call turns them into the sprites
        // examined below.
        BuildSpraySprites();
        EXPECT_EQ(GetSprayCloud(0).bActive, 1);
        EXPECT_EQ(GetSprayCloud(0).nAlpha, c.cloudAlpha) << c.additive;
        EXPECT_EQ(GetSpraySpriteCount(), c.sprites) << c.additive << c.computer;
        const BillboardElement& cloud = GetSpraySprites()[0];
        EXPECT_EQ(cloud.abyColour[0], c.cloudAlpha);
        EXPECT_EQ(cloud.abyColour[1], 180) << "the wet grey";
        EXPECT_EQ(cloud.Second[1], MulFixed(cloud.Second[0], 0x16666)) << "1.4 x as wide as high";
        if (c.additive) {
            // Each wheel's trail: alpha 99, 79, 59, each sprite further along and higher.
            const BillboardElement* trail = GetSpraySprites() + (c.computer ? 2 : 1);
            // Sprites are stored cloud first, then the tip if there is one, then the trails from
            // wheel 0 on. Along a trail the alpha falls by the step of 20, while height and size
            // each grow by 0.1 from a start of 0.1 above the wheel and 0.2 across.
            EXPECT_EQ(trail[0].abyColour[0], 99);
            EXPECT_EQ(trail[1].abyColour[0], 79);
            EXPECT_EQ(trail[2].abyColour[0], 59);
            EXPECT_EQ(trail[0].Centre[1], Body().avCorner[0][1] + 0x1999);
            EXPECT_EQ(trail[2].Centre[1], trail[0].Centre[1] + 2 * 0x1999);
            EXPECT_EQ(trail[2].Second[0], 0x3333 + 2 * 0x1999);
        }
    }
    // The last row made car 0 a computer car, so it is handed back to player 0.
    SetCarPlayer(0, 0);
}

TEST_F(Particles, ABodySlidingOnTheRoadPostsSparksFromItsCornersUntilTheListIsFull) {
    SceneNode high{};
    high.byViewTemplate = 1;
    Body().pModelHigh = &high;
    Drive().bCanDrive = 0;
    for (uint8_t& a : Body().abAirborne) a = 0;
    Velocity(kOne, 0, 0);
    struct Case {
        const char* what;
        // Tilt is in 4096ths of a turn, so 1536 is exactly 135 degrees and still uses the first
        // set of corners, while 1540 is just past it and uses the roof set. With 7 sparks already
        // posted only 3 of the 8 fit, as the list holds 10.
        int32_t tilt, already;
        int32_t added, set;
    } cases[] = {
        {"on its side", 1536, 0, 8, 0},
        {"past 135 degrees, on its roof", 1540, 0, 8, 1},
        {"upright", 0, 0, 8, 0},
        {"the list near full", 1536, 7, 3, 0},
    };
    // Offsets for corners 4 to 7, first for a car upright or on its side, then for one on its
    // roof. Only x and z are compared, because a spark's height is the ground's.
    static constexpr int32_t kSets[2][4][3] = {
        {{0x1E666, 0, 0xCCCC},
         {0x1E666, 0, -0xCCCC},
         {-0x21999, 0x8CCC, 0xCCCC},
         {-0x21999, 0x8CCC, -0xCCCC}},
        {{0x1999, 0xA666, 0x9999},
         {0x1999, 0xA666, -0x9999},
         {-0x9999, 0xA666, 0x9999},
         {-0x9999, 0xA666, -0x9999}},
    };
    for (const Case& c : cases) {
        Body().vGroundUp[1] = CosOf(c.tilt);
        ClearCollisionEvents();
        for (int32_t i = 0; i < c.already; i++) AddSparkEvent(SparkEvent{});
        Emit();
        ASSERT_EQ(gCollisionEvents.sparkCount, c.already + c.added) << c.what;
        for (int32_t i = c.already; i < gCollisionEvents.sparkCount; i++) {
            const SparkEvent& e = gCollisionEvents.sparks[i];
            // Sparks are posted in corner order after those already in the list, with the four
            // wheels first and the four body corners next.
            const int32_t corner = i - c.already;
            EXPECT_EQ(e.bPattern, 1);
            // The table root of 1.0 is 1.0002: (s - 0.2) x 0.5, and the unit slide backwards.
            EXPECT_EQ(e.nStrength, 26221);
            EXPECT_EQ(e.vDirection[0], -65522);
            EXPECT_EQ(e.vVelocity[0], kOne) << "the slide itself";
            EXPECT_EQ(e.vPosition[1], Body().anGroundHeight[corner]);
            const int32_t* at = Body().avCorner[corner];
            if (corner < 4) {
                EXPECT_EQ(e.vPosition[0], at[0]) << c.what << " wheel " << corner;
                EXPECT_EQ(e.vPosition[2], at[2]) << c.what << " wheel " << corner;
            } else {
                const int32_t* set = kSets[c.set][corner - 4];
                const int32_t* rest = Body().avCornerOffset[corner];
                // The corner's own rest offset is taken off and the set's put in its place. Corner
                // 4 on its side therefore lies 1.9 along x from the body's origin, whatever its
                // rest offset was.
                EXPECT_EQ(e.vPosition[0], at[0] + set[0] - rest[0]) << c.what << " corner " << corner;
                EXPECT_EQ(e.vPosition[2], at[2] + set[2] - rest[2]) << c.what << " corner " << corner;
            }
        }
    }
    // Nothing from corners off the road or in the air, or from a car no viewport sees.
    Body().vGroundUp[1] = kOne;
    ClearCollisionEvents();
    // Wheel 1 leaves the road and body corner 5 leaves the ground, so 8 - 2 = 6 sparks remain.
    Drive().abySurface[1] = SURFACE_GRASS;
    Body().abAirborne[5] = 1;
    Emit();
    EXPECT_EQ(gCollisionEvents.sparkCount, 6);
    ClearCollisionEvents();
    high.byViewTemplate = 0;
    Emit();
    EXPECT_EQ(gCollisionEvents.sparkCount, 0);
    // The event list is global, so it is emptied before other tests can find these sparks in it.
    ClearCollisionEvents();
}

TEST_F(Particles, ACarInTheAirEmitsNothing) {
    for (int32_t weather : {1, 3}) {
        Weather(weather);
        Restart();
        // Slip on gravel and on road, tried in dry and wet weather, gives the thrown, smoke and
        // spray emitters a reason to act, so the empty result comes from the car being in the air.
        AllWheels(kSlipping, kSlipping, SURFACE_GRAVEL);
        Wheel(1, kSlipping, kSlipping, SURFACE_ROAD);
        Velocity(kOne, 0, kOne);
        Body().bAllAirborne = 1;
        for (auto& c : Body().avCorner) c[1] += kOne / 2;
        ScriptedRandom::log.clear();
        Emit();
        EXPECT_EQ(GetParticlePool().nTotal, 0) << weather;
        EXPECT_EQ(GetSprayTrail(0).bActive, 0) << weather;
        EXPECT_EQ(GetSprayCloud(0).bActive, 0) << weather;
        // An empty log shows that the tables were not even stepped, as a step alone would leave a
        // "+".
        EXPECT_EQ(ScriptedRandom::log, "") << weather;
        for (auto& c : Body().avCorner) c[1] -= kOne / 2;
        Body().bAllAirborne = 0;
    }
}

TEST_F(Particles, OneTickReadsTheSharedTablesInTheUpdatesOrder) {
    // The other effects take one step each where they run; the particles' own reads show between.
    RaceEffectOwners owners = kRaceEffectOwners;
    // Being static, it can be used by the lambdas below without a capture. Each call logs a name
    // and then steps the tables, which adds the "+" after it.
    static auto note = [](const char* what) {
        ScriptedRandom::log += std::string(ScriptedRandom::log.empty() ? "" : " ") + what;
        StepEffectRandom();
    };
    owners.TickBackfire = [] { note("backfire"); };
    owners.MoveDebrisShards = [] { note("shards"); };
    owners.MoveSparks = [] { note("sparks"); };
    owners.UpdateWind = [] { note("wind"); };
    // These two are stubbed without a note, so they neither step the tables nor appear in the log.
    owners.ApplyBlasts = [] {};
    owners.MoveProjectiles = [] {};
    owners.UpdateCrashDebris = [] { note("debris"); };
    owners.UpdateFlyers = [] { note("flyers"); };
    owners.IsPathFlyerActive = [] { return int32_t{0}; };
    owners.PlayPositionalSound = [](const int32_t*, int32_t, const int32_t*, int32_t) {};
    SetRaceEffectOwners(&owners);
    Weather(3);
    Restart();
    SetSpecialWeapons(0);
    SetCarViewMask(1, 0);
    Velocity(kOne / 2, 0, 0);
    AllWheels(0, 0, SURFACE_ROAD);
    // Must follow AllWheels, which would otherwise put wheel 0 back on the road without slip.
    Wheel(0, -0x8000, 0x3333, SURFACE_GRASS);
    UpdateRaceEffects();
    // After the wind the cursor is at 4, even, so the grass is mud: a step, its values at 5, a step;
    // the cloud: r from A6, a step, t from A7, a step. Car 1, seen nowhere, is cleared and reads nothing.
    EXPECT_EQ(ScriptedRandom::log,
              "backfire + shards + sparks + wind + + A5 B5 + A6 + A7 + debris + flyers +");
    EXPECT_EQ(GetParticlePool().aThrown[THROWN_MUD].nCount, 1);
    EXPECT_EQ(GetSprayCloud(0).bActive, 1);
}

} // namespace

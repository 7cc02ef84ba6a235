// Crash debris on records set up as a race leaves them: shards from impacts and from a shattered
// board, with their count, colours, view masks and removal; the spark ring; the flying parts'
// refusals, kinds, meshes, landing, rest and removal; and the random cursor as each step reads it.
#include "game/presentation/effects/debris.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/visgrid.h"
#include "game/presentation/effects/effectpasses.h"
#include "game/presentation/effects/effectrandom.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/presentation.h"
#include "game/presentation/sound/racesound.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/car/damage.h"
#include "game/race/car/walls.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "game/presentation/effects/testing.h"
#include "game/race/car/testing.h"

namespace {

// 1.0 in the 16.16 fixed point used for positions, velocities and strengths below. The hex
// literals read the same way: 0x3333 is 0.2, 0x8000 is 0.5 and 0xC000 is 0.75.
constexpr int32_t One = 0x10000;

// One call of the debris sound hook, held by value so that it can be checked after the call has
// returned.
struct Heard {
    int32_t event, strength, flag;
    int32_t at[3];
};
// Sits at namespace scope because Hear is a free function and has no fixture to write to. It
// therefore outlives a test, and SetUp has to empty it.
std::vector<Heard> gHeard;
// Stands in for the game's sound while a test runs. Position and strength arrive by pointer and
// are copied at once, so nothing here depends on how long the caller keeps them.
void Hear(const int32_t* at, int32_t event, const int32_t* strength, int32_t flag) {
    gHeard.push_back({event, *strength, flag, {at[0], at[1], at[2]}});
}

// Reads the table as it stands at the time of the call, so values planted with SetEffectRandomA
// are seen. The index wraps, which lets a test ask for cursor + 1 at the table's end.
int32_t A(int32_t i) {
    return GetEffectRandomTables().anA[size_t(i % kEffectRandomCount)];
}
int32_t B(int32_t i) {
    return GetEffectRandomTables().anB[size_t(i % kEffectRandomCount)];
}
// Comparing this before and after a step shows how many random entries the step used, and so
// whether a refused effect drew any.
int32_t Cursor() {
    return GetEffectRandomTables().nCursor;
}

// Gives each test an empty debris store, a scene root and a recording sound hook. Tests feed the
// store directly through the Spawn, Shatter and Detach calls, or queue events and let
// UpdateCrashDebris take them. They then read the records through GetCrashDebris, work out the
// expected values from the same random tables and compare exactly, so a change in the order of
// random reads fails here.
class Debris : public testing::Test {
protected:
    // The order matters. The heap comes before the scene, the root before the debris set-up
    // because the parts' nodes hang under it, and the weather before InitCrashDebris because the
    // colour table is scaled for the weather there.
    void SetUp() override {
        BuildTrigTables();
        InitMemoryHeap(8 << 20);
        saved = *gpGameInfo;
        for (int32_t& c : gpGameInfo->abCheat) c = 0;
        Weather(1);
        ResetRaceScene();
        root = CreateSceneRoot();
        // A fatal failure here leaves SetUp at once. GoogleTest then skips the test body but still
        // runs TearDown, so TearDown has to cope with a half-finished set-up.
        ASSERT_NE(root, nullptr);
        FillEffectRandomTables();
        InitCrashDebris();
        ResetCrashDebris();
        SetCrashDebrisSound(Hear);
        gHeard.clear();
        ClearCollisionEvents();
        SetGridCullingOff(1); // as all race long
        for (int32_t car = 0; car < kEffectViewCars; car++) SetCarNearViewMask(car, 0);
        // Starts with no panel nodes, so a car has panels to throw once Car has registered them.
        // The medium-detail node is passed back as it was, since SetPartNodes takes both together.
        for (int32_t slot = 0; slot < kPanelSlots; ++slot)
            for (int32_t car = 0; car < kDamageCars; ++car)
                SetPartNodes(slot, car, nullptr, gDamageState.partNodeMedium[slot][car]);
    }
    void TearDown() override {
        SetCrashDebrisSound(nullptr);
        SetGridCullingOff(0);
        // The nodes registered by Car are members of this fixture and die with it, so the global
        // damage state must let go of them before the next test.
        for (int32_t slot = 0; slot < kPanelSlots; ++slot)
            for (int32_t car = 0; car < kDamageCars; ++car)
                SetPartNodes(slot, car, nullptr, gDamageState.partNodeMedium[slot][car]);
        ResetRaceScene();
        UnwindAllCleanups();
        *gpGameInfo = saved;
        // Runs after the saved game info is back, so that whatever is derived from the weather
        // matches the restored setting again.
        SelectWeatherAndHorizon();
    }
    // 1 sunny, 3 rain, 4 snow; the colours follow at the next set-up.
    static void Weather(int32_t w) {
        gpGameInfo->nWeather = w;
        SelectWeatherAndHorizon();
    }
    // An impact at (10, 1, -4) with a small velocity of its own along x and z, so a shard that
    // fails to inherit it shows up. The two colour rows differ so that a test can tell which was
    // picked.
    static DebrisEvent Impact(int32_t strength, uint8_t rowA = 3, uint8_t rowB = 7, int8_t car = 2) {
        DebrisEvent e{};
        e.vPosition[0] = 10 * One, e.vPosition[1] = One, e.vPosition[2] = -4 * One;
        e.nStrength = strength;
        e.vVelocity[0] = 0x800, e.vVelocity[2] = -0x400;
        e.abyColour[0] = rowA, e.abyColour[1] = rowB;
        e.nCarIndex = car;
        return e;
    }
    // A scrape of strength 0.75 along +x whose own velocity points along z, across the scrape, so
    // the thrown and the inherited parts of a spark's velocity can be told apart.
    static SparkEvent Scrape(int32_t kind) {
        SparkEvent e{};
        e.vPosition[0] = 5 * One, e.vPosition[1] = One / 2;
        e.nStrength = 0xC000;
        e.vDirection[0] = One;
        e.vVelocity[2] = 0x1000;
        e.nCarIndex = 1;
        e.bPattern = kind;
        return e;
    }
    // Fixes how many pieces one step of the count adds, whatever the cursor. With 10, an impact of
    // strength 1.0 takes five steps and asks for 50 shards.
    static void AllC(int32_t v) { GetCrashDebris().anC.fill(v); }
    // The live shards from the head of the list.
    static std::vector<const DebrisShard*> Shards() {
        // The newest shard comes first, since a new one goes in at the head; -1 ends the chain.
        // The pointers name pool records, so they can still be read after a shard has been removed
        // from the list.
        std::vector<const DebrisShard*> out;
        const CrashDebris& d = GetCrashDebris();
        for (int32_t i = d.nHead; i >= 0; i = d.aShard[size_t(i)].nNext) out.push_back(&d.aShard[size_t(i)]);
        return out;
    }

    // A car at y on level ground heading +x, its five panels as mesh nodes with their own meshes.
    CarBody& Car(int32_t car, int32_t y) {
        // Writes over the whole record, so calling it again for the same car starts that car
        // afresh. Forward is +x, up +y and side +z, and the car moves at 0.5 along x so that
        // thrown parts have something to inherit.
        CarBody& b = bodies[size_t(car)];
        b = CarBody{};
        b.nCarIndex = static_cast<int8_t>(car);
        b.vForward[0] = b.vUp[1] = b.vSide[2] = One;
        b.vPosition[0] = 20 * One, b.vPosition[1] = y, b.vPosition[2] = 3 * One;
        b.vVelocity[0] = One / 2;
        rootNodes[size_t(car)] = SceneNode{};
        rootNodes[size_t(car)].nCell = -1;
        b.pRootNode = &rootNodes[size_t(car)];
        for (int32_t type = 0; type < 5; ++type) {
            SceneNode& n = panels[size_t(car)][size_t(type)];
            MeshHeader& h = meshes[size_t(car)][size_t(type)];
            h = MeshHeader{};
            h.byCount = 4;
            // These addresses serve as identities and are compared, not read as meshes. They are
            // laid out by type and shared between cars, so apMesh[0] tells which panel type a
            // flying part took its mesh from.
            for (int32_t k = 0; k < 4; ++k)
                h.apMesh[k] = reinterpret_cast<MeshRecord*>(&records[size_t(type)][size_t(k)]);
            n = SceneNode{};
            n.nKind = NODE_MESH;
            n.pContent = &h;
            SetPartNodes(type, car, &n, gDamageState.partNodeMedium[type][car]);
        }
        return b;
    }
    // Counts used slots, not slot numbers: with slot 0 free, index 1 gives slot 2. The short
    // circuit keeps i from counting down on a free slot. Gives null when fewer than i + 1 parts
    // are in use.
    static FlyingPart* PartInUse(int32_t i) {
        for (FlyingPart& p : GetCrashDebris().aPart)
            if (!p.bFree && i-- == 0) return &p;
        return nullptr;
    }

    GameInfo saved{};
    SceneNode* root = nullptr;
    CarBody bodies[4]{};
    SceneNode rootNodes[4]{};
    SceneNode panels[4][5]{};
    MeshHeader meshes[4][5]{};
    int32_t records[5][4]{}; // stand-ins the mesh pointers point at
};

// ---- Shards

TEST_F(Debris, ImpactsThrowShardsByStrengthUpToTheCap) {
    CrashDebris& d = GetCrashDebris();
    AllC(1);
    // Must follow AllC, which fills the whole table and would wipe this entry.
    d.anC[2] = 2; // the second step of the count adds 2
    SetEffectRandomCursor(0);
    SpawnShards(Impact(0x3333));
    EXPECT_EQ(d.nLive, 0) << "0.2 throws nothing";
    EXPECT_EQ(Cursor(), 0);
    SpawnShards(Impact(0x7333)); // 0.45: two steps, 1 + 2 shards, two steps each
    EXPECT_EQ(d.nLive, 3);
    EXPECT_EQ(Cursor(), 2 + 3 * 2);
    // At 1.0 five steps of 10 each; the cap leaves 63 alive, then nothing more is thrown.
    AllC(10);
    // 3 alive plus 5 x 10 gives 53. The next impact asks for 50 again but is cut to the 10 that
    // still fit below the cap of 63.
    SpawnShards(Impact(One));
    EXPECT_EQ(d.nLive, 53);
    SpawnShards(Impact(One));
    EXPECT_EQ(d.nLive, kLiveShardsMax);
    const int32_t cursor = Cursor();
    SpawnShards(Impact(One));
    EXPECT_EQ(d.nLive, kLiveShardsMax);
    // An unchanged cursor shows that a full store turns the impact away before drawing random
    // numbers, so later effects see the same sequence.
    EXPECT_EQ(Cursor(), cursor);
}

TEST_F(Debris, AShardsShapeVelocityColourAndViewsComeFromTheCursor) {
    CrashDebris& d = GetCrashDebris();
    AllC(1);
    SetCarNearViewMask(2, 0b0110);
    // A at the cursor after the count's step picks the row: below 0.5 the first, else the second.
    const int32_t a[4] = {0x8000, 0x4000, 0xC000, 0x2000};
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first);
        ResetCrashDebris();
        SetEffectRandomA(a, 4);
        // With cursor 0 the count steps to 1, so c0 is 1 and c1 is 2; A(2) is 0.75 and picks row
        // 7. With cursor 1, c1 is 3; A(3) is 0.125 and picks row 3. The flag names the pass, not
        // the colour row.
        SetEffectRandomCursor(first ? 0 : 1);
        const int32_t c0 = Cursor() + 1, c1 = c0 + 1; // after the count's one step
        d.anD[size_t(c1)] = 2;
        const DebrisEvent e = Impact(0x4000);
        SpawnShards(e);
        ASSERT_EQ(d.nLive, 1);
        const DebrisShard& s = *Shards()[0];
        // A quarter of the strength, times A + 0.1, so a shard keeps some speed even when A is 0.
        // In the first pass that is 0.25 x 0.25 x (0.25 + 0.1), about 0.022.
        const int32_t speed = MulFixed(MulFixed(e.nStrength, One / 4), A(c0) + 0x1999);
        EXPECT_EQ(s.vVelocity[0], MulFixed(B(c0), speed) + e.vVelocity[0]);
        EXPECT_EQ(s.vVelocity[1], MulFixed(A(c0), speed));
        EXPECT_EQ(s.vVelocity[2], MulFixed(B(c1), speed) + e.vVelocity[2]);
        // Shape c0 mod 5 at 0.35 about the impact: shape 1's p1 is (-0.074, 0.3133, -0.0462).
        if (c0 % 5 == 1) {
            // 20532 is 0.3133; at 0.35 that is about 0.110, added to the impact's height of 1.0.
            // This branch runs in the first pass, where c0 is 1.
            EXPECT_EQ(s.aPoint[1][1], MulFixed(20532, 0x5999) + One);
        }
        // The floor is the height at which the shard's first point starts, not the ground.
        // MoveDebrisShards later measures the fall from it.
        EXPECT_EQ(s.nFloor, s.aPoint[0][1]);
        EXPECT_EQ(s.nLife, kShardLife);
        EXPECT_EQ(s.bHeavy, 0);
        EXPECT_EQ(s.byViewMask, 0b0110);
        EXPECT_EQ(s.byColourRow, A(c1) < 0x8000 ? 3 : 7);
        EXPECT_EQ(s.byColourRow, first ? 7 : 3);
        EXPECT_EQ(s.byColourColumn, 2);
        // Exported in its colour, scaled by the sunny race's 0.8 (row 7's shade 2 is 247, 214, 8).
        ExportDebrisShards();
        ASSERT_EQ(d.nShardTriangles, 1);
        const uint8_t* rgba = d.aShardTriangle[0].abyColour;
        // Row 3's shade 2 is (214, 179, 8), row 7's (247, 214, 8): x 0.8, rounded.
        EXPECT_EQ(rgba[0], first ? 198 : 171);
        EXPECT_EQ(rgba[3], 255);
        EffectShard out[4];
        EXPECT_EQ(CopyShardTriangles(out, 4, 0), 0) << "not seen in view 0";
        // The mask 0b0110 has bits 1 and 2 set, so the shard is given out for view 2 and left out
        // of view 0 above.
        ASSERT_EQ(CopyShardTriangles(out, 4, 2), 1);
        EXPECT_EQ(std::memcmp(out[0].aPoint, s.aPoint, sizeof s.aPoint), 0);
    }
}

TEST_F(Debris, TheColoursFollowTheRacesWeatherButTheLastRow) {
    struct Case {
        int32_t weather;
        uint8_t red0; // row 0 shade 0: 189
        uint8_t row5; // row 5 shade 2: 170
    } cases[] = {{1, 151, 136}, {2, 142, 128}, {3, 132, 119}, {4, 132, 119}, {5, 95, 85}};
    // The expected values fit factors of 0.8, 0.75, 0.7, 0.7 and 0.5, rounded to nearest with
    // halves going up: 170 x 0.75 is 127.5 and gives 128. The last row keeps its 222 in each
    // weather.
    for (const Case& c : cases) {
        Weather(c.weather);
        // The colours are worked out at set-up, so changing the weather without this call would
        // leave the old table in place.
        InitCrashDebris();
        const CrashDebris& d = GetCrashDebris();
        EXPECT_EQ(d.aabyColour[0][0][0], c.red0) << c.weather;
        EXPECT_EQ(d.aabyColour[5][2][0], c.row5) << c.weather;
        EXPECT_EQ(d.aabyColour[11][1][2], 222) << c.weather;
    }
}

TEST_F(Debris, ShardsFallUntilTheirLifeEndsOrTheyDropBelowTheirFloor) {
    CrashDebris& d = GetCrashDebris();
    AllC(1);
    SpawnShards(Impact(0x4000));
    SpawnShards(Impact(0x4000));
    SpawnShards(Impact(0x4000));
    ASSERT_EQ(d.nLive, 3);
    std::vector<const DebrisShard*> s = Shards();
    // The casts let the test force each shard into its own end condition. The records belong to
    // the non-const store, so writing to them is allowed.
    DebrisShard& low = const_cast<DebrisShard&>(*s[0]);
    DebrisShard& lower = const_cast<DebrisShard&>(*s[1]);
    DebrisShard& old = const_cast<DebrisShard&>(*s[2]);
    low.aPoint[0][1] = low.nFloor - 0x1999; // 0.1 below: still flies
    // One unit more than 0.1 below the floor is enough for removal, which pins the comparison as
    // strict against the shard above.
    lower.aPoint[0][1] = lower.nFloor - 0x199A;
    // A shard with one tick left still gets its move. After the first call its life is 0 and it is
    // one of the two alive; the second call takes it away.
    old.nLife = 1;
    const int32_t vy = low.vVelocity[1], vx = low.vVelocity[0], y = low.aPoint[1][1];
    MoveDebrisShards();
    EXPECT_EQ(d.nLive, 2);
    EXPECT_EQ(low.aPoint[1][1], y + vy);
    EXPECT_EQ(low.vVelocity[1], vy - 131);
    // Horizontal speed loses 2621 / 65536, or 4 percent, a tick. The vertical speed takes no such
    // drag, just the fall of 131, about 0.002.
    EXPECT_EQ(low.vVelocity[0], vx - MulFixed(vx, 2621));
    EXPECT_EQ(old.nLife, 0);
    low.aPoint[0][1] = low.nFloor - 0x199A;
    MoveDebrisShards();
    EXPECT_EQ(d.nLive, 0) << "below its floor, and out of life";
    EXPECT_EQ(d.nHead, -1);
    // The free stack is back at its full height, so removal in mid-list has returned each slot and
    // leaked none.
    EXPECT_EQ(d.nFreeTop, kDebrisShards);
}

TEST_F(Debris, ABoardShattersIntoAGridOfHeavyShards) {
    CrashDebris& d = GetCrashDebris();
    // A board standing at (4, 0, 6), its first axis along z.
    struct Board {
        SceneNode* pNode;
    } board{CreateNode(root)};
    ASSERT_NE(board.pNode, nullptr);
    // The axes sit in the matrix's rows and the position in entries 12 to 14. This is a quarter
    // turn about the vertical, so the grid's columns run along z and x stays at 4 for the whole
    // board.
    float* w = board.pNode->WorldMatrix;
    std::memset(w, 0, 16 * sizeof(float));
    w[2] = w[5] = w[15] = 1.0f;
    w[8] = -1.0f;
    w[12] = 4.0f, w[14] = 6.0f;
    d.anD.fill(1);
    SetEffectRandomCursor(0);
    // Pushed at 1.5 along x. The 0x7000 has no share in the expected velocities below, which are
    // rebuilt from the horizontal push alone.
    ShatterTrackObject(&board, 0x18000, 0x7000, 0);
    ASSERT_EQ(d.nLive, kBoardShardsMax);
    EXPECT_EQ(Cursor(), 2 * kBoardShardsMax % kEffectRandomCount);
    // Filled row by row from the top left of a 1.8 square: 7 a row, each 1.8 / 7 on.
    const int32_t step = 0x1CCCC / 7;
    const int32_t push[3] = {0x18000, 0, 0};
    int32_t u[3];
    const int32_t m = NormaliseFixed(u, push);
    std::vector<const DebrisShard*> s = Shards();
    for (int32_t i = 0; i < kBoardShardsMax; ++i) {
        // The list runs newest first, so the i-th shard thrown is found counting back from the
        // end.
        const DebrisShard& shard = *s[size_t(kBoardShardsMax - 1 - i)];
        // Two cursor steps are used per shard, so shard i reads entries 2i and 2i + 1. The entry's
        // remainder by 5 chooses the shape, and the position is checked just where that is shape
        // 0.
        const int32_t c = 2 * i % kEffectRandomCount, scale = MulFixed(B(c), 0x2CCCC);
        const int32_t shape0[3] = {5668, -3244, -6225}; // shape 0's p0, for c a multiple of 5
        if (c % 5 == 0) {
            EXPECT_EQ(shard.aPoint[0][0], MulFixed(shape0[0], scale) + 4 * One) << i;
            EXPECT_EQ(shard.aPoint[0][1], MulFixed(shape0[1], scale) + 0x1CCCC - (i / 7) * step) << i;
            EXPECT_EQ(shard.aPoint[0][2], MulFixed(shape0[2], scale) + 6 * One - 0xE666 + (i % 7) * step)
                << i;
        }
        // The push along x, with A + 0.1; 0.6 of it up by A; B of 0.4 of it across.
        const int32_t a = A(c + 1);
        EXPECT_EQ(shard.vVelocity[0], MulFixed(0x18000, a + 0x1999)) << i;
        EXPECT_EQ(shard.vVelocity[1], MulFixed(MulFixed(0x9999, m), a)) << i;
        // The sideways throw lies at right angles to the push on the level, hence along z for a
        // push along x. At a push of 1.5 it is 0.6 x B.
        EXPECT_EQ(shard.vVelocity[2], MulFixed(u[0], MulFixed(MulFixed(0x6666, m), B(c + 1)))) << i;
        EXPECT_EQ(shard.nLife, kBoardShardLife);
        EXPECT_EQ(shard.bHeavy, 1);
        EXPECT_EQ(shard.byViewMask, 15);
        EXPECT_EQ(shard.byColourRow, kBoardColourRow);
        EXPECT_EQ(shard.byColourColumn, 1);
    }
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(gHeard[0].event, SND_SIGN);
    EXPECT_EQ(gHeard[0].strength, One) << "the horizontal push, at most 1.0";
    EXPECT_EQ(gHeard[0].flag, 1);
    // Heavy shards fall by 0.03 a tick.
    const int32_t vy = s[0]->vVelocity[1];
    MoveDebrisShards();
    EXPECT_EQ(s[0]->vVelocity[1], vy - 1966);

    // With 50 alive the next board has 13 shards in a 4 by 4 grid; a still push throws them still;
    // with none free nothing is thrown or heard.
    ResetCrashDebris();
    gHeard.clear();
    AllC(10);
    SpawnShards(Impact(One));
    ASSERT_EQ(d.nLive, 50);
    // 63 less the 50 alive leaves 13, and a side of 4 is the smallest square grid that holds them.
    // A push of zero has no direction, so this also checks that normalising it yields zero
    // velocities.
    ShatterTrackObject(&board, 0, 0, 0);
    EXPECT_EQ(d.nLive, 63);
    for (int32_t i = 0; i < 13; ++i) {
        const DebrisShard& shard = *Shards()[size_t(i)];
        EXPECT_EQ(shard.vVelocity[0], 0);
        EXPECT_EQ(shard.vVelocity[1], 0);
        EXPECT_EQ(shard.vVelocity[2], 0);
    }
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(gHeard[0].strength, 0);
    // The store is full now, so the sound count staying at 1 shows that the sound depends on
    // shards being thrown, not on the call.
    ShatterTrackObject(&board, One, 0, 0);
    EXPECT_EQ(gHeard.size(), 1u);
}

// ---- Sparks

TEST_F(Debris, AFullRingOfSparksIsAllMovedAndExportedWithoutGravity) {
    CrashDebris& d = GetCrashDebris();
    AllC(10);
    SetCarNearViewMask(1, 1);
    ClearCollisionEvents();
    // With the count table at 10 a scrape throws ten sparks, so seven scrapes are enough to fill
    // the ring. They go through the event queue, so this covers UpdateCrashDebris as well.
    for (int32_t i = 0; i < 7; ++i) AddSparkEvent(Scrape(0));
    UpdateCrashDebris();
    ASSERT_EQ(d.nSparkLive, kSparkRing);
    ExportSparks();
    EXPECT_EQ(d.nSparkLines, kSparkRing);
    EffectSpark lines[kSparkRing];
    EXPECT_EQ(CopySparkLines(lines, kSparkRing, 0), kSparkRing);
    // Scrape names car 1, whose near mask was set to view 0 alone.
    EXPECT_EQ(CopySparkLines(lines, kSparkRing, 1), 0);
    // A copy of the start state. Each head must equal its start plus tick times its velocity
    // exactly, which rules out both gravity and drag.
    std::vector<SparkParticle> before(d.aSpark.begin(), d.aSpark.end());
    for (int32_t tick = 1; tick <= kSparkLife; ++tick) {
        MoveSparks();
        ASSERT_EQ(d.nSparkLive, kSparkRing) << tick;
        for (int32_t i = 0; i < kSparkRing; ++i)
            for (int32_t k = 0; k < 3; ++k)
                EXPECT_EQ(d.aSpark[size_t(i)].vHead[k],
                          before[size_t(i)].vHead[k] + tick * before[size_t(i)].vVelocity[k]);
    }
    // Sparks last through kSparkLife moves, and the move after that clears them, the same rule as
    // for the shards.
    MoveSparks();
    EXPECT_EQ(d.nSparkLive, 0);
    ExportSparks();
    EXPECT_EQ(d.nSparkLines, 0);
}

TEST_F(Debris, SparksFlyAlongTheScrapeWithTheirJitter) {
    CrashDebris& d = GetCrashDebris();
    AllC(1);
    for (const int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        ResetCrashDebris();
        SetEffectRandomCursor(4);
        const SparkEvent e = Scrape(kind);
        SpawnSparks(e);
        ASSERT_EQ(d.nSparkLive, 1);
        const SparkParticle& s = d.aSpark[0];
        // The speed uses A at the cursor as the event finds it, entry 4, for both kinds. Kind 1
        // then steps on and takes its direction from entry 5, so mixing up the two reads would
        // fail here.
        const int32_t m = MulFixed(e.nStrength, A(4));
        int32_t dir[3] = {One, MulFixed(B(4), 0x4CCC), 0};
        if (kind == 1) {
            // The cursor steps first; q turns the direction about the vertical, A lifts it.
            const int32_t q = MulFixed(B(5), 0x4CCC);
            dir[0] = One, dir[1] = MulFixed(A(5), One / 2), dir[2] = MulFixed(One, q);
        }
        int32_t u[3];
        NormaliseFixed(u, dir);
        for (int32_t k = 0; k < 3; ++k) {
            // The tip is an offset of 0.2 along the flight direction, measured from the head,
            // while the head is a position in the world.
            EXPECT_EQ(s.vTip[k], MulFixed(u[k], 0x3333)) << k;
            EXPECT_EQ(s.vVelocity[k], MulFixed(u[k], m) + e.vVelocity[k]) << k;
            EXPECT_EQ(s.vHead[k], e.vPosition[k]);
        }
        EXPECT_EQ(s.nLife, kSparkLife);
        EXPECT_EQ(Cursor(), kind ? 6 : 5);
    }
}

TEST_F(Debris, WetOrSnowyRacesHaveShardsButNoSparks) {
    CrashDebris& d = GetCrashDebris();
    AllC(2);
    for (const int32_t weather : {1, 3, 4}) {
        SCOPED_TRACE(weather);
        Weather(weather);
        ResetCrashDebris();
        ClearCollisionEvents();
        // Both kinds of event are queued in each weather, so the missing sparks in rain and snow
        // come from the weather and not from a lack of events.
        AddSparkEvent(Scrape(0));
        AddDebrisEvent(Impact(0x4000));
        UpdateCrashDebris();
        EXPECT_EQ(d.nLive, 2);
        EXPECT_EQ(d.nSparkLive, weather == 1 ? 2 : 0);
    }
}

// ---- Flying parts

TEST_F(Debris, APanelIsThrownOnlyWhenItMayBe) {
    struct Case {
        const char* what;
        int32_t slot;
        uint8_t tag;
        bool missing;
        int32_t thrown;
    } cases[] = {
        {"slot 4, seen near", 4, 1, false, 1}, {"slot 5", 5, 0, false, 0},
        {"detail byte 2", 0, 2, false, 0},     {"no panel in the model", 2, 0, true, 0},
        {"no mirror panel", 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetCrashDebris();
        CarBody& b = Car(0, 10 * One);
        b.pRootNode->byUserTag = c.tag;
        // Has to follow Car, which registers all five panels and would put this one back.
        if (c.missing) SetPartNodes(c.slot, 0, nullptr, gDamageState.partNodeMedium[c.slot][0]);
        // A part from slot 0 also needs the mesh of panel 1 for its mirror, so emptying panel 1 is
        // enough to refuse the throw.
        if (std::string(c.what) == "no mirror panel") panels[0][1].pContent = nullptr;
        DetachCarPart(c.slot, &b);
        EXPECT_EQ(GetFlyingPartCount(), c.thrown);
    }
    // Ten in use: the eleventh waits until one is freed.
    ResetCrashDebris();
    CarBody& b = Car(0, 10 * One);
    // The five panels are each thrown twice and the eleventh call is refused. Detaching leaves the
    // car's own node registered, so the same panel can be thrown again.
    for (int32_t i = 0; i < kFlyingParts + 1; ++i) DetachCarPart(i % 5, &b);
    EXPECT_EQ(GetFlyingPartCount(), kFlyingParts);
    FreeFlyingPart(PartInUse(3));
    EXPECT_EQ(GetFlyingPartCount(), kFlyingParts - 1);
    DetachCarPart(2, &b);
    EXPECT_EQ(GetFlyingPartCount(), kFlyingParts);
    EXPECT_EQ(PartInUse(3), &GetCrashDebris().aPart[3]) << "the first free slot";
    // Type 2 flies as kind 3. The slot held a type 3 part before, which flies as kind 2, so this
    // shows that the slot was really refilled.
    EXPECT_EQ(GetCrashDebris().aPart[3].nKind, 3);
}

TEST_F(Debris, EachTypeFliesAsItsKind) {
    struct Case {
        // Types 2 and 3 swap numbers as kinds. The offset runs along the car's forward, up and
        // side axes, and the two row fields pick one of those axes by index. The mirror type names
        // the panel whose mesh the mirror takes: 0 and 1 use each other's, the rest their own.
        int32_t type, kind;
        int32_t offset[3];
        int32_t spinRow, spin, throwRow, throwFactor;
        int32_t mirrorType;
    } cases[] = {
        {0, 0, {0x19999, -0x3333, 0xB333}, 1, -227, 2, 0x9999, 1},
        {1, 1, {0x19999, -0x3333, -0xB333}, 1, 227, 2, -0x9999, 0},
        {2, 3, {0x23333, -0x4CCC, 0}, 2, 113, 0, 0x9999, 2},
        {3, 2, {0x19999, 0x2666, 0}, 2, 113, 1, 0x9999, 3},
        {4, 4, {-0x23333, -0x4CCC, 0}, 2, 113, 0, -0x9999, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ResetCrashDebris();
        CarBody& b = Car(1, 10 * One);
        // Turned a quarter about the vertical: forward along -z, side along +x.
        std::memset(b.vForward, 0, 12), std::memset(b.vSide, 0, 12);
        b.vForward[2] = -One, b.vSide[0] = One;
        b.vVelocity[1] = -One; // a fall is not thrown downward
        DetachCarPart(c.type, &b);
        FlyingPart* p = PartInUse(0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->nKind, c.kind);
        const int32_t rows[3][3] = {{0, 0, -One}, {0, One, 0}, {One, 0, 0}};
        // The car's offset turned into the world: side goes to +x and forward to -z. For type 0,
        // (1.6, -0.2, 0.7) from (20, 10, 3) gives (20.7, 9.8, 1.4).
        const int32_t at[3] = {20 * One + c.offset[2], 10 * One + c.offset[1], 3 * One - c.offset[0]};
        for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(p->vPosition[k], at[k]) << k;
        EXPECT_EQ(p->nStartHeight, at[1]);
        int32_t spin[16];
        MakeAxisRotation(spin, rows[c.spinRow], c.spin);
        EXPECT_EQ(std::memcmp(spin, p->aSpin, sizeof spin), 0);
        for (int32_t k = 0; k < 3; ++k) {
            // The throw plus half the car's velocity. For type 0 the height part is 0 - 0.5 and is
            // held at 0; for type 3, thrown along the up axis, it is 0.6 - 0.5 and the 0.1 is
            // kept.
            const int32_t v =
                MulFixed(rows[c.throwRow][k], c.throwFactor) + MulFixed(b.vVelocity[k], One / 2);
            EXPECT_EQ(p->vVelocity[k], k == 1 && v < 0 ? 0 : v) << k;
        }
        // The part's own mesh, and for the mirror the other side's in kinds 0 and 1; both broken off.
        ASSERT_EQ(p->pPart->nKind, NODE_MESH);
        ASSERT_EQ(p->pMirror->nKind, NODE_MESH);
        // The part has a mesh header of its own that shares the car's mesh pointers. That is why
        // it can be marked as broken off without changing how the car's panel is drawn.
        EXPECT_EQ(p->pPart->pContent, p->pPartMesh);
        EXPECT_EQ(p->pPartMesh->apMesh[0], meshes[1][size_t(c.type)].apMesh[0]);
        EXPECT_EQ(p->pMirrorMesh->apMesh[0], meshes[1][size_t(c.mirrorType)].apMesh[0]);
        EXPECT_EQ(p->pPartMesh->byDrawn, 2);
        EXPECT_EQ(p->pMirrorMesh->byDrawn, 2);
        EXPECT_EQ(meshes[1][size_t(c.type)].byDrawn, 0) << "the car's own mesh is left alone";
        // The nodes sit the kind's offset back from the part: where the car's centre was.
        EXPECT_EQ(p->aPartMatrix[12], b.vPosition[0]);
        EXPECT_EQ(p->aPartMatrix[14], b.vPosition[2]);
        EXPECT_EQ(p->aMirrorMatrix[14], b.vPosition[2]);
        EXPECT_EQ(p->aMirrorMatrix[8], -p->aPartMatrix[8]) << "the mirror's third row negated";
    }
}

TEST_F(Debris, PartsLandByKindRestAndGo) {
    // Flat ground at 0 (no surface bound); the part's rows as it comes down.
    constexpr int32_t t = 0x4000, p6 = 0x9999, p8 = 0xCCCC;
    struct Case {
        int32_t type;
        // The rows are tilted so that the one to be laid flat has a clear up or down part. In
        // these cases the sign follows that part: type 1's side row points down, so it lands
        // against the normal, at 0.1 instead of 0.2.
        int32_t rows[3][3];
        int32_t upRow;  // the row laid on the ground's normal
        int32_t sign;   // along it or against it
        int32_t height; // above the ground
    } cases[] = {
        {0, {{One, 0, 0}, {0, One, -t}, {0, t, One}}, 2, 1, 0x3333},
        {1, {{One, 0, 0}, {0, One, t}, {0, -t, One}}, 2, -1, 0x1999},
        {3, {{One, 0, 0}, {0, -One, t}, {0, t, One}}, 1, -1, 0x1999},
        {2, {{One, 0, 0}, {0, One, -t}, {0, t, One}}, 1, 1, 0x3333},
        {4, {{p6, p8, 0}, {-p8, p6, 0}, {0, 0, One}}, 0, 1, 0x3333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ResetCrashDebris();
        CarBody& b = Car(0, 10 * One);
        DetachCarPart(c.type, &b);
        FlyingPart* p = PartInUse(0);
        ASSERT_NE(p, nullptr);
        for (int32_t r = 0; r < 3; ++r) NormaliseFixed(p->avRow[r], c.rows[r]);
        // Just below the ground at 0, so that LandFlyingPart finds contact without the part having
        // to fall there first.
        p->vPosition[1] = -0x100;
        ASSERT_EQ(LandFlyingPart(p), 1);
        ASSERT_EQ(p->bResting, 1);
        for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(p->avRow[c.upRow][k], k == 1 ? c.sign * One : 0) << k;
        EXPECT_EQ(p->vPosition[1], c.height);
        EXPECT_EQ(p->nRestTicks, kPartRestTicks);
        // Square rows, each unit, turning as before.
        auto dot = [](const int32_t* x, const int32_t* y) {
            return MulFixed(x[0], y[0]) + MulFixed(x[1], y[1]) + MulFixed(x[2], y[2]);
        };
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(dot(p->avRow[i], p->avRow[i]), One, 0x100) << i;
            EXPECT_NEAR(dot(p->avRow[i], p->avRow[(i + 1) % 3]), 0, 0x100) << i;
        }
        int32_t normal[3];
        NormaliseFixed(normal, c.rows[2]);
        if (c.upRow != 2) {
            // Laying the up or forward row flat should turn the side row as little as possible.
            // For a side row tilted by 0.25 the product with its old direction is about 0.97,
            // above the 0.9375 asked for. When the side row is itself laid on the normal it turns
            // much further, so the check is skipped.
            EXPECT_GT(dot(p->avRow[2], normal), 0xF000) << "the side row kept its way";
        }
        int32_t resting = 0, timer = 0;
        ASSERT_EQ(GetFlyingPartRest(0, &resting, &timer), 1);
        EXPECT_EQ(resting, 1);
        EXPECT_EQ(timer, kPartRestTicks);
        for (int32_t tick = 0; tick < kPartRestTicks; ++tick) MoveFlyingParts();
        EXPECT_EQ(GetFlyingPartCount(), 1);
        EXPECT_EQ(p->nRestTicks, 0);
        // The timer reaches 0 with the part still in use, and this further move frees it. The
        // slot's record can still be read afterwards, and its node is back to an empty group.
        MoveFlyingParts();
        EXPECT_EQ(GetFlyingPartCount(), 0);
        EXPECT_EQ(p->pPart->nKind, NODE_GROUP);
        EXPECT_EQ(GetFlyingPartRest(0, &resting, &timer), 0);
    }
}

TEST_F(Debris, PartsLyingAcrossTheGroundOrFallingFarAreRemoved) {
    // A level side row lies exactly across the level ground: the wing goes when it lands.
    CarBody& b = Car(0, One);
    DetachCarPart(0, &b);
    int32_t ticks = 0;
    while (GetFlyingPartCount() && ticks < 100) MoveFlyingParts(), ++ticks;
    EXPECT_EQ(GetFlyingPartCount(), 0);
    EXPECT_LT(ticks, 100);
    // High above the ground the bonnet falls 5.0 below where it came off and is removed there.
    CarBody& high = Car(0, 30 * One);
    DetachCarPart(3, &high);
    FlyingPart* p = PartInUse(0);
    ASSERT_NE(p, nullptr);
    const int32_t start = p->nStartHeight;
    int32_t lowest = start;
    // The tick count runs on from the first half, so the limit of 400 covers both falls together
    // and keeps a part that is not removed from looping for good.
    while (GetFlyingPartCount() && ticks < 400) {
        lowest = p->vPosition[1];
        MoveFlyingParts(), ++ticks;
    }
    EXPECT_EQ(GetFlyingPartCount(), 0);
    EXPECT_GE(lowest, start - 5 * One);
    // The part is checked after it has moved: the last height while in use was within 5.0 of the
    // start, and the height left in the freed slot is the first one beyond it.
    EXPECT_LT(p->vPosition[1], start - 5 * One);
}

TEST_F(Debris, FreeingALowSlotLeavesTheOthersFlying) {
    CarBody& b = Car(0, 20 * One);
    for (int32_t type : {2, 3, 4}) DetachCarPart(type, &b);
    ASSERT_EQ(GetFlyingPartCount(), 3);
    CrashDebris& d = GetCrashDebris();
    // Leaves a gap at slot 0 with parts in slots 1 and 2, so a loop that stopped at the first free
    // slot, or ran for the number in use, would miss a part.
    FreeFlyingPart(&d.aPart[0]);
    int32_t before[3][3], velocity[3][3];
    for (int32_t i = 1; i < 3; ++i)
        for (int32_t k = 0; k < 3; ++k)
            before[i][k] = d.aPart[size_t(i)].vPosition[k], velocity[i][k] = d.aPart[size_t(i)].vVelocity[k];
    UpdateCrashDebris();
    for (int32_t i = 1; i < 3; ++i)
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(d.aPart[size_t(i)].vPosition[k], before[i][k] + velocity[i][k]) << i << " moved on";
    // Guards the comparison above, which would also pass for parts standing still; one of the two
    // moving along x is enough.
    EXPECT_NE(velocity[1][0] | velocity[2][0], 0);
    EXPECT_EQ(GetFlyingPartCount(), 2);
    // The two in use are answered in slot order.
    int32_t resting = 1, timer = 1;
    // Index 1 is the second part in use, held in slot 2, and index 2 is past the end. The outputs
    // start at 1 so that the 0 written for a flying part can be seen.
    ASSERT_EQ(GetFlyingPartRest(1, &resting, &timer), 1);
    EXPECT_EQ(resting, 0);
    EXPECT_EQ(GetFlyingPartRest(2, &resting, &timer), 0);
}

// The classifier throws a panel only while every part in use lies still with at most 500 ticks left,
// as the records answer it.
TEST_F(Debris, TheClassifierReadsTheRestOfThePartsInUse) {
    // Needed before the first hit, so that ClassifyImpact can ask for the rest of the flying parts
    // and have a panel thrown.
    RegisterPresentationServices();
    ResetDamageState();
    CarBody& b = Car(0, 10 * One);
    b.nInvLength = b.nInvHeight = b.nInvWidth = One;
    b.nFeedbackSlot = -1;
    // A side hit at full strength: panel 0 would go to level 3 and fly.
    auto hit = [&b] {
        // Clears the panel's damage so that the hits do not add up. The level returned is then 2
        // when the throw is held back and 3 when it goes ahead.
        SetPanelDamage(0, 0, 0);
        SetDamageCycle(4); // reads 2 at the list's first entry
        b.vImpulse[0] = One, b.vImpulse[1] = b.vImpulse[2] = 0;
        b.vImpactPoint[0] = b.vImpactPoint[1] = 0, b.vImpactPoint[2] = One;
        int32_t event = 0, strength = 0;
        ClassifyImpact(&b, &event, &strength);
        return gDamageRows.panelDamage[0][0];
    };
    // Types 2 and 3 come to rest on their up axis, so they land well from a level car. A type 0
    // part would lie across the ground and be removed.
    DetachCarPart(2, &b);
    DetachCarPart(3, &b);
    ASSERT_EQ(GetFlyingPartCount(), 2);
    EXPECT_EQ(hit(), 2) << "parts in the air";
    for (int32_t i = 0; i < 2; ++i) {
        FlyingPart* p = PartInUse(i);
        p->vPosition[1] = -0x100;
        ASSERT_EQ(LandFlyingPart(p), 1);
    }
    EXPECT_EQ(hit(), 2) << "700 ticks left";
    // 700 less 199 leaves 501, one tick too many. The single move after the next hit brings both
    // parts to 500, the highest value that lets a panel go.
    for (int32_t t = 0; t < 199; ++t) MoveFlyingParts();
    EXPECT_EQ(hit(), 2) << "501 left";
    MoveFlyingParts();
    EXPECT_EQ(hit(), 3) << "500 left";
    EXPECT_EQ(GetFlyingPartCount(), 3) << "the panel thrown";
    EXPECT_EQ(PartInUse(2)->nKind, 0);
}

TEST_F(Debris, ARestartEmptiesEverythingAndShowsTheNodesEverywhere) {
    CarBody& b = Car(0, 20 * One);
    DetachCarPart(2, &b);
    AllC(3);
    // Puts something in each of the three stores, so the zero counts after the reset mean that
    // they were really emptied.
    SpawnShards(Impact(One));
    SpawnSparks(Scrape(0));
    ResetCrashDebris();
    const CrashDebris& d = GetCrashDebris();
    EXPECT_EQ(d.nLive, 0);
    EXPECT_EQ(d.nSparkLive, 0);
    EXPECT_EQ(GetFlyingPartCount(), 0);
    for (const FlyingPart& p : d.aPart) {
        ASSERT_NE(p.pPart, nullptr);
        EXPECT_EQ(p.pPart->nKind, NODE_GROUP);
        // 15 sets the bits of all four views, so a reused node does not keep the view limits of
        // the car that last threw it.
        EXPECT_EQ(p.pMirror->byViewTemplate, 15);
        EXPECT_EQ(p.pPart->pParent, root);
    }
}

} // namespace

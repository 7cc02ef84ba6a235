// Race cameras without a device: the car heading from the arctangent table, the chase root's
// heading follow, the rigs of each player layout, the TV cameras of the track's camera item with the
// nearest-camera choice, the close-up aim and the in-car head camera over scripted ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/presentation.h"
#include "game/presentation/views/cockpit.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/car/carload.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "game/race/state/testing.h"
#include "tools/makedisc/kd3dwriter.h"

namespace {

// 1.0 in 16.16 fixed point. World positions in the tests are whole units shifted left by 16, so 30
// << 16 is 30.0.
constexpr int32_t One = 0x10000;

// Each test starts from sixteen cars that all face +x, with up on +y and side on +z, and one local
// player at detail 3. The tests change global state freely, so whatever they touch has to be put
// back in TearDown.
class Cameras : public testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        RegisterPresentationServices(); // the cameras ask the race's table whether it is paused
        InitMemoryHeap(8 << 20);
        // Copied before the first write below, so that TearDown gives the next test the whole
        // structure back and not just the fields set here.
        saved = *gpGameInfo;
        ResetRaceScene();
        root = CreateSceneRoot();
        ASSERT_NE(root, nullptr);
        gpGameInfo->nLocalPlayers = 1;
        gpGameInfo->nSplitLayout = 0;
        gpGameInfo->nDetail = 3;
        // The first entry alone turns the high camera into the overhead view, so a cheat left on
        // would change which rig a test gets.
        for (int32_t& c : gpGameInfo->abCheat) c = 0;
        // Takes no argument, so it has to come after nDetail is written. The rig test and TearDown
        // keep the same order.
        SetDetailLevel();
        SetRaceData(RaceData{});
        SetRaceCars(16);
        SetRacePaused(0);
        gpGameInfo->ChampInfo.nState = RACE_ON;
        for (int i = 0; i < 16; ++i) {
            gCarBody[i] = CarBody{};
            // Forward, up and side form the identity basis: a car at heading 0, upright and
            // unrolled, which the expected angles below start from.
            gCarBody[i].vForward[0] = One;
            gCarBody[i].vUp[1] = One;
            gCarBody[i].vSide[2] = One;
        }
        // Player i drives car i, which is why the tests can pass 0 both as the car and as the
        // player.
        for (int i = 0; i < 4; ++i) SetPlayerCar(i, i);
        InitCockpitLayouts();
    }
    void TearDown() override {
        ResetRaceScene();
        UnwindAllCleanups();
        // The rig test hangs scene nodes on pRootNode. The scene is gone by now, so the bodies are
        // cleared to leave no pointer into it.
        for (CarBody& b : gCarBody) b = CarBody{};
        *gpGameInfo = saved;
        SetRacePaused(0);
        SetRaceData(RaceData{});
        SetDetailLevel();
    }

    // Writes the forward row only and doesn't normalise it: (One, One) is about 1.41 long, so the
    // heading has to come from the ratio of x and z. Up and side keep their old values.
    static void Heading(int32_t car, int32_t x, int32_t z) {
        gCarBody[car].vForward[0] = x;
        gCarBody[car].vForward[1] = 0;
        gCarBody[car].vForward[2] = z;
    }

    GameInfo saved{};
    SceneNode* root = nullptr;
};

// Angles count 4096 to a turn, so 1024 is a quarter. The expected values mirror one table lookup
// into the other octants: for (0.5, 1.0) the ratio is again 0.5 and the result is 1024 - half, and
// for (-1.0, 0.5) it is 2048 - half. A zero vector gives 0.
TEST_F(Cameras, CarHeadingByQuadrantFromTheTable) {
    const int32_t half = gAtanTable[256]; // 0.5 over 1.0: (0x8000 << 16 / 0x10000) >> 7
    struct Row {
        int32_t x, z, angle;
    } rows[] = {
        {One, 0, 0},
        {-One, 0, 2048},
        {0, One, 1024},
        {0, -One, -1024},
        {0, 0, 0},
        {One, One, 511}, // the index 512 held to the table's last entry
        {-One, One, 2048 - 511},
        {-One, -One, 511 - 2048},
        {One, -One, -511},
        {One, One / 2, half},
        {One / 2, One, 1024 - half},
        {-One, One / 2, 2048 - half},
        {-One / 2, -One, (1024 - half) - 2048},
        {One / 2, -One, -(1024 - half)},
    };
    // An eighth of a turn is 512 units but the last entry is 511, so the diagonal rows come out
    // one unit short of 45 degrees.
    EXPECT_EQ(gAtanTable[511], 511);
    for (const Row& r : rows) {
        Heading(0, r.x, r.z);
        EXPECT_EQ(CarHeadingAngle(gCarBody[0]), r.angle) << r.x << ", " << r.z;
    }
}

// While racing, a call moves the yaw by an eighth of the gap, truncated toward zero: 300 moves 37
// to 263, and 7 doesn't move at all. During ROLL_START the step is a sixteenth for smaller gaps
// (200 moves 12, 284 moves 17), but 300 moves 22 where a sixteenth would be 18, so a wide gap
// closes faster.
TEST_F(Cameras, TheRootYawClosesOnMinusTheHeading) {
    Heading(0, One, 0); // heading 0
    struct Row {
        int16_t phase, from, to;
    } rows[] = {
        {ROLL_START, 300, 278},   {ROLL_START, -300, -278}, {ROLL_START, 200, 188},
        {ROLL_START, -200, -188}, {ROLL_START, 284, 267},   {RACE_ON, 300, 263},
        {RACE_ON, -300, -263},    {RACE_ON, 7, 7},          {INIT_TIMER, -15, -14},
    };
    for (const Row& r : rows) {
        gpGameInfo->ChampInfo.nState = r.phase;
        SetCameraRootYaw(0, r.from);
        FollowCarHeading(0);
        EXPECT_EQ(gCameras.rootAngles[0][1], r.to) << r.phase << " from " << r.from;
    }
    // Heading 1537 wants yaw -1537: from 1800 the short way goes up through 2048.
    gpGameInfo->ChampInfo.nState = RACE_ON;
    Heading(0, -One, One);
    SetCameraRootYaw(0, 1800);
    FollowCarHeading(0);
    // -1537 is the same direction as 2559, which lies 759 above 1800, while going down would take
    // 3337. The step is 759 / 8 = 94, so the yaw becomes 1894.
    EXPECT_EQ(gCameras.rootAngles[0][1], 1800 + 759 / 8);
    for (int i = 0; i < 60; ++i) FollowCarHeading(0);
    // The added half turn puts a settled yaw at 2048, in the middle of the masked range, so an
    // error of a few units either way can't wrap at 0. Gaps under 8 give a step of 0, hence the
    // tolerance of 7.
    const int32_t left = (gCameras.rootAngles[0][1] + 1537 + 2048) & 4095;
    EXPECT_NEAR(left, 2048, 7) << "settled on -1537 (mod a turn), within what d / 8 leaves";
    SetCameraRootYaw(0, 100);
    SetRacePaused(1);
    FollowCarHeading(0);
    EXPECT_EQ(gCameras.rootAngles[0][1], 100) << "nothing while paused";
}

// The rolling start turns every player's root to the circuit's heading in degrees, as a quarter
// turn past heading x 4096 / 360 (truncated); paused, the heading follow leaves it there.
TEST_F(Cameras, TheRollingStartTurnsTheRootsToTheCircuitsHeading) {
    gpGameInfo->nLocalPlayers = 2;
    SetRacePaused(1);
    // A heading of 105 degrees is 105 x 4096 / 360 = 1194, plus 1024 gives 2218. The values are
    // not wrapped into one turn: 350 degrees gives 3982 + 1024 = 5006, and -150 degrees gives
    // -1706 + 1024 = -682.
    const int16_t kYaw[10] = {2218, 5006, -682, 1024, 1024, 1024, 3072, 512, 1024, 1024};
    for (int32_t circuit = 0; circuit < 10; ++circuit) {
        gpGameInfo->nTrack = circuit;
        // 7 is none of the expected yaws, so a root that was never turned would show up.
        for (int32_t p = 0; p < 2; ++p) SetCameraRootYaw(p, 7);
        StepRollingStartCameras(1);
        for (int32_t p = 0; p < 2; ++p) {
            EXPECT_EQ(gCameras.rootAngles[p][1], kYaw[circuit]) << "circuit " << circuit << " player " << p;
            EXPECT_EQ(gCameras.rootAngles[p][0], 0);
            EXPECT_EQ(gCameras.rootAngles[p][2], 0);
        }
        SetCameraRootYaw(0, 7);
        StepRollingStartCameras(0);
        EXPECT_EQ(gCameras.rootAngles[0][1], 7) << "only the first frame turns them";
    }
    SetRacePaused(0);
}

// What each branch of the rig chooses.
struct RigRow {
    const char* name;
    // The inputs of a row. The test writes car to the player's car choice and type to the car
    // body's nCarType, so the two can be varied apart.
    int32_t players, split, car, detail, overhead, demo, type;
    // Distance along x from the chase root, negative being behind the car. The height, 0x1800F, is
    // the same in every row and so is not a column.
    int32_t chase;
    // Offsets along x and y; z is 0 for the high, bonnet and rear cameras alike.
    int32_t high[2];
    // Pitch, then yaw; roll is 0. A yaw of 1024 looks along +x, the way the car faces.
    int16_t highAngles[2];
    int32_t bonnet[2];
    int16_t bonnetPitch;
    int32_t rear[2];
    int16_t rearPitch;
    // The in-car camera's offset along z. Its size is 0x6666 throughout and only the sign differs
    // between rows.
    int32_t inCarSide;
    int16_t view;
    // The arguments for the expected projection: the scale, the far distance in 16.16 units, and
    // the two multipliers for ScaleProjection, one of which is a half when two players share the
    // screen.
    int32_t scale, far, factor[2];
};

// The rows vary several inputs at once. The far distance follows the detail: 250 units at 3, 200
// at 2, 150 at 1 and 0. Car 8 appears three times: its bonnet camera stands at x 0x6666 at detail
// 3 but at 0x7FFF at details 0 and 1, while its rear camera stays put. The overhead and
// demonstration rows look down from 40 and 25 units at a pitch of 989, about 87 degrees, and only
// the overhead row also changes the starting view.
const RigRow kRigRows[] = {
    {"one player",
     1,
     0,
     3,
     3,
     0,
     0,
     0,
     -0x5668E,
     {-0x70000, 0x20000},
     {56, 1024},
     {0x4CCC, 0xB333},
     0,
     {-0x10000, 0xC000},
     0,
     -0x6666,
     VIEW_CHASE,
     0xA3D7,
     250 << 16,
     {One, One}},
    {"two side by side",
     2,
     0,
     1,
     3,
     0,
     0,
     1,
     -0x5335C,
     {-0x6CCCC, 0x21999},
     {110, 1024},
     {0xDBDA, 0xB340},
     110,
     {-0x129BA, 0xE68D},
     110,
     0x6666,
     VIEW_CHASE,
     0x10000,
     250 << 16,
     {One, One / 2}},
    {"two stacked",
     2,
     1,
     9,
     2,
     0,
     0,
     2,
     -0x6EB76,
     {-0x79999, 0x1A8F5},
     {110, 1024},
     {0xF333, 0xB333},
     60,
     {-0xB333, 0xC000},
     0,
     0x6666,
     VIEW_CHASE,
     0x1383A,
     200 << 16,
     {One / 2, One}},
    {"three players",
     3,
     0,
     8,
     3,
     0,
     0,
     3,
     -0x5335C,
     {-0x6CCCC, 0x21999},
     {110, 1024},
     {0x6666, 0xD999},
     110,
     {-0xCCCC, 0xC000},
     0,
     -0x6666,
     VIEW_CHASE,
     0x10000,
     250 << 16,
     {One, One}},
    {"car 8 at detail 0",
     1,
     0,
     8,
     0,
     0,
     0,
     8,
     -0x5668E,
     {-0x70000, 0x20000},
     {56, 1024},
     {0x4CCC + 0x3333, 0xB333},
     0,
     {-0xCCCC, 0xC000},
     0,
     -0x6666,
     VIEW_CHASE,
     0xA3D7,
     150 << 16,
     {One, One}},
    {"car 8 at detail 1, stacked",
     2,
     1,
     8,
     1,
     0,
     0,
     4,
     -0x6EB76,
     {-0x79999, 0x1A8F5},
     {110, 1024},
     {0x4CCC + 0x3333, 0xB333},
     60,
     {-0xCCCC, 0xC000},
     0,
     0x6666,
     VIEW_CHASE,
     0x1383A,
     150 << 16,
     {One / 2, One}},
    {"overhead view",
     1,
     0,
     0,
     3,
     1,
     0,
     7,
     -0x5668E,
     {0, 40 << 16},
     {989, -989},
     {0x4CCC, 0xB333},
     0,
     {-0x13333, 0xC000},
     0,
     0x6666,
     VIEW_HIGH_CHASE,
     0xA3D7,
     250 << 16,
     {One, One}},
    {"demonstration race",
     1,
     0,
     6,
     3,
     0,
     1,
     5,
     -0x5668E,
     {0, 25 << 16},
     {989, -989},
     {0x6666, 0xB333},
     0,
     {-0x10000, 0xC000},
     0,
     -0x6666,
     VIEW_CHASE,
     0xA3D7,
     250 << 16,
     {One, One}},
};

// The node stands at the offset, turned as a camera placed with the angles would be.
void ExpectPlaced(const SceneNode* node, const SceneNode* parent, const int32_t* offset,
                  const int16_t* angles, const std::string& what) {
    // A failed ASSERT in a helper returns from the helper alone, so the calling test goes on to
    // its next camera.
    ASSERT_NE(node, nullptr) << what;
    EXPECT_EQ(node->pParent, parent) << what;
    // Building the expected matrix with the engine's own function spares the table fifteen numbers
    // a camera. No parent is given, which keeps the reference out of the scene under test.
    SceneNode* reference = CreateCameraNode(offset, angles, nullptr, nullptr);
    ASSERT_NE(reference, nullptr);
    // Entries 0 to 14 hold the three rows and, from 12, the translation. Entry 15 is not compared.
    for (int k = 0; k < 15; ++k)
        EXPECT_FLOAT_EQ(node->LocalMatrix[k], reference->LocalMatrix[k]) << what << " " << k;
    DestroyNode(reference);
}

// Checks three things for a row: which node each camera hangs from, where it stands, and the
// resulting projection. In-car cameras hang from the head root, chase and high cameras from the
// chase root, and bonnet and rear cameras from the car itself, so they take up the car's own
// motion.
TEST_F(Cameras, EachRigBranchPlacesItsCamerasAndProjection) {
    for (const RigRow& r : kRigRows) {
        // A row builds a full set of nodes, so scene and heap are started over in the order
        // TearDown uses, and the root is created again because the old one went with them.
        ResetRaceScene();
        UnwindAllCleanups();
        InitMemoryHeap(8 << 20);
        root = CreateSceneRoot();
        ASSERT_NE(root, nullptr);
        gpGameInfo->nLocalPlayers = r.players;
        gpGameInfo->nSplitLayout = r.split;
        gpGameInfo->nDetail = r.detail;
        gpGameInfo->abCheat[0] = r.overhead;
        SetDemoRace(r.demo);
        SetDetailLevel();
        for (int i = 0; i < r.players; ++i) {
            gpGameInfo->aCarChoice[i].nCar = r.car;
            gCarBody[i].nCarType = static_cast<int8_t>(r.type);
            // Needed before BuildCameraRigs, because the bonnet and rear cameras become children
            // of this node.
            gCarBody[i].pRootNode = CreateNode(root);
        }
        BuildCameraRigs();
        const std::string name = r.name;
        for (int i = 0; i < r.players; ++i) {
            SceneNode* carRoot = gCarBody[i].pRootNode;
            ASSERT_NE(gCameras.root[i], nullptr) << name;
            EXPECT_EQ(gCameras.root[i]->pParent, root) << name;
            EXPECT_EQ(gCameras.headRoot[i]->pParent, root) << name;
            const int32_t inCar[3] = {0, 0x6666, r.inCarSide};
            const int16_t ahead[3] = {0, 1024, 0};
            ExpectPlaced(gCameras.rig[i][VIEW_IN_CAR], gCameras.headRoot[i], inCar, ahead, name + " in-car");
            const int32_t chase[3] = {r.chase, 0x1800F, 0};
            const int16_t chaseAngles[3] = {110, 1024, 0};
            ExpectPlaced(gCameras.rig[i][VIEW_CHASE], gCameras.root[i], chase, chaseAngles, name + " chase");
            const int32_t high[3] = {r.high[0], r.high[1], 0};
            const int16_t highAngles[3] = {r.highAngles[0], r.highAngles[1], 0};
            ExpectPlaced(gCameras.rig[i][VIEW_HIGH_CHASE], gCameras.root[i], high, highAngles,
                         name + " high");
            const int32_t bonnet[3] = {r.bonnet[0], r.bonnet[1], 0};
            const int16_t bonnetAngles[3] = {r.bonnetPitch, 1024, 0};
            ExpectPlaced(gCameras.rig[i][VIEW_BONNET], carRoot, bonnet, bonnetAngles, name + " bonnet");
            const int32_t rear[3] = {r.rear[0], r.rear[1], 0};
            const int16_t rearAngles[3] = {r.rearPitch, -1024, 0};
            ExpectPlaced(gCameras.rig[i][VIEW_REAR], carRoot, rear, rearAngles, name + " rear");
            EXPECT_EQ(gCameras.rig[i][VIEW_AIRBORNE], nullptr) << name;
            EXPECT_EQ(gCameraChoice.playerView[i], r.view) << name;
        }
        EXPECT_EQ(gCameras.projectionScale, r.scale) << name;
        int32_t built[16];
        // The expected projection is built in the same global matrix, so the one under test has to
        // be copied out before SetProjection overwrites it.
        std::memcpy(built, gpRender3DState->Projection, sizeof built);
        SetProjection(r.scale, 0x4000, 0, r.far, 0, 0);
        ScaleProjection(r.factor[0], r.factor[1]);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(built[k], gpRender3DState->Projection[k]) << name << " " << k;
    }
}

// Encodes a camera item with one unturned node for each position. A node record is 80 bytes and
// delta is added to the size it states, so -80 makes a stated size of 0 and -9 one of 71. A
// nonzero delta thus makes a malformed item.
std::vector<uint8_t> CameraItem(const std::vector<std::array<int32_t, 3>>& at, int32_t delta = 0) {
    Kd3dModel m;
    for (const auto& p : at) {
        Kd3dNode n;
        n.matrix = Kd3dTranslation(p[0], p[1], p[2]);
        n.recordSizeDelta = delta;
        m.nodes.push_back(n);
    }
    return EncodeKd3d(m);
}

// ReadTvCameraItem returns null on success and something else when it refuses the item. An item
// without nodes is valid and yields a count of 0, while a bad record size, a short buffer or a
// table offset outside the item is refused.
TEST_F(Cameras, TheCameraItemIsReadWithinItsSize) {
    TvCameraPose poses[kTvCameraSlots];
    // Starts at -1 so that the 0 expected below proves the count was written.
    int32_t count = -1;
    std::vector<uint8_t> none = CameraItem({});
    EXPECT_EQ(ReadTvCameraItem(none.data(), uint32_t(none.size()), poses, &count), nullptr);
    EXPECT_EQ(count, 0);
    Kd3dModel turned;
    Kd3dNode n;
    // A quarter turn has opposite signs at [0][2] and [2][0], so a reader that swapped rows and
    // columns would fail the checks below.
    n.matrix = {0, 0, -One, 7, 0, One, 0, 7, One, 0, 0, 7, 5 << 16, 6 << 16, -(7 << 16), One};
    turned.nodes.push_back(n);
    std::vector<uint8_t> one = EncodeKd3d(turned);
    ASSERT_EQ(ReadTvCameraItem(one.data(), uint32_t(one.size()), poses, &count), nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(poses[0].avRow[0][2], -One);
    EXPECT_EQ(poses[0].avRow[2][0], One);
    EXPECT_EQ(poses[0].vPosition[0], 5 << 16);
    EXPECT_EQ(poses[0].vPosition[2], -(7 << 16));

    std::vector<std::array<int32_t, 3>> many;
    for (int i = 0; i < 60; ++i) many.push_back({i << 16, 0, 0});
    std::vector<uint8_t> sixty = CameraItem(many);
    ASSERT_EQ(ReadTvCameraItem(sixty.data(), uint32_t(sixty.size()), poses, &count), nullptr);
    EXPECT_EQ(count, kTvCameraSlots) << "further nodes are ignored";
    EXPECT_EQ(poses[49].vPosition[0], 49 << 16);

    std::vector<uint8_t> zero = CameraItem({{0, 0, 0}, {0, 0, 0}}, -80);
    EXPECT_NE(ReadTvCameraItem(zero.data(), uint32_t(zero.size()), poses, &count), nullptr) << "size 0";
    std::vector<uint8_t> small = CameraItem({{0, 0, 0}}, -9);
    EXPECT_NE(ReadTvCameraItem(small.data(), uint32_t(small.size()), poses, &count), nullptr) << "size 71";
    // The stated size becomes 1080 bytes, far more than the item holds.
    std::vector<uint8_t> big = CameraItem({{0, 0, 0}}, 1000);
    EXPECT_NE(ReadTvCameraItem(big.data(), uint32_t(big.size()), poses, &count), nullptr) << "past the end";
    std::vector<uint8_t> cut = CameraItem({{0, 0, 0}, {0, 0, 0}});
    // Only the size passed is shortened; the buffer is whole. The reader has to go by the size it
    // is given.
    EXPECT_NE(ReadTvCameraItem(cut.data(), uint32_t(cut.size() - 30), poses, &count), nullptr) << "truncated";
    std::vector<uint8_t> away = CameraItem({{0, 0, 0}});
    // One byte past the end of the item. It is copied in with memcpy because the field sits at a
    // byte offset in a byte buffer.
    const uint32_t past = uint32_t(away.size() + 1);
    std::memcpy(away.data() + kKd3dNodeOffsetField, &past, 4);
    EXPECT_NE(ReadTvCameraItem(away.data(), uint32_t(away.size()), poses, &count), nullptr)
        << "table outside";
    EXPECT_NE(ReadTvCameraItem(away.data(), 23, poses, &count), nullptr) << "no header";
}

// The choice is held by counting calls and is shared between cars: a camera chosen for car 0 is
// still returned when car 3 asks. ForceTvCameraChoice drops the hold so that the next call
// measures again.
TEST_F(Cameras, TheNearestCameraIsHeldForThirtyCalls) {
    EXPECT_EQ(NearestTvCamera(0), 0) << "no cameras";
    // Drops any hold left by the call above, made while there were no cameras.
    ForceTvCameraChoice();
    std::vector<uint8_t> item = CameraItem(
        {{100 << 16, 10 << 16, 0}, {0, 10 << 16, 30 << 16}, {0, 10 << 16, -(30 << 16)}, {-100 << 16, 0, 0}});
    LoadTvCameras(item.data(), uint32_t(item.size()));
    ASSERT_EQ(GetTvCameraCount(), 4);
    // The item's positions are 16.16 integers while scene nodes hold floats in whole units, so 30
    // << 16 becomes 30.0.
    EXPECT_FLOAT_EQ(GetTvCameraNode(1)->LocalMatrix[14], 30.0f);
    EXPECT_EQ(GetTvCameraNode(1)->pParent, root);
    // Car 0 at the origin is 30 from cameras 1 and 2: the lower index wins.
    EXPECT_EQ(NearestTvCamera(0), 1);
    // Car 3 is now 5 units along x from camera 0, yet camera 1 has to be returned until the hold
    // runs out.
    gCarBody[3].vPosition[0] = 95 << 16;
    for (int i = 0; i < kTvCameraHoldCalls; ++i) EXPECT_EQ(NearestTvCamera(3), 1) << "call " << i;
    EXPECT_EQ(NearestTvCamera(3), 0) << "chosen afresh";
    // Camera 3 is nearest from here, but the choice of camera 0 one call earlier has begun a new
    // hold.
    gCarBody[3].vPosition[0] = -(95 << 16);
    EXPECT_EQ(NearestTvCamera(3), 0);
    ForceTvCameraChoice();
    EXPECT_EQ(NearestTvCamera(3), 3);
}

// With a last argument of 0 the camera is only placed at the eye and turned. With 1 it is also
// pulled to 15 units from the target, on the line to the eye, and lifted if that point is too near
// the ground. The pull must not outlast RestoreAimedCamera.
TEST_F(Cameras, TheCloseUpPullStaysAboveTheGroundAndIsPutBack) {
    SceneNode* camera = CreateCameraNode(nullptr, nullptr, nullptr, root);
    const int32_t eye[3] = {100 << 16, 1 << 16, 0};
    const int32_t target[3] = {0, 0, 0};
    AimCameraNode(camera, eye, target, 0);
    EXPECT_FLOAT_EQ(camera->LocalMatrix[12], 100.0f);
    EXPECT_NEAR(camera->LocalMatrix[8], -1.0f, 1e-3f) << "looks toward the target";
    EXPECT_NEAR(camera->LocalMatrix[5], 1.0f, 1e-3f) << "upright";
    EXPECT_NEAR(camera->LocalMatrix[2], 1.0f, 1e-3f) << "side row (f.z, 0, -f.x)";
    AimCameraNode(camera, eye, target, 1);
    // The line from target to eye rises by 1 in 100, so 15 units out the height would be just
    // 0.15. That is why the next check finds it lifted to 3.0.
    EXPECT_NEAR(camera->LocalMatrix[12], 15.0f, 0.01f) << "15.0 from the target";
    EXPECT_FLOAT_EQ(camera->LocalMatrix[13], 3.0f) << "raised to 3.0 above the flat ground";
    const int32_t high[3] = {20 << 16, 0, 10 << 16};
    AimCameraNode(camera, eye, high, 1);
    EXPECT_GE(camera->LocalMatrix[13], 3.0f);
    // From the eye to this target is (80, -1, 10), about 80.6 long. Going back 15 units along it
    // takes 15 x 10 / 80.6 = 1.86 off z, leaving 8.14.
    EXPECT_NEAR(camera->LocalMatrix[14], 10.0f - 15.0f * 10.0f / 80.6f, 0.05f);
    // Two pulls in a row came before this, and the restore must still give (100, 1), not the place
    // the first pull left.
    RestoreAimedCamera(camera);
    EXPECT_FLOAT_EQ(camera->LocalMatrix[12], 100.0f);
    EXPECT_FLOAT_EQ(camera->LocalMatrix[13], 1.0f);
    EXPECT_EQ(gCameras.aimedSave.bValid, 0);
    // Moved by hand so that a second restore which still wrote the old place would be noticed.
    camera->LocalMatrix[12] = 5.0f;
    RestoreAimedCamera(camera);
    EXPECT_FLOAT_EQ(camera->LocalMatrix[12], 5.0f) << "nothing saved any more";
}

// Adds player 0's in-car camera under a head node, 0.4 up and 0.4 to the negative side, turned a
// quarter to look along the car's forward axis. The car body is never simulated here: tests write
// its velocities and rows by hand and step only the camera.
class HeadCamera : public Cameras {
protected:
    void SetUp() override {
        Cameras::SetUp();
        head = CreateNode(root);
        const int32_t at[3] = {0, 0x6666, -0x6666};
        const int16_t angles[3] = {0, 1024, 0};
        camera = CreateCameraNode(at, angles, nullptr, head);
        InitInCarCamera(camera, head, 0);
    }
    const InCarCameraState& State() { return gCameras.inCar[0]; }
    // The last argument of 1 says that the in-car view is showing; 0 is the leaving case.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) StepInCarCamera(&gCarBody[0], 0, 1);
    }
    // The rest rows are side, up and forward for a camera looking along +x. They are compared
    // exactly, in both the rows and the pose, so a drift of a single unit counts as not at rest.
    // The translation is not looked at.
    bool AtRest() {
        const InCarCameraState& s = gCameras.inCar[0];
        const int32_t rest[3][3] = {{0, 0, -One}, {0, One, 0}, {One, 0, 0}};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                if (s.avRow[r][k] != rest[r][k] || s.aCameraPose[4 * r + k] != rest[r][k]) return false;
        return true;
    }
    SceneNode* head = nullptr;
    SceneNode* camera = nullptr;
};

TEST_F(HeadCamera, SwayDecaysToExactlyZeroAndTheRowsRest) {
    EXPECT_EQ(State().vHeadOffset[1], 0x6666);
    EXPECT_EQ(State().vHeadOffset[2], -0x6666);
    EXPECT_EQ(State().vNeck[1], -0x8000);
    EXPECT_EQ(State().bReset, 1);
    SetInCarSway(0, {0x1000, State().vSway[1], State().vSway[2]});
    int32_t last = State().vSway[0];
    int ticks = 0;
    // The limit ends the loop if the sway should never reach 0.
    while (State().vSway[0] != 0 && ticks < 100) {
        Tick();
        ++ticks;
        const int32_t step = last - State().vSway[0];
        // The last step is left out because it covers only the remainder: eight steps of 0x1CA
        // (458) take 4096 down to about 432, and the ninth has to land on 0 without passing it.
        if (State().vSway[0] != 0) {
            EXPECT_NEAR(step, 0x1CA, 24) << "tick " << ticks << ": the length is the square-root table's";
        }
        last = State().vSway[0];
    }
    EXPECT_EQ(State().vSway[0], 0);
    EXPECT_EQ(ticks, 0x1000 / 0x1CA + 1);
    EXPECT_EQ(State().bReset, 0);
    EXPECT_TRUE(AtRest());
    EXPECT_EQ(State().aCameraPose[13], 0x6666);
    EXPECT_EQ(State().aCameraPose[14], -0x6666) << "translation back at the head offset";
    // Further ticks must not move a head that has come to rest.
    Tick(5);
    EXPECT_TRUE(AtRest());
}

TEST_F(HeadCamera, AHardStopPushesTheHeadAtMostATenth) {
    // Velocity stays 0, so the tick sees a change of a full unit, far above the cap of 0x1999
    // (0.1). The sway is expected at the cap on all three ticks, without the usual decay.
    gCarBody[0].vPrevVelocity[0] = One; // one unit a tick, then standing
    for (int i = 0; i < 3; ++i) {
        Tick();
        const int32_t* s = State().vSway;
        // Measured over x and z only, with the engine's own fixed-point square root. The small
        // allowances below cover its rounding.
        const int32_t length = FixedSqrt(static_cast<uint32_t>(MulFixed(s[0], s[0]) + MulFixed(s[2], s[2])));
        EXPECT_GT(s[0], 0) << "forward";
        EXPECT_LE(length, 0x1999 + 4);
        EXPECT_GE(length, 0x1999 - 16);
    }
    EXPECT_GT(State().avRow[1][0], 0) << "the up row leans forward: the view pitches down";
    // The head offset has no x part, so the pose's x translation is the sway alone.
    EXPECT_EQ(State().aCameraPose[12], State().vSway[0]);
}

// The target angle is five times the yaw rate, times 651, shifted down by 16: 5 x 0xCCC = 0x3FFC
// gives 162. Rates below 0xCCC leave the look straight ahead. The angle walks toward its target at
// 3 units a tick and doesn't jump.
TEST_F(HeadCamera, AYawRateTurnsTheLookThreeUnitsATick) {
    gCarBody[0].vAngularVelocity[1] = 0xCCB;
    Tick(4);
    EXPECT_EQ(State().nLookAngle, 0) << "below 0.05 a tick";
    gCarBody[0].vAngularVelocity[1] = 0xCCC; // target (0x3FFC x 651) >> 16 = 162
    Tick();
    EXPECT_EQ(State().nLookAngle, 3);
    EXPECT_FALSE(AtRest()) << "the rows turn about the car's up row";
    // 53 ticks in all make 53 x 3 = 159. The next one reaches 162, and the remaining four must
    // stay there.
    Tick(52);
    EXPECT_EQ(State().nLookAngle, 159);
    Tick(5);
    EXPECT_EQ(State().nLookAngle, 162);
    // The target changes sides, but the first tick only takes 3 off 162.
    gCarBody[0].vAngularVelocity[1] = -0x2000; // target -(0xA000 x 651 >> 16) = -407
    Tick();
    EXPECT_EQ(State().nLookAngle, 159);
}

// The head's up row is blended toward the car's and then brought back to unit length. The weight
// is 0.1 when the two are close and 0.9 when they are far apart, so a big roll is caught up in a
// tick or two while small ones are smoothed.
TEST_F(HeadCamera, AnUpRowFarOffFollowsWithNineTenths) {
    // The head pose starts upright; a car rolled by 50 degrees is about 0.85 off.
    const int32_t s = 50205, c = 42125; // sin, cos of 50 degrees
    // Up and forward are turned together so that they stay at right angles.
    gCarBody[0].vUp[0] = s, gCarBody[0].vUp[1] = c;
    gCarBody[0].vForward[0] = c, gCarBody[0].vForward[1] = -s;
    Tick();
    // 0.1 + 0.8 in 16.16, the weight for a large gap.
    const int32_t k = 0x1999 + 0xCCCC;
    const int32_t blended[3] = {MulFixed(k, s), One + MulFixed(k, c - One), 0};
    // A blend of two unit rows is shorter than 1 (about 0.97 here), so the expected values are
    // divided by its length before comparing.
    const double len = std::sqrt(double(blended[0]) * blended[0] + double(blended[1]) * blended[1]);
    EXPECT_NEAR(State().aHeadPose[4], blended[0] * 65536.0 / len, 200);
    EXPECT_NEAR(State().aHeadPose[5], blended[1] * 65536.0 / len, 200);
    // Nearly there, the blend is 0.1.
    const int32_t before[2] = {State().aHeadPose[4], State().aHeadPose[5]};
    Tick();
    const int32_t near[2] = {before[0] + MulFixed(0x1999, s - before[0]),
                             before[1] + MulFixed(0x1999, c - before[1])};
    const double nlen = std::sqrt(double(near[0]) * near[0] + double(near[1]) * near[1]);
    EXPECT_NEAR(State().aHeadPose[4], near[0] * 65536.0 / nlen, 200);
}

TEST_F(HeadCamera, LeavingTheInCarViewPutsTheHeadAtRest) {
    // Braking and turning at once make both sway and look angle nonzero, so the zeros checked
    // after leaving mean something.
    gCarBody[0].vPrevVelocity[0] = One;
    gCarBody[0].vAngularVelocity[1] = 0x2000;
    Tick(3);
    StepInCarCamera(&gCarBody[0], 0, 0);
    EXPECT_EQ(State().bReset, 1);
    EXPECT_EQ(State().nLookAngle, 0);
    EXPECT_EQ(State().vSway[0], 0);
    EXPECT_TRUE(AtRest());
    // The head pose rests at the identity, unlike the camera rows, whose rest includes the quarter
    // turn.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(State().aHeadPose[4 * r + k], r == k ? One : 0);
    // The sway is cleared but the pose's x translation still holds its last value, so the
    // translation can't be used to tell whether the head is at rest.
    EXPECT_NE(State().aCameraPose[12], 0) << "the translation stays as it was";
}

} // namespace

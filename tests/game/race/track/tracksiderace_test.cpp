// Trackside objects in races loaded from the sample disc: the tables the loader fills from the FREE
// pack's object models and their limits, the cones resting before the start until the field drives
// into them, and the sign and the board on the line of the first bend.
#include <gtest/gtest.h>

#include "game/engine/render/scenenode.h"
#include "game/race/state/racestate.h"
#include "game/race/track/trackside.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tools/makedisc/circuitwriter.h"

namespace {

using TracksideRace = RaceHarness;

// How many cones have left the place they rest at.
int MovedCones() {
    int moved = 0;
    for (int32_t i = 0; i < gTrackObjects.tumblingCount; ++i)
        moved += gTrackObjects.tumbling[i].vPosition[0] != gConeRests.positions[i][0] ||
                 gTrackObjects.tumbling[i].vPosition[2] != gConeRests.positions[i][2];
    return moved;
}

TEST_F(TracksideRace, TheFieldMeetsTheSampleRacesObjects) {
    ConfigureMachine(320, 240); // no pixel is looked at: a quarter of them to draw
    Start();
    Frame();
    ASSERT_EQ(gRaceLoaded, 1);
    EXPECT_EQ(gTrackObjects.tumblingCount, int32_t(SampleConePlaces().size()));
    EXPECT_EQ(gTrackObjects.tippingCount, int32_t(SampleSignPlaces().size()));
    EXPECT_EQ(gTrackObjects.knockableCount, int32_t(SampleBoardPlaces().size()));
    EXPECT_EQ(gTrackObjects.animatedCount, int32_t(SampleAnimatedPlaces().size()));
    for (int32_t i = 0; i < gTrackObjects.tumblingCount; ++i) {
        ASSERT_NE(gTrackObjects.tumbling[i].pNode, nullptr);
        EXPECT_EQ(gTrackObjects.tumbling[i].pNode->nId, 996);
        EXPECT_GE(gTrackObjects.tumbling[i].pNode->nCell, 0) << i;
    }
    EXPECT_EQ(gTrackObjects.tipping[0].pNode->nId, 995);
    EXPECT_EQ(gTrackObjects.knockable[0].pNode->nId, 995);
    for (int32_t i = 0; i < gTrackObjects.animatedCount; ++i)
        ASSERT_NE(gTrackObjects.animated[i].pNode, nullptr) << i;

    // Dropped on the ground and resting before the start.
    ASSERT_TRUE(RunUntilPhase(RACE_ON, 400));
    for (int32_t i = 0; i < gTrackObjects.tumblingCount; ++i)
        EXPECT_EQ(gTrackObjects.tumbling[i].byState, TUMBLE_RESTING) << i;
    EXPECT_EQ(MovedCones(), 0);
    // The field drives into the cones on its files' lines.
    SetAutopilot(1);
    EXPECT_TRUE(RunUntil([] { return MovedCones() > 0; }, 400));
    // In the first bend it knocks the sign and the board that stand on the line.
    EXPECT_TRUE(RunUntil(
        [] {
            bool sign = false, board = false;
            for (int32_t i = 0; i < gTrackObjects.tippingCount; ++i)
                sign |= gTrackObjects.tipping[i].byState != TIP_STANDING;
            for (int32_t i = 0; i < gTrackObjects.knockableCount; ++i)
                board |= gTrackObjects.knockable[i].nState != KNOCK_STANDING;
            return sign && board;
        },
        800));
}

TEST_F(TracksideRace, FullTablesLeaveTheRestAsScenery) {
    // 31 cones, and animated objects whose third top-level node has no children.
    std::vector<TracksidePlace> cones;
    for (int k = 0; k < 31; ++k) cones.push_back({-150.0 + 10 * k, -150, 0});
    Kd3dModel animated = SampleAnimatedModel({{-100, -150, 0}, {-90, -150, 0}}, 2);
    Kd3dNode bare;
    bare.matrix = Kd3dTranslation(-80 << 16, 0, -150 << 16);
    animated.nodes.push_back(bare);
    std::vector<BfpItem> free = CircuitFreeItems(BuildSampleOval());
    for (BfpItem& item : free) {
        if (item.name == "TUMBLE.Q3M") item.bytes = EncodeKd3d(SampleConeModel(cones));
        if (item.name == "ANIM.Q3M") item.bytes = EncodeKd3d(animated);
    }
    ASSERT_EQ(WriteBfpPack(root, "cd/DATA/HARLFREE.BFP", free), 1);
    Start();
    Frame();
    ASSERT_EQ(gRaceLoaded, 1);
    EXPECT_EQ(gTrackObjects.tumblingCount, 30);
    const SceneNode* last = gTrackObjects.tumbling[29].pNode;
    ASSERT_NE(last, nullptr);
    ASSERT_NE(last->pNext, nullptr);
    EXPECT_EQ(last->pNext->nId, 0); // the 31st keeps its own id
    EXPECT_EQ(gTrackObjects.animatedCount, 2);
}

// The other tables' limits: 30 signs, 50 boards, 40 animated objects; the ones beyond stay scenery.
TEST_F(TracksideRace, TheSignBoardAndAnimatedTablesStopAtTheirLimits) {
    ConfigureMachine(320, 240);
    auto row = [](int n, double z) {
        std::vector<TracksidePlace> at;
        for (int k = 0; k < n; ++k) at.push_back({-250.0 + 8 * k, z, 0});
        return at;
    };
    std::vector<BfpItem> free = CircuitFreeItems(BuildSampleOval());
    for (BfpItem& item : free) {
        if (item.name == "TIP.Q3M") item.bytes = EncodeKd3d(SampleSignModel(row(31, -160)));
        if (item.name == "KNOCK.Q3M") item.bytes = EncodeKd3d(SampleBoardModel(row(51, -170)));
        if (item.name == "ANIM.Q3M") item.bytes = EncodeKd3d(SampleAnimatedModel(row(41, -180), 2));
    }
    ASSERT_EQ(WriteBfpPack(root, "cd/DATA/HARLFREE.BFP", free), 1);
    Start();
    Frame();
    ASSERT_EQ(gRaceLoaded, 1);
    EXPECT_EQ(gTrackObjects.tippingCount, 30);
    EXPECT_EQ(gTrackObjects.knockableCount, 50);
    EXPECT_EQ(gTrackObjects.animatedCount, 40);
    for (const SceneNode* last : {gTrackObjects.tipping[29].pNode, gTrackObjects.knockable[49].pNode}) {
        ASSERT_NE(last, nullptr);
        ASSERT_NE(last->pNext, nullptr);
        EXPECT_EQ(last->nId, 995);
        EXPECT_NE(last->pNext->nId, 995) << "the one beyond keeps its own id";
    }
}

} // namespace

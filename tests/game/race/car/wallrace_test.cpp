// Walls in a race on the sample disc, through the track's grid cells and the physics step.
#include <gtest/gtest.h>

#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/car/damage.h"
#include "game/race/state/racestate.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

using WallRace = RaceHarness;

TEST_F(WallRace, ACarRolledIntoTheOvalsWallStopsAtItAndIsDamaged) {
    Start();
    Frames(3);
    ASSERT_EQ(gRaceLoaded, 1);
    // The player's car across the first straight at 1.0 a tick toward its outer wall at z = -135.
    CarBody& b = gCarBody[0];
    constexpr int32_t kWall = -135 * 0x10000;
    PlaceCarOnTrack(gCarNodes[0].pRoot, &b, &gCarDrivetrain[0], 0x10000, 1024, 0, -131 * 0x10000);
    ASSERT_LT(b.vVelocity[2], -0xF000);
    recorder.Clear();
    int32_t hitAt = -1;
    for (int32_t frame = 0; frame < 20; ++frame) {
        Frame();
        if (b.bSceneryHitA && hitAt < 0) hitAt = frame;
        // Nothing of the car gets through; the turn after the push may lean a corner in by a hair.
        for (const auto& corner : b.avCorner) EXPECT_GE(corner[2], kWall - 0x400) << frame;
    }
    ASSERT_GE(hitAt, 0);
    EXPECT_LE(hitAt, 3);
    EXPECT_GE(b.vVelocity[2], 0); // bounced, not driven on
    // A hard wall hit head-on: the nose's panels broke and an impact sounded.
    EXPECT_GE(gPanelDamage[3][0], 2);
    bool impact = false;
    for (int32_t i = 0; i < recorder.Size(); ++i) {
        const RecordedCall* call = recorder.Call(i);
        impact =
            impact || (std::string(call->pszOp) == "PlayPositionalSound" && call->anArg[0] == SND_IMPACT);
    }
    EXPECT_TRUE(impact);
}

} // namespace

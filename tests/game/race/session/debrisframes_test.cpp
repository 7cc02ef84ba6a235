// Crash debris and backfire flames in races on the sample disc: a car driven into the oval's wall
// throws shards from its impacts and, dry, sparks from its scrape; the board on the line of the
// first bend shatters when a car drives through it; an exhaust bangs. Golden frames, checked by eye
// in BUILD/shots/debris-*.png, pin what each shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/engine/maths/fixed.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/effects/backfire.h"
#include "game/presentation/effects/debris.h"
#include "game/presentation/effects/effectrandom.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/views/raceviews.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/car/carsetup.h"
#include "game/race/car/walls.h"
#include "game/race/state/carrecords.h"
#include "game/race/track/tipping.h"
#include "game/race/track/trackside.h"
#include "game/presentation/effects/testing.h"
#include "game/presentation/views/testing.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

std::vector<int32_t> gSounds;
int32_t gArmBang; // the next effects update leaves the player's car ready to bang in its frame
void HearDebris(const int32_t* at, int32_t event, const int32_t* strength, int32_t flag) {
    gSounds.push_back(event);
    PlayPositionalSound(at, event, strength, flag);
}

// The player's car counted as seen near in the one view, whatever the level-of-detail choice left in
// the masks, so that its debris and flames are drawn; and a bang armed when asked.
void EffectsSeeingThePlayer() {
    SetCarViewMasks(0, 1, 1, 1);
    UpdateRaceEffects();
    SetCarViewMasks(0, 1, 1, 1);
    if (!gArmBang) return;
    gArmBang = 0;
    SetBackfireTiming(0, 0);
    SetEffectRandomCursor(0);
    CarDrivetrain& d = gCarDrivetrain[0];
    d.nPrevRevs = d.nRevs - 0x10000;
    if (d.Gear == 0) d.Gear = 1;
}

class DebrisFrames : public RaceHarness {
protected:
    void SetUp() override {
        RaceHarness::SetUp();
        PresentationTables table = recorder.Base();
        table.effects.UpdateRaceEffects = EffectsSeeingThePlayer;
        recorder.Install(table);
        gSounds.clear();
        gArmBang = 0;
        SetCrashDebrisSound(HearDebris);
    }
    void TearDown() override {
        SetCrashDebrisSound(nullptr);
        RaceHarness::TearDown();
    }
    void StartAndSettle() {
        Start();
        Frames(3);
        SetHudShown(0);
    }
    void Leave() {
        RequestLeaveRace();
        Frame();
    }
};

// The player's car at a slant into the first straight's outer wall: the hit throws shards in the
// car's colours, the grinding along the wall throws sparks, and a panel or more flies off, lands and
// lies on the track.
TEST_F(DebrisFrames, ACarDrivenIntoTheWallLeavesShardsSparksAndParts) {
    StartAndSettle();
    CarBody& b = gCarBody[0];
    PlaceCarOnTrack(gCarLoader.carNodes[0].pRoot, &b, &gCarDrivetrain[0], 0x90000, 1100, 0, -122 * 0x10000);
    const CrashDebris& d = GetCrashDebris();
    int32_t shards = 0, sparks = 0, parts = 0, frame = 0, events = 0;
    bool shot = false;
    for (; frame < 60; ++frame) {
        PlatformD3DClearTrace();
        Frame();
        events += gCollisionEvents.debrisCount + gCollisionEvents.sparkCount;
        shards = std::max(shards, d.nShardTriangles);
        sparks = std::max(sparks, d.nSparkLines);
        parts = std::max(parts, GetFlyingPartCount());
        // The first frame of the hit: the shards at the nose and the sparks' lines drawn.
        if (!shot && d.nShardTriangles > 0 && d.nSparkLines > 0) {
            shot = true;
            ShownFrameShot("debris-wall-hit");
            EXPECT_GE(PlatformD3DTraceCountOf("DrawPrimitive 2 "), 1)
                << "the spark lines " << int(d.aSparkLine[0].byViewMask) << " "
                << int(gEffectViews.carNearViewMask[0]) << " " << int(d.aShardTriangle[0].byViewMask) << " "
                << gEffectViews.carViewMask[0];
            EXPECT_EQ(ShownFrameChecksum(), 3259671482u) << "golden frame";
        }
    }
    EXPECT_GT(events, 0);
    EXPECT_GT(shards, 0) << "shards from the impacts";
    EXPECT_GT(sparks, 0) << "sparks from the scrape";
    EXPECT_GT(parts, 0) << "a panel thrown";
    // The panel lying on the track behind the car.
    const FlyingPart* resting = nullptr;
    for (; frame < 200 && !resting; ++frame) {
        Frame();
        for (const FlyingPart& p : d.aPart)
            if (!p.bFree && p.bResting) resting = &p;
    }
    ASSERT_NE(resting, nullptr);
    Frames(2);
    // A scene node filed in its track cell and drawn in the view.
    EXPECT_EQ(resting->pPart->nKind, NODE_MESH);
    EXPECT_GE(resting->pPart->nCell, 0);
    EXPECT_EQ(resting->pPart->byViewMask & 1, 1);
    ShownFrameShot("debris-part-resting");
    EXPECT_EQ(ShownFrameChecksum(), 2808356322u) << "golden frame";
    Leave();
}

// The player's car through the board that stands on the line of the first bend, faster than 0.5:
// the board is hidden and its shards fly, and the shattering is heard.
TEST_F(DebrisFrames, TheFieldsBoardShattersIntoShards) {
    StartAndSettle();
    ASSERT_GE(gTrackObjects.knockableCount, 3);
    const KnockableProp& board = gTrackObjects.knockable[2]; // the one on the line
    const float* w = board.pNode->WorldMatrix;
    const double x = w[12], z = w[14];
    // Along the bend there: the direction (cos a, 0, sin a) at the board's angle a from the bend's start.
    const double a = 0.47 * 3.14159265358979;
    const int16_t heading = static_cast<int16_t>(std::lround(-a / (2 * 3.14159265358979) * 4096));
    CarBody& b = gCarBody[0];
    PlaceCarOnTrack(gCarLoader.carNodes[0].pRoot, &b, &gCarDrivetrain[0], 0x10000, heading,
                    static_cast<int32_t>((x - 8 * std::cos(a)) * 65536),
                    static_cast<int32_t>((z - 8 * std::sin(a)) * 65536));
    const CrashDebris& d = GetCrashDebris();
    int32_t shards = 0;
    bool shot = false;
    for (int32_t frame = 0; frame < 30; ++frame) {
        Frame();
        int32_t boardShards = 0;
        for (int32_t i = 0; i < d.nShardTriangles; ++i)
            boardShards += d.aShardTriangle[size_t(i)].byViewMask == 15;
        shards = std::max(shards, boardShards);
        if (!shot && boardShards > 0 && frame > 3) {
            ShownFrameShot("debris-board");
            shot = true;
            EXPECT_EQ(ShownFrameChecksum(), 1231002730u) << "golden frame";
        }
    }
    EXPECT_EQ(board.nState, KNOCK_DOWN);
    EXPECT_EQ(board.pNode->byViewTemplate, 0) << "hidden";
    EXPECT_EQ(shards, kBoardShardsMax);
    EXPECT_EQ(std::count(gSounds.begin(), gSounds.end(), SND_SIGN), 1);
    Leave();
}

// A bang of the player's exhaust, its conditions set after the tick: the flame behind the car, then
// two more frames of it further back, and the bang heard.
TEST_F(DebrisFrames, AnExhaustBangsBehindTheCar) {
    StartAndSettle();
    Frames(6);
    SetBackfireSound(HearDebris);
    gArmBang = 1;
    Frame();
    SetBackfireSound(nullptr);
    const BackfireState& s = GetBackfire();
    ASSERT_EQ(s.run.abActive[0], 1);
    ASSERT_GE(s.run.nCount, 1);
    EXPECT_EQ(std::count(gSounds.begin(), gSounds.end(), SND_BACKFIRE), 1);
    ShownFrameShot("debris-backfire");
    EXPECT_EQ(ShownFrameChecksum(), 3380937650u) << "golden frame";
    Leave();
}

} // namespace

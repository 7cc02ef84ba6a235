// The HUD in a race: the instruments feed it every frame from the player's car, and in a time trial
// against the ghost each lap completion puts the ghost lap's split references back into it.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/presentation/hud/hud.h"
#include "game/race/car/ghost.h"
#include "game/race/session/racecontrol.h"
#include "game/race/state/racestate.h"
#include "game/race/state/testing.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tools/makedisc/ghostwriter.h"

namespace {

using HudRace = RaceHarness;

TEST_F(HudRace, TheInstrumentsShowThePlayersCar) {
    Start();
    ASSERT_TRUE(RunUntil([] { return Phase() == TRAFFIC_LIGHTS; }, 400));
    int32_t shown = gHud.shown.values[HUD_RPM][0];
    int steps = 0;
    for (int i = 0; i < 30; i++) {
        Frame();
        const int32_t now = gHud.shown.values[HUD_RPM][0];
        EXPECT_LE(std::abs(now - shown), 500) << "the shown revolutions follow by 500 a frame at most";
        steps += now != shown;
        shown = now;
    }
    ASSERT_EQ(Phase(), TRAFFIC_LIGHTS);
    const int32_t car = gRace.playerCar[0];
    const DriverRecord& r = gDriverRecord[car];
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(shown, 2000) << "the revolutions of a standing car: 4/5 of idle, at least 2000";
    EXPECT_EQ(gHud.shown.values[HUD_GEAR][0], 1) << "revving on the grid";
    EXPECT_EQ(gHud.shown.values[HUD_SPEED][0], r.Speed >> 16)
        << "the standing car's own speed, not the revving";
    EXPECT_EQ(gHud.shown.values[HUD_TIME_CAR][0], car);
    EXPECT_EQ(gHud.shown.values[HUD_BEST_CAR][0], -1) << "no best lap yet";
    EXPECT_EQ(gHud.shown.values[HUD_POSITION][0], r.nShownPos);
    EXPECT_EQ(gHud.shown.values[HUD_LAP][0], r.Lap);
    EXPECT_EQ(gHud.race.lapTotal, 3);
}

TEST_F(HudRace, ATimeTrialAgainstTheGhostRestoresItsSplitsAtEachLap) {
    GhostLapImage stored = SampleGhostLap(0, 12);
    stored.splits[0] = 7000;
    stored.splits[1] = 2500;
    stored.splits[2] = 4800;
    ASSERT_EQ(WriteGhostLapFile(root, 0, EncodeGhostLap(stored)), 1);
    for (int32_t ghost : {1, 0}) {
        RaceSettings s;
        s.nGameMode = TIME_TRIAL;
        Start(s);
        gpGameInfo->bGhost = ghost;
        Frame();
        ASSERT_EQ(gpGameInfo->bGhost, ghost);
        SetSplitReferences(0, {1, 2, 3});
        OnLapCompleted(&gDriverRecord[0]);
        if (ghost) {
            EXPECT_EQ(gHud.shown.splitTime[0].anReference[0], 7000);
            EXPECT_EQ(gHud.shown.splitTime[0].anReference[1], 2500);
            EXPECT_EQ(gHud.shown.splitTime[0].anReference[2], 4800);
        } else {
            EXPECT_EQ(gHud.shown.splitTime[0].anReference[1], 2) << "without the ghost the HUD keeps its own";
        }
        RequestLeaveRace();
        Frame();
    }
}

// A lap that beats the file's becomes the ghost raced: the line hands its splits to the ghost, and
// the next lap's line restores those, not the file's, before its split is measured. The crossings
// in the order the track's progress makes them: the lap's completion, then the line's split.
TEST_F(HudRace, TheNextLapLineRestoresTheSplitsOfTheLapThatBeatTheFiles) {
    GhostLapImage stored = SampleGhostLap(0, 12);
    stored.bestMs = 70000;
    stored.splits[0] = 7000;
    stored.splits[1] = 2500;
    stored.splits[2] = 4800;
    ASSERT_EQ(WriteGhostLapFile(root, 0, EncodeGhostLap(stored)), 1);
    RaceSettings s;
    s.nGameMode = TIME_TRIAL;
    Start(s);
    gpGameInfo->bGhost = 1;
    Frame();
    ASSERT_EQ(gpGameInfo->bGhost, 1);
    DriverRecord& r = gDriverRecord[0];
    ASSERT_EQ(r.nCurrentPos, 1);
    const auto at = [&](int m, int sec, int h) {
        r.Time[0] = int16_t(m);
        r.Time[1] = int16_t(sec);
        r.Time[2] = int16_t(h);
    };
    const auto line = [&](uint32_t lapMs) {
        SetRaceClock(gRace.raceClock + lapMs);
        OnLapCompleted(&r);
        RecordSplitTime(0, 0);
    };
    line(5000); // the start: no split, the file's references
    ASSERT_EQ(r.Lap, 1);
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[0], 7000);

    at(0, 24, 0);
    RecordSplitTime(0, 1);
    EXPECT_STREQ(gHud.shown.splitTime[0].szSplit, "-00:01.00");
    at(0, 46, 0);
    RecordSplitTime(0, 2);
    at(1, 5, 0);
    line(65000); // 5 s inside the file's lap
    EXPECT_EQ(gGhost.run.ghostBest, 65000u) << "the lap is the ghost now";
    EXPECT_STREQ(gHud.shown.splitTime[0].szSplit, "-00:05.00");
    EXPECT_EQ(gGhost.stored.ghostSplits[0], 6500);
    EXPECT_EQ(gGhost.stored.ghostSplits[1], 2400);
    EXPECT_EQ(gGhost.stored.ghostSplits[2], 4600);

    at(0, 24, 50);
    RecordSplitTime(0, 1);
    EXPECT_STREQ(gHud.shown.splitTime[0].szSplit, "+00:00.50") << "against the lap that beat the file's";
    SetSplitReferences(0, {1, 2, 3}); // whatever the HUD holds, the line puts the ghost's back
    at(1, 6, 0);
    SetRaceClock(gRace.raceClock + 66000);
    OnLapCompleted(&r);
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[0], 6500);
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[1], 2400);
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[2], 4600);
    RecordSplitTime(0, 0);
    EXPECT_STREQ(gHud.shown.splitTime[0].szSplit, "+00:01.00");
    EXPECT_EQ(gGhost.run.ghostBest, 65000u);
    RequestLeaveRace();
    Frame();
}

} // namespace

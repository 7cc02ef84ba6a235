// Race control: line crossings (best laps, the lap count's wrap, the qualifying hand-over and its
// three timed laps, the finish with its place, time and win margin), split times, the wrong-way
// test and the order of finishing times.
#include "game/race/field/progress.h"
#include "game/race/session/racecontrol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/game/fixtures/presentation_recorder.h"
#include "game/race/session/phases.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/race/track/ailine.h"
#include "game/race/track/surface.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/race/state/testing.h"
#include "game/race/track/testing.h"
#include "tests/game/race/fixtures/race_state.h"

namespace {

using RaceControl = RaceState;

// One row holds a driver record before the crossing, the clock at the crossing and the values
// expected afterwards. The lap time isn't listed: it is clock minus lapStart, in milliseconds.
struct Crossing {
    const char* what;
    int16_t round, laps, lap;
    uint32_t best, lapStart, clock;
    // expected
    int16_t lapAfter;
    uint32_t bestAfter;
    int16_t bestParts[3];
    uint8_t notice;
};

// Each row makes one crossing with a preset record. The second row gives 62229 - 1000 = 61229 ms,
// one less than the old best, shown as 1 minute, 1 second and 22 hundredths: the last 9 ms are cut
// off, not rounded. The third has no best yet (0), so 90510 - 500 = 90010 ms counts as the best,
// 1:30.01.
TEST_F(RaceControl, LineCrossingCountsTheLapAndKeepsTheBest) {
    const Crossing cases[] = {
        {"an equal lap is no new best", RACE_1, 5, 2, 61230, 1000, 62230, 3, 61230, {0, 0, 0}, 0},
        {"a faster lap is", RACE_1, 5, 2, 61230, 1000, 62229, 3, 61229, {1, 1, 22}, 80},
        {"the first lap always is", RACE_1, 5, 1, 0, 500, 90510, 2, 90010, {1, 30, 1}, 80},
        {"lap 99 wraps to 0", RACE_1, 120, 99, 0, 0, 45000, 0, 45000, {0, 45, 0}, 80},
    };
    for (const Crossing& c : cases) {
        // Rows must not see each other's records, so the fixture is set up again for each one.
        SetUp();
        gpGameInfo->ChampInfo.nRound = c.round;
        gpGameInfo->ChampInfo.nState = RACE_ON;
        // The distance lies beyond every row's lap, so no crossing here is a finish. The wrap row
        // needs 120 for that, since its car is already on lap 99.
        SetRaceLaps(c.laps);
        DriverRecord& r = gDriverRecord[5];
        r.Lap = c.lap;
        r.nBestLapTime = c.best;
        r.nLapStart = c.lapStart;
        r.nPlayerRow = -1;
        SetRaceClock(c.clock);
        OnLapCompleted(&r);
        EXPECT_EQ(r.Lap, c.lapAfter) << c.what;
        EXPECT_EQ(r.nBestLapTime, c.bestAfter) << c.what;
        // The new lap starts at the same clock value that ended the old one, so no time is lost
        // between laps.
        EXPECT_EQ(r.nLapStart, c.clock) << c.what;
        EXPECT_EQ(r.nBestLapMsgTicks, c.notice) << c.what;
        // The split-up best time is compared just where a notice is due. The zeros in the
        // equal-lap row are not checked.
        if (c.notice) {
            EXPECT_EQ(r.anBestLap[0], c.bestParts[0]) << c.what;
            EXPECT_EQ(r.anBestLap[1], c.bestParts[1]) << c.what;
            EXPECT_EQ(r.anBestLap[2], c.bestParts[2]) << c.what;
        }
        EXPECT_FALSE(r.bFinished) << c.what;
    }
}

// Once qualifying or the race is over, a crossing must leave the lap count, the lap start and the
// number of finishers as they were. The clock is set to 5000 so that a lap start written by
// mistake would differ from 0.
TEST_F(RaceControl, CrossingsAfterTheSessionCountNothing) {
    for (int16_t phase : {END_QUALIFY, SHOW_QUAL_RES, END_RACE, AFTER_RACE}) {
        SetUp();
        gpGameInfo->ChampInfo.nRound = RACE_1;
        gpGameInfo->ChampInfo.nState = phase;
        gDriverRecord[2].Lap = 4;
        SetRaceClock(5000);
        OnLapCompleted(&gDriverRecord[2]);
        EXPECT_EQ(gDriverRecord[2].Lap, 4) << phase;
        EXPECT_EQ(gDriverRecord[2].nLapStart, 0u) << phase;
        EXPECT_EQ(gRaceOrder.counts.finishedCount, 0) << phase;
    }
}

// The first crossing ends the rolling run-up and starts the timing; the next three end the timed
// laps. Lap therefore reads 1 at the hand-over and 4 when the third timed lap is done.
TEST_F(RaceControl, QualifyingHandsOverAtTheLineThenTimesThreeLaps) {
    GameInfo* info = gpGameInfo;
    info->ChampInfo.nRound = QUAL_1;
    info->ChampInfo.nState = ROLL_START;
    SetRaceDataState(WATCH);
    LineUp(16);
    DriverRecord& r = gDriverRecord[0];
    // The car starts under the computer with a best time already set, so both the change to HUMAN
    // and the clearing of that time can be seen.
    r.Control = COMPUTER;
    r.nBestLapTime = 7000;
    // Nonzero inputs left over from the computer's driving must not carry over to the player; the
    // check below finds Left cleared.
    gCarDrivetrain[0].Left = gCarDrivetrain[0].Right = 0x8000;
    SetRaceClock(10000);
    OnLapCompleted(&r);
    EXPECT_EQ(r.Control, HUMAN) << "the rolling car goes to its player";
    EXPECT_EQ(r.Lap, 1);
    EXPECT_EQ(r.nBestLapTime, 0u) << "the run-up is no lap";
    EXPECT_EQ(gCarDrivetrain[0].Left, 0);
    EXPECT_EQ(gRace.raceData.nState, PLAY);
    EXPECT_EQ(gRace.raceTimingOn, 1);
    EXPECT_EQ(gRace.requestedState, RACE_ON) << "the timing starts";
    EXPECT_EQ(gRace.raceStartTime, 10000u);

    // OnLapCompleted merely requests RACE_ON, and no frame runs here to apply it, so the test sets
    // the phase by hand. Clearing the request lets the loop tell a new END_QUALIFY from the old
    // request.
    info->ChampInfo.nState = RACE_ON;
    RequestRacePhase(PHASE_NONE);
    // Crossings 60000 ms apart bring the count to 2, 3 and 4. The first two must change neither
    // the driver nor the phase request; the third ends the player's session.
    for (int16_t lap = 2; lap <= 4; ++lap) {
        SetRaceClock(gRace.raceClock + 60000);
        OnLapCompleted(&r);
        EXPECT_EQ(r.Lap, lap);
        if (lap < 4) {
            EXPECT_EQ(r.Control, HUMAN) << lap;
            EXPECT_EQ(gRaceOrder.playerFinishPlace[0], 0) << lap;
            EXPECT_EQ(gRace.requestedState, PHASE_NONE) << lap;
        }
    }
    EXPECT_EQ(r.Control, COMPUTER) << "three timed laps, then the computer takes over";
    EXPECT_EQ(gRaceOrder.playerFinishPlace[0], 1);
    EXPECT_EQ(gRaceOrder.counts.playersDone, 1);
    EXPECT_EQ(gRace.requestedState, END_QUALIFY);
    EXPECT_EQ(gRace.raceData.nState, WATCH);
    EXPECT_EQ(r.nBestLapMsgTicks, 0);
}

// Four cars cross on their last lap, two of them human. Place, time, margin and tick count are
// checked after each crossing, and the end of the race once both humans are in.
TEST_F(RaceControl, RaceFinishGivesPlaceTimeAndMargin) {
    GameInfo* info = gpGameInfo;
    info->nLocalPlayers = 2;
    info->ChampInfo.nRound = RACE_2;
    info->ChampInfo.nState = RACE_ON;
    // Car 1 goes to the second player, whose place is read from playerFinishPlace[1] at the end.
    SetCarPlayer(1, 1);
    LineUp(16);
    for (int32_t car : {0, 1}) {
        gDriverRecord[car].Control = HUMAN;
        gDriverRecord[car].Lap = 3;
    }
    gDriverRecord[7].Lap = 3;
    gDriverRecord[9].Lap = 3;
    // Finishing times are hundredths since this start, cut off rather than rounded: (123456 -
    // 1000) / 10 gives 12245, and (125999 - 1000) / 10 gives 12499.
    SetRaceStartTime(1000);

    struct Step {
        int32_t car;
        uint32_t clock;
        int32_t ticksBefore; // race ticks since the last step
        int32_t place, time, margin, ticks;
    };
    // The winner's crossing sets the tick count to 0, and it then runs on through 40, 50 and 60.
    // The margin takes the 40 ticks at the second crossing and keeps it, although the count goes
    // on.
    const Step steps[] = {
        {7, 123456, 500, 1, 12245, 0, 0},  // a computer car wins: the tick count restarts
        {0, 124456, 40, 2, 12345, 40, 40}, // the first human is second: the margin
        {9, 125000, 10, 3, 12400, 40, 50}, // a third finisher leaves it
        {1, 125999, 10, 4, 12499, 40, 60}, // and so does a later human
    };
    for (const Step& s : steps) {
        // The ticks have to be counted before the crossing, because the margin is read from the
        // count when the car crosses.
        for (int32_t t = 0; t < s.ticksBefore; ++t) CountRaceTick();
        SetRaceClock(s.clock);
        OnLapCompleted(&gDriverRecord[s.car]);
        const DriverRecord& r = gDriverRecord[s.car];
        EXPECT_EQ(r.bFinished, 1) << s.car;
        EXPECT_EQ(r.nFinishTime, s.time) << s.car;
        EXPECT_EQ(gRaceOrder.finishOrder[s.place - 1], s.car) << s.car;
        EXPECT_EQ(gRaceOrder.counts.finishedCount, s.place) << s.car;
        EXPECT_EQ(gRaceTicks.winMargin, s.margin) << s.car;
        EXPECT_EQ(gRaceTicks.raceTickCount, s.ticks) << s.car;
    }
    // Both cars crossed on lap 3, but the computer car's count went on to 4 while the human's did
    // not.
    EXPECT_EQ(gDriverRecord[0].Lap, 3) << "a human's count stays at the race distance";
    EXPECT_EQ(gDriverRecord[7].Lap, 4);
    EXPECT_EQ(gRaceOrder.playerFinishPlace[0], 2);
    EXPECT_EQ(gRaceOrder.playerFinishPlace[1], 4);
    EXPECT_EQ(gDriverRecord[0].Control, COMPUTER) << "the computer drives a finished car";
    EXPECT_EQ(gRace.requestedState, END_RACE) << "both humans are done";
    EXPECT_EQ(gRace.raceData.nState, WATCH);

    // Had this crossing been timed, car 7 would now show (200000 - 1000) / 10 = 19900 instead of
    // 12245.
    SetRaceClock(200000);
    OnLapCompleted(&gDriverRecord[7]);
    EXPECT_EQ(gRaceOrder.counts.finishedCount, 4) << "a finished car is placed once";
    EXPECT_EQ(gDriverRecord[7].nFinishTime, 12245);
}

// With a human in first place, the margin is unknown until another car finishes and holds 9999
// meanwhile. In the test above, where a computer car won, it read 0 at the same point.
TEST_F(RaceControl, HumanWinnerWaitsForTheMargin) {
    gpGameInfo->ChampInfo.nRound = RACE_1;
    gpGameInfo->ChampInfo.nState = RACE_ON;
    LineUp(16);
    gDriverRecord[0].Control = HUMAN;
    gDriverRecord[0].Lap = 3;
    // Any nonzero count would do: it shows that the winner's crossing restarts the count at 0.
    for (int32_t t = 0; t < 777; ++t) CountRaceTick();
    OnLapCompleted(&gDriverRecord[0]);
    EXPECT_EQ(gRaceTicks.winMargin, 9999);
    EXPECT_EQ(gRaceTicks.raceTickCount, 0);
    EXPECT_EQ(gRace.requestedState, END_RACE) << "the only human is done";
}

// Entries are kept by split and by place, and the gap is the car's clock minus that of the entry
// one place ahead. In the second row that is 9000 - 7750 = 1250 ms. It counts only when both
// entries are of the same lap.
TEST_F(RaceControl, SplitTimesGiveTheGapToTheCarAhead) {
    LineUp(16);
    struct Case {
        const char* what;
        int32_t car, position, lap, split;
        uint32_t clock;
        int32_t aheadLap;
        uint32_t aheadClock;
        bool stored;
        int32_t gap, carAhead;
    };
    const Case cases[] = {
        {"the start is no split", 0, 3, 1, 0, 9000, 1, 8000, false, 0, 0},
        {"a gap to the car ahead on the same lap", 0, 3, 2, 1, 9000, 2, 7750, true, 1250, 4},
        {"the car ahead is a lap up: no gap", 0, 3, 2, 2, 9000, 3, 7750, true, 0, -1},
        {"the leader: no gap", 0, 1, 2, 0, 9000, 0, 0, true, 0, -1},
    };
    for (const Case& c : cases) {
        // The table is emptied for each row, so an entry that was not stored reads clock 0.
        ClearRaceOrder();
        if (c.position > 1) { // car 4 crosses ahead
            DriverRecord& ahead = gDriverRecord[4];
            ahead.nCurrentPos = static_cast<int8_t>(c.position - 1);
            ahead.Lap = static_cast<int16_t>(c.aheadLap);
            SetRaceClock(c.aheadClock);
            RecordSplitTime(4, c.split);
        }
        // Whatever car 4's split recorded is dropped, so the count below concerns the row's own
        // car alone.
        recorder.Clear();
        DriverRecord& r = gDriverRecord[c.car];
        r.nCurrentPos = static_cast<int8_t>(c.position);
        r.Lap = static_cast<int16_t>(c.lap);
        SetRaceClock(c.clock);
        RecordSplitTime(c.car, c.split);
        const SplitEntry& e = gRaceOrder.splitTable[c.split][c.position - 1];
        EXPECT_EQ(e.nClock, c.stored ? c.clock : 0u) << c.what;
        EXPECT_EQ(recorder.Count("SetSplitTimeTexts"), c.stored ? 1 : 0) << c.what;
        if (!c.stored) continue;
        EXPECT_EQ(e.nLap, c.lap) << c.what;
        // The last call recorded is the one that shows the split; its argument at index 2 carries
        // the gap.
        const RecordedCall* call = recorder.Call(recorder.Size() - 1);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->anArg[2], c.gap) << c.what;
    }
    recorder.Clear();
    // Car 6 in second place at split 1 belongs in splitTable[1][1], since places count from 1 and
    // the table from 0.
    gDriverRecord[6].nCurrentPos = 2;
    gDriverRecord[6].Lap = 2;
    RecordSplitTime(6, 1);
    EXPECT_EQ(gRaceOrder.splitTable[1][1].nCar, 6) << "a computer car's split is kept";
    EXPECT_EQ(recorder.Count("SetSplitTimeTexts"), 0) << "but not shown";
}

// At 4096 units a turn, 120 degrees are about 1365 units. The rows 1370 and 1380, about 120.4 and
// 121.3 degrees, enclose the point where the answer changes, and -1380 checks the other side.
TEST_F(RaceControl, WrongWayBeyond120Degrees) {
    SetAiLineCount(40);
    // The track's direction comes from the line's two edge points. They differ along axis 2 alone,
    // so the direction lies along axis 0, and a heading of 0 units points straight down the track.
    AiLinePoint& p = LinesToEdit().aiLine[7];
    p = {};
    p.vLeftPoint[2] = 0x50000; // left of the direction of travel +x
    p.vRightPoint[2] = -0x50000;
    struct Case {
        int32_t units; // the car's heading from the track's direction, 4096 a turn
        int32_t wrong;
    };
    const Case cases[] = {{0, 0}, {1370, 0}, {1380, 1}, {-1380, 1}, {2048, 1}, {-1000, 0}};
    for (const Case& c : cases) {
        CarBody body{};
        body.vForward[0] = CosOf(c.units);
        body.vForward[1] = 0x4000; // a climb does not count
        body.vForward[2] = SinOf(c.units);
        DriverRecord r{};
        // The test is made against the line the car is heading for, so the record must name the
        // one prepared above.
        r.NextLine = 7;
        EXPECT_EQ(IsFacingWrongWay(&body, &r), c.wrong) << c.units;
        // Sizes are compared without their sign, so the test does not fix which side is positive.
        // The tolerance of 16 units is about 1.4 degrees.
        EXPECT_NEAR(std::abs(r.FaceAngle), std::abs(c.units), 16)
            << c.units; // the arcsine steps near a half turn
    }
}

// The times move between cars while the order stays. Car 4 in first place had 5000 and car 2
// behind it 4000, so they exchange times. Car 9 has none, and the 3000 of car 1 behind it stays
// where it is.
TEST_F(RaceControl, FinishTimesAscendWhileTheCarsKeepTheirPlaces) {
    const uint8_t order[] = {4, 2, 9, 1};
    const int32_t times[] = {5000, 4000, 0, 3000};
    // The order is kept by place but the time by car, so each time is written through order[i].
    for (int32_t i = 0; i < 4; ++i) {
        SetFinishOrder(i, order[i]);
        gDriverRecord[order[i]].nFinishTime = times[i];
    }
    SortFinishOrder(4);
    const int32_t expected[] = {4000, 5000, 0, 3000}; // a missing time stops no place and moves none
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(gRaceOrder.finishOrder[i], order[i]);
        EXPECT_EQ(gDriverRecord[order[i]].nFinishTime, expected[i]) << i;
    }
}

// A car that is not an active human is timed by the host alone: a link-up client keeps the time the
// host sent, so results agree on every machine; outside link-up the one machine is the host.
LinkRosterHooks gDroppedPlayers;
// Stands in for IsPlayerActiveHuman and ignores which player is asked about, so even a car that
// belongs to a player counts as dropped.
int32_t NoActiveHumans(int32_t) {
    return 0;
}

// Each car finishes 60000 ms after the start, which is 6000 hundredths. A row expecting 6000 shows
// that this machine timed the car; one expecting 4321 shows that the preset time was left alone.
TEST_F(RaceControl, OnlyTheHostTimesCarsThatAreNotActiveHumans) {
    struct Case {
        const char* what;
        int32_t mode, host, car;
        int32_t time; // the finishing time afterwards; 4321 is the one the host sent
    } cases[] = {
        {"single race, computer car", SINGLE_RACE, 0, 5, 6000},
        {"link-up host, computer car", LINK_UP, 1, 5, 6000},
        {"link-up client, computer car", LINK_UP, 0, 5, 4321},
        {"link-up host, dropped player", LINK_UP, 1, 1, 6000},
        {"link-up client, dropped player", LINK_UP, 0, 1, 4321},
    };
    const LinkRosterHooks& kept = LinkRoster();
    // A copy of the installed table is changed in one entry, so the other hooks go on working as
    // before.
    gDroppedPlayers = kept;
    gDroppedPlayers.IsPlayerActiveHuman = NoActiveHumans;
    SetLinkRosterHooks(&gDroppedPlayers);
    SetCarPlayer(1, 1);
    for (const Case& c : cases) {
        // A car already marked finished is not placed again, and car 5 appears in three rows, so
        // the records must be cleared each time.
        std::memset(gDriverRecord, 0, sizeof gDriverRecord);
        ClearRaceOrder();
        GameInfo* info = gpGameInfo;
        info->nGameMode = c.mode;
        info->bLinkHost = c.host;
        info->ChampInfo.nRound = RACE_1;
        info->ChampInfo.nState = RACE_ON;
        LineUp(16);
        DriverRecord& r = gDriverRecord[c.car];
        r.Lap = 3;
        r.nFinishTime = 4321;
        SetRaceStartTime(1000);
        SetRaceClock(61000); // a minute after the start: 6000 hundredths
        OnLapCompleted(&r);
        EXPECT_EQ(r.bFinished, 1) << c.what;
        EXPECT_EQ(r.nFinishTime, c.time) << c.what;
        // The place is given on every machine, the client included; only the time depends on the
        // host.
        EXPECT_EQ(gRaceOrder.finishOrder[0], c.car) << c.what;
    }
    // The hooks outlive this test, so the earlier table is put back. The checks above are all
    // EXPECTs, which do not leave the function, so this line runs even when a row fails.
    SetLinkRosterHooks(&kept);
}

// What a race leaves behind as it ends (a retirement notice still showing, cars placed, players done,
// the bump cycle moved on, a phase requested) is gone when the next one begins.
TEST_F(RaceControl, TheNextRaceBeginsWithNothingOfTheLast) {
    LineUp(16);
    SetRaceDataState(PLAY);
    RetireCar(5);
    // The ASSERTs before BeginRace make sure there is something to clear; without them the checks
    // for zero could pass on a race that left nothing.
    ASSERT_GT(gRetiredMessage, 0);
    gpGameInfo->ChampInfo.nRound = RACE_1;
    gpGameInfo->ChampInfo.nState = RACE_ON;
    gDriverRecord[0].Control = HUMAN;
    gDriverRecord[0].Lap = 3;
    OnLapCompleted(&gDriverRecord[0]); // the only human finishes
    // One car placed and one player done add up to 2. After BeginRace the same sum must be 0.
    ASSERT_EQ(gRaceOrder.counts.finishedCount + gRaceOrder.counts.playersDone, 2);
    // Nonzero values are set directly for the state that the finish above does not itself change.
    SetBumpIndex(9);
    RequestRacePhase(END_RACE);
    SetQualifyingSession(1);

    BeginRace();

    EXPECT_EQ(gRetiredMessage, 0);
    EXPECT_EQ(gRetiredDriver, 0);
    EXPECT_EQ(gRaceOrder.counts.finishedCount + gRaceOrder.counts.playersDone, 0);
    EXPECT_EQ(BumpIndex(), 0);
    EXPECT_EQ(gRace.requestedState, PHASE_NONE);
    EXPECT_EQ(gRace.qualifyingSession, 0);
    EXPECT_EQ(gRace.raceData.nCars, 0);
    EXPECT_EQ(gDriverRecord[5].bRetired, 0);
}

} // namespace

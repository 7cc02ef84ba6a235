// Race progress on the sample oval with the cars put in place by hand: line crossings and laps, the
// lap clock's cap, the pit entry, warnings, road order and positions, the gap of a car alone, and the
// hand-over between a player and the computer driver.
#include "game/race/field/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/race/field/driver.h"
#include "game/race/track/aibin.h"
#include "game/race/track/ailine.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/race/track/surface.h"
#include "game/race/field/testing.h"
#include "game/race/state/testing.h"
#include "game/race/track/testing.h"
#include "tests/game/race/fixtures/race_state.h"
#include "tools/makedisc/circuitwriter.h"

namespace {

constexpr int32_t One = 0x10000;

struct Progress : RaceState {
    void SetUp() override {
        RaceState::SetUp();
        oval = BuildSampleOval();
        surface = EncodeCollisionSurface(oval.surface);
        line = EncodeAiLineData(oval.sections, oval.barriers, oval.hold);
        pit = EncodePitLine(oval.pit);
        ASSERT_EQ(ReadCollisionSurface(surface.data(), surface.size()), nullptr);
        ASSERT_EQ(ReadAiLineData(line.data(), line.size()), nullptr);
        ASSERT_EQ(ReadPitLine(pit.data(), pit.size()), nullptr);
        PrepareAiLine();
        SetRaceTimingOn(1);
        gpGameInfo->ChampInfo.nState = RACE_ON;
        SetWarningsOn(1);
        ClearAiDrivers();
    }
    void TearDown() override {
        FreeCollisionSurface();
        RaceState::TearDown();
    }

    // One car alone on the road, driven by player 0 (or by the computer).
    static void Alone(bool player) {
        gDriverRecord[0] = DriverRecord{};
        LineUp(1);
        SetRaceCars(1);
        DriverRecord& r = gDriverRecord[0];
        r.nPlayerRow = player ? 0 : -1;
        r.Control = player ? HUMAN : COMPUTER;
        r.bDecisionTick = 1;
        r.nNextSplit = 2;
    }
    // The car halfway between the Best Points of sections k - 1 and k, heading along the line.
    static void PutBetween(int32_t car, int32_t k) {
        const int32_t n = gBoundLines.aiLineCount;
        const int32_t* a = gBoundLines.aiLine[(k - 1 + n) % n].vBestPoint;
        const int32_t* b = gBoundLines.aiLine[k % n].vBestPoint;
        CarBody& body = gCarBody[car];
        for (int i = 0; i < 3; ++i) body.vPosition[i] = a[i] / 2 + b[i] / 2;
        const int32_t d[3] = {b[0] - a[0], 0, b[2] - a[2]};
        NormaliseFixed(body.vForward, d);
    }
    static void PutAt(int32_t car, double x, double z) {
        CarBody& body = gCarBody[car];
        body.vPosition[0] = int32_t(x * One), body.vPosition[2] = int32_t(z * One);
        body.vForward[0] = One, body.vForward[1] = body.vForward[2] = 0;
    }

    SampleCircuit oval;
    std::vector<uint8_t> surface, line, pit;
};

TEST_F(Progress, ReversingOverTheLineCountsNoLapUntilTheCrossingAfter) {
    Alone(true);
    DriverRecord& r = gDriverRecord[0];
    r.NextLine = 1, r.PreviousLine = 0, r.PushLine = 1; // just past the line, lap under way
    struct Step {
        const char* what;
        int32_t between; // the car stands between sections between - 1 and between
        int16_t lap;
        int32_t backOver;
    } steps[] = {
        {"past the line", 1, 1, 0},
        {"reversed behind it", 0, 1, 1},
        {"forward over it again", 1, 1, 0},
    };
    for (const Step& s : steps) {
        PutBetween(0, s.between);
        UpdateRaceProgress();
        EXPECT_EQ(r.Lap, s.lap) << s.what;
        EXPECT_EQ(r.bBackOverLine, s.backOver) << s.what;
    }
    // A whole lap on, section by section: the next crossing counts.
    for (int32_t k = 2; k <= gBoundLines.aiLineCount + 1; ++k) {
        PutBetween(0, k);
        UpdateRaceProgress();
        ASSERT_EQ(r.Lap, k <= gBoundLines.aiLineCount ? 1 : 2) << "between " << k - 1 << " and " << k;
    }
    EXPECT_EQ(r.NextLine, 1);
}

TEST_F(Progress, TheLapClockStopsAtFiftyNineFiftyNine) {
    Alone(true);
    DriverRecord& r = gDriverRecord[0];
    PutBetween(0, 5);
    r.NextLine = 5, r.PreviousLine = 4;
    struct Case {
        uint32_t clock;
        int16_t time[3];
        uint32_t lapMs;
        int32_t timedOut;
    } cases[] = {
        {61234, {1, 1, 23}, 61234, 0},
        {3599990, {59, 59, 99}, 3599990, 0},
        {3600000, {59, 59, 99}, 3600000, 1}, // the tick it times out keeps its reading
        {3700000, {59, 59, 99}, 3599000, 1}, // then it stays so
    };
    for (const Case& c : cases) {
        SetRaceClock(c.clock);
        UpdateRaceProgress();
        EXPECT_EQ(r.Time[0], c.time[0]) << c.clock;
        EXPECT_EQ(r.Time[1], c.time[1]) << c.clock;
        EXPECT_EQ(r.Time[2], c.time[2]) << c.clock;
        EXPECT_EQ(r.nLapTime, c.lapMs) << c.clock;
        EXPECT_EQ(r.bTimedOut, c.timedOut) << c.clock;
    }
}

// A player's car nearer the far section of its Next Line than the line itself has cut across: on a
// decision tick Next Line moves to the far section, but the rest of that tick works with the sections
// the car had, so the edge flags, the distance along the line, the target section and the distance
// round the lap are those of a tick without the cut.
TEST_F(Progress, ACutAcrossMovesTheSectionsFromTheNextTickOn) {
    struct Seen {
        int16_t next, previous;
        int32_t offLeft, offRight, adj, dist;
        uint8_t nextAi;
    };
    const auto tick = [&](int32_t far) {
        Alone(true);
        DriverRecord& r = gDriverRecord[0];
        r.NextLine = 5, r.PreviousLine = 4, r.PushLine = 1;
        r.NextAI = 6;
        // 40 % of the way from section 4's Best Point to section 5's.
        const int32_t* a = gBoundLines.aiLine[4].vBestPoint;
        const int32_t* b = gBoundLines.aiLine[5].vBestPoint;
        CarBody& body = gCarBody[0];
        for (int i = 0; i < 3; ++i) body.vPosition[i] = a[i] + int32_t((int64_t{b[i]} - a[i]) * 2 / 5);
        const int32_t d[3] = {b[0] - a[0], 0, b[2] - a[2]};
        NormaliseFixed(body.vForward, d);
        SetNearestFarPoint(5, static_cast<uint8_t>(far));
        UpdateRaceProgress();
        return Seen{r.NextLine, r.PreviousLine,   r.bOffLeft, r.bOffRight,
                    r.AdjVal,   r.DistRoundTrack, r.NextAI};
    };
    const uint8_t kept = gPreparedLine.nearestFarPoint[5];
    const int32_t far = gBoundLines.aiLineCount / 2; // across the oval: never nearer
    const Seen plain = tick(far);
    ASSERT_EQ(plain.next, 5);
    ASSERT_EQ(plain.nextAi, 6);
    // Section 4's Best Point is the nearer: the cut takes the car back to it.
    const Seen cut = tick(4);
    EXPECT_EQ(cut.next, 4);
    EXPECT_EQ(cut.previous, 3);
    EXPECT_EQ(cut.offLeft, plain.offLeft);
    EXPECT_EQ(cut.offRight, plain.offRight);
    EXPECT_EQ(cut.adj, plain.adj);
    EXPECT_EQ(cut.dist, plain.dist);
    EXPECT_EQ(cut.nextAi, plain.nextAi);
    EXPECT_EQ(plain.dist, gPreparedLine.pointDistance[5] - plain.adj) << "measured from section 5";
    SetNearestFarPoint(5, kept);
}

// The driving warnings of a player's car, from last tick's contacts and speeds: ramming the car
// ahead (touching it, going forward, it faster than 50.0 but slower than this car, not going the
// wrong way, with a hard contact), and driving the wrong way into the car behind (forward against
// the line for more than 60 ticks, touching the car behind, faster than 40.0, that car not going
// the wrong way). Each row breaks one condition; the wrong-way sign shows above 35.0.
TEST_F(Progress, RammingAndWrongWayDrivingEarnWarnings) {
    struct Case {
        const char* what;
        int32_t wrongWay, touchAhead, touchBehind, backwards, hard, otherWrong;
        double speed, otherSpeed;
        uint8_t ticks; // wrong-way ticks before
        uint8_t warnings, shown;
    } cases[] = {
        {"ramming", 0, 1, 0, 0, 1, 0, 60, 50.01, 0, 1, 0},
        {"not touching", 0, 0, 0, 0, 1, 0, 60, 50.01, 0, 0, 0},
        {"going backwards", 0, 1, 0, 1, 1, 0, 60, 50.01, 0, 0, 0},
        {"the car ahead at 50.0", 0, 1, 0, 0, 1, 0, 60, 50, 0, 0, 0},
        {"the car ahead as fast", 0, 1, 0, 0, 1, 0, 60, 60, 0, 0, 0},
        {"the car ahead the wrong way", 0, 1, 0, 0, 1, 1, 60, 50.01, 0, 0, 0},
        {"no hard contact", 0, 1, 0, 0, 0, 0, 60, 50.01, 0, 0, 0},
        {"the wrong way into the car behind", 1, 0, 1, 0, 0, 0, 40.01, 0, 60, 1, 1},
        {"the wrong way for 60 ticks only", 1, 0, 1, 0, 0, 0, 40.01, 0, 59, 0, 1},
        {"the wrong way at 40.0", 1, 0, 1, 0, 0, 0, 40, 0, 60, 0, 1},
        {"the wrong way at 35.0: no sign", 1, 0, 1, 0, 0, 0, 35, 0, 60, 0, 0},
        {"the car behind the wrong way too", 1, 0, 1, 0, 0, 1, 40.01, 0, 60, 0, 1},
        {"not touching the car behind", 1, 0, 0, 0, 0, 0, 40.01, 0, 60, 0, 1},
        {"the wrong way, reversing: not counted", 1, 0, 1, 1, 0, 0, 40.01, 0, 60, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t car : {0, 1}) gDriverRecord[car] = DriverRecord{};
        LineUp(2); // car 1 is both ahead of and behind car 0
        SetRaceCars(2);
        SetCarPlayer(1, -1);
        DriverRecord& r = gDriverRecord[0];
        DriverRecord& o = gDriverRecord[1];
        r.nPlayerRow = 0, r.Control = HUMAN;
        o.nPlayerRow = -1, o.Control = COMPUTER;
        PutBetween(0, 5);
        PutBetween(1, 9);
        r.NextLine = 5, r.PreviousLine = 4, o.NextLine = 9, o.PreviousLine = 8;
        CarBody& body = gCarBody[0];
        for (int i = 0; i < 3; ++i) body.vVelocity[i] = c.backwards ? -body.vForward[i] : body.vForward[i];
        AiDriverEntry driver = gAiBin.drivers[0];
        driver.byDecisionInterval = 200; // no decision tick: the wrong-way flag stays as set
        SetAiDriver(0, driver);
        r.nDecisionCount = o.nDecisionCount = 1;
        r.bWrongWay = c.wrongWay;
        r.bTouchAhead = c.touchAhead;
        r.bTouchBehind = c.touchBehind;
        r.bHardContact = c.hard;
        r.Speed = int32_t(c.speed * One);
        r.nWrongWayTicks = c.ticks;
        o.bWrongWay = c.otherWrong;
        o.Speed = int32_t(c.otherSpeed * One);
        UpdateRaceProgress();
        EXPECT_EQ(r.nWarnings, c.warnings);
        EXPECT_EQ(r.bWrongWayShown, c.shown);
    }
}

// A driver decides every interval + 1 ticks: its decision count runs up to the interval byte of its
// driver entry and starts again on the decision tick.
TEST_F(Progress, DecisionTicksComeEveryIntervalPlusOneTicks) {
    struct Case {
        uint8_t interval;
        const char* ticks; // bDecisionTick over eight ticks from a count of 0
    } cases[] = {{0, "11111111"}, {1, "01010101"}, {2, "00100100"}, {5, "00000100"}};
    for (const Case& c : cases) {
        Alone(false);
        DriverRecord& r = gDriverRecord[0];
        r.nAiEntry = 3;
        AiDriverEntry driver = gAiBin.drivers[3];
        driver.byDecisionInterval = c.interval;
        SetAiDriver(3, driver);
        r.nDecisionCount = 0;
        PutBetween(0, 5);
        r.NextLine = 5, r.PreviousLine = 4;
        std::string seen;
        for (int t = 0; t < 8; ++t) {
            UpdateRaceProgress();
            seen += r.bDecisionTick ? '1' : '0';
        }
        EXPECT_EQ(seen, c.ticks) << int(c.interval);
    }
}

// The look-ahead: at 70.0 or more, nearer than 20.0 to its next section, a driver already aims at
// the section after the next but one (c), else at the one after the next (b).
TEST_F(Progress, FastCarsNearTheirSectionLookAhead) {
    struct Case {
        const char* what;
        int32_t nSpeed; // the body's speed; race progress keeps it x 100
        int32_t from;   // the car stands between the Best Points of sections from and from + 1,
        double along;   // this far along
        int32_t aim;    // the section it aims at, with section 5 its next
    } cases[] = {
        {"at 70.0 near the section", 45876, 4, 0.9, 7},
        {"just below 70.0", 45875, 4, 0.9, 6},
        {"at 70.0 far from it (a computer car keeps its next section)", 45876, 2, 0.5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Alone(false);
        DriverRecord& r = gDriverRecord[0];
        const int32_t* a = gBoundLines.aiLine[c.from].vBestPoint;
        const int32_t* b = gBoundLines.aiLine[c.from + 1].vBestPoint;
        CarBody& body = gCarBody[0];
        for (int i = 0; i < 3; ++i) body.vPosition[i] = a[i] + int32_t((b[i] - a[i]) * c.along);
        const int32_t d[3] = {b[0] - a[0], 0, b[2] - a[2]};
        NormaliseFixed(body.vForward, d);
        r.NextLine = 5, r.PreviousLine = 4, r.PushLine = 1;
        body.nSpeed = 0;
        UpdateRaceProgress(); // at rest: aims at section 6, along the line
        ASSERT_EQ(r.NextAI, 6);
        r.Reversing = 0; // standing off its old target it may have chosen to back out
        body.nSpeed = c.nSpeed;
        UpdateRaceProgress();
        EXPECT_EQ(r.nAdjDist < 20 * One, c.from == 4) << r.nAdjDist / 65536.0;
        const double gap = GroundDistance(body.vPosition, gBoundLines.aiLine[5].vBestPoint) / 65536.0;
        ASSERT_EQ(r.NextLine, 5);
        ASSERT_EQ(gap < 20, c.from == 4) << gap;
        EXPECT_EQ(r.NextAI, c.aim) << r.Speed / 65536.0;
        EXPECT_EQ(r.Speed >= 70 * One, c.nSpeed >= 45876);
    }
}

TEST_F(Progress, APlayerCrossingThePitEntryInsideItsSpanAndRadiusTakesThePitLane) {
    const int32_t radius2 = gPreparedLine.pitCaptureRadius2;
    struct Case {
        const char* what;
        double z;        // across the entry line at x = -35, which runs from z -403.5 to -396.5
        int16_t circuit; // 9 has no pit entry
        int32_t radius2; // the capture radius squared
        int32_t enters;
    } cases[] = {
        {"inside the span", -400, 0, radius2, 1},
        {"outside the span", -392, 0, radius2, 0},
        {"beyond the capture radius", -400, 0, 1, 0},
        {"on the hidden circuit", -400, 9, radius2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Alone(true);
        gpGameInfo->nTrack = c.circuit;
        SetPitCaptureRadius2(c.radius2);
        recorder.Clear();
        DriverRecord& r = gDriverRecord[0];
        r.NextLine = 70, r.PreviousLine = 69;
        PutAt(0, -36, c.z);
        UpdateRaceProgress();
        if (c.circuit != 9) {
            EXPECT_EQ(r.nPitSide, 1);
        }
        PutAt(0, -34, c.z);
        UpdateRaceProgress();
        EXPECT_EQ(r.bInPitLane, c.enters);
        EXPECT_EQ(r.Control, c.enters ? COMPUTER : HUMAN);
        EXPECT_EQ(recorder.Count("PlayHooter"), c.enters);
        if (c.enters) {
            EXPECT_EQ(r.nPitPoint, 1);
            EXPECT_EQ(r.PreviousLine, gBoundLines.aiLineCount - 1);
        }
    }
}

TEST_F(Progress, WarningsCostPointsAndTheSixthPutsTheDriverOut) {
    LineUp(6);
    SetRaceCars(6);
    DriverRecord& r = gDriverRecord[1]; // second place, four running cars behind
    r.nWarnings = 2;
    AddDrivingWarning(&r);
    EXPECT_EQ(r.nWarnings, 3);
    EXPECT_EQ(r.nPenalty, 4) << "the third warning costs four points";
    EXPECT_EQ(r.nWarningMsgTicks, kNoticeTicks);
    AddDrivingWarning(&r);
    EXPECT_EQ(r.nWarnings, 3) << "nothing while the notice shows";
    r.nWarningMsgTicks = 0;
    r.nWarnings = 5;
    AddDrivingWarning(&r);
    EXPECT_EQ(r.nWarnings, 6);
    EXPECT_EQ(r.nPenalty, 4);
    EXPECT_EQ(r.nCurrentPos, 6);
    for (int32_t car : {2, 3, 4, 5}) EXPECT_EQ(gDriverRecord[car].nCurrentPos, car) << "moved up one place";
    EXPECT_EQ(gDriverRecord[0].nCurrentPos, 1);
    EXPECT_EQ(gRace.requestedState, END_RACE);
    EXPECT_EQ(gRace.raceData.nState, WATCH);
    r.nWarningMsgTicks = 0;
    AddDrivingWarning(&r);
    EXPECT_EQ(r.nWarnings, 6) << "out at six";
}

TEST_F(Progress, PassingOnTheRoadSwapsPositionsButNotAcrossTheLine) {
    struct Case {
        const char* what;
        int32_t trackStep; // how far the passing car's distance moved this tick
        int16_t lapBehind, lapAhead;
        int8_t positionBehindAfter;
    } cases[] = {
        {"same lap", 5 * One, 1, 1, 1},
        {"the jump at the line", -1, 1, 1, 2},
        {"a lap down", 5 * One, 1, 2, 2},
    };
    for (const Case& c : cases) {
        LineUp(2);
        SetRaceCars(2);
        DriverRecord& ahead = gDriverRecord[0];
        DriverRecord& behind = gDriverRecord[1];
        ahead.DistRoundTrack = 500 * One, behind.DistRoundTrack = 501 * One; // car 1 is now in front
        ahead.Lap = c.lapAhead, behind.Lap = c.lapBehind;
        behind.nTrackStep = c.trackStep < 0 ? gPreparedLine.halfLapLength : c.trackStep;
        UpdateRoadOrder(1);
        EXPECT_EQ(behind.nTrackPos, 0) << c.what;
        EXPECT_EQ(ahead.nTrackPos, 1) << c.what;
        EXPECT_EQ(behind.nCurrentPos, c.positionBehindAfter) << c.what;
        EXPECT_EQ(ahead.nCurrentPos, 3 - c.positionBehindAfter) << c.what;
    }
}

TEST_F(Progress, TheRoadOrderRingReordersAroundASwap) {
    LineUp(4);
    SetRaceCars(4);
    SwapRoadOrder(2, 1); // car 1 falls behind car 2
    const int8_t next[4] = {3, 2, 0, 1}, last[4] = {2, 3, 1, 0};
    for (int32_t car = 0; car < 4; ++car) {
        EXPECT_EQ(gDriverRecord[car].NextCar, next[car]) << car;
        EXPECT_EQ(gDriverRecord[car].LastCar, last[car]) << car;
    }
}

TEST_F(Progress, ACarAloneOnTheRoadIsALapFromTheNextCar) {
    Alone(false);
    PutBetween(0, 20);
    gDriverRecord[0].NextLine = 20, gDriverRecord[0].PreviousLine = 19;
    UpdateRaceProgress();
    EXPECT_EQ(gDriverRecord[0].Dist2NextCar, gPreparedLine.lapLength);
    EXPECT_GT(gDriverRecord[0].DistRoundTrack, gPreparedLine.pointDistance[19]);
    EXPECT_LE(gDriverRecord[0].DistRoundTrack, gPreparedLine.pointDistance[20]);
}

TEST_F(Progress, ACarHandedToTheComputerAndBackKeepsItsInputKinds) {
    LineUp(1);
    DriverRecord& r = gDriverRecord[0];
    CarDrivetrain& d = gCarDrivetrain[0];
    r.Control = HUMAN;
    d.Steering = DIGITAL, d.Power = DIGITAL, d.BrakeKind = ANALOG, d.nGearbox = GEARBOX_MANUAL;
    d.nGearInput = 1;
    SetAiGrip(0x1234);
    GiveCarToComputer(0);
    EXPECT_EQ(r.Control, COMPUTER);
    EXPECT_EQ(d.Steering, ANALOG);
    EXPECT_EQ(d.Power, ANALOG);
    EXPECT_EQ(d.BrakeKind, DIGITAL);
    EXPECT_EQ(d.nGearbox, GEARBOX_AUTOMATIC);
    EXPECT_EQ(r.nGripHold, 25);
    for (int32_t g : d.anGrip) EXPECT_EQ(g, 0x1234);
    GiveCarToComputer(0); // again: the saved kinds are the human's, not the computer's
    GiveCarToPlayer(0);
    EXPECT_EQ(r.Control, HUMAN);
    EXPECT_EQ(d.Steering, DIGITAL);
    EXPECT_EQ(d.Power, DIGITAL);
    EXPECT_EQ(d.BrakeKind, ANALOG);
    EXPECT_EQ(d.nGearbox, GEARBOX_MANUAL);
    EXPECT_EQ(d.nGearInput, 0);
    for (int32_t w = 0; w < 8; ++w) EXPECT_EQ(d.anGrip[w], w == 4 ? 0xCCC : 0) << w;
}

TEST_F(Progress, TheGripBonusIsLostByPlaceAndRecoversToItsTarget) {
    LineUp(3);
    SetAiGrip(0x1000);
    gDriverRecord[2].nCurrentPos = 3;
    SetAiGrip(2, 0);
    EXPECT_EQ(gCarDrivetrain[2].anGrip[7], -655 - 327 * 3);
    RecoverAiGrip(2);
    EXPECT_EQ(gCarDrivetrain[2].anGrip[0], -655 - 327 * 3 + 98);
    gCarDrivetrain[2].anGrip[0] = 0x1000 - 10;
    RecoverAiGrip(2);
    EXPECT_EQ(gCarDrivetrain[2].anGrip[3], 0x1000 + 88) << "one step may pass the target";
    RecoverAiGrip(2);
    EXPECT_EQ(gCarDrivetrain[2].anGrip[3], 0x1000);
}

} // namespace

namespace {

TEST_F(Progress, AStuckComputerCarBacksOutAndDrivesOnWhenItFacesTheLineAgain) {
    Alone(false);
    DriverRecord& r = gDriverRecord[0];
    CarDrivetrain& d = gCarDrivetrain[0];
    CarBody& body = gCarBody[0];
    PutBetween(0, 20);
    r.NextLine = 20, r.PreviousLine = 19;
    d.Gear = 2;
    // Three wall contacts: the third puts it in reverse, then a cool-down of 47 ticks.
    body.bSceneryHitA = 1;
    for (int hit = 1; hit <= 3; ++hit) {
        UpdateRaceProgress();
        EXPECT_EQ(r.WallHits, hit);
        EXPECT_EQ(r.Reversing, hit == 3) << hit;
    }
    EXPECT_EQ(d.Gear, 7);
    for (int tick = 0; tick < 46; ++tick) UpdateRaceProgress();
    EXPECT_EQ(r.WallHits, 49);
    EXPECT_EQ(r.Reversing, 1) << "nothing changes during the cool-down";
    UpdateRaceProgress();
    EXPECT_EQ(r.WallHits, 0);
    // Off the wall and facing the line again: forward in first.
    body.bSceneryHitA = 0;
    UpdateRaceProgress();
    EXPECT_EQ(r.Reversing, 0) << "the car faces its target";
    EXPECT_EQ(d.Gear, 1);
    // Standing still, turned away from the line: it backs out.
    const int32_t forward[3] = {body.vForward[0], body.vForward[1], body.vForward[2]};
    for (int k = 0; k < 3; ++k) body.vForward[k] = -forward[k];
    UpdateRaceProgress();
    EXPECT_EQ(r.Reversing, 1);
    EXPECT_EQ(d.Gear, 7);
}

} // namespace

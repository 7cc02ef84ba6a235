// The starting grid: the point beside a grid slot, the qualifying queue and who qualifies, the
// standing start's order, the computer cars' qualifying times and the grid order, the base times'
// place in their item, retirement, and the catch-up aid.
#include "game/race/session/grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/race/track/aibin.h"
#include "game/race/track/ailine.h"
#include "game/race/state/drivers.h"
#include "game/race/track/gridslots.h"
#include "game/race/track/testing.h"
#include "game/race/state/racestate.h"
#include "game/race/state/testing.h"
#include "platform/win32/runtime.h"
#include "tests/game/race/fixtures/race_state.h"

namespace {

// Drives the grid, qualifying and launch code by writing the game's global race state and reading
// back what one call leaves in the driver records, car bodies and drivetrains. The fixture empties
// the slots, drivers and points first, and two helpers supply what placement and timing read: an
// AI line and a pair of base times. Both must be in place before the call under test. Positions,
// distances and grips are 16.16 fixed point, so One is 1.0, while qualifying times are counted in
// hundredths of a second.
constexpr int32_t One = 0x10000;

// The points are zeroed for each test because the pole's award is checked as an exact total of 1.
struct Grid : RaceState {
    void SetUp() override {
        RaceState::SetUp();
        ClearGridSlots();
        ClearAiDrivers();
        for (int16_t& points : gpGameInfo->ChampInfo.anChampPoints) points = 0;
    }
    // This race's base and spread times, in seconds, taken from an item as the load reads it.
    static void TakeQualifyingTimes(int16_t base, int16_t spread) {
        // The pair is written low byte first at the offset that the current mode, race,
        // difficulty, circuit and weather select, so a test must choose those settings before
        // calling this. A null result from the read means the item was accepted.
        std::vector<uint8_t> item(kQualTimesSize);
        const size_t at = QualifyingTimesOffset();
        item[at] = uint8_t(base), item[at + 1] = uint8_t(base >> 8);
        item[at + 2] = uint8_t(spread), item[at + 3] = uint8_t(spread >> 8);
        ASSERT_EQ(ReadQualifyingBaseTimes(item.data(), item.size()), nullptr);
    }
    // n sections along +x, one unit apart, the best line in the middle.
    static void StraightLine(int32_t n) {
        // Point i lies at x = i, so an expected x position is also a line index. Each point is
        // cleared before its best point is set, which leaves its over point at zero. Points past n
        // keep their old contents and are shut out by the count alone.
        SetAiLineCount(n);
        for (int32_t i = 0; i < n; ++i) {
            AiLinePoint& p = LinesToEdit().aiLine[i];
            p = {};
            p.vBestPoint[0] = i * One;
            p.vBestPoint[2] = 5 * One;
        }
    }
};

// The point lies beside the middle of the segment, 2.5 units off at right angles in the x-z plane,
// at the second point's height. From (0, 0) to (6, 8) the middle is (3, 4) and the direction (0.6,
// 0.8); turned to (0.8, -0.6) and scaled by 2.5 it adds (2, -1.5), giving (5, 2.5). In the last
// case the points differ in height only, so there is no direction to turn.
TEST_F(Grid, PointBesideSegment) {
    struct Case {
        int32_t first[3], second[3], expected[3];
    };
    const Case cases[] = {
        {{10 * One, 0, 4 * One}, {10 * One, 7 * One, 0}, {15 * One / 2, 7 * One, 2 * One}},
        {{0, 0, 0}, {6 * One, 3 * One, 8 * One}, {5 * One, 3 * One, 5 * One / 2}},
        {{3 * One, 9 * One, 4 * One}, {3 * One, One, 4 * One}, {3 * One, One, 4 * One}}, // L = 0: no offset
    };
    for (const Case& c : cases) {
        int32_t at[3];
        PointBesideSegment(at, c.first, c.second);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(at[k], c.expected[k], 64) << k; // the root table and reciprocal round
    }
}

// The queue starts 18 points before the end of the line and steps back 7 points a car, counting up
// from the player's car and wrapping at 16. With car 3 at the head, car 3 stands at 200 - 18 =
// 182, car 4 at 175, and car 2, fifteen places back, at 200 - 18 - 105 = 77.
TEST_F(Grid, QualifyingQueueStandsBeforeTheLine) {
    StraightLine(200);
    SetPlayerCar(0, 3);
    BuildQualifyingGrid();
    struct Case {
        int32_t car, stand, ahead;
    };
    const Case cases[] = {{3, 182, 183}, {4, 175, 176}, {2, 77, 78}};
    for (const Case& c : cases) {
        const GridSlot& slot = gGridSlots.slots[kQualifySlot + c.car];
        EXPECT_EQ(slot.x, c.stand * One) << c.car;
        EXPECT_EQ(slot.z, 5 * One) << c.car;
        EXPECT_EQ(gDriverRecord[c.car].PreviousLine, c.stand) << c.car;
        EXPECT_EQ(gDriverRecord[c.car].NextLine, c.ahead) << c.car;
    }
    EXPECT_EQ(gGridSlots.slots[kQualifySlot + 3].nHeading, gGridSlots.slots[kQualifySlot + 4].nHeading)
        << "one direction";
    // Car 2 would now stand at 100 - 123 = -23, which is held at 0 so that the index stays on the
    // line.
    StraightLine(100);
    BuildQualifyingGrid();
    EXPECT_EQ(gDriverRecord[2].PreviousLine, 0) << "a short line stacks the queue at point 0";
}

// A group is the cars with the same remainder by 4: with the player in car 6 these are 2, 6, 10
// and 14. The other twelve are removed and hidden. Clearing the car-to-player table first shows
// that the placement itself fills in car 6's entry.
TEST_F(Grid, FourCarsOfThePlayersGroupQualify) {
    StraightLine(200);
    SetPlayerCar(0, 6);
    SetAllCarPlayers(-1);
    PlaceCarsForQualifying(0);
    EXPECT_EQ(gRace.carPlayer[6], 0);
    for (int32_t car = 0; car < 16; ++car) {
        const bool qualifies = car % 4 == 2;
        EXPECT_EQ(gDriverRecord[car].bActive, qualifies ? 1 : 0) << car;
        EXPECT_EQ(gCarBody[car].State, qualifies ? FULL : REMOVED) << car;
        EXPECT_EQ(gDriverRecord[car].Control, COMPUTER) << "every car rolls to the line under the computer";
        EXPECT_EQ(gCarDrivetrain[car].bStartHold, 0) << car;
    }
    EXPECT_EQ(recorder.Count("HideCarInViewport"), 12);
    EXPECT_EQ(gRace.qualifyingSession, 1);
    EXPECT_EQ(gRetiredMessage, 0) << "no retired notice in qualifying";
    EXPECT_EQ(gCarBody[6].vPosition[0], 182 * One) << "player 1's car heads the queue";
}

// The player's last place must not depend on the random draw or on the car's number, hence three
// seeds and three cars. nGridPos counts from 0 and nCurrentPos from 1, so last is 15 in one and 16
// in the other.
TEST_F(Grid, OnePlayerWithoutQualifyingStartsLast) {
    GameInfo* info = gpGameInfo;
    info->bNoQualify = 1;
    TakeQualifyingTimes(40, 50);
    for (unsigned seed : {1u, 2u, 3u}) {
        for (int32_t car : {0, 5, 15}) {
            SetPlayerCar(0, car);
            crt::srand(seed);
            SetUpStandingStart(0);
            EXPECT_EQ(gDriverRecord[car].nGridPos, 15) << car;
            EXPECT_EQ(gDriverRecord[car].nCurrentPos, 16) << car;
            EXPECT_EQ(gDriverRecord[car].Control, HUMAN) << car;
            std::vector<int16_t> positions;
            for (int32_t i = 0; i < 16; ++i) {
                positions.push_back(gDriverRecord[i].nGridPos);
                EXPECT_EQ(gCarDrivetrain[i].bStartHold, 1) << "held";
                EXPECT_EQ(gCarDrivetrain[i].Gear, 0) << "in neutral";
                EXPECT_EQ(gDriverRecord[i].bBackOverLine, 1);
            }
            // Sorted, the places must read 0 to 15, which rules out both a shared place and a gap.
            std::sort(positions.begin(), positions.end());
            for (int16_t i = 0; i < 16; ++i) EXPECT_EQ(positions[size_t(i)], i) << "one car a place";
            // The cars are linked in a ring: NextCar of the pole wraps round to the last car, and
            // LastCar of the last car leads back to the pole.
            const int32_t pole = FindPoleCar();
            EXPECT_EQ(gDriverRecord[pole].NextCar, car) << "the pole's car ahead is the last";
            EXPECT_EQ(gDriverRecord[car].LastCar, pole);
        }
    }
    EXPECT_EQ(gRace.qualifyingSession, 0);
    // The answer for an unheld place is 0, which is also a car's number, so the result alone does
    // not tell the two apart.
    EXPECT_EQ(FindCarAtGridPosition(99), 0) << "no car holds it";
}

// Every session's driver records aim at the line's first point from the start, not at whatever
// targets the session before left in them (a race after its qualifying, a restart).
TEST_F(Grid, EachSessionStartsWithTheTargetsOfTheLinesFirstPoint) {
    StraightLine(200);
    // The over point is set apart from the best point, (3, -2) against (0, 5), so that a mix-up of
    // the two targets would show.
    LinesToEdit().aiLine[0].vOverPoint[0] = 3 * One, LinesToEdit().aiLine[0].vOverPoint[2] = -2 * One;
    TakeQualifyingTimes(40, 50);
    SetPlayerCar(0, 0);
    for (int32_t session = 0; session < 2; ++session) {
        // 77 appears nowhere in the first point, so a target that was not rewritten fails the
        // checks below.
        for (DriverRecord& r : gDriverRecord)
            for (int k = 0; k < 3; ++k) r.BestTarget[k] = r.OverTarget[k] = 77 * One;
        if (session == 0)
            PlaceCarsForQualifying(0);
        else
            SetUpStandingStart(0);
        for (int32_t car = 0; car < 16; ++car) {
            EXPECT_EQ(gDriverRecord[car].BestTarget[0], 0) << session << " car " << car;
            EXPECT_EQ(gDriverRecord[car].BestTarget[2], 5 * One) << session << " car " << car;
            EXPECT_EQ(gDriverRecord[car].OverTarget[0], 3 * One) << session << " car " << car;
            EXPECT_EQ(gDriverRecord[car].OverTarget[2], -2 * One) << session << " car " << car;
        }
    }
}

// A computer car's time is the base, plus a class share F of the gap between base and spread, plus
// a random part of up to a share G of the base. With 40 s and 52 s, class 1 takes the whole 12 s
// and up to about 3.9 s more, so 52.01 s to about 55.9 s; class 8 lands between about 40.6 s and
// 41.3 s.
TEST_F(Grid, QualifyingTimesByClass) {
    constexpr int32_t F[] = {65536, 46530, 36044, 24903, 17694, 9830, 4915, 3276};
    constexpr int32_t G[] = {6356, 4915, 4259, 4128, 3473, 2686, 1900, 1114};
    TakeQualifyingTimes(40, 52);
    SetCarPlayer(0, 0);
    DriverRecord& human = gDriverRecord[0];
    // Minutes, seconds and hundredths: 0:44.50. The human's time is kept as driven and takes part
    // in the sort.
    human.anQualTime[0] = 0, human.anQualTime[1] = 44, human.anQualTime[2] = 50;
    for (int32_t car = 1; car < 16; ++car) {
        AiDriverEntry driver = gAiBin.drivers[car];
        driver.byClass = static_cast<uint8_t>(car % 10);
        SetAiDriver(car, driver);
    }
    // The same seed is set again before the real call, so both sides see the same random numbers.
    // This holds only while the cars draw once each in index order and the human draws nothing.
    crt::srand(7);
    std::vector<std::pair<uint32_t, int32_t>> expected = {{44500, 0}};
    for (int32_t car = 1; car < 16; ++car) {
        const int32_t k = std::clamp(car % 10, 1, 8) - 1; // class 0 counts as 1, 9 as 8
        const int32_t r = crt::rand() % MulFixed(4000, G[k]) + 1;
        const uint32_t ms = uint32_t(4000 + MulFixed(1200, F[k]) + r) * 10;
        expected.push_back({ms / 10 * 10, car});
    }
    crt::srand(7);
    ComputeQualifyingTimes();
    // A stable sort keeps equal times in index order, as the grid does.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int32_t place = 0; place < 16; ++place) {
        const auto [ms, car] = expected[size_t(place)];
        const DriverRecord& r = gDriverRecord[car];
        EXPECT_EQ(r.nGridPos, place) << car;
        EXPECT_EQ(r.anQualTime[0] * 60000 + r.anQualTime[1] * 1000 + r.anQualTime[2] * 10, int32_t(ms))
            << car;
    }
    EXPECT_EQ(gpGameInfo->ChampInfo.anChampPoints[expected[0].second], 1) << "a point for the pole";
}

// All four cars belong to players, so their times are kept. Cars 0 and 2 tie at 1:00.00 behind car
// 1's 0:59.50, and the lower index goes ahead.
TEST_F(Grid, EqualTimesKeepIndexOrderAndThePoleGap) {
    SetRaceCars(4);
    const int16_t times[4][3] = {{1, 0, 0}, {0, 59, 50}, {1, 0, 0}, {1, 0, 40}};
    for (int32_t car = 0; car < 4; ++car) {
        SetCarPlayer(car, car);
        std::copy(times[car], times[car] + 3, gDriverRecord[car].anQualTime);
    }
    ComputeQualifyingTimes();
    const int16_t expected[4] = {1, 0, 2, 3};
    for (int32_t car = 0; car < 4; ++car) EXPECT_EQ(gDriverRecord[car].nGridPos, expected[car]) << car;
    EXPECT_EQ(FindPoleCar(), 1);
    EXPECT_EQ(IsPoleClose(), 1) << "0.5 s";
    // Car 0 becomes 1:01.01 without a new sort. Car 2 still has 1:00.00, only 0.5 s off, so the
    // gap of 1.51 s shows that the car in the second grid place is compared, not the second
    // fastest time.
    gDriverRecord[0].anQualTime[1] = 1;
    gDriverRecord[0].anQualTime[2] = 1;
    EXPECT_EQ(IsPoleClose(), 0) << "1.51 s";
}

// The first 96 bytes hold 24 four-byte pairs, one a championship race: race 7 is at 6 x 4 = 24,
// and race 0 shares the first. Single races follow at 96 + 120 x difficulty + 12 x circuit + a
// weather step: 0 for weathers 1 and 2, 4 for 5, 8 for 3 and 4.
TEST_F(Grid, BaseTimesOffsetByModeDifficultyCircuitAndWeather) {
    struct Case {
        int32_t mode, champRace, difficulty, track;
        int16_t weather;
        size_t offset;
    };
    const Case cases[] = {
        {SINGLE_RACE, 1, 0, 0, 1, 96},
        {SINGLE_RACE, 1, 1, 3, 3, 96 + 120 + 36 + 8},
        {SINGLE_RACE, 1, 2, 9, 5, 96 + 240 + 108 + 4},
        {SINGLE_RACE, 1, 2, 9, 4, 96 + 240 + 108 + 8},
        {SINGLE_RACE, 1, 3, 2, 2, 96 + 24}, // an unknown difficulty is class 0
        {CHAMPIONSHIP, 1, 2, 5, 3, 0},
        {CHAMPIONSHIP, 0, 0, 0, 1, 0},
        {CHAMPIONSHIP, 7, 0, 0, 1, 24},
        {TIME_TRIAL, 24, 0, 0, 1, 92},
    };
    for (const Case& c : cases) {
        gpGameInfo->nGameMode = c.mode;
        gpGameInfo->nChampRace = c.champRace;
        gpGameInfo->nDifficulty = c.difficulty;
        gpGameInfo->nTrack = c.track;
        SetRaceWeather(c.weather);
        EXPECT_EQ(QualifyingTimesOffset(), c.offset) << c.mode << " " << c.difficulty << " " << c.weather;
    }
    // The last case leaves the offset at 92, so bytes 92 to 95 are the pair read here: 45 s
    // becomes 4500 and 52 s becomes 5200. An item of 95 bytes ends one short of it.
    std::vector<uint8_t> item(kQualTimesSize);
    item[92] = 45, item[94] = 52;
    ASSERT_EQ(ReadQualifyingBaseTimes(item.data(), item.size()), nullptr);
    EXPECT_EQ(gQualBaseTime, 4500);
    EXPECT_EQ(gQualSpreadTime, 5200);
    item[95] = 0x80; // a negative spread
    ASSERT_EQ(ReadQualifyingBaseTimes(item.data(), item.size()), nullptr);
    EXPECT_EQ(gQualSpreadTime, 0);
    EXPECT_NE(ReadQualifyingBaseTimes(item.data(), 95), nullptr) << "short of the pair";
    EXPECT_EQ(gQualBaseTime, 4500) << "a refused item changes nothing";
}

// On the road the car behind inherits the retired car's gap: 4 + 3 = 7 units to car 0. In the race
// order, cars 2 and 3 each gain a place and car 1 takes the fifth, while those ahead of it stay
// put. nCurrentPos counts from 1 and nTrackPos from 0.
TEST_F(Grid, RetiredCarLeavesTheRoadAndDropsToTheBack) {
    SetRaceCars(5);
    LineUp(5);
    gDriverRecord[1].Dist2NextCar = 3 * One;
    gDriverRecord[2].Dist2NextCar = 4 * One;
    gDriverRecord[2].bOvertaking = 1;
    gDriverRecord[4].bFinished = 1;
    gDriverRecord[4].nCurrentPos = 1;
    gDriverRecord[0].nCurrentPos = 2;
    gDriverRecord[1].nCurrentPos = 3;
    gDriverRecord[2].nCurrentPos = 4;
    gDriverRecord[3].nCurrentPos = 5;
    RetireCar(1);
    const DriverRecord& r = gDriverRecord[1];
    EXPECT_EQ(r.bActive, 0);
    EXPECT_EQ(r.bRetired, 1);
    EXPECT_EQ(r.Lap, 0);
    EXPECT_EQ(gDriverRecord[2].NextCar, 0) << "the car behind closes up";
    EXPECT_EQ(gDriverRecord[0].LastCar, 2);
    EXPECT_EQ(gDriverRecord[2].Dist2NextCar, 7 * One);
    EXPECT_EQ(gDriverRecord[2].bOvertaking, 0);
    const int8_t race[5] = {2, 5, 3, 4, 1}, road[5] = {0, 4, 1, 2, 3};
    for (int32_t car = 0; car < 5; ++car) {
        EXPECT_EQ(gDriverRecord[car].nCurrentPos, race[car]) << car;
        EXPECT_EQ(gDriverRecord[car].nTrackPos, road[car]) << car;
    }
    EXPECT_EQ(gRetiredDriver, 1);
    EXPECT_EQ(gRetiredMessage, 80);
    RetireCar(1);
    EXPECT_EQ(gDriverRecord[1].nCurrentPos, 5) << "a retired car is left alone";
    RetireCar(4);
    EXPECT_EQ(gDriverRecord[4].bRetired, 0) << "a finished car is not retired";
    EXPECT_EQ(gDriverRecord[4].nCurrentPos, 1) << "and keeps its place";
    EXPECT_EQ(gDriverRecord[0].nCurrentPos, 2);
}

// The aid grows with the square of the distance: 30 units give 900, times 26 is 23400, and the
// boost is 0x1EB8 / 65536 (about 0.12) of that, some 2807. It rises by at most 0x28F (655) a call,
// so five calls would reach it and eight leave room.
TEST_F(Grid, CatchUpPullsTheTrailingPlayer) {
    GameInfo* info = gpGameInfo;
    info->nLocalPlayers = 2;
    SetRaceCars(2);
    SetPlayerCar(0, 0);
    SetPlayerCar(1, 1);
    gDriverRecord[0].nCurrentPos = 1;
    gDriverRecord[1].nCurrentPos = 2;
    gCarBody[1].vPosition[0] = -30 * One;
    ResetCatchUp();
    const int32_t k = 900 * 26;
    const int32_t boost = MulFixed(k, 0x1EB8);
    ASSERT_EQ(k, 23400);
    int32_t last = 0;
    for (int32_t call = 0; call < 8; ++call) {
        ApplyCatchUp();
        EXPECT_LE(gRace.catchUp.boost[1] - last, 0x28F) << call;
        last = gRace.catchUp.boost[1];
    }
    EXPECT_EQ(gRace.catchUp.boost[1], boost);
    EXPECT_EQ(gRace.catchUp.grip[1], kStartGrip + MulFixed(k, 0x1999));
    EXPECT_EQ(gCarDrivetrain[1].anGrip[0], boost);
    EXPECT_EQ(gCarDrivetrain[1].anGrip[4], boost + 0x0CCC);
    EXPECT_EQ(gRace.catchUp.boost[0], 0) << "the leader gets none";
    EXPECT_EQ(gCarDrivetrain[0].anGrip[4], 0x0CCC);

    // 101 squared is 10201, capped at 2500, which times 26 gives 65000, just under 1.0. Twenty
    // calls are ample for the climb to about 7800.
    gCarBody[1].vPosition[0] = -101 * One;
    for (int32_t call = 0; call < 20; ++call) ApplyCatchUp();
    EXPECT_EQ(gRace.catchUp.boost[1], MulFixed(65000, 0x1EB8)) << "far behind counts as 2500";

    // The boost is still high from the calls before, so the zeroed grip would be overwritten if
    // the call went on without a leader.
    gDriverRecord[0].nCurrentPos = 3;
    gCarDrivetrain[1].anGrip[0] = 0;
    ApplyCatchUp();
    EXPECT_EQ(gCarDrivetrain[1].anGrip[0], 0) << "no car in position 1: nothing this call";
}

// What counts is the engine speed as a share of the rev limit; q only scales it, so 65 * q is 65%.
// That earns 0xA3D, about 0.04 of grip, and 85% costs the same; at the limit the loss is twice
// that. Qualifying and time trial give none at the same 65%, yet the lap start, start period and
// race state are set in every case.
TEST_F(Grid, LaunchGripFromTheEngineSpeedAtTheGo) {
    GameInfo* info = gpGameInfo;
    SetPlayerCar(0, 2);
    constexpr int32_t q = 6200;
    gCarDrivetrain[2].nRevLimit = 100 * q;
    struct Case {
        int32_t mode;
        int16_t round;
        int32_t revs, grip;
    };
    const Case cases[] = {
        {SINGLE_RACE, RACE_1, 65 * q, 0xA3D},
        {SINGLE_RACE, RACE_2, 60 * q, 0},
        {SINGLE_RACE, RACE_1, 0, 0},
        {SINGLE_RACE, RACE_1, 85 * q, -0xA3D},
        {SINGLE_RACE, RACE_1, 100 * q, -0x147A},
        {SINGLE_RACE, QUAL_1, 65 * q, 0},
        {TIME_TRIAL, RACE_1, 65 * q, 0},
    };
    for (const Case& c : cases) {
        info->nGameMode = c.mode;
        info->ChampInfo.nRound = c.round;
        gCarDrivetrain[2].nRevs = c.revs;
        // Cleared for each case so that an expected 0 cannot come from, nor a gain hide behind,
        // the case before.
        SetLaunchGrip(0, 0);
        SetRaceClock(4321);
        StartRaceTiming();
        EXPECT_EQ(gRace.launchGrip[0], c.grip) << c.revs;
        EXPECT_EQ(gDriverRecord[2].nLapStart, 4321u);
        EXPECT_EQ(gRace.startPeriod, 360);
        EXPECT_EQ(gRace.requestedState, RACE_ON);
    }
}

} // namespace

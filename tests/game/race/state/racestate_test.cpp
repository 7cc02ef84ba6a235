// The race's shared state: its reset leaves nothing of a race behind, the phase timers count in
// sixteenths of a second and move on with a pause, and the roster finds a car's player.
#include "game/race/session/racecontrol.h"
#include "game/race/state/racestate.h"

#include <gtest/gtest.h>

#include "game/engine/core/gameinfo.h"
#include "game/race/state/testing.h"

namespace {

constexpr int32_t One = 0x10000;

struct RaceStateTest : testing::Test {
    void SetUp() override {
        saved = *gpGameInfo;
        gpGameInfo->nGameMode = SINGLE_RACE;
        ResetRaceSharedState();
    }
    void TearDown() override {
        ResetRaceSharedState();
        SetRaceLoaded(0);
        *gpGameInfo = saved;
    }
    GameInfo saved;
};

TEST_F(RaceStateTest, ResetLeavesNothingOfTheLastRace) {
    SetRaceData(RaceData{WATCH, 7, 12, 1, 3});
    SetStartPeriod(99);
    SetResultsPaged(1);
    SetAllPlayerCars(5);
    SetAllCarPlayers(2);
    SetCarCollisionsOn(1);
    SetQualifyingSession(1);
    SetRaceTimingOn(1);
    SetCarsReleased(1);
    RequestRacePhase(END_RACE);
    RequestLeaveRace();
    RequestReloadRace();
    SetRestartRequested(1);
    SetSecondUpdate(1);
    SetAllPhaseEntriesPending(1);
    SetRaceClock(5000);
    SetRaceStartTime(4000);
    for (int32_t n = 0; n < kPhaseTimers; ++n) StartPhaseTimer(n);
    for (int32_t p = 0; p < 4; ++p) SetLaunchGrip(p, -77);
    ResetCatchUp(); // the grips at the set-up grip
    gpGameInfo->nDetail = 3;
    SetDetailLevel();
    SetDetailSky(1);
    SetRaceLoaded(1);

    ResetRaceSharedState();

    EXPECT_EQ(gRaceData.nState, 0);
    EXPECT_EQ(gRaceData.nRaceLaps, 0);
    EXPECT_EQ(gRaceData.nCars, 0);
    EXPECT_EQ(gRaceData.bDemoRace, 0);
    EXPECT_EQ(gRaceData.nRaceWeather, 0);
    EXPECT_EQ(gStartPeriod, 0);
    EXPECT_EQ(gRaceViewFactor, kRaceViewFactor);
    EXPECT_EQ(gResultsPaged, 0);
    for (int8_t car : gPlayerCar) EXPECT_EQ(car, 0);
    for (int8_t row : gCarPlayer) EXPECT_EQ(row, 0);
    EXPECT_EQ(gCarCollisionsOn + gQualifyingSession + gRaceTimingOn + gCarsReleased, 0);
    EXPECT_EQ(gRequestedState, PHASE_NONE);
    EXPECT_EQ(gLeaveRace + gReloadRace + gRestartRequested + gSecondUpdate, 0);
    for (int32_t pending : gEntryPending) EXPECT_EQ(pending, 0);
    EXPECT_EQ(gRaceClock, 0u);
    EXPECT_EQ(gRaceStartTime, 0u);
    for (uint32_t start : gPhaseTimers) EXPECT_EQ(start, 0u);
    for (int32_t grip : gLaunchGrip) EXPECT_EQ(grip, 0);
    for (int32_t j = 0; j < kPlayerCarRows; ++j)
        EXPECT_EQ(gCatchUpBase[j] | gCatchUpBoost[j] | gCatchUpGrip[j], 0) << j;
    const RaceDetailLimits& d = GetRaceDetailLimits();
    EXPECT_EQ(d.nFarDistance, 150 << 16);
    EXPECT_EQ(d.nHighDetailCars, 0);
    EXPECT_EQ(d.bSky, 0);
    EXPECT_EQ(gRaceLoaded, 1) << "the frame sets it before the load resets";
}

TEST_F(RaceStateTest, PhaseTimersCountSixteenthsAndMoveOnWithAPause) {
    SetRaceClock(10000);
    StartPhaseTimer(2);
    SetRaceStartTime(10000);
    struct Case {
        uint32_t clock;
        int32_t seconds;
    } cases[] = {
        {9000, 0},                  // the clock before the start
        {10000, 0},                 // at the start
        {10062, 0},                 // under a sixteenth
        {10063, One / 16},          // 63 ms: the first sixteenth
        {11000, One},               // one second
        {12531, 2 * One + One / 2}, // 2.531 s: 40 sixteenths
    };
    for (const Case& c : cases) {
        SetRaceClock(c.clock);
        EXPECT_EQ(GetPhaseTimerSeconds(2), c.seconds) << c.clock;
    }
    EXPECT_EQ(GetPhaseTimerSeconds(-1), 0);
    EXPECT_EQ(GetPhaseTimerSeconds(kPhaseTimers), 0);

    // A pause of 4 s moves every timer and the race start on: the timer reads as before the pause.
    SetRaceClock(15000);
    ShiftRaceTimers(4000);
    EXPECT_EQ(GetPhaseTimerSeconds(2), One);
    EXPECT_EQ(gRaceStartTime, 14000u);
    EXPECT_EQ(gPhaseTimers[0], 4000u);
}

TEST_F(RaceStateTest, TheRosterFindsTheCarsPlayerAmongTheSessionsHumans) {
    gpGameInfo->nLocalPlayers = 2;
    SetPlayerCar(0, 4);
    SetPlayerCar(1, 9);
    SetPlayerCar(2, 11);
    EXPECT_EQ(GetHumanPlayerCount(), 2);
    EXPECT_EQ(IsPlayerActive(1), 1);
    EXPECT_EQ(FindPlayerOfCar(4), 0);
    EXPECT_EQ(FindPlayerOfCar(9), 1);
    EXPECT_EQ(FindPlayerOfCar(11), -1) << "row 2 is not a player of this session";
    EXPECT_EQ(FindPlayerOfCar(-1), -1);
}

} // namespace

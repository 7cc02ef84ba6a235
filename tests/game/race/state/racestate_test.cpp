// The race's shared state: the race loop's flag outlives its reset, the phase timers count in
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

// The reset clears the race's record whole (the second-race cases see a race start as the first);
// the race loop's flag is of its own lifetime: the frame sets it before the load resets.
TEST_F(RaceStateTest, TheRaceLoopsFlagOutlivesTheReset) {
    SetRaceLoaded(1);
    ResetRaceSharedState();
    EXPECT_EQ(gRaceLoaded, 1);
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
    EXPECT_EQ(gRace.raceStartTime, 14000u);
    EXPECT_EQ(gRace.phaseTimers[0], 4000u);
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

// The first whole race on the sample disc: sixteen computer-driven cars (the player's car handed to
// its computer driver by the autopilot) on circuit 0, one lap, dry, detail 3, from the standing
// start through the lights until the player's car finishes and the race end is asked for, every
// frame through the race frame on the virtual clock at the game's pacing, drawn at 320x240 so that
// the race stays short under the sanitizers.
//
// The golden table below was taken from this run. Anything that changes how the cars drive, collide
// or count their laps moves it: such a change re-pins the table knowingly and says why in its
// commit. On a mismatch the test prints the whole table as it now stands, ready to paste.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceload.h"
#include "game/race/state/racestate.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

constexpr unsigned kSeed = 1;
constexpr int32_t kLaps = 1;
constexpr int kFrameLimit = 6000;
constexpr double kRoadHalfWidth = 7.0; // the sample oval's road band either side of its centre line
// The player's car starts last and is pushed about in the pack: it must stay short of the walls.
constexpr double kRunOffHalfWidth = 10.0;

// The sample oval's centre line: straights at z = -125 and 125 between x = -200 and 200, bends of
// radius 125 about (+-200, 0). Answers how far a point lies off it, across the track.
double OffCentre(const int32_t* position) {
    const double x = position[0] / 65536.0, z = position[2] / 65536.0;
    if (std::fabs(x) > 200) return std::fabs(std::hypot(std::fabs(x) - 200, z) - 125);
    return std::fabs(std::fabs(z) - 125);
}

struct CarLine {
    int32_t lap, position;
    uint32_t bestLapMs;
};

struct Golden {
    int frames;
    int32_t finished;
    int32_t order[16][2]; // car, finishing time in hundredths, for the cars placed
    int32_t playerPlace, playerTime;
    CarLine cars[16];
};

// Taken from this race as main drove it when the table was last pinned.
constexpr Golden kGolden = {1554,
                            16,
                            {{13, 3755},
                             {15, 3765},
                             {11, 3785},
                             {14, 3795},
                             {12, 3832},
                             {10, 3846},
                             {6, 3862},
                             {9, 3882},
                             {8, 3899},
                             {7, 3909},
                             {4, 3976},
                             {5, 3992},
                             {3, 4176},
                             {1, 4199},
                             {2, 4226},
                             {0, 4259}},
                            16,
                            4259,
                            {{1, 16, 42596},
                             {2, 14, 41995},
                             {2, 15, 42262},
                             {2, 13, 41762},
                             {2, 11, 39761},
                             {2, 12, 39927},
                             {2, 7, 38626},
                             {2, 10, 39093},
                             {2, 9, 38993},
                             {2, 8, 38827},
                             {2, 6, 38460},
                             {2, 3, 37859},
                             {2, 5, 38326},
                             {2, 1, 37559},
                             {2, 4, 37959},
                             {2, 2, 37659}}};

std::string Describe(const Golden& g) {
    std::string s = "    " + std::to_string(g.frames) + ", " + std::to_string(g.finished) + ",\n    {";
    for (int32_t i = 0; i < 16; ++i)
        s += "{" + std::to_string(g.order[i][0]) + ", " + std::to_string(g.order[i][1]) + "}" +
             (i < 15 ? ", " : "");
    s += "},\n    " + std::to_string(g.playerPlace) + ", " + std::to_string(g.playerTime) + ",\n    {";
    for (int32_t i = 0; i < 16; ++i)
        s += "{" + std::to_string(g.cars[i].lap) + ", " + std::to_string(g.cars[i].position) + ", " +
             std::to_string(g.cars[i].bestLapMs) + "}" + (i < 15 ? ",\n     " : "");
    return s + "},\n";
}

// Beside the pinned numbers, what they must agree on: in a one-lap race a car's one lap runs from
// the start of the timing to its finish, so its best lap in milliseconds over 10 is its finishing
// time in hundredths (both round down). The player's car shows laps 1, the others 2: the computer
// cars count the lap they finish, while a player's count is held at the race distance when the
// player finishes.
void ExpectLapsAgreeWithTimes(const Golden& g, int32_t player, const char* which) {
    for (int32_t i = 0; i < g.finished && i < 16; ++i) {
        const int32_t car = g.order[i][0];
        ASSERT_TRUE(car >= 0 && car < 16) << which;
        EXPECT_EQ(static_cast<int32_t>(g.cars[car].bestLapMs / 10), g.order[i][1])
            << which << ": car " << car;
        EXPECT_EQ(g.cars[car].lap, car == player ? kLaps : kLaps + 1) << which << ": car " << car;
    }
}

using FirstRace = RaceHarness;

TEST_F(FirstRace, SixteenComputerCarsRunTheRaceToThePlayersFinish) {
    ConfigureMachine(320, 240);
    SetAutopilot(1);
    RaceSettings settings;
    settings.nLaps = kLaps;
    settings.nSeed = kSeed;
    Start(settings);
    double widest[16] = {};
    int reducedTicks[16] = {}; // frames each car was stepped as a RED car
    const bool ended = RunUntil(
        [&] {
            for (int32_t car = 0; car < gRace.raceData.nCars; ++car) {
                if (gDriverRecord[car].bFinished) continue;
                widest[car] = std::fmax(widest[car], OffCentre(gCarBody[car].vPosition));
                if (gCarBody[car].State == RED) ++reducedTicks[car];
            }
            return gRace.requestedState == END_RACE || Phase() == END_RACE;
        },
        kFrameLimit);
    ASSERT_TRUE(ended) << "the player's car never finished";
    ASSERT_EQ(gNarrowDisplay, 1) << "the race ran at 320x240";
    ASSERT_EQ(gRace.raceData.nCars, 16);

    Golden now{};
    now.frames = frames;
    now.finished = gRaceOrder.counts.finishedCount;
    for (int32_t i = 0; i < 16 && i < gRaceOrder.counts.finishedCount; ++i) {
        now.order[i][0] = gRaceOrder.finishOrder[i];
        now.order[i][1] = gDriverRecord[gRaceOrder.finishOrder[i]].nFinishTime;
    }
    const int32_t player = gRace.playerCar[0];
    ASSERT_GE(player, 0);
    now.playerPlace = gRaceOrder.playerFinishPlace[0];
    now.playerTime = gDriverRecord[player].nFinishTime;
    for (int32_t car = 0; car < 16; ++car)
        now.cars[car] = {gDriverRecord[car].Lap, gDriverRecord[car].nCurrentPos,
                         gDriverRecord[car].nBestLapTime};

    // The band holds for cars stepped reduced as well: most of the field runs RED for most of the lap.
    int reducedCars = 0;
    for (int32_t car = 0; car < 16; ++car) reducedCars += reducedTicks[car] > frames / 2;
    EXPECT_GE(reducedCars, 8);
    for (int32_t car = 0; car < 16; ++car) {
        EXPECT_LE(widest[car], car == gRace.playerCar[0] ? kRunOffHalfWidth : kRoadHalfWidth)
            << "car " << car << " left the road band before its finish";
        EXPECT_GE(gDriverRecord[car].Lap, kLaps) << "car " << car << " has not left the grid";
    }
    ExpectLapsAgreeWithTimes(now, player, "this race");
    ExpectLapsAgreeWithTimes(kGolden, 0, "the pinned table");
    const std::string expected = Describe(kGolden), actual = Describe(now);
    EXPECT_EQ(actual, expected) << "the race now runs as follows (paste into kGolden):\n" << actual;
}

} // namespace

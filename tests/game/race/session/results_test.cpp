/*
 * Checks how a finished race turns into an order, times, points, standings and stage rewards,
 * using small scripted races instead of a simulated one. The race tests write globals such as
 * gDriverRecord, gRaceOrder and gpGameInfo, call the session functions and read the globals back,
 * so their fixture clears them first. Finish times are in hundredths of a second, best laps in
 * milliseconds. The stage-screen tests swap in a text table of their own, record the lines that
 * the layout emits, and put the game info back afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/app/shell.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/race/track/ailine.h"
#include "game/race/state/drivers.h"
#include "game/race/session/racecontrol.h"
#include "tests/game/fixtures/presentation_tables.h"
#include "game/race/state/racestate.h"
#include "game/race/session/results.h"
#include "game/race/session/testing.h"
#include "game/race/track/testing.h"
#include "platform/extensions.h"

namespace {

constexpr int32_t kLap = 0x1000000; // 256 track units

// A scripted finish: the cars in gRaceOrder.finishOrder up to finished, the others running at their
// positions.
class Results : public ::testing::Test {
protected:
    // The globals outlive a test, so they are zeroed before the defaults go in: 16 cars, 5 laps,
    // nobody finished, player 1 in car 0 and car n in position n + 1. A zero nFinishTime then
    // stands for a car without a time.
    void SetUp() override {
        std::memset(gDriverRecord, 0, sizeof gDriverRecord);
        ClearRaceOrder();
        std::memset(gpGameInfo, 0, sizeof(GameInfo));
        SetLapLength(kLap);
        SetPlayerCar(0, 0);
        Cars(16);
    }
    // The loop rewrites the positions of all 16 records whatever n is, so positions of a test's
    // own have to be set after its last call to this.
    void Cars(int32_t n) {
        SetRaceCars(n);
        SetRaceLaps(5);
        for (int32_t car = 0; car < 16; ++car) gDriverRecord[car].nCurrentPos = static_cast<int8_t>(car + 1);
    }
    // Appends the car at index finishedCount and then raises the count, so calls must come in
    // finishing order; the first one fills place 0.
    void Finish(int32_t car, int32_t time) {
        gDriverRecord[car].nFinishTime = time;
        SetFinishOrder(gRaceOrder.counts.finishedCount, car);
        SetFinishedCount(gRaceOrder.counts.finishedCount + 1);
    }
    // Looks the car up through the finish order, places counted from 0, so the result depends on
    // both the order and that car's record.
    static int32_t TimeAt(int32_t place) { return gDriverRecord[gRaceOrder.finishOrder[place]].nFinishTime; }
};

TEST_F(Results, UnfinishedCarsGetTimesFromPlayerOnesPace) {
    // Player 1 (car 0) finished 5 laps in 500.00 s with a 90-s best lap.
    DriverRecord& player = gDriverRecord[0];
    player.Lap = 5;
    // 90400 ms counts as 90 s, so a lap costs 9000 hundredths; keeping the fraction would make it
    // 9040 and break the sums below.
    player.nBestLapTime = 90400; // whole seconds count
    Finish(0, 50000);
    struct Case {
        int32_t laps, distance, time;
    } cases[] = {
        {3, kLap / 2, 50000 + 2 * 9000 + 4500}, // two laps down at half a lap
        {5, kLap / 4, 50000 + 6750},            // same lap, a quarter round
        {6, 0, 50000 + 9000},                   // a lap ahead counts no laps
    };
    // Each car gets the player's time, plus 9000 for each lap down, plus the part of a lap still
    // to run. Car 1 comes to 50000 + 18000 + 4500 = 72500, car 2 with three quarters left to
    // 56750, and car 3 with a whole lap left to 59000.
    for (int32_t i = 0; i < 3; ++i) {
        gDriverRecord[i + 1].Lap = static_cast<int16_t>(cases[i].laps);
        gDriverRecord[i + 1].DistRoundTrack = cases[i].distance;
    }
    Cars(4);
    ComputeRaceResults();
    // Places follow nCurrentPos; the times are sorted along the places.
    for (int32_t place = 0; place < 4; ++place) EXPECT_EQ(gRaceOrder.finishOrder[place], place);
    // Places and times are settled separately: car 1 was worked out at 72500 but holds place 1, so
    // after the sort its record carries 56750, the smallest of the three.
    EXPECT_EQ(TimeAt(1), 50000 + 6750);
    EXPECT_EQ(TimeAt(2), 50000 + 9000);
    EXPECT_EQ(TimeAt(3), 50000 + 2 * 9000 + 4500);
}

TEST_F(Results, WithoutABestLapTheOthersGetThePlayersTime) {
    // nBestLapTime is still 0 from SetUp, so there is no pace to add and car 1 gets 31234
    // unchanged.
    Finish(0, 31234);
    gDriverRecord[1].Lap = 0;
    Cars(2);
    ComputeRaceResults();
    EXPECT_EQ(TimeAt(1), 31234);
}

TEST_F(Results, AWinnerWithoutATimeGetsSixHundredSeconds) {
    // Player 1 (car 5) finished second; the winner, car 2, has no time.
    SetPlayerCar(0, 5);
    gDriverRecord[5].nBestLapTime = 0;
    SetFinishOrder(0, 2);
    // The count is set by hand so that Finish puts car 5 at place 1, behind a winner whose
    // nFinishTime is still 0.
    SetFinishedCount(1);
    Finish(5, 70000);
    Cars(3);
    // These must follow Cars(3), which has just put car 0 in position 1.
    gDriverRecord[2].nCurrentPos = 1;
    gDriverRecord[5].nCurrentPos = 2;
    gDriverRecord[0].nCurrentPos = 3;
    ComputeRaceResults();
    EXPECT_EQ(gDriverRecord[2].nBestLapTime, 60000u);
    EXPECT_EQ(gRaceOrder.finishOrder[2], 0);
    // car 0 got the player's 700.00 s; sorted: 600.00, 700.00, 700.00.
    EXPECT_EQ(TimeAt(0), 60000);
    // Car 0 gets 70000 with nothing added because the player's best lap is 0, which ties it with
    // car 5.
    EXPECT_EQ(TimeAt(1), 70000);
    EXPECT_EQ(TimeAt(2), 70000);
}

TEST_F(Results, TimesBelowTheWinnersAreRepairedFromTheirNeighbours) {
    // All five finished; the winner (place 0) has 1000; times below it are repaired in car order.
    struct Case {
        int32_t times[5];
        int32_t repaired[5];
    } cases[] = {
        // place 2 between 1200 and 1400: the average
        {{1000, 1200, 10, 1400, 1500}, {1000, 1200, 1300, 1400, 1500}},
        // places 3 and 4 below: only before (place 2 at 1300), + 3000 j
        {{1000, 1200, 1300, 5, 6}, {1000, 1200, 1300, 4300, 7300}},
    };
    for (const Case& c : cases) {
        // Finish appends, so without a fresh count the second case would land in places 5 to 9 and
        // the checks would read the first case's order.
        SetUp();
        Cars(5);
        // Cars finish in index order, so times[i] belongs to place i. The 10 becomes (1200 + 1400)
        // / 2 = 1300; the 5 and 6 have no good time after them and become 1300 + 3000 and 1300 +
        // 6000.
        for (int32_t car = 0; car < 5; ++car) Finish(car, c.times[car]);
        ComputeRaceResults();
        for (int32_t place = 0; place < 5; ++place) EXPECT_EQ(TimeAt(place), c.repaired[place]) << place;
    }
}

TEST_F(Results, AThreeCarRaceFillsThreePlacesOnly) {
    Cars(3);
    gDriverRecord[0].Lap = 3;
    gDriverRecord[0].nBestLapTime = 60000;
    Finish(0, 20000);
    // 0xEE is no car of this race. It marks the first place past the field and the sixteenth, and
    // both marks must survive. SetFinishOrder is called directly so that the finished count stays
    // at 1.
    SetFinishOrder(3, 0xEE);
    SetFinishOrder(15, 0xEE);
    gDriverRecord[3].nFinishTime = 0; // a row that does not race
    ComputeRaceResults();
    EXPECT_EQ(gRaceOrder.finishOrder[1], 1);
    EXPECT_EQ(gRaceOrder.finishOrder[2], 2);
    EXPECT_EQ(gRaceOrder.finishOrder[3], 0xEE);
    EXPECT_EQ(gRaceOrder.finishOrder[15], 0xEE);
    EXPECT_EQ(gDriverRecord[3].nFinishTime, 0);
}

TEST_F(Results, ADisqualifiedPlayerIsLastBehindInventedGaps) {
    Cars(16);
    SetPlayerCar(0, 4);
    gDriverRecord[4].nWarnings = 6;
    gDriverRecord[4].nFinishTime = 0;
    gDriverRecord[0].anQualTime[0] = 1;
    gDriverRecord[0].anQualTime[1] = 20; // the leader qualified in 80 s
    SetRaceLaps(3);
    crt::srand(7);
    ComputeRaceResults();
    // Car 4 drops from position 5 to 16 and the cars behind it move up one, so car 5 goes from 6
    // to 5.
    EXPECT_EQ(gDriverRecord[4].nCurrentPos, 16);
    EXPECT_EQ(gDriverRecord[5].nCurrentPos, 5);
    EXPECT_EQ(gRaceOrder.finishOrder[15], 4);
    EXPECT_EQ(gRaceOrder.finishOrder[4], 5);
    EXPECT_EQ(gDriverRecord[4].nFinishTime, 0);
    // S = 2.05 x 3 - 1.05 = 5; the running time starts at 3 x (80 + 1..5) x 100.
    crt::srand(7);
    // The same seed replays the draws ComputeRaceResults made, so the calls here must match its
    // order and bounds: one for the start, then one per place. 2.05 x 3 - 1.05 is 5.1, used as 5,
    // which puts the start between 24300 and 25500.
    const int32_t start = 3 * (80 + RandomOneTo(5)) * 100;
    int32_t previous = start;
    // Place 15 is left out because it holds the disqualified car, whose time stays 0. Place 0
    // already lies one gap after the start.
    for (int32_t place = 0; place < 15; ++place) {
        const int32_t time = TimeAt(place);
        EXPECT_GE(time - previous, 1) << place;
        EXPECT_LE(time - previous, 500) << place;
        // This draw must happen exactly once per place; another RandomOneTo in the loop would
        // shift all later comparisons.
        EXPECT_EQ(time - previous, RandomOneTo(500)) << place;
        previous = time;
    }
}

TEST_F(Results, ADisqualifiedPlayerInAShortFieldIsLastOfItsCars) {
    Cars(3);
    SetPlayerCar(0, 0);
    gDriverRecord[0].nWarnings = 7;
    crt::srand(1);
    ComputeRaceResults();
    // Last means the number of cars racing, 3 here, not 16; cars 1 and 2 each move up a place.
    EXPECT_EQ(gDriverRecord[0].nCurrentPos, 3);
    EXPECT_EQ(gRaceOrder.finishOrder[0], 1);
    EXPECT_EQ(gRaceOrder.finishOrder[1], 2);
    EXPECT_EQ(gRaceOrder.finishOrder[2], 0);
    EXPECT_EQ(gDriverRecord[3].nCurrentPos, 4); // not racing, not moved
}

TEST_F(Results, RepairFinishOrderReplacesTheLastOfADoubleByTheLowestMissingCar) {
    // Car 3 stands at places 3 and 7 and car 9 is missing, so the later 3 becomes 9 and the
    // earlier one stays.
    const uint8_t broken[16] = {0, 1, 2, 3, 4, 5, 6, 3, 8, 10, 11, 12, 13, 14, 15, 7};
    for (int32_t place = 0; place < 16; ++place) SetFinishOrder(place, broken[place]);
    RepairFinishOrder();
    const uint8_t repaired[16] = {0, 1, 2, 3, 4, 5, 6, 9, 8, 10, 11, 12, 13, 14, 15, 7};
    EXPECT_EQ(std::memcmp(gRaceOrder.finishOrder, repaired, 16), 0);
    // A car that does not race is replaced as well.
    Cars(4);
    // Cars 1 and 3 are missing. Working back, place 2 repeats car 2 and takes 1, then place 1
    // holds 9, outside the four cars, and takes 3. Working forward would swap the 1 and the 3.
    const uint8_t shortField[4] = {2, 9, 2, 0};
    for (int32_t place = 0; place < 4; ++place) SetFinishOrder(place, shortField[place]);
    RepairFinishOrder();
    const uint8_t fixed[4] = {2, 3, 1, 0}; // the double goes first, from the last place back
    EXPECT_EQ(std::memcmp(gRaceOrder.finishOrder, fixed, 4), 0);
}

TEST_F(Results, PointsForTheFirstTenPodiumsAndTheFlooredPenalty) {
    // Car 15 wins and car 0 comes last, so a car's place index is 15 minus its number: car 6 is
    // tenth.
    for (int32_t place = 0; place < 16; ++place) SetFinishOrder(place, 15 - place);
    struct Case {
        int32_t playerCar, penalty, before, after;
        int32_t podium; // index that grew, -1 none
    } cases[] = {
        {15, 0, 10, 25, 0}, {14, 5, 10, 17, 1}, {13, 20, 10, 10, 2}, // penalty floored at the old total
        {6, 1, 0, 0, -1},   {12, 0, 3, 11, -1},                      // 10th place gets 1, penalty 1
    };
    // Second place is worth 12, so 10 + 12 - 5 = 17; fourth is worth 8, so 3 + 8 = 11; tenth earns
    // 1 and loses it again. The penalty of 20 outweighs the points for third, and the total stays
    // at 10 instead of falling.
    for (const Case& c : cases) {
        std::memset(&gpGameInfo->ChampInfo, 0, sizeof(ChampInfo));
        SetPlayerCar(0, c.playerCar);
        gDriverRecord[c.playerCar].nPenalty = static_cast<uint8_t>(c.penalty);
        gpGameInfo->ChampInfo.anChampPoints[c.playerCar] = static_cast<int16_t>(c.before);
        AwardPoints();
        EXPECT_EQ(gpGameInfo->ChampInfo.anChampPoints[c.playerCar], c.after) << c.playerCar;
        // The podium counts follow player 1 alone: car 15 wins in every case, yet index 0 grows
        // only when the player drives it.
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(gpGameInfo->ChampInfo.byPodium[i], i == c.podium) << i;
        EXPECT_EQ(gpGameInfo->ChampInfo.anChampPoints[5], 0); // 11th place
        EXPECT_EQ(gpGameInfo->ChampInfo.anChampPoints[7], 2); // 9th place
        gDriverRecord[c.playerCar].nPenalty = 0;
    }
}

TEST_F(Results, StandingsByPointsKeepIndexOrderOnEqualPoints) {
    // Cars 1, 2 and 4 tie on 30 and keep that order behind car 15; the cars on 0 follow car 3 by
    // index.
    const int16_t points[16] = {10, 30, 30, 5, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40};
    std::memcpy(gpGameInfo->ChampInfo.anChampPoints, points, sizeof points);
    SortStandings();
    const uint8_t expected[16] = {15, 1, 2, 4, 0, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_EQ(std::memcmp(gStandings, expected, 16), 0);
    EXPECT_EQ(GetStandingsCar(3), 4);
}

TEST_F(Results, StandingValueFromTheLeadersGap) {
    struct Case {
        int16_t player, leader, second;
        int32_t playerPosition; // 0 leads, 15 last, else 5
        int32_t value;
    } cases[] = {
        {100, 100, 75, 0, 5}, {100, 100, 74, 0, 6}, {0, 60, 53, 15, 4}, {40, 60, 53, 5, 1},
        {40, 60, 52, 5, 2},   {40, 60, 41, 5, 2},   {40, 60, 40, 5, 3},
    };
    // A leading player gets 5 at a lead of 25 and 6 at 26, and a player in last place gets 4.
    // Otherwise the gap between the first two decides: 7 gives 1, 8 and 19 give 2, 20 gives 3.
    for (const Case& c : cases) {
        std::memset(&gpGameInfo->ChampInfo, 0, sizeof(ChampInfo));
        // Car 0 is player 1's; the leader and second are cars 1 and 2 unless the player leads. The
        // other cars score nothing, or a point each when the player is to be last.
        SetPlayerCar(0, 0);
        int16_t* p = gpGameInfo->ChampInfo.anChampPoints;
        // Without these points a player on 0 would tie with cars 3 to 15 and, by index order,
        // stand third instead of last.
        for (int32_t car = 3; car < 16; ++car) p[car] = c.playerPosition == 15 ? 1 : 0;
        p[0] = c.player, p[1] = c.leader, p[2] = c.second;
        // The leading player takes over the leader's points and car 1 drops to 0, which makes car
        // 2 the runner-up and leaves the gap at leader minus second.
        if (c.playerPosition == 0) p[0] = c.leader, p[1] = 0;
        SortStandings();
        // Confirms that the scripted points gave the intended standing before the value is judged.
        // Only 0 and 15 are real places here; the 5 just means neither.
        ASSERT_EQ(GetStandingsCar(0) == 0, c.playerPosition == 0);
        ASSERT_EQ(GetStandingsCar(15) == 0, c.playerPosition == 15);
        EXPECT_EQ(GetStandingValue(), c.value) << c.player << " " << c.leader << " " << c.second;
    }
}

TEST_F(Results, StageCheckAllowsSixteenShortOnlyAfterTheFirstRace) {
    struct Case {
        int16_t round;
        int32_t champRace, points, goesOn;
    } cases[] = {
        {RACE_1, 1, 4, 1},    {RACE_1, 1, 3, 0},    // target 20: 16 short passes, 17 fails
        {RACE_2, 2, 20, 1},   {RACE_2, 2, 19, 0},   // after race 2 any shortfall fails
        {RACE_1, 11, 104, 1}, {RACE_1, 11, 103, 0}, // meeting 6: target 120
        {RACE_2, 12, 120, 1}, {RACE_2, 12, 119, 0},
    };
    // The target is 20 points per meeting of two races: races 1 and 2 need 20, races 11 and 12
    // need 6 x 20 = 120. The points go to car 0 because SetUp made it player 1's.
    for (const Case& c : cases) {
        gpGameInfo->ChampInfo.nRound = c.round;
        gpGameInfo->nChampRace = c.champRace;
        gpGameInfo->ChampInfo.anChampPoints[0] = static_cast<int16_t>(c.points);
        EXPECT_EQ(CheckStage(), c.goesOn) << c.champRace << " " << c.points;
    }
}

TEST_F(Results, WinnerPlaceAndCloseFinish) {
    Cars(4);
    const uint8_t order[4] = {3, 0, 2, 1};
    for (int32_t place = 0; place < 4; ++place) SetFinishOrder(place, order[place]);
    SetPlayerCar(0, 2);
    // The winner is a car index, but the player's place counts from 1, so car 2 at index 2 is
    // third. That leaves 0 free for a player whose car is not in the order.
    EXPECT_EQ(GetWinnerCar(), 3);
    EXPECT_EQ(GetPlayerPlace(), 3);
    SetPlayerCar(0, 9);
    EXPECT_EQ(GetPlayerPlace(), 0);
    SetFinishOrder(0, 7); // not racing
    EXPECT_EQ(GetWinnerCar(), 0);
    SetWinMargin(99);
    EXPECT_EQ(IsCloseFinish(), 1);
    SetWinMargin(100);
    EXPECT_EQ(IsCloseFinish(), 0);
}

TEST(RewardCodes, ScrambleRoundTripsEveryLetter) {
    // Position i holds letter (shift + i) mod 26, so over the 26 rounds each of the nine positions
    // meets the whole alphabet, including the letters that have to wrap around to stay within A to
    // Z.
    for (int32_t shift = 0; shift < 26; ++shift) {
        char plain[10], scrambled[10], back[10];
        for (int32_t i = 0; i < 9; ++i) plain[i] = static_cast<char>('A' + (shift + i) % 26);
        plain[9] = 0;
        ScrambleCode(plain, 9, scrambled);
        for (int32_t i = 0; i < 9; ++i) {
            EXPECT_GE(scrambled[i], 'A');
            EXPECT_LE(scrambled[i], 'Z');
        }
        UnscrambleCode(scrambled, 9, back);
        EXPECT_STREQ(back, plain);
    }
    // The buffer has 4 bytes for a length of 12, so the refusal must come before any letters are
    // copied; it shows as an empty string.
    char out[4] = {'x', 'x', 'x', 'x'};
    UnscrambleCode("ABCDEFGHIJKL", 12, out); // longer than the key
    EXPECT_EQ(out[0], 0);
}

} // namespace

namespace {

// The stage screen's lines as drawn: height, text and font; each line is 0.05 high.
struct DrawnLine {
    int32_t y;
    std::string text;
    int32_t font;
    bool operator==(const DrawnLine&) const = default;
};
std::vector<DrawnLine> gDrawn;
// Stands in for the drawing routine. It returns the bottom of the line, 0.05 x 65536 rounded to
// 3277, from which the layout places what follows. The text is copied because a buffer such as
// gRewardLine is rewritten for each code.
int32_t RecordLine(int32_t y, const char* text, int32_t font) {
    gDrawn.push_back({y, text, font});
    return y + 3277;
}

// The race text of the stage lines: each line names itself, numbered ones with "%d".
const char* StageText(int32_t line) {
    switch (line) {
    case kTextStageTitle:
        return "STAGE %d";
    case kTextStageWins:
        return "WINS %d";
    case kTextStageSeconds:
        return "SECONDS %d";
    case kTextStageThirds:
        // The specifiers after the count have no arguments. Used as a printf format, this text
        // would read a missing string and write through a missing pointer, so they must come out
        // as plain characters.
        return "THIRDS %d%s%n%d";
    case kTextNoReward:
        return "NO REWARD";
    case 103:
        return "BRONZE %d";
    case 104:
        return "SILVER %d";
    case 107:
        return "GOLD %d";
    case kTextMirrorHeadline:
        return "MIRROR %d";
    case kTextCodePrefix:
        return "CODE";
    case kTextCodeSuffix1:
        return "IS YOURS";
    case kTextCodeSuffix2:
        return "OPENS ALL";
    default:
        return "";
    }
}

class StageTexts : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSubsystemHooks();
        // The registered tables are copied after the standard hooks are installed, so this test's
        // set differs from them only in the text lookup.
        hooks = PresentationTables::Registered();
        hooks.hud.GetRaceTextLine = StageText;
        hooks.Register();
        saved = *gpGameInfo;
        std::memset(gpGameInfo, 0, sizeof(GameInfo));
        gDrawn.clear();
    }
    // Later tests share the process, so the saved game info goes back and the standard hooks
    // replace StageText.
    void TearDown() override {
        *gpGameInfo = saved;
        InstallSubsystemHooks();
    }
    // The lines of the stage that ends with the race, with the podium counts.
    static std::vector<DrawnLine> Lines(int32_t race, int32_t kind, uint8_t wins, uint8_t seconds,
                                        uint8_t thirds) {
        gpGameInfo->nChampRace = race;
        gpGameInfo->nChampKind = kind;
        const uint8_t podium[3] = {wins, seconds, thirds};
        std::memcpy(gpGameInfo->ChampInfo.byPodium, podium, 3);
        gDrawn.clear();
        // This does more than emit lines: showing a code also sets the unlock fields in
        // gpGameInfo, which the unlock test reads after calling Lines.
        LayOutStageTexts(RecordLine);
        return gDrawn;
    }
    PresentationTables hooks{};
    GameInfo saved{};
};

// Heights are in 1/65536 of the screen: 3932 is 0.06 and 16384 a quarter.
std::vector<DrawnLine> Head(int32_t stage, uint8_t wins, uint8_t seconds, uint8_t thirds) {
    return {{3932, "STAGE " + std::to_string(stage), 0},
            {11796, "WINS " + std::to_string(wins), 1},
            {16384, "SECONDS " + std::to_string(seconds), 1},
            {20971, "THIRDS " + std::to_string(thirds) + "%s%n%d", 1}}; // only the first "%d" takes the count
}

std::vector<DrawnLine> With(std::vector<DrawnLine> lines, const std::vector<DrawnLine>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// The headline's height plus what RecordLine returns for it, 32768 or mid-screen. The code lines
// hang from here, so this and RecordLine's line height must change together.
constexpr int32_t kBelowHeadline = 29491 + 3277;

TEST_F(StageTexts, EachRewardLevelShowsItsCodes) {
    struct Case {
        const char* what;
        int32_t race, kind;
        uint8_t podium[3];
        std::vector<DrawnLine> lines;
    };
    // Races 7, 13, 19 and 25 close stages 1 to 4, which is (race - 1) / 6. Kind 1 is the mirrored
    // championship, with a single code and only at level 3. Code lines are 5242 apart, so the
    // second is at 3932 + 5242 = 9174.
    const Case kCases[] = {
        {"no reward", 7, 0, {1, 1, 1}, With(Head(1, 1, 1, 1), {{40960, "NO REWARD", 1}})},
        {"level 2 shows exactly two codes",
         13,
         0,
         {1, 3, 0},
         With(Head(2, 1, 3, 0), {{29491, "SILVER 2", 0},
                                 {kBelowHeadline + 3932, "- CODE HAIRPIN", 1},
                                 {kBelowHeadline + 9174, "- CHICANE IS YOURS", 1}})},
        {"level 3 of stage 1",
         7,
         0,
         {4, 0, 0},
         With(Head(1, 4, 0, 0), {{29491, "GOLD 1", 0},
                                 {kBelowHeadline + 3932, "- CODE KERBSIDE", 1},
                                 {kBelowHeadline + 9174, "- GRIDLOCK IS YOURS", 1},
                                 {kBelowHeadline + 14416, "- APEXLINE OPENS ALL", 1}})},
        {"the last stage's third code is plain",
         25,
         0,
         {4, 0, 0},
         With(Head(4, 4, 0, 0), {{29491, "GOLD 4", 0},
                                 {kBelowHeadline + 3932, "- CODE GRAVTRAP", 1},
                                 {kBelowHeadline + 9174, "- WETSLICK IS YOURS", 1},
                                 {kBelowHeadline + 14416, "- MOSSGRIT OPENS ALL", 1}})},
        {"mirrored below level 3: no headline", 13, 1, {2, 2, 0}, Head(2, 2, 2, 0)},
        {"mirrored stage 1",
         7,
         1,
         {4, 0, 0},
         With(Head(1, 4, 0, 0), {{29491, "MIRROR 1", 0}, {kBelowHeadline + 3932, "- CODE BACKWARD", 1}})},
        {"mirrored stage 3",
         19,
         1,
         {4, 0, 0},
         With(Head(3, 4, 0, 0), {{29491, "MIRROR 3", 0}, {kBelowHeadline + 3932, "- CODE MIRRORED", 1}})},
        {"mirrored stage 2",
         13,
         1,
         {4, 0, 0},
         With(Head(2, 4, 0, 0), {{29491, "MIRROR 2", 0}, {kBelowHeadline + 3932, "- CODE DRANTOVISK", 1}})},
        {"mirrored stage 4",
         25,
         1,
         {4, 0, 0},
         With(Head(4, 4, 0, 0), {{29491, "MIRROR 4", 0}, {kBelowHeadline + 3932, "- CODE QUIB", 1}})},
    };
    // Comparing whole vectors also catches an extra, missing or reordered line, not just a wrong
    // text.
    for (const Case& c : kCases)
        EXPECT_EQ(Lines(c.race, c.kind, c.podium[0], c.podium[1], c.podium[2]), c.lines) << c.what;
}

TEST_F(StageTexts, ShowingACodeUnlocksWhatItNames) {
    struct Case {
        int32_t race, kind;
        uint8_t wins, seconds;
        int32_t tracks, car8, car9;
    };
    const Case kCases[] = {
        {25, 0, 4, 0, 9, 0, 0}, // MOSSGRIT: every circuit
        {25, 0, 3, 1, 0, 0, 0}, // level 2 does not show it
        {13, 1, 4, 0, 0, 0, 1}, // DRANTOVISK
        {25, 1, 4, 0, 0, 1, 0}, // QUIB
        {7, 1, 4, 0, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        // Lines leaves these fields alone before the layout runs, so an unlock from the previous
        // case would otherwise carry over.
        gpGameInfo->nTracksUnlocked = gpGameInfo->bSpecialCar8Unlocked = gpGameInfo->bSpecialCar9Unlocked = 0;
        Lines(c.race, c.kind, c.wins, c.seconds, 0);
        EXPECT_EQ(gpGameInfo->nTracksUnlocked, c.tracks) << c.race << " " << c.kind;
        EXPECT_EQ(gpGameInfo->bSpecialCar8Unlocked, c.car8) << c.race << " " << c.kind;
        EXPECT_EQ(gpGameInfo->bSpecialCar9Unlocked, c.car9) << c.race << " " << c.kind;
    }
}

TEST_F(StageTexts, RewardLinesTakeThePrefixOrASuffix) {
    const std::pair<int32_t, const char*> kCases[] = {
        {0, "- CODE QUIB"}, {1, "- QUIB IS YOURS"}, {2, "- QUIB OPENS ALL"}};
    // Each call has to replace the line left by the one before, or the second case would still
    // contain the first code.
    for (const auto& [kind, line] : kCases) {
        AppendRewardLine("QUIB", kind);
        EXPECT_STREQ(gRewardLine, line) << kind;
    }
    // A code as long as the buffer is cut, never overrun.
    const std::string longCode(200, 'Q');
    // 200 letters plus the dash and the suffix exceed the buffer, so the line must stop at
    // kRewardLineSize - 1 characters and keep its terminator.
    AppendRewardLine(longCode.c_str(), 1);
    EXPECT_EQ(std::strlen(gRewardLine), size_t(kRewardLineSize - 1));
}

} // namespace

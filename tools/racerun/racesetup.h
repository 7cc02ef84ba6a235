// A single race as the start-race screen leaves the game state for it, and the autopilot that gives
// every local player's car back to its computer driver: shared by the race runner and the tests'
// race harness so both run the same race.
#pragma once
#include <cstdint>

struct GameInfo;
struct DriverRecord;

struct RaceRunSettings {
    int32_t nGameMode = 0; // SINGLE_RACE
    int32_t nTrack = 0;
    int32_t nLaps = 3;
    int32_t nLocalPlayers = 1;
    int32_t nSplitLayout = 0;
    int32_t nWeather = 1;
    int32_t nDetail = 3;
    int32_t nResolution = 2; // 640x480
    int32_t bNoQualify = 1;
    int32_t bAttractDemo = 0;
    int32_t bChampStartPending = 0;
    unsigned nSeed = 1;
};

// Fills info with the defaults and then the settings, and seeds the game's random numbers.
void PrepareRace(GameInfo* info, const RaceRunSettings& settings);
// Hands each local player's car that the race gave to its player back to its computer driver; run
// after every race frame.
void RunAutopilot();
// A car's time as the runner lists it, agreeing with the results page: once the results are made,
// every car's finishing time as m:ss.hh (a car still on the road has the one they reckon for it),
// but "dq" for a disqualified car and "out" for a retired one, where the page shows its marks; in a
// race left before its results, the time of a car that finished and "-" for the others.
constexpr int kRunnerTimeSize = 24;
void RunnerTimeText(char (&out)[kRunnerTimeSize], const DriverRecord& r, int results);

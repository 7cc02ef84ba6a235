// The race loader: builds everything a race needs on a freshly wiped heap, in a fixed order, and
// chooses the phase the race starts in by the game mode. RaceData is the race's own summary record.
#pragma once
#include <cstdint>

enum RaceDataState : int16_t {
    PLAY = 0,
    WATCH = 1,
    POINTS = 2,
};

// ChampInfo.nRound
enum RaceRound : int16_t {
    QUAL_1 = 1,
    RACE_1 = 2,
    QUAL_2 = 3,
    RACE_2 = 4,
    DRIVE = 5,
};

constexpr int32_t kRaceCarRows = 16;

struct RaceData {
    int16_t nState; // RaceDataState
    int16_t nRaceLaps;
    int16_t nCars; // every per-car table still has 16 rows
    int16_t bDemoRace;
    int16_t nRaceWeather; // 1 sunny, 2 cloudy, 3 rain, 4 snow, 5 storm; set by the weather choice
};

extern RaceData gRaceData;
extern int32_t gStartPeriod; // frames left of the race-start period

// Loads the race into the display mode slot found by the race frame (-1: the driver's last mode).
void LoadRace(int32_t modeSlot);

// The reset every session set-up runs.
void ResetRaceState();

void SetRaceDataState(int16_t state);
void SetRaceWeather(int16_t weather);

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

constexpr int32_t kPlayerCarRows = 8;
// The car index driven by each local player (each roster row in a link-up race), and the player row
// driving each car, -1 for a computer car. Not filled by the load yet.
extern int8_t gPlayerCar[kPlayerCarRows];
extern int8_t gCarPlayer[kRaceCarRows];
// Frames left of the race-start period; 360 at the start of a race round and in a demonstration.
extern int32_t gStartPeriod;

// Loads the race into the display mode slot found by the race frame (-1: the driver's last mode).
void LoadRace(int32_t modeSlot);

void SetRaceDataState(int16_t state);
void SetRaceWeather(int16_t weather);

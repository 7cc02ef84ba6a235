// Results, points and championship standings: when the last human has finished (or is disqualified)
// the finishing order is completed for the cars still running, their times estimated, the points of
// the first ten places given and the standings sorted; between meetings the stage check decides
// whether the championship goes on. Also the letter scrambler in which reward codes are stored.
// Finishing times are hundredths since the race start; only the first nCars places and cars race.
#pragma once
#include <cstdint>

constexpr int32_t kPointsPlaces = 10;
constexpr int32_t kDisqualifyWarnings = 6;
constexpr int32_t kDefaultWinnerTime = 60000; // 600.00 s
constexpr int32_t kCloseFinishTicks = 100;
constexpr int32_t kScrambleKeyLength = 9;

extern uint8_t gStandings[16]; // car at each championship position, 0 the leader

// Completes order and times: a normal finish by positions and estimates, a disqualified player 1
// last behind invented gaps.
void ComputeRaceResults();
// Makes the first nCars places a permutation of the racing cars.
void RepairFinishOrder();
void AwardPoints();
void SortStandings();
int32_t IsCloseFinish();
int32_t GetWinnerCar();
// Player 1's finishing place 1-16, 0 when the car is not placed.
int32_t GetPlayerPlace();
int32_t GetStandingsCar(int32_t position);
// Player 1's championship situation: 1-3 chasing a leader 0-7, 8-19 or 20+ points ahead of the second,
// 4 last, 5 leading by less than 26 points, 6 leading by more.
int32_t GetStandingValue();
void ApplyPlayer1Controls();
// 1 when the championship may go on: after the first race of a meeting 16 points short of the
// target (20 a meeting) is allowed, after the second none.
int32_t CheckStage();
// destination gets length letters and a terminating zero; nothing but the zero for a length outside
// 0-9 (the key's letters).
void ScrambleCode(const char* source, int32_t length, char* destination);
void UnscrambleCode(const char* source, int32_t length, char* destination);

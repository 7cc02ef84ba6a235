// Race control: what happens when a car crosses the line (lap counts and best laps, the qualifying
// hand-over and its three timed laps, the finish with place, time and win margin), split times,
// the wrong-way test and the order of finishing times.
#pragma once
#include <cstdint>

struct CarBody;
struct DriverRecord;

constexpr int32_t kSplitPoints = 3;
constexpr int32_t kRacePositions = 16;
constexpr int32_t kMaxLapCount = 99;
constexpr int32_t kNoWinMargin = 9999;

struct SplitEntry {
    uint32_t nClock; // race clock at the crossing, ms
    int32_t nLap;
    int32_t nCar;
};

// The counts of placed cars and of players done: a session's restart clears them (ClearFinishCounts).
struct FinishCounts {
    uint8_t finishedCount = 0; // cars placed so far in a race round
    uint8_t playersDone = 0;   // humans whose qualifying or race is over
};
// The race's finish and split times (ClearRaceOrder).
struct RaceOrder {
    FinishCounts counts;
    uint8_t finishOrder[kRacePositions]{}; // car at each finishing place
    uint8_t playerFinishPlace[8]{};        // per player row: 0 racing, else the place (1-based)
    SplitEntry splitTable[kSplitPoints][kRacePositions]{}; // by split point and position - 1
};
// The tick count and win margin, left alone by the order's clearing (ResetRaceTickCount).
struct RaceTicks {
    int32_t raceTickCount = 0; // restarted when the first car finishes
    int32_t winMargin = 0;     // ticks between the first two finishers
};
extern const RaceOrder& gRaceOrder;
extern const RaceTicks& gRaceTicks;

// Registers the line crossings and the warning's results with race progress (progress.h).
void RegisterRaceControl();
// Every race's begin: the finish, the tick count and the split times start empty.
void BeginRaceControl();
// The tick count and win margin outlive a race; a new run of the game starts them again.
void ResetRaceTickCount();
// One race tick more on the count.
void CountRaceTick();
// The counts of placed cars and of players done start again with a session.
void ClearFinishCounts();
// The cars placed so far (0-16), and the car at a finishing place 0-15 (the results fill the rest).
void SetFinishedCount(int32_t count);
void SetFinishOrder(int32_t place, int32_t car);
// The race clock of the crossing at split point 0-2 by the car at a position 0-15.
void SetSplitClock(int32_t split, int32_t position, uint32_t clock);
// A place left from the last session would keep its player from finishing this one.
void ClearPlayerFinishPlaces();
// The finish order, the players' places, the counts of placed cars and of players done and the split
// table start empty with every race.
void ClearRaceOrder();
// A car crossed the start/finish line.
void OnLapCompleted(DriverRecord* record);
// Another machine's word that the car of player row finished in time ms (a link-up race): the car's
// record takes the time, and a player not placed yet, once the race is past its running phases (its
// line crossing was never seen here), completes the lap as at the line.
void TakeRemoteFinishTime(int32_t row, int32_t car, int32_t time);
// Gives player row the finishing place (1-based) and its car, when it has one (car 0-15), the finish
// time and the place in the finish order: the cars a link-up race places for players who left.
void PlaceCarAtFinish(int32_t row, int32_t car, int32_t place, int32_t time);
// A car passed split point 0-2.
void RecordSplitTime(int32_t car, int32_t split);
void SetLapStartTime(DriverRecord* record);
// Among the first count finishing places the times are put in ascending order; the cars keep
// their places.
void SortFinishOrder(int32_t count);

// A pause moves the race's timers on by the paused span: each car's lap start, the split clocks of
// the cars' positions, the five phase timers and the race start time.
void ShiftRaceTimers(uint32_t span);
// Every race car's running lap time as it stood at that race clock.
void SetLapTimesAt(uint32_t clock);

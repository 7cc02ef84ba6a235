// The starting grid: the two session set-ups that put the cars on the track's grid slots
// (a qualifying queue rolling towards the line, or a standing start held in neutral), the computer
// cars' qualifying times and the grid order, the championship bookkeeping of every race load.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kQueueLead = 18;        // points before the line of the first car in the queue
constexpr int32_t kQueueSpacing = 7;      // points between queued cars
constexpr int32_t kRollingSpeed = 0xCCCC; // 0.8, the queue's speed

// Qualifying base times in hundredths: the spread time is the slowest class's, the base the fastest's.
extern const int16_t& gQualBaseTime;
extern const int16_t& gQualSpreadTime;
constexpr size_t kQualTimesSize = 456;   // 24 championship pairs, then 3 difficulties x 10 circuits x 3
constexpr size_t kQualSingleRace = 96;   // where the single-race pairs start
constexpr int32_t kMaxQualSeconds = 327; // so the hundredths stay 16-bit
// Where this race's {base, spread} pair lies in the item.
size_t QualifyingTimesOffset();
// Checks the item and takes this race's pair from it. Answers null, or the fault and changes nothing.
const char* ReadQualifyingBaseTimes(const void* item, size_t size);
// Reads the current item of the open configuration pack; a bad or missing item is fatal.
void LoadQualifyingBaseTimes();

// InitDriverRecord, then the record's targets from its line point (point 0), so that a session's
// first tick never aims at the targets the last session left.
void StartDriverRecord(int32_t car);
// The car at rest beside the middle of race grid slot 0-15, facing its heading.
void PlaceCarOnGrid(int32_t car, int32_t slot);
// The qualifying queue on slots 16-31 along the best line, player 1's car first.
void BuildQualifyingGrid();
// The session set-ups; the circuit is not needed by either.
void PlaceCarsForQualifying(int32_t circuit);
void SetUpStandingStart(int32_t circuit);
// The computer cars' qualifying times by class, then the grid order by time; the pole gets a point.
void ComputeQualifyingTimes();
// 1 when the second car qualified within 1.0 s of the pole.
int32_t IsPoleClose();
// Championship order and bookkeeping, round and phase, and every car on the grid by its index.
void SetRaceStartDefaults();
void HoldCarsAtStart();
// Once per hold; delays 1 gives every car a random launch delay from its driver's range.
void ReleaseCarsAtStart(int32_t delays);
// The reset both session set-ups run (the phases arm the race phase and turn the view effects on
// around them): the HUD and view layout, the race counters, car pairs,
// effects and trackside objects, and the scene marks.
void ResetRaceState();

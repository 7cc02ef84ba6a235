// The starting grid: the track's grid slots and the two session set-ups that put the cars on them
// (a qualifying queue rolling towards the line, or a standing start held in neutral), the computer
// cars' qualifying times and the grid order, the championship bookkeeping of every race load; and
// the pit line, a short list of AI-line sections leading from the pit entry line (point 0's
// left-right line) back onto the circuit.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/race/track/ailine.h"

constexpr int32_t kMinPitPoints = 4; // race progress reads points count - 4 and count - 2
constexpr int32_t kMaxPitPoints = 256;

extern AiLinePoint gPitLine[kMaxPitPoints];
extern int32_t gPitLineCount;

// Checks a PitLine item (int32 count of which the low 16 bits count, then the points) and binds it.
// Answers null, or the fault and binds nothing.
const char* ReadPitLine(const void* item, size_t size);
// As ReadPitLine; a bad item is fatal. Answers 1.
int32_t BindPitLine(const void* item, size_t size);

// 20 bytes on disk: the slot's line across the lane and the heading of a car standing on it.
struct GridSlot {
    int32_t x, z;     // 16.16
    int32_t x2, z2;   // the second point
    int16_t nHeading; // 4096 a turn
    uint8_t abyUnused[2];
};
static_assert(sizeof(GridSlot) == 20);
constexpr int32_t kGridSlots = 32;        // 0-15 the race grid, 16-31 the qualifying queue
constexpr int32_t kQualifySlot = 16;      // car b queues on slot 16 + b
constexpr int32_t kQueueLead = 18;        // points before the line of the first car in the queue
constexpr int32_t kQueueSpacing = 7;      // points between queued cars
constexpr int32_t kRollingSpeed = 0xCCCC; // 0.8, the queue's speed
constexpr int32_t kGridOffset = 0x28000;  // 2.5 beside the slot's middle
constexpr size_t kGridItemSize = sizeof(GridSlot) * kGridSlots;

extern GridSlot gGridSlots[kGridSlots];

// Checks the grid item (32 slots, no header) and copies it. The race grid's points and the places its
// cars stand must lie over the bound collision surface. Answers null, or the fault and binds nothing.
const char* ReadGridSlots(const void* item, size_t size);
// As ReadGridSlots; a bad item is fatal. Answers 1.
int32_t BindGridSlots(const void* item, size_t size);

// Qualifying base times in hundredths: the spread time is the slowest class's, the base the fastest's.
extern int16_t gQualBaseTime;
extern int16_t gQualSpreadTime;
constexpr size_t kQualTimesSize = 456;   // 24 championship pairs, then 3 difficulties x 10 circuits x 3
constexpr size_t kQualSingleRace = 96;   // where the single-race pairs start
constexpr int32_t kMaxQualSeconds = 327; // so the hundredths stay 16-bit
// Where this race's {base, spread} pair lies in the item.
size_t QualifyingTimesOffset();
// Checks the item and takes this race's pair from it. Answers null, or the fault and changes nothing.
const char* ReadQualifyingBaseTimes(const void* item, size_t size);
// Reads the current item of the open configuration pack; a bad or missing item is fatal.
void LoadQualifyingBaseTimes();

extern int32_t gChampionshipRace; // a standing start was set up in a championship
extern int32_t gCarsReleased;     // the cars have left the start hold

// result := second + d / 2 + 2.5 (-dz, dx) / L with d = first - second on the ground, L its length,
// at the second point's height; no sideways offset when L is 0.
void PointBesideSegment(int32_t* result, const int32_t* first, const int32_t* second);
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

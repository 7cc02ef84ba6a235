// The starting grid: the track's grid slots, the session set-ups that put the cars on them, the
// qualifying base times, and the pit line, a short list of AI-line sections leading from the pit
// entry line (point 0's left-right line) back onto the circuit.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/race/ailine.h"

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
constexpr int32_t kGridSlots = 32; // 0-15 the race grid, 16-31 the qualifying grid
constexpr size_t kGridItemSize = sizeof(GridSlot) * kGridSlots;

extern GridSlot gGridSlots[kGridSlots];

// Checks the grid item (32 slots) and binds it. Answers null, or the fault and binds nothing.
const char* ReadGridSlots(const void* item, size_t size);
// As ReadGridSlots; a bad item is fatal. Answers 1.
int32_t BindGridSlots(const void* item, size_t size);

// Default circuit order, championship bookkeeping, round and phase at the start of every load.
void SetRaceStartDefaults();
// Reads the qualifying base times, the current item of the open configuration pack.
void LoadQualifyingBaseTimes();
void PlaceCarsForQualifying(int32_t circuit);
void SetUpStandingStart(int32_t circuit);

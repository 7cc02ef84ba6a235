// The track's grid slots: the race grid and the qualifying queue, one pack item of the track.
#pragma once
#include <cstddef>
#include <cstdint>

// 20 bytes on disk: the slot's line across the lane and the heading of a car standing on it.
struct GridSlot {
    int32_t x, z;     // 16.16
    int32_t x2, z2;   // the second point
    int16_t nHeading; // 4096 a turn
    uint8_t abyUnused[2];
};
static_assert(sizeof(GridSlot) == 20);
constexpr int32_t kGridSlots = 32; // 0-15 the race grid, 16-31 the qualifying queue
constexpr size_t kGridItemSize = sizeof(GridSlot) * kGridSlots;

extern GridSlot gGridSlots[kGridSlots];

// Checks the grid item (32 slots, no header) and copies it. Answers null, or the fault and binds nothing.
const char* ReadGridSlots(const void* item, size_t size);
// As ReadGridSlots; a bad item is fatal. Answers 1.
int32_t BindGridSlots(const void* item, size_t size);

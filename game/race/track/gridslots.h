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
constexpr int32_t kQualifySlot = 16;     // car b queues on slot 16 + b
constexpr int32_t kGridOffset = 0x28000; // 2.5 beside the slot's middle

// Filled by the grid's load and kept until the next; the qualifying queue is placed over it.
struct GridSlotTable {
    GridSlot slots[kGridSlots]{};
};
extern const GridSlotTable& gGridSlots;

// Checks the grid item (32 slots, no header) and copies it. The race grid's points and the places its
// cars stand must lie over the bound collision surface. Answers null, or the fault and binds nothing.
const char* ReadGridSlots(const void* item, size_t size);
// As ReadGridSlots; a bad item is fatal, naming the pack. Answers 1.
int32_t BindGridSlots(const void* item, size_t size);
// The qualifying queue is placed over the loaded slots; a slot outside the table is passed over.
void SetGridSlot(int32_t slot, const GridSlot& value);

// result := second + d / 2 + 2.5 (-dz, dx) / L with d = first - second on the ground, L its length,
// at the second point's height; no sideways offset when L is 0.
void PointBesideSegment(int32_t* result, const int32_t* first, const int32_t* second);

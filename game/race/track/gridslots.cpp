/*
 * Reads the grid item into a local array, tests the race slots against the bound collision surface
 * and only then copies all 32 into the module's table, so a refused item leaves the earlier slots
 * in place. The helper that works out where a car stands also serves the test. Single slots can be
 * replaced afterwards.
 */
#include "game/race/track/gridslots.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/packs.h"
#include "game/engine/maths/fixed.h"
#include "game/race/track/surface.h"
#include "game/race/track/testing.h"
#include "platform/bytes.h"

namespace {
struct GridSlotState {
    GridSlotTable table;
    // Kept here because the reader answers a pointer to it; the next fault overwrites the text.
    char fault[120]{};
};
GridSlotState s;

// Keeps the low 32 bits, so a sum out of range wraps instead of overflowing a signed type.
int32_t Wrap(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
} // namespace
constinit const GridSlotTable& gGridSlots = s.table;

const char* ReadGridSlots(const void* item, size_t size) {
    if (!item || size < kGridItemSize) {
        std::snprintf(s.fault, sizeof s.fault, "Grid: %zu bytes hold fewer than %d slots", size, kGridSlots);
        return s.fault;
    }
    ByteReader r(item, size);
    GridSlot slots[kGridSlots];
    for (GridSlot& slot : slots) {
        r.I32(slot.x);
        r.I32(slot.z);
        r.I32(slot.x2);
        r.I32(slot.z2);
        r.I16(slot.nHeading);
        r.Bytes(slot.abyUnused, sizeof slot.abyUnused);
    }
    // A car placed off the ground never reaches the line, and its race never ends: the race grid's
    // points, and where its cars stand, must lie over the collision surface (bound before the grid).
    for (int32_t i = 0; i < kQualifySlot; ++i) {
        const GridSlot& g = slots[i];
        const int32_t first[3] = {g.x, 0, g.z}, second[3] = {g.x2, 0, g.z2};
        int32_t stand[3];
        PointBesideSegment(stand, first, second);
        for (const int32_t* point : {first, second, static_cast<const int32_t*>(stand)}) {
            // Only whether a triangle was found matters here, so its number goes into a throwaway.
            uint16_t cache = 0;
            if (FindSurfaceTriangle(point, &cache)) continue;
            std::snprintf(s.fault, sizeof s.fault, "Grid: slot %d has a point off the collision surface", i);
            return s.fault;
        }
    }
    std::memcpy(s.table.slots, slots, sizeof slots);
    return nullptr;
}

int32_t BindGridSlots(const void* item, size_t size) {
    if (const char* fault = ReadGridSlots(item, size)) RefusePackItem(fault);
    return 1;
}

void SetGridSlot(int32_t slot, const GridSlot& value) {
    if (slot >= 0 && slot < kGridSlots) s.table.slots[slot] = value;
}

void ClearGridSlots() {
    s = GridSlotState{};
}

// With first at x 4.0 and second at x 0, both at z 0, dx is 4.0 and the length 4.0: the result is
// x 2.0, z 2.5.
void PointBesideSegment(int32_t* result, const int32_t* first, const int32_t* second) {
    const int32_t dx = Wrap(int64_t{first[0]} - second[0]);
    const int32_t dz = Wrap(int64_t{first[2]} - second[2]);
    const uint32_t square = static_cast<uint32_t>(MulFixed(dx, dx)) + static_cast<uint32_t>(MulFixed(dz, dz));
    const int32_t length = FixedSqrt(square);
    int32_t sideX = 0, sideZ = 0;
    // Points too close to have a length give no direction, and the reciprocal of 0 must not be
    // taken.
    if (length != 0) {
        const int32_t inverse = ReciprocalFixed(length);
        sideX = MulFixed(MulFixed(Wrap(-int64_t{dz}), inverse), kGridOffset);
        sideZ = MulFixed(MulFixed(dx, inverse), kGridOffset);
    }
    result[0] = Wrap(int64_t{second[0]} + (dx >> 1) + sideX);
    result[1] = second[1];
    result[2] = Wrap(int64_t{second[2]} + (dz >> 1) + sideZ);
}

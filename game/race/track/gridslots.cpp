#include "game/race/track/gridslots.h"

#include <cstdio>

#include "game/engine/core/cleanup.h"
#include "platform/bytes.h"

GridSlot gGridSlots[kGridSlots];

namespace {
char gFault[120];
} // namespace

const char* ReadGridSlots(const void* item, size_t size) {
    if (!item || size < kGridItemSize) {
        std::snprintf(gFault, sizeof gFault, "Grid: %zu bytes hold fewer than %d slots", size, kGridSlots);
        return gFault;
    }
    ByteReader r(item, size);
    for (GridSlot& slot : gGridSlots) {
        r.I32(slot.x);
        r.I32(slot.z);
        r.I32(slot.x2);
        r.I32(slot.z2);
        r.I16(slot.nHeading);
        r.Bytes(slot.abyUnused, sizeof slot.abyUnused);
    }
    return nullptr;
}

int32_t BindGridSlots(const void* item, size_t size) {
    if (const char* fault = ReadGridSlots(item, size)) ReportFatal(fault);
    return 1;
}

#include "game/race/grid.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "platform/bytes.h"

AiLinePoint gPitLine[kMaxPitPoints];
int32_t gPitLineCount;

namespace {
char gFault[120];
} // namespace

const char* ReadPitLine(const void* item, size_t size) {
    ByteReader r(item, size);
    uint32_t stored;
    if (!r.U32(stored)) return "Pit line: no point count";
    const int32_t count = int32_t(stored & 0xFFFF);
    if (count < kMinPitPoints || count > kMaxPitPoints) {
        std::snprintf(gFault, sizeof gFault, "Pit line: %d points (%d to %d allowed)", count, kMinPitPoints,
                      kMaxPitPoints);
        return gFault;
    }
    if (!r.has(kAiLinePointSize * size_t(count))) {
        std::snprintf(gFault, sizeof gFault, "Pit line: %d points run past the item of %zu bytes", count,
                      size);
        return gFault;
    }
    for (int32_t i = 0; i < count; ++i) ReadAiLinePoint(r, gPitLine[i]);
    std::memset(gPitLine + count, 0, sizeof(AiLinePoint) * size_t(kMaxPitPoints - count));
    gPitLineCount = count;
    return nullptr;
}

int32_t BindPitLine(const void* item, size_t size) {
    if (const char* fault = ReadPitLine(item, size)) ReportFatal(fault);
    return 1;
}

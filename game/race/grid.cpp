#include "game/race/grid.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/packs.h"
#include "game/race/carload.h"
#include "game/race/raceframe.h"
#include "game/race/raceload.h"
#include "platform/bytes.h"

GridSlot gGridSlots[kGridSlots];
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

// Not built yet: the circuit order, the championship bookkeeping and the grid positions stay as
// they are; only the round and the phase take their defaults.
void SetRaceStartDefaults() {
    GameInfo* info = gpGameInfo;
    info->ChampInfo.nRound = DRIVE;
    info->ChampInfo.nState = RACE_ON;
}

// Not built yet: the times are not read; their item is passed over so the texts after it stay in place.
void LoadQualifyingBaseTimes() {
    SkipPackEntry();
}

// Not built yet: no qualifying queue, driver records or retirements; every car is set up on its slot.
void PlaceCarsForQualifying(int32_t) {
    for (int32_t car = 0; car < gRaceData.nCars && car < kRaceCarSlots; ++car) SetUpCar(car);
    ResetRaceState();
}

// Not built yet: no grid order or driver records; every car is set up on its slot.
void SetUpStandingStart(int32_t) {
    for (int32_t car = 0; car < gRaceData.nCars && car < kRaceCarSlots; ++car) SetUpCar(car);
    ResetRaceState();
}

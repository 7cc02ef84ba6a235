/*
 * Reads the computer drivers' item of the configuration pack into one loaded state, which other
 * code sees through the const gAiBin. LoadAiBin picks a block from the game mode, has ReadAiBin
 * check and store the item, then lets CopyPlayerNames write over the names. ReadAiBin parses into
 * locals and commits only after its last check, so a refused item leaves the earlier state whole.
 * The race's weather must be set before the load, since it decides the grip and the speed bias.
 */
#include "game/race/track/aibin.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/packs.h"
#include "game/race/state/racestate.h"
#include "game/race/track/testing.h"
#include "platform/bytes.h"

namespace {

constexpr int32_t kPlayerNamesCheat = 11;

struct AiBinState {
    AiBinLoad load;
    char fault[120]{};
};
AiBinState s;

// Formats into the one static buffer, cut to 119 characters; the pointer stays valid, but the next
// fault overwrites its text.
__attribute__((format(printf, 1, 2))) const char* Fault(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s.fault, sizeof s.fault, format, args);
    va_end(args);
    return s.fault;
}

// The stored length's low byte, signed: negative counts as none.
int32_t TableLength(uint32_t stored) {
    // A stored 0x164 gives 0x64, so 100 values; 0xC8 is -56 as a signed byte and gives 0. The
    // result can reach 127, more than the 100 a table keeps.
    const int32_t n = static_cast<int8_t>(stored & 0xFF);
    return n < 0 ? 0 : n;
}

void ReadEntry(ByteReader& r, AiDriverEntry& e) {
    r.Bytes(e.szName, sizeof e.szName);
    r.U8(e.byTeam);
    r.U8(e.byReserved);
    r.U8(e.byClass);
    r.U8(e.byDecisionInterval);
    r.U8(e.byLaunchRange);
    r.U8(e.byPlusPicks);
    r.U8(e.byMinusPicks);
    r.U8(e.byBestOffsetPicks);
    r.U8(e.byOverOffsetPicks);
    r.Bytes(e.abyReserved, sizeof e.abyReserved);
    r.I32(e.nThrottle);
    r.I32(e.nOvertakeBias);
    r.I32(e.nRedBias);
}

} // namespace
constinit const AiBinLoad& gAiBin = s.load;

int32_t ChooseAiBinBlock() {
    const GameInfo* info = gpGameInfo;
    switch (info->nGameMode) {
    case SINGLE_RACE:
        return 24 + info->nDifficulty;
    case CHAMPIONSHIP:
        return info->nChampRace;
    default:
        return 26;
    }
}

const char* ReadAiBin(const void* item, size_t size, int32_t block, int32_t weather) {
    // The minimum reaches to the end of the three table lengths, so no read before the pick tables
    // can run short; from there on each value is checked.
    if (!item || size < kAiBinTables)
        return Fault("AIBIN.DAT: %zu bytes, at least %zu needed", size, kAiBinTables);
    ByteReader r(item, size);

    char names[kTeamNames][kTeamNameSize];
    r.Seek(kAiBinTeamNames);
    r.Bytes(names, sizeof names);
    for (auto& name : names) name[kTeamNameSize - 1] = 0; // a name runs to its slot's end at most

    int32_t wet[5]; // wet bias, storm bias, wet grip, storm grip, dry grip
    for (int32_t& v : wet) r.I32(v);

    const bool loadDrivers = block >= 0 && block < kAiBlocks;
    AiDriverEntry drivers[kAiBlockDrivers];
    if (loadDrivers) {
        r.Seek(kAiBinBlocks + kAiBinBlockSize * size_t(block));
        for (int32_t i = 0; i < kAiBlockDrivers; ++i) {
            AiDriverEntry& e = drivers[i];
            ReadEntry(r, e);
            e.szName[kDriverNameSize - 1] = 0;
            if (e.byTeam >= kTeamNames)
                return Fault("AIBIN.DAT: driver %d of block %d has team %d", i, block, e.byTeam);
            if (e.byClass > kAiClassMax)
                return Fault("AIBIN.DAT: driver %d of block %d has class %d", i, block, e.byClass);
            if (e.byLaunchRange == 0) e.byLaunchRange = 1;
        }
    }

    r.Seek(kAiBinTableLengths);
    uint32_t stored[3];
    for (uint32_t& v : stored) r.U32(v);
    const int32_t lengths[3] = {TableLength(stored[0]), TableLength(stored[1]), TableLength(stored[2])};
    // Zeroed, so the slots past a short table's length are committed as 0 and keep nothing of an
    // earlier load.
    int16_t tables[3][kPickTableMax] = {};
    for (int32_t t = 0; t < 3; ++t) {
        // The file's lengths place the tables; no more than a table holds is kept.
        for (int32_t i = 0; i < lengths[t]; ++i) {
            int16_t v = 0;
            if (!r.I16(v))
                return Fault("AIBIN.DAT: pick table %d of %d values runs past the item of %d bytes", t,
                             lengths[t], int32_t(size));
            if (i < kPickTableMax) tables[t][i] = v;
        }
    }

    std::memcpy(s.load.teamNames, names, sizeof names);
    switch (weather) {
    case 3: // rain
    case 4: // snow
        s.load.speedBias = wet[0];
        s.load.grip = wet[2];
        break;
    case 5: // storm
        s.load.speedBias = wet[1];
        s.load.grip = wet[3];
        break;
    default:
        s.load.speedBias = 0;
        s.load.grip = wet[4];
        break;
    }
    // A block outside 0 to 26 keeps the previous load's drivers, while team names, weather values
    // and tables are still replaced.
    if (loadDrivers) std::memcpy(s.load.drivers, drivers, sizeof drivers);
    int32_t* counts[3] = {&s.load.minusCount, &s.load.plusCount, &s.load.offsetCount};
    int16_t* targets[3] = {s.load.minusTable, s.load.plusTable, s.load.offsetTable};
    for (int32_t t = 0; t < 3; ++t) {
        *counts[t] = lengths[t] < kPickTableMax ? lengths[t] : kPickTableMax;
        std::memcpy(targets[t], tables[t], sizeof tables[t]);
    }
    return nullptr;
}

void LoadAiBin() {
    // A null item goes in with size 0 and comes back as the too-short fault, so both failures end
    // in RefusePackItem.
    const void* item = NextPackEntry();
    if (const char* fault =
            ReadAiBin(item, item ? GetPackEntrySize() : 0, ChooseAiBinBlock(), gRace.raceData.nRaceWeather))
        RefusePackItem(fault);
    CopyPlayerNames();
}

// Names go by a count of the cars that have a player, not by the row in carPlayer: with players in
// cars 3 and 7, car 3 takes name 0 and car 7 name 1, whatever their rows.
void CopyPlayerNames() {
    const GameInfo* info = gpGameInfo;
    if (!info->abCheat[kPlayerNamesCheat]) return;
    int32_t next = 0;
    for (int32_t car = 0; car < kAiBlockDrivers && next < kPlayerRows; ++car) {
        if (gRace.carPlayer[car] == -1) continue;
        char* name = s.load.drivers[car].szName;
        // At most 10 characters go into the 16 cleared bytes, so the name keeps a terminator.
        std::memset(name, 0, kDriverNameSize);
        std::memcpy(name, info->aszPlayerName[next], strnlen(info->aszPlayerName[next], kTeamNameSize));
        next++;
    }
}

// Has to follow the load, which writes the weather's grip to the same field.
void SetAiGrip(int32_t grip) {
    s.load.grip = grip;
}

void NameAiDriver(int32_t car, const char* name) {
    if (car < 0 || car >= kAiBlockDrivers) return;
    AiDriverEntry& entry = s.load.drivers[car];
    // The precision also bounds the read, so a name may fill its slot without a terminator; null
    // gives an empty name.
    std::snprintf(entry.szName, sizeof entry.szName, "%.*s",
                  static_cast<int>(sizeof gpGameInfo->aszPlayerName[0]), name ? name : "");
}

// The entry is stored as given: the name's terminator and the ranges that ReadAiBin enforces are
// the caller's to keep.
void SetAiDriver(int32_t car, const AiDriverEntry& entry) {
    if (car >= 0 && car < kAiBlockDrivers) s.load.drivers[car] = entry;
}

void ClearAiDrivers() {
    for (AiDriverEntry& entry : s.load.drivers) entry = AiDriverEntry{};
}

void SetAiSpeedBias(int32_t bias) {
    s.load.speedBias = bias;
}

// Changes the count alone, held to 0 to 100 (250 becomes 100); the values in the table stay.
void SetOffsetTableLength(int32_t length) {
    s.load.offsetCount = length < 0 ? 0 : length > kPickTableMax ? kPickTableMax : length;
}

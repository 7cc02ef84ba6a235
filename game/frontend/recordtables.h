// The record tables' default rows: the best lap of each circuit and the nine best championship
// results, as a fresh configuration shows them. The race writes new records into the tables; the
// engine resets them through the reset this module registers. A record's time as every page shows it.
#pragma once

#include "game/engine/core/gameinfo.h"

extern const LapRecordEntry gDefaultLapRecords[kLapRecordCount];
extern const HighScoreEntry gDefaultHighScores[kHighScoreCount];

// Room for any lap time FormatLapTime writes, whatever the entry's fields hold.
constexpr int kLapTimeTextSize = 16;
// "m:ss.hh": minutes mod 10, then seconds and milliseconds to hundredths, as the tables show them.
void FormatLapTime(char* buffer, const LapRecordEntry* entry);

// bNewLapRecord := 0; the default rows over both tables.
void ResetRecordTables(GameInfo* info);
// Hands ResetRecordTables to the game-state record's defaults; once at start-up.
void RegisterRecordTables();

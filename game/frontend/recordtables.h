// The record tables' default rows: the best lap of each circuit and the nine best championship
// results, as a fresh configuration shows them. The race writes new records into the tables; the
// engine resets them through the reset this module registers.
#pragma once

#include "game/engine/core/gameinfo.h"

extern const LapRecordEntry gDefaultLapRecords[kLapRecordCount];
extern const HighScoreEntry gDefaultHighScores[kHighScoreCount];

// bNewLapRecord := 0; the default rows over both tables.
void ResetRecordTables(GameInfo* info);
// Hands ResetRecordTables to the game-state record's defaults; once at start-up.
void RegisterRecordTables();

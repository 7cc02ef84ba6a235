/*
 * Holds the rows that a cleared record table starts from, lays them over the tables in the game
 * state, and turns one lap entry into text. RegisterRecordTables only hands the reset over as a
 * callback, so the defaults reach GameInfo when that callback is run, not at registration.
 */
#include "game/frontend/recordtables.h"

#include <cstdio>
#include <cstring>

// Every circuit 9:59.990 with an empty code.
const LapRecordEntry gDefaultLapRecords[kLapRecordCount] = {
    {9, 59, 990, "KELM", 0, ""},     {9, 59, 990, "ORV", 1, ""},   {9, 59, 990, "BASK", 2, ""},
    {9, 59, 990, "WYNDE", 3, ""},    {9, 59, 990, "ZUV", 4, ""},   {9, 59, 990, "IXA", 5, ""},
    {9, 59, 990, "GORR", 6, ""},     {9, 59, 990, "HOLSK", 7, ""}, {9, 59, 990, "VEDE", 0, ""},
    {9, 59, 990, "QUASTMER", 1, ""},
};

const HighScoreEntry gDefaultHighScores[kHighScoreCount] = {
    {"DORMAND", 225, 24, 0x6F}, {"HOLSK", 225, 23, 0x1B}, {"ORV", 171, 18, 0x0A},
    {"VEDE", 144, 15, 0x06},    {"KELM", 114, 12, 0x02},  {"GORR", 83, 9, 0x02},
    {"WYNDE", 62, 7, 0x01},     {"IXA", 30, 4, 0x00},     {"BASK", 6, 2, 0x00},
};

// Integer division cuts the hundredths instead of rounding them, and the minutes lose their tens:
// 12 min 5 s 678 ms comes out as "2:05.67".
void FormatLapTime(char* buffer, const LapRecordEntry* entry) {
    // Each field is reduced to one digit (a sign at most beside it), so the text always fits.
    std::snprintf(buffer, kLapTimeTextSize, "%d:%d%d.%d%d", entry->nMinutes % 10, entry->nSeconds / 10 % 10,
                  entry->nSeconds % 10, entry->nMilliseconds / 100 % 10, entry->nMilliseconds % 100 / 10);
}

void ResetRecordTables(GameInfo* info) {
    info->bNewLapRecord = 0;
    std::memcpy(info->aLapRecords, gDefaultLapRecords, sizeof info->aLapRecords);
    std::memcpy(info->aHighScores, gDefaultHighScores, sizeof info->aHighScores);
}

void RegisterRecordTables() {
    SetRecordTablesReset(ResetRecordTables);
}

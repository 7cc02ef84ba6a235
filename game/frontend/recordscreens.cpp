#include "game/frontend/recordscreens.h"

#include <cstdio>

void FormatLapTime(char* buffer, const LapRecordEntry* entry) {
    // Each field is reduced to one digit (a sign at most beside it), so the text always fits.
    std::snprintf(buffer, kLapTimeTextSize, "%d:%d%d.%d%d", entry->nMinutes % 10, entry->nSeconds / 10 % 10,
                  entry->nSeconds % 10, entry->nMilliseconds / 100 % 10, entry->nMilliseconds % 100 / 10);
}

#include "game/race/records.h"

// Not built yet: no lap record is kept.
void UpdateLapRecord(int32_t) {}

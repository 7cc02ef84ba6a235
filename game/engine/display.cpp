#include "game/engine/display.h"

#include "game/engine/cleanup.h"

int32_t gDisplayCleanupLevel;

// Least form: no display is opened yet, so there is no cooperative level to set. Level 0 belongs to
// the heap: a leave without an open display unwinds nothing.
void LeaveExclusiveMode() {
    if (gDisplayCleanupLevel > 0) UnwindCleanups(gDisplayCleanupLevel);
    gDisplayCleanupLevel = 0;
}

// Least form: no surfaces exist yet, so none can be lost.
void RestoreLostSurfaces() {}

// The display device: the DirectDraw objects, the exclusive display mode and its surfaces.
#pragma once
#include <cstdint>

// The clean-up level of the display's release; 0 while the display is not open.
extern int32_t gDisplayCleanupLevel;

// Back to the normal cooperative level; unwinds the clean-up stack down to the display's release.
void LeaveExclusiveMode();
void RestoreLostSurfaces();

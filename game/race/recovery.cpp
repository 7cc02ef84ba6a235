#include "game/race/recovery.h"

// Not built yet: no car is ever captured, so none is stuck.
void ClearWallStuckFlags() {}

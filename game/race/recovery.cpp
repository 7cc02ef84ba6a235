#include "game/race/recovery.h"

WallContactState gWallContactState[16];

// Not built yet: no car is ever captured, so none is stuck.
void ClearWallStuckFlags() {}
int32_t CaptureBehindBoundary(const BarrierSegment*) {
    return 0;
}
void FreeStuckCar() {}

#include "game/presentation/debris.h"

namespace {

int32_t gFlyingPartCount;

} // namespace

// No part is thrown and no shard flies; the live count is the one set, every part
// of it lying still with no time left.
void DetachCarPart(int32_t panelSlot, CarBody*) {}
void ShatterTrackObject(void*, int32_t pushX, int32_t pushY, int32_t pushZ) {}
int32_t GetFlyingPartCount() {
    return gFlyingPartCount;
}
int32_t GetFlyingPartRest(int32_t i, int32_t* resting, int32_t* restTimer) {
    if (i < 0 || i >= gFlyingPartCount) return 0;
    if (resting) *resting = 1;
    if (restTimer) *restTimer = 0;
    return 1;
}
void SetFlyingPartCount(int32_t count) {
    gFlyingPartCount = count < 0 ? 0 : count > kFlyingParts ? kFlyingParts : count;
}

// No spark or shard is made, so there is nothing to hand over.
void ExportSparks() {}
void ExportDebrisShards() {}

#include "game/race/carsetup.h"

#include "game/engine/render/scene.h"
#include "game/race/carload.h"
#include "game/race/surface.h"

namespace {
int32_t gGearboxMode[kRaceCarSlots];
} // namespace

// Not built yet: the car has no body or drivetrain; its root only stands on the ground under its
// grid position, so the scene shows the grid.
void SetUpCarPhysics(int32_t, const CarNodes& nodes, int32_t, const int32_t* position, int16_t) {
    if (!nodes.pRoot) return;
    int32_t at[3] = {position[0], 0, position[2]};
    uint16_t cache = 0;
    int32_t normal[3];
    uint16_t code;
    at[1] = SurfaceHeightAt(at, normal, &code, &cache);
    SetNodePosition(nodes.pRoot, at);
}

// Not built yet: there are no drivetrain rows to walk.
void ResetDrivetrainList() {}

void SetCarGearboxMode(int32_t car, int32_t mode) {
    if (car >= 0 && car < kRaceCarSlots) gGearboxMode[car] = mode;
}
int32_t GetCarGearboxMode(int32_t car) {
    return car >= 0 && car < kRaceCarSlots ? gGearboxMode[car] : 0;
}

/*
 * Keeps a 16.16 copy of the forward axis of up to four views for other code to read, while the
 * sky, sun and flare calls answer nothing and KeepSkyOnCamera returns early because GetSkyNode
 * gives null.
 */
#include "game/presentation/sky.h"

#include <cmath>

#include "game/engine/core/packs.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"

// There is no sky model (its item is passed over), sun or flare.
namespace {
int32_t gCameraDirection[4][3];
} // namespace

void LoadSkyDome() {
    // Reading past the item keeps the pack in step, so the next reader gets its own entry.
    SkipPackEntry();
    for (auto& row : gCameraDirection) row[0] = row[1] = row[2] = 0;
}
void ResetFlareColour() {}
SceneNode* GetSkyNode() {
    return nullptr;
}

int32_t gSunWorldPoint[3];

int32_t IsSunOnScreen(const Rect16*) {
    return 0;
}
void DrawLensFlare(const Rect16*) {}
void KeepSkyOnCamera(SceneNode* camera, int32_t) {
    SceneNode* sky = GetSkyNode();
    if (!sky || !camera) return;
    const int32_t at[3] = {static_cast<int32_t>(camera->WorldMatrix[12] * 65536.0f),
                           static_cast<int32_t>(camera->WorldMatrix[13] * 65536.0f),
                           static_cast<int32_t>(camera->WorldMatrix[14] * 65536.0f)};
    SetNodePosition(sky, at);
}

namespace {
int32_t RoundToFixed(float v) {
    const double fixed = std::round(static_cast<double>(v) * 65536.0);
    // The negated test also catches NaN, and both limits are applied before the cast, which is
    // undefined out of range; 0.5 gives 32768.
    if (!(fixed > -2147483648.0)) return INT32_MIN;
    return fixed >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(fixed);
}
} // namespace

void StoreCameraDirection(SceneNode* camera, int32_t viewIndex) {
    if (!camera || viewIndex < 0 || viewIndex >= 4) return;
    for (int32_t i = 0; i < 3; i++) gCameraDirection[viewIndex][i] = RoundToFixed(camera->WorldMatrix[8 + i]);
}

const int32_t* GetCameraDirection(int32_t player) {
    return gCameraDirection[player >= 0 && player < 4 ? player : 0];
}

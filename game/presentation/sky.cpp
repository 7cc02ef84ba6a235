#include "game/presentation/sky.h"

#include "game/engine/core/packs.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"

// There is no sky model (its item is passed over), sun or flare.
void LoadSkyDome() {
    SkipPackEntry();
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
void StoreCameraDirection(SceneNode*, int32_t) {}

#include "game/presentation/cameras/racescene.h"

#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"

namespace {
SceneNode* gRaceSceneRoot;
} // namespace

SceneNode* GetRaceSceneRoot() {
    // The track loader makes the race's scene root; before it has, the presentation makes its own.
    if (!gRaceSceneRoot) gRaceSceneRoot = GetSceneRoot();
    if (!gRaceSceneRoot && gpRender3DState && gpRender3DState->pDevice2) gRaceSceneRoot = CreateSceneRoot();
    return gRaceSceneRoot;
}

SceneNode* PeekRaceSceneRoot() {
    return gRaceSceneRoot;
}

void ForgetRaceSceneRoot() {
    gRaceSceneRoot = nullptr;
}

#include "game/presentation/cameras/racescene.h"

#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"

namespace {
// The race scene's root, which goes with the track's scene.
struct RaceSceneRoot {
    SceneNode* root = nullptr;
};
RaceSceneRoot sScene;
} // namespace

SceneNode* GetRaceSceneRoot() {
    // The track loader makes the race's scene root; before it has, the presentation makes its own.
    if (!sScene.root) sScene.root = GetSceneRoot();
    if (!sScene.root && gpRender3DState && gpRender3DState->pDevice2) sScene.root = CreateSceneRoot();
    return sScene.root;
}

SceneNode* PeekRaceSceneRoot() {
    return sScene.root;
}

void ForgetRaceSceneRoot() {
    sScene = RaceSceneRoot{};
}

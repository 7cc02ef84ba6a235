#include "game/presentation/sky.h"

#include "game/engine/core/packs.h"

// Not built yet: there is no sky model (its item is passed over), sun or flare.
void LoadSkyDome() {
    SkipPackEntry();
}
void ResetFlareColour() {}
SceneNode* GetSkyNode() {
    return nullptr;
}

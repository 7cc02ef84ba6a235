#include "game/presentation/sky.h"

#include "game/engine/core/packs.h"
#include "game/presentation/calllog.h"

// There is no sky model (its item is passed over), sun or flare.
void LoadSkyDome() {
    NotePresentationCall("LoadSkyDome");
    SkipPackEntry();
}
void ResetFlareColour() {
    NotePresentationCall("ResetFlareColour");
}
SceneNode* GetSkyNode() {
    return nullptr;
}

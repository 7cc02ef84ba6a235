#include "game/presentation/sky.h"

#include "game/presentation/calllog.h"

// Not built yet: there is no sky model, sun or flare.
void LoadSkyDome() {
    NotePresentationCall("LoadSkyDome");
}
void ResetFlareColour() {
    NotePresentationCall("ResetFlareColour");
}
SceneNode* GetSkyNode() {
    return nullptr;
}

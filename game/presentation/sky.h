// Sky dome, sun and lens flare.
#pragma once
#include <cstdint>

struct SceneNode;

void LoadSkyDome();
void ResetFlareColour();
// The sky dome's node, which follows the camera of each view; null without a sky.
SceneNode* GetSkyNode();

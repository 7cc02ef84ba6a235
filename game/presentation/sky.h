// Sky dome, sun and lens flare.
#pragma once
#include <cstdint>

struct SceneNode;
struct Rect16;

void LoadSkyDome();
void ResetFlareColour();
// The sky dome's node, which follows the camera of each view; null without a sky.
SceneNode* GetSkyNode();

// The sun's world point (16.16) that the lens flare is projected from.
extern int32_t gSunWorldPoint[3];
// The sun's screen point lies inside the flare rectangle; without a sun, never.
int32_t IsSunOnScreen(const Rect16* flareRect);
void DrawLensFlare(const Rect16* flareRect);
// The dome follows each view's camera.
void KeepSkyOnCamera(SceneNode* camera, int32_t viewIndex);
// Each view's camera direction, which the sun's glare and the sound listener read: the camera's
// world forward axis in 16.16.
void StoreCameraDirection(SceneNode* camera, int32_t viewIndex);
// The direction stored for the player's view (zero before the first one; player outside 0-3: 0's).
const int32_t* GetCameraDirection(int32_t player);

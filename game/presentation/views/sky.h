// Sky dome, sun and lens flare: the sky model that stays centred on each view's camera (with a
// storm's lit sky shown during lightning), and on sunny races the
// sun test and the seven flare sprites strung from the sun through the middle of the view.
#pragma once
#include <cstdint>

struct SceneNode;
struct Rect16;
struct TextureEntry;

constexpr int32_t kFlareSprites = 7; // two near, five far

struct SkyDome {
    SceneNode* pNode;
    SceneNode* pNormal; // a storm's normal sky: the node's first child
    SceneNode* pLit;    // and its next sibling, the lit sky
    int32_t bLightningSky;
    int32_t nDrop; // 16.16 below the camera
    float fDrop;
};

struct SunFlare {
    int32_t anScreen[2]; // the sun's screen point of this frame
    int32_t anWork[2];
};

// Forgets the last race's sky; with the race scene's reset.
void ResetSkyDome();
// From the horizon pack, positioned on the chosen sky model.
void LoadSkyDome();
void ResetFlareColour();
// The sky dome's node, which follows the camera of each view; null without a sky.
SceneNode* GetSkyNode();
const SkyDome& GetSkyDome();
const SunFlare& GetSunFlare();
// The drop of the dome below the camera on the circuit, 16.16.
int32_t GetSkyDrop(int32_t circuit);

// The race frame's projection of the sun, whole pixels.
void SetSunScreenPoint(const int32_t* screen);
// A part of the sun's sprite lies inside the rectangle; without a sun, never. The sun is not drawn.
int32_t IsSunOnScreen(const Rect16* clip);
void DrawLensFlare(const Rect16* clip);
// The texture's sprite centred on (x, y), cut to the rectangle; flag 1 keeps the top list from
// drawing it. Answers 1 when some of it lies inside.
int32_t QueueFlareSprite(TextureEntry* texture, int32_t x, int32_t y, const Rect16* clip, int32_t flag);
// The dome follows each view's camera.
void KeepSkyOnCamera(SceneNode* camera, int32_t player);
// A storm's lit sky shows while player 0's lightning flash is bright.
void UpdateStormSky(int32_t player);

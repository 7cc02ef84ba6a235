// Lights: the scene's 16 Direct3D lights, each made from a 16.16 colour and position, added to the
// renderer's viewport and wrapped in a light node of the scene graph; and the ambient light.
#pragma once
#include <cstdint>

#include "platform/d3d.h"

struct SceneNode;

constexpr int32_t kLightSlots = 16;

struct LightSlot {
    IDirect3DLight* pLight;
    D3DLIGHT Desc; // the description last given to the light
    int32_t bOn;
    int32_t nRed, nGreen, nBlue; // 16.16, as given
};

// The device's lights; ReleaseAllLights empties the table one by one. The direction of the last directional
// light is kept.
struct LightTable {
    LightSlot* slots[kLightSlots]{};
    int32_t count = 0;
    float direction[3]{}; // from the origin toward light slot 0, kept when that slot is made
};
extern const LightTable& gLightTable;

constexpr int32_t LIGHT_POINT = 0;
constexpr int32_t LIGHT_SPOT = 1;
constexpr int32_t LIGHT_DIRECTIONAL = 2;
constexpr int32_t LIGHT_PARALLEL_POINT = 3;

// A new NODE_LIGHT node under parent carrying a new slot, or null when all 16 slots are in use.
// Colour and position are 16.16; the light shines from the position toward the origin.
SceneNode* CreateLightNode(int32_t type, int32_t red, int32_t green, int32_t blue, const int32_t* position,
                           const int16_t* angles, SceneNode* parent);
// Empties every entry holding the slot; when one did, takes the light out of the viewport, releases
// it, frees the slot and counts it out. Null and slots not in the table are ignored.
void ReleaseLight(const LightSlot* slot);
void SetLightColour(SceneNode* node, int32_t red, int32_t green, int32_t blue);
void SwitchLight(SceneNode* node, int32_t on);
// rgba: red, green, blue, alpha bytes; kept in the renderer's state for the own vertex lighting.
void SetAmbientLight(const uint8_t* rgba);
// The colour slot 0 shows for now (the device's, not the 16.16 colour kept); nothing without slot 0.
void TintFirstLight(float red, float green, float blue);
// Gives the slot's description to its light again; skipped while the slot has no light.
void GiveLightDescription(LightSlot* slot);
// A slot of the caller's own in the table (null empties it), not counted and never released here: for
// the vertex pipeline's tests and bench, which light meshes without a device.
void SetLightSlot(int32_t index, LightSlot* slot);
// The direction the own vertex lighting takes for slot 0, three floats.
void SetLightDirection(const float* direction);
// Every slot released (with the scene).
void ReleaseAllLights();

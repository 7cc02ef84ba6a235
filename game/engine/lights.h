// Light slots: the 16 lights of the scene, each wrapped in a light node.
// Least form: the slot record, its table and its release; creating lights comes with the Direct3D
// set-up.
#pragma once
#include <cstdint>

#include "platform/d3d.h"

constexpr int32_t kLightSlots = 16;

struct LightSlot {
    IDirect3DLight* pLight;
    D3DLIGHT Desc; // the description last given to the light
    int32_t bOn;
    int32_t nRed, nGreen, nBlue; // 16.16, as given
};

extern LightSlot* gLights[kLightSlots];
extern int32_t gLightCount;

// Empties every entry holding the slot; when one did, releases the light, frees the slot and counts
// it out. Null and slots not in the table are ignored.
void ReleaseLight(LightSlot* slot);
// Gives the slot's description to its light again; skipped while the slot has no light.
void GiveLightDescription(LightSlot* slot);

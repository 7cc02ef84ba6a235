// Light slots: the 16 lights of the scene, each wrapped in a light node.
// Least form: the slot record, its table and its release; creating lights comes with the Direct3D
// set-up.
#pragma once
#include <cstdint>

struct IDirect3DLight;

constexpr int32_t kLightSlots = 16;
constexpr uint32_t kLightPoint = 1; // the description's type of a point light

// The 76-byte light description handed to the light.
struct LightDescription {
    uint32_t dwSize;
    uint32_t dltType;
    float dcvColor[4];
    float dvPosition[3];
    float dvDirection[3];
    float dvRange;
    float dvFalloff;
    float dvAttenuation0, dvAttenuation1, dvAttenuation2;
    float dvTheta, dvPhi;
};
static_assert(sizeof(LightDescription) == 76);

struct LightSlot {
    IDirect3DLight* pLight; // null until the Direct3D set-up makes lights
    LightDescription Desc;  // the description last given to the light
    int32_t bOn;
    int32_t nRed, nGreen, nBlue; // 16.16, as given
};

extern LightSlot* gLights[kLightSlots];
extern int32_t gLightCount;

// Empties every entry holding the slot; when one did, releases the light, frees the slot and counts
// it out. Null and slots not in the table are ignored.
void ReleaseLight(LightSlot* slot);
// Gives the slot's description to its light again; skipped while the slot has no light interface.
void GiveLightDescription(LightSlot* slot);

// Materials: the game's 2048 Direct3D material slots, made from byte colours for every colour and
// texture combination drawn.
#pragma once
#include <cstdint>

#include "platform/d3d.h"

struct MaterialSlot {
    IDirect3DMaterial2* pMaterial;
    D3DMATERIALHANDLE hMaterial; // for the current device
};

// The slots themselves are the render state's; this counts them and keeps the texture manager's hook.
struct MaterialState {
    int32_t count = 0;
    void (*forget)(const MaterialSlot*) = nullptr;
};
extern const MaterialState& gMaterials;

constexpr int16_t kNoMaterialSlot = -1;

// A material record of its own size, whole alpha and a one-shade ramp, the colours left for the
// user to set: what a list drawn in the slot's colours hands the material.
constexpr D3DMATERIAL kWholeAlphaMaterial = [] {
    D3DMATERIAL m{};
    m.dwSize = sizeof m;
    m.diffuse.a = m.ambient.a = m.specular.a = 1.0f;
    m.dwRampSize = 1;
    return m;
}();

// diffuse and ambient: red, green, blue, alpha bytes; specular: red, green, blue. The texture
// handle is used when useTexture is non-zero. Answers the slot index and stores the slot in outSlot;
// with no free slot answers kNoMaterialSlot and leaves outSlot alone.
int16_t CreateMaterialSlot(MaterialSlot** outSlot, D3DTEXTUREHANDLE texture, int32_t useTexture,
                           const uint8_t* diffuse, const uint8_t* ambient, const uint8_t* specular,
                           float power, int32_t rampSize);
// Empties every entry holding the slot; when one did, tells the holders of the slot (the hook), releases
// the material, frees the slot and counts it out. Null and slots not in the table are ignored.
void ReleaseMaterial(MaterialSlot* slot);
// Every slot of the table released.
void ReleaseAllMaterials();
// Told of each slot before it is freed, so that nothing keeps pointing at it; registered by the
// Direct3D set-up for the textures' default materials.
void SetMaterialReleaseHook(void (*forget)(const MaterialSlot* slot));

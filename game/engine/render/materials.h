// Materials: the game's 2048 Direct3D material slots, made from byte colours for every colour and
// texture combination drawn, and the release of all textures and materials when the renderer goes.
#pragma once
#include <cstdint>

#include "platform/d3d.h"

struct TextureEntry;

struct MaterialSlot {
    IDirect3DMaterial2* pMaterial;
    D3DMATERIALHANDLE hMaterial; // for the current device
};

extern int32_t gMaterialCount;

constexpr int16_t kNoMaterialSlot = -1;

// diffuse and ambient: red, green, blue, alpha bytes; specular: red, green, blue. The texture's
// handle is used when useTexture is non-zero. Answers the slot index and stores the slot in outSlot;
// with no free slot answers kNoMaterialSlot and leaves outSlot alone.
int16_t CreateMaterialSlot(MaterialSlot** outSlot, const TextureEntry* texture, int32_t useTexture,
                           const uint8_t* diffuse, const uint8_t* ambient, const uint8_t* specular,
                           float power, int32_t rampSize);
// Empties every entry holding the slot; when one did, releases the material, frees the slot and
// counts it out. Null and slots not in the table are ignored.
void ReleaseMaterial(MaterialSlot* slot);
// The clean-up function of the Direct3D set-up: every texture, every material slot, then the
// background material. Answers 1.
int32_t ReleaseTexturesAndMaterials();

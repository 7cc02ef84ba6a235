/*
 * Holds the renderer's shared values and a fixed table of materials made on the Direct3D object in
 * gRenderHold. CreateMaterialSlot takes the first free entry, fills its material from byte colours
 * and hands out a pointer into the table. ReleaseHeldMaterials gives the materials back and clears
 * the entries, so pointers handed out earlier must not be used after it.
 */
#include "game/engine/renderhold.h"

#include "game/engine/render3d.h"

float gNearDistance = 1.0f;
int32_t gOwnVertexPipeline = 0;
float gLightDirection[3] = {0.0f, 0.0f, 0.0f};
RenderHold gRenderHold = {};

namespace {
MaterialSlot gHeldMaterials[kHeldMaterialSlots];
int32_t gHeldMaterialUsed[kHeldMaterialSlots];

// Maps 0-255 onto 0-1: 255 gives 1.0 and 51 gives 0.2.
float ByteToUnit(uint8_t b) {
    return static_cast<float>(b) / 255.0f;
}
} // namespace

int32_t HasZBufferlessHsr() {
    return gRenderHold.bZBufferlessHsr ? 1 : 0;
}

int16_t CreateMaterialSlot(MaterialSlot** outSlot, TextureEntry*, int32_t, const uint8_t* diffuse,
                           const uint8_t* ambient, const uint8_t* specular, float power, uint32_t rampSize) {
    if (!outSlot || !diffuse || !ambient || !specular || !gRenderHold.pDirect3D2) return 0;
    int32_t index = 0;
    while (index < kHeldMaterialSlots && gHeldMaterialUsed[index]) ++index;
    if (index == kHeldMaterialSlots) return 0;
    MaterialSlot& slot = gHeldMaterials[index];
    slot = {};
    if (FAILED(gRenderHold.pDirect3D2->CreateMaterial(&slot.pMaterial, nullptr)) || !slot.pMaterial) return 0;
    // Marked used only once creation has succeeded, so a failed attempt leaves the slot free for
    // the next call.
    gHeldMaterialUsed[index] = 1;
    D3DMATERIAL desc = {};
    desc.dwSize = sizeof desc;
    desc.diffuse = {ByteToUnit(diffuse[0]), ByteToUnit(diffuse[1]), ByteToUnit(diffuse[2]),
                    ByteToUnit(diffuse[3])};
    desc.ambient = {ByteToUnit(ambient[0]), ByteToUnit(ambient[1]), ByteToUnit(ambient[2]),
                    ByteToUnit(ambient[3])};
    desc.specular = {ByteToUnit(specular[0]), ByteToUnit(specular[1]), ByteToUnit(specular[2]), 0.0f};
    desc.dvPower = power;
    desc.dwRampSize = rampSize;
    slot.pMaterial->SetMaterial(&desc);
    // Without a device hMaterial stays 0 from the reset above, though the slot still counts as
    // created.
    if (gpRender3DState->pDevice2) slot.pMaterial->GetHandle(gpRender3DState->pDevice2, &slot.hMaterial);
    *outSlot = &slot;
    return static_cast<int16_t>(index);
}

void ReleaseHeldMaterials() {
    for (int32_t i = 0; i < kHeldMaterialSlots; ++i) {
        if (!gHeldMaterialUsed[i]) continue;
        if (gHeldMaterials[i].pMaterial) gHeldMaterials[i].pMaterial->Release();
        gHeldMaterials[i] = {};
        gHeldMaterialUsed[i] = 0;
    }
}

/*
 * Hands out material slots from the renderer's table and takes them back. Creation fills the first
 * free entry and, as far as Direct3D and a device are present, gives it a material and a handle;
 * release finds the slot in the table, tells the registered hook and then frees it. The table
 * itself lives in the renderer state, while the count and the hook are kept here.
 */
#include "game/engine/render/materials.h"

#include "game/engine/core/heap.h"
#include "game/engine/render/render3d.h"

namespace {

// The module's record; what others read is its shared part, in the header.
struct MaterialsModule {
    MaterialState shared{};
};
MaterialsModule sMaterials;

} // namespace
constinit const MaterialState& gMaterials = sMaterials.shared;

namespace {

// Null gives all zeros. Bytes 255, 51, 0 become 1.0, 0.2 and 0.0.
D3DCOLORVALUE ByteColour(const uint8_t* rgba, int32_t withAlpha) {
    if (!rgba) return D3DCOLORVALUE{};
    return D3DCOLORVALUE{static_cast<float>(rgba[0]) / 255.0f, static_cast<float>(rgba[1]) / 255.0f,
                         static_cast<float>(rgba[2]) / 255.0f,
                         withAlpha ? static_cast<float>(rgba[3]) / 255.0f : 0.0f};
}

} // namespace

int16_t CreateMaterialSlot(MaterialSlot** outSlot, D3DTEXTUREHANDLE texture, int32_t useTexture,
                           const uint8_t* diffuse, const uint8_t* ambient, const uint8_t* specular,
                           float power, int32_t rampSize) {
    Render3DState* r = gpRender3DState;
    int32_t index = 0;
    while (index < kMaterialSlots && r->apMaterial[index]) ++index;
    // A full table answers what no slot can be: slot 0 is a real slot.
    if (index == kMaterialSlots) return kNoMaterialSlot;
    // On either failure outSlot is left unwritten, so the caller keeps its earlier pointer.
    MaterialSlot* slot = static_cast<MaterialSlot*>(AllocMemory(sizeof(MaterialSlot)));
    if (!slot) return kNoMaterialSlot;
    r->apMaterial[index] = slot;
    ++sMaterials.shared.count;
    if (r->pDirect3D2) r->pDirect3D2->CreateMaterial(&slot->pMaterial, nullptr);
    D3DMATERIAL m{};
    m.dwSize = sizeof m;
    m.diffuse = ByteColour(diffuse, 1);
    m.ambient = ByteColour(ambient, 1);
    m.specular = ByteColour(specular, 0);
    m.dvPower = power;
    m.hTexture = useTexture ? texture : 0;
    m.dwRampSize = static_cast<DWORD>(rampSize);
    // The slot is kept and returned even without a device material, so users must test pMaterial.
    if (slot->pMaterial) {
        slot->pMaterial->SetMaterial(&m);
        if (r->pDevice2) slot->pMaterial->GetHandle(r->pDevice2, &slot->hMaterial);
    }
    if (outSlot) *outSlot = slot;
    return static_cast<int16_t>(index);
}

void ReleaseMaterial(MaterialSlot* slot) {
    if (!slot) return;
    int32_t found = 0;
    for (MaterialSlot*& entry : gpRender3DState->apMaterial) {
        if (entry != slot) continue;
        entry = nullptr;
        found = 1;
    }
    // A slot that is not in the table is left alone, so it is neither freed nor counted out.
    if (!found) return;
    // Textures made with the material must not point at a freed slot.
    if (sMaterials.shared.forget) sMaterials.shared.forget(slot);
    if (slot->pMaterial) slot->pMaterial->Release();
    FreeMemory(slot);
    --sMaterials.shared.count;
}

void ReleaseAllMaterials() {
    // ReleaseMaterial clears entries during this loop; that is harmless, as each pointer is read
    // from the table just before its turn.
    for (MaterialSlot* slot : gpRender3DState->apMaterial)
        if (slot) ReleaseMaterial(slot);
}

// There is room for one hook: a new one replaces the last, and null turns the call off.
void SetMaterialReleaseHook(void (*forget)(const MaterialSlot* slot)) {
    sMaterials.shared.forget = forget;
}

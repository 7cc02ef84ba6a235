// Material slots on the Direct3D stand-in: the records made from byte colours, the full table, the
// releases one by one and all together.
#include <gtest/gtest.h>

#include "game/engine/render/materials.h"
#include "game/engine/render/textures.h"
#include "tests/game/fixtures/render3d_fixture.h"
#include "game/engine/render/renderersetup.h"

namespace {

using Materials = RendererMachine;

// Reads the description back from the Direct3D material itself, so the tests see what the device
// was given. The slot must have a material; without a device pMaterial is null.
D3DMATERIAL MaterialOf(const MaterialSlot* slot) {
    D3DMATERIAL m{};
    slot->pMaterial->GetMaterial(&m);
    return m;
}

// Each case makes one slot and compares the material with byte / 255 for every colour channel, for
// example 51 / 255 = 0.2.
TEST_F(Materials, RecordsTheBytesAsColours) {
    OpenRace();
    TextureEntry texture{};
    texture.hTexture = 77;
    // The last column is the handle expected in the material. The same 77 is passed each time, but
    // with useTexture 0 the material must get 0.
    const struct {
        uint8_t diffuse[4], ambient[4], specular[3];
        float power;
        int32_t useTexture, ramp;
        DWORD hTexture;
    } cases[] = {
        {{255, 128, 0, 255}, {10, 20, 30, 40}, {255, 0, 51}, 12.5f, 1, 32, 77},
        {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255}, 0.0f, 0, 1, 0},
        {{0, 0, 0, 0}, {1, 2, 3, 4}, {0, 0, 0}, 3.0f, 1, 16, 77},
    };
    // The table starts empty and nothing is released in the loop, so the indices must come out as
    // 0, 1, 2.
    int16_t expectedIndex = 0;
    for (const auto& c : cases) {
        MaterialSlot* slot = nullptr;
        int16_t index = CreateMaterialSlot(&slot, texture.hTexture, c.useTexture, c.diffuse, c.ambient,
                                           c.specular, c.power, c.ramp);
        EXPECT_EQ(index, expectedIndex++);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(gpRender3DState->apMaterial[index], slot);
        ASSERT_NE(slot->pMaterial, nullptr);
        D3DMATERIAL m = MaterialOf(slot);
        // One size field, four colours of 16 bytes, then power, texture handle and ramp size: 4 +
        // 64 + 12 = 80.
        EXPECT_EQ(m.dwSize, 80u);
        const float diffuse[4] = {m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a};
        const float ambient[4] = {m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a};
        for (int i = 0; i < 4; ++i) {
            // An exact comparison works because the expected value is worked out in float by the
            // same division.
            EXPECT_EQ(diffuse[i], c.diffuse[i] / 255.0f) << i;
            EXPECT_EQ(ambient[i], c.ambient[i] / 255.0f) << i;
        }
        EXPECT_EQ(m.specular.r, c.specular[0] / 255.0f);
        EXPECT_EQ(m.specular.g, c.specular[1] / 255.0f);
        EXPECT_EQ(m.specular.b, c.specular[2] / 255.0f);
        // The specular colour comes in as three bytes, so there is no alpha to take over and it
        // stays 0.
        EXPECT_EQ(m.specular.a, 0.0f);
        EXPECT_EQ(m.emissive.r + m.emissive.g + m.emissive.b + m.emissive.a, 0.0f);
        EXPECT_EQ(m.dvPower, c.power);
        EXPECT_EQ(m.hTexture, c.hTexture);
        EXPECT_EQ(m.dwRampSize, DWORD(c.ramp));
        // The handle is the device's for this material: lighting with it uses these colours.
        EXPECT_NE(slot->hMaterial, 0u);
        // Asking the material again for its handle on the same device must give the one stored in
        // the slot.
        D3DMATERIALHANDLE again = 0;
        slot->pMaterial->GetHandle(gpRender3DState->pDevice2, &again);
        EXPECT_EQ(again, slot->hMaterial);
    }
    EXPECT_EQ(gMaterials.count, 3);
    // The worked example: 128 / 255.
    EXPECT_NEAR(MaterialOf(gpRender3DState->apMaterial[0]).diffuse.g, 0.50196f, 1e-5f);
}

TEST_F(Materials, AFullTableAnswersNoSlot) {
    OpenRace();
    const uint8_t white[4] = {255, 255, 255, 255};
    std::vector<MaterialSlot*> slots;
    for (int i = 0; i < kMaterialSlots; ++i) {
        MaterialSlot* slot = nullptr;
        // On an empty table the free slots are taken in order, so the index equals the loop
        // counter and slots[i] is the entry at index i.
        ASSERT_EQ(CreateMaterialSlot(&slot, 0, 0, white, white, white, 0.0f, 1), i);
        slots.push_back(slot);
    }
    EXPECT_EQ(gMaterials.count, kMaterialSlots);
    // A recognisable address that is no material slot and is never followed. It shows that a
    // failed call leaves the caller's pointer as it was, rather than setting it to null.
    MaterialSlot* untouched = reinterpret_cast<MaterialSlot*>(&slots);
    MaterialSlot* out = untouched;
    EXPECT_EQ(CreateMaterialSlot(&out, 0, 0, white, white, white, 0.0f, 1), kNoMaterialSlot);
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(gMaterials.count, kMaterialSlots);
    // A released slot is the first free one again; a second release and strangers change nothing.
    ReleaseMaterial(slots[5]);
    EXPECT_EQ(gMaterials.count, kMaterialSlots - 1);
    EXPECT_EQ(gpRender3DState->apMaterial[5], nullptr);
    ReleaseMaterial(slots[5]);
    ReleaseMaterial(nullptr);
    MaterialSlot stranger{};
    ReleaseMaterial(&stranger);
    EXPECT_EQ(gMaterials.count, kMaterialSlots - 1);
    // Index 5 is the only gap in the table, so the new slot has to land there and fill the table
    // again.
    EXPECT_EQ(CreateMaterialSlot(&out, 0, 0, white, white, white, 0.0f, 1), 5);
    EXPECT_EQ(gMaterials.count, kMaterialSlots);
}

TEST_F(Materials, ReleasingLetsTheMaterialGoAndTexturesForgetIt) {
    OpenRace();
    const uint8_t grey[4] = {128, 128, 128, 255};
    MaterialSlot* slot = nullptr;
    CreateMaterialSlot(&slot, 0, 0, grey, grey, grey, 0.0f, 1);
    ASSERT_NE(slot, nullptr);
    IDirect3DMaterial2* material = slot->pMaterial;
    // A reference of the test's own keeps the object alive past the slot's release. The Release
    // further down answers the references left, so 0 proves that the slot gave up its own.
    material->AddRef();
    TextureEntry texture{};
    texture.pMaterial = slot;
    // The release finds the textures to clear through the texture table, so the entry has to be in
    // it for its pMaterial to be set to null.
    SetTextureEntry(0, &texture);
    ReleaseMaterial(slot);
    EXPECT_EQ(texture.pMaterial, nullptr);
    // The entry is a local variable; it is taken out of the table so that no pointer to it is left
    // there after the test.
    SetTextureEntry(0, nullptr);
    EXPECT_EQ(material->Release(), 0u);
    EXPECT_EQ(gMaterials.count, 0);
}

TEST_F(Materials, TheRenderersReleaseTakesEveryMaterialAndTheBackground) {
    OpenRace();
    // Makes the background material, which the renderer keeps apart from the slot table; the
    // common release must take it as well.
    SetBackgroundColour(0x102030);
    const uint8_t grey[4] = {128, 128, 128, 255};
    std::vector<IDirect3DMaterial2*> held;
    for (int i = 0; i < 4; ++i) {
        MaterialSlot* slot = nullptr;
        CreateMaterialSlot(&slot, 0, 0, grey, grey, grey, 0.0f, 1);
        slot->pMaterial->AddRef();
        held.push_back(slot->pMaterial);
    }
    // Leaves a gap at index 1, so that the common release has to pass over an empty slot and still
    // reach the ones behind it.
    ReleaseMaterial(gpRender3DState->apMaterial[1]);
    // This gives up the last reference, so the pointer is taken out of the list before the closing
    // loop could use it again.
    held[1]->Release();
    held.erase(held.begin() + 1);
    IDirect3DMaterial2* background = gpRender3DState->pBackgroundMaterial;
    background->AddRef();
    held.push_back(background);
    EXPECT_EQ(ReleaseTexturesAndMaterials(), 1);
    EXPECT_EQ(gMaterials.count, 0);
    for (MaterialSlot* s : gpRender3DState->apMaterial) ASSERT_EQ(s, nullptr);
    EXPECT_EQ(gpRender3DState->pBackgroundMaterial, nullptr);
    EXPECT_EQ(gpRender3DState->hBackgroundMaterial, 0u);
    // Three slot materials and the background remain. Each answers 0 only if the renderer let go
    // of its reference.
    for (IDirect3DMaterial2* m : held) EXPECT_EQ(m->Release(), 0u);
}

TEST_F(Materials, WithoutADeviceSlotsStillCount) {
    std::vector<PlatformD3DProfile> none;
    // An empty profile list opens the display with no Direct3D device to make materials on.
    Open(1, 0, 1, DISPLAY_FORCE_16BIT, &none);
    InitRenderer3D();
    const uint8_t white[4] = {255, 255, 255, 255};
    MaterialSlot* slot = nullptr;
    // The slot is still given out and counted, at index 0; only its material stays null and its
    // handle 0.
    EXPECT_EQ(CreateMaterialSlot(&slot, 0, 1, white, white, white, 0.0f, 1), 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->pMaterial, nullptr);
    EXPECT_EQ(slot->hMaterial, 0u);
    // The release has to cope with slots whose material is null and still bring the count back to
    // 0.
    EXPECT_EQ(ReleaseTexturesAndMaterials(), 1);
    EXPECT_EQ(gMaterials.count, 0);
}

} // namespace

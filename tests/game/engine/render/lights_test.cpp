// Lights on the Direct3D stand-in: the light record and its node, the direction toward the origin,
// the full table, colour changes, the ambient light, and a lit scene whose pixels follow the light.
#include <gtest/gtest.h>

#include "game/engine/render/lights.h"
#include "game/engine/render/materials.h"
#include "game/engine/render/scene.h"
#include "tests/game/fixtures/render3d_fixture.h"
#include "game/engine/render/renderersetup.h"

namespace {

class Lights : public RendererMachine {
protected:
    void SetUp() override {
        RendererMachine::SetUp();
        OpenRace();
        root = CreateSceneRoot();
        ASSERT_NE(root, nullptr);
    }
    // 1 when the light is among the viewport's lights (a light cannot be added twice).
    static int InViewport(IDirect3DLight* light) {
        if (gpRender3DState->pViewport2->AddLight(light) != D3D_OK) return 1;
        gpRender3DState->pViewport2->DeleteLight(light);
        return 0;
    }
    static D3DLIGHT GivenDescription(const LightSlot* slot) {
        D3DLIGHT d{};
        slot->pLight->GetLight(&d);
        return d;
    }
    SceneNode* root = nullptr;
};

TEST_F(Lights, RecordTypeAndNode) {
    const struct {
        int32_t type;
        D3DLIGHTTYPE expected;
    } types[] = {{0, D3DLIGHT_POINT},         {1, D3DLIGHT_SPOT},  {2, D3DLIGHT_DIRECTIONAL},
                 {3, D3DLIGHT_PARALLELPOINT}, {4, D3DLIGHT_POINT}, {-1, D3DLIGHT_POINT}};
    int32_t count = 0;
    for (const auto& t : types) {
        const int32_t position[3] = {0, 10 << 16, 0};
        const int16_t angles[3] = {0, 0, 0};
        SceneNode* node = CreateLightNode(t.type, 65536, 32768, 16384, position, angles, root);
        ASSERT_NE(node, nullptr) << t.type;
        EXPECT_EQ(gLightTable.count, ++count);
        EXPECT_EQ(node->nKind, NODE_LIGHT);
        EXPECT_EQ(node->pParent, root);
        EXPECT_EQ(node->LocalMatrix[13], 10.0f); // placed at its position
        LightSlot* slot = static_cast<LightSlot*>(node->pContent);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(gLightTable.slots[count - 1], slot);
        EXPECT_EQ(slot->bOn, 1);
        EXPECT_EQ(slot->nRed, 65536);
        EXPECT_EQ(slot->nGreen, 32768);
        EXPECT_EQ(slot->nBlue, 16384);
        const D3DLIGHT& d = slot->Desc;
        EXPECT_EQ(d.dwSize, 76u);
        EXPECT_EQ(d.dltType, t.expected) << t.type;
        EXPECT_EQ(d.dcvColor.r, 1.0f);
        EXPECT_EQ(d.dcvColor.g, 0.5f);
        EXPECT_EQ(d.dcvColor.b, 0.25f);
        EXPECT_EQ(d.dvPosition.x, 0.0f);
        EXPECT_EQ(d.dvPosition.y, 10.0f);
        EXPECT_EQ(d.dvRange, 5000.0f);
        EXPECT_EQ(d.dvAttenuation0, 1.0f);
        EXPECT_EQ(d.dvAttenuation1, 0.0f);
        EXPECT_EQ(d.dvAttenuation2, 0.0f);
        EXPECT_EQ(d.dvFalloff + d.dvTheta + d.dvPhi, 0.0f);
        // The light has the description and lights the renderer's viewport.
        ASSERT_NE(slot->pLight, nullptr);
        const D3DLIGHT given = GivenDescription(slot);
        EXPECT_EQ(std::memcmp(&given, &d, sizeof d), 0);
        EXPECT_TRUE(InViewport(slot->pLight));
    }
}

TEST_F(Lights, ShineFromThePositionTowardTheOrigin) {
    const struct {
        int32_t position[3];
        float direction[3];
    } cases[] = {
        {{0, 10 << 16, 0}, {0, -1, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        {{3 << 16, 0, 4 << 16}, {-0.6f, 0, -0.8f}},
        {{0, 1000 << 16, 0}, {0, -1, 0}}, // far lights keep their direction
        {{-2000 << 16, 0, 0}, {1, 0, 0}},
        {{-(300 << 16), 400 << 16, 0}, {0.6f, -0.8f, 0}},
    };
    for (const auto& c : cases) {
        SceneNode* node = CreateLightNode(2, 65536, 65536, 65536, c.position, nullptr, root);
        ASSERT_NE(node, nullptr);
        LightSlot* slot = static_cast<LightSlot*>(node->pContent);
        EXPECT_NEAR(slot->Desc.dvDirection.x, c.direction[0], 2e-3f) << c.position[0] << " " << c.position[1];
        EXPECT_NEAR(slot->Desc.dvDirection.y, c.direction[1], 2e-3f) << c.position[0] << " " << c.position[1];
        EXPECT_NEAR(slot->Desc.dvDirection.z, c.direction[2], 2e-3f) << c.position[0] << " " << c.position[1];
        // Slot 0 alone gives the direction from the origin toward it.
        if (slot == gLightTable.slots[0]) {
            EXPECT_EQ(gLightTable.direction[0], -slot->Desc.dvDirection.x);
            EXPECT_EQ(gLightTable.direction[1], -slot->Desc.dvDirection.y);
            EXPECT_EQ(gLightTable.direction[2], -slot->Desc.dvDirection.z);
        }
        ReleaseLight(gLightTable.slots[1]);
    }
    EXPECT_NEAR(gLightTable.direction[1], 1.0f, 2e-3f);
}

TEST_F(Lights, SixteenAtMost) {
    const int32_t position[3] = {0, 10 << 16, 0};
    std::vector<SceneNode*> nodes;
    for (int i = 0; i < kLightSlots; ++i) {
        nodes.push_back(CreateLightNode(0, 65536, 65536, 65536, position, nullptr, root));
        ASSERT_NE(nodes.back(), nullptr) << i;
    }
    EXPECT_EQ(gLightTable.count, 16);
    const int32_t nodesBefore = gScene.nodes.nCount;
    EXPECT_EQ(CreateLightNode(0, 65536, 65536, 65536, position, nullptr, root), nullptr);
    EXPECT_EQ(gLightTable.count, 16);
    EXPECT_EQ(gScene.nodes.nCount, nodesBefore);
    // A released light leaves the viewport; its slot is the next one taken.
    LightSlot* fifth = static_cast<LightSlot*>(nodes[4]->pContent);
    IDirect3DLight* light = fifth->pLight;
    light->AddRef();
    ReleaseLight(fifth);
    EXPECT_EQ(gLightTable.count, 15);
    EXPECT_EQ(gLightTable.slots[4], nullptr);
    EXPECT_EQ(light->Release(), 0u); // neither the slot nor the viewport holds it any more
    nodes[4]->pContent = nullptr;
    SceneNode* again = CreateLightNode(0, 65536, 65536, 65536, position, nullptr, root);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(gLightTable.slots[4], again->pContent);
    // The scene's release takes every light with it.
    ReleaseScene();
    EXPECT_EQ(gLightTable.count, 0);
    for (const LightSlot* s : gLightTable.slots) EXPECT_EQ(s, nullptr);
}

TEST_F(Lights, ColourChangesAndSwitching) {
    const int32_t position[3] = {0, 10 << 16, 0};
    SceneNode* node = CreateLightNode(2, 65536, 65536, 65536, position, nullptr, root);
    LightSlot* slot = static_cast<LightSlot*>(node->pContent);
    SetLightColour(node, 32768, 16384, 0);
    EXPECT_EQ(slot->nRed, 32768);
    EXPECT_EQ(slot->nGreen, 16384);
    EXPECT_EQ(GivenDescription(slot).dcvColor.r, 0.5f);
    EXPECT_EQ(GivenDescription(slot).dcvColor.g, 0.25f);
    EXPECT_EQ(GivenDescription(slot).dcvColor.b, 0.0f);
    EXPECT_EQ(GivenDescription(slot).dvDirection.y, slot->Desc.dvDirection.y); // only the colour changes
    SwitchLight(node, 0);
    EXPECT_EQ(GivenDescription(slot).dcvColor.r, 0.0f);
    EXPECT_EQ(slot->nRed, 32768);
    SwitchLight(node, 1);
    EXPECT_EQ(GivenDescription(slot).dcvColor.r, 0.5f);
    // Nodes that carry no light are left alone.
    SetLightColour(root, 1, 2, 3);
    SwitchLight(nullptr, 1);
}

TEST_F(Lights, AmbientLightPacksTheBytes) {
    const uint8_t rgba[4] = {10, 20, 30, 255};
    SetAmbientLight(rgba);
    DWORD ambient = 0;
    gpRender3DState->pDevice2->GetLightState(D3DLIGHTSTATE_AMBIENT, &ambient);
    EXPECT_EQ(ambient, 0xFF0A141Eu);
    EXPECT_EQ(gpRender3DState->byAmbientRed, 10);
    EXPECT_EQ(gpRender3DState->byAmbientGreen, 20);
    EXPECT_EQ(gpRender3DState->byAmbientBlue, 30);
    EXPECT_EQ(gpRender3DState->byAmbientAlpha, 255);
}

// Two quads side by side at depth 10 under the default projection: the left one faces up, the right
// one faces down. Answers the 5:6:5 pixels at their centres.
std::pair<uint32_t, uint32_t> DrawUpAndDown(uint32_t (*pixel)(int, int)) {
    Render3DState* r = gpRender3DState;
    r->pViewport->SetViewport(&r->FullViewport);
    D3DRECT all = {0, 0, 320, 240};
    r->pViewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    r->pDevice2->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
    r->pDevice2->SetTransform(D3DTRANSFORMSTATE_VIEW, &identity);
    r->pDevice2->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    auto quad = [](float x0, float x1, float ny, D3DVERTEX* v) {
        const float xs[6] = {x0, x1, x0, x1, x1, x0};
        const float ys[6] = {3, 3, -3, 3, -3, -3};
        for (int i = 0; i < 6; ++i) v[i] = D3DVERTEX{xs[i], ys[i], 10.0f, 0, ny, 0, 0, 0};
    };
    D3DVERTEX v[12];
    quad(-5, -1, 1, v);
    quad(1, 5, -1, v + 6);
    r->pDevice->BeginScene();
    r->pDevice2->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, v, 12, 0);
    r->pDevice->EndScene();
    // x = -3 and 3 at depth 10: 160 -/+ 1.4 x 0.3 x 160.
    return {pixel(93, 120), pixel(227, 120)};
}

TEST_F(Lights, ALitSceneShowsTheLightsDirection) {
    const uint8_t white[4] = {255, 255, 255, 255};
    MaterialSlot* material = nullptr;
    CreateMaterialSlot(&material, 0, 0, white, white, white, 0.0f, 1);
    gpRender3DState->pDevice2->SetLightState(D3DLIGHTSTATE_MATERIAL, material->hMaterial);
    const uint8_t dim[4] = {64, 64, 64, 255};
    SetAmbientLight(dim);
    const uint32_t lit = 0xFFFF, unlit = (64 >> 3) << 11 | (64 >> 2) << 5 | (64 >> 3); // ambient alone

    // Above the origin: the upward face is lit, the downward one has only the ambient light.
    const int32_t above[3] = {0, 10 << 16, 0};
    SceneNode* sun = CreateLightNode(2, 65536, 65536, 65536, above, nullptr, root);
    auto [left, right] = DrawUpAndDown(Pixel);
    EXPECT_EQ(left, lit);
    EXPECT_EQ(right, unlit);

    // Below: the other way round, and the released light lights nothing any more.
    ReleaseLight(static_cast<LightSlot*>(sun->pContent));
    sun->pContent = nullptr;
    const int32_t below[3] = {0, -(10 << 16), 0};
    CreateLightNode(2, 65536, 65536, 65536, below, nullptr, root);
    std::tie(left, right) = DrawUpAndDown(Pixel);
    EXPECT_EQ(left, unlit);
    EXPECT_EQ(right, lit);

    // Half strength from above at 60 degrees off the vertical: cos 60 x 0.5 = 0.25 on the upward face.
    ReleaseLight(gLightTable.slots[0]);
    const int32_t slanted[3] = {int32_t(0.8660254 * 65536 * 10), 5 << 16, 0};
    CreateLightNode(2, 32768, 32768, 32768, slanted, nullptr, root);
    std::tie(left, right) = DrawUpAndDown(Pixel);
    const int c = int((0.25 + 64 / 255.0) * 255 + 0.5);
    EXPECT_EQ(left, uint32_t((c >> 3) << 11 | (c >> 2) << 5 | (c >> 3)));
    EXPECT_EQ(right, unlit);
}

TEST_F(Lights, WithoutADeviceLightsStillMakeNodes) {
    std::vector<PlatformD3DProfile> none;
    Open(1, 0, 1, DISPLAY_FORCE_16BIT, &none);
    InitRenderer3D();
    root = CreateSceneRoot(); // the old scene went with the old display
    const int32_t position[3] = {0, 10 << 16, 0};
    SceneNode* node = CreateLightNode(0, 65536, 65536, 65536, position, nullptr, root);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(static_cast<LightSlot*>(node->pContent)->pLight, nullptr);
    SetLightColour(node, 0, 0, 0);
    const uint8_t rgba[4] = {1, 2, 3, 4};
    SetAmbientLight(rgba);
    EXPECT_EQ(gpRender3DState->byAmbientAlpha, 4);
    ReleaseScene();
    EXPECT_EQ(gLightTable.count, 0);
}

} // namespace

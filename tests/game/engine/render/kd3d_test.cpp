// KD3D models: conversion of writer-built models into nodes, object and static meshes, material
// groups, textures and materials on the Direct3D stand-in; shared and private conversions; the track
// model's cells; and the models the checks refuse.
#include "game/engine/render/kd3d.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/engine/render/lights.h"
#include "game/engine/render/materials.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/textures.h"
#include "game/engine/render/vertexpipe.h"
#include "game/engine/render/visgrid.h"
#include "tests/game/fixtures/render3d_fixture.h"
#include "platform/ddraw/png.h"
#include "tools/makedisc/bmpwriter.h"
#include "tools/makedisc/disc.h"
#include "tools/makedisc/kd3dwriter.h"
#include "tools/makedisc/racecarwriter.h"
#include "game/engine/render/renderersetup.h"

namespace {

constexpr int32_t One = 0x10000;

// Reads a little-endian 32-bit word byte by byte, so the offset need not be aligned. The caller
// must leave four bytes from at onwards inside the vector.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::vector<uint8_t> SmallBmp() {
    return EncodeBmp(
        MakeBmpPicture(32, 32, 8, {0x102030, 0xA0B0C0}, [](int x, int) { return uint32_t(x & 1); }));
}

// A single-node model of one mesh with the given faces over enough vertices, and textures named.
Kd3dModel OneMesh(const std::vector<Kd3dFace>& faces, int vertices,
                  const std::vector<std::string>& textures = {}, uint32_t flags = 0) {
    Kd3dModel m;
    for (const std::string& t : textures) m.textures.push_back({t, SmallBmp()});
    Kd3dMesh mesh;
    mesh.name = "PART";
    for (int i = 0; i < vertices; ++i) {
        Kd3dVertex v;
        v.x = i * One;
        v.z = (i % 3) * One;
        mesh.vertices.push_back(v);
    }
    mesh.faces = faces;
    m.meshes.push_back(mesh);
    Kd3dNode n;
    n.flags = flags;
    n.slots = {0};
    m.nodes.push_back(n);
    return m;
}

// Takes three successive vertices from a on, so faces at 0, 3 and 6 share none. Texture -1 makes
// it a colour face, with rgb as 0xRRGGBB: 0xC8643C is red 200, green 100, blue 60.
Kd3dFace Tri(int16_t a, int16_t texture, uint32_t rgb = 0, uint8_t alpha = 255) {
    Kd3dFace f;
    f.a = a, f.b = int16_t(a + 1), f.c = int16_t(a + 2);
    f.texture = texture;
    f.red = uint8_t(rgb >> 16), f.green = uint8_t(rgb >> 8), f.blue = uint8_t(rgb), f.alpha = alpha;
    return f;
}

// Direct3D wants dwSize filled in before GetMaterial. With no slot or no material the zeroed
// structure comes back, so a test fails on its colours instead of on a null pointer.
D3DMATERIAL Read(const MaterialSlot* slot) {
    D3DMATERIAL m{};
    m.dwSize = sizeof m;
    if (slot && slot->pMaterial) slot->pMaterial->GetMaterial(&m);
    return m;
}

// Materials hold channels from 0 to 1; scaling by 255 lets the tests write them as bytes, and the
// 0.01 absorbs the rounding of the floats.
void ExpectColour(const D3DCOLORVALUE& c, int r, int g, int b, int a, const std::string& what) {
    EXPECT_NEAR(c.r * 255.0f, float(r), 0.01f) << what;
    EXPECT_NEAR(c.g * 255.0f, float(g), 0.01f) << what;
    EXPECT_NEAR(c.b * 255.0f, float(b), 0.01f) << what;
    EXPECT_NEAR(c.a * 255.0f, float(a), 0.01f) << what;
}

std::vector<SceneNode*> Children(const SceneNode* n) {
    std::vector<SceneNode*> out;
    for (SceneNode* c = n->pChild; c; c = c->pNext) out.push_back(c);
    return out;
}

// Null for a missing node or one that is not a mesh node. The slot is not checked against the
// header, so callers name one they know to exist.
MeshRecord* MeshOf(const SceneNode* n, int slot = 0) {
    return n && n->nKind == NODE_MESH ? static_cast<MeshHeader*>(n->pContent)->apMesh[slot] : nullptr;
}

// Each test starts on the hardware device, and those that need another device or empty tables call
// Fresh again between cases. Conversions add to global tables of nodes, meshes, textures and
// materials, so the tests compare counts before and after or start afresh.
class Models : public RendererMachine {
protected:
    void SetUp() override {
        RendererMachine::SetUp();
        Fresh(1);
    }
    // A new heap, display and renderer: on a 3D card's hardware device, or on Ramp.
    void Fresh(int hardware) {
        // The cleanups run before the new heap is made, while what they were registered for still
        // stands. They also empty the converter's own tables, as the sky test checks at its end.
        UnwindAllCleanups();
        InitMemoryHeap(6 << 20);
        if (hardware) {
            OpenRace();
        } else {
            Open(0, 0, 1, DISPLAY_FORCE_16BIT);
            InitRenderer3D();
        }
        // A failed ASSERT here leaves only Fresh, not the test that called it; a caller that must
        // stop as well wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(gpRender3DState->bHardware, hardware);
        scene = CreateSceneRoot();
        ASSERT_NE(scene, nullptr);
    }
    // Takes the image by non-const reference because the conversion writes into it: face alphas,
    // node flags and baked normals can change. An image that is to be converted twice has to be
    // copied first.
    SceneNode* Convert(std::vector<uint8_t>& image, int32_t share, SceneNode* parent = nullptr) {
        return ConvertModel(image.data(), uint32_t(image.size()), parent, share);
    }
    SceneNode* scene = nullptr;
};

// A private conversion, share 0, of five records: the body with id 1 and four wheels with ids 2 to
// 5. Only the body, whose matrix is the identity, has bInheritWorld set; the wheels carry
// translations in elements 12 to 14 of their local matrix.
TEST_F(Models, CarBecomesANodeTreeWithObjectMeshes) {
    std::vector<uint8_t> image = EncodeKd3d(SampleCarModel(0));
    const int32_t nodesBefore = gScene.nodes.nCount;
    SceneNode* car = Convert(image, 0);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(gScene.nodes.nCount - nodesBefore, 5);
    EXPECT_EQ(car->pParent, nullptr);
    EXPECT_EQ(car->nId, 1);
    EXPECT_EQ(car->nKind, NODE_MESH);
    EXPECT_EQ(car->bInheritWorld, 1) << "identity matrix";
    EXPECT_EQ(car->nDrawClass, 3);
    std::vector<SceneNode*> wheels = Children(car);
    ASSERT_EQ(wheels.size(), 4u);
    const float at[4][2] = {{-1, 1.5f}, {1, 1.5f}, {-1, -1.5f}, {1, -1.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wheels[i]->nId, 2 + i);
        EXPECT_EQ(wheels[i]->bInheritWorld, 0);
        EXPECT_EQ(wheels[i]->LocalMatrix[12], at[i][0]);
        EXPECT_EQ(wheels[i]->LocalMatrix[13], -0.375f);
        EXPECT_EQ(wheels[i]->LocalMatrix[14], at[i][1]);
        EXPECT_EQ(0, std::memcmp(wheels[i]->BaseMatrix, wheels[i]->LocalMatrix, sizeof(float) * 16));
        if (i > 0) {
            EXPECT_NE(MeshOf(wheels[i]), MeshOf(wheels[0])) << "a private conversion copies every mesh";
        }
    }
    MeshHeader* header = static_cast<MeshHeader*>(car->pContent);
    EXPECT_EQ(header->byCount, 1);
    EXPECT_EQ(header->byDrawn, 0);
    EXPECT_EQ(header->bDash, 0);
    const MeshObjectLayout& body = MeshOf(car)->Object;
    EXPECT_EQ(std::string(MeshOf(car)->szName, 5), "KESTA");
    EXPECT_EQ(body.nVerts, 8u);
    EXPECT_EQ(body.nIndices, 36u);
    ASSERT_EQ(body.nGroups, 1u);
    // The body's texture: made private, with the hardware device's private material.
    TextureEntry* texture = FindTextureByName("KESTBODY", 1);
    // The second argument picks the kind: 1 finds private textures and 0 shared ones, so the same
    // name must be found here and missing in the lookup below.
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->bShared, 0);
    EXPECT_EQ(FindTextureByName("KESTBODY", 0), nullptr);
    EXPECT_EQ(body.aGroup[0].hTexture, texture->hTexture);
    EXPECT_EQ(body.aGroup[0].hMaterial, texture->pMaterial->hMaterial);
    EXPECT_EQ(std::vector<int>(body.aGroup[0].abyColour, body.aGroup[0].abyColour + 4),
              (std::vector<int>{150, 150, 255, 150}));
    EXPECT_EQ(body.aGroup[0].nVerts, 8);
    EXPECT_EQ(body.aGroup[0].nIndices, 36);
    D3DMATERIAL m = Read(texture->pMaterial);
    ExpectColour(m.diffuse, 150, 150, 255, 150, "texture diffuse");
    ExpectColour(m.ambient, 100, 100, 180, 150, "texture ambient");
    EXPECT_EQ(m.dwRampSize, 0u);
    EXPECT_EQ(m.hTexture, texture->hTexture);
    // Vertex 0 of the box: (-1, -0.5, -2), u 0 and v -1.0 stored as 0.
    const float* device = static_cast<const float*>(body.pDeviceVerts);
    EXPECT_EQ(std::vector<float>(device, device + 8),
              (std::vector<float>{-1, -0.5f, -2, -0xB505 / 65536.0f, -0x93CD / 65536.0f, 0, 0, 0}));
    EXPECT_EQ(body.pVerts[1].u, 1.0f);
    EXPECT_EQ(body.pVerts[1].dwColour, 0xFFFFFFFFu);
    // The body's extent in x and z at height 0, going round from the lowest x and z. memcmp
    // compares bytes, so even a zero of the other sign would fail.
    const float corners[4][3] = {{-1, 0, -2}, {1, 0, -2}, {1, 0, 2}, {-1, 0, 2}};
    EXPECT_EQ(0, std::memcmp(body.Corners, corners, sizeof corners));
    // The wheel's colour faces: one group and one colour material at the device's alpha.
    const MeshObjectLayout& wheel = MeshOf(wheels[0])->Object;
    ASSERT_EQ(wheel.nGroups, 1u);
    EXPECT_EQ(wheel.aGroup[0].hTexture, 0u);
    // The group keeps the face's own colour, 32, with alpha 255, while the material's diffuse
    // below is half of it, 16, with the device's 150.
    EXPECT_EQ(std::vector<int>(wheel.aGroup[0].abyColour, wheel.aGroup[0].abyColour + 4),
              (std::vector<int>{32, 32, 32, 255}));
    // One material for the body's texture, at index 0, and one colour material for each of the
    // four privately copied wheels.
    ASSERT_EQ(gModelConverter.model.materialCount, 5);
    EXPECT_EQ(wheel.aGroup[0].hMaterial, gModelConverter.model.materials[1]->hMaterial);
    ExpectColour(Read(gModelConverter.model.materials[1]).diffuse, 16, 16, 16, 150, "colour diffuse");
}

// The face colour 200, 100, 60 gives three material colours: diffuse is half, 100, 50, 30; ambient
// is double and held at 255, so 400 becomes 255, then 200 and 120; specular is the colour itself.
// Device and sharing change only the alpha of a colour material, but also other channels of a
// texture's material.
TEST_F(Models, MaterialColoursByDeviceAndSharing) {
    struct Case {
        int hardware;
        int32_t share;
        int colourAlpha;
        int texDiffuse[4], texAmbient[4];
        uint32_t ramp;
    } cases[] = {
        {1, 0, 150, {150, 150, 255, 150}, {100, 100, 180, 150}, 0},
        {1, 1, 0, {255, 255, 255, 255}, {255, 255, 255, 255}, 0},
        {0, 0, 255, {130, 130, 255, 255}, {100, 100, 200, 255}, 1},
    };
    for (const Case& c : cases) {
        Fresh(c.hardware);
        std::vector<uint8_t> image = EncodeKd3d(OneMesh({Tri(0, -1, 0xC8643C, 77), Tri(3, 0)}, 6, {"PAINT"}));
        ASSERT_NE(Convert(image, c.share), nullptr);
        const std::string what =
            "hardware " + std::to_string(c.hardware) + " share " + std::to_string(c.share);
        ASSERT_EQ(gModelConverter.model.materialCount, 2) << what;
        D3DMATERIAL colour = Read(gModelConverter.model.materials[1]);
        ExpectColour(colour.diffuse, 100, 50, 30, c.colourAlpha, what);
        ExpectColour(colour.ambient, 255, 200, 120, c.colourAlpha, what);
        EXPECT_NEAR(colour.specular.r * 255, 200, 0.01) << what;
        EXPECT_NEAR(colour.specular.b * 255, 60, 0.01) << what;
        EXPECT_EQ(colour.dwRampSize, 16u) << what;
        // The colour face's alpha in the image: the device's in a private conversion, kept when shared.
        const size_t alphaAt = image.size() - 2 * 24 + 13;
        EXPECT_EQ(image[alphaAt], c.share ? 77 : c.colourAlpha) << what;
        D3DMATERIAL texture = Read(gModelConverter.model.materials[0]);
        const int* d = c.texDiffuse;
        const int* a = c.texAmbient;
        ExpectColour(texture.diffuse, d[0], d[1], d[2], d[3], what);
        ExpectColour(texture.ambient, a[0], a[1], a[2], a[3], what);
        EXPECT_NEAR(texture.specular.r * 255, 50, 0.01) << what;
        EXPECT_EQ(texture.dwRampSize, c.ramp) << what;
    }
}

// The name alone decides two things: lista and listb, in either casing tried, keep their source
// surface, and the specular grey is 50 except for special names, 75 for WSCRN and 0 for ENGFLO and
// LREDCON.
TEST_F(Models, TextureNamesChooseSourceKeepingAndSpecular) {
    struct Case {
        const char* name;
        int keepsSource;
        int grey;
    } cases[] = {{"lista", 1, 50}, {"listb", 1, 50}, {"ListA", 1, 50},  {"LISTB", 1, 50},
                 {"WSCRN", 0, 75}, {"ENGFLO", 0, 0}, {"LREDCON", 0, 0}, {"TYRE", 0, 50}};
    std::vector<std::string> names;
    for (const Case& c : cases) names.push_back(c.name);
    std::vector<Kd3dFace> faces;
    for (int i = 0; i < int(names.size()); ++i) faces.push_back(Tri(int16_t(3 * i), int16_t(i)));
    std::vector<uint8_t> image = EncodeKd3d(OneMesh(faces, 3 * int(names.size()), names));
    ASSERT_NE(Convert(image, 1), nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        TextureEntry* t = gModelConverter.model.textures[i].pTexture;
        ASSERT_NE(t, nullptr) << cases[i].name;
        EXPECT_EQ(t->pSourceSurface != nullptr, cases[i].keepsSource != 0) << cases[i].name;
        EXPECT_EQ(t->bShared, 1) << cases[i].name;
        EXPECT_NEAR(Read(t->pMaterial).specular.g * 255, cases[i].grey, 0.01) << cases[i].name;
    }
}

// A change to a new texture or colour opens a group, but a return to the one last used, after a
// face of the other kind, does not: in the first case the third face, texture 5 again, stays in
// the colour group, which so has 6 vertices.
TEST_F(Models, FaceOrderSplitsMaterialGroups) {
    std::vector<std::string> textures{"T0", "T1", "T2", "T3", "T4", "T5"};
    struct Case {
        const char* what;
        std::vector<Kd3dFace> faces;
        std::vector<int> groupTextured, groupVerts, groupIndices;
        // Indices count from the first vertex of their own group: vertices 6 to 8 in a group that
        // starts at vertex 3 become 3, 4, 5.
        std::vector<uint16_t> indices;
    } cases[] = {
        {"texture 5, colour, texture 5",
         {Tri(0, 5), Tri(3, -1, 0x808080), Tri(6, 5)},
         {1, 0},
         {3, 6},
         {3, 6},
         {0, 1, 2, 0, 1, 2, 3, 4, 5}},
        {"colour A, texture 5, colour A",
         {Tri(0, -1, 0x102030), Tri(3, 5), Tri(6, -1, 0x102030)},
         {0, 1},
         {3, 6},
         {3, 6},
         {0, 1, 2, 0, 1, 2, 3, 4, 5}},
        {"texture, texture, colour B, colour C",
         {Tri(0, 1), Tri(3, 2), Tri(6, -1, 0x102030), Tri(9, -1, 0x102031)},
         {1, 1, 0, 0},
         {3, 3, 3, 3},
         {3, 3, 3, 3},
         {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}},
    };
    for (auto& c : cases) {
        Fresh(1);
        std::vector<uint8_t> image = EncodeKd3d(OneMesh(c.faces, 12, textures));
        SceneNode* n = Convert(image, 0);
        ASSERT_NE(n, nullptr) << c.what;
        const MeshObjectLayout& o = MeshOf(n)->Object;
        ASSERT_EQ(o.nGroups, c.groupVerts.size()) << c.what;
        for (size_t g = 0; g < c.groupVerts.size(); ++g) {
            EXPECT_EQ(o.aGroup[g].hTexture != 0, c.groupTextured[g] != 0) << c.what << " group " << g;
            EXPECT_EQ(o.aGroup[g].nVerts, c.groupVerts[g]) << c.what << " group " << g;
            EXPECT_EQ(o.aGroup[g].nIndices, c.groupIndices[g]) << c.what << " group " << g;
        }
        EXPECT_EQ(std::vector<uint16_t>(o.pIndices, o.pIndices + o.nIndices), c.indices) << c.what;
    }
}

// With share 1 a second conversion of the same model takes the first one's meshes; with share 0 it
// makes the body's and the four wheels' anew. Textures are reused either way, within their own
// kind.
TEST_F(Models, SharedConversionReusesMeshesAndPrivateCopies) {
    struct Case {
        int32_t share;
        int newMeshes;
    } cases[] = {{1, 0}, {0, 5}};
    for (const Case& c : cases) {
        Fresh(1);
        // The copy is made before the first conversion, which may change the bytes of its image,
        // so both start from the same model.
        std::vector<uint8_t> first = EncodeKd3d(SampleCarModel(1)), second = first;
        SceneNode* a = Convert(first, c.share);
        const int32_t meshes = gModelConverter.objectMeshes.table.nCount, textures = gTextureTable.count;
        SceneNode* b = Convert(second, c.share);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(gModelConverter.objectMeshes.table.nCount - meshes, c.newMeshes) << c.share;
        EXPECT_EQ(MeshOf(b) == MeshOf(a), c.share == 1) << c.share;
        EXPECT_EQ(MeshOf(Children(b)[0]) == MeshOf(Children(a)[0]), c.share == 1) << c.share;
        EXPECT_EQ(static_cast<MeshHeader*>(b->pContent)->byCount, 1);
        EXPECT_EQ(gTextureTable.count, textures) << "textures of the same sharing are found by name";
    }
}

TEST_F(Models, EmptySlotsAndEmptyMeshesAddNoMesh) {
    Kd3dModel m = OneMesh({Tri(0, -1, 0x112233)}, 3);
    m.meshes.push_back(Kd3dMesh{"NOFACES", {Kd3dVertex{}}, {}, 0});
    // The name DASHBRD is what sets bDash in the node's header; the mesh is otherwise a copy of
    // mesh 0.
    m.meshes.push_back(Kd3dMesh{"DASHBRD", m.meshes[0].vertices, m.meshes[0].faces, 0});
    // Slots keep their places: the empty slot and the mesh without faces leave nulls at 0 and 2,
    // and byCount counts the 2 real meshes, not the slots. The last real mesh is therefore at
    // index 3, beyond byCount.
    m.nodes[0].slots = {kEmptyMeshSlot, 0, 1, 2};
    std::vector<uint8_t> image = EncodeKd3d(m);
    SceneNode* n = Convert(image, 0);
    ASSERT_NE(n, nullptr);
    MeshHeader* h = static_cast<MeshHeader*>(n->pContent);
    EXPECT_EQ(h->byCount, 2);
    EXPECT_EQ(h->apMesh[0], nullptr);
    EXPECT_NE(h->apMesh[1], nullptr);
    EXPECT_EQ(h->apMesh[2], nullptr);
    EXPECT_NE(h->apMesh[3], nullptr);
    EXPECT_EQ(h->bDash, 1);
}

// High bits of a top-level record's flags give the draw class: bit 26 class 1, bit 25 class 2, bit
// 24 class 4, otherwise 3. Bits 26 and 25 win over 24, and bit 27 changes nothing. Bit 29 makes
// the record static. The low bits hold the id, here 7.
TEST_F(Models, DrawClassesStaticNodesAndInheritance) {
    struct Case {
        uint32_t flags;
        int drawClass;
    } cases[] = {{1u << 26, 1}, {(1u << 26) | (1u << 24), 1},
                 {1u << 25, 2}, {(1u << 25) | (1u << 24), 2},
                 {1u << 24, 4}, {0, 3},
                 {1u << 27, 3}};
    Kd3dModel m;
    Kd3dMesh tri{"ROCK", {}, {Tri(0, -1, 0x808080)}, 0};
    for (int i = 0; i < 3; ++i)
        tri.vertices.push_back(Kd3dVertex{i * One, 0, i == 2 ? One : 0, 0, 0, 0, One, 0});
    m.meshes.push_back(tri);
    for (const Case& c : cases) {
        Kd3dNode top;
        top.flags = c.flags | 7u;
        top.matrix = Kd3dTranslation(One, 0, 0);
        Kd3dNode child;
        // Records go in pairs, top and child, so the top of case n is record 2n: the child of the
        // fourth case, n = 3, names record 6.
        child.parent = int16_t(2 * (&c - cases));
        child.flags = (1u << 26) | (1u << 29); // read from the top-level record only
        m.nodes.push_back(top);
        m.nodes.push_back(child);
    }
    // A static top-level record and its child: one static mesh each, at the top-level translation.
    Kd3dNode stat;
    stat.flags = (1u << 29) | (1u << 25);
    stat.matrix = Kd3dTranslation(100 * One, 5 * One, -50 * One);
    stat.slots = {0};
    Kd3dNode statChild;
    // The child names record 0, not the static record just before it at index 14, yet its mesh
    // takes the class and place of that static record, as the checks at the end show.
    statChild.parent = 0;
    statChild.matrix = Kd3dTranslation(7 * One, 0, 0);
    statChild.slots = {0};
    m.nodes.push_back(stat);
    m.nodes.push_back(statChild);
    std::vector<uint8_t> image = EncodeKd3d(m);
    const int32_t staticBefore = gMeshPools.statics.nCount, nodesBefore = gScene.nodes.nCount;
    SceneNode* first = Convert(image, 0);
    ASSERT_EQ(first, gScene.nodes.apNode[nodesBefore]);
    EXPECT_EQ(gScene.nodes.nCount - nodesBefore, int32_t(2 * std::size(cases)))
        << "the static records made no nodes";
    for (const Case& c : cases) {
        SceneNode* top = gScene.nodes.apNode[nodesBefore + 2 * (&c - cases)];
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->nDrawClass, c.drawClass) << std::hex << c.flags;
        EXPECT_EQ(top->nId, 7);
        EXPECT_EQ(top->bInheritWorld, 0);
        ASSERT_EQ(Children(top).size(), 1u);
        EXPECT_EQ(Children(top)[0]->bInheritWorld, 1);
        EXPECT_EQ(Children(top)[0]->nDrawClass, 3) << "children keep the default class";
        EXPECT_EQ(Children(top)[0]->nId, 0);
    }
    // Flags in the image are cut to 24 bits.
    EXPECT_EQ(image[U32At(image, kKd3dNodeOffsetField) + 72 + 3], 0);
    ASSERT_EQ(gMeshPools.statics.nCount - staticBefore, 2);
    for (int k = 0; k < 2; ++k) {
        StaticMesh* s = gMeshPools.statics.apEntry[staticBefore + k];
        EXPECT_EQ(s->nDrawClass, 2);
        EXPECT_EQ(s->nX, 100 * One);
        EXPECT_EQ(s->nY, 5 * One);
        EXPECT_EQ(s->nZ, -50 * One);
        // Baked with the top-level record's matrix: the child's own translation is not applied.
        EXPECT_EQ(s->pMesh->Static.pVerts[1].x, 101.0f);
        EXPECT_EQ(s->pMesh->Static.pVerts[2].z, -49.0f);
        EXPECT_EQ(s->pMesh->Static.Corners[2][0], 102.0f);
    }
}

// Follows static vertices through texture coordinates, transform and light. The same mesh runs
// under three names, because the name also decides the kind: FENCE01 is a fence, TREEOAK a tree
// and WALL plain.
TEST_F(Models, StaticVerticesAreClampedTurnedAndLit) {
    const int32_t pos[3] = {0, 100 * One, 0};
    const int16_t angles[3] = {};
    ASSERT_NE(CreateLightNode(LIGHT_DIRECTIONAL, 0x8000, 0x8000, 0x8000, pos, angles, scene), nullptr);
    const float lightDirection[3] = {0, 1, 0};
    SetLightDirection(lightDirection);
    // Only the first ambient byte is set, and the expected greys show that it reaches red, green
    // and blue alike: 20 is 0x14 in each channel of 0xFF141414.
    const uint8_t ambient[4] = {20, 0, 0, 0};
    SetAmbientLight(ambient);
    struct Case {
        const char* name;
        uint8_t kind;
    } kinds[] = {{"FENCE01", kMeshFence}, {"TREEOAK", kMeshTree}, {"WALL", kMeshPlain}};
    for (const auto& k : kinds) {
        Kd3dModel m;
        Kd3dMesh mesh{k.name, {}, {Tri(0, 0)}, 0};
        // The inputs reach the limits 0.02 and 0.99. v is stored as 1 + v, so -0.995 gives 0.005
        // and is raised to 0.02, and 0 gives 1 and is lowered to 0.99. u 1.0 also becomes 0.99,
        // while u 1.5 comes out as 0.5.
        mesh.vertices.push_back(Kd3dVertex{0, 0, 0, One, -65208, 0, One, 0}); // u 1.0, v -0.995
        mesh.vertices.push_back(Kd3dVertex{One, 0, 0, 0x18000, 0, 0, -One, 0});
        mesh.vertices.push_back(Kd3dVertex{0, 0, One, 0x8000, -0x8000, One, 0, 0});
        m.meshes.push_back(mesh);
        m.textures.push_back({"STONE", SmallBmp()});
        Kd3dNode n;
        n.flags = 1u << 29;
        // A quarter turn about z: x goes to y.
        n.matrix = {0, One, 0, 0, -One, 0, 0, 0, 0, 0, One, 0, 3 * One, 0, 0, One};
        n.slots = {0};
        m.nodes.push_back(n);
        std::vector<uint8_t> image = EncodeKd3d(m);
        const int32_t before = gMeshPools.statics.nCount;
        EXPECT_EQ(Convert(image, 0), nullptr) << "a static model makes no node";
        ASSERT_EQ(gMeshPools.statics.nCount, before + 1);
        const MeshStaticLayout& s = gMeshPools.statics.apEntry[before]->pMesh->Static;
        EXPECT_EQ(s.byMeshKind, k.kind) << k.name;
        ASSERT_EQ(s.nVerts, 3u);
        EXPECT_EQ(s.pVerts[0].u, 0.99f);
        EXPECT_EQ(s.pVerts[0].v, 0.02f);
        EXPECT_EQ(s.pVerts[1].u, 0.5f);
        EXPECT_EQ(s.pVerts[1].v, 0.99f);
        EXPECT_EQ(s.pVerts[2].u, 0.5f);
        EXPECT_EQ(s.pVerts[2].v, 0.5f);
        EXPECT_EQ(s.pVerts[1].x, 3.0f);
        EXPECT_EQ(s.pVerts[1].y, 1.0f);
        // Normals turned: (0, 1) to (-1, 0), (0, -1) to (1, 0), (1, 0) to (0, 1); the light is straight up.
        EXPECT_EQ(s.pVerts[0].dwColour, 0xFF141414u) << "normal now level: ambient only";
        // Straight up: the table's arcsine of 1.0 times half of 250/1024, plus the ambient 20.
        const uint32_t level = uint32_t(float(gAsinTable[4095]) * 0.5f * 0.244140625f + 20.0f);
        // The half is the light's strength, 0x8000 of 0x10000. The conversion to an integer cuts
        // the fraction after the ambient is added, so the light itself brings at least 124 and
        // less than 125.
        EXPECT_EQ(level, 144u);
        EXPECT_EQ(s.pVerts[2].dwColour, 0xFF000000u | level * 0x010101u);
        // A mesh record has 48 bytes before its vertices, and each vertex has 32; the normal
        // follows five words of position and texture coordinates, at 20. The turned normal of
        // vertex 2 points along y, so the word 4 bytes further holds One.
        const size_t normal2 = U32At(image, kKd3dMeshOffsetField) + 48 + 2 * 32 + 20;
        EXPECT_EQ(int32_t(U32At(image, normal2 + 4)), One) << "baked normal written back";
        EXPECT_EQ(s.nGroups, 1u);
        EXPECT_EQ(s.aGroup[0].abyColour[0], 0) << "static groups have no colour";
    }
}

// Each node after the first becomes a cell, node 5 being cell 4, and every mesh slot a static
// mesh: twelve cells and one extra slot make 13.
TEST_F(Models, TrackModelBecomesCells) {
    Kd3dModel track = SampleTrackModel(3, 4);
    // Cell 4 carries a second mesh: the cell keeps the last slot's.
    track.nodes[5].slots.push_back(0);
    std::vector<uint8_t> image = EncodeKd3d(track);
    const int32_t before = gMeshPools.statics.nCount;
    ConvertTrackModel(image.data(), uint32_t(image.size()));
    EXPECT_EQ(gTrackGrid.firstTrackMesh, before);
    ASSERT_EQ(gTrackGrid.cellCount, 12);
    EXPECT_EQ(gTrackGrid.trackMeshEnd - gTrackGrid.firstTrackMesh, 13);
    for (int32_t i = 0; i < 12; ++i) {
        // Cells go along x first, from the row with the greatest z downwards: cell 5 has column 2
        // and row 1, so x is 2 * 64 = 128 and z is (3 - 1) * 64 = 128.
        EXPECT_EQ(gTrackGrid.build.cells[i].nX, (i % 3) * 64 * One) << i;
        EXPECT_EQ(gTrackGrid.build.cells[i].nZ, (3 - i / 3) * 64 * One) << i;
        ASSERT_NE(gTrackGrid.build.cells[i].pMesh, nullptr);
    }
    EXPECT_EQ(std::string(gTrackGrid.build.cells[4].pMesh->szName, 5), "CELL0");
    EXPECT_EQ(std::string(gTrackGrid.build.cells[5].pMesh->szName, 5), "CELL5");
    // Baked into place: cell 5's quad lies around (128, 128).
    const float corners[4][3] = {{96, 0, 96}, {160, 0, 96}, {160, 0, 160}, {96, 0, 160}};
    EXPECT_EQ(0, std::memcmp(gTrackGrid.build.cells[5].pMesh->Static.Corners, corners, sizeof corners));
    // Column 0's first face is shaded: its three vertices are grey 130 whatever the lighting gave.
    const MeshStaticLayout& shaded = gTrackGrid.build.cells[3].pMesh->Static;
    for (int v : {0, 1, 2}) EXPECT_EQ(shaded.pVerts[v].dwColour, 0xFF828282u) << v;
    EXPECT_NE(shaded.pVerts[3].dwColour, 0xFF828282u);
    EXPECT_NE(gTrackGrid.build.cells[5].pMesh->Static.pVerts[0].dwColour, 0xFF828282u);
    EXPECT_NE(gTrackGrid.build.cells[4].pMesh->Static.aGroup[0].hTexture, 0u);
    EXPECT_EQ(FindTextureByName("ROAD", 0), gModelConverter.model.textures[0].pTexture)
        << "track textures are shared";
    BuildVisibilityGrid();
    EXPECT_EQ(gTrackGrid.grid.nColumns, 3);
    EXPECT_EQ(gTrackGrid.grid.nRows, 4);
    EXPECT_EQ(gTrackGrid.grid.nSpacing, 64 * One);
    const int32_t p[3] = {130 * One, 0, 60 * One};
    // Column: x 130 lies between 96 and 160, the cell around 128, column 2. Row: z 60 lies between
    // 32 and 96, the cell around 64, row 2 counted from the greatest z. So 2 * 3 + 2 = 8.
    EXPECT_EQ(CellIndexAt(p), 8);
}

// A painted (colour) face of the track is drawn like any static mesh's: it gets a group of its own
// with a colour material and no texture, rather than being left out of the cell's groups.
TEST_F(Models, TrackColourFacesKeepAColourGroup) {
    Kd3dModel track = SampleTrackModel(3, 4);
    // The painted quad is added after the cell's textured faces, so its run comes last and becomes
    // group 1. Mesh 5 is the mesh of cell 5.
    AddKd3dQuad(track.meshes[5], 8 << 16, 0, 4 << 16, -1, 0xC86432);
    std::vector<uint8_t> image = EncodeKd3d(track);
    const int32_t materials = gMaterials.count;
    ConvertTrackModel(image.data(), uint32_t(image.size()));
    ASSERT_EQ(gTrackGrid.cellCount, 12);
    const MeshStaticLayout& s = gTrackGrid.build.cells[5].pMesh->Static;
    ASSERT_EQ(s.nGroups, 2u);
    EXPECT_NE(s.aGroup[0].hTexture, 0u);
    EXPECT_EQ(s.aGroup[1].hTexture, 0u);
    EXPECT_NE(s.aGroup[1].hMaterial, 0u);
    EXPECT_EQ(s.aGroup[1].nIndices, 6);
    EXPECT_EQ(s.aGroup[1].nVerts, 4);
    EXPECT_EQ(gMaterials.count, materials + 2 + 1) << "the two textures' and one for the painted run";
}

// A model of three nodes and two meshes with textures, colours and every field in use, spoiled by
// each case.
struct Spoil {
    const char* what;
    // Changes the model before it is encoded, while bytes below changes the finished image. Either
    // may be null, and a case may use both.
    std::function<void(Kd3dModel&)> model;
    std::function<void(std::vector<uint8_t>&)> bytes;
    int32_t track = 0;
};

Kd3dModel Sound() {
    Kd3dModel m = SampleCarModel(2);
    m.nodes[0].slots = {0, 1};
    return m;
}

TEST_F(Models, RefusesModelsThatDoNotFit) {
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
    };
    auto nodeAt = [](std::vector<uint8_t>& b) { return U32At(b, kKd3dNodeOffsetField); };
    // The byte edits rest on the image's layout. The header has 32 bytes, with the counts of
    // nodes, meshes and textures at 12, 14 and 16 and the offsets of nodes, meshes and texture
    // list at 20, 24 and 28. The first texture entry follows, its picture's size at 12, and a node
    // record starts with its own size. Writing 0x01 and 0x04 at 16 gives 0x0401, 1025 textures.
    // For the cell limit, 2050 nodes less the first one make 2049 cells.
    const Spoil cases[] = {
        {"another tag", nullptr, [](std::vector<uint8_t>& b) { b[3] = 'X'; }},
        {"another version", [](Kd3dModel& m) { m.version = 101; }, nullptr},
        {"shorter than the header", nullptr,
         [](std::vector<uint8_t>& b) { b.erase(b.begin() + 31, b.end()); }},
        {"cut inside the meshes", nullptr, [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"node offset past the end", nullptr,
         [&](std::vector<uint8_t>& b) { put32(b, 20, uint32_t(b.size()) - 40); }},
        {"mesh offset past the end", nullptr, [&](std::vector<uint8_t>& b) { put32(b, 24, 0xFFFFFFF0u); }},
        {"texture list past the end", nullptr,
         [&](std::vector<uint8_t>& b) { put32(b, 28, uint32_t(b.size())); }},
        {"picture larger than the image", nullptr,
         [&](std::vector<uint8_t>& b) { put32(b, 32 + 12, 0x7FFFFFFF); }},
        {"more mesh records than the image holds", nullptr, [](std::vector<uint8_t>& b) { b[14] = 3; }},
        {"more node records than the image holds", nullptr, [](std::vector<uint8_t>& b) { b[12] = 9; }},
        {"node record size below its slots", [](Kd3dModel& m) { m.nodes[1].recordSizeDelta = -1; }, nullptr},
        {"node record size past the end", [](Kd3dModel& m) { m.nodes[2].recordSizeDelta = 100000; }, nullptr},
        {"negative node record size", nullptr,
         [&](std::vector<uint8_t>& b) { put32(b, nodeAt(b), 0xFFFFFF00u); }},
        {"mesh record size below its faces", [](Kd3dModel& m) { m.meshes[0].recordSizeDelta = -24; },
         nullptr},
        {"mesh record size past the end", [](Kd3dModel& m) { m.meshes[1].recordSizeDelta = 24; }, nullptr},
        {"vertex index past the vertices", [](Kd3dModel& m) { m.meshes[0].faces[3].c = 8; }, nullptr},
        {"negative vertex index", [](Kd3dModel& m) { m.meshes[1].faces[0].b = -2; }, nullptr},
        {"texture index past the list", [](Kd3dModel& m) { m.meshes[0].faces[0].texture = 1; }, nullptr},
        {"texture index below -1", [](Kd3dModel& m) { m.meshes[0].faces[0].texture = -2; }, nullptr},
        {"mesh index past the meshes", [](Kd3dModel& m) { m.nodes[1].slots = {2}; }, nullptr},
        {"parent not yet made", [](Kd3dModel& m) { m.nodes[1].parent = 1; }, nullptr},
        {"parent below -1", [](Kd3dModel& m) { m.nodes[2].parent = -2; }, nullptr},
        {"the first record naming a parent", [](Kd3dModel& m) { m.nodes[0].parent = 0; }, nullptr},
        {"five slots on a node",
         [](Kd3dModel& m) {
             // A node may have four mesh slots at the most; this gives it a fifth.
             m.nodes[0].slots = {0, 1, 0, 1, 0};
         },
         nullptr},
        {"25 material groups in a mesh",
         [](Kd3dModel& m) {
             m.meshes[1].faces.clear();
             m.meshes[1].vertices.resize(75);
             // Each face has a colour of its own and so opens a group: 25 groups over 75 vertices,
             // one past the limit of 24.
             for (int i = 0; i < 25; ++i) m.meshes[1].faces.push_back(Tri(int16_t(3 * i), -1, uint32_t(i)));
         },
         nullptr},
        {"a group reaching back before its run",
         [](Kd3dModel& m) {
             m.meshes[1].faces = {Tri(3, -1, 1), Tri(0, -1, 2)};
             // The second face becomes 0, 1, 7. Its run starts after the first face's vertices 3
             // to 5, and indices counted from the run's first vertex cannot reach back to 0 and 1.
             m.meshes[1].faces[1].c = 7;
         },
         nullptr},
        {"more than 1024 colour materials",
         [](Kd3dModel& m) {
             Kd3dMesh mesh{"MANY", std::vector<Kd3dVertex>(72), {}, 0};
             for (int i = 0; i < 24; ++i) mesh.faces.push_back(Tri(int16_t(3 * i), -1, uint32_t(i)));
             // 43 meshes of 24 colours ask for 43 * 24 = 1032 materials, while each mesh on its
             // own keeps to the group limit; 42 of them would give 1008.
             for (int i = 0; i < 43; ++i) {
                 m.meshes.push_back(mesh);
                 Kd3dNode n;
                 n.slots = {uint16_t(m.meshes.size() - 1)};
                 m.nodes.push_back(n);
             }
         },
         nullptr},
        {"more than 1024 textures", nullptr, [](std::vector<uint8_t>& b) { b[16] = 0x01, b[17] = 0x04; }},
        // The conversion writes into node and mesh records, so records sharing bytes could change a
        // count after it was checked.
        {"the texture list over a mesh record", nullptr,
         [&](std::vector<uint8_t>& b) { put32(b, kKd3dTextureOffsetField, U32At(b, kKd3dMeshOffsetField)); }},
        {"empty mesh records inside a node record",
         [](Kd3dModel& m) {
             // Read as mesh records, the matrix gives two 48-byte records without vertices or faces.
             m.nodes[0].matrix[1] = 48, m.nodes[0].matrix[2] = 0;
             // Element 13 is twelve words, 48 bytes, after element 1, so it is read as the size of
             // the second record, and element 14 as its counts.
             m.nodes[0].matrix[13] = 48, m.nodes[0].matrix[14] = 0;
         },
         [&](std::vector<uint8_t>& b) { put32(b, kKd3dMeshOffsetField, nodeAt(b)); }},
        {"empty mesh records inside a track node",
         [](Kd3dModel& m) {
             m.nodes[0].matrix[1] = 48, m.nodes[0].matrix[2] = 0;
             m.nodes[0].matrix[13] = 48, m.nodes[0].matrix[14] = 0;
         },
         [&](std::vector<uint8_t>& b) { put32(b, kKd3dMeshOffsetField, nodeAt(b)); }, 1},
        {"a track of more than 2048 cells", [](Kd3dModel& m) { m.nodes.resize(2050); }, nullptr, 1},
        {"a track node naming a missing mesh", [](Kd3dModel& m) { m.nodes[1].slots = {5}; }, nullptr, 1},
    };
    for (const Spoil& c : cases) {
        // Every case spoils a new copy: model changes first, then the encoding, then byte changes,
        // since encoding afterwards would write the offsets and sizes again.
        Kd3dModel m = Sound();
        if (c.model) c.model(m);
        std::vector<uint8_t> image = EncodeKd3d(m);
        if (c.bytes) c.bytes(image);
        // The tables must be as they were after a refusal: nothing of the model may be left
        // behind, not even a texture from a model whose fault lies in its last record.
        const int32_t nodes = gScene.nodes.nCount, statics = gMeshPools.statics.nCount,
                      textures = gTextureTable.count, meshes = gModelConverter.objectMeshes.table.nCount;
        EXPECT_EQ(CheckModelImage(image.data(), uint32_t(image.size()), c.track), 0) << c.what;
        if (c.track) {
            // Five cells are put in first, so a count of 0 afterwards shows that a refused track
            // leaves no cells at all, not the old ones.
            ClearTrackCells();
            for (int k = 0; k < 5; ++k) AddTrackCell(0, 0);
            ConvertTrackModel(image.data(), uint32_t(image.size()));
            EXPECT_EQ(gTrackGrid.cellCount, 0) << c.what;
        } else {
            EXPECT_EQ(Convert(image, 0), nullptr) << c.what;
        }
        EXPECT_EQ(gScene.nodes.nCount, nodes) << c.what;
        EXPECT_EQ(gMeshPools.statics.nCount, statics) << c.what;
        EXPECT_EQ(gTextureTable.count, textures) << c.what;
        EXPECT_EQ(gModelConverter.objectMeshes.table.nCount, meshes) << c.what;
    }
    // The sound model itself converts, as a model and as a track.
    std::vector<uint8_t> image = EncodeKd3d(Sound());
    EXPECT_EQ(CheckModelImage(image.data(), uint32_t(image.size()), 0), 1);
    EXPECT_EQ(CheckModelImage(image.data(), uint32_t(image.size()), 1), 1);
    EXPECT_NE(Convert(image, 0), nullptr);
    EXPECT_EQ(ConvertModel(nullptr, 0, nullptr, 0), nullptr);
}

TEST_F(Models, SkyAndFarObjects) {
    std::vector<uint8_t> sky = EncodeKd3d(SampleSkyModel());
    SceneNode* node = LoadSkyModel(sky.data(), uint32_t(sky.size()), 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(SkyModelNode(), node);
    EXPECT_EQ(gModelConverter.sky.present, 1);
    EXPECT_EQ(node->nDrawClass, 4);
    EXPECT_EQ(node->pParent, nullptr);
    EXPECT_EQ(FindTextureByName("SKY", 0), gModelConverter.model.textures[0].pTexture)
        << "flag 0 converts shared";
    // Without an image a far object is still made, as a node under the far objects' group, so the
    // group ends with two children.
    SceneNode* empty = AddFarObjectModel(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->pParent, FarObjectsGroup());
    EXPECT_EQ(FarObjectsGroup()->pParent, scene);
    std::vector<uint8_t> car = EncodeKd3d(SampleCarModel(2));
    SceneNode* far = AddFarObjectModel(car.data(), uint32_t(car.size()));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->pParent, FarObjectsGroup());
    EXPECT_EQ(Children(FarObjectsGroup()).size(), 2u);
    // Unwinding clears the converter's flags and mesh table. From here on the node pointers above
    // may be stale, and only the globals are read.
    UnwindAllCleanups();
    EXPECT_EQ(gModelConverter.sky.present, 0);
    EXPECT_EQ(gModelConverter.farObjects.made, 0);
    EXPECT_EQ(gModelConverter.objectMeshes.table.nCount, 0);
}

// The sample disc's packs, item by item as the race reads them, each model converted.
TEST_F(Models, SampleDiscModelsConvert) {
    ASSERT_EQ(MakeDisc(Host("made")), 1);
    auto items = [&](const std::string& pack) {
        std::vector<uint8_t> b = Get("made/cd/DATA/" + pack);
        std::vector<std::vector<uint8_t>> out;
        // A pack starts with the item count and the size of its index in bytes. The index begins
        // at 12 with 24 bytes an item, holding the item's offset at 16 and its size at 20; offsets
        // count from the end of the index.
        const uint32_t count = U32At(b, 0), index = 12, data = 12 + U32At(b, 4);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t off = U32At(b, index + 24 * i + 16), size = U32At(b, index + 24 * i + 20);
            out.emplace_back(b.begin() + data + off, b.begin() + data + off + size);
        }
        return out;
    };
    auto cars = items("ALLCARS.BFP");
    ASSERT_EQ(cars.size(), 34u) << "the plate font, then eleven model sets of three levels";
    for (int level = 1; level <= 3; ++level) {
        SceneNode* car = Convert(cars[size_t(level)], 1);
        ASSERT_NE(car, nullptr) << level;
        // High: node 300 holding the body and its 17 parts, and four wheels; medium: the body
        // with its 11 parts, and four wheels; low: the body with part 709.
        EXPECT_EQ(Children(car).size(), level < 3 ? 5u : 1u);
        size_t parts = 0;
        for (const SceneNode* c : Children(car)) parts += Children(c).size();
        EXPECT_EQ(parts, level == 1 ? 17u : level == 2 ? 11u : 1u);
    }
    // Every material group of every car model stays within what one group may draw (its vertices
    // and two clip vertices a face), and the high model keeps over 500 triangles.
    for (size_t item = 1; item < cars.size(); ++item) {
        // Each set's three levels in a heap of their own, as a race holds a few sets at a time.
        if (item % 3 == 1) {
            ASSERT_NO_FATAL_FAILURE(Fresh(1));
        }
        SceneNode* car = Convert(cars[item], 1);
        ASSERT_NE(car, nullptr) << item;
        uint32_t faces = 0;
        // Walks the tree with a list of nodes still to visit. Only children are pushed, so the
        // root's own siblings are left out.
        std::vector<const SceneNode*> open = {car};
        while (!open.empty()) {
            const SceneNode* n = open.back();
            open.pop_back();
            for (const SceneNode* c = n->pChild; c; c = c->pNext) open.push_back(c);
            if (n->nKind != NODE_MESH || !n->pContent) continue;
            const MeshHeader* h = static_cast<const MeshHeader*>(n->pContent);
            for (int a = 0; a < h->byCount; ++a) {
                const MeshRecord* m = h->apMesh[a];
                if (!m) continue;
                for (uint32_t g = 0; g < m->Object.nGroups; ++g) {
                    const MaterialGroup& group = m->Object.aGroup[g];
                    // Each face counts with two more vertices: a group of 8 vertices and 36
                    // indices needs 8 + 2 * 12 = 32.
                    EXPECT_LE(group.nVerts + 2 * (group.nIndices / 3), kTLVertexBufferSize)
                        << "item " << item << " group " << g;
                }
                if (a == 0) faces += m->Object.nIndices / 3;
            }
        }
        if (item % 3 == 1) {
            EXPECT_GT(faces, 500u) << "high model " << item;
        }
    }
    auto track = items("HARLFREE.BFP");
    ASSERT_EQ(track.size(), 12u);
    ConvertTrackModel(track[1].data(), uint32_t(track[1].size()));
    EXPECT_EQ(gTrackGrid.cellCount, 55) << "the sample oval's 11 x 5 cells";
    auto horizon = items("HARLHOR.BFP");
    ASSERT_EQ(horizon.size(), 9u) << "two flyers and seven skies";
    EXPECT_NE(LoadSkyModel(horizon[2].data(), uint32_t(horizon[2].size()), 0), nullptr);
}

// A car's textures load into one texture palette, filled from the first of them, whose index 0 is
// the key on a palettized card: every picture of a set's three models carries the same colour table,
// black at 0, and no texel of them is index 0, so nothing of the car is keyed away, but for the
// strip textures ListA and ListB, keyed whole until the car loader draws a driver's name into them.
TEST(RaceCarPictures, ASetsPicturesShareOnePaletteWithTheKeyBlackAndUnused) {
    auto u32 = [](const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    for (int32_t set = 0; set < kCarModelSets; ++set) {
        std::vector<uint8_t> first;
        for (int32_t level = 0; level < 3; ++level)
            for (const Kd3dTexture& t : SampleRaceCarModel(level, set).textures) {
                const std::vector<uint8_t>& b = t.bmp;
                ASSERT_GE(b.size(), 54u) << t.name;
                ASSERT_EQ(b[28], 8) << t.name << ": 8 bits a texel";
                // Fields of the BMP header: the pixels' offset at 10, width at 18, height at 22.
                // The headers take 14 + 40 = 54 bytes, so the colour table lies from 54 up to the
                // pixels.
                const uint32_t bits = u32(b, 10), width = u32(b, 18), height = u32(b, 22);
                ASSERT_GT(bits, 58u) << t.name;
                const std::vector<uint8_t> table(b.begin() + 54, b.begin() + bits);
                if (first.empty()) first = table;
                EXPECT_EQ(table, first) << "set " << set << " " << t.name;
                EXPECT_EQ(u32(b, 54) & 0xFFFFFF, 0u) << t.name << ": black at index 0";
                // BMP rows are padded to a multiple of four bytes: a width of 30 takes 32. The
                // texel loop runs only to width, so padding is not counted as keyed.
                const uint32_t row = (width + 3) / 4 * 4;
                ASSERT_EQ(b.size(), bits + size_t(row) * height) << t.name;
                int keyed = 0;
                for (uint32_t y = 0; y < height; ++y)
                    for (uint32_t x = 0; x < width; ++x) keyed += b[bits + y * row + x] == 0;
                const bool strip = t.name == "ListA" || t.name == "ListB";
                EXPECT_EQ(keyed, strip ? int(width * height) : 0) << "set " << set << " " << t.name;
            }
    }
}

} // namespace

namespace {

// The sample disc's track, a car standing on it and the sky, converted from their packs' models and
// drawn through the own pipeline as a race view sees them; the frame is kept as modelscene.png.
TEST_F(Models, TrackCarAndSkyDrawThroughTheOwnPipeline) {
    const int32_t sun[3] = {50 * One, 100 * One, 75 * One};
    const int16_t still[3] = {};
    ASSERT_NE(CreateLightNode(LIGHT_DIRECTIONAL, 0xCCCC, 0xCCCC, 0xCCCC, sun, still, scene), nullptr);
    const uint8_t ambient[4] = {152, 152, 152, 152};
    SetAmbientLight(ambient);
    std::vector<uint8_t> track = EncodeKd3d(SampleTrackModel(3, 4)), sky = EncodeKd3d(SampleSkyModel()),
                         car = EncodeKd3d(SampleCarModel(0));
    // Light and ambient are set before this conversion because static vertices are lit while they
    // are converted; the track's colours would not follow a later change.
    ConvertTrackModel(track.data(), uint32_t(track.size()));
    ASSERT_EQ(gTrackGrid.cellCount, 12);
    SceneNode* skyNode = LoadSkyModel(sky.data(), uint32_t(sky.size()), 0);
    SceneNode* carNode = ConvertModel(car.data(), uint32_t(car.size()), nullptr, 1);
    ASSERT_NE(skyNode, nullptr);
    ASSERT_NE(carNode, nullptr);

    // The eye: 6 units up over the middle column's road, looking along +z and a little down.
    const float pitch = 0.15f, c = std::cos(pitch), s = std::sin(pitch);
    // Rows are right, up, forward and position. Forward is (0, -s, c), about (0, -0.149, 0.989),
    // which tilts the view down; the view matrix is the inverse of this placement.
    const float eye[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 64, 6, 30, 1};
    float view[16];
    InvertMatrixFloat(view, eye);
    float identity[16];
    SetIdentityFloat(identity);
    SetWorldMatrix(identity);
    LoadViewTransform(view);
    SetOwnVertexPipeline(1);
    ViewRecord full{};
    const int16_t rect[4] = {0, 0, 320, 240};
    SetViewRect(&full, rect);
    SetScreenMapping(full);
    // Magenta stands for a pixel nothing has covered. It is read back through Pixel after the
    // clear and before any drawing, so the comparison uses the value the 16-bit display made of
    // it.
    SetBackgroundColour(0xFF00FF);
    const Render3DState* r = gpRender3DState;
    D3DRECT all = {0, 0, 320, 240};
    r->pViewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    const uint32_t background = Pixel(0, 0);
    ASSERT_EQ(r->pDevice2->BeginScene(), D3D_OK);
    ASSERT_NE(skyNode->pChild, nullptr) << "the dome is the sky node's first child";
    DrawSkyMesh(*static_cast<MeshHeader*>(skyNode->pChild->pContent));
    for (int32_t i = 0; i < gTrackGrid.cellCount; ++i) DrawStaticMesh(*gTrackGrid.build.cells[i].pMesh);
    // The car 15 units ahead of the eye, on the road.
    float world[16];
    SetIdentityFloat(world);
    world[12] = 64, world[13] = 0.5f, world[14] = 45;
    SetWorldMatrix(world);
    // The world matrix is changed first and the view loaded again after it, the same order as at
    // the start, so the car is drawn at its own place.
    LoadViewTransform(view);
    DrawMeshNode(*static_cast<MeshHeader*>(carNode->pContent));
    ASSERT_EQ(r->pDevice2->EndScene(), D3D_OK);

    std::vector<uint8_t> rgb;
    int filled = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint32_t p = Pixel(x, y);
            filled += p != background;
            // Splits a 16-bit pixel into 5, 6 and 5 bits and widens them to bytes: 0xF81F gives
            // red 31 << 3 = 248, green 0, blue 248.
            rgb.push_back(uint8_t((p >> 11 & 31) << 3)), rgb.push_back(uint8_t((p >> 5 & 63) << 2)),
                rgb.push_back(uint8_t((p & 31) << 3));
        }
    WritePngFile(BREVANOX_BUILD_DIR "/modelscene.png", rgb.data(), 320, 240);
    EXPECT_EQ(filled, 320 * 240) << "the sky and the track leave no background";
    auto colourAt = [&](int x, int y) {
        const uint8_t* p = &rgb[size_t(3 * (x + 320 * y))];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto top = colourAt(160, 5), road = colourAt(160, 230), grass = colourAt(8, 108),
               body = colourAt(160, 165);
    EXPECT_GT(top[2], top[0]) << "blue sky above";
    EXPECT_GT(grass[1], grass[0]) << "green grass beside the road";
    EXPECT_LE(std::abs(road[0] - road[2]), 24) << "grey road";
    EXPECT_NE(body, road) << "the car stands on the road";
}

} // namespace

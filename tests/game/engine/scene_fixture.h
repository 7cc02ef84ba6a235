// A small 3D scene for the frame and scene-drawing tests, built in code on the renderer's machine:
// flat quads facing a camera at the origin that looks along +z, in mesh nodes or as static meshes
// of one track cell, with colours given as materials too so the Ramp device shows them alike.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "game/engine/frame.h"
#include "game/engine/heap.h"
#include "game/engine/lights.h"
#include "game/engine/materials.h"
#include "game/engine/meshpools.h"
#include "game/engine/kd3d.h"
#include "game/engine/scene.h"
#include "game/engine/scenedraw.h"
#include "game/engine/textures.h"
#include "game/engine/visgrid.h"
#include "game/presentation/raceviews.h"
#include "platform/ddraw/png.h"
#include "render3d_fixture.h"
#include "tools/makedisc/bmpwriter.h"

struct Rgba {
    uint8_t r, g, b, a;
};

struct QuadSpec {
    float x0, y0, x1, y1, z; // a quad facing the camera, or with flat set a floor at height y0
    Rgba colour;
    uint32_t hTexture = 0;
    int flat = 0; // x0..x1 across, z..y1 in depth
};

class SceneMachine : public RendererMachine {
public:
    // The renderer on the hardware device or on Ramp, the scene root, a camera at the origin and the
    // background colour; every quad is seen from both sides.
    void OpenScene(int hardware) {
        Reset();
        if (hardware)
            OpenRace();
        else {
            Open(0, 0, 1, DISPLAY_FORCE_16BIT);
            InitRenderer3D();
            ASSERT_NE(gpRender3DState->pDevice2, nullptr);
        }
        root = CreateSceneRoot();
        ASSERT_NE(root, nullptr);
        const int32_t at[3] = {0, 0, 0};
        const int16_t angles[3] = {0, 0, 0};
        camera = CreateCameraNode(at, angles, nullptr, root);
        ASSERT_NE(camera, nullptr);
        SetBackgroundColour(0x00402000);                    // dark blue
        SetProjection(45875, 1 << 16, 0, 1000 << 16, 0, 0); // scale 0.7, near 1, far 1000
        // The race's own pipeline; a full ambient light leaves every colour as given.
        SetOwnVertexPipeline(1);
        const uint8_t ambient[4] = {255, 255, 255, 255};
        SetAmbientLight(ambient);
        gpRender3DState->pDevice2->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        gRaceViewLogCount = 0;
    }

    // Kept across Reset, which unwinds the command line too.
    void RenderMode(const char* mode) {
        keptMode = mode;
        DisplayMachine::RenderMode(mode);
    }
    // Everything above the heap goes, for the next case of a table.
    void Reset() {
        UnwindCleanups(1);
        DisplayMachine::RenderMode(keptMode.c_str());
        ResetGrid();
        gTrackCellCount = 0;
        gpCockpitNode = nullptr;
        gCockpitLast = 0;
        gSkyNode = gFarObjectsNode = nullptr;
        gbSkyPresent = gbFarObjectsMade = 0;
        gRenderPass = 0;
        quads.clear();
        statics.clear();
    }

    uint32_t Material(Rgba c) {
        MaterialSlot* slot = nullptr;
        const uint8_t colour[4] = {c.r, c.g, c.b, c.a};
        const uint8_t specular[3] = {0, 0, 0};
        CreateMaterialSlot(&slot, nullptr, 0, colour, colour, specular, 0.0f, 1);
        return slot ? slot->hMaterial : 0;
    }

    static void FillQuad(MeshVertex* v, uint16_t* idx, const QuadSpec& q) {
        const float xs[4] = {q.x0, q.x1, q.x1, q.x0};
        const float ys[4] = {q.y0, q.y0, q.y1, q.y1};
        const float us[4] = {0, 1, 1, 0}, vs[4] = {1, 1, 0, 0};
        const uint32_t colour =
            uint32_t(q.colour.a) << 24 | uint32_t(q.colour.r) << 16 | uint32_t(q.colour.g) << 8 | q.colour.b;
        for (int i = 0; i < 4; i++) {
            v[i] = MeshVertex{};
            v[i].x = xs[i];
            v[i].y = q.flat ? q.y0 : ys[i];
            v[i].z = q.flat ? (i < 2 ? q.z : q.y1) : q.z;
            v[i].u = us[i];
            v[i].v = vs[i];
            v[i].dwColour = colour;
        }
        const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(idx, order, sizeof order);
    }

    MaterialGroup Group(const QuadSpec& q) {
        MaterialGroup g{};
        g.hTexture = q.hTexture;
        g.hMaterial = Material(q.colour);
        g.abyColour[0] = q.colour.r;
        g.abyColour[1] = q.colour.g;
        g.abyColour[2] = q.colour.b;
        g.abyColour[3] = q.colour.a;
        g.nVerts = 4;
        g.nIndices = 6;
        return g;
    }

    // A mesh node under parent (the root when null) with one quad in object coordinates.
    SceneNode* QuadNode(const QuadSpec& q, SceneNode* parent = nullptr) {
        Quad& store = quads.emplace_back();
        FillQuad(store.verts, store.indices, q);
        MeshRecord& mesh = store.mesh;
        mesh = MeshRecord{};
        mesh.Object.pVerts = store.verts;
        mesh.Object.pIndices = store.indices;
        mesh.Object.nVerts = 4;
        mesh.Object.nIndices = 6;
        mesh.Object.nGroups = 1;
        mesh.Object.aGroup[0] = Group(q);
        const float corners[4][3] = {{q.x0, 0, q.z}, {q.x1, 0, q.z}, {q.x1, 0, q.z}, {q.x0, 0, q.z}};
        std::memcpy(mesh.Object.Corners, corners, sizeof corners);
        store.header = MeshHeader{};
        store.header.apMesh[0] = &mesh;
        store.header.byCount = 1;
        SceneNode* node = CreateNode(parent ? parent : root);
        SetNodeContent(node, NODE_MESH, &store.header);
        return node;
    }

    // A static mesh of one quad in world coordinates, owned by the StaticMesh pool.
    MeshRecord* StaticQuad(const QuadSpec& q, uint8_t kind = kMeshPlain) {
        StaticMesh* entry = AllocStaticMesh();
        EXPECT_NE(entry, nullptr);
        MeshStaticLayout& s = entry->pMesh->Static;
        s.pVerts = static_cast<MeshVertex*>(AllocMemory(4 * sizeof(MeshVertex)));
        s.pIndices = static_cast<uint16_t*>(AllocMemory(6 * sizeof(uint16_t)));
        FillQuad(s.pVerts, s.pIndices, q);
        s.nVerts = 4;
        s.nFaces = 2;
        s.nGroups = 1;
        s.aGroup[0] = Group(q);
        s.byMeshKind = kind;
        statics.push_back(entry);
        return entry->pMesh;
    }

    // Track cell c (the count grows to hold it) with its ground mesh, put on the visible-cell list by
    // hand: the grid is not built, so no view searches it again.
    TrackCell& Cell(int32_t c, MeshRecord* ground) {
        if (gTrackCellCount <= c) gTrackCellCount = c + 1;
        gTrackCells[c].pMesh = ground;
        MarkCellVisible(c);
        return gTrackCells[c];
    }
    void AddStaticToCell(TrackCell& cell, MeshRecord* mesh) {
        StaticMesh* entry = nullptr;
        for (StaticMesh* s : statics)
            if (s->pMesh == mesh) entry = s;
        ASSERT_NE(entry, nullptr);
        StaticMesh** tail = &cell.pStaticList;
        while (*tail) tail = &(*tail)->pCellNext;
        *tail = entry;
    }
    static void AddNodeToCellList(TrackCell& cell, SceneNode* node) {
        SceneNode** tail = &cell.pNodeList;
        while (*tail) tail = &(*tail)->pCellNext;
        *tail = node;
    }

    // A 32x32 8-bit checker of white and black squares of 8 pixels.
    uint32_t CheckerTexture() {
        const BmpPicture p = MakeBmpPicture(32, 32, 8, {0xFFFFFF, 0x000000},
                                            [](int x, int y) { return uint32_t((x / 8 + y / 8) & 1); });
        const std::vector<uint8_t> bmp = EncodeBmp(p);
        TextureEntry* t = LoadTexture(bmp.data(), uint32_t(bmp.size()), TEXTURE_CREATE);
        EXPECT_NE(t, nullptr);
        return t ? t->hTexture : 0;
    }

    // One whole frame in the callers' order.
    void Frame(std::vector<ViewRecord>& views, int clearAll = 1) {
        clearAll ? ClearScreen3D() : ClearZBuffer3D();
        gpRender3DState->pDevice->BeginScene();
        for (size_t v = 0; v < views.size(); v++) RenderView(camera, &views[v], root, int32_t(v), 0);
        DrawOverlayPass();
        gpRender3DState->pDevice->EndScene();
    }
    static std::vector<ViewRecord> Views(std::initializer_list<std::array<int16_t, 4>> rects) {
        std::vector<ViewRecord> views;
        for (const auto& r : rects) {
            ViewRecord v{};
            SetViewRect(&v, r.data());
            views.push_back(v);
        }
        return views;
    }
    static std::vector<ViewRecord> OneView() { return Views({{0, 0, 320, 240}}); }
    static std::vector<ViewRecord> FourViews() {
        return Views({{0, 0, 160, 120}, {160, 0, 160, 120}, {0, 120, 160, 120}, {160, 120, 160, 120}});
    }

    static uint32_t Rgb(int x, int y) { return PlatformD3DPixelRgb(gpDisplayState->Back.pSurface, x, y); }
    static int Red(uint32_t c) { return int(c >> 16 & 0xFF); }
    static int Green(uint32_t c) { return int(c >> 8 & 0xFF); }
    static int Blue(uint32_t c) { return int(c & 0xFF); }

    // FNV-1a of every pixel's raw value, row by row.
    static uint32_t FrameChecksum() {
        uint32_t h = 2166136261u;
        for (int y = 0; y < gpDisplayState->nHeight; y++)
            for (int x = 0; x < gpDisplayState->nWidth; x++) {
                const uint32_t p = PlatformSurfacePixel(gpDisplayState->Back.pSurface, x, y);
                for (int k = 0; k < 4; k++) h = (h ^ (p >> (8 * k) & 0xFF)) * 16777619u;
            }
        return h;
    }
    // The back buffer as a PNG in the build folder, for looking at.
    static void Screenshot(const std::string& name) {
        const int w = gpDisplayState->nWidth, h = gpDisplayState->nHeight;
        std::vector<uint8_t> rgb;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const uint32_t c = Rgb(x, y);
                rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
            }
        const std::string path = std::string(BREVANOX_BUILD_DIR) + "/shots/" + name + ".png";
        std::filesystem::create_directories(std::string(BREVANOX_BUILD_DIR) + "/shots");
        EXPECT_EQ(WritePngFile(path.c_str(), rgb.data(), w, h), 1) << path;
    }

    struct Quad {
        MeshVertex verts[4];
        uint16_t indices[6];
        MeshRecord mesh;
        MeshHeader header;
    };
    std::deque<Quad> quads;
    std::string keptMode = "0";
    std::vector<StaticMesh*> statics;
    SceneNode* root = nullptr;
    SceneNode* camera = nullptr;
};

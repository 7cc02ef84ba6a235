// The scene drawing passes on the stand-ins: the render states of each pass by device caps and render
// mode, the order of the passes, levels of detail and view bits, the light level of nodes, blending,
// the sky behind everything and the cockpit last.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "tests/game/fixtures/scene_fixture.h"
#include "game/engine/core/cmdline.h"

namespace {

using Scenes = SceneMachine;

// Keeps the trace lines from index from onwards that begin with prefix, in call order. An empty
// prefix compares zero characters and so matches each line, which lets a test compare the whole
// trace.
std::vector<std::string> TraceFrom(int from, const char* prefix) {
    std::vector<std::string> lines;
    for (int i = from; i < PlatformD3DTraceCount(); i++)
        if (std::strncmp(PlatformD3DTraceLine(i), prefix, std::strlen(prefix)) == 0)
            lines.push_back(PlatformD3DTraceLine(i));
    return lines;
}

// Reads the first group of the first mesh, so the node must carry a MeshHeader as its content. A
// bare group made by CreateNode has to be named through the mesh nodes under it.
uint32_t MaterialOf(const SceneNode* node) {
    return static_cast<const MeshHeader*>(node->pContent)->apMesh[0]->Object.aGroup[0].hMaterial;
}
uint32_t MaterialOf(const MeshRecord* mesh) {
    return mesh->Static.aGroup[0].hMaterial;
}

// The names of the meshes drawn, in order, read from the materials of the draw calls.
std::string DrawnNames(const std::map<uint32_t, std::string>& names, int from = 0) {
    std::string out;
    for (const std::string& line : TraceFrom(from, "DrawIndexedPrimitive")) {
        // Each draw line is expected to carry its material after "mat=". The number starts four
        // characters further on, and stoul stops at the first character that is not a digit, so
        // later fields don't matter.
        const size_t at = line.find("mat=");
        const uint32_t mat = uint32_t(std::stoul(line.substr(at + 4)));
        const auto it = names.find(mat);
        // A material missing from the map becomes "?" instead of being skipped, so an unexpected
        // draw still makes the comparison fail.
        out += (out.empty() ? "" : " ") + (it == names.end() ? std::string("?") : it->second);
    }
    return out;
}

using StateSet = std::pair<D3DRENDERSTATETYPE, DWORD>;

// One row of the pass table. A 0 in a caps field removes that capability from the device before it
// is opened; answer is what SetRenderPass returns and remembered is what gRenderPass holds
// afterwards.
struct PassCase {
    const char* what;
    const char* mode;
    int colourKey, srcAlpha, oneInvSrcColour; // the device's caps
    uint32_t pass;
    // An empty list means the pass must leave no trace line at all, not that the states go
    // unchecked.
    std::vector<StateSet> states; // in order
    int32_t answer, remembered;
};

TEST_F(Scenes, RenderPassesSetTheirStatesByCapsAndMode) {
    const StateSet modulate{D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE};
    const StateSet modulateAlpha{D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATEALPHA};
    const StateSet blendOff{D3DRENDERSTATE_ALPHABLENDENABLE, FALSE},
        blendOn{D3DRENDERSTATE_ALPHABLENDENABLE, TRUE};
    const StateSet keyOff{D3DRENDERSTATE_COLORKEYENABLE, FALSE}, keyOn{D3DRENDERSTATE_COLORKEYENABLE, TRUE};
    const StateSet srcAlpha{D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
        srcOne{D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE};
    const StateSet destInvSrcAlpha{D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA};
    const StateSet destInvSrcColour{D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR};
    const StateSet destOne{D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE};
    // The rows show the fallbacks. Pass 3 without the inverse source colour blend sets the states
    // of pass 2 and is remembered as 2; with source alpha missing as well it sets nothing, yet
    // still answers 1 and is remembered as 2. Pass 4 answers 0 but is remembered as 4.
    const PassCase cases[] = {
        {"opaque", "0", 1, 1, 1, 0, {modulate, blendOff, keyOff}, 1, 0},
        {"opaque without colour keys", "0", 0, 1, 1, 0, {modulate, blendOff}, 1, 0},
        {"colour-keyed", "0", 1, 1, 1, 1, {modulate, blendOff, keyOn}, 1, 1},
        {"colour-keyed, mode 2 blends", "2", 1, 1, 1, 1, {modulate, blendOn, keyOn}, 1, 1},
        {"colour-keyed, mode 3 blends", "3", 1, 1, 1, 1, {modulate, blendOn, keyOn}, 1, 1},
        {"colour-keyed without keys blends alpha",
         "0",
         0,
         1,
         1,
         1,
         {modulateAlpha, blendOn, srcAlpha, destInvSrcAlpha},
         1,
         1},
        {"translucent", "0", 1, 1, 1, 2, {modulateAlpha, blendOn, srcAlpha, destInvSrcAlpha}, 1, 2},
        {"translucent without the blend", "0", 1, 0, 1, 2, {}, 1, 2},
        {"additive", "0", 1, 1, 1, 3, {modulateAlpha, blendOn, srcOne, destInvSrcColour}, 1, 3},
        {"additive, mode 4 adds", "4", 1, 1, 1, 3, {modulateAlpha, blendOn, srcOne, destOne}, 1, 3},
        {"additive without the blend falls to translucent",
         "0",
         1,
         1,
         0,
         3,
         {modulateAlpha, blendOn, srcAlpha, destInvSrcAlpha},
         1,
         2},
        {"additive with neither blend", "0", 1, 0, 0, 3, {}, 1, 2},
        {"a pass above 3", "0", 1, 1, 1, 4, {}, 0, 4},
    };
    for (const PassCase& c : cases) {
        RenderMode(c.mode);
        // The profiles are built anew for each row, so the bits cleared below don't carry over to
        // the next one. The reference into the vector holds because the vector doesn't grow while
        // it is in use.
        std::vector<PlatformD3DProfile> profiles = {PlatformD3DHalProfile(), PlatformD3DRampProfile()};
        D3DPRIMCAPS& tri = profiles[0].Hw.dpcTriCaps;
        if (!c.colourKey) tri.dwTextureCaps &= ~DWORD(D3DPTEXTURECAPS_TRANSPARENCY);
        if (!c.srcAlpha) tri.dwSrcBlendCaps &= ~DWORD(D3DPBLENDCAPS_SRCALPHA);
        if (!c.oneInvSrcColour) tri.dwDestBlendCaps &= ~DWORD(D3DPBLENDCAPS_INVSRCCOLOR);
        OpenRace(&profiles);
        // The mode is a one-digit string, so "2" gives 2. If the mode had not taken effect the
        // expected states would mean nothing, hence an assertion that ends the test.
        ASSERT_EQ(GetRenderMode(), c.mode[0] - '0') << c.what;
        // Opening the race may set states of its own, so the trace is emptied just before the one
        // call under test.
        PlatformD3DClearTrace();
        EXPECT_EQ(SetRenderPass(c.pass), c.answer) << c.what;
        EXPECT_EQ(gRenderPass, c.remembered) << c.what;
        std::vector<std::string> expected;
        for (const auto& [state, value] : c.states) expected.push_back(PlatformD3DStateLine(state, value));
        // The empty prefix takes the whole trace, so a missing state, an extra call or a changed
        // order fails here.
        EXPECT_EQ(TraceFrom(0, ""), expected) << c.what;
        Reset();
    }
}

// Sky, far objects, the ground, a plain, a fence and a tree of scenery and a node, each its own
// material so that the draws can be named.
struct PassScene {
    std::map<uint32_t, std::string> names;
    TrackCell* cell;
};

// Builds one scene that reaches each drawing pass and returns the material names that DrawnNames
// needs. The machine has to be open already, because the meshes go under its root and into its
// cell 0.
PassScene BuildPassScene(SceneMachine& m) {
    PassScene s;
    // The sky gets no parent and is handed over by SetSkyModelNode, whereas the far objects hang
    // under the root and are also registered as their own group.
    SceneNode* sky = CreateNode(nullptr);
    SceneNode* skyMesh = m.QuadNode({-80, -80, 80, 80, 90, {100, 140, 220, 255}}, sky);
    SetSkyModelNode(sky);
    SceneNode* far = CreateNode(m.root);
    SceneNode* farMesh = m.QuadNode({-30, 10, 30, 20, 80, {120, 120, 140, 255}}, far);
    SetFarObjectsGroup(far);
    MeshRecord* ground = m.StaticQuad({-20, -2, 20, 60, 2, {40, 160, 40, 255}, 0, 1});
    s.cell = &m.Cell(0, ground);
    MeshRecord* plain = m.StaticQuad({-6, -1, -4, 1, 25, {150, 150, 150, 255}}, kMeshPlain);
    MeshRecord* fence = m.StaticQuad({-4, -1, -2, 1, 25, {150, 100, 50, 255}}, kMeshFence);
    MeshRecord* tree = m.StaticQuad({4, -1, 6, 3, 25, {20, 100, 20, 255}}, kMeshTree);
    // The statics join the cell as plain, fence, tree. The expected strings rely on that order, so
    // changing it here changes the table of the pass order test.
    for (MeshRecord* mesh : {plain, fence, tree}) m.AddStaticToCell(*s.cell, mesh);
    SceneNode* node = m.QuadNode({-1, -1, 1, 1, 12, {200, 30, 30, 255}});
    SceneMachine::AddNodeToCellList(*s.cell, node);
    s.names = {{MaterialOf(skyMesh), "sky"}, {MaterialOf(farMesh), "far"}, {MaterialOf(ground), "ground"},
               {MaterialOf(plain), "plain"}, {MaterialOf(fence), "fence"}, {MaterialOf(tree), "tree"},
               {MaterialOf(node), "node"}};
    return s;
}

TEST_F(Scenes, PassesRunInOrderWithFarObjectsOnHardwareAndDeferralInModes2And3) {
    struct Case {
        const char* mode;
        int hardware;
        const char* drawn;
        int projections; // far projection and back
    };
    // Software drops the far objects and with them both projection changes. In modes 2 and 3 the
    // plain and fence meshes move behind the tree and the node; mode 4 keeps the order of mode 0.
    const Case cases[] = {
        {"0", 1, "sky far ground plain fence tree node", 2},
        {"0", 0, "sky ground plain fence tree node", 0},
        {"2", 1, "sky far ground tree node plain fence", 2},
        {"3", 1, "sky far ground tree node plain fence", 2},
        {"4", 1, "sky far ground plain fence tree node", 2},
    };
    for (const Case& c : cases) {
        RenderMode(c.mode);
        OpenScene(c.hardware);
        PassScene s = BuildPassScene(*this);
        std::vector<ViewRecord> views = OneView();
        PlatformD3DClearTrace();
        Frame(views);
        const std::string what = std::string("mode ") + c.mode + (c.hardware ? " hardware" : " software");
        EXPECT_EQ(DrawnNames(s.names), c.drawn) << what;
        // Transform 3 is the projection in Direct3D. A count of 2 is one change to the far
        // projection and one back, so a projection left in place would show as 1.
        EXPECT_EQ(PlatformD3DTraceCountOf("SetTransform 3"), c.projections) << what;
        // The sky draws with the Z buffer off, and it is back on for everything after.
        const int sky = PlatformD3DTraceFind("DrawIndexedPrimitive");
        // Finds the first switch-off of the Z buffer, which must come before the first draw. That
        // draw is the sky in each of these cases.
        const int zOff = PlatformD3DTraceFind(PlatformD3DStateLine(D3DRENDERSTATE_ZENABLE, FALSE).c_str());
        EXPECT_TRUE(zOff >= 0 && zOff < sky) << what;
        // The search starts at the sky's draw, so a switch-on from earlier in the frame can't
        // satisfy it.
        EXPECT_GT(PlatformD3DTraceFind(PlatformD3DStateLine(D3DRENDERSTATE_ZENABLE, TRUE).c_str(), sky), sky)
            << what;
        // Left behind: translucent pass, nearest filtering, perspective off on the software device.
        EXPECT_EQ(gRenderPass, 2) << what;
        EXPECT_EQ(RenderState(D3DRENDERSTATE_TEXTUREMAG), DWORD(D3DFILTER_NEAREST)) << what;
        EXPECT_EQ(RenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE), DWORD(c.hardware ? 1 : 0)) << what;
        EXPECT_EQ(RenderState(D3DRENDERSTATE_ZENABLE), 1u) << what;
        Reset();
    }
}

// A template holds one bit per view: 15 allows views 0 to 3, 14 is binary 1110 and leaves out view
// 0, and 2 allows view 1 alone. The sky draws just the first child whose bit fits, so sky2 appears
// only when sky1 is ruled out.
TEST_F(Scenes, LevelsOfDetailAndViewBitsChooseWhatIsDrawn) {
    struct Case {
        const char* what;
        uint8_t lod;
        int32_t view;
        uint8_t skyTemplate, firstChildTemplate;
        const char* drawn;
    };
    // At lod 3 the ground and the class3 node drop out while the class 4 node stays; at lod 4 the
    // cell draws nothing. The sky doesn't belong to the cell, so its lod leaves the sky alone.
    const Case cases[] = {
        {"near cell", 0, 0, 15, 15, "sky1 ground class3 class4"},
        {"cell at lod 3", 3, 0, 15, 15, "sky1 class4"},
        {"cell at lod 4", 4, 0, 15, 15, "sky1"},
        {"the sky's first child is not for this view", 0, 0, 15, 2, "sky2 ground class3 class4"},
        {"the first child is for view 1", 0, 1, 15, 2, "sky1 ground class3 class4"},
        {"no sky for this view", 0, 0, 14, 15, "ground class3 class4"},
    };
    for (const Case& c : cases) {
        OpenScene(1);
        SceneNode* sky = CreateNode(nullptr);
        SceneNode* sky1 = QuadNode({-80, -80, 80, 80, 90, {100, 140, 220, 255}}, sky);
        SceneNode* sky2 = QuadNode({-80, -80, 80, 80, 90, {90, 90, 200, 255}}, sky);
        sky->byViewTemplate = c.skyTemplate;
        sky1->byViewTemplate = c.firstChildTemplate;
        SetSkyModelNode(sky);
        MeshRecord* ground = StaticQuad({-20, -2, 20, 60, 2, {40, 160, 40, 255}, 0, 1});
        TrackCell& cell = Cell(0, ground);
        cell.byLod = c.lod;
        SceneNode* class3 = QuadNode({-3, -1, -1, 1, 12, {200, 30, 30, 255}});
        SceneNode* class4 = QuadNode({1, -1, 3, 1, 12, {30, 30, 200, 255}});
        // Only this node gets draw class 4. The other keeps what QuadNode gave it, and that
        // difference is what the lod 3 row tells apart.
        class4->nDrawClass = 4;
        AddNodeToCellList(cell, class3);
        AddNodeToCellList(cell, class4);
        const std::map<uint32_t, std::string> names = {{MaterialOf(sky1), "sky1"},
                                                       {MaterialOf(sky2), "sky2"},
                                                       {MaterialOf(ground), "ground"},
                                                       {MaterialOf(class3), "class3"},
                                                       {MaterialOf(class4), "class4"}};
        std::vector<ViewRecord> views = c.view ? FourViews() : OneView();
        // Dropping the first record leaves the one for view 1 in front, so &views[0] below matches
        // the view number passed with it.
        if (c.view) views.erase(views.begin());
        ClearScreen3D();
        // RenderView is called directly instead of through Frame, so the test has to clear the
        // screen and open and close the scene itself.
        gpRender3DState->pDevice->BeginScene();
        PlatformD3DClearTrace();
        RenderView(camera, &views[0], root, c.view, 0);
        gpRender3DState->pDevice->EndScene();
        EXPECT_EQ(DrawnNames(names), c.drawn) << c.what;
        Reset();
    }
}

TEST_F(Scenes, LightLevelScalesLightZeroAndEveryCellStartsAtFull) {
    OpenScene(1);
    const int32_t from[3] = {0, 10 << 16, 0};
    const int16_t angles[3] = {0, 0, 0};
    // The values are 16.16 fixed point: 1 << 16 is 1.0 and 1 << 15 is 0.5, so the light's full
    // colour is 1 1 0.5.
    ASSERT_NE(CreateLightNode(LIGHT_DIRECTIONAL, 1 << 16, 1 << 16, 1 << 15, from, angles, root), nullptr);
    ASSERT_EQ(gLightTable.slots[0]->nRed, 1 << 16);
    // Cell 0: a full node, then two at half; cell 1 starts with a half node again.
    TrackCell& c0 = Cell(0, nullptr);
    TrackCell& c1 = Cell(1, nullptr);
    SceneNode* full = QuadNode({-3, -1, -1, 1, 12, {200, 30, 30, 255}});
    SceneNode* halfA = QuadNode({-1, -1, 1, 1, 12, {200, 30, 30, 255}});
    SceneNode* halfB = QuadNode({1, -1, 3, 1, 12, {200, 30, 30, 255}});
    SceneNode* halfC = QuadNode({3, -1, 5, 1, 12, {200, 30, 30, 255}});
    // Level 128 stands for half, which turns the light's 1 1 0.5 into 0.5 0.5 0.25. The node
    // called full keeps the level it was created with.
    halfA->byLightLevel = halfB->byLightLevel = halfC->byLightLevel = 128;
    AddNodeToCellList(c0, full);
    AddNodeToCellList(c0, halfA);
    AddNodeToCellList(c0, halfB);
    AddNodeToCellList(c1, halfC);
    std::vector<ViewRecord> views = OneView();
    PlatformD3DClearTrace();
    Frame(views);
    std::vector<std::string> colours;
    // From the first node drawn on; the marking pass gives the light its description before.
    for (const std::string& line : TraceFrom(PlatformD3DTraceFind("DrawIndexedPrimitive"), "SetLight ")) {
        // The colour text lies between " colour ", which is eight characters long, and "
        // position".
        const size_t at = line.find(" colour ") + 8;
        colours.push_back(line.substr(at, line.find(" position") - at));
    }
    // The first node needs no change. halfA sets the half colour and halfB, at the same level,
    // sets nothing. Cell 1 goes back to full, halfC halves again, and the end of the frame
    // restores full: four lines for four nodes in two cells.
    const std::vector<std::string> expected = {"0.5 0.5 0.25", "1 1 0.5", "0.5 0.5 0.25", "1 1 0.5"};
    EXPECT_EQ(colours, expected);
    // Light 0 is at its full colour after the frame.
    EXPECT_EQ(gLightTable.slots[0]->Desc.dcvColor.r, 1.0f);
    EXPECT_EQ(gLightTable.slots[0]->Desc.dcvColor.b, 0.5f);
}

TEST_F(Scenes, TranslucentAndAdditivePassesBlendOverWhatIsDrawn) {
    struct Case {
        const char* what;
        uint32_t pass;
        int red, green; // expected, within 12
    };
    // Alpha 128 of 255 is about one half, so translucent gives 200 / 2 = 100 for red and for
    // green. In the additive pass the source has no green, so the inverse source colour factor for
    // green is 1 and the 200 already there stays whole.
    const Case cases[] = {
        {"translucent: half of each", 2, 100, 100},
        {"additive: the source added to the rest", 3, 200, 200},
    };
    for (const Case& c : cases) {
        OpenScene(1);
        TrackCell& cell = Cell(0, nullptr);
        AddNodeToCellList(cell, QuadNode({-50, -50, 50, 50, 30, {0, 200, 0, 255}}));
        std::vector<ViewRecord> views = OneView();
        Frame(views);
        // Makes sure the background really is green first; otherwise a wrong blend and a missing
        // background would look the same.
        ASSERT_GT(Green(Rgb(160, 120)), 190) << c.what;
        // Made after the frame, so that frame didn't draw it. The scene is then opened by hand
        // without a clear, and the quad blends over the finished picture.
        SceneNode* top = QuadNode({-50, -50, 50, 50, 10, {200, 0, 0, 128}});
        gpRender3DState->pDevice->BeginScene();
        SetRenderPass(c.pass);
        DrawNode(top, 0);
        gpRender3DState->pDevice->EndScene();
        // Off the quad's diagonal, which the two triangles share.
        const uint32_t p = Rgb(150, 100);
        EXPECT_NEAR(Red(p), c.red, 12) << c.what;
        EXPECT_NEAR(Green(p), c.green, 12) << c.what;
        EXPECT_LT(Blue(p), 12) << c.what;
        Reset();
    }
}

TEST_F(Scenes, SkyIsCoveredEverywhereAndTheDashDrawsOverNearerScenery) {
    OpenScene(1);
    // A near sky: only its missing depth lets the far wall cover it.
    SceneNode* sky = CreateNode(nullptr);
    QuadNode({-50, -50, 50, 50, 5, {255, 0, 0, 255}}, sky);
    SetSkyModelNode(sky);
    TrackCell& cell = Cell(0, nullptr);
    // The wall is far larger than the view at 100 units, so it should hide the sky at each sampled
    // point even though the sky quad stands at 5 units.
    AddNodeToCellList(cell, QuadNode({-500, -500, 500, 500, 100, {0, 0, 255, 255}}));
    SceneNode* scenery = QuadNode({-4, -4, 4, 4, 10, {0, 255, 0, 255}});
    SceneNode* cockpit = QuadNode({-20, -20, 20, -5, 40, {255, 255, 255, 255}});
    static_cast<MeshHeader*>(cockpit->pContent)->bDash = 1;
    // The cockpit comes first in its cell, yet draws after everything.
    AddNodeToCellList(cell, cockpit);
    AddNodeToCellList(cell, scenery);
    SetCockpitNode(cockpit);
    SetCockpitLast(1);
    std::vector<ViewRecord> views = OneView();
    PlatformD3DClearTrace();
    Frame(views);
    Screenshot("scene-sky-and-dash");
    // Samples 20 columns by 15 rows, 300 points in all. A strongly red pixel can only be the sky,
    // since no other mesh here is red without green and blue.
    for (int y = 0; y < 240; y += 16)
        for (int x = 0; x < 320; x += 16) {
            const uint32_t c = Rgb(x, y);
            EXPECT_FALSE(Red(c) > 200 && Green(c) < 50 && Blue(c) < 50) << "sky at " << x << "," << y;
        }
    // Scenery at 10 units hides the wall; the dash at 40 units still draws over the scenery.
    EXPECT_GT(Green(Rgb(160, 100)), 200);
    EXPECT_LT(Red(Rgb(160, 100)), 50);
    // Seen from the camera, the scenery reaches down to a slope of 4 / 10 = 0.4 and the dash
    // covers slopes from 5 / 40 = 0.125 to 20 / 40 = 0.5. This pixel lies in their overlap, where
    // depth alone would show the nearer green.
    const uint32_t dash = Rgb(160, 150);
    EXPECT_GT(Red(dash), 200);
    EXPECT_GT(Green(dash), 200);
    EXPECT_GT(Blue(dash), 200);
    const std::vector<std::string> draws = TraceFrom(0, "DrawIndexedPrimitive");
    ASSERT_FALSE(draws.empty());
    EXPECT_NE(draws.back().find("mat=" + std::to_string(MaterialOf(cockpit))), std::string::npos);

    // Without the flag the cockpit is a node of its cell like any other.
    SetCockpitLast(0);
    PlatformD3DClearTrace();
    Frame(views);
    const std::vector<std::string> inCell = TraceFrom(0, "DrawIndexedPrimitive");
    ASSERT_GE(inCell.size(), 2u);
    EXPECT_NE(inCell.back().find("mat=" + std::to_string(MaterialOf(scenery))), std::string::npos);
}

// Mode 2 defers plain meshes, so a cell with five more of them than the deferred list holds shows
// what happens on overflow: the list stays at its limit and the extra meshes are still drawn.
TEST_F(Scenes, MoreThanAThousandDeferredMeshesAreAllDrawn) {
    RenderMode("2");
    OpenScene(1);
    MeshRecord* plain = StaticQuad({-1, -1, 1, 1, 20, {150, 150, 150, 255}}, kMeshPlain);
    TrackCell& cell = Cell(0, nullptr);
    std::vector<StaticMesh> entries(kDeferredMeshes + 5);
    for (size_t i = 0; i < entries.size(); i++) {
        entries[i] = StaticMesh{};
        entries[i].pMesh = plain;
        // All entries share one mesh and are chained by pointers into the vector, so the vector
        // must not be resized once the links are set.
        entries[i].pCellNext = i + 1 < entries.size() ? &entries[i + 1] : nullptr;
    }
    cell.pStaticList = entries.data();
    std::vector<ViewRecord> views = OneView();
    PlatformD3DClearTrace();
    Frame(views);
    // The scene has no sky, ground or nodes, so the draws are exactly the list entries and a lost
    // or doubled mesh changes the count.
    EXPECT_EQ(PlatformD3DTraceCountOf("DrawIndexedPrimitive"), int(entries.size()));
    EXPECT_EQ(gSceneDraw.deferredPlain.nCount, kDeferredMeshes);
    // The entries belong to this test and are gone when it returns, so the cell must let go of
    // them before the fixture is torn down.
    cell.pStaticList = nullptr;
}

} // namespace

namespace {

TEST_F(Scenes, WithoutAGridStaticsAfterTheTrackAndTheViewsMeshNodesAreDrawn) {
    OpenScene(1);
    MeshRecord* track = StaticQuad({-6, -1, -4, 1, 25, {150, 150, 150, 255}});
    MeshRecord* scenery = StaticQuad({-4, -1, -2, 1, 25, {150, 100, 50, 255}});
    // A range of one mesh covers track, the first static made here. It is therefore left out of
    // the drawing, while scenery, which comes after the range, is drawn.
    SetTrackMeshRange(gTrackGrid.firstTrackMesh, 1); // the first static mesh came from a track conversion
    SceneNode* mine = QuadNode({-1, -1, 1, 1, 12, {200, 30, 30, 255}});
    SceneNode* other = QuadNode({1, -1, 3, 1, 12, {30, 30, 200, 255}});
    // Bit 1 alone means view 1, and the single view of this frame is view 0, so the node is
    // skipped.
    other->byViewTemplate = 2;
    SceneNode* group = CreateNode(root);
    SceneNode* child = QuadNode({3, -1, 5, 1, 12, {30, 200, 30, 255}}, group);
    const std::map<uint32_t, std::string> names = {{MaterialOf(track), "track"},
                                                   {MaterialOf(scenery), "scenery"},
                                                   {MaterialOf(mine), "mine"},
                                                   {MaterialOf(other), "other"},
                                                   {MaterialOf(child), "child"}};
    std::vector<ViewRecord> views = OneView();
    PlatformD3DClearTrace();
    Frame(views);
    // Nodes in slot order, each with its own world; the group draws nothing itself.
    EXPECT_EQ(DrawnNames(names), "scenery mine child");
    // No ground was drawn, so the presentation had no ground effects to flush.
    ASSERT_EQ(ViewHookRecorder::nCount, 2);
    EXPECT_EQ(ViewHookRecorder::aCalls[1].nHook, kViewHookQueue);
    SetTrackMeshRange(gTrackGrid.firstTrackMesh, 0);
}

TEST_F(Scenes, BoxGroupsOutOfViewHideTheirSubtrees) {
    // The box is in the group's own coordinates and goes where the group is moved, as a car's does.
    struct Case {
        const char* what;
        float x;    // of the mesh in the group
        int32_t at; // the group's own x
        const char* drawn;
    };
    // What counts is the sum of the mesh's x and the group's x: 400 - 400 is back in front, while
    // 0 + 400 is out of view. A box tested without the group's position would get the last two
    // rows wrong.
    const Case cases[] = {{"in front", 0, 0, "ground inside"},
                          {"far to the side", 400, 0, "ground"},
                          {"moved from the side to the front", 400, -400, "ground inside"},
                          {"moved from the front to the side", 0, 400, "ground"}};
    for (const Case& c : cases) {
        OpenScene(1);
        MeshRecord* ground = StaticQuad({-20, -2, 20, 60, 2, {40, 160, 40, 255}, 0, 1});
        TrackCell& cell = Cell(0, ground);
        SceneNode* box = CreateNode(root);
        SceneNode* inside = QuadNode({c.x - 1, -1, c.x + 1, 1, 20, {200, 30, 30, 255}}, box);
        // The box is made while the group already holds its mesh and still stands at its origin;
        // the move comes afterwards and must carry the box along.
        ASSERT_NE(MakeBoxGroup(box), nullptr) << c.what;
        const int32_t at[3] = {c.at << 16, 0, 0};
        SetNodePosition(box, at);
        AddNodeToCellList(cell, box);
        const std::map<uint32_t, std::string> names = {{MaterialOf(ground), "ground"},
                                                       {MaterialOf(inside), "inside"}};
        std::vector<ViewRecord> views = OneView();
        PlatformD3DClearTrace();
        Frame(views);
        EXPECT_EQ(DrawnNames(names), c.drawn) << c.what;
        Reset();
    }
}

TEST_F(Scenes, ABuiltGridDrawsOnlyTheCellsTheCameraSees) {
    OpenScene(1);
    // Two rows of two 64-unit cells; the camera in the second row looks along +z into the first.
    const int32_t centres[4][2] = {{-32, 32}, {32, 32}, {-32, -32}, {32, -32}};
    std::map<uint32_t, std::string> names;
    for (int c = 0; c < 4; c++) {
        const float x = float(centres[c][0]), z = float(centres[c][1]);
        MeshRecord* ground =
            StaticQuad({x - 32, -2, x + 32, z + 32, z - 32, {40, uint8_t(100 + 40 * c), 40, 255}, 0, 1});
        float corners[4][3] = {
            {x - 32, 0, z - 32}, {x + 32, 0, z - 32}, {x + 32, 0, z + 32}, {x - 32, 0, z + 32}};
        // Gives the mesh the corner points of the 64-unit square its cell covers, in order around
        // the edge. They are in place before BuildVisibilityGrid runs.
        std::memcpy(ground->Static.Corners, corners, sizeof corners);
        TrackCell* cell = AddTrackCell(centres[c][0] << 16, centres[c][1] << 16);
        ASSERT_NE(cell, nullptr);
        cell->pMesh = ground;
        // The name uses the loop counter, while the list further down uses cell indexes. The two
        // agree because the cells are added in loop order to a grid that starts empty.
        names[MaterialOf(ground)] = "cell" + std::to_string(c);
    }
    SetTrackMeshRange(gTrackGrid.firstTrackMesh, int32_t(statics.size()));
    // The camera stands at x 16, z -16, which is inside cell 3: that cell spans x 0 to 64 and z
    // -64 to 0.
    const int32_t at[3] = {16 << 16, 0, -16 << 16};
    SetNodePosition(camera, at);
    BuildVisibilityGrid();
    std::vector<ViewRecord> views = OneView();
    PlatformD3DClearTrace();
    Frame(views);
    // The grounds drawn are those of the cells the view's search listed, in its order; the cell
    // wholly behind the camera is never among them.
    std::string listed;
    // The expected names come from the search's own result, so the test ties drawing to the search
    // without fixing how many cells are seen. The assertion after it keeps two empty strings from
    // passing.
    for (int32_t i = 0; i < gTrackGrid.build.nVisible; i++)
        listed += (listed.empty() ? "cell" : " cell") + std::to_string(gTrackGrid.grid.anVisible[i]);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(DrawnNames(names), listed);
    EXPECT_EQ(listed.find("cell2"), std::string::npos);
    SetTrackMeshRange(gTrackGrid.firstTrackMesh, 0);
}

} // namespace

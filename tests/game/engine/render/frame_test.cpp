// The frame and per-view rendering on the stand-ins: the order of the calls and hooks of a frame,
// views kept inside their rectangles, the two clears, the overlay pass without views, and whole
// frames of the test scene against golden checksums, with screenshots.
#include <gtest/gtest.h>

#include "game/engine/maths/matrices.h"
#include "tests/game/fixtures/scene_fixture.h"
#include "tools/makedisc/kd3dwriter.h"

namespace {

using Frames = SceneMachine;

// Index of the first trace line at or after from that starts with prefix; fails the test when none.
int Expect(const char* prefix, int from) {
    const int at = PlatformD3DTraceFind(prefix, from);
    EXPECT_GE(at, 0) << "no \"" << prefix << "\" after line " << from;
    return at < 0 ? from : at;
}

std::string Rect(const ViewRecord& v) {
    return std::to_string(v.nX) + " " + std::to_string(v.nY) + " " + std::to_string(v.nWidth) + " " +
           std::to_string(v.nHeight);
}

// A ground cell, one box of the cell and a node in the cell: enough for every pass to draw.
void BuildCellScene(SceneMachine& m, TrackCell*& cell) {
    MeshRecord* ground = m.StaticQuad({-20, -2, 20, 60, 2, {40, 160, 40, 255}, 0, 1});
    cell = &m.Cell(0, ground);
    m.AddStaticToCell(*cell, m.StaticQuad({-6, -1, -2, 3, 25, {150, 150, 150, 255}}));
    SceneNode* car = m.QuadNode({-1, -1, 1, 1, 12, {200, 30, 30, 255}});
    SceneMachine::AddNodeToCellList(*cell, car);
}

TEST_F(Frames, OneAndFourViewsRunTheirStepsInOrder) {
    for (int views4 = 0; views4 < 2; views4++) {
        OpenScene(1);
        TrackCell* cell = nullptr;
        BuildCellScene(*this, cell);
        std::vector<ViewRecord> views = views4 ? FourViews() : OneView();
        PlatformD3DClearTrace();
        Frame(views);
        const char* what = views4 ? "four views" : "one view";

        int at = Expect("SetViewport 0 0 320 240", 0);
        at = Expect("Clear 1 3 0 0 320 240", at);
        const int begin = Expect("BeginScene", at);
        at = begin;
        for (const ViewRecord& v : views) {
            at = Expect(("SetViewport " + Rect(v)).c_str(), at + 1);
            // Sky and far objects are absent; the ground, the scenery and the node follow in that order.
            const int ground = Expect("DrawIndexedPrimitive", at);
            const std::string nearest = PlatformD3DStateLine(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_NEAREST);
            const int filter = Expect(nearest.c_str(), ground); // after the ground
            at = Expect("DrawIndexedPrimitive", filter);
            at = Expect("DrawIndexedPrimitive", at + 1);
        }
        at = Expect("SetTransform 1 1 0 0 0 / 0 1 0 0 / 0 0 1 0 / 0 0 0 1", at + 1);
        at = Expect("SetViewport 0 0 320 240", at);
        EXPECT_EQ(Expect("EndScene", at), PlatformD3DTraceCount() - 1) << what;
        EXPECT_EQ(PlatformD3DTraceCountOf("DrawIndexedPrimitive"), 3 * int(views.size())) << what;

        // Each view: the pre-draw hook, the post-update hook, then the ground effects of its drawing.
        ASSERT_EQ(ViewHookRecorder::nCount, 3 * int(views.size())) << what;
        for (int v = 0; v < int(views.size()); v++) {
            const int32_t order[3] = {kViewHookPrepare, kViewHookQueue, kViewHookFlush};
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(ViewHookRecorder::aCalls[3 * v + k].nHook, order[k]) << what << " view " << v;
                EXPECT_EQ(ViewHookRecorder::aCalls[3 * v + k].nViewIndex, v) << what;
                EXPECT_EQ(ViewHookRecorder::aCalls[3 * v + k].pCamera, camera) << what;
                // Every hook runs with the view's own rectangle current on the device.
                const D3DVIEWPORT& seen = ViewHookRecorder::aCalls[3 * v + k].Viewport;
                EXPECT_EQ(Rect(ViewRecord{int16_t(seen.dwX),
                                          int16_t(seen.dwY),
                                          int16_t(seen.dwWidth),
                                          int16_t(seen.dwHeight),
                                          {}}),
                          Rect(views[size_t(v)]))
                    << what << " view " << v << " hook " << k;
            }
            // The ground effects are flushed in the translucent pass with bilinear filtering.
            EXPECT_EQ(ViewHookRecorder::aCalls[3 * v + 2].nRenderPass, 2) << what;
            EXPECT_EQ(ViewHookRecorder::aCalls[3 * v + 2].dwTextureMag, DWORD(D3DFILTER_LINEAR)) << what;
        }
        Reset();
    }
}

TEST_F(Frames, ViewsStayInsideTheirRectangles) {
    OpenScene(1);
    // Each view sees only its own quad, which overflows the view on every side.
    const Rgba colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {255, 255, 0, 255}, {255, 0, 255, 255}};
    for (int v = 0; v < 4; v++)
        QuadNode({-50, -50, 50, 50, 10, colours[v]})->byViewTemplate = uint8_t(1 << v);
    std::vector<ViewRecord> views =
        Views({{0, 0, 150, 110}, {170, 0, 150, 110}, {0, 130, 150, 110}, {170, 130, 150, 110}});
    Frame(views);
    Screenshot("frame-split-gaps");
    for (int v = 0; v < 4; v++) {
        const ViewRecord& r = views[size_t(v)];
        const int x0 = r.nX, y0 = r.nY, x1 = r.nX + r.nWidth - 1, y1 = r.nY + r.nHeight - 1;
        for (auto [x, y] :
             {std::pair{x0, y0}, {x1, y1}, {x0, y1}, {x1, y0}, {(x0 + x1) / 2, (y0 + y1) / 2}}) {
            const uint32_t c = Rgb(x, y);
            EXPECT_EQ(Red(c) > 128, colours[v].r > 128) << "view " << v << " at " << x << "," << y;
            EXPECT_EQ(Green(c) > 128, colours[v].g > 128) << "view " << v << " at " << x << "," << y;
            EXPECT_EQ(Blue(c) > 128, colours[v].b > 128) << "view " << v << " at " << x << "," << y;
        }
    }
    // The gaps between the views keep the background.
    const uint32_t background = Rgb(160, 120);
    EXPECT_LT(Red(background), 16);
    EXPECT_GT(Blue(background), 48);
    for (auto [x, y] : {std::pair{150, 50}, {169, 50}, {50, 110}, {50, 129}, {160, 200}, {300, 120}})
        EXPECT_EQ(Rgb(x, y), background) << x << "," << y;
}

TEST_F(Frames, ClearZBufferLeavesTheDeviceAloneWithoutAZBuffer) {
    struct Case {
        const char* what;
        int zbufferless;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"ordinary device", 0, {"SetViewport 0 0 320 240", "Clear 1 2 0 0 320 240"}},
        {"hidden surfaces removed without a Z buffer", 1, {}},
    };
    for (const Case& c : cases) {
        std::vector<PlatformD3DProfile> profiles = {PlatformD3DHalProfile(), PlatformD3DRampProfile()};
        if (c.zbufferless) profiles[0].Hw.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_ZBUFFERLESSHSR;
        OpenRace(&profiles);
        PlatformD3DClearTrace();
        EXPECT_EQ(ClearZBuffer3D(), 1) << c.what;
        ASSERT_EQ(PlatformD3DTraceCount(), int(c.lines.size())) << c.what;
        for (size_t i = 0; i < c.lines.size(); i++)
            EXPECT_STREQ(PlatformD3DTraceLine(int(i)), c.lines[i].c_str());
        Reset();
    }
}

TEST_F(Frames, ClearsFillTheirBuffersOverTheWholeScreen) {
    OpenScene(1);
    QuadNode({-50, -50, 50, 50, 10, {255, 255, 255, 255}});
    std::vector<ViewRecord> views = OneView();
    Frame(views);
    ASSERT_GT(Red(Rgb(5, 5)), 200);
    // Only the depth goes: the old picture stays, and the same quad passes the depth test again.
    ClearZBuffer3D();
    EXPECT_GT(Red(Rgb(5, 5)), 200);
    ClearScreen3D();
    for (auto [x, y] : {std::pair{0, 0}, {319, 239}, {160, 120}}) {
        EXPECT_LT(Red(Rgb(x, y)), 16);
        EXPECT_GT(Blue(Rgb(x, y)), 48);
    }
}

TEST_F(Frames, WithoutViewsTheOverlayPassStillRunsOnTheIdentityWorld) {
    OpenScene(1);
    const int32_t at[3] = {0, 0, 5 << 16};
    SetNodePosition(camera, at);
    float moved[16];
    std::memcpy(moved, gWorldMatrix, sizeof moved);
    moved[12] = 42.0f;
    SetWorldMatrix(moved);
    std::vector<ViewRecord> none;
    PlatformD3DClearTrace();
    Frame(none);
    int line = Expect("BeginScene", 0);
    line = Expect("SetTransform 1 1 0 0 0 / 0 1 0 0 / 0 0 1 0 / 0 0 0 1", line);
    line = Expect("SetViewport 0 0 320 240", line);
    Expect("EndScene", line);
    float identity[16], expected[16];
    SetIdentityFloat(identity);
    for (int i = 0; i < 16; i++) EXPECT_EQ(gWorldMatrix[i], identity[i]);
    MultiplyMatrixFloat(expected, gViewMatrix, gProjectionMatrix);
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(gWorldViewProjMatrix[i], expected[i]);
}

// The test scene: ground and scenery of one cell, a red and a blue box overlapping in depth, a
// textured board, a translucent pane and the cockpit's dash drawn last.
void BuildTestScene(SceneMachine& m) {
    TrackCell* cell = nullptr;
    BuildCellScene(m, cell);
    SceneNode* red = m.QuadNode({0, -1, 4, 3, 20, {220, 40, 40, 255}});
    SceneNode* blue = m.QuadNode({2, 0, 6, 4, 14, {40, 60, 220, 255}});
    SceneNode* board = m.QuadNode({-9, 1, -3, 6, 30, {255, 255, 255, 255}, m.CheckerTexture()});
    SceneNode* pane = m.QuadNode({-4, -2, 1, 2, 8, {255, 255, 0, 128}});
    for (SceneNode* n : {red, blue, board, pane}) SceneMachine::AddNodeToCellList(*cell, n);
    MeshHeader* dash = nullptr;
    SceneNode* cockpit = m.QuadNode({-12, -8, 12, -5, 40, {90, 90, 90, 255}});
    dash = static_cast<MeshHeader*>(cockpit->pContent);
    dash->bDash = 1;
    SceneMachine::AddNodeToCellList(*cell, cockpit);
    SetCockpitNode(cockpit);
    SetCockpitLast(1);
}

struct GoldenCase {
    const char* name;
    int hardware;
    int views4;
    // The first run's frame, checked by eye in its screenshot and kept. Nothing in a frame reads the
    // clock, so the virtual clock and the real one give the same pixels.
    uint32_t checksum;
};

void RunGolden(SceneMachine& m, const GoldenCase& c) {
    m.OpenScene(c.hardware);
    BuildTestScene(m);
    std::vector<ViewRecord> views = c.views4 ? SceneMachine::FourViews() : SceneMachine::OneView();
    m.Frame(views);
    SceneMachine::Screenshot(c.name);
    EXPECT_EQ(SceneMachine::FrameChecksum(), c.checksum) << c.name;
}

TEST_F(Frames, TestSceneOnTheHardwareDeviceMatchesItsGoldenFrames) {
    for (const GoldenCase& c : {GoldenCase{"frame-hal-one-view", 1, 0, 898742270u},
                                GoldenCase{"frame-hal-four-views", 1, 1, 2856680109u}}) {
        RunGolden(*this, c);
        Reset();
    }
}

TEST_F(Frames, TestSceneOnTheRampDeviceMatchesItsGoldenFrames) {
    for (const GoldenCase& c : {GoldenCase{"frame-ramp-one-view", 0, 0, 3392968543u},
                                GoldenCase{"frame-ramp-four-views", 0, 1, 2437244261u}}) {
        RunGolden(*this, c);
        Reset();
    }
}

} // namespace

namespace {

// The sample disc's track, a car on its road and the sky, converted from their models, the grid
// built: whole frames of one and four views through every step of RenderView.
TEST_F(Frames, SampleTrackCarAndSkyInOneAndFourViews) {
    struct Case {
        const char* name;
        int views4;
        uint32_t checksum; // the first run's frame, checked by eye in its screenshot and kept
    };
    const Case cases[] = {{"frame-sample-one-view", 0, 3254496300u},
                          {"frame-sample-four-views", 1, 787715613u}};
    for (const Case& c : cases) {
        OpenScene(1);
        const int32_t sun[3] = {50 << 16, 100 << 16, 75 << 16};
        const int16_t still[3] = {};
        ASSERT_NE(CreateLightNode(LIGHT_DIRECTIONAL, 0xCCCC, 0xCCCC, 0xCCCC, sun, still, root), nullptr);
        const uint8_t ambient[4] = {152, 152, 152, 152};
        SetAmbientLight(ambient);
        std::vector<uint8_t> track = EncodeKd3d(SampleTrackModel(3, 4)), sky = EncodeKd3d(SampleSkyModel()),
                             car = EncodeKd3d(SampleCarModel(0));
        ConvertTrackModel(track.data(), uint32_t(track.size()));
        ASSERT_EQ(gTrackGrid.cellCount, 12);
        ASSERT_NE(LoadSkyModel(sky.data(), uint32_t(sky.size()), 0), nullptr);
        SceneNode* carNode = ConvertModel(car.data(), uint32_t(car.size()), root, 1);
        ASSERT_NE(carNode, nullptr);
        const int32_t carAt[3] = {64 << 16, 1 << 15, 45 << 16};
        SetNodePosition(carNode, carAt);
        const int32_t eye[3] = {64 << 16, 6 << 16, 30 << 16};
        SetNodePosition(camera, eye);
        BuildVisibilityGrid();
        std::vector<ViewRecord> views = c.views4 ? FourViews() : OneView();
        Frame(views);
        Screenshot(c.name);
        EXPECT_GT(gTrackGrid.build.nVisible, 0) << c.name;
        EXPECT_EQ(FrameChecksum(), c.checksum) << c.name;
        Reset();
    }
}

} // namespace

// The race's per-view batches on the Direct3D stand-in: the glow queue's limits, its colours and
// blending with the states put back, tyre marks by viewport and cell, the painted lines' depth rule
// per circuit, and the discs' rims.
#include "game/presentation/effects/viewbatches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/render/effectbatches.h"
#include "game/engine/render/visgrid.h"
#include "platform/d3d/testing.h"
#include "tests/game/fixtures/scene_fixture.h"

namespace {

constexpr int32_t kOne = 1 << 16;

class ViewBatches : public SceneMachine {
protected:
    // The circuit and the culling switch are not part of the scene, so a value left here would
    // change the depth rule or the cell test in whichever test runs next.
    void TearDown() override {
        gpGameInfo->nTrack = 0;
        SetGridCullingOff(0);
        SceneMachine::TearDown();
    }
    // Resets first, so that a test can open one scene after another in a loop. With profiles the
    // device comes from that list, and the root and a camera at the origin with no turn are built
    // by hand; without them OpenScene does this for the hardware flag.
    void OpenWith(int hardware, const std::vector<PlatformD3DProfile>* profiles = nullptr) {
        Reset();
        if (profiles) {
            OpenRace(profiles);
            root = CreateSceneRoot();
            const int32_t at[3] = {0, 0, 0};
            const int16_t angles[3] = {0, 0, 0};
            camera = CreateCameraNode(at, angles, nullptr, root);
        } else {
            OpenScene(hardware);
        }
        Cell(0, StaticQuad({-20, -2, 20, -60, -20, {40, 160, 40, 255}, 0, 1}));
        // Both batches are set up once the scene is open and before the first frame, in each pass
        // of a looping test.
        InitTyreMarkBatch();
        InitGlowBatch();
        Frame(views); // world matrices current
    }
    // Gives the place in the trace where the state is set to the value, or a negative number if it
    // is not found from there on. Feeding one result into the next search is how the tests prove
    // order and not just presence.
    static int Find(D3DRENDERSTATETYPE state, DWORD value, int from = 0) {
        return PlatformD3DTraceFind(PlatformD3DStateLine(state, value).c_str(), from);
    }
    std::vector<ViewRecord> views = OneView();
};

// A square two units wide, centred on the z axis. The element starts zeroed, so pNext is null and
// it is a list of one until a test links it. What the two colour bytes mean depends on the flag it
// is queued with.
BillboardElement Glow(int32_t z, uint8_t first, uint8_t second) {
    BillboardElement e{};
    e.Centre[2] = z;
    e.First[0] = e.First[1] = -kOne;
    e.Second[0] = e.Second[1] = kOne;
    e.abyColour[0] = first, e.abyColour[1] = second;
    return e;
}

TEST_F(ViewBatches, GlowCallsPastTheQueueOrOneGroupAreRefusedWhole) {
    OpenWith(1);
    std::vector<BillboardElement> list(32, Glow(10 * kOne, 255, 255));
    // Links the 32 elements in order; the last keeps its null pNext. The calls below start at the
    // head each time, and their count argument says how many elements are taken from the chain.
    for (size_t i = 0; i + 1 < list.size(); i++) list[i].pNext = &list[i + 1];
    EXPECT_EQ(QueueGlowQuads(&list[0], 23, nullptr, 0), 0); // one group's indices cover 22
    EXPECT_EQ(GetGlowQuadCount(), 0);
    EXPECT_EQ(QueueGlowQuads(&list[0], 22, nullptr, 0), 1);
    // 22 and nine singles make 31 quads, one short of the limit of 32 that the later calls find.
    for (int i = 0; i < 9; i++) EXPECT_EQ(QueueGlowQuads(&list[0], 1, nullptr, 0), 1);
    ASSERT_EQ(GetGlowQuadCount(), 31);
    // 31 + 2 would be 33, so the call is refused whole: the one quad that would still fit is not
    // taken, and no group is opened for it.
    EXPECT_EQ(QueueGlowQuads(&list[0], 2, nullptr, 0), 0);
    EXPECT_EQ(GetGlowQuadCount(), 31);
    EXPECT_EQ(GetGlowGroupCount(), 10);
    // The 32nd quad fits exactly; the next single is refused although its group would be small,
    // because here the queue is the limit and not the group.
    EXPECT_EQ(QueueGlowQuads(&list[0], 1, nullptr, 0), 1);
    EXPECT_EQ(QueueGlowQuads(&list[0], 1, nullptr, 0), 0);
    EXPECT_EQ(GetGlowQuadCount(), 32);
    // One indexed call a group: the group of 22, then eleven of one.
    PlatformD3DClearTrace();
    DrawGlowBatch(camera);
    // A quad has 4 vertices and 6 indices, so the group of 22 gives 88 and 132. The leading 4 is
    // Direct3D's triangle list.
    EXPECT_EQ(PlatformD3DTraceCountOf("DrawIndexedPrimitive 4 2 88 132"), 1);
    // The nine singles of the loop and the one that filled the queue, each in its own call of 4
    // vertices and 6 indices.
    EXPECT_EQ(PlatformD3DTraceCountOf("DrawIndexedPrimitive 4 2 4 6"), 10);
    EXPECT_EQ(GetGlowQuadCount(), 0);
    EXPECT_EQ(GetGlowGroupCount(), 0);
}

TEST_F(ViewBatches, GlowColourByTheGreyBitAndBlendByModeAndCapability) {
    PlatformD3DProfile plain = PlatformD3DHalProfile();
    // Clears one bit of the triangle destination blends, leaving a hardware device that differs
    // from the standard profile just in lacking this blend.
    plain.Hw.dpcTriCaps.dwDestBlendCaps &= ~DWORD(D3DPBLENDCAPS_INVSRCCOLOR);
    const std::vector<PlatformD3DProfile> noInvSrcColour = {plain, PlatformD3DRampProfile()};
    struct Case {
        const char* mode;
        const std::vector<PlatformD3DProfile>* profiles;
        int blends;
        DWORD dest;
    } cases[] = {{"0", nullptr, 1, D3DBLEND_INVSRCCOLOR},
                 {"4", nullptr, 1, D3DBLEND_ONE},
                 {"0", &noInvSrcColour, 0, 0}};
    // With the capability, mode 0 blends to the inverse source colour and mode 4 adds with a
    // destination of one. Without it, the glows are drawn with no change to the blend states.
    for (const Case& c : cases) {
        RenderMode(c.mode);
        OpenWith(1, c.profiles);
        ASSERT_EQ(CanBlendOneInvSrcColor(), c.blends) << c.mode;
        BillboardElement grey = Glow(10 * kOne, 128, 7);
        BillboardElement blended = Glow(12 * kOne, 128, 200);
        ASSERT_EQ(QueueGlowQuads(&grey, 1, nullptr, kGlowGrey), 1);
        ASSERT_EQ(QueueGlowQuads(&blended, 1, nullptr, 0), 1);
        PlatformD3DClearTrace();
        DrawGlowBatch(camera);
        // The flush empties the queue's counts but leaves the vertices it built, so they can still
        // be read here. The grey quad holds vertices 0 to 3 and the other 4 to 7.
        const D3DLVERTEX* v = GetGlowVertices();
        for (int k = 0; k < 4; k++) {
            // With kGlowGrey the first byte, 128 or 0x80, is the grey level at full alpha, and the
            // second byte, 7, does not show.
            EXPECT_EQ(v[k].color, 0xFF808080u) << c.mode << " " << k;
            // Without the flag the first byte is the alpha, 0x80, and the second, 200 or 0xC8, is
            // the grey level.
            EXPECT_EQ(v[4 + k].color, 0x80C8C8C8u) << c.mode << " " << k;
            EXPECT_EQ(v[k].specular, 0xFF000000u);
        }
        // Corners one unit along the camera's right and up axes about the centre.
        EXPECT_FLOAT_EQ(v[0].x, -1.f);
        EXPECT_FLOAT_EQ(v[0].y, -1.f);
        EXPECT_FLOAT_EQ(v[3].x, 1.f);
        EXPECT_FLOAT_EQ(v[3].y, 1.f);
        EXPECT_FLOAT_EQ(v[3].z, 10.f);
        // From here the searches walk the trace in order: depth test off, blend set, two draws,
        // blend put back, depth test put back.
        int at = Find(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
        ASSERT_GE(at, 0) << c.mode;
        if (c.blends) {
            at = Find(D3DRENDERSTATE_DESTBLEND, c.dest, at);
            at = Find(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE, at);
            ASSERT_GE(at, 0) << c.mode;
        } else {
            EXPECT_EQ(PlatformD3DTraceCountOf(PlatformD3DStateLine(D3DRENDERSTATE_DESTBLEND).c_str()), 0);
            EXPECT_EQ(PlatformD3DTraceCountOf(PlatformD3DStateLine(D3DRENDERSTATE_SRCBLEND).c_str()), 0);
        }
        at = PlatformD3DTraceFind("DrawIndexedPrimitive 4 2 4 6", at);
        // Starting one line further on makes this the second glow's draw and not the first one
        // found again.
        at = PlatformD3DTraceFind("DrawIndexedPrimitive 4 2 4 6", at + 1);
        ASSERT_GE(at, 0) << c.mode;
        if (c.blends) {
            at = Find(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA, at);
            at = Find(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA, at);
            ASSERT_GE(at, 0) << c.mode;
        }
        EXPECT_GE(Find(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL, at), 0) << c.mode;
        // Checks the state the device is left in as well as the trace, since later drawing relies
        // on the normal depth test.
        EXPECT_EQ(RenderState(D3DRENDERSTATE_ZFUNC), DWORD(D3DCMP_LESSEQUAL));
        if (c.blends) {
            EXPECT_EQ(RenderState(D3DRENDERSTATE_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
        }
        Reset();
    }
}

// A flat strip two units wide and three long at height -2, its corners listed in order round the
// edge. Bit n of the mask stands for viewport n, so a mask of 2 shows in viewport 1.
TyreMark Mark(int16_t cell, uint8_t mask) {
    TyreMark m{};
    const int32_t corners[4][3] = {{-kOne, -2 * kOne, 5 * kOne},
                                   {kOne, -2 * kOne, 5 * kOne},
                                   {kOne, -2 * kOne, 8 * kOne},
                                   {-kOne, -2 * kOne, 8 * kOne}};
    // The copy fills aCorner from 48 bytes, four corners of three 32-bit values, so the two
    // layouts must match.
    std::memcpy(m.aCorner, corners, sizeof corners);
    m.abyColour[3] = 200;
    m.nCell = cell;
    m.byViewMask = mask;
    return m;
}

TEST_F(ViewBatches, TyreMarksByViewportBitAndVisibleCell) {
    OpenWith(1);
    // The marks are held in a global, so the counts checked at the end hold only if the test
    // starts from an empty store.
    EmptyTyreMarks();
    *TakeTyreMarkSlot(0, 0) = Mark(0, 2);  // viewport 1 only
    *TakeTyreMarkSlot(1, 0) = Mark(-1, 2); // and the pending restart taken with it
    // Viewport 0 sees none of them: no state changes, and the restart flag stays as it was.
    PlatformD3DClearTrace();
    // Both marks have mask 2, and viewport 0 tests bit 0, so nothing is left to draw and the flush
    // returns without touching the device.
    DrawTyreMarkBatch(0);
    EXPECT_EQ(PlatformD3DTraceCount(), 0);
    EXPECT_EQ(gTyreMarks.bRestartFrame, 0);
    // With culling on the engine answers no for a cell off the grid, so only the ring's mark shows.
    ASSERT_EQ(IsCellVisible(-1), 0);
    DrawTyreMarkBatch(1);
    // One mark is two triangles of three vertices, hence 6 in a triangle list.
    EXPECT_EQ(PlatformD3DTraceCountOf("DrawPrimitive 4 2 6 tex=0"), 1);
    EXPECT_EQ(gTyreMarks.bRestartFrame, 1);
    // In a race culling is off: the mark off the grid is drawn by its mask bit alone.
    SetGridCullingOff(1);
    PlatformD3DClearTrace();
    DrawTyreMarkBatch(1);
    EXPECT_GE(PlatformD3DTraceFind("SetLightState 1 "), 0);
    // Both marks go out in one call: 2 x 6 = 12 vertices.
    EXPECT_EQ(PlatformD3DTraceCountOf("DrawPrimitive 4 2 12 tex=0"), 1);
    // The marks belong to their owner: the flush keeps them.
    EXPECT_EQ(gTyreMarks.nRingCount, 1);
    EXPECT_EQ(gTyreMarks.nFrameCount, 1);
}

// The expected state and its two values stand in each case: circuits 4 and 7 raise the depth bias
// to 16 and put it back to 0, while 0 and 9 turn the depth test off and on again.
TEST_F(ViewBatches, LinesDepthRulePerCircuitAndNoneOnTheSoftwareDevice) {
    struct Case {
        int hardware;
        int32_t track;
        D3DRENDERSTATETYPE state;
        DWORD on, off;
    } cases[] = {{1, 4, D3DRENDERSTATE_ZBIAS, 16, 0},
                 {1, 7, D3DRENDERSTATE_ZBIAS, 16, 0},
                 {1, 0, D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS, D3DCMP_LESSEQUAL},
                 {1, 9, D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS, D3DCMP_LESSEQUAL},
                 {0, 4, D3DRENDERSTATE_ZBIAS, 16, 0}};
    for (const Case& c : cases) {
        OpenWith(c.hardware);
        gpGameInfo->nTrack = c.track;
        const int32_t a[3] = {-kOne, -2 * kOne, 5 * kOne}, b[3] = {kOne, -2 * kOne, 5 * kOne};
        const uint8_t white[4] = {255, 255, 255, 255};
        // Fills the queue to its limit of 17, so that the next line must be refused.
        for (int i = 0; i < kEffectLines; i++) ASSERT_EQ(QueueEffectLine(a, b, white), 1);
        EXPECT_EQ(QueueEffectLine(a, b, white), 0) << "the eighteenth";
        PlatformD3DClearTrace();
        DrawEffectLines();
        EXPECT_EQ(GetEffectLineCount(), 0) << c.track;
        // On the software device the flush still empties the queue, but makes no device call at
        // all.
        if (!c.hardware) {
            EXPECT_EQ(PlatformD3DTraceCount(), 0);
            Reset();
            continue;
        }
        int at = Find(c.state, c.on);
        // The 17 lines go out as one line list of 2 x 17 = 34 vertices.
        at = PlatformD3DTraceFind("DrawPrimitive 2 2 34", at);
        ASSERT_GE(at, 0) << c.track;
        EXPECT_GE(Find(c.state, c.off, at), 0) << c.track;
        // Only the one state of the circuit's rule changes.
        const D3DRENDERSTATETYPE other =
            c.state == D3DRENDERSTATE_ZBIAS ? D3DRENDERSTATE_ZFUNC : D3DRENDERSTATE_ZBIAS;
        EXPECT_EQ(PlatformD3DTraceCountOf(PlatformD3DStateLine(other).c_str()), 0) << c.track;
        Reset();
    }
}

// The line has the same height as the floor, -2, so without circuit 4's bias the two would compete
// for the same depth. This test looks at pixels, not at the trace.
TEST_F(ViewBatches, LinesOnCircuitFourShowOverTheGroundTheyLieOn) {
    OpenWith(1);
    gpGameInfo->nTrack = 4;
    // A line drawn on the floor of the fixture's ground cell, from near to far.
    const int32_t a[3] = {-3 * kOne, -2 * kOne, 30 * kOne}, b[3] = {3 * kOne, -2 * kOne, 30 * kOne};
    const uint8_t red[4] = {255, 0, 0, 255};
    const QuadSpec floor{-20, -2, 20, 60, 2, {40, 160, 40, 255}, 0, 1};
    Cell(0, StaticQuad(floor));
    QueueEffectLine(a, b, red);
    // Queued before the view, drawn by the flush right after the ground.
    Frame(views);
    Screenshot("ground-line-bias");
    // The floor's colour is 40, 160, 40, so it cannot pass the test for strong red and little
    // green; what is counted comes from the line.
    int red_pixels = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            if (Red(Rgb(x, y)) > 200 && Green(Rgb(x, y)) < 60) red_pixels++;
    EXPECT_GT(red_pixels, 10);
}

TEST_F(ViewBatches, DiscsAreFansFromATransparentHubToTheirRim) {
    OpenWith(1);
    const int32_t centre[3] = {kOne, -kOne, 10 * kOne};
    const uint8_t colour[4] = {50, 255, 255, 200};
    // Four discs fill the queue. They are equal, so looking at the first is enough for the vertex
    // checks.
    for (int i = 0; i < kEffectDiscs; i++) ASSERT_EQ(QueueEffectDisc(centre, 2 * kOne, colour), 1);
    EXPECT_EQ(QueueEffectDisc(centre, 2 * kOne, colour), 0) << "the fifth";
    const D3DLVERTEX* v = GetEffectDiscVertices(0);
    ASSERT_NE(v, nullptr);
    // The hub keeps the colour, 50 being 0x32, but has alpha 0, while the rim has the disc's own
    // alpha of 200, 0xC8. The disc therefore fades out towards its middle.
    EXPECT_EQ(v[0].color, 0x0032FFFFu);
    EXPECT_FLOAT_EQ(v[0].x, 1.f);
    EXPECT_FLOAT_EQ(v[0].z, 10.f);
    for (int k = 1; k < kDiscVertices; k++) {
        EXPECT_EQ(v[k].color, 0xC832FFFFu) << k;
        EXPECT_EQ(v[k].specular, 0xFF000000u) << k;
        EXPECT_FLOAT_EQ(v[k].y, -1.f) << k;
        // A turn is 4096 units and a rim step 128, so 32 steps close the circle. The minus sign is
        // the direction: at k = 8 the angle is -90 degrees and z is 10 - 2 = 8.
        const double a = -128.0 * k * 2 * 3.14159265358979 / 4096;
        EXPECT_NEAR(v[k].x, 1 + 2 * std::cos(a), 1e-3) << k;
        EXPECT_NEAR(v[k].z, 10 + 2 * std::sin(a), 1e-3) << k;
    }
    // The 33rd rim point closes on the first; a quarter turn on, the rim is one radius nearer.
    EXPECT_EQ(v[33].x, v[1].x);
    EXPECT_EQ(v[33].z, v[1].z);
    EXPECT_FLOAT_EQ(v[8].z, 8.f);
    PlatformD3DClearTrace();
    FlushEffectBatches(camera, 0);
    // A fan cannot be joined to another in one call, so there is one call per disc, each with the
    // hub and 33 rim points.
    EXPECT_EQ(PlatformD3DTraceCountOf("DrawPrimitive 6 2 34"), 4);
    EXPECT_EQ(GetEffectDiscCount(), 0);
    // Two discs are two separate fans.
    QueueEffectDisc(centre, 2 * kOne, colour);
    QueueEffectDisc(centre, kOne, colour);
    PlatformD3DClearTrace();
    DrawEffectDiscs();
    EXPECT_EQ(PlatformD3DTraceCountOf("DrawPrimitive 6 2 34"), 2);
    // The depth test is off while the discs are drawn and back on afterwards, checked by order in
    // the trace.
    const int at = Find(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    EXPECT_GE(Find(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL, at), 0);
}

} // namespace

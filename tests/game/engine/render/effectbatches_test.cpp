// The effect batches in the scene on the Direct3D stand-in: the billboard queue's limit, screen-aligned
// and upright billboards in pixels, the additive blend and its restoring, the near-camera skip, the
// effect quads' lift by the Z-compare capability, and the colour runs of the software device.
#include "game/engine/render/effectbatches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/fixtures/scene_fixture.h"
#include "tools/makedisc/lowimagewriter.h"

namespace {

// The scene drawing reaches the batches through the track cells: one ground cell, out of sight
// behind the camera.
class Effects : public SceneMachine {
protected:
    void OpenWithCell(int hardware) {
        OpenScene(hardware);
        Cell(0, StaticQuad({-20, -2, 20, -60, -20, {40, 160, 40, 255}, 0, 1}));
    }
};

// One unit in 16.16 fixed point, 65536; the positions and corners given to the batches are on this
// scale.
constexpr int32_t kOne = 1 << 16;

// A 64x64 picture of four coloured quadrants: red, green / blue, white.
TextureEntry* QuadrantTexture() {
    // The picture function returns a pixel's index in the colour list: at (40, 10) it is 0 * 2 + 1
    // = 1, green, and at (10, 40) it is 1 * 2 + 0 = 2, blue.
    const BmpPicture p = MakeBmpPicture(64, 64, 8, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
                                        [](int x, int y) { return uint32_t((y >= 32) * 2 + (x >= 32)); });
    const std::vector<uint8_t> bmp = EncodeBmp(p);
    TextureEntry* t = LoadTexture(bmp.data(), uint32_t(bmp.size()), TEXTURE_CREATE);
    // An EXPECT, because GoogleTest's ASSERT macros return without a value and so compile only in
    // functions returning void. A null texture is reported here and still handed to the caller.
    EXPECT_NE(t, nullptr);
    return t;
}

// A billboard centred on the view axis at depth z, corners f and g as (f1, f2, f3).
BillboardElement Board(int32_t z, int32_t f1, int32_t f2, int32_t g1, int32_t g2, uint8_t first,
                       uint8_t second) {
    // The zeroed record leaves the centre's x and y, the third part of both corners and pNext at
    // zero, so a board stands alone until a test links it.
    BillboardElement e{};
    e.Centre[2] = z;
    e.First[0] = f1, e.First[1] = f2;
    e.Second[0] = g1, e.Second[1] = g2;
    e.abyColour[0] = first, e.abyColour[1] = second;
    return e;
}

// Pins the rule that a call is taken or refused as a whole: with 126 queued, two more would make
// 128 and neither is added, while a single one still fits and makes 127.
TEST_F(Effects, BillboardCallsThatWouldFillTheQueueAreRefusedWhole) {
    OpenWithCell(1);
    InitBillboards();
    std::vector<BillboardElement> list(128, Board(10 * kOne, -kOne, -kOne, kOne, kOne, 255, 255));
    // Links the elements in their order in the vector, the last keeping its null pNext. The vector
    // must not grow afterwards, since the links point into its storage.
    for (size_t i = 0; i + 1 < list.size(); i++) list[i].pNext = &list[i + 1];
    QueueBillboards(&list[0], 126, nullptr, BILLBOARD_SCREEN);
    EXPECT_EQ(GetBillboardQuadCount(), 126);
    QueueBillboards(&list[0], 2, nullptr, BILLBOARD_SCREEN);
    EXPECT_EQ(GetBillboardQuadCount(), 126);
    QueueBillboards(&list[0], 1, nullptr, BILLBOARD_SCREEN);
    EXPECT_EQ(GetBillboardQuadCount(), 127);
    QueueBillboards(&list[0], 0, nullptr, BILLBOARD_SCREEN);
    EXPECT_EQ(GetBillboardQuadCount(), 127);
    // The batch of 126 is drawn whole in one call, six indices a quad; then the batch of one.
    std::vector<ViewRecord> views = OneView();
    PlatformD3DClearTrace();
    Frame(views);
    // The last two numbers are vertices and indices: 126 quads of four vertices give 504, and of
    // six indices 756. The batch of one gives 4 and 6.
    EXPECT_GE(PlatformD3DTraceFind("DrawIndexedPrimitive 4 2 504 756"), 0);
    EXPECT_GE(PlatformD3DTraceFind("DrawIndexedPrimitive 4 2 4 6"), 0);
    EXPECT_EQ(GetBillboardQuadCount(), 0);
}

TEST_F(Effects, ScreenAlignedAndUprightBillboardsShowTheTextureUpright) {
    struct Case {
        int32_t mode;
        const char* what;
    } cases[] = {{BILLBOARD_SCREEN, "screen-aligned"},
                 {BILLBOARD_UPRIGHT, "upright"},
                 {BILLBOARD_UPRIGHT | BILLBOARD_SCREEN, "both bits"}};
    // Gathers x0, y0, x1, y1 of each case in turn, twelve numbers at the end, so the comparisons
    // after the loop set the first four against each of the two later groups.
    std::vector<int> boxes;
    for (const Case& c : cases) {
        OpenWithCell(1);
        InitBillboards();
        TextureEntry* texture = QuadrantTexture();
        std::vector<ViewRecord> views = OneView();
        // A frame without billboards comes first to learn the background. The centre must show it
        // too, since later any pixel of another colour counts as the billboard's.
        Frame(views);
        const uint32_t background = Rgb(0, 0);
        ASSERT_EQ(Rgb(160, 120), background);
        BillboardElement e = Board(10 * kOne, -kOne, -kOne, kOne, kOne, 255, 255);
        QueueBillboards(&e, 1, texture, c.mode);
        Frame(views);
        Screenshot(std::string("billboard-") + std::to_string(c.mode));
        // The box starts inside out, so a frame without a billboard pixel leaves x0 at 999 and x1
        // at -1 and fails the ASSERT_LE below.
        int x0 = 999, x1 = -1, y0 = 999, y1 = -1;
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                if (Rgb(x, y) != background)
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        ASSERT_LE(x0, x1) << c.what;
        EXPECT_NEAR(x0 + x1, 319, 1) << c.what; // centred
        EXPECT_NEAR(y0 + y1, 239, 1) << c.what;
        boxes.insert(boxes.end(), {x0, y0, x1, y1});
        // The picture's top-left quadrant at the top left, its bottom-right at the bottom right.
        EXPECT_GT(Red(Rgb(x0 + 2, y0 + 2)), 200) << c.what;
        EXPECT_LT(Green(Rgb(x0 + 2, y0 + 2)), 50) << c.what;
        EXPECT_GT(Blue(Rgb(x1 - 2, y1 - 2)), 200) << c.what;
        EXPECT_GT(Green(Rgb(x1 - 2, y1 - 2)), 200) << c.what;
        EXPECT_GT(Green(Rgb(x1 - 2, y0 + 2)), 200) << c.what;
        EXPECT_LT(Red(Rgb(x1 - 2, y0 + 2)), 50) << c.what;
        Reset();
    }
    // The same square in every form: two units along each camera axis.
    EXPECT_EQ(std::vector<int>(boxes.begin(), boxes.begin() + 4),
              std::vector<int>(boxes.begin() + 4, boxes.begin() + 8));
    EXPECT_EQ(std::vector<int>(boxes.begin(), boxes.begin() + 4),
              std::vector<int>(boxes.begin() + 8, boxes.end()));
}

// Checks the order in the trace: Z writes off, additive blend, its batch, ordinary blend, next
// batch, Z writes on. Without the restored blend the second batch would be added to the picture as
// well.
TEST_F(Effects, AnAdditiveBatchRestoresTheBlendBeforeTheNext) {
    struct Case {
        const char* mode;
        DWORD dest;
    } cases[] = {{"0", D3DBLEND_INVSRCCOLOR}, {"4", D3DBLEND_ONE}};
    for (const Case& c : cases) {
        RenderMode(c.mode);
        OpenScene(1);
        InitBillboards();
        std::vector<ViewRecord> views = OneView();
        Frame(views);
        BillboardElement bright = Board(10 * kOne, -kOne, -kOne, kOne, kOne, 255, 0);
        BillboardElement plain = Board(12 * kOne, -kOne, -kOne, kOne, kOne, 128, 255);
        QueueBillboards(&bright, 1, nullptr, BILLBOARD_SCREEN | BILLBOARD_ADDITIVE);
        QueueBillboards(&plain, 1, nullptr, BILLBOARD_SCREEN);
        PlatformD3DClearTrace();
        DrawBillboards(camera);
        const auto find = [](D3DRENDERSTATETYPE state, DWORD value, int from) {
            return PlatformD3DTraceFind(PlatformD3DStateLine(state, value).c_str(), from);
        };
        int at = find(D3DRENDERSTATE_ZWRITEENABLE, FALSE, 0);
        ASSERT_GE(at, 0) << c.mode;
        at = find(D3DRENDERSTATE_DESTBLEND, c.dest, at);
        at = find(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE, at);
        // Both batches draw one quad and leave the same line. The searches tell them apart because
        // each starts where the previous one ended, with the restored blend between the two draws.
        at = PlatformD3DTraceFind("DrawIndexedPrimitive 4 2 4 6", at);
        ASSERT_GE(at, 0) << c.mode;
        at = find(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA, at);
        at = find(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA, at);
        at = PlatformD3DTraceFind("DrawIndexedPrimitive 4 2 4 6", at);
        ASSERT_GE(at, 0) << c.mode;
        EXPECT_GE(find(D3DRENDERSTATE_ZWRITEENABLE, TRUE, at), 0) << c.mode;
        EXPECT_EQ(RenderState(D3DRENDERSTATE_SRCBLEND), DWORD(D3DBLEND_SRCALPHA)) << c.mode;
        EXPECT_EQ(gRenderPass, int32_t(kRenderPassTranslucent));
        Reset();
    }
}

// A board is skipped only when it is both near and large: the first case differs from the second
// in depth alone and from the third in size alone. The thresholds lie between 1.5 and 2.5 units of
// depth and between diagonals of 2 and 4.
TEST_F(Effects, LargeBillboardsRightAtTheCameraAreSkipped) {
    struct Case {
        int32_t z, f2, g2;
        int drawn;
    } cases[] = {
        {3 * kOne / 2, -2 * kOne, 2 * kOne, 0}, // 1.5 away, diagonal 4
        {5 * kOne / 2, -2 * kOne, 2 * kOne, 1}, // 2.5 away
        {3 * kOne / 2, -kOne, kOne, 1},         // diagonal 2: small enough
    };
    for (const Case& c : cases) {
        OpenScene(1);
        InitBillboards();
        std::vector<ViewRecord> views = OneView();
        Frame(views);
        BillboardElement e = Board(c.z, 0, c.f2, 0, c.g2, 255, 255);
        QueueBillboards(&e, 1, nullptr, BILLBOARD_SCREEN);
        PlatformD3DClearTrace();
        DrawBillboards(camera);
        EXPECT_EQ(PlatformD3DTraceCountOf("DrawIndexedPrimitive"), c.drawn) << c.z;
        // A batch with nothing kept changes no state but the Z writes around it.
        EXPECT_EQ(PlatformD3DTraceCountOf(PlatformD3DStateLine(D3DRENDERSTATE_TEXTUREHANDLE).c_str()),
                  c.drawn)
            << c.z;
        Reset();
    }
}

TEST_F(Effects, EffectQuadsLiftedOnlyWithoutZCompareAlways) {
    for (int always = 0; always < 2; always++) {
        Reset();
        // The capability is edited in the profile before the device is opened with it. With it the
        // quads are drawn unlifted and the Z test is switched off for a time; without it the Z
        // test stays on and the quads are raised.
        PlatformD3DProfile hal = PlatformD3DHalProfile();
        if (always)
            hal.Hw.dpcTriCaps.dwZCmpCaps |= D3DPCMPCAPS_ALWAYS;
        else
            hal.Hw.dpcTriCaps.dwZCmpCaps &= ~DWORD(D3DPCMPCAPS_ALWAYS);
        std::vector<PlatformD3DProfile> profiles = {hal, PlatformD3DRampProfile()};
        OpenRace(&profiles);
        ASSERT_EQ(WriteBfpPack(TempDisc::root, "cd/DATA/LOWIMAGE.BFP", SampleLowImageItems()), 1);
        LoadEffectQuadTexture();
        ASSERT_NE(GetEffectQuadTexture(), nullptr);
        EffectQuadRecord r{};
        for (int p = 0; p < 11; p++)
            r.aPoint[p][0] = p * kOne, r.aPoint[p][1] = kOne, r.aPoint[p][2] = 20 * kOne;
        // Point 5 alone stands higher, so it can be recognised among the vertices; each x equals
        // its point's number for the same purpose.
        r.aPoint[5][1] = 3 * kOne;
        r.nKind = 1;
        QueueEffectQuad(&r);
        EffectQuadRecord other = r;
        other.nKind = 7; // draws nothing
        QueueEffectQuad(&other);
        PlatformD3DClearTrace();
        DrawEffectQuads();
        const float lift = always ? 0.0f : 4000.0f / 65536.0f;
        const D3DLVERTEX* v = GetEffectQuadVertices(0);
        EXPECT_FLOAT_EQ(v[0].y, 1.0f + lift) << always;
        EXPECT_FLOAT_EQ(v[7].y, 3.0f + lift) << always;         // P5, the rim's fourth point
        // The unlifted centre (2.5, 2) is the midpoint of points 0 and 5, at (0, 1) and (5, 3). It
        // is raised by one and a half lifts, 6000 / 65536.
        EXPECT_FLOAT_EQ(v[10].y, 2.0f + 1.5f * lift) << always; // the rim's centre
        EXPECT_FLOAT_EQ(v[10].x, 2.5f);
        EXPECT_EQ(PlatformD3DTraceCountOf(PlatformD3DStateLine(D3DRENDERSTATE_ZENABLE, FALSE).c_str()),
                  always)
            << always;
        // Eleven vertices and 24 indices, eight triangles, for the first record; the total below
        // shows that the record of kind 7 made no call.
        EXPECT_EQ(PlatformD3DTraceCountOf("DrawIndexedPrimitive 4 2 11 24"), 1);
        EXPECT_EQ(PlatformD3DTraceCountOf("DrawIndexedPrimitive") + PlatformD3DTraceCountOf("DrawPrimitive"),
                  1);
        EXPECT_GE(PlatformD3DTraceFind(PlatformD3DStateLine(D3DRENDERSTATE_ZENABLE, TRUE).c_str()), 0);
        EXPECT_EQ(GetEffectQuadCount(), 0);
    }
}

// Neighbouring triangles of one colour form a run: A, A, B, A makes runs of two, one and one, so
// 6, 3 and 3 vertices. The last A is not joined to the first two, which keeps the triangles in the
// order they were queued. The hardware device takes all 12 vertices in one call without a material
// change.
TEST_F(Effects, SoftwareColourRunsChangeTheMaterialPerRun) {
    const int32_t a[3] = {0, 0, 10 * kOne}, b[3] = {kOne, 0, 10 * kOne}, c[3] = {0, kOne, 10 * kOne};
    const uint8_t colourA[4] = {200, 0, 0, 255}, colourB[4] = {0, 0, 200, 255};
    for (int hardware = 0; hardware < 2; hardware++) {
        OpenScene(hardware);
        InitTriangleBatches();
        for (const uint8_t* colour : {colourA, colourA, colourB, colourA})
            QueueColouredTriangle(a, b, c, colour);
        PlatformD3DClearTrace();
        DrawTriangleBatches();
        if (hardware) {
            EXPECT_EQ(PlatformD3DTraceCountOf("DrawPrimitive 4 2 12"), 1);
            EXPECT_EQ(PlatformD3DTraceCountOf("SetMaterial"), 0);
        } else {
            EXPECT_EQ(PlatformD3DTraceCountOf("DrawPrimitive"), 3);
            int at = PlatformD3DTraceFind("SetMaterial");
            at = PlatformD3DTraceFind("DrawPrimitive 4 2 6", at);
            at = PlatformD3DTraceFind("SetMaterial", at);
            at = PlatformD3DTraceFind("DrawPrimitive 4 2 3", at);
            at = PlatformD3DTraceFind("SetMaterial", at);
            EXPECT_GE(PlatformD3DTraceFind("DrawPrimitive 4 2 3", at), 0);
            EXPECT_EQ(PlatformD3DTraceCountOf("SetMaterial"), 3);
        }
        EXPECT_EQ(GetBatchVertexCount(), 0);
        Reset();
    }
}

// Coloured triangles are kept whole up to 1023 vertices: 341 triangles fill that, a 342nd would
// make 1026, and the other 59 of the 400 are dropped. Node triangles wait in a list of their own,
// of 128, and join the shared vertices only when drawn.
TEST_F(Effects, NodeTrianglesBeyondTheSharedVerticesAreDropped) {
    OpenScene(1);
    InitTriangleBatches();
    SceneNode* node = QuadNode({-1, -1, 1, 1, 12, {200, 30, 30, 255}});
    std::vector<ViewRecord> views = OneView();
    Frame(views);
    const int32_t a[3] = {0, 0, 10 * kOne}, b[3] = {kOne, 0, 10 * kOne}, c[3] = {0, kOne, 10 * kOne};
    const uint8_t colour[4] = {1, 2, 3, 255};
    for (int i = 0; i < 400; i++) QueueColouredTriangle(a, b, c, colour);
    EXPECT_EQ(GetBatchVertexCount(), 1023);
    for (int i = 0; i < 130; i++) QueueTexturedTriangle(node, a, b, c, colour, i & 1);
    EXPECT_EQ(GetNodeTriangleCount(), 128);
    PlatformD3DClearTrace();
    // The coloured triangles leave no room for a node triangle's three vertices, so the call still
    // has 1023. The node list is emptied all the same, not kept for the next draw.
    DrawTriangleBatches();
    EXPECT_EQ(PlatformD3DTraceCountOf("DrawPrimitive 4 2 1023"), 1);
    EXPECT_EQ(GetNodeTriangleCount(), 0);
    // With room, node triangles follow the coloured ones.
    QueueColouredTriangle(a, b, c, colour);
    QueueTexturedTriangle(node, a, b, c, colour, 1);
    PlatformD3DClearTrace();
    DrawTriangleBatches();
    EXPECT_EQ(PlatformD3DTraceCountOf("DrawPrimitive 4 2 6"), 1);
}

} // namespace

namespace {

// The triangle is symmetric about x = 0, so the sampled pixel just below the screen's centre is
// covered whether or not the mirroring also turns x round.
TEST_F(Effects, MirroredNodeTrianglesFaceTheOtherSideOfTheNode) {
    const int32_t p0[3] = {-3 * kOne, -3 * kOne, -10 * kOne}, p1[3] = {3 * kOne, -3 * kOne, -10 * kOne},
                  p2[3] = {0, 3 * kOne, -10 * kOne};
    for (int mirror = 0; mirror < 2; mirror++) {
        OpenWithCell(1);
        InitTriangleBatches();
        SceneNode* node = QuadNode({0, 0, 0, 0, 50, {0, 0, 0, 255}});
        std::vector<ViewRecord> views = OneView();
        Frame(views);
        const uint32_t background = Rgb(160, 125);
        const uint8_t red[4] = {220, 20, 20, 255};
        QueueTexturedTriangle(node, p0, p1, p2, red, mirror);
        Frame(views);
        // Behind the camera as given; mirrored, in front of it at z 10.
        EXPECT_EQ(Rgb(160, 125) != background, mirror == 1) << mirror;
        if (mirror) {
            EXPECT_GT(Red(Rgb(160, 125)), 200);
        }
        Reset();
    }
}

} // namespace

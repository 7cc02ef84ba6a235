/*
 * Draws triangles through the driver's callbacks and judges the pixels and depths that end up in
 * the chip model's memory. States and Draw pack their arguments into execute and vertex buffers
 * and make the call; Pixel and Count read the picture back. Render states and frame contents
 * persist within a test, so a test that draws several pictures clears the frame, and the depths
 * where they matter, in between.
 */
#include "setupfixture.h"
#include "carddriver/renderstates.h"

#include <cstring>

namespace {

constexpr int kW = 640, kH = 480;
// Depth follows directly behind the colour, 640 * 480 * 2 = 614400 bytes in, and also takes two
// bytes a pixel.
constexpr DWORD kZOffset = kW * kH * 2;

// A context drawn through the real callbacks into the chip model's frame buffer (640x480, 5:5:5).
struct RenderTest : CardTest {
    DWORD handle = 0;
    void SetUp() override {
        CardTest::SetUp();
        handle = Create(Target(), ZBuffer(), 1);
        // A new context starts out textured, so the texture is taken off for plain colours; cull
        // mode 1 lets both windings through. Shading stays Gouraud, which is why tests of single
        // colours send SHADEMODE 1.
        States({{D3DRENDERSTATE_TEXTUREHANDLE, 0}, {D3DRENDERSTATE_CULLMODE, 1}});
    }
    void States(const std::vector<std::pair<DWORD, DWORD>>& pairs) {
        HalSurface* exe = HalCallerBuffer(0);
        ExeWriter w{exe, 0};
        for (const auto& p : pairs) w.State(p.first, p.second);
        HRESULT rval;
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(CallRenderState(handle, exe, 0, DWORD(pairs.size()), &rval), 1);
        ASSERT_EQ(rval, DD_OK);
    }
    // Takes the vertices in threes, each three forming one record. The status is handed to the
    // driver and returned as the call left it, which is how the visibility test gets its answer.
    DWORD Draw(std::vector<D3DTLVERTEX> verts, DWORD status = 0) {
        HalSurface* tl = HalCallerBuffer(0);
        HalSurface* exe = HalCallerBuffer(0);
        ExeWriter{tl, 0}.Bytes(verts.data(), DWORD(verts.size() * sizeof(D3DTLVERTEX)));
        ExeWriter w{exe, 0};
        // Vertices left over after the last full three get no record, in step with the count
        // below: 7 vertices make 2 records.
        for (size_t i = 0; i + 2 < verts.size(); i += 3) w.Triangle(WORD(i), WORD(i + 1), WORD(i + 2));
        D3DHAL_RENDERPRIMITIVEDATA d{};
        d.dwhContext = handle;
        d.lpExeBuf = &exe->lcl;
        d.lpTLBuf = &tl->lcl;
        d.dwStatus = status;
        // 8 is the size of a triangle record, four WORDs.
        d.diInstruction = {D3DOP_TRIANGLE, 8, WORD(verts.size() / 3)};
        EXPECT_EQ(CallRenderPrimitive(d), 1);
        EXPECT_EQ(d.ddrval, DD_OK);
        EXPECT_EQ(ChipModelOverflows(), 0);
        EXPECT_EQ(ChipModelApertureFaults(), 0);
        EXPECT_EQ(ChipModelPixelFaults(), 0);
        return d.dwStatus;
    }
    // Puts the little-endian pair together; a line is 1280 bytes, so (100, 100) lies at (100 * 640
    // + 100) * 2 = 128200.
    WORD Pixel(int x, int y) {
        const BYTE* p = DisplayDriverFrameBuffer() + (y * kW + x) * 2;
        return WORD(p[0] | p[1] << 8);
    }
    void ClearFrame() { memset(DisplayDriverFrameBuffer(), 0, kW * kH * 2); }
    // Every depth becomes 0xFFFF, the farthest value, so the first triangle drawn passes a
    // less-or-equal test.
    void ClearZ() { memset(DisplayDriverFrameBuffer() + kZOffset, 0xFF, kW * kH * 2); }
    int Count(WORD colour) {
        int n = 0;
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) n += Pixel(x, y) == colour;
        return n;
    }
};

constexpr WORD k555Red = 0x7C00, k555Green = 0x03E0, k555Blue = 0x001F, k555White = 0x7FFF;

} // namespace

TEST_F(RenderTest, SharedEdgeLeavesNoGap) {
    States({{D3DRENDERSTATE_SHADEMODE, 1}});
    const DWORD red = 0xFFFF0000, blue = 0xFF0000FF;
    // A quad 200 x 160 split along its diagonal, drawn in one call.
    Draw({V(100, 100, .5f, red), V(300, 100, .5f, red), V(300.0f, 260, .5f, red), V(100, 100, .5f, blue),
          V(300, 260, .5f, blue), V(100, 260, .5f, blue)});
    int inside = 0;
    for (int y = 100; y < 260; y++)
        for (int x = 100; x < 300; x++) inside += Pixel(x, y) != 0;
    EXPECT_EQ(inside, 200 * 160);
    EXPECT_EQ(Count(k555Red) + Count(k555Blue), 200 * 160); // nothing outside the quad
    // Half of 32000. The slack covers the diagonal's pixels, which may go to either triangle.
    EXPECT_NEAR(Count(k555Red), 16000, 200);

    // Overlap: each triangle alone, on a clear frame.
    ClearFrame();
    Draw({V(100, 100, .5f, red), V(300, 100, .5f, red), V(300.0f, 260, .5f, red)});
    // Drawn together, the second triangle would hide an overlap, so the first one's coverage is
    // remembered and compared.
    std::vector<bool> first(kW * kH);
    for (int i = 0; i < kW * kH; i++) first[i] = Pixel(i % kW, i / kW) != 0;
    ClearFrame();
    Draw({V(100, 100, .5f, blue), V(300, 260, .5f, blue), V(100, 260, .5f, blue)});
    int both = 0;
    for (int i = 0; i < kW * kH; i++) both += first[i] && Pixel(i % kW, i / kW) != 0;
    EXPECT_LE(both, 160); // at most one pixel a line
}

TEST_F(RenderTest, NearerTriangleWins) {
    // Compare function 4 is less-or-equal.
    States({{D3DRENDERSTATE_ZENABLE, 1},
            {D3DRENDERSTATE_ZFUNC, 4},
            {D3DRENDERSTATE_ZWRITEENABLE, 1},
            {D3DRENDERSTATE_SHADEMODE, 1}});
    auto far = [] {
        return std::vector<D3DTLVERTEX>{V(50, 50, .8f, 0xFFFF0000), V(250, 50, .8f, 0xFFFF0000),
                                        V(50, 250, .8f, 0xFFFF0000)};
    };
    auto near = [] {
        return std::vector<D3DTLVERTEX>{V(60, 60, .2f, 0xFF00FF00), V(260, 60, .2f, 0xFF00FF00),
                                        V(60, 260, .2f, 0xFF00FF00)};
    };
    // Far first shows that the nearer triangle overwrites; near first shows that the stored depth
    // rejects the farther one.
    for (bool farFirst : {true, false}) {
        ClearFrame();
        ClearZ();
        if (farFirst) {
            Draw(far());
            Draw(near());
        } else {
            Draw(near());
            Draw(far());
        }
        // (100, 100) lies in both triangles and (55, 55) only in the far one, as the near one
        // begins at 60. (240, 65) has x + y = 305, beyond the far diagonal at 300 but inside the
        // near one at 320.
        EXPECT_EQ(Pixel(100, 100), k555Green) << farFirst;
        EXPECT_EQ(Pixel(55, 55), k555Red) << farFirst;
        EXPECT_EQ(Pixel(240, 65), k555Green) << farFirst;
    }
}

TEST_F(RenderTest, FlatColourFromRecordVertexOne) {
    States({{D3DRENDERSTATE_SHADEMODE, 1}});
    Draw({V(100, 300, .5f, 0xFF0000FF), V(300, 100, .5f, 0xFFFF0000), V(100, 100, .5f, 0xFF00FF00)});
    EXPECT_EQ(Pixel(150, 150), k555Blue);
    // Holds only when no pixel is red or green. An empty frame would satisfy it too, which the
    // pixel check above rules out.
    EXPECT_EQ(Count(k555Blue), Count(k555Blue) + Count(k555Red) + Count(k555Green));
}

TEST_F(RenderTest, GouraudReachesTheVertexColours) {
    Draw({V(100, 300, .5f, 0xFF0000FF), V(300, 100, .5f, 0xFFFF0000), V(100, 100, .5f, 0xFF00FF00)});
    // Two levels of 31 are allowed because the samples lie just inside the corners: at (101, 296)
    // blue has weight (296 - 100) / 200 = 0.98.
    auto near = [](WORD got, WORD want) {
        for (int shift : {10, 5, 0})
            if (std::abs(int(got >> shift & 31) - int(want >> shift & 31)) > 2) return false;
        return true;
    };
    EXPECT_TRUE(near(Pixel(101, 296), k555Blue)) << std::hex << Pixel(101, 296);
    EXPECT_TRUE(near(Pixel(296, 101), k555Red)) << std::hex << Pixel(296, 101);
    EXPECT_TRUE(near(Pixel(101, 101), k555Green)) << std::hex << Pixel(101, 101);
}

// Fog keeps the vertex's share of the colour: none at fog 0, half at 128, all at 255.
TEST_F(RenderTest, FogTowardsTheFogColour) {
    States({{D3DRENDERSTATE_SHADEMODE, 1},
            {D3DRENDERSTATE_FOGCOLOR, 0x00FFFFFF},
            {D3DRENDERSTATE_FOGENABLE, 1}});
    struct Case {
        // Fog 0x80 keeps 128 / 255 of the black, so white adds 127 / 255 * 31 = 15.4, level 15.
        DWORD fog;
        int level; // 5-bit level of every channel of a black triangle
    } cases[] = {{0x00, 31}, {0x80, 15}, {0xFF, 0}};
    for (const Case& c : cases) {
        ClearFrame();
        DWORD specular = c.fog << 24;
        Draw({V(100, 300, .5f, 0xFF000000, specular), V(300, 100, .5f, 0xFF000000, specular),
              V(100, 100, .5f, 0xFF000000, specular)});
        WORD p = Pixel(150, 150);
        for (int shift : {10, 5, 0}) EXPECT_NEAR(int(p >> shift & 31), c.level, 1) << c.fog;
    }
}

TEST_F(RenderTest, StippleDensityFollowsAlpha) {
    States({{D3DRENDERSTATE_SHADEMODE, 1}, {D3DRENDERSTATE_STIPPLEDALPHA, 1}});
    for (int level : {1, 3, 7, 11, 15}) {
        ClearFrame();
        // The level is the top four bits of alpha; white makes each drawn pixel countable.
        DWORD c = DWORD(level) << 28 | 0x00FFFFFF;
        Draw({V(0, 0, .5f, c), V(640, 0, .5f, c), V(0, 480, .5f, c), V(640, 0, .5f, c), V(640, 480, .5f, c),
              V(0, 480, .5f, c)});
        double share = double(Count(k555White)) / (kW * kH);
        // Each level adds 4 of 64 pixels: level 7 fills 32 / 64 = 0.5 and level 15 everything. The
        // two triangles cover the whole frame, so the share is taken of all its pixels.
        EXPECT_NEAR(share, 4.0 * (level + 1) / 64, 0.01) << level;
    }
}

TEST_F(RenderTest, VisibilityReadBack) {
    States({{D3DRENDERSTATE_ZENABLE, 1}, {D3DRENDERSTATE_ZFUNC, 4}, {D3DRENDERSTATE_SHADEMODE, 1}});
    ClearZ();
    Draw({V(50, 50, .5f, 0xFFFF0000), V(400, 50, .5f, 0xFFFF0000), V(50, 400, .5f, 0xFFFF0000)});
    // Colour and depth together, taken after the reference triangle and before visibility testing
    // starts.
    std::vector<BYTE> before(DisplayDriverFrameBuffer(), DisplayDriverFrameBuffer() + 2 * kZOffset);
    States({{D3DRENDERSTATE_ZVISIBLE, 1}});
    struct Case {
        float z;
        bool visible;
    } cases[] = {{.8f, false}, {.3f, true}, {.5f, true}, {.9f, false}};
    for (const Case& c : cases) {
        // The triangle lies wholly inside the reference one at depth 0.5. The not-visible bit goes
        // in set and must come back clear if the depth test passes; equal depth counts as visible.
        DWORD status =
            Draw({V(100, 100, c.z, 0xFF00FF00), V(200, 100, c.z, 0xFF00FF00), V(100, 200, c.z, 0xFF00FF00)},
                 D3DSTATUS_ZNOTVISIBLE);
        EXPECT_EQ((status & D3DSTATUS_ZNOTVISIBLE) == 0, c.visible) << c.z;
    }
    // Tested, never drawn: neither colour nor depth changed.
    EXPECT_EQ(memcmp(before.data(), DisplayDriverFrameBuffer(), before.size()), 0);
    // Once visibility testing ends both registers must hold 1; 280 is the one ZWRITEENABLE writes.
    States({{D3DRENDERSTATE_ZVISIBLE, 0}});
    EXPECT_EQ(ChipModelRegister(343), 1u);
    EXPECT_EQ(ChipModelRegister(280), 1u);
}

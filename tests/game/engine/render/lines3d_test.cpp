// The 3D line list through the Direct3D stand-in: the list's limit, the software device's colour runs,
// lines placed by their node, the faded end, clipping and the one draw per view.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/game/fixtures/d3dscene.h"
#include "game/engine/core/cleanup.h"
#include "game/engine/render/lines3d.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/scene.h"

namespace {

// With the device's transforms left at identity a point (x, y) lands on pixel (32 + 32 x, 24 - 24 y)
// of the 64 x 48 view.
constexpr int32_t kHalf = 0x8000;
// The bytes run red, green, blue, alpha: the ramp-device test queues kRed and finds "diffuse 1 0 0
// 1" in the trace.
const uint8_t kRed[4] = {255, 0, 0, 255};
const uint8_t kBlue[4] = {0, 0, 255, 255};
const uint8_t kWhite[4] = {255, 255, 255, 255};

// Tests call Start with the device they need, queue lines, draw, and then check either the
// recorded Direct3D calls or the pixels. Nothing is opened before Start, so it has to come first
// in each test.
struct Lines : D3DScene {
    void Start(const GUID& device) {
        Open(device);
        InitLineList3D();
        // Forgets the calls made while opening and initialising, so that a test can count trace
        // lines from 0.
        PlatformD3DClearTrace();
    }
    // The list and its material are dropped first, while the scene they were made on is still up;
    // the base fixture is torn down last.
    void TearDown() override {
        ResetLineList3D();
        ForgetLineMaterial();
        D3DScene::TearDown();
    }
    // Queues a level line from x = -0.5 to 0.5 at depth 0.5, in 16.16 fixed point. By the mapping
    // above it covers pixels 16 to 47, and y picks the row: kHalf gives 24 - 12 = 12, 0 gives 24,
    // -kHalf gives 36.
    void Row(int32_t y, const uint8_t* colour, SceneNode* node = nullptr) {
        const int32_t a[3] = {-kHalf, y, kHalf}, b[3] = {kHalf, y, kHalf};
        QueueLine3D(a, b, colour, node);
    }
    std::string Line(int index) { return PlatformD3DTraceLine(index); }
};

TEST_F(Lines, InitMakesTheLineMaterialAndRegistersTheReset) {
    Start(IID_IDirect3DHALDevice);
    ASSERT_NE(gLineList.material.slot, nullptr);
    // Taken after the first initialisation, so the reset is already registered; the count must
    // stay the same from here on.
    const int before = GetCleanupCount();
    // One queued line makes the emptying by the second InitLineList3D visible.
    Row(0, kRed);
    InitLineList3D();
    EXPECT_EQ(GetCleanupCount(), before) << "pushed once";
    EXPECT_EQ(gLineList.queued.count, 0);
    const std::string last = Line(PlatformD3DTraceCount() - 1);
    // The comparison starts at " diffuse" because the text before it is not fixed by this test.
    // The line material is black with alpha 1, has no texture and a ramp of 1.
    EXPECT_EQ(last.substr(last.find(" diffuse")),
              " diffuse 0 0 0 1 ambient 0 0 0 1 specular 0 0 0 emissive 0 0 0 power 0 tex=0 ramp=1");
    Row(0, kRed);
    // Pushing a function that is already registered adds nothing, but still answers a level;
    // unwinding to that level runs the reset and empties the list.
    const int level = PushCleanup(ResetLineList3D);
    EXPECT_EQ(GetCleanupCount(), before);
    UnwindCleanups(level);
    EXPECT_EQ(gLineList.queued.count, 0);
}

// The 255 lines on row 12, the 256th on row 24 and the 257th on row 36 let the pixels tell which
// were kept: the newest line is dropped, not the oldest.
TEST_F(Lines, HardwareDrawsOneListAndKeepsTheFirst256) {
    Start(IID_IDirect3DHALDevice);
    for (int i = 0; i < 255; ++i) Row(kHalf, kWhite); // row 12
    Row(0, kWhite);                                   // the 256th: row 24
    Row(-kHalf, kWhite);                              // the 257th: row 36
    EXPECT_EQ(gLineList.queued.count, 256);
    DrawLines3D(nullptr);
    const std::string material = "SetLightState 1 " + std::to_string(gLineList.material.slot->hMaterial);
    // A whole list costs three calls: the line material, no texture, one draw.
    ASSERT_EQ(PlatformD3DTraceCount(), 3);
    EXPECT_EQ(Line(0), material);
    EXPECT_EQ(Line(1), PlatformD3DStateLine(D3DRENDERSTATE_TEXTUREHANDLE, 0));
    // The 512 is the vertex count: 256 segments of two vertices each.
    EXPECT_EQ(Line(2),
              "DrawPrimitive 2 2 512 tex=0 mat=" + std::to_string(gLineList.material.slot->hMaterial));
    EXPECT_EQ(Rgb(32, 12), 0xFFFFFFu);
    EXPECT_EQ(Rgb(32, 24), 0xFFFFFFu);
    EXPECT_EQ(Rgb(32, 36), 0u);
    EXPECT_EQ(gLineList.queued.count, 0);
}

TEST_F(Lines, SoftwareDrawsOneRunPerColour) {
    Start(IID_IDirect3DRampDevice);
    Row(kHalf, kRed);
    Row(0, kRed);
    Row(-kHalf, kBlue);
    // Neighbouring lines of one colour share a run. The two red rows make one run and the blue row
    // starts the second.
    EXPECT_EQ(gLineList.queued.runCount, 2);
    DrawLines3D(nullptr);
    // These are read after the draw: it sets runCount to 0 but leaves the vertex counts of the
    // runs in place. Two red segments give 4 vertices, one blue segment gives 2.
    EXPECT_EQ(gLineList.queued.runVertices[0], 4);
    EXPECT_EQ(gLineList.queued.runVertices[1], 2);
    // Each run is its material followed directly by its draw, so the four trace lines from here on
    // are red, draw, blue, draw.
    const int red = PlatformD3DTraceFind("SetMaterial");
    ASSERT_GE(red, 0);
    EXPECT_NE(Line(red).find("diffuse 1 0 0 1 ambient 1 0 0 1 specular 1 0 0"), std::string::npos)
        << Line(red);
    EXPECT_EQ(Line(red + 1).substr(0, 20), "DrawPrimitive 2 2 4 ");
    EXPECT_NE(Line(red + 2).find("diffuse 0 0 1 1 ambient 0 0 1 1 specular 0 0 1"), std::string::npos);
    EXPECT_EQ(Line(red + 3).substr(0, 20), "DrawPrimitive 2 2 2 ");
    EXPECT_EQ(PlatformD3DTraceCountOf("DrawPrimitive"), 2);
    // Only the channels are compared, not exact shades: red is in the bits from 16 up, blue in the
    // low byte.
    EXPECT_GT(Rgb(32, 24) >> 16, 0u);
    EXPECT_EQ(Rgb(32, 24) & 0xFF, 0u);
    EXPECT_GT(Rgb(32, 36) & 0xFF, 0u);
    EXPECT_EQ(Rgb(32, 36) >> 16, 0u);
    EXPECT_EQ(gLineList.queued.runCount, 0);
    EXPECT_EQ(gLineList.queued.count, 0);
}

TEST_F(Lines, ResetTakesTheRunsWithTheSegments) {
    Start(IID_IDirect3DRampDevice);
    Row(0, kRed);
    // Were the red run to outlive its segment, the draw below would set two materials instead of
    // one.
    ResetLineList3D();
    Row(0, kBlue);
    DrawLines3D(nullptr);
    ASSERT_EQ(PlatformD3DTraceCountOf("SetMaterial"), 1);
    EXPECT_NE(Line(PlatformD3DTraceFind("SetMaterial")).find("diffuse 0 0 1 1"), std::string::npos);
    // The trailing space ends the vertex count, so that a count such as 20 cannot match. The next
    // check, without the figures, shows that this was the only draw.
    EXPECT_EQ(PlatformD3DTraceCountOf("DrawPrimitive 2 2 2 "), 1);
    EXPECT_EQ(PlatformD3DTraceCountOf("DrawPrimitive"), 1);
}

TEST_F(Lines, NodeLineFollowsItsNode) {
    Start(IID_IDirect3DHALDevice);
    // A node on the stack is enough here; only its world matrix is filled in, and it is linked to
    // no scene.
    SceneNode node{};
    SetIdentityFloat(node.WorldMatrix);
    // Elements 12 and 13 are the x and y translation. The line then runs from x = -0.25 to 0.75,
    // which is pixels 24 to 55.
    node.WorldMatrix[12] = 0.25f, node.WorldMatrix[13] = 0.5f; // x + 0.25, y + 0.5: row 12
    Row(0, kWhite, &node);
    DrawLines3D(nullptr);
    // Pixel 52 is lit only if the line moved: unmoved it would end at 47. Pixel 20 is the opposite
    // case, and the old row 24 must stay dark.
    EXPECT_EQ(Rgb(52, 12), 0xFFFFFFu);
    EXPECT_EQ(Rgb(20, 12), 0u) << "the line starts at 24";
    EXPECT_EQ(Rgb(40, 24), 0u);
    // Wipes the first line, so that pixel (52, 12) can show that the second one is not drawn
    // there.
    Clear();
    node.WorldMatrix[12] = 0, node.WorldMatrix[13] = -0.5f; // row 36
    Row(0, kWhite, &node);
    DrawLines3D(nullptr);
    EXPECT_EQ(Rgb(20, 36), 0xFFFFFFu);
    EXPECT_EQ(Rgb(52, 12), 0u);
}

TEST_F(Lines, EndFadesToTheBackground) {
    Start(IID_IDirect3DHALDevice);
    // The fade is in the alpha of the vertices, so it shows only with blending on. Over black, the
    // colour left is the line's colour times its alpha.
    dev2->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    dev2->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    dev2->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Row(0, kWhite); // pixels 16 to 47 of row 24
    DrawLines3D(nullptr);
    EXPECT_GE(Rgb(16, 24) >> 16, 240u);
    EXPECT_LE(Rgb(47, 24) >> 16, 16u);
    // From left to right no pixel may be brighter than the one before it, so the fade has no jumps
    // back up.
    for (int x = 17; x < 48; ++x) EXPECT_LE(Rgb(x, 24) >> 16, Rgb(x - 1, 24) >> 16) << x;
}

// One segment in 16.16 fixed point, with a pixel that must be white and one that must stay black
// after clipping.
struct ClipLineCase {
    const char* name;
    int32_t start[3], end[3];
    int litX, darkX; // on row 24; -1: none
};

TEST_F(Lines, Direct3DClipsTheSegments) {
    // Near plane: depth falls from 0.5 to -0.5 and reaches 0 halfway, at x = 0 or pixel 32, so 20
    // is lit and 44 is dark. Right edge: the line starts at 32 + 16 = 48 and would run to 128, so
    // 63, the last column, is lit and 40 is dark.
    const ClipLineCase cases[] = {
        {"wholly in view", {-kHalf, 0, kHalf}, {kHalf, 0, kHalf}, 30, 50},
        {"through the near plane", {-kHalf, 0, kHalf}, {kHalf, 0, -kHalf}, 20, 44},
        {"past the right edge", {kHalf, 0, kHalf}, {3 * 0x10000, 0, kHalf}, 63, 40},
        {"wholly behind", {-kHalf, 0, -kHalf}, {kHalf, 0, -kHalf}, -1, 32},
    };
    Start(IID_IDirect3DHALDevice);
    for (const auto& c : cases) {
        Clear();
        QueueLine3D(c.start, c.end, kWhite, nullptr);
        DrawLines3D(nullptr);
        if (c.litX >= 0) {
            EXPECT_EQ(Rgb(c.litX, 24), 0xFFFFFFu) << c.name;
        }
        EXPECT_EQ(Rgb(c.darkX, 24), 0u) << c.name;
    }
}

TEST_F(Lines, FirstViewDrawsAndEmptiesTheList) {
    Start(IID_IDirect3DHALDevice);
    Row(0, kWhite);
    Row(kHalf, kWhite);
    DrawLines3D(nullptr); // view 0
    DrawLines3D(nullptr); // view 1: nothing queued since
    Row(-kHalf, kWhite);  // queued by view 2's own hook
    DrawLines3D(nullptr);
    // Three calls give two draws: a call with an empty list draws nothing. The first draw has both
    // early rows (4 vertices), the second just the late one (2).
    EXPECT_EQ(PlatformD3DTraceCountOf("DrawPrimitive"), 2);
    EXPECT_GE(PlatformD3DTraceFind("DrawPrimitive 2 2 4 "), 0);
    EXPECT_GE(PlatformD3DTraceFind("DrawPrimitive 2 2 2 "), 0);
}

} // namespace

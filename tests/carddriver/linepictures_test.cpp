// Wireframe triangles, lines and point fill drawn end to end and compared, pixel for pixel, with the
// chip model's line rule: step k of a line lights the pixel holding its start plus k steps.
#include "picturefixture.h"

#include <cmath>
#include <cstring>
#include <set>
#include <utility>

namespace {

constexpr DWORD kZEnable = 7, kFillMode = 8, kZFunc = 23;
constexpr WORD kRed = 31 << 10, kGreen = 31 << 5, kBlue = 31, kWhite = 0x7FFF;

using PixelSet = std::set<std::pair<int, int>>;

D3DTLVERTEX At(float x, float y, DWORD colour = 0xFFFFFFFF, float z = 0.5f, float u = 0, float v = 0) {
    D3DTLVERTEX t{};
    t.sx = x, t.sy = y, t.sz = z, t.rhw = 1, t.color = colour, t.tu = u, t.tv = v;
    return t;
}

// The pixels of a line from (x1, y1) whose steps are whole fractions of 2^-16 (exact in the test).
void AddLine(PixelSet& set, double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    const bool xMajor = std::fabs(dy) <= std::fabs(dx);
    const double n = std::floor(xMajor ? std::fabs(dx) : std::fabs(dy));
    const double sx = xMajor ? (dx < 0 ? -1 : 1) : dx / std::fabs(dy);
    const double sy = xMajor ? dy / std::fabs(dx) : (dy < 0 ? -1 : 1);
    for (int k = 0; k < int(n); k++) set.insert({int(std::floor(x1 + sx * k)), int(std::floor(y1 + sy * k))});
}

struct LinePictureTest : PictureTest {
    void Triangle(const std::vector<D3DTLVERTEX>& v, WORD flags) {
        const D3DTRIANGLE tri{0, 1, 2, flags};
        Draw(D3DOP_TRIANGLE, v, &tri, 1, sizeof tri);
    }
    void Lines(const std::vector<D3DTLVERTEX>& v, const std::vector<D3DLINE>& lines) {
        Draw(D3DOP_LINE, v, lines.data(), WORD(lines.size()), sizeof(D3DLINE));
    }
    PixelSet Lit() {
        PixelSet set;
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
                if (Pixel(x, y)) set.insert({x, y});
        return set;
    }
};

} // namespace

TEST_F(LinePictureTest, WireframeTriangleLightsItsThreeEdges) {
    States({{kTextureHandle, 0}, {kFillMode, 2}, {kShadeMode, 1}});
    // Slopes 0.5, -1 and a vertical edge: every step exact in 16.16.
    Triangle({At(100, 100), At(200, 150), At(100, 250)}, 0x700);
    Shot("zkhal_wireframe");
    PixelSet expected;
    AddLine(expected, 100, 100, 200, 150); // edge 1 from vertex 1
    AddLine(expected, 100, 250, 200, 150); // edge 2 from vertex 3, the smaller x
    AddLine(expected, 100, 250, 100, 100); // edge 3: equal x keeps the edge's order
    EXPECT_EQ(Lit(), expected);
    for (const auto& p : expected) EXPECT_EQ(Pixel(p.first, p.second), kWhite);
}

// Red to blue over 64 steps: 3.984375 a step, each channel truncated to five bits.
TEST_F(LinePictureTest, GouraudLineColoursAlongItsLength) {
    States({{kTextureHandle, 0}, {kShadeMode, 2}});
    Lines({At(100, 300, 0xFFFF0000), At(164, 300, 0xFF0000FF)}, {{0, 1}});
    Shot("zkhal_gouraud_line");
    int wrong = 0;
    for (int k = 0; k < 64; k++) {
        const DWORD red = DWORD(255 - 3.984375 * k) >> 3, blue = DWORD(3.984375 * k) >> 3;
        wrong += Pixel(100 + k, 300) != WORD(red << 10 | blue);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Pixel(164, 300), 0) << "the second end point is not lit";
    EXPECT_EQ(Pixel(99, 300), 0);
}

// A far line across a near green square shows only outside it.
TEST_F(LinePictureTest, DepthTestedLinesBehindANearerTriangle) {
    memset(HalSurfaceBytes(z), 0xFF, size_t(kW) * kH * 2);
    States({{kTextureHandle, 0}, {kShadeMode, 1}, {kZEnable, 1}, {kZFunc, 4}});
    D3DTLVERTEX c[4] = {At(300, 300, 0xFF00FF00, 0.2f), At(340, 300, 0xFF00FF00, 0.2f),
                        At(340, 340, 0xFF00FF00, 0.2f), At(300, 340, 0xFF00FF00, 0.2f)};
    Quad(c);
    Lines({At(280, 320, 0xFFFF0000, 0.8f), At(360, 320, 0xFFFF0000, 0.8f), At(320, 280, 0xFFFF0000, 0.1f),
           At(320, 360, 0xFFFF0000, 0.1f)},
          {{0, 1}, {2, 3}});
    Shot("zkhal_depth_lines");
    int wrong = 0;
    for (int x = 280; x < 360; x++) {
        const bool behind = x >= 300 && x < 340 && x != 320;
        wrong += Pixel(x, 320) != (behind ? kGreen : kRed);
    }
    for (int y = 280; y < 360; y++) wrong += Pixel(320, y) != kRed; // the near line passes in front
    EXPECT_EQ(wrong, 0);
}

TEST_F(LinePictureTest, PointFilledTriangleLightsItsVertices) {
    States({{kTextureHandle, 0}, {kFillMode, 1}, {kShadeMode, 2}});
    Triangle({At(400, 100, 0xFFFF0000), At(450, 120.5f, 0xFF00FF00), At(420.7f, 160, 0xFF0000FF)}, 0x700);
    Shot("zkhal_point_fill");
    EXPECT_EQ(Lit(), (PixelSet{{400, 100}, {450, 120}, {420, 160}}));
    EXPECT_EQ(Pixel(400, 100), kRed);
    EXPECT_EQ(Pixel(450, 120), kGreen);
    EXPECT_EQ(Pixel(420, 160), kBlue);
}

// Edge 0x100 only, S from 0 to 64 over 64 steps at T = 32: the pixels are the texels of row 32.
TEST_F(LinePictureTest, TexturedWireframeEdgeCarriesItsTexels) {
    auto checker = [](int x, int y) {
        return WORD((x * 31 / 63) << 10 | (y / 2) << 5 | ((x / 4) & 1 ? 31 : 4));
    };
    States({{kTextureHandle, Texture(64, 64, checker)}, {kTextureMapBlend, 1}, {kFillMode, 2}});
    Triangle({At(100, 400, 0xFFFFFFFF, 0.5f, 0, 0.5f), At(164, 400, 0xFFFFFFFF, 0.5f, 1, 0.5f),
              At(120, 440, 0xFFFFFFFF, 0.5f, 0, 1)},
             0x100);
    Shot("zkhal_textured_edge");
    int wrong = 0;
    for (int k = 0; k < 64; k++) wrong += Pixel(100 + k, 400) != checker(k, 32);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Lit().size(), 64u);
}

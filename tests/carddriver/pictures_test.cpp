// Pictures drawn end to end: the deliverable loaded as the display driver loads it, surfaces and
// textures made through its callbacks, texels written by the test, everything drawn through
// RenderState and RenderPrimitive only, and the chip model's frame buffer compared with what the
// texels say. Each picture is also written to the build tree's shots folder.
#include "picturefixture.h"
#include "platform/ddk.h"
#include "platform/ddk/testing.h"

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A checkerboard of 8-texel squares over red and green ramps: neighbours differ.
WORD Checker(int x, int y) {
    return WORD((x * 31 / 63) << 10 | (y * 31 / 63) << 5 | ((x / 8 + y / 8) & 1 ? 31 : 4));
}

} // namespace

TEST_F(PictureTest, AffineQuadShowsItsTexelsOneForOne) {
    States({{kTextureHandle, Texture(64, 64, Checker)}, {kTextureMapBlend, 1}});
    Square(100, 100, 64);
    Shot("zkhal_affine");
    int wrong = 0;
    for (int y = 96; y < 168; y++)
        for (int x = 96; x < 168; x++) {
            const bool inside = x >= 100 && x < 164 && y >= 100 && y < 164;
            wrong += Pixel(x, y) != (inside ? Checker(x - 100, y - 100) : 0);
        }
    EXPECT_EQ(wrong, 0);
}

// The far side has a quarter of the weight: texels are where S/Q and T/Q of each triangle put them.
TEST_F(PictureTest, PerspectiveQuadFollowsSOverQ) {
    States({{kTextureHandle, Texture(64, 64, Checker)}, {kTextureMapBlend, 1}, {kTexturePerspective, 1}});
    const D3DTLVERTEX c[4] = {Vtx(100, 100, 0, 0, 1), Vtx(356, 100, 1, 0, 0.25f), Vtx(356, 356, 1, 1, 0.25f),
                              Vtx(100, 356, 0, 1, 1)};
    Quad(c);
    Shot("zkhal_perspective");
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    int checked = 0, wrong = 0;
    for (int y = 100; y < 356; y++)
        for (int x = 100; x < 356; x++) {
            const double px = x + 0.5, py = y + 0.5;
            for (const auto& t : tris) {
                const D3DTLVERTEX &a = c[t[0]], &b = c[t[1]], &d = c[t[2]];
                const double area = (b.sx - a.sx) * (d.sy - a.sy) - (d.sx - a.sx) * (b.sy - a.sy);
                const double l1 = ((b.sx - px) * (d.sy - py) - (d.sx - px) * (b.sy - py)) / area;
                const double l2 = ((d.sx - px) * (a.sy - py) - (a.sx - px) * (d.sy - py)) / area;
                const double l3 = 1 - l1 - l2;
                if (l1 < 0.01 || l2 < 0.01 || l3 < 0.01) continue; // away from the edges only
                const double q = l1 * a.rhw + l2 * b.rhw + l3 * d.rhw;
                const double s = 64 * (l1 * a.tu * a.rhw + l2 * b.tu * b.rhw + l3 * d.tu * d.rhw) / q;
                const double tt = 64 * (l1 * a.tv * a.rhw + l2 * b.tv * b.rhw + l3 * d.tv * d.rhw) / q;
                bool match = false;
                for (double ds : {-0.05, 0.05})
                    for (double dt : {-0.05, 0.05}) {
                        int is = std::clamp(int(std::floor(s + ds)), 0, 63),
                            it = std::clamp(int(std::floor(tt + dt)), 0, 63);
                        match = match || Pixel(x, y) == Checker(is, it);
                    }
                wrong += !match;
                checked++;
            }
        }
    EXPECT_GT(checked, 60000);
    EXPECT_EQ(wrong, 0);
}

// DECAL shows the texel with the vertex alpha, MODULATE the texel times the vertex colour, COPY the
// texel as it is; blended over white by SRCALPHA/INVSRCALPHA with a vertex alpha of 0, only COPY shows.
TEST_F(PictureTest, TextureBlends) {
    const WORD grey = 15 << 10 | 15 << 5 | 15;
    const DWORD tex = Texture(16, 16, [&](int, int) { return grey; });
    struct Row {
        const char* name;
        DWORD mode;
        bool blend;
        WORD expected;
    } rows[] = {
        {"decal", 1, false, grey},
        {"modulate", 2, false, 15 << 10},
        {"copy", 7, false, grey},
        {"decal_blended", 1, true, 0x7FFF},
        {"modulate_blended", 2, true, 0x7FFF},
        {"copy_blended", 7, true, grey},
    };
    for (const Row& r : rows) {
        Fill(0x7FFF);
        States({{kTextureHandle, tex},
                {kTextureMapBlend, r.mode},
                {kAlphaBlend, r.blend},
                {kSrcBlend, 5},
                {kDestBlend, 6}});
        Square(200, 200, 16, 1, r.blend ? 0x00FF0000 : 0xFFFF0000);
        Shot((std::string("zkhal_blend_") + r.name).c_str());
        EXPECT_EQ(Pixel(205, 205), r.expected) << r.name;
        EXPECT_EQ(Pixel(199, 205), 0x7FFF) << r.name;
    }
}

TEST_F(PictureTest, ColourKeyLeavesAHole) {
    const WORD blue = 31, red = 31 << 10, green = 31 << 5;
    auto texel = [&](int x, int y) { return x >= 12 && x < 20 && y >= 12 && y < 20 ? red : blue; };
    States({{kTextureHandle, Texture(32, 32, texel, red)}, {kTextureMapBlend, 1}});
    Fill(green);
    Square(300, 100, 32);
    Shot("zkhal_colourkey");
    int holes = 0, blues = 0;
    for (int y = 100; y < 132; y++)
        for (int x = 300; x < 332; x++) holes += Pixel(x, y) == green, blues += Pixel(x, y) == blue;
    EXPECT_EQ(holes, 64);
    EXPECT_EQ(blues, 32 * 32 - 64);
    EXPECT_EQ(Pixel(315, 115), green);
}

// u from 0 to 2 over 64 pixels of a 32-texel ramp: wrapping repeats it, clamping holds its last column.
TEST_F(PictureTest, WrapAgainstClamp) {
    auto ramp = [](int x, int y) { return WORD(x << 10 | y << 5 | 7); };
    const DWORD tex = Texture(32, 32, ramp);
    for (DWORD address : {1u, 3u}) {
        Fill(0);
        States({{kTextureHandle, tex}, {kTextureMapBlend, 1}, {kTextureAddress, address}});
        Quad({Vtx(100, 100, 0, 0), Vtx(164, 100, 2, 0), Vtx(164, 132, 2, 1), Vtx(100, 132, 0, 1)});
        Shot(address == 1 ? "zkhal_wrap" : "zkhal_clamp");
        int wrong = 0;
        for (int y = 100; y < 132; y++)
            for (int x = 100; x < 164; x++) {
                int s = x - 100 < 32 ? x - 100 : address == 1 ? x - 132 : 31;
                wrong += Pixel(x, y) != ramp(s, y - 100);
            }
        EXPECT_EQ(wrong, 0) << address;
    }
}

// The highlight goes through the fog unit, whose colour stays white while fog is off.
TEST_F(PictureTest, SpecularHighlightGoesTowardsWhite) {
    const WORD grey = 10 << 10 | 10 << 5 | 10;
    States({{kTextureHandle, Texture(16, 16, [&](int, int) { return grey; })},
            {kTextureMapBlend, 1},
            {kSpecular, 1},
            {kShadeMode, 2}});
    struct Row {
        DWORD specular;
        int low, high; // each 5-bit channel
    } rows[] = {{0x000000, 10, 10}, {0x808080, 18, 22}, {0xFFFFFF, 31, 31}};
    int n = 0;
    for (const Row& r : rows) {
        Square(float(100 + 40 * n), 300, 16, 1, 0xFFFFFFFF, r.specular);
        WORD p = Pixel(105 + 40 * n, 305);
        for (int shift : {10, 5, 0}) {
            EXPECT_GE(p >> shift & 31, r.low) << std::hex << r.specular;
            EXPECT_LE(p >> shift & 31, r.high) << std::hex << r.specular;
        }
        n++;
    }
    Shot("zkhal_specular");
}

// Green at alpha 0x80 over red: half of each.
TEST_F(PictureTest, SourceAlphaBlend) {
    States({{kTextureHandle, 0}, {kShadeMode, 1}, {kAlphaBlend, 1}, {kSrcBlend, 5}, {kDestBlend, 6}});
    Fill(31 << 10);
    Square(400, 300, 32, 1, 0x8000FF00);
    Shot("zkhal_alphablend");
    WORD p = Pixel(410, 310);
    EXPECT_NEAR(p >> 10 & 31, 15, 1);
    EXPECT_NEAR(p >> 5 & 31, 16, 1);
    EXPECT_EQ(p & 31, 0);
    EXPECT_EQ(Pixel(399, 310), 31 << 10);
}

// A 4-texel checker of black and red over 64 pixels: magnified LINEAR blends neighbours across each
// texel edge, NEAREST keeps the two colours; a texture loaded later keeps the filter.
TEST_F(PictureTest, MagnifiedTexelsBlendOnlyWhenLinear) {
    constexpr DWORD kTextureMag = 17;
    auto checker = [](int x, int y) { return WORD((x + y) & 1 ? 31 << 10 : 0); };
    const DWORD first = Texture(4, 4, checker), second = Texture(4, 4, checker);
    auto between = [&] {
        int n = 0;
        for (int y = 100; y < 164; y++)
            for (int x = 100; x < 164; x++) {
                const WORD p = Pixel(x, y);
                n += (p & 0x3FF) == 0 && (p >> 10) > 0 && (p >> 10) < 31;
            }
        return n;
    };
    struct Step {
        DWORD texture, filter;
        bool blended;
    } steps[] = {{first, 1, false}, {first, 2, true}, {second, 0, true}, {second, 1, false}};
    for (const Step& s : steps) {
        Fill(0);
        if (s.filter) {
            States({{kTextureHandle, s.texture}, {kTextureMapBlend, 1}, {kTextureMag, s.filter}});
        } else {
            States({{kTextureHandle, s.texture}, {kTextureMapBlend, 1}}); // only the new texture
        }
        Square(100, 100, 64);
        if (s.blended) {
            EXPECT_GT(between(), 64 * 64 / 2) << s.texture;
        } else {
            EXPECT_EQ(between(), 0) << s.texture;
        }
        if (s.texture == first) Shot(s.filter == 2 ? "zkhal_mag_linear" : "zkhal_mag_nearest");
    }
}

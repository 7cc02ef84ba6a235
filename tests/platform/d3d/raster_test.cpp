/*
 * Draws small shapes into in-memory targets with the software rasteriser and checks the stored
 * pixels and depths, covering fill rule, culling, depth, texturing, blending, palettes, lines,
 * clears and specular. A Canvas owns the buffers and hands out a RasterTarget that points into
 * them; its State supplies defaults that a test then changes, and V, Quad and Texture build the
 * geometry and texels. Expected values are either worked out in the test by a small integer model
 * of the arithmetic, or taken from a second draw that should match the first. The two comparison
 * helpers near the end do the latter with seeded pseudo-random triangles, and their tests run them
 * once for each lane width.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d/raster.h"
#include "platform/d3d/rasterlanes.h"
#include "platform/d3d/records.h"

namespace {

// Owns the colour, depth, palette and lookup buffers behind one RasterTarget. The target holds raw
// pointers into these vectors, so a copied Canvas would still draw into the original, and a vector
// that reallocates leaves the target dangling. Refill the vectors in place or with the same size.
struct Canvas {
    int w, h;
    std::vector<uint8_t> pixels;
    std::vector<uint16_t> z;
    std::vector<uint8_t> nearest;
    std::vector<uint32_t> palette;
    RasterTarget target{};

    // A palettised target takes one byte a pixel, the others two. Pixels start at zero and depth
    // at 0xFFFF, the farthest value, so a first draw within the depth range passes the test. Both
    // pitches are in bytes, hence w * 2 for the depth rows.
    Canvas(int width, int height, int kind = RASTER_RGB565) : w(width), h(height) {
        int bytes = kind == RASTER_PAL8 ? 1 : 2;
        pixels.assign(size_t(w * h * bytes), 0);
        z.assign(size_t(w * h), 0xFFFF);
        target = {pixels.data(), w * bytes, w, h, kind, z.data(), w * 2, nullptr, nullptr};
    }
    // Must run before anything is drawn on a RASTER_PAL8 canvas, because the constructor leaves
    // both table pointers null. The entries are padded with black to 256, and the lookup table is
    // built from the padded copy. The pointers are set last, since the assignments above them may
    // move the storage.
    void SetPalette(const std::vector<uint32_t>& entries) {
        palette = entries;
        palette.resize(256, 0);
        nearest.assign(kNearestTableSize, 0);
        BuildNearestTable(palette.data(), nearest.data());
        target.pNearest = nearest.data();
        target.pPalette = palette.data();
    }
    // Reads a pixel back as 0x00RRGGBB, whatever the target's format, so a 5:6:5 value comes back
    // widened to eight bits a channel.
    uint32_t At(int x, int y) const { return UnpackPixel(target, x, y); }
    // Joins the two stored bytes low byte first, without any widening. It steps two bytes a pixel,
    // so it suits the 16-bit kinds only; palettised tests index pixels directly.
    uint16_t Raw(int x, int y) const {
        return uint16_t(pixels[size_t(y * w + x) * 2] | pixels[size_t(y * w + x) * 2 + 1] << 8);
    }
    uint16_t Z(int x, int y) const { return z[size_t(y * w + x)]; }
    // Culling is off so that a test's result does not hang on the winding of its triangles;
    // RasterCull sets the mode itself.
    RasterState State() const {
        RasterState s = DefaultRasterState(target);
        s.nCull = D3DCULL_NONE;
        return s;
    }
};

// The defaults give opaque white at mid depth with specular 0. With rhw 1 on every vertex,
// perspective-correct and affine interpolation agree, so only tests that pass another rhw can tell
// them apart.
RasterVertex V(float x, float y, uint32_t color = 0xFFFFFFFF, float u = 0, float v = 0, float z = 0.5f,
               float rhw = 1.f) {
    return RasterVertex{x, y, z, rhw, color, 0, u, v};
}

// Splits the rectangle along the diagonal from (x0, y0) to (x1, y1) into two triangles, both
// clockwise on screen. Texture coordinates run from 0 to 1 across it. Pixels on the diagonal
// belong to both triangles' edges, so blended tests rely on the fill rule to give each of them to
// one triangle.
void Quad(const Canvas& c, const RasterState& s, float x0, float y0, float x1, float y1, uint32_t color,
          float z = 0.5f) {
    RasterTriangle(c.target, s, V(x0, y0, color, 0, 0, z), V(x1, y0, color, 1, 0, z),
                   V(x1, y1, color, 1, 1, z));
    RasterTriangle(c.target, s, V(x0, y0, color, 0, 0, z), V(x1, y1, color, 1, 1, z),
                   V(x0, y1, color, 0, 1, z));
}

// Owns its texels and a RasterTexture that points into them, so the same care with copies applies
// as for Canvas.
struct Texture {
    std::vector<uint8_t> texels;
    std::vector<uint32_t> palette;
    RasterTexture t{};
    Texture(int w, int h, int kind, std::initializer_list<uint32_t> raw) {
        int bytes = kind == TEXEL_PAL8 ? 1 : 2;
        // Each raw value is one texel in row order. Two-byte kinds are stored low byte first, so
        // 0x84CF becomes the bytes CF, 84.
        for (uint32_t v : raw) {
            texels.push_back(uint8_t(v));
            if (bytes == 2) texels.push_back(uint8_t(v >> 8));
        }
        // The colour key starts switched off with the range 0 to 0, so a test that sets only
        // bHasKey keys the raw value 0x0000. The alpha flag follows the format, and a test may
        // override it.
        t = {texels.data(),
             w * bytes,
             w,
             h,
             kind,
             nullptr,
             0,
             0,
             0,
             kind == TEXEL_ARGB1555 || kind == TEXEL_ARGB4444 || kind == TEXEL_ARGB8332,
             0,
             0};
    }
};

TEST(RasterFillRule, SharedEdgesNeitherGapNorOverlap) {
    // Additive blending of 16 per hit shows a pixel touched twice as 32.
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
    };
    const Case cases[] = {
        {"whole pixels", 2, 2, 10, 9},
        {"half pixels", 1.5f, 2.5f, 9.5f, 8.5f},
        {"odd fractions", 1.3f, 0.7f, 12.9f, 11.1f},
    };
    for (const Case& k : cases) {
        Canvas c(16, 16);
        RasterState s = c.State();
        // With depth off no hit can be rejected, so a pixel that both triangles touch really is
        // added to twice.
        s.bZEnable = 0;
        s.bAlphaBlend = 1;
        s.nSrcBlend = D3DBLEND_ONE;
        s.nDestBlend = D3DBLEND_ONE;
        // The value 16 survives 5:6:5 storage unchanged: 16 >> 3 << 3 is 16 and the refilled low
        // bits are 0. That lets a single hit be compared exactly.
        Quad(c, s, k.x0, k.y0, k.x1, k.y1, 0xFF101010);
        // A pixel centre (x, y) is covered when x0 <= x < x1 and y0 <= y < y1.
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                // From 1.5 to 9.5 this covers x = 2 to 9, eight pixels. From 2 to 10 it also
                // covers 2 to 9, as the left edge is included and the right one is not.
                bool inside = x >= k.x0 && x < k.x1 && y >= k.y0 && y < k.y1;
                EXPECT_EQ(c.At(x, y), inside ? 0x101010u : 0u) << k.name << " at " << x << "," << y;
            }
    }
}

TEST(RasterFillRule, FanAroundACentreCoversEachPixelOnce) {
    Canvas c(20, 20);
    RasterState s = c.State();
    s.bZEnable = 0;
    s.bAlphaBlend = 1;
    s.nSrcBlend = s.nDestBlend = D3DBLEND_ONE;
    // The points go clockwise round (cx, cy), and the modulo below joins the last to the first.
    // Neighbouring triangles share a spoke, and all five share the centre, which is where a faulty
    // fill rule would hit a pixel twice.
    const float pts[][2] = {{3.2f, 2.7f}, {16.5f, 4}, {17, 15.2f}, {9.5f, 18}, {2, 12.5f}};
    const float cx = 9.25f, cy = 9.75f;
    for (int i = 0; i < 5; i++) {
        const float* a = pts[i];
        const float* b = pts[(i + 1) % 5];
        RasterTriangle(c.target, s, V(cx, cy, 0xFF101010), V(a[0], a[1], 0xFF101010),
                       V(b[0], b[1], 0xFF101010));
    }
    int covered = 0;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            uint32_t p = c.At(x, y);
            EXPECT_TRUE(p == 0 || p == 0x101010u) << x << "," << y;
            covered += p != 0;
        }
    // The loop above accepts a pixel that was never drawn, so this guards against an empty picture
    // passing. The pentagon's area is about 180 pixels.
    EXPECT_GT(covered, 100);
}

TEST(RasterCull, EachModeDiscardsItsWinding) {
    // On screen (y down) the order (0,0) (8,0) (0,8) is clockwise: signed area > 0.
    struct Case {
        uint32_t cull;
        bool clockwiseDrawn, anticlockwiseDrawn;
    };
    const Case cases[] = {
        {D3DCULL_NONE, true, true},
        {D3DCULL_CCW, true, false},
        {D3DCULL_CW, false, true},
    };
    for (const Case& k : cases) {
        Canvas c(10, 10);
        RasterState s = c.State();
        s.nCull = k.cull;
        // The return value tells whether the triangle was drawn, and it has to agree with what the
        // pixel at (1, 1) shows. The signed area here is 8 * 8 - 0 * 0 = 64.
        EXPECT_EQ(RasterTriangle(c.target, s, V(0, 0), V(8, 0), V(0, 8)), k.clockwiseDrawn) << k.cull;
        EXPECT_EQ(c.At(1, 1) != 0, k.clockwiseDrawn) << k.cull;
        // A fresh canvas keeps the first triangle's pixels from being taken for the second's. It
        // has the same size and kind, so the state made for c serves here too.
        Canvas d(10, 10);
        EXPECT_EQ(RasterTriangle(d.target, s, V(0, 0), V(0, 8), V(8, 0)), k.anticlockwiseDrawn) << k.cull;
        EXPECT_EQ(d.At(1, 1) != 0, k.anticlockwiseDrawn) << k.cull;
    }
}

TEST(RasterDepth, LessEqualKeepsTheNearerAndLetsEqualThrough) {
    Canvas c(8, 8);
    RasterState s = c.State();
    Quad(c, s, 0, 0, 4, 8, 0xFFFF0000, 0.25f); // near red on the left half
    Quad(c, s, 0, 0, 8, 8, 0xFF00FF00, 0.5f);  // far green everywhere
    EXPECT_EQ(c.At(1, 1), 0xFF0000u);
    EXPECT_EQ(c.At(6, 1), 0x00FF00u);
    // The stored depth is z * 65535 rounded to nearest: 0.25 gives 16384 and 0.5 gives 32768. The
    // far green therefore fails against 16384 on the left half and passes against the cleared
    // 0xFFFF on the right.
    EXPECT_EQ(c.Z(1, 1), uint16_t(0.25f * 65535 + 0.5f));
    EXPECT_EQ(c.Z(6, 1), uint16_t(0.5f * 65535 + 0.5f));
    Quad(c, s, 0, 0, 8, 8, 0xFF0000FF, 0.5f); // equal depth passes where green was
    EXPECT_EQ(c.At(6, 1), 0x0000FFu);
    EXPECT_EQ(c.At(1, 1), 0xFF0000u);
}

TEST(RasterDepth, DisabledZNeitherTestsNorWrites) {
    Canvas c(8, 8);
    RasterState s = c.State();
    Quad(c, s, 0, 0, 8, 8, 0xFFFF0000, 0.1f);
    s.bZEnable = 0;
    // This quad is farther than the red one and would fail a depth test, so green on the pixel
    // shows that none was made, and the unchanged depth shows that none was written.
    Quad(c, s, 0, 0, 8, 8, 0xFF00FF00, 0.9f);
    EXPECT_EQ(c.At(3, 3), 0x00FF00u);
    EXPECT_EQ(c.Z(3, 3), DepthToZ(0.1f));
    s.bZEnable = 1;
    // Now the test runs but the write is off: 0.05 is nearer than the stored 0.1, so the colour
    // changes and the depth stays.
    s.bZWrite = 0;
    Quad(c, s, 0, 0, 8, 8, 0xFF0000FF, 0.05f);
    EXPECT_EQ(c.At(3, 3), 0x0000FFu);
    EXPECT_EQ(c.Z(3, 3), DepthToZ(0.1f));
}

TEST(RasterTexture, ColourKeyLeavesHolesWithoutDepth) {
    Canvas c(8, 8);
    // Red and blue texels form a 2x2 checkerboard, each stretched over 4x4 pixels, so (1, 1) and
    // (6, 6) land on red and (6, 1) on blue.
    Texture tex(2, 2, TEXEL_RGB565, {0xF800, 0x001F, 0x001F, 0xF800});
    tex.t.bHasKey = 1;
    // The key is a range of raw texel values with both ends included; equal ends select pure blue
    // alone.
    tex.t.nKeyLow = tex.t.nKeyHigh = 0x001F;
    RasterState s = c.State();
    s.pTexture = &tex.t;
    s.bColorKey = 1;
    Quad(c, s, 0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(c.At(1, 1), 0xFF0000u);
    EXPECT_EQ(c.At(6, 1), 0u);
    EXPECT_EQ(c.Z(6, 1), 0xFFFF);
    EXPECT_EQ(c.At(6, 6), 0xFF0000u);
    s.bColorKey = 0;
    // Depth 0.4 is nearer than the 0.5 left on the red squares and the untouched 0xFFFF in the
    // holes, so the whole quad passes and the blue texels appear once the key is off.
    Quad(c, s, 0, 0, 8, 8, 0xFFFFFFFF, 0.4f);
    EXPECT_EQ(c.At(6, 1), 0x0000FFu);
}

TEST(RasterTexture, BlendModesOnFlatColours) {
    // Texel ARGB 4444 (8, 4, 12, 15) widens to (136, 68, 204, 255); diffuse (100, 200, 50, 128).
    struct Case {
        uint32_t blend;
        int hasAlpha;
        uint32_t expected; // 0x00RRGGBB after blending with src alpha over a black target
    };
    const int tr = 68, tg = 204, tb = 255, ta = 136;
    const int dr = 100, dg = 200, db = 50, da = 128;
    // Multiplies two 0 to 255 fractions and rounds to nearest: mul(68, 100) = (6800 + 127) / 255 =
    // 27.
    auto mul = [](int a, int b) { return (a * b + 127) / 255; };
    // Models a trip through a 5:6:5 target: the low bits are dropped, then refilled from the
    // channel's top bits, so 255 stays 255 and 27 in blue becomes 24.
    auto rgb = [](int r, int g, int b) {
        return uint32_t(r >> 3 << 3 | r >> 5) << 16 | uint32_t(g >> 2 << 2 | g >> 6) << 8 |
               uint32_t(b >> 3 << 3 | b >> 5);
    };
    // The target is black, so the destination term vanishes and only source times alpha is left.
    // For the first case red goes 27, then mul(27, 136) = 14, and reads back as 8.
    auto over = [&](int r, int g, int b, int a) { return rgb(mul(r, a), mul(g, a), mul(b, a)); };
    // The cases differ mostly in where the alpha comes from. Modulate takes the texel's 136 when
    // the texture has alpha and the diffuse 128 when it has not; modulate-alpha multiplies them to
    // 68; decal and copy take the texel's; add takes the diffuse alpha and clamps each colour
    // channel at 255.
    const Case cases[] = {
        {D3DTBLEND_MODULATE, 1, over(mul(tr, dr), mul(tg, dg), mul(tb, db), ta)},
        {D3DTBLEND_MODULATE, 0, over(mul(tr, dr), mul(tg, dg), mul(tb, db), da)},
        {D3DTBLEND_MODULATEALPHA, 1, over(mul(tr, dr), mul(tg, dg), mul(tb, db), mul(ta, da))},
        {D3DTBLEND_DECAL, 1, over(tr, tg, tb, ta)},
        {D3DTBLEND_COPY, 1, over(tr, tg, tb, ta)},
        {D3DTBLEND_ADD, 1, over(std::min(255, tr + dr), std::min(255, tg + dg), std::min(255, tb + db), da)},
    };
    for (const Case& k : cases) {
        Canvas c(4, 4);
        Texture tex(1, 1, TEXEL_ARGB4444, {0x84CF});
        tex.t.bHasAlpha = k.hasAlpha;
        RasterState s = c.State();
        s.pTexture = &tex.t;
        s.nMapBlend = k.blend;
        s.bAlphaBlend = 1;
        s.nSrcBlend = D3DBLEND_SRCALPHA;
        s.nDestBlend = D3DBLEND_INVSRCALPHA;
        Quad(c, s, 0, 0, 4, 4, uint32_t(da) << 24 | dr << 16 | dg << 8 | db);
        EXPECT_EQ(c.At(1, 1), k.expected) << "blend " << k.blend << " alpha " << k.hasAlpha;
    }
    Canvas c(4, 4);
    RasterState s = c.State();
    Quad(c, s, 0, 0, 4, 4, 0xFF643219);
    EXPECT_EQ(c.At(1, 1), rgb(0x64, 0x32, 0x19)) << "untextured takes the diffuse colour";
}

TEST(RasterBlend, SourceAndDestinationFactors) {
    // Source (200, 100, 40) alpha 64 over destination (40, 80, 160), both exact in 5:6:5 after widening.
    const int sr = 198, sg = 101, sb = 41, sa = 64;
    // These values are their own 5:6:5 round trip, for example 41 >> 3 << 3 | 41 >> 5 = 41. The
    // assertion on the background below depends on that, so replacements must keep the property.
    const int dr = 41, dg = 81, db = 156;
    // Gives a blend factor for one channel on a 0 to 255 scale, with sc and dc that channel's
    // source and destination. The -1 is for factors outside the list below, which the loops never
    // pass.
    auto f = [&](uint32_t factor, int sc, int dc) {
        switch (factor) {
        case D3DBLEND_ZERO:
            return 0;
        case D3DBLEND_ONE:
            return 255;
        case D3DBLEND_SRCALPHA:
            return sa;
        case D3DBLEND_INVSRCALPHA:
            return 255 - sa;
        case D3DBLEND_SRCCOLOR:
            return sc;
        case D3DBLEND_INVSRCCOLOR:
            return 255 - sc;
        }
        return -1;
    };
    const uint32_t factors[] = {D3DBLEND_ZERO,        D3DBLEND_ONE,      D3DBLEND_SRCALPHA,
                                D3DBLEND_INVSRCALPHA, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR};
    for (uint32_t src : factors)
        for (uint32_t dst : factors) {
            Canvas c(4, 4);
            RasterState s = c.State();
            s.bZEnable = 0;
            // The background goes in unblended. Checking it at once stops the test there, since
            // every later figure is computed from it.
            Quad(c, s, 0, 0, 4, 4, 0xFF000000 | dr << 16 | dg << 8 | db);
            ASSERT_EQ(c.At(1, 1), uint32_t(dr << 16 | dg << 8 | db));
            s.bAlphaBlend = 1;
            s.nSrcBlend = src;
            s.nDestBlend = dst;
            Quad(c, s, 0, 0, 4, 4, uint32_t(sa) << 24 | sr << 16 | sg << 8 | sb);
            // Both products are summed before the single rounding division; rounding them apart
            // could differ by one. For source alpha and its inverse, red is (198 * 64 + 41 * 191 +
            // 127) / 255 = 80.
            auto channel = [&](int sc, int dc) {
                return std::min(255, (sc * f(src, sc, dc) + dc * f(dst, sc, dc) + 127) / 255);
            };
            uint16_t expected = PackRgb565(channel(sr, dr), channel(sg, dg), channel(sb, db));
            EXPECT_EQ(c.Raw(1, 1), expected) << "src " << src << " dest " << dst;
        }
}

TEST(RasterBlend, AnOpaqueSourceBlendedOverTheTargetIsAPlainWrite) {
    // SRCALPHA, INVSRCALPHA over a drawn target: where every source alpha is 255 the pixels are those
    // of the same triangles unblended; where any is not, the target shows through somewhere.
    const uint32_t opaque = 0xF8C4, translucent = 0x78C4, keyed = 0x0000; // 4:4:4:4
    const uint32_t modulate = D3DTBLEND_MODULATE, linear = D3DFILTER_LINEAR, nearest = D3DFILTER_NEAREST;
    struct Case {
        const char* what;
        std::initializer_list<uint32_t> texels; // 2x2
        uint32_t mapBlend, vertexAlpha;
        int key;
        uint32_t filter;
        bool plain;
    };
    // In each case the flag says whether the blended picture must equal the plain one. Under
    // modulate the vertex alpha 0xC0 does not matter, because the texel's alpha replaces it; under
    // modulate-alpha and add it does count.
    const Case cases[] = {
        {"opaque texels, filtered", {opaque, 0xF48C, 0xFC48, opaque}, modulate, 0xFF, 0, linear, true},
        {"modulate takes the texel's alpha",
         {opaque, 0xF48C, 0xFC48, opaque},
         modulate,
         0xC0,
         0,
         linear,
         true},
        {"vertex alpha below 255 modulated",
         {opaque, 0xF48C, 0xFC48, opaque},
         D3DTBLEND_MODULATEALPHA,
         0xC0,
         0,
         linear,
         false},
        {"vertex alpha below 255 added to",
         {opaque, 0xF48C, 0xFC48, opaque},
         D3DTBLEND_ADD,
         0xC0,
         0,
         linear,
         false},
        {"a translucent texel", {opaque, translucent, opaque, opaque}, modulate, 0xFF, 0, nearest, false},
        {"a translucent texel as a decal",
         {opaque, translucent, opaque, opaque},
         D3DTBLEND_DECAL,
         0xFF,
         0,
         nearest,
         false},
        {"transparent texels keyed away", {opaque, keyed, keyed, opaque}, modulate, 0xFF, 1, nearest, true},
        // A filtered texel mixes in its keyed neighbours' alpha.
        {"keyed texels under a filter", {opaque, keyed, keyed, opaque}, modulate, 0xFF, 1, linear, false},
        {"transparent texels not keyed", {opaque, keyed, keyed, opaque}, modulate, 0xFF, 0, nearest, false},
    };
    for (const Case& k : cases) {
        Texture tex(2, 2, TEXEL_ARGB4444, k.texels);
        // The key range is still 0 to 0 from the constructor, so this keys the texel 0x0000, which
        // is also fully transparent. Whether it takes effect is up to each case's bColorKey.
        tex.t.bHasKey = 1;
        MeasureTextureAlpha(tex.t);
        Canvas blended(16, 16), plain(16, 16);
        // Both canvases get the same background and the same inset quad; bAlphaBlend is the one
        // setting that differs. The background is drawn before the texture is set and lies at 0.9,
        // so the quad at 0.5 passes the depth test everywhere.
        for (Canvas* c : {&blended, &plain}) {
            RasterState s = c->State();
            Quad(*c, s, 0, 0, 16, 16, 0xFF3080C0, 0.9f); // the target to blend over
            s.pTexture = &tex.t;
            s.bColorKey = k.key;
            s.nMag = s.nMin = k.filter;
            s.nMapBlend = k.mapBlend;
            s.bAlphaBlend = c == &blended;
            s.nSrcBlend = D3DBLEND_SRCALPHA;
            s.nDestBlend = D3DBLEND_INVSRCALPHA;
            Quad(*c, s, 1, 1, 15, 15, k.vertexAlpha << 24 | 0xFFFFFF, 0.5f);
        }
        // Comparing against the flag checks both directions: a case marked false fails if the
        // pictures match.
        EXPECT_EQ(blended.pixels == plain.pixels, k.plain) << k.what;
        // Depth must agree in every case, as blending changes colours only and a keyed pixel is
        // skipped on both canvases.
        EXPECT_EQ(blended.z, plain.z) << k.what;
    }
}

TEST(RasterBlend, StippleShowsAlphaAsAScreenDoor) {
    struct Case {
        int alpha, shown;
    };
    // The counts are out of 16 pixels and equal alpha / 16 rounded up: 200 / 16 = 12.5 gives 13,
    // and 255 gives all 16.
    const Case cases[] = {{0, 0}, {64, 4}, {128, 8}, {200, 13}, {255, 16}};
    for (const Case& k : cases) {
        Canvas c(4, 4);
        RasterState s = c.State();
        s.bAlphaBlend = 1;
        s.bStipple = 1;
        Quad(c, s, 0, 0, 4, 4, uint32_t(k.alpha) << 24 | 0xFFFFFF);
        int shown = 0;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) {
                // A shown pixel is the full source colour, not a mix, and only shown pixels may
                // write depth.
                bool on = c.At(x, y) == 0xFFFFFFu;
                shown += on;
                EXPECT_EQ(c.Z(x, y) != 0xFFFF, on) << "hidden pixels keep their depth";
            }
        EXPECT_EQ(shown, k.shown) << "alpha " << k.alpha;
    }
}

TEST(RasterTexture, NearestAndBilinearTexels) {
    // A 2x2 texture stretched over 8x8 pixels: texel centres land at pixels 1.5 and 5.5.
    Texture tex(2, 2, TEXEL_RGB565, {0x0000, 0xFFFF, 0x0000, 0xFFFF});
    struct Case {
        uint32_t filter, address;
        int x;
        uint32_t expected;
    };
    // Bilinear at pixel x: u = x / 8, t = u * 2 - 0.5; the right texel weighs frac(t) * 256.
    auto lerp = [](int fx) {
        // Adding 32768 rounds the 16-bit shift to nearest. A weight of 64 gives 64 and one of 128
        // gives 128, which the 5:6:5 trip then turns into 0x424142 and 0x848284.
        int v = (255 * fx * 256 + 32768) >> 16;
        return uint32_t(v >> 3 << 3 | v >> 5) << 16 | uint32_t(v >> 2 << 2 | v >> 6) << 8 |
               uint32_t(v >> 3 << 3 | v >> 5);
    };
    // Nearest switches texel between x = 3, where u * 2 = 0.75, and x = 4, where it is 1. At x = 7
    // the bilinear t is 1.25, so the right neighbour lies past the edge and clamps to white.
    const Case cases[] = {
        {D3DFILTER_NEAREST, D3DTADDRESS_CLAMP, 3, 0x000000},
        {D3DFILTER_NEAREST, D3DTADDRESS_CLAMP, 4, 0xFFFFFF},
        {D3DFILTER_LINEAR, D3DTADDRESS_CLAMP, 3, lerp(64)},  // t = 0.25
        {D3DFILTER_LINEAR, D3DTADDRESS_CLAMP, 4, lerp(128)}, // t = 0.5
        {D3DFILTER_LINEAR, D3DTADDRESS_CLAMP, 0, 0x000000},  // clamped at the left edge
        {D3DFILTER_LINEAR, D3DTADDRESS_WRAP, 0, lerp(128)},  // t = -0.5: halfway to the wrapped texel
        {D3DFILTER_LINEAR, D3DTADDRESS_CLAMP, 7, 0xFFFFFF},
    };
    for (const Case& k : cases) {
        Canvas c(8, 8);
        RasterState s = c.State();
        s.pTexture = &tex.t;
        s.nMapBlend = D3DTBLEND_COPY;
        s.nMag = s.nMin = k.filter;
        s.nAddress = k.address;
        Quad(c, s, 0, 0, 8, 8, 0xFFFFFFFF);
        EXPECT_EQ(c.At(k.x, 2), k.expected)
            << "filter " << k.filter << " address " << k.address << " x " << k.x;
    }
}

TEST(RasterTexture, PerspectiveAgainstAffine) {
    // A horizontal strip whose right end is four times as far: at mid-screen the perspective-correct u is
    // (0.5 * 0 + 0.5 * 1 / 4) / (0.5 * 1 + 0.5 / 4) = 0.2, the affine u 0.5.
    std::initializer_list<uint32_t> ramp = {0x0000, 0x0800, 0x1000, 0x1800, 0x2000,
                                            0x2800, 0x3000, 0x3800, 0x4000, 0x4800};
    Texture tex(10, 1, TEXEL_RGB565, ramp);
    for (int perspective = 0; perspective < 2; perspective++) {
        Canvas c(20, 2);
        RasterState s = c.State();
        s.pTexture = &tex.t;
        s.nMapBlend = D3DTBLEND_COPY;
        s.bPerspective = perspective;
        s.nAddress = D3DTADDRESS_CLAMP;
        // Quad would give every corner rhw 1, so the strip is built by hand with rhw 1 on the left
        // and 0.25 on the right.
        RasterTriangle(c.target, s, V(0, 0, ~0u, 0, 0, 0.5f, 1), V(20, 0, ~0u, 1, 0, 0.5f, 0.25f),
                       V(20, 2, ~0u, 1, 1, 0.5f, 0.25f));
        RasterTriangle(c.target, s, V(0, 0, ~0u, 0, 0, 0.5f, 1), V(20, 2, ~0u, 1, 1, 0.5f, 0.25f),
                       V(0, 2, ~0u, 0, 1, 0.5f, 1));
        // Texel n holds 0x0800 * n, so the raw pixel names the column that was read: 0.2 * 10 = 2
        // with perspective, 0.5 * 10 = 5 without.
        int texel = perspective ? 2 : 5;
        EXPECT_EQ(c.Raw(10, 1), 0x0800 * texel) << "perspective " << perspective;
    }
}

TEST(RasterStorage, ChannelsAreTruncatedPerFormat) {
    struct Case {
        int kind;
        uint32_t color;
        uint16_t raw;
    };
    // For 0x807F01 the channels become 16, 31, 0 in 5:6:5, which is 0x83E0, and 16, 15, 0 in
    // 5:5:5, which is 0x41E0. The top bit of 5:5:5 stays clear even for opaque white.
    const Case cases[] = {
        {RASTER_RGB565, 0xFFFFFFFF, 0xFFFF}, {RASTER_RGB555, 0xFFFFFFFF, 0x7FFF},
        {RASTER_RGB565, 0xFF0F0F0F, 0x0861}, // 15 >> 3 = 1, 15 >> 2 = 3
        {RASTER_RGB555, 0xFF0F0F0F, 0x0421}, {RASTER_RGB565, 0xFF807F01, 0x83E0},
        {RASTER_RGB555, 0xFF807F01, 0x41E0},
    };
    for (const Case& k : cases) {
        Canvas c(4, 4, k.kind);
        RasterState s = c.State();
        Quad(c, s, 0, 0, 4, 4, k.color);
        EXPECT_EQ(c.Raw(2, 2), k.raw) << std::hex << k.color << " kind " << k.kind;
    }
}

TEST(RasterPalette, NearestEntryWithLowestIndexOnTies) {
    Canvas c(4, 4, RASTER_PAL8);
    // (255, 0, 0) is 6 away from entries 3 and 5 and 7 away from entry 1.
    c.SetPalette({0x000000, 0xF80000, 0x00FF00, 0xFF0006, 0x0000FF, 0xFF0600, 0xFFFFFF});
    struct Case {
        uint32_t color;
        int index;
    };
    // Black also matches the padding from entry 7 up, so getting 0 there checks the lowest-index
    // rule as well.
    const Case cases[] = {
        {0xFFFF0000, 3}, {0xFF00FF00, 2}, {0xFFFFFFFF, 6}, {0xFF000000, 0}, {0xFF0000F0, 4}};
    for (const Case& k : cases) {
        RasterState s = c.State();
        s.bZEnable = 0;
        Quad(c, s, 0, 0, 4, 4, k.color);
        // With one byte a pixel and rows of four, pixels[5] is the pixel at (1, 1).
        EXPECT_EQ(c.pixels[5], k.index) << std::hex << k.color;
    }
    // A changed palette needs a rebuilt table.
    c.SetPalette({0x000000, 0xFF0000});
    RasterState s = c.State();
    s.bZEnable = 0;
    Quad(c, s, 0, 0, 4, 4, 0xFFFF0000);
    EXPECT_EQ(c.pixels[5], 1);
    // Entry 1 is 55 away from this red and the black entries are 200 away, so the direct search
    // gives 1.
    EXPECT_EQ(FindNearestPaletteEntry(c.palette.data(), 256, 200, 0, 0), 1);
}

TEST(RasterLine, LastPixelIsNotDrawn) {
    Canvas c(10, 10);
    RasterState s = c.State();
    s.bZEnable = 0;
    RasterLine(c.target, s, V(1, 1, 0xFFFFFFFF), V(6, 1, 0xFFFFFFFF));
    for (int x = 0; x < 10; x++) EXPECT_EQ(c.At(x, 1) != 0, x >= 1 && x < 6) << x;
    RasterLine(c.target, s, V(2, 3, 0xFFFFFFFF), V(2, 8, 0xFFFFFFFF));
    // The loop starts at row 2 because the horizontal line above has already lit (2, 1). The end
    // point is left out here too, so rows 3 to 7 are set.
    for (int y = 2; y < 10; y++) EXPECT_EQ(c.At(2, y) != 0, y >= 3 && y < 8) << y;
}

TEST(RasterClear, ClipsToTheTargetAndSetsDepth) {
    Canvas c(8, 8);
    // The rectangle runs past the left and bottom edges. Clipped, it covers x = 0 to 2 and y = 2
    // to 7, with the right edge at 3 left out.
    RasterClear(c.target, -4, 2, 3, 100, 1, 0x00FF00, 1, 0x1234);
    EXPECT_EQ(c.At(0, 2), 0x00FF00u);
    EXPECT_EQ(c.At(2, 7), 0x00FF00u);
    EXPECT_EQ(c.At(3, 2), 0u);
    EXPECT_EQ(c.At(0, 1), 0u);
    EXPECT_EQ(c.Z(2, 7), 0x1234);
    EXPECT_EQ(c.Z(3, 7), 0xFFFF);
}

} // namespace

namespace {

void CommonAgainstGeneral() {
    // Adding a specular colour of 0 changes nothing but takes the general path: every pixel must match
    // the common path's, for textured perspective triangles of many shapes, depths and colours, with
    // nearest and bilinear texels, with and without a colour key (an eighth of the texels keyed), with
    // and without perspective, modulated with or without the alpha (which nothing reads unblended),
    // for 5:6:5, 1:5:5:5, 4:4:4:4 and palettised texels of two sizes into 5:6:5 and palettised targets,
    // with the depth buffer in use and without it (which leaves the buffer as it was). Where the processor
    // has the lanes, the bilinear common spans run eight pixels at a time, so this also holds them to the
    // one-pixel form, block tails included (and the nearest ones sixteen at a time where it has AVX-512).
    std::vector<uint16_t> texels(64 * 32);
    // Multiplying the index by a large odd constant scatters the values yet gives the same texels
    // on each run, so a failing round can be repeated.
    for (size_t i = 0; i < texels.size(); i++) texels[i] = uint16_t(i * 2654435761u >> 13);
    std::vector<uint8_t> indexes(64 * 32);
    for (size_t i = 0; i < indexes.size(); i++) indexes[i] = uint8_t(i * 2654435761u >> 21);
    std::vector<uint32_t> palette(256);
    for (size_t i = 0; i < palette.size(); i++) palette[i] = 0xFF000000u | uint32_t(i * 2246822519u >> 8);
    // The key ranges pick out the stated eighth: raw values 0 to 0x1FFF are 8192 of 65536, and
    // palette indexes 0 to 31 are 32 of 256.
    const RasterTexture textures[] = {
        {reinterpret_cast<const uint8_t*>(texels.data()), 128, 64, 32, TEXEL_RGB565, nullptr, 1, 0, 0x1FFF, 0,
         0, 0},
        {indexes.data(), 64, 64, 32, TEXEL_PAL8, palette.data(), 1, 0, 31, 0, 0, 0},
        {reinterpret_cast<const uint8_t*>(texels.data()), 128, 64, 32, TEXEL_ARGB1555, nullptr, 1, 0, 0x1FFF,
         1, 0, 0},
        {reinterpret_cast<const uint8_t*>(texels.data()), 128, 64, 32, TEXEL_ARGB4444, nullptr, 1, 0, 0x1FFF,
         1, 0, 0},
        // As narrow as a word of texels, so that every bilinear pair wraps or clamps at an edge.
        {reinterpret_cast<const uint8_t*>(texels.data()), 4, 2, 8, TEXEL_RGB565, nullptr, 1, 0, 0x1FFF, 0, 0,
         0},
        {indexes.data(), 4, 4, 2, TEXEL_PAL8, palette.data(), 1, 0, 31, 0, 0, 0},
        {reinterpret_cast<const uint8_t*>(texels.data()), 4, 2, 8, TEXEL_ARGB4444, nullptr, 1, 0, 0x1FFF, 1,
         0, 0},
    };
    // A fixed seed makes the triangle sequence repeatable. Adding or removing a call to next
    // changes every later triangle.
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    // Takes 16 bits from the middle of the generator's word, as its lowest bits repeat quickly,
    // and scales them to 0 up to but not including range.
    auto coord = [&](float range) { return float(next() >> 8 & 0xFFFF) / 65536.f * range; };
    std::vector<uint32_t> entries(256);
    for (size_t i = 0; i < entries.size(); i++) entries[i] = uint32_t(i * 3266489917u >> 8);
    for (int kind : {int(RASTER_RGB565), int(RASTER_PAL8)}) {
        Canvas common(64, 48, kind), general(64, 48, kind);
        if (kind == RASTER_PAL8) {
            common.SetPalette(entries);
            general.SetPalette(entries);
        }
        for (const RasterTexture& texture : textures)
            for (uint32_t address : {uint32_t(D3DTADDRESS_WRAP), uint32_t(D3DTADDRESS_CLAMP)})
                for (int round = 0; round < 160; round++) {
                    // The low five bits of round each choose one setting: 1 key, 2 filter, 4
                    // perspective, 8 blend mode, 16 depth. Round 5, for example, is keyed, nearest
                    // and affine. The 160 rounds go through all 32 combinations five times.
                    const int keyed = round & 1;
                    const uint32_t filter = round & 2 ? D3DFILTER_LINEAR : D3DFILTER_NEAREST;
                    RasterVertex v[3];
                    // Positions reach past all four sides of the 64x48 target, depths run from
                    // -0.1 to 1.1 and texture coordinates from -1 to 2, so clipping, depth limits
                    // and addressing are all exercised. A braced list is evaluated left to right,
                    // which keeps the sequence of random values fixed.
                    for (RasterVertex& x : v)
                        x = RasterVertex{coord(80) - 8,
                                         coord(60) - 6,
                                         coord(1.2f) - 0.1f,
                                         0.2f + coord(1),
                                         0xFF000000u | next() >> 8,
                                         0,
                                         coord(3) - 1,
                                         coord(3) - 1};
                    // Filling in place keeps the vectors' storage, and with it the pointers held
                    // by each target.
                    for (Canvas* c : {&common, &general}) {
                        std::fill(c->pixels.begin(), c->pixels.end(), uint8_t(0));
                        std::fill(c->z.begin(), c->z.end(), uint16_t(0xFFFF));
                    }
                    RasterState s = common.State();
                    s.pTexture = &texture;
                    s.nAddress = address;
                    s.bColorKey = keyed;
                    s.nMag = s.nMin = filter;
                    s.bPerspective = round & 4 ? 0 : 1;
                    s.nMapBlend = round & 8 ? D3DTBLEND_MODULATEALPHA : D3DTBLEND_MODULATE;
                    s.bZEnable = round & 16 ? 0 : 1;
                    RasterTriangle(common.target, s, v[0], v[1], v[2]);
                    // The same state and vertices are used again with just this changed, so a
                    // mismatch points at the two paths and not at their input.
                    s.bSpecular = 1;
                    RasterTriangle(general.target, s, v[0], v[1], v[2]);
                    ASSERT_EQ(common.pixels, general.pixels)
                        << "round " << round << " address " << address << " texels " << texture.nKind
                        << " target " << kind;
                    ASSERT_EQ(common.z, general.z) << "round " << round;
                }
    }
}

TEST(RasterSpans, CommonStateAndGeneralStateDrawTheSamePixels) {
    // Both widths of lanes where the processor has the wide ones.
    for (int wide : {1, 0}) {
        SCOPED_TRACE(wide ? "sixteen lanes" : "eight lanes");
        // The setting belongs to no target. The helper seeds its own generator, so both widths
        // draw the very same triangles.
        SetWideLaneSpans(wide);
        CommonAgainstGeneral();
        // An ASSERT inside the helper returns from the helper alone, so the failure has to be
        // looked for here. Leaving by break still reaches the line that turns wide lanes back on.
        if (HasFatalFailure()) break;
    }
    SetWideLaneSpans(1);
}

void BlendedCommonAgainstGeneral() {
    // The same comparison for the translucent pass's states: source-alpha blending over a target that
    // already holds a picture, and the stipple's screen door, with vertex alpha across its range,
    // modulated with and without the texel's alpha, for texels with and without alpha, nearest and
    // bilinear, keyed or not, with the depth buffer tested and written, tested only, or off.
    std::vector<uint16_t> texels(64 * 32);
    for (size_t i = 0; i < texels.size(); i++) texels[i] = uint16_t(i * 2654435761u >> 11);
    std::vector<uint8_t> indexes(64 * 32);
    for (size_t i = 0; i < indexes.size(); i++) indexes[i] = uint8_t(i * 2654435761u >> 21);
    std::vector<uint32_t> palette(256);
    for (size_t i = 0; i < palette.size(); i++) palette[i] = 0xFF000000u | uint32_t(i * 2246822519u >> 8);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(texels.data());
    // The keyed ranges of the first two formats hold texels whose alpha bits are zero: 0 to 0x0FFF
    // in 4:4:4:4 and 0 to 0x1FFF in 1:5:5:5.
    const RasterTexture textures[] = {
        {raw, 128, 64, 32, TEXEL_ARGB4444, nullptr, 1, 0, 0x0FFF, 1, 0, 0},
        {raw, 128, 64, 32, TEXEL_ARGB1555, nullptr, 1, 0, 0x1FFF, 1, 0, 0},
        {raw, 128, 64, 32, TEXEL_RGB565, nullptr, 1, 0, 0x1FFF, 0, 1, 1},
        {indexes.data(), 64, 64, 32, TEXEL_PAL8, palette.data(), 1, 0, 31, 0, 1, 1},
        {raw, 4, 2, 8, TEXEL_ARGB4444, nullptr, 1, 0, 0x0FFF, 1, 0, 0},
    };
    uint32_t seed = 11;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    auto coord = [&](float range) { return float(next() >> 8 & 0xFFFF) / 65536.f * range; };
    std::vector<uint32_t> entries(256);
    for (size_t i = 0; i < entries.size(); i++) entries[i] = uint32_t(i * 3266489917u >> 8);
    for (int kind : {int(RASTER_RGB565), int(RASTER_PAL8)}) {
        Canvas common(64, 48, kind), general(64, 48, kind);
        if (kind == RASTER_PAL8) {
            common.SetPalette(entries);
            general.SetPalette(entries);
        }
        // The second pass ignores the texture and draws with vertex colours alone; the texture
        // loop then just supplies more triangles.
        for (int untextured = 0; untextured < 2; untextured++)
            for (const RasterTexture& texture : textures)
                for (int round = 0; round < 96; round++) {
                    RasterVertex v[3];
                    // The colour is a whole random word here, so each vertex has its own alpha,
                    // where the unblended comparison forces 255.
                    for (RasterVertex& x : v)
                        x = RasterVertex{coord(80) - 8,   coord(60) - 6, coord(1.2f) - 0.1f,
                                         0.2f + coord(1), next(),        0,
                                         coord(3) - 1,    coord(3) - 1};
                    // A picture and depths to blend over and test against.
                    uint32_t fill = next();
                    for (size_t i = 0; i < common.pixels.size(); i++)
                        common.pixels[i] = uint8_t((fill = fill * 1664525u + 1013904223u) >> 24);
                    for (size_t i = 0; i < common.z.size(); i++)
                        common.z[i] = uint16_t((fill = fill * 1664525u + 1013904223u) >> 16);
                    // Both canvases must start from the same picture and depths, since blending
                    // reads them. The sizes match, so the copies reuse the existing storage and
                    // the targets stay valid.
                    general.pixels = common.pixels;
                    general.z = common.z;
                    RasterState s = common.State();
                    s.pTexture = untextured ? nullptr : &texture;
                    s.nAddress = round & 1 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
                    s.bColorKey = round >> 1 & 1;
                    s.nMag = s.nMin = round & 4 ? D3DFILTER_LINEAR : D3DFILTER_NEAREST;
                    s.bPerspective = round & 8 ? 0 : 1;
                    s.nMapBlend = round & 16 ? D3DTBLEND_MODULATEALPHA : D3DTBLEND_MODULATE;
                    // The remainder by 3 gives depth tested and written, tested only, or off. As 3
                    // and 32 share no factor, the 96 rounds pair each depth mode with each
                    // combination of the five bit-chosen settings exactly once.
                    s.bZEnable = round % 3 != 2;
                    s.bZWrite = round % 3 == 0;
                    s.bAlphaBlend = 1;
                    // Every fifth round uses the stipple in place of smooth blending, starting
                    // with round 4.
                    s.bStipple = round % 5 == 4;
                    s.nSrcBlend = D3DBLEND_SRCALPHA;
                    s.nDestBlend = D3DBLEND_INVSRCALPHA;
                    RasterTriangle(common.target, s, v[0], v[1], v[2]);
                    s.bSpecular = 1;
                    RasterTriangle(general.target, s, v[0], v[1], v[2]);
                    ASSERT_EQ(common.pixels, general.pixels)
                        << "round " << round << " texels " << (untextured ? -1 : texture.nKind) << " target "
                        << kind;
                    ASSERT_EQ(common.z, general.z) << "round " << round;
                }
    }
}

TEST(RasterSpans, BlendedCommonStateAndGeneralStateDrawTheSamePixels) {
    // Both widths of lanes where the processor has the wide ones.
    for (int wide : {1, 0}) {
        SCOPED_TRACE(wide ? "sixteen lanes" : "eight lanes");
        SetWideLaneSpans(wide);
        BlendedCommonAgainstGeneral();
        if (HasFatalFailure()) break;
    }
    SetWideLaneSpans(1);
}

TEST(RasterSpecular, AddsWhenEnabledAndClamps) {
    struct Case {
        int enabled;
        uint32_t colour, specular, expected;
    };
    // The sum is made channel by channel: 0x40 + 0x20 = 0x60, while 0xF0 + 0x40 = 0x130 stops at
    // 0xFF and does not carry into the next channel. With the switch off the specular colour is
    // ignored.
    const Case cases[] = {
        {0, 0xFF406080, 0x00204060, 0x406080},
        {1, 0xFF406080, 0x00204060, 0x60A0E0},
        {1, 0xFFF0F0F0, 0x00404040, 0xFFFFFF},
    };
    for (const Case& k : cases) {
        Canvas c(4, 4);
        RasterState s = c.State();
        s.bSpecular = k.enabled;
        // V always sets specular to 0, so these vertices are written out in full.
        RasterVertex a{0, 0, 0.5f, 1, k.colour, k.specular, 0, 0},
            b{4, 0, 0.5f, 1, k.colour, k.specular, 0, 0}, d{0, 4, 0.5f, 1, k.colour, k.specular, 0, 0};
        RasterTriangle(c.target, s, a, b, d);
        uint32_t e = k.expected;
        // The expected colour is packed too, because 0xE0 in blue would read back widened as 0xE7
        // and not match.
        uint16_t raw = PackRgb565(int(e >> 16 & 0xFF), int(e >> 8 & 0xFF), int(e & 0xFF));
        EXPECT_EQ(c.Raw(1, 1), raw) << std::hex << k.colour << " " << k.specular;
    }
}

} // namespace

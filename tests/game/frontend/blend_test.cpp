// The front end's blending on small hand-made surfaces whose rows are wider than their pictures: the
// smoothed picture drawing (run ends blended where they meet transparency above or below, the last
// row along its run ends, interior pixels kept), the font-mask drawing, both without a table and
// with blending off, failed locks, the blend-table generator on a palette worked by hand and against
// the sample disc, and blended glyphs through the blit fonts.
#include "game/frontend/blend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/engine/display/fonts.h"
#include "tests/game/frontend/frontend_fixture.h"

namespace {

constexpr uint8_t A = 100, B = 120;

// T[a * 256 + b] = a + 2b: a blended pixel tells both colours it came from.
std::vector<uint8_t> SumTable() {
    std::vector<uint8_t> t(kBlendTableBytes);
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) t[size_t(a * 256 + b)] = uint8_t(a + 2 * b);
    return t;
}
uint8_t Mix(uint8_t a, uint8_t b) {
    return uint8_t(a + 2 * b);
}

// A 7x5 picture, 0 around its edge:
//   . . . . . . .
//   . A A A . B .
//   . A A A A A .
//   . A A . A A .
//   . A A A A A .
void PaintPicture(PitchedSurface& s) {
    const char* rows[5] = {".......", ".AAA.B.", ".AAAAA.", ".AA.AA.", ".AAAAA."};
    s.Paint([&](int x, int y) { return rows[y][x] == 'A' ? A : rows[y][x] == 'B' ? B : 0; });
}
uint8_t Background(int x, int y) {
    return uint8_t(10 + x + 9 * y);
}

// What one cell of the expected rectangle shows: the source pixel, the target kept, or the blend.
enum Cell : char { S = 's', D = 'd', T = 't' };

class Blend : public FrontEndMachine {
protected:
    // Checks the target after drawing source rectangle r at (tx, ty): inside, row by row as given;
    // everywhere else the background; nothing written around the picture; both locks undone.
    void Expect(PitchedSurface& source, PitchedSurface& target, Rect16 r, int tx, int ty,
                const std::vector<std::string>& cells) {
        for (int y = 0; y < target.h; ++y)
            for (int x = 0; x < target.w; ++x) {
                const int c = x - tx, k = y - ty;
                uint8_t want = Background(x, y);
                if (c >= 0 && k >= 0 && c < r.width && k < r.height) {
                    const uint8_t s = source.At(r.x + c, r.y + k);
                    switch (cells[size_t(k)][size_t(c)]) {
                    case S:
                        want = s;
                        break;
                    case T:
                        want = Mix(s, Background(x, y));
                        break;
                    default:
                        break;
                    }
                }
                EXPECT_EQ(int(target.At(x, y)), int(want)) << "at " << x << "," << y;
            }
        EXPECT_TRUE(target.GuardIntact());
        EXPECT_TRUE(source.GuardIntact());
        EXPECT_EQ(source.locks, 0);
        EXPECT_EQ(target.locks, 0);
    }
    const std::vector<uint8_t> table = SumTable();
};

TEST_F(Blend, PictureRunEndsBlendWhereTheyMeetTransparencyAboveOrBelowAndAlongTheLastRow) {
    struct Case {
        const char* what;
        Rect16 rect;
        std::vector<std::string> cells;
    };
    const Case cases[] = {
        // Row 0 touches 0 above everywhere: both run ends blend, the middle is copied. Row 1 has 0
        // above and below its interior pixels, which stay plain. The last row blends its run ends.
        {"three rows", {1, 1, 5, 3}, {"tstdt", "sssss", "ttdtt"}},
        // A single-pixel-high run on the last row: blended at both ends only.
        {"one row", {1, 2, 5, 1}, {"tssst"}},
        // The run's end in the last column touches 0 below.
        {"zero below", {1, 2, 3, 2}, {"sst", "ttd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PitchedSurface source(7, 5, 10), target(9, 6, 13);
        PaintPicture(source);
        target.Paint(Background);
        const Rect16 to = {2, 1, c.rect.width, c.rect.height};
        EXPECT_EQ(DrawPictureBlended(source.Record(), &c.rect, target.Record(), &to, table.data()), 1);
        Expect(source, target, c.rect, 2, 1, c.cells);
    }
}

TEST_F(Blend, PictureAtTheTopOfItsSourceCountsTheRowAboveAsTransparent) {
    // The guard row above the picture holds a non-zero value that must never be read.
    PitchedSurface source(4, 2, 6, 2, 1, 0xEE), target(9, 6, 13);
    source.Fill(A);
    target.Paint(Background);
    const Rect16 from = {0, 0, 4, 2}, to = {2, 1, 4, 2};
    EXPECT_EQ(DrawPictureBlended(source.Record(), &from, target.Record(), &to, table.data()), 1);
    Expect(source, target, from, 2, 1, {"tsst", "tsst"});
}

TEST_F(Blend, PictureWithoutTableIsAPlainCopyAndWithBlendingOffAKeyedOne) {
    PitchedSurface source(7, 5, 10), target(9, 6, 13);
    PaintPicture(source);
    const Rect16 from = {1, 1, 5, 3}, to = {2, 1, 5, 3};
    target.Paint(Background);
    EXPECT_EQ(DrawPictureBlended(source.Record(), &from, target.Record(), &to, nullptr), 1);
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(target.At(2 + c, 1 + k), source.At(1 + c, 1 + k));
    EXPECT_EQ(int(target.At(1, 1)), int(Background(1, 1)));

    target.Paint(Background);
    SetBlendEnabled(0);
    EXPECT_EQ(DrawPictureBlended(source.Record(), &from, target.Record(), &to, table.data()), 1);
    Expect(source, target, from, 2, 1, {"sssds", "sssss", "ssdss"});
}

TEST_F(Blend, AFailedLockDrawsNothing) {
    for (int which = 0; which < 2; ++which) {
        PitchedSurface source(7, 5, 10), target(9, 6, 13);
        PaintPicture(source);
        target.Paint(Background);
        (which ? target : source).failLock = 1;
        const Rect16 from = {1, 1, 5, 3}, to = {2, 1, 5, 3};
        EXPECT_EQ(DrawPictureBlended(source.Record(), &from, target.Record(), &to, table.data()), 0);
        EXPECT_EQ(DrawMaskBlended(source.Record(), &from, target.Record(), &to, table.data(), 40, 1), 0);
        Expect(source, target, from, 2, 1, {"ddddd", "ddddd", "ddddd"});
    }
}

// A 4x2 mask: 0 1 2 3 / 1 0 255 1.
void PaintMask(PitchedSurface& s) {
    const uint8_t v[2][4] = {{0, 1, 2, 3}, {1, 0, 255, 1}};
    s.Paint([&](int x, int y) { return v[y][x]; });
}

TEST_F(Blend, MaskWritesTheColourForOneAndBlendsItForOtherValues) {
    struct Case {
        const char* what;
        int32_t colour;
        int blending;
        uint8_t pen;
        std::vector<std::string> cells; // s: the pen colour, t: the pen blended over the target
    };
    const Case cases[] = {
        {"blending", 40, 1, 40, {"dstt", "sdts"}},
        {"blending off", 40, 0, 40, {"dsss", "sdss"}},
        // A colour above 255 takes its table row from its low byte.
        {"colour above 255", 0x1234, 1, 0x34, {"dstt", "sdts"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetBlendEnabled(c.blending);
        PitchedSurface mask(4, 2, 7), target(6, 3, 8);
        PaintMask(mask);
        target.Paint(Background);
        const Rect16 from = {0, 0, 4, 2}, to = {1, 1, 4, 2};
        // The table is exactly 64 KB, so a row past its end is caught by AddressSanitizer.
        EXPECT_EQ(DrawMaskBlended(mask.Record(), &from, target.Record(), &to, table.data(), c.colour, 1), 0);
        for (int y = 0; y < target.h; ++y)
            for (int x = 0; x < target.w; ++x) {
                uint8_t want = Background(x, y);
                const int mx = x - 1, my = y - 1;
                if (mx >= 0 && my >= 0 && mx < 4 && my < 2) {
                    const char cell = c.cells[size_t(my)][size_t(mx)];
                    if (cell == S) want = c.pen;
                    if (cell == T) want = Mix(c.pen, Background(x, y));
                }
                EXPECT_EQ(int(target.At(x, y)), int(want)) << x << "," << y;
            }
        EXPECT_TRUE(target.GuardIntact());
        EXPECT_EQ(mask.locks + target.locks, 0);
    }
}

TEST_F(Blend, MaskWithoutTableIsAStretchCopy) {
    PitchedSurface mask(4, 2, 7), target(6, 3, 8);
    PaintMask(mask);
    target.Paint(Background);
    const Rect16 from = {0, 0, 2, 1}, to = {0, 0, 4, 2};
    EXPECT_EQ(DrawMaskBlended(mask.Record(), &from, target.Record(), &to, nullptr, 40, 1), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(int(target.At(x, y)), x < 2 ? 0 : 1) << x << "," << y;
    EXPECT_EQ(int(target.At(4, 0)), int(Background(4, 0)));
    EXPECT_EQ(int(target.At(0, 2)), int(Background(0, 2)));
}

TEST_F(Blend, TableIsMadeOnceAndFreedClean) {
    EXPECT_EQ(gBlendTable, nullptr);
    EXPECT_EQ(AllocBlendTable(), 1);
    ASSERT_NE(gBlendTable, nullptr);
    EXPECT_EQ(gBlendTable, GetBlendTable()->abyEntry);
    EXPECT_EQ(AllocBlendTable(), 0); // already there
    FreeBlendTable();
    EXPECT_EQ(gBlendTable, nullptr);
    EXPECT_EQ(GetBlendTable(), nullptr);
}

// A palette worked by hand; every entry not listed is white.
TEST_F(Blend, GeneratorOnAPaletteWorkedByHand) {
    PALETTEENTRY p[256];
    for (PALETTEENTRY& e : p) e = PALETTEENTRY{255, 255, 255, 0};
    p[0] = {200, 0, 0, 0};
    p[1] = {100, 0, 0, 0};
    p[2] = {100, 0, 0, 0}; // the same colour as 1
    p[5] = {0, 0, 0, 0};
    p[6] = {100, 90, 0, 0};
    p[7] = {70, 100, 0, 0};
    p[8] = {38, 200, 200, 0};
    p[9] = {40, 0, 0, 0};
    p[10] = {61, 0, 0, 0};
    p[13] = {163, 163, 0, 0};
    std::vector<uint8_t> t(kBlendTableBytes);
    GenerateBlendTable(p, t.data());
    struct Case {
        int i, j, want;
        const char* why;
    };
    const Case cases[] = {
        // (100, 0, 0) over itself is (100, 0, 0): entries 1 and 2 tie, the first is taken.
        {1, 1, 1, "a tie takes the first entry"},
        // Black over black: s = 0 takes the unweighted sum, so black itself is nearest.
        {5, 5, 5, "s = 0"},
        // Black under (163, 163, 0) mixes to (100, 100, 0): weights 53, 178, 0; entry 7 (30 x 53) beats
        // entry 6 (10 x 178).
        {5, 13, 7, "green weighs most"},
        // 0.77 x 100 / 2 = 38: (38, 0, 0) weighs red alone, so entry 8's green and blue cost nothing.
        {1, 5, 8, "picture colour weighs 0.77"},
        // 1.23 x 100 / 2 = 61.
        {5, 1, 10, "background colour weighs 1.23"},
    };
    for (const Case& c : cases) EXPECT_EQ(int(t[size_t(c.i * 256 + c.j)]), c.want) << c.why;
}

TEST_F(Blend, GeneratorGivesTheSampleDiscsTables) {
    ASSERT_EQ(WriteSamplePalettes(root), 1);
    ASSERT_EQ(WriteFrontEndPack(root), 1);
    // Every scheme's table from its own palette, so a table under another scheme's name shows.
    for (int scheme = 0; scheme < kColourSchemes; ++scheme) {
        SCOPED_TRACE(scheme);
        PALETTEENTRY p[256];
        LoadPaletteFile(GetSchemePaletteName(scheme), p);
        std::vector<uint8_t> t(kBlendTableBytes);
        GenerateBlendTable(p, t.data());
        ASSERT_EQ(InitFrontEndLayout(), 1);
        OpenFrontEndPack();
        ASSERT_EQ(LoadFrontEndImages(), 1);
        SkipFrontEndItems(5);
        ASSERT_EQ(LoadSchemeImages(scheme), 1);
        CloseFrontEndPack();
        ASSERT_NE(gBlendTable, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(gBlendTable, gBlendTable + kBlendTableBytes), t);
        EXPECT_EQ(ReleaseFrontEndImages(), 1);
        EXPECT_EQ(ReleaseSchemeImages(), 1);
    }
}

TEST_F(Blend, BlitTextInAPaletteColourDrawsBodiesInItAndEdgesFromTheTable) {
    CreateBlitFontBank(4);
    const FontSpec spec = FrontEndFont(20);
    const std::vector<uint8_t> file = EncodeFontFile(spec);
    Font* font = AddBlitFont(file.data(), uint32_t(file.size()));
    ASSERT_NE(font, nullptr);
    SetFontMaskBlend(DrawMaskBlended, &gBlendTable);
    ASSERT_EQ(AllocBlendTable(), 1);
    std::copy(table.begin(), table.end(), GetBlendTable()->abyEntry);
    SurfaceRecord* target = CreateFrontEndSurface(64, 32);
    ASSERT_NE(target, nullptr);
    Fill(target, 70);
    DrawBlitText(4, 5, "A", font, target, 40);
    const FontGlyph* g = FindGlyph(font, 'A');
    ASSERT_NE(g, nullptr);
    int body = 0, edge = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const int gx = x - 4, gy = y - 5;
            uint8_t ink = 0;
            if (gx >= 0 && gy >= 0 && gx < g->nWidth && gy < g->nHeight)
                ink = spec.picture.pixels[size_t((g->nY + gy) * spec.picture.width + g->nX + gx)];
            const uint8_t want = ink == 0 ? 70 : ink == 1 ? 40 : Mix(40, 70);
            body += ink == 1;
            edge += ink == kFontEdge;
            EXPECT_EQ(int(Pixel(target, x, y)), int(want)) << x << "," << y;
        }
    EXPECT_GT(body, 0);
    EXPECT_GT(edge, 0);
    SetFontMaskBlend(nullptr, nullptr);
}

} // namespace

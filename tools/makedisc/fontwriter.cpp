#include "tools/makedisc/fontwriter.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tools/makedisc/bmpwriter.h"

#include "platform/bytes.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/glyphmasks.h"
#include "tools/makedisc/hudwriter.h"

std::vector<uint8_t> EncodeFontFile(const FontSpec& font) {
    BmpPicture picture = font.picture;
    picture.bits = 8;
    picture.palette.resize(256, 0);
    ByteWriter w;
    w.Append(EncodeBmp(picture));
    w.U8(0);
    w.U8(static_cast<uint8_t>(font.glyphs.size()));
    w.Zeros(2);
    w.I32(font.lineHeight);
    w.I32(font.spaceWidth);
    w.I32(font.letterSpacing);
    w.Zeros(8);
    for (const FontGlyphSpec& g : font.glyphs) {
        w.U8(static_cast<uint8_t>(g.code));
        w.U8(0);
        w.I16(g.x);
        w.I16(g.y);
        w.I16(g.width);
        w.I16(g.height);
        for (int8_t k : g.after) w.U8(static_cast<uint8_t>(k));
        for (int8_t k : g.before) w.U8(static_cast<uint8_t>(k));
    }
    return w.out;
}

namespace {

int PowerOfTwoAtLeast(int n) {
    int side = 1;
    while (side < n) side *= 2;
    return side;
}

} // namespace

FontSpec SampleFont(int cell, bool powerOfTwo) {
    // A letter needs every row of its mask: a shorter cell would drop its bottom rows.
    cell = std::max(cell, kGlyphMaskRows);
    FontSpec font;
    font.lineHeight = cell;
    font.letterSpacing = 1;
    // Each mask pixel is scale x scale.
    const int scale = std::max(1, cell / (kGlyphMaskRows + 1));
    const int inkRows = std::min(cell, kGlyphMaskRows * scale);
    const int top = (cell - inkRows) / 2;
    font.spaceWidth = cell / 2;
    const int pitch = 5 * scale + 2;
    const int rowPitch = cell + 2;
    // A texture's side is at most 256 pixels.
    const int columns = powerOfTwo ? std::min(16, 256 / pitch) : 16;
    const int rows = (kGlyphMaskCount + columns - 1) / columns;
    const int width = powerOfTwo ? PowerOfTwoAtLeast(columns * pitch) : columns * pitch;
    const int height = powerOfTwo ? PowerOfTwoAtLeast(rows * rowPitch) : rows * rowPitch;
    font.picture = MakeBmpPicture(width, height, 8, {0x000000, 0xFFFFFF}, [&](int x, int y) {
        if (x >= columns * pitch || y >= rows * rowPitch) return 0u;
        const int k = (y / rowPitch) * columns + x / pitch;
        if (k >= kGlyphMaskCount) return 0u;
        const int gx = x % pitch, gy = y % rowPitch - top;
        const GlyphMask& g = GlyphMaskAt(k);
        if (gx >= GlyphMaskWidth(g) * scale || gy < 0 || gy >= inkRows) return 0u;
        return uint32_t(g.rows[gy * kGlyphMaskRows / inkRows][gx / scale] == '#');
    });
    for (int k = 0; k < kGlyphMaskCount; k++)
        font.glyphs.push_back({GlyphMaskAt(k).code, int16_t((k % columns) * pitch),
                               int16_t((k / columns) * rowPitch),
                               int16_t(GlyphMaskWidth(GlyphMaskAt(k)) * scale), int16_t(cell)});
    return font;
}

FontSpec SampleOutlinedFont(int cell) {
    cell = std::max(cell, kGlyphMaskRows);
    FontSpec font;
    font.lineHeight = cell;
    font.letterSpacing = -1; // neighbours' rings overlap: the letters stay a pixel apart
    const int scale = std::max(1, cell / (kGlyphMaskRows + 1));
    const int inkRows = std::min(cell, kGlyphMaskRows * scale);
    const int top = (cell - inkRows) / 2;
    font.spaceWidth = cell / 2;
    const int pitch = 5 * scale + 4;
    const int rowPitch = cell + 4;
    const int columns = std::min(16, 256 / pitch);
    const int rows = (kGlyphMaskCount + columns - 1) / columns;
    const int width = PowerOfTwoAtLeast(columns * pitch), height = PowerOfTwoAtLeast(rows * rowPitch);
    // The ink of the picture's pixel: a glyph's mask one pixel in from its rectangle's corner.
    const auto ink = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= columns * pitch || y >= rows * rowPitch) return false;
        const int k = (y / rowPitch) * columns + x / pitch;
        if (k >= kGlyphMaskCount) return false;
        const int gx = x % pitch - 1, gy = y % rowPitch - 1 - top;
        const GlyphMask& g = GlyphMaskAt(k);
        if (gx < 0 || gx >= GlyphMaskWidth(g) * scale || gy < 0 || gy >= inkRows) return false;
        return g.rows[gy * kGlyphMaskRows / inkRows][gx / scale] == '#';
    };
    font.picture = MakeBmpPicture(width, height, 8, {0x000000, 0xFFFFFF, 0x101010}, [&](int x, int y) {
        if (ink(x, y)) return 1u;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (ink(x + dx, y + dy)) return 2u;
        return 0u;
    });
    for (int k = 0; k < kGlyphMaskCount; k++)
        font.glyphs.push_back({GlyphMaskAt(k).code, int16_t((k % columns) * pitch),
                               int16_t((k / columns) * rowPitch),
                               int16_t(GlyphMaskWidth(GlyphMaskAt(k)) * scale + 2), int16_t(cell + 2)});
    return font;
}

BmpPicture SampleGantry() {
    // Part B (0, 0, 128, 64): a dark board with a light frame and a bar between the two lamp rows;
    // part A (0, 64, 155, 64): yellow and black stripes.
    return MakeBmpPicture(256, 128, 8, {0x000000, 0x303038, 0x808088, 0xE0C020}, [](int x, int y) {
        if (y < 64 && x < 128)
            return uint32_t(x < 3 || y < 3 || x >= 125 || y >= 61 || (y >= 30 && y < 33) ? 2 : 1);
        if (y >= 64 && x < 155) return uint32_t(((x + y) / 8) % 2 ? 3 : 0);
        return 0u;
    });
}

BmpPicture SampleStageResultPicture(int item) {
    constexpr uint32_t kResultColours[4] = {0xF0C020, 0xC8C8D0, 0xC07830, 0x707070};
    return MakeBmpPicture(32, 32, 8, {0x000000, kResultColours[item & 3], 0x202020}, [item](int x, int y) {
        const int dx = 2 * x - 31, dy = 2 * y - 31;
        const int d2 = dx * dx + dy * dy;
        if (d2 > 30 * 30) return 0u;
        if ((item & 3) == 3 && d2 < 18 * 18) return 0u;
        return d2 > 26 * 26 ? 2u : 1u;
    });
}

BmpPicture SampleLamp(int side, uint32_t colour) {
    return MakeBmpPicture(side, side, 8, {0x000000, colour}, [side](int x, int y) {
        const int dx = 2 * x + 1 - side, dy = 2 * y + 1 - side;
        return uint32_t(dx * dx + dy * dy <= side * side);
    });
}

// The effect pictures, keyed on black: smoke, four dusts, spray for additive and for plain
// blending, mud, four gravels, grass, a snowflake, the two animals that may fall as rain, the bang.
BmpPicture SampleEffectPicture(int item) {
    // A round blob of the colour, brighter toward its centre, of radius r in a square of side.
    auto blob = [](int side, int r, uint32_t inner, uint32_t outer) {
        return MakeBmpPicture(side, side, 8, {0x000000, outer, inner}, [=](int x, int y) {
            const int dx = 2 * x + 1 - side, dy = 2 * y + 1 - side, d2 = dx * dx + dy * dy;
            return uint32_t(d2 > 4 * r * r ? 0 : d2 > r * r ? 1 : 2);
        });
    };
    // Scattered stones: every third cell of a skewed lattice.
    auto stones = [](uint32_t colour, uint32_t edge) {
        return MakeBmpPicture(16, 16, 8, {0x000000, edge, colour}, [](int x, int y) {
            const int cx = (x + 2 * (y / 4)) % 6, cy = y % 4;
            return uint32_t(cx < 2 && cy < 2 ? 2 : cx < 3 && cy < 3 ? 1 : 0);
        });
    };
    static constexpr uint32_t kDust[4] = {0xC8A878, 0xB08858, 0xD8C898, 0x988068};
    static constexpr uint32_t kGravel[4] = {0xA0A0A0, 0x907060, 0xC0B8A0, 0x706860};
    switch (item) {
    case 0:
        return blob(16, 6, 0xB0B0B0, 0x707070);
    case 1:
    case 2:
    case 3:
    case 4:
        return blob(16, 7, kDust[item - 1], kDust[item - 1] - 0x202020);
    case 5:
        return blob(16, 7, 0xE0F0FF, 0x8090A0);
    case 6:
        return blob(16, 7, 0xF0F0F0, 0xB0B8C0);
    case 7:
        return MakeBmpPicture(16, 16, 8, {0x000000, 0x3A2810, 0x5A4020}, [](int x, int y) {
            const int dx = 2 * x - 15, dy = 2 * y - 15, d2 = dx * dx + dy * dy;
            return uint32_t(d2 > 200 || (x * 7 + y * 3) % 5 == 0 ? 0 : d2 > 90 ? 1 : 2);
        });
    case 8:
    case 9:
    case 10:
    case 11:
        return stones(kGravel[item - 8], kGravel[item - 8] - 0x303030);
    case 12:
        // Blades of grass standing from the bottom edge.
        return MakeBmpPicture(16, 16, 8, {0x000000, 0x207818, 0x40B030}, [](int x, int y) {
            const int height = 6 + (x * 5) % 9;
            return uint32_t(x % 3 == 2 || y < 16 - height ? 0 : x % 3 == 0 ? 2 : 1);
        });
    case 13:
        // Six arms: the two diagonals and the upright of a 16-pixel square.
        return MakeBmpPicture(16, 16, 8, {0x000000, 0xFFFFFF}, [](int x, int y) {
            return uint32_t(x == y || x + y == 15 || x == 7 || x == 8);
        });
    case 14:
        // A cat's head: round, with pointed ears and green eyes.
        return MakeBmpPicture(32, 32, 8, {0x000000, 0xE08830, 0x30D040}, [](int x, int y) {
            const int dx = 2 * x - 31, dy = 2 * y - 37, d2 = dx * dx + dy * dy;
            const bool ear =
                y < 14 && y >= 2 && (std::abs(x - 7) < (y - 2) / 2 + 1 || std::abs(x - 24) < (y - 2) / 2 + 1);
            const bool eye = y >= 16 && y < 19 && ((x >= 10 && x < 13) || (x >= 19 && x < 22));
            return uint32_t(eye ? 2 : d2 <= 24 * 24 || ear ? 1 : 0);
        });
    case 15:
        // A dog's head: round, with long ears hanging down its sides and a dark nose.
        return MakeBmpPicture(32, 32, 8, {0x000000, 0x8A5A30, 0x402010}, [](int x, int y) {
            const int dx = 2 * x - 31, dy = 2 * y - 31, d2 = dx * dx + dy * dy;
            const bool ear = y >= 6 && y < 26 && (x < 6 || x >= 26);
            const bool nose = y >= 20 && y < 24 && x >= 13 && x < 19;
            return uint32_t(nose ? 2 : d2 <= 22 * 22 || ear ? 1 : 0);
        });
    default:
        // The bang: a yellow core in an orange burst of eight rays.
        return MakeBmpPicture(32, 32, 8, {0x000000, 0xF06010, 0xFFE040}, [](int x, int y) {
            const int dx = 2 * x - 31, dy = 2 * y - 31, d2 = dx * dx + dy * dy;
            const bool ray =
                std::abs(dx) < 4 || std::abs(dy) < 4 || std::abs(dx - dy) < 5 || std::abs(dx + dy) < 5;
            return uint32_t(d2 <= 100 ? 2 : d2 <= 30 * 30 && ray ? 1 : 0);
        });
    }
}

BmpPicture SampleGlowPicture(uint32_t colour) {
    // Sixteen steps from black at the rim to the full colour at the centre.
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < 16; i++) {
        uint32_t c = 0;
        for (int k = 0; k < 3; k++) c |= ((colour >> (8 * k) & 0xFF) * i / 15) << (8 * k);
        palette.push_back(c);
    }
    return MakeBmpPicture(kSampleGlowSide, kSampleGlowSide, 8, palette, [](int x, int y) {
        const int dx = 2 * x + 1 - kSampleGlowSide, dy = 2 * y + 1 - kSampleGlowSide;
        const int d2 = dx * dx + dy * dy, r2 = kSampleGlowSide * kSampleGlowSide;
        return uint32_t(d2 >= r2 ? 0 : 15 - 15 * d2 / r2);
    });
}

namespace {

// A disc of one colour in a square of the side, its alpha fading from full at the centre to none at
// the rim.
BmpAlphaPair SampleFadingDisc(int side, uint32_t colour) {
    std::vector<uint32_t> rgb(size_t(side * side), colour);
    std::vector<uint8_t> alpha(size_t(side * side));
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const int dx = 2 * x + 1 - side, dy = 2 * y + 1 - side, d2 = dx * dx + dy * dy;
            alpha[size_t(y * side + x)] = uint8_t(d2 >= side * side ? 0 : 255 - d2 * 255 / (side * side));
        }
    return EncodeBmpAlphaPair(side, side, rgb, alpha);
}

} // namespace

BmpAlphaPair SampleGlowPair(uint32_t colour) {
    return SampleFadingDisc(kSampleGlowSide, colour);
}

namespace {

// The race's image pack: 23 effect and car-light pictures, overlay fonts A and B, the start
// gantry and its lamps, nine HUD sheets, the sun (colour, 64 x 64 alpha, plain), seven flares and
// the presentation's four images; cell is the size of the pack's font cells.
std::vector<BfpItem> RaceImageItems(int cell) {
    std::vector<BfpItem> items;
    for (int i = 0; i < 17; i++)
        items.push_back({"EFFECT" + std::to_string(i), EncodeBmp(SampleEffectPicture(i))});
    // The car-light glows: red for the rear lamps (A), warm white for the headlamps (B); first as
    // pictures for additive blending, then as colour and alpha pairs.
    constexpr uint32_t kGlowColours[2] = {0xFF2010, 0xFFF8E0};
    for (int g = 0; g < 2; g++)
        items.push_back(
            {"GLOW" + std::string(1, char('A' + g)), EncodeBmp(SampleGlowPicture(kGlowColours[g]))});
    for (int g = 0; g < 2; g++) {
        const BmpAlphaPair glow = SampleGlowPair(kGlowColours[g]);
        items.push_back({"GLOW" + std::string(1, char('A' + g)) + "RGB", glow.colour});
        items.push_back({"GLOW" + std::string(1, char('A' + g)) + "ALPHA", glow.alpha});
    }
    // The texture manager takes only power-of-two sides, so the font pictures are padded.
    items.push_back({"FONT", EncodeFontFile(SampleOutlinedFont(cell))});
    // The 640 pack's lines' font leaves room under its letters: the result lists close their
    // lines up by 0.015 of the screen in English. The 320 pack's is as small as a whole letter is.
    FontSpec small = SampleOutlinedFont(cell == 16 ? 16 : kGlyphMaskRows);
    if (cell == 16) small.lineHeight = 24;
    items.push_back({"SMALLFNT", EncodeFontFile(small)});
    items.push_back({"GANTRY", EncodeBmp(SampleGantry())});
    const int lamp = cell * 2;
    items.push_back({"LAMPRED", EncodeBmp(SampleLamp(lamp, 0xE01010))});
    items.push_back({"LAMPGRN", EncodeBmp(SampleLamp(lamp, 0x10E020))});
    for (int i = 0; i < 9; i++) items.push_back({"HUD" + std::to_string(i), EncodeBmp(SampleHudSheet(i))});
    // The sun for cards that blend additively: a 24-bit colour picture and its alpha, a disc
    // fading out to its rim.
    const BmpAlphaPair sun = SampleFadingDisc(64, 0xFFFF80);
    items.push_back({"SUN", sun.colour});
    items.push_back({"SUNALPHA", sun.alpha});
    // A disc, or a ring of the given width, centred in a square of the side.
    auto disc = [&](const std::string& name, int side, uint32_t colour, int ring) {
        items.push_back({name, EncodeBmp(MakeBmpPicture(side, side, 8, {0x000000, colour}, [=](int x, int y) {
                             const int dx = 2 * x + 1 - side, dy = 2 * y + 1 - side, d2 = dx * dx + dy * dy;
                             const int inner = side - 2 * ring;
                             return uint32_t(d2 <= side * side && (!ring || d2 >= inner * inner));
                         }))});
    };
    disc("SUNPLAIN", 64, 0xFFFF80, 0);
    // Two near flares, then five far ones, each its own size and colour.
    const struct {
        int side;
        uint32_t colour;
        int ring;
    } kFlares[7] = {{32, 0xFFD080, 0}, {16, 0xFFA060, 0}, {32, 0x80C0FF, 3}, {16, 0xA0FF80, 0},
                    {64, 0xFF80C0, 4}, {32, 0xC080FF, 0}, {64, 0x80FFE0, 6}};
    for (int i = 0; i < 7; i++)
        disc("FLARE" + std::to_string(i), kFlares[i].side, kFlares[i].colour, kFlares[i].ring);
    for (int i = 0; i < 4; i++)
        items.push_back({"IMAGE" + std::to_string(i), EncodeBmp(SampleStageResultPicture(i))});
    return items;
}

} // namespace

int WriteSampleFonts(const std::string& root) {
    for (const auto& [pack, cell] :
         {std::pair{"cd/DATA/IMAGE640.BFP", 16}, std::pair{"cd/DATA/IMAGE320.BFP", 8}})
        if (!WriteBfpPack(root, pack, RaceImageItems(cell))) return 0;
    return 1;
}

/*
 * Builds the front end's pictures, fonts and colour blend tables in memory and hands them to the
 * pack writer as one ordered list. The drawing functions paint palette indices, not colours, onto
 * a Canvas that starts as all 0, and Encode joins the pixels to a palette as an 8-bit BMP.
 * FrontEndPackItems calls them in pack order and can damage the result in one chosen way. The
 * blend tables are slow to compute, so each scheme's is kept after its first use.
 */
#include "tools/makedisc/frontendwriter.h"

#include <cstdlib>
#include <mutex>

#include "tools/makedisc/bmpwriter.h"
#include "tools/makedisc/iconpictures.h"

// Each row is x, y, width and height of one car's badge. The furthest edges, 82 + 33 and 48 + 14,
// give the 115 x 62 sheet that Badges allocates; a rectangle reaching beyond it would be clipped.
const std::array<std::array<int16_t, 4>, 10> kSampleBadgeRects = {{
    {69, 0, 28, 23},
    {43, 47, 39, 15},
    {41, 23, 24, 24},
    {0, 51, 43, 11},
    {82, 48, 33, 14},
    {42, 0, 27, 19},
    {16, 1, 26, 25},
    {17, 26, 18, 25},
    {65, 24, 30, 23},
    {0, 0, 16, 43},
}};

namespace {

using Pixels = std::vector<uint8_t>;

struct Canvas {
    int width, height;
    Pixels pixels;
    Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0) {}
    void Set(int x, int y, uint8_t v) {
        // Clipping lets shapes overhang the canvas; without it an x past the right edge would land
        // in the next row.
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = v;
    }
    uint8_t Get(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    void Fill(int x, int y, int w, int h, uint8_t v) {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) Set(x + c, y + r, v);
    }
    std::vector<uint8_t> Encode(const std::vector<uint32_t>& palette) const {
        BmpPicture p;
        p.width = width;
        p.height = height;
        p.bits = 8;
        p.palette = palette;
        p.pixels = pixels;
        return EncodeBmp(p);
    }
};

std::vector<uint32_t> PictureColours(const std::array<PalColour, 256>& palette) {
    std::vector<uint32_t> colours;
    for (const PalColour& c : palette)
        colours.push_back(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
    return colours;
}

// An icon of 88x56 at (x, y): its fill inside a one-pixel outline, the four corners transparent,
// and the pictogram of what icon n chooses in the middle, in inks that stand out from the fill.
void DrawIcon(Canvas& c, int x, int y, int n, bool lit) {
    // Every icon has its own outline, lit and unlit palette entries, found by adding n to a base.
    const uint8_t fill = uint8_t(lit ? kIconLitBase + n : kIconUnlitBase + n);
    c.Fill(x, y, 88, 56, uint8_t(kIconOutlineBase + n));
    c.Fill(x + 1, y + 1, 86, 54, fill);
    for (int cx : {x, x + 87})
        for (int cy : {y, y + 55}) c.Set(cx, cy, 0);
    const char* const* rows = IconPicture(n);
    // An icon without a pictogram stays a plain plate.
    if (!rows) return;
    // The schemes' greys are dark up to 8 and mid from 9; the lit fills are pale tints.
    const bool darkFill = !lit && n <= 8;
    const uint8_t ink = darkFill ? kIconInkLight : kIconInkDark;
    const uint8_t second = darkFill ? kIconInkLightTint : lit ? kIconInkDarkOther : kIconInkDarkTint;
    const int left = x + (88 - kIconPictureColumns * kIconPictureScale) / 2;
    const int top = y + (56 - kIconPictureRows * kIconPictureScale) / 2;
    for (int r = 0; r < kIconPictureRows; ++r) {
        bool ended = false;
        for (int k = 0; k < kIconPictureColumns; ++k) {
            // A row's string may be shorter than the grid. Once its terminator is met, ended stays
            // true and the short circuit keeps later columns from reading past it; they count as
            // '.'.
            ended = ended || !rows[r][k];
            const char cell = ended ? '.' : rows[r][k];
            if (cell == '.') continue;
            c.Fill(left + k * kIconPictureScale, top + r * kIconPictureScale, kIconPictureScale,
                   kIconPictureScale, cell == '#' ? ink : second);
        }
    }
}

// A triangle of the colour pointing left, right, up or down inside w x h at (x, y).
void DrawArrow(Canvas& c, int x, int y, int w, int h, int direction, uint8_t colour) {
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < w; ++k) {
            bool in = false;
            switch (direction) {
            case 0: // left: the point at the left middle
                in = std::abs(r - h / 2) * w <= k * h / 2;
                break;
            case 1:
                in = std::abs(r - h / 2) * w <= (w - 1 - k) * h / 2;
                break;
            case 2: // up: the point at the top middle
                in = std::abs(k - w / 2) * h <= r * w / 2;
                break;
            default:
                in = std::abs(k - w / 2) * h <= (h - 1 - r) * w / 2;
                break;
            }
            if (in) c.Set(x + k, y + r, colour);
        }
}

std::vector<uint8_t> IconBank(int slot, const std::vector<uint32_t>& colours) {
    // Three columns of 89 and four rows of 114 pixels; a cell holds the unlit icon with the lit
    // one 57 rows below.
    Canvas c(267, 456);
    for (int m = 1; m <= 12; ++m) {
        const int n = slot * 12 + m;
        // A multiple of 3 leaves remainder 0 and belongs in the last column. In slot 1, m = 5 is
        // icon 17 at column 1, row 1, so its cell starts at (89, 114).
        const int column = m % 3 == 0 ? 2 : m % 3 - 1, row = (m - 1) / 3;
        const int cx = column * 89, cy = row * 114;
        DrawIcon(c, cx + 1, cy + 1, n, false);
        DrawIcon(c, cx + 1, cy + 58, n, true);
    }
    // This has to follow the icon loop, as the arrows replace parts of finished icons. Each
    // rectangle is cleared to 0 first so that only the triangle shows in it.
    if (slot == 1) {
        // The arrows over icon 22's cell and icon 23's lit half.
        c.Fill(1, 344, 30, 24, 0);
        c.Fill(58, 344, 30, 24, 0);
        DrawArrow(c, 1, 344, 30, 24, 2, kArrowUp);
        DrawArrow(c, 58, 344, 30, 24, 3, kArrowDown);
        const struct {
            int x, direction;
            uint8_t colour;
        } sides[4] = {
            {64, 0, kArrowLeftLit}, {154, 0, kArrowLeftDim}, {1, 1, kArrowRightLit}, {91, 1, kArrowRightDim}};
        for (const auto& s : sides) {
            c.Fill(s.x, 400, 24, 30, 0);
            DrawArrow(c, s.x, 400, 24, 30, s.direction, s.colour);
        }
    }
    return c.Encode(colours);
}

std::vector<uint8_t> RollOverlay(int frame, const std::vector<uint32_t>& colours) {
    Canvas c(640, 480);
    for (int i = 0; i < 640; ++i) {
        c.Set(i, 0, kRollBorder);
        c.Set(i, 479, kRollBorder);
    }
    for (int i = 0; i < 480; ++i) {
        c.Set(0, i, kRollBorder);
        c.Set(639, i, kRollBorder);
    }
    // The bound is inclusive: frame 0 shows one mark and frame 13 fourteen.
    for (int i = 0; i <= frame; ++i)
        c.Fill(kRollMarkX + i * kRollMarkStep, kRollMarkY, kRollMarkSize, kRollMarkSize, kRollMark);
    return c.Encode(colours);
}

std::vector<uint8_t> Sprite(int kind, const std::vector<uint32_t>& colours) {
    Canvas c(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if ((x - 7) * (x - 7) + (y - 7) * (y - 7) <= 56) c.Set(x, y, uint8_t(kSpriteBase + kind));
    return c.Encode(colours);
}

std::vector<uint8_t> Badges(const std::vector<uint32_t>& colours) {
    Canvas c(115, 62);
    // Badges are drawn in car order, so where two rectangles share pixels the later car wins, as
    // car 6 does over car 2 in column 41.
    for (int car = 0; car < 10; ++car) {
        const auto& r = kSampleBadgeRects[size_t(car)];
        c.Fill(r[0], r[1], r[2], r[3], uint8_t(kBadgeBase + car));
        for (int cx : {int(r[0]), r[0] + r[2] - 1})
            for (int cy : {int(r[1]), r[1] + r[3] - 1}) c.Set(cx, cy, 0);
    }
    return c.Encode(colours);
}

std::vector<uint8_t> Marker(const std::vector<uint32_t>& colours) {
    Canvas c(88, 56);
    c.Fill(0, 0, 88, 56, kMarkerColour);
    // Clearing the inside leaves a frame two pixels thick, of the same outer size as an icon.
    c.Fill(2, 2, 84, 52, 0);
    return c.Encode(colours);
}

std::vector<uint8_t> Cursor(const std::vector<uint32_t>& colours) {
    Canvas c(8, 16);
    c.Fill(0, 0, 8, 16, kCursorColour);
    return c.Encode(colours);
}

template <typename F>
std::vector<uint8_t> Gradient(int w, int h, const std::vector<uint32_t>& colours, F pixel) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) c.Set(x, y, pixel(x, y));
    return c.Encode(colours);
}

const std::vector<uint8_t>& SchemeTable(int scheme) {
    static std::array<std::vector<uint8_t>, kSampleSchemes> tables;
    static std::once_flag once[kSampleSchemes];
    // One table takes 65536 searches of 256 colours, so it is computed once per scheme, and
    // concurrent callers wait for it. The scheme indexes both arrays unchecked and must be below
    // kSampleSchemes. The returned reference is to the shared table.
    std::call_once(once[scheme],
                   [&] { tables[size_t(scheme)] = ComputeBlendTable(SampleSchemePalette(scheme)); });
    return tables[size_t(scheme)];
}

} // namespace

uint8_t SchemeBasePixel(int x, int y) {
    (void)y;
    // Sixteen vertical bands of 40 pixels, indices 192 to 207. Multiplying before dividing
    // matters: x / 640 alone would be 0 throughout.
    return uint8_t(192 + x * 16 / 640);
}

uint8_t SchemePageAPixel(int x, int y) {
    // Diagonal bands: x + y is at most 1118 on a 640 x 480 page, so the index stays within 208 to
    // 223.
    return uint8_t(208 + (x + y) * 16 / 1120);
}

uint8_t SchemePageBPixel(int x, int y) {
    (void)x;
    // Bands of 30 rows, indices 176 to 191, clear of the ranges of the other two pages.
    return uint8_t(176 + y * 16 / 480);
}

std::vector<uint8_t> ComputeBlendTable(const std::array<PalColour, 256>& p) {
    std::vector<uint8_t> table(65536);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            // The second colour weighs more, so swapping i and j changes the entry: reds 100 and
            // 200 mix to 161, but 200 and 100 to 138.
            const int r = int((0.77 * p[size_t(i)].red + 1.23 * p[size_t(j)].red) / 2);
            const int g = int((0.77 * p[size_t(i)].green + 1.23 * p[size_t(j)].green) / 2);
            const int b = int((0.77 * p[size_t(i)].blue + 1.23 * p[size_t(j)].blue) / 2);
            const int s = r + g + b;
            // Each channel's error is weighted by its share of the mix times a constant. A grey of
            // 100, 100, 100 gives weights 35, 119 and 12, and a channel that is 0 in the mix has
            // no say. A black mix would divide by zero, so its weights are all 1.
            const int wr = s ? int(r * 106.25 / s) : 1;
            const int wg = s ? int(g * 357.7 / s) : 1;
            const int wb = s ? int(b * 36.05 / s) : 1;
            int best = 0;
            long bestDistance = -1;
            for (int k = 0; k < 256; ++k) {
                const long d = long(std::abs(r - p[size_t(k)].red)) * wr +
                               long(std::abs(g - p[size_t(k)].green)) * wg +
                               long(std::abs(b - p[size_t(k)].blue)) * wb;
                // The strict comparison gives ties to the lowest index; -1 marks that nothing has
                // been compared yet.
                if (bestDistance < 0 || d < bestDistance) {
                    bestDistance = d;
                    best = k;
                }
            }
            table[size_t(i) * 256 + size_t(j)] = uint8_t(best);
        }
    return table;
}

FontSpec FrontEndFont(int cell) {
    FontSpec font = SampleFont(cell);
    BmpPicture& p = font.picture;
    // The edge test reads this untouched copy; reading p itself would let new edge pixels count as
    // ink and spread.
    const BmpPicture ink = p;
    auto at = [&](int x, int y) {
        return x < 0 || y < 0 || x >= ink.width || y >= ink.height ? 0
                                                                   : ink.pixels[size_t(y * ink.width + x)];
    };
    // The strokes stay whole in the label's colour; the larger fonts get a soft edge of blended
    // pixels just outside them, so that a label keeps its contrast on any backdrop.
    for (int y = 0; y < p.height && cell >= 16; ++y)
        for (int x = 0; x < p.width; ++x)
            if (!at(x, y) && (at(x - 1, y) || at(x + 1, y) || at(x, y - 1) || at(x, y + 1)))
                p.pixels[size_t(y * p.width + x)] = kFontEdge;
    // The edge pixels show this grey only if kFontEdge is the position it takes behind
    // SampleFont's own colours. It is added for small fonts too, though none of their pixels use
    // it.
    p.palette.push_back(0x808080);
    return font;
}

std::vector<BfpItem> FrontEndPackItems(FrontEndPackFault fault) {
    // The pictures take the first scheme's colours; the display's palette is the scheme's own.
    const std::vector<uint32_t> colours = PictureColours(SampleSchemePalette(0));
    std::vector<BfpItem> items;
    const char* const banks[4] = {"ICONSA", "ICONSB", "ICONSC", "ICONSD"};
    // Slot s holds icons 12s + 1 to 12s + 12, so the banks cover icons 1 to 36 and 49 to 60.
    const int slots[4] = {0, 1, 2, 4};
    for (int i = 0; i < 4; ++i) items.push_back({banks[i], IconBank(slots[i], colours)});
    if (fault == FRONTEND_PACK_SMALL_BANK) {
        // A blank bank one pixel narrower than the real 267; the item keeps its name and place.
        Canvas narrow(266, 456);
        items[0].bytes = narrow.Encode(colours);
    }
    for (int k = 0; k < 14; ++k) items.push_back({"ROLL" + std::to_string(k + 1), RollOverlay(k, colours)});
    for (int k = 0; k < 4; ++k) items.push_back({"SPRITE" + std::to_string(k), Sprite(k, colours)});
    items.push_back({"BADGES", Badges(colours)});
    items.push_back({"MARKER", Marker(colours)});
    items.push_back({"LABEL", EncodeFontFile(FrontEndFont(20))});
    items.push_back({"NARROW", EncodeFontFile(FrontEndFont(16))});
    items.push_back({"HELP", EncodeFontFile(FrontEndFont(12))});
    items.push_back({"TITLE", EncodeFontFile(FrontEndFont(24))});
    items.push_back({"cursor3", Cursor(colours)});
    // Twenty-nine items come before the schemes and each scheme adds five, so scheme s starts at
    // item 29 + 5s, counted from 0.
    for (int s = 0; s < kSampleSchemes; ++s) {
        const std::vector<uint32_t> own = PictureColours(SampleSchemePalette(s));
        const std::string name = SampleSchemeName(s);
        items.push_back({name + "BASE", Gradient(640, 480, own, SchemeBasePixel)});
        items.push_back({name + "PAGEA", Gradient(640, 480, own, SchemePageAPixel)});
        items.push_back({name + "PAGEB", Gradient(640, 480, own, SchemePageBPixel)});
        // x + y reaches 62 at most, so the tile uses indices 1 to 63 and never 0.
        items.push_back(
            {name + "4", Gradient(32, 32, own, [](int x, int y) { return uint8_t(1 + (x + y) % 63); })});
        // A copy, because shortening or moving the shared table would spoil it for later calls.
        std::vector<uint8_t> table = SchemeTable(s);
        if (s == 0 && fault == FRONTEND_PACK_SHORT_TABLE) table.pop_back();
        items.push_back({name + ".ALI", std::move(table)});
    }
    // Drops the last scheme's .ALI item; everything before it keeps its position.
    if (fault == FRONTEND_PACK_SHORT) items.pop_back();
    return items;
}

int WriteFrontEndPack(const std::string& root) {
    return WriteBfpPack(root, "cd/DATA/FRONTEND.BFP", FrontEndPackItems());
}

#include "tools/makedisc/garagewriter.h"

#include <cstdio>

#include "tools/makedisc/bmpwriter.h"
#include "tools/makedisc/fontwriter.h"
#include "tools/makedisc/palwriter.h"

namespace {

constexpr int kSteps[10] = {0, 7, 7, 6, 7, 6, 7, 6, 7, 6};
constexpr int kFloorY = 250;
constexpr int kBodyTop = 190, kBodyBottom = 290;
constexpr int kNumberScale = 3, kNumberX = 6, kNumberY = 10;
constexpr int kCarNumberScale = 8;

// Ink of the text drawn with the sample glyph masks at (left, top) in cells of scale pixels.
bool TextInk(const char* text, int left, int top, int scale, int x, int y) {
    if (y < top || y >= top + kGlyphMaskRows * scale || x < left) return false;
    int pen = left;
    for (const char* c = text; *c; ++c) {
        const GlyphMask* g = FindGlyphMask(*c);
        if (!g) continue;
        const int w = GlyphMaskWidth(*g);
        if (x >= pen && x < pen + w * scale && y >= top && y < top + kGlyphMaskRows * scale) {
            const int gx = (x - pen) / scale, gy = (y - top) / scale;
            if (g->rows[gy][gx] == '#') return true;
        }
        pen += (w + 1) * scale;
    }
    return false;
}

int TextWidth(const char* text, int scale) {
    int w = 0;
    for (const char* c = text; *c; ++c)
        if (const GlyphMask* g = FindGlyphMask(*c)) w += (GlyphMaskWidth(*g) + 1) * scale;
    return w > 0 ? w - scale : 0;
}

} // namespace

uint8_t GarageCarColour(int car) {
    return uint8_t(192 + 6 * car + 3);
}

int GarageCarPosition(int car) {
    int p = 0;
    for (int c = 1; c <= car && c < 10; ++c) p += kSteps[c];
    return p;
}

uint8_t GaragePixel(int column, int x, int y, bool car8Unlocked, bool car9Unlocked) {
    const char number[3] = {column >= 10 ? char('0' + column / 10) : char('0' + column % 10),
                            column >= 10 ? char('0' + column % 10) : char(0), 0};
    if (TextInk(number, kNumberX, kNumberY, kNumberScale, x, y)) return kGarageNumber;
    if (x == 0) return kGarageEdge;
    const int gx = column * kGarageColumnWidth + x;
    for (int car = 0; car < 10; ++car) {
        // The car fills the middle of the nine columns shown when the garage stops for it.
        const int left = (GarageCarPosition(car) + 2) * kGarageColumnWidth + 16;
        const int right = (GarageCarPosition(car) + 7) * kGarageColumnWidth - 16;
        if (gx < left || gx >= right || y < kBodyTop || y >= kBodyBottom) continue;
        const bool locked = (car == 8 && !car8Unlocked) || (car == 9 && !car9Unlocked);
        if (locked) return ((gx + y) / 6) % 2 ? kGarageHatch : kGarageLocked;
        const char digit[2] = {char('0' + car), 0};
        const int dx = (left + right) / 2 - TextWidth(digit, kCarNumberScale) / 2;
        const int dy = (kBodyTop + kBodyBottom) / 2 - kGlyphMaskRows * kCarNumberScale / 2;
        if (TextInk(digit, dx, dy, kCarNumberScale, gx, y)) return kGarageNumber;
        return GarageCarColour(car);
    }
    return y < kFloorY ? kGarageWall : kGarageFloor;
}

std::vector<BfpItem> GaragePackItems(int pack) {
    static const char* const kPrefixes[4] = {"gar_", "gart_", "garf_", "garb_"};
    const bool eight = pack == 2 || pack == 4, nine = pack == 3 || pack == 4;
    std::vector<uint32_t> colours;
    for (const PalColour& c : SampleSchemePalette(0))
        colours.push_back(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
    std::vector<BfpItem> items;
    for (int column = pack == 1 ? 0 : kGarageSpecialFirst; column < kGarageColumnCount; ++column) {
        BmpPicture picture =
            MakeBmpPicture(kGarageColumnWidth, kGarageColumnHeight, 8, colours,
                           [&](int x, int y) { return uint32_t(GaragePixel(column, x, y, eight, nine)); });
        char name[16];
        std::snprintf(name, sizeof name, "%s%02d", kPrefixes[pack - 1], column);
        items.push_back({name, EncodeBmp(picture)});
    }
    return items;
}

int WriteGaragePacks(const std::string& root) {
    // Made once a process: every disc a test writes holds the same packs.
    static const std::vector<BfpItem> packs[4] = {GaragePackItems(1), GaragePackItems(2), GaragePackItems(3),
                                                  GaragePackItems(4)};
    for (int pack = 1; pack <= 4; ++pack) {
        const std::string relative = "install/FE/IMAGES/GAR" + std::to_string(pack) + ".BFP";
        if (!WriteBfpPack(root, relative, packs[pack - 1])) return 0;
    }
    return 1;
}

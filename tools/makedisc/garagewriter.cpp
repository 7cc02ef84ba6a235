/*
 * Paints a row of ten cars one 64-pixel column at a time and packs the columns as bitmaps.
 * GaragePixel works out each colour from the column and position alone, asking TextInk for digits
 * and PartAt for the car's shape; cars that cross columns join up because they are placed in
 * garage-wide coordinates. GaragePackItems runs it over a pack's columns with that pack's lock
 * states, and WriteGaragePacks writes the four packs.
 */
#include "tools/makedisc/garagewriter.h"

#include <cmath>
#include <cstdio>

#include "tools/makedisc/bmpwriter.h"
#include "tools/makedisc/fontwriter.h"
#include "tools/makedisc/palwriter.h"

namespace {

// Entry c is how far, in columns, car c stands after car c - 1. No step from car 1 on is under 6,
// so the five-column spans the cars are drawn in never overlap.
constexpr int kSteps[10] = {0, 7, 7, 6, 7, 6, 7, 6, 7, 6};
constexpr int kFloorY = 250;
constexpr int kBodyTop = 190, kBodyBottom = 290;
constexpr int kNumberScale = 3, kNumberX = 6, kNumberY = 10;
constexpr int kCarNumberScale = 3;

// Ink of the text drawn with the sample glyph masks at (left, top) in cells of scale pixels.
bool TextInk(const char* text, int left, int top, int scale, int x, int y) {
    if (y < top || y >= top + kGlyphMaskRows * scale || x < left) return false;
    int pen = left;
    for (const char* c = text; *c; ++c) {
        const GlyphMask* g = FindGlyphMask(*c);
        // A character without a mask takes no width, here and in TextWidth, so centring by that
        // width holds.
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
    // Takes off the gap after the last letter; text with no known letter measures 0.
    return w > 0 ? w - scale : 0;
}

} // namespace

uint8_t GarageCarColour(int car) {
    return uint8_t(160 + car);
}

int GarageCarPosition(int car) {
    int p = 0;
    for (int c = 1; c <= car && c < 10; ++c) p += kSteps[c];
    return p;
}

namespace {

// The saloon from its side, front to the right, in the race car's proportions: u along the car
// from its tail (0) to its nose (1), v up from the ground, both in the car's units.
constexpr double kCarLength = 4.685, kWheelRadius = 0.31, kFrontAxle = 3.5425, kRearAxle = 0.9;

double Lerp(double a, double b, double t) {
    return a + (b - a) * t;
}
// The top of the body: boot, back light, roof, windscreen, bonnet.
double BodyTop(double u) {
    if (u < 0.75) return 0.90;
    // Halfway up, at u = 1.12, t is 0.37 / 0.74 = 0.5 and the height 1.07.
    if (u < 1.49) return Lerp(0.90, 1.24, (u - 0.75) / 0.74);
    if (u < 2.59) return 1.26;
    if (u < 3.29) return Lerp(1.26, 0.82, (u - 2.59) / 0.70);
    return Lerp(0.82, 0.67, (u - 3.29) / 1.39);
}
double Belt(double u) {
    return u < 3.29 ? Lerp(0.86, 0.78, u / 3.29) : BodyTop(u) - 0.04;
}
enum class CarPart { NONE, BODY, TRIM, GLASS, TYRE, HUB, HEAD, TAIL };
CarPart PartAt(double u, double v) {
    // Wheels go before the body's outline: they reach down to v = 0 while the body ends at 0.16,
    // which would cut them off.
    for (double axle : {kRearAxle, kFrontAxle}) {
        const double du = u - axle, dv = v - kWheelRadius, r2 = du * du + dv * dv;
        if (r2 <= kWheelRadius * kWheelRadius) return r2 <= 0.17 * 0.17 ? CarPart::HUB : CarPart::TYRE;
        if (r2 <= 0.38 * 0.38 && v < 0.70) return CarPart::NONE; // the arch over the wheel
    }
    if (u < 0 || u > kCarLength || v < 0.16 || v > BodyTop(u)) return CarPart::NONE;
    const double belt = Belt(u);
    // The margins leave a frame in body colour around the glass: at u = 2 it runs from about 0.85
    // to 1.20.
    if (v > belt + 0.04 && v < BodyTop(u) - 0.06 && u > 0.80 && u < 3.22) {
        const bool pillar = std::abs(u - 2.05) < 0.05;
        return pillar ? CarPart::BODY : CarPart::GLASS;
    }
    if (u > kCarLength - 0.12 && v > 0.50 && v < 0.62) return CarPart::HEAD;
    if (u < 0.07 && v > 0.64 && v < 0.78) return CarPart::TAIL;
    if (v < 0.26 || ((u < 0.12 || u > kCarLength - 0.10) && v < 0.45)) return CarPart::TRIM;
    return CarPart::BODY;
}

} // namespace

uint8_t GaragePixel(int column, int x, int y, bool car8Unlocked, bool car9Unlocked) {
    const char number[3] = {column >= 10 ? char('0' + column / 10) : char('0' + column % 10),
                            column >= 10 ? char('0' + column % 10) : char(0), 0};
    // The first match wins, so the edge line also runs over the cars.
    if (TextInk(number, kNumberX, kNumberY, kNumberScale, x, y)) return kGarageNumber;
    if (x == 0) return kGarageEdge;
    const int gx = column * kGarageColumnWidth + x;
    for (int car = 0; car < 10; ++car) {
        // The car fills the middle of the nine columns shown when the garage stops for it.
        const int left = (GarageCarPosition(car) + 2) * kGarageColumnWidth + 16;
        const int right = (GarageCarPosition(car) + 7) * kGarageColumnWidth - 16;
        if (gx < left || gx >= right || y < kBodyTop - 30 || y >= kBodyBottom) continue;
        // 288 pixels over 4.685 units make about 61.5 a unit; row 289 is v = 0 and the roof, 1.26,
        // comes near row 212.
        const double scale = (right - left) / kCarLength;
        const CarPart part = PartAt((gx - left) / scale, (kBodyBottom - 1 - y) / scale);
        if (part == CarPart::NONE) continue;
        const bool locked = (car == 8 && !car8Unlocked) || (car == 9 && !car9Unlocked);
        // Comes before the number and the parts, so a locked car shows neither. The bands follow
        // gx, not x, to run on unbroken across columns.
        if (locked) return ((gx + y) / 6) % 2 ? kGarageHatch : kGarageLocked;
        // The race number on the doors.
        const char digit[2] = {char('0' + car), 0};
        const int dx = left + int(1.9 * scale) - TextWidth(digit, kCarNumberScale) / 2;
        const int dy = kBodyBottom - int(0.79 * scale);
        if (part == CarPart::BODY && TextInk(digit, dx, dy, kCarNumberScale, gx, y)) return kGarageNumber;
        switch (part) {
        case CarPart::BODY:
            return GarageCarColour(car);
        case CarPart::TRIM:
        case CarPart::TYRE:
            return kGarageTyre;
        case CarPart::GLASS:
            return kGarageGlass;
        case CarPart::HUB:
        case CarPart::HEAD:
            return kGarageHub;
        default:
            return kGarageTail;
        }
    }
    return y < kFloorY ? kGarageWall : kGarageFloor;
}

std::vector<BfpItem> GaragePackItems(int pack) {
    static const char* const kPrefixes[4] = {"gar_", "gart_", "garf_", "garb_"};
    // Pack 1 has both special cars locked, 2 frees car 8, 3 frees car 9 and 4 both. pack must be
    // 1-4, since it also indexes the prefixes.
    const bool eight = pack == 2 || pack == 4, nine = pack == 3 || pack == 4;
    std::vector<uint32_t> colours;
    for (const PalColour& c : SampleSchemePalette(0))
        colours.push_back(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
    std::vector<BfpItem> items;
    // Lock states touch only columns 55-59 and 61-65, so packs 2-4 can start at 46.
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
        // The first failure returns 0 at once; packs already written are not removed here.
        if (!WriteBfpPack(root, relative, packs[pack - 1])) return 0;
    }
    return 1;
}

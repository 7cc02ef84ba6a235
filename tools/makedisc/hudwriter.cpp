#include "tools/makedisc/hudwriter.h"

#include <cstring>
#include <string>

#include "game/presentation/hud/hudtables.h"
#include "tools/makedisc/glyphmasks.h"

namespace {

// Palette indices.
enum : uint8_t {
    KEY = 0,
    INK = 1,     // white glyphs
    OUTLINE = 2, // dark edge of glyphs and panels
    TIME = 3,
    LAP = 4,
    POSITION = 5,
    SPEED_KM = 6,
    SPEED_MILES = 7,
    GAUGE = 8,
    SPLIT = 9,
    SEG_GREEN = 10,
    SEG_YELLOW = 11,
    SEG_RED = 12,
    MINUS_INK = 13, // the minus row, a faster split
    ALIGNED_INK = 14,
    LARGE_LISTED = 15,
    LARGE_SECOND = 16,
    BADGE0 = 20, // ten badge colours
};

std::vector<uint32_t> SheetPalette() {
    std::vector<uint32_t> p(256, 0);
    p[INK] = 0xF0F0F0;
    p[OUTLINE] = 0x101018;
    p[TIME] = kHudTimePanelColour;
    p[LAP] = kHudLapPanelColour;
    p[POSITION] = kHudPositionPanelColour;
    p[SPEED_KM] = kHudSpeedPanelKmColour;
    p[SPEED_MILES] = kHudSpeedPanelMilesColour;
    p[GAUGE] = kHudRevGaugeColour;
    p[SPLIT] = kHudSplitPanelColour;
    p[SEG_GREEN] = 0x20E040;
    p[SEG_YELLOW] = 0xF0E020;
    p[SEG_RED] = 0xF02020;
    p[MINUS_INK] = 0x60F060;
    p[ALIGNED_INK] = 0xF0D060;
    p[LARGE_LISTED] = 0x80E0FF;
    p[LARGE_SECOND] = 0xFFE040;
    const uint32_t badges[kHudBadges] = {0xE04040, 0x40A0E0, 0xE0A020, 0x30C060, 0xC040C0,
                                         0x20C0C0, 0xE06010, 0x8080F0, 0xC0C0C0, 0xA06030};
    for (int k = 0; k < kHudBadges; ++k) p[BADGE0 + k] = badges[k];
    return p;
}

struct Sheet {
    std::vector<uint8_t> px = std::vector<uint8_t>(kHudSheetSide * kHudSheetSide, KEY);
    void Put(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < kHudSheetSide && y < kHudSheetSide) px[y * kHudSheetSide + x] = c;
    }
    void Fill(const Rect16& r, uint8_t c) {
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) Put(x, y, c);
    }
    void Frame(const Rect16& r, uint8_t c) {
        for (int x = r.x; x < r.x + r.width; ++x) Put(x, r.y, c), Put(x, r.y + r.height - 1, c);
        for (int y = r.y; y < r.y + r.height; ++y) Put(r.x, y, c), Put(r.x + r.width - 1, y, c);
    }
    // One character stretched over the rectangle, inside a one-pixel margin.
    void Char(const Rect16& r, char c, uint8_t ink) {
        const GlyphMask* g = FindGlyphMask(c);
        if (!g) return;
        const int w = r.width - 2, h = r.height - 2;
        if (w <= 0 || h <= 0) return;
        // Narrow letters stand centred in a cell five mask columns wide.
        const int columns = GlyphMaskWidth(*g), left = (5 - columns) / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int column = x * 5 / w - left;
                if (column >= 0 && column < columns && g->rows[y * kGlyphMaskRows / h][column] == '#')
                    Put(r.x + 1 + x, r.y + 1 + y, ink);
            }
    }
    // A glyph cell: the character in ink on a dark outline so it reads over any scene.
    void Digit(const Rect16& r, char c, uint8_t ink) {
        Fill(r, KEY);
        Char(r, c, ink);
        auto inkAt = [&](int x, int y) {
            return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height && x < kHudSheetSide &&
                   y < kHudSheetSide && px[y * kHudSheetSide + x] == ink;
        };
        // The outline goes on a copy of the cell's key pixels, so it does not feed itself.
        std::vector<std::pair<int, int>> edge;
        for (int y = r.y; y < r.y + r.height && y < kHudSheetSide; ++y)
            for (int x = r.x; x < r.x + r.width && x < kHudSheetSide; ++x) {
                if (px[y * kHudSheetSide + x] != KEY) continue;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) near = inkAt(x + dx, y + dy);
                if (near) edge.push_back({x, y});
            }
        for (const auto& [x, y] : edge) Put(x, y, OUTLINE);
    }
    // A label in cells of the given height from (x, y), clipped to the rectangle.
    void Label(const Rect16& panel, int x, int y, int cell, const std::string& text, uint8_t ink) {
        const int w = cell * 5 / 7 + 2;
        for (size_t i = 0; i < text.size(); ++i) {
            const Rect16 r = {int16_t(x + int(i) * w), int16_t(y), int16_t(w), int16_t(cell + 2)};
            if (r.x + r.width > panel.x + panel.width - 1 || r.y + r.height > panel.y + panel.height) return;
            Char(r, text[i], ink);
        }
    }
    // A panel with its label at the left of the part it shares with its smaller form.
    void Panel(const Rect16& r, const Rect16& part, uint8_t colour, const std::string& label) {
        Fill(r, colour);
        Frame(r, OUTLINE);
        const int cell = r.height - 4 < 5 ? 5 : r.height - 4 > 9 ? 9 : r.height - 4;
        const Rect16 common = {
            part.x, r.y, int16_t(r.x + r.width < part.x + part.width ? r.x + r.width - part.x : part.width),
            r.height};
        Label(common, common.x + 2, r.y + (r.height - cell - 2) / 2, cell, label, INK);
    }
};

constexpr char kSmallChars[kSmallGlyphs] = {'0', '1', '2', '3', '4', '5', '6',
                                            '7', '8', '9', ':', '-', '+', '.'};
constexpr char kLargeChars[kLargeGlyphs] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'R', 'N'};

void LargeSet(Sheet& s, int res, int yShift, uint8_t ink, int glyphs) {
    const LargeDigitTable& g = kLargeDigits[res];
    for (int i = 0; i < glyphs; ++i)
        s.Digit({g.anX[i], int16_t(g.anY[i] + yShift), g.anWidth[i], g.nHeight}, kLargeChars[i], ink);
}

void SmallRow(Sheet& s, int res, int row, uint8_t ink) {
    const SmallDigitTable& g = kSmallDigits[res];
    for (int i = 0; i < kSmallGlyphs; ++i)
        s.Digit({g.anX[i], g.anRowY[row], g.anWidth[i], g.nHeight}, kSmallChars[i], ink);
}

BmpPicture MainSheet(int res, bool km) {
    Sheet s;
    // The listed large glyphs first: on the wider sheets 'R' and 'N' would lie under the badges,
    // which are painted over them; only the lap number reads these, in digits.
    LargeSet(s, res, 0, LARGE_LISTED, res == 0 ? kLargeGlyphs : 10);
    if (res == 0) {
        LargeSet(s, 0, 134, INK, kLargeGlyphs);
        LargeSet(s, 0, 171, LARGE_SECOND, kLargeGlyphs);
    }
    SmallRow(s, res, SMALL_ROW_NORMAL, INK);
    SmallRow(s, res, SMALL_ROW_MINUS, MINUS_INK);
    if (res != 2) SmallRow(s, res, SMALL_ROW_ALIGNED, ALIGNED_INK);
    const RevSegmentTable& segments = kRevSegmentTable[res];
    for (int i = 0; i < kRevSegments; ++i) {
        const uint8_t c = i < 8 ? SEG_GREEN : i < 10 ? SEG_YELLOW : SEG_RED;
        s.Fill(segments.aSource[i], c);
        s.Frame(segments.aSource[i], OUTLINE);
    }
    auto row = [&](int r) { return HudSpriteRects[r][res]; };
    // The gauge's face shows every segment unlit, the lit ones drawn over it; around them it is clear,
    // so the speed panel under it shows through.
    const Rect16 gauge = row(HUD_ROW_REV_GAUGE);
    s.Fill(gauge, KEY);
    for (int i = 0; i < kRevSegments; ++i) {
        const Rect16& seg = segments.aSource[i];
        const Rect16 at = {int16_t(gauge.x + segments.aOffset[i].x), int16_t(gauge.y + segments.aOffset[i].y),
                           seg.width, seg.height};
        s.Fill(at, GAUGE);
        s.Frame(at, OUTLINE);
    }
    const Rect16 time = row(HUD_ROW_TIME_PANEL);
    s.Fill(time, TIME);
    s.Frame(time, OUTLINE);
    const int timeCell = (time.height - 6) / 2 < 5 ? 5 : (time.height - 6) / 2;
    s.Label(time, time.x + 2, time.y + 1, timeCell, "LAP", INK);
    s.Label(time, time.x + 2, time.y + time.height / 2, timeCell, "BEST", INK);
    // The three-or-four-player panels are parts of the others: one label where both show it.
    const char* unit = km ? "KM/H" : "MPH";
    const uint8_t speed = km ? SPEED_KM : SPEED_MILES;
    s.Panel(row(HUD_ROW_LAP_PANEL), row(HUD_ROW_LAP_PANEL_SMALL), LAP, "LAP");
    s.Panel(row(HUD_ROW_POSITION_PANEL), row(HUD_ROW_POSITION_PANEL_SMALL), POSITION, "POS");
    s.Panel(row(HUD_ROW_SPEED_PANEL), row(HUD_ROW_SPEED_PANEL_SMALL), speed, unit);
    s.Panel(row(HUD_ROW_SPLIT_PANEL), row(HUD_ROW_SPLIT_PANEL), SPLIT, "SPLIT");
    for (int k = 0; k < kHudBadges; ++k) {
        const Rect16 r = row(kHudBadgeRows[k]);
        s.Fill(r, uint8_t(BADGE0 + k));
        s.Frame(r, OUTLINE);
        s.Char(r, char('0' + k), INK);
    }
    return MakeBmpPicture(kHudSheetSide, kHudSheetSide, 8, SheetPalette(),
                          [&](int x, int y) { return uint32_t(s.px[y * kHudSheetSide + x]); });
}

BmpPicture SecondSheet(int res) {
    Sheet s;
    LargeSet(s, res, 0, LARGE_SECOND, kLargeGlyphs);
    if (res != 0) LargeSet(s, res, 106, INK, kLargeGlyphs);
    if (res == 2) SmallRow(s, res, SMALL_ROW_ALIGNED, ALIGNED_INK);
    return MakeBmpPicture(kHudSheetSide, kHudSheetSide, 8, SheetPalette(),
                          [&](int x, int y) { return uint32_t(s.px[y * kHudSheetSide + x]); });
}

} // namespace

BmpPicture SampleHudSheet(int item) {
    if (item >= 0 && item < 6) return MainSheet(item / 2, item % 2 == 0);
    return SecondSheet(item < 6 ? 0 : item > 8 ? 2 : item - 6);
}

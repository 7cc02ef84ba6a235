#include "tools/makedisc/hudwriter.h"

#include <algorithm>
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
    // One character stretched over the rectangle, inside a one-pixel margin. Narrow letters stand
    // centred in a cell five mask columns wide; where the stretch would lose one of their columns
    // they stand at their own width. A cell too low for the mask's seven rows inside the margin takes
    // the margin in: a letter is never drawn without a row of its own.
    void Char(const Rect16& r, char c, uint8_t ink) {
        const GlyphMask* g = FindGlyphMask(c);
        if (!g) return;
        const int w = r.width - 2;
        int h = r.height - 2, top = r.y + 1;
        if (h < kGlyphMaskRows) {
            h = std::min<int>(r.height, kGlyphMaskRows);
            top = r.y + (r.height - h) / 2;
        }
        if (w <= 0 || h <= 0) return;
        const int columns = GlyphMaskWidth(*g), left = (5 - columns) / 2;
        bool stretched = true;
        for (int column = 0; column < columns && stretched; ++column) {
            bool shown = false;
            for (int x = 0; x < w && !shown; ++x) shown = x * 5 / w - left == column;
            stretched = shown;
        }
        const int own = (w - columns) / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int column = stretched ? x * 5 / w - left : x - own;
                if (column >= 0 && column < columns && g->rows[y * kGlyphMaskRows / h][column] == '#')
                    Put(r.x + 1 + x, top + y, ink);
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
    // A label in cells of the given height (at least the mask's rows) from (x, y), each letter's ink
    // one pixel in; a letter whose ink would leave the rectangle, or reach its right edge, is left
    // out with the rest.
    void Label(const Rect16& panel, int x, int y, int cell, const std::string& text, uint8_t ink) {
        cell = std::max(cell, kGlyphMaskRows);
        const int w = cell * 5 / 7 + 2;
        for (size_t i = 0; i < text.size(); ++i) {
            const Rect16 r = {int16_t(x + int(i) * w), int16_t(y), int16_t(w), int16_t(cell + 2)};
            if (r.x + r.width > panel.x + panel.width - 1 || r.y + r.height > panel.y + panel.height + 1)
                return;
            Char(r, text[i], ink);
        }
    }
    // A panel with its label at the left of the part it shares with its smaller form, whole letters
    // even where the panel is lower than they are (their ink then lies on its frame).
    void Panel(const Rect16& r, const Rect16& part, uint8_t colour, const std::string& label) {
        Fill(r, colour);
        Frame(r, OUTLINE);
        const int cell = std::clamp(r.height - 4, kGlyphMaskRows, 9);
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
    // Two labels beside the two times, a row apart; in a panel too low for both inside its frame
    // they move up, the lower one ending over the bottom edge and the upper one on the top edge.
    const int timeCell = std::max(kGlyphMaskRows, (time.height - 6) / 2);
    const int bestY = std::min(time.y + time.height / 2, time.y + time.height - 2 - timeCell);
    s.Label(time, time.x + 2, std::min(time.y + 1, bestY - 1 - timeCell), timeCell, "LAP", INK);
    s.Label(time, time.x + 2, bestY, timeCell, "BEST", INK);
    // The three-or-four-player panels are parts of the others: one label where both show it.
    const char* unit = km ? "KM/H" : "MPH";
    const uint8_t speed = km ? SPEED_KM : SPEED_MILES;
    const Rect16 lap = row(HUD_ROW_LAP_PANEL);
    if (res == 0) {
        // On 320 screens the lap number's small digits cover the panel's left in every layout: the
        // label stands over the lap total, where each leaves room.
        const HudLayout& one = kHudLayouts[HUD_LAYOUT_ONE][0];
        s.Panel(lap, row(HUD_ROW_LAP_PANEL_SMALL), LAP, "");
        s.Label(lap, lap.x + one.LapTotal.x - one.LapPanel.x, lap.y + 1, kGlyphMaskRows, "LAP", INK);
    } else {
        s.Panel(lap, row(HUD_ROW_LAP_PANEL_SMALL), LAP, "LAP");
    }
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

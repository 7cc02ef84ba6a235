// The sheet's look of a page: the button face, every control by its kind in a small bitmap font,
// then the page's own painting; and the picture as PNG. The font has a 5 x 7 glyph in a 6 x 9
// cell for each printable ASCII character; anything else shows as a hollow box.
#include <string>
#include <vector>

#include "platform/ddraw/png.h"
#include "platform/shell/testing.h"

namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// The cell is one column wider than the glyph, so neighbouring letters keep a blank column between
// them. Text positions step by this, not by the glyph width.
constexpr int kAdvance = 6;
constexpr int kTextTop = 1;
constexpr int kGroupCaptionInset = 8;
constexpr COLORREF kShadow = 0x808080;
constexpr COLORREF kHighlight = 0xFFFFFF;
constexpr COLORREF kDark = 0x000000;

// Rows from the top, bit 4 the leftmost column.
constexpr uint8_t kFont[95][kGlyphHeight] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, //
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}, // !
    {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}, // "
    {0x0A, 0x1F, 0x0A, 0x0A, 0x1F, 0x0A, 0x00}, // #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, // $
    {0x19, 0x19, 0x02, 0x04, 0x08, 0x13, 0x13}, // %
    {0x08, 0x14, 0x14, 0x08, 0x15, 0x12, 0x0D}, // &
    {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}, // quote
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, // (
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}, // )
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, // *
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}, // +
    {0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x08}, // ,
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}, // -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}, // .
    {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}, // /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, // 1
    {0x0E, 0x11, 0x01, 0x06, 0x08, 0x10, 0x1F}, // 2
    {0x1F, 0x01, 0x02, 0x06, 0x01, 0x11, 0x0E}, // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, // 9
    {0x00, 0x00, 0x04, 0x00, 0x00, 0x04, 0x00}, // :
    {0x00, 0x00, 0x04, 0x00, 0x04, 0x04, 0x08}, // ;
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, // <
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}, // =
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, // >
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}, // ?
    {0x0E, 0x11, 0x17, 0x15, 0x17, 0x10, 0x0E}, // @
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, // C
    {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}, // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, // M
    {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}, // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, // X
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}, // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, // Z
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}, // [
    {0x10, 0x10, 0x08, 0x04, 0x02, 0x01, 0x01}, // backslash
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}, // ]
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, // ^
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}, // _
    {0x08, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}, // `
    {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}, // a
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}, // b
    {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}, // c
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}, // d
    {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}, // e
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}, // f
    {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E}, // g
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}, // h
    {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}, // i
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}, // j
    {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}, // k
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, // l
    {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}, // m
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}, // n
    {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}, // o
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}, // p
    {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01}, // q
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}, // r
    {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}, // s
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}, // t
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}, // u
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}, // v
    {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A}, // w
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}, // x
    {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E}, // y
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, // z
    {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02}, // {
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, // |
    {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08}, // }
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00}, // ~
};

// A view of a pixel buffer it does not own: rows run from the top with no padding between them.
// Copying a Canvas copies the pointer, so a copy paints into the same pixels.
struct Canvas {
    COLORREF* pixels;
    int width, height;
    // Points outside the picture are dropped here, so the callers may compute shapes that hang
    // over an edge without checking them first. The index is formed in size_t, after the signs
    // have been tested.
    void Put(int x, int y, COLORREF c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = c;
    }
    // Right and bottom are exclusive, as usual for a RECT, and an empty or inverted rectangle
    // paints nothing. The lines below exclude their end point in the same way.
    void Fill(const RECT& r, COLORREF c) {
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) Put(x, y, c);
    }
    void HLine(int x0, int x1, int y, COLORREF c) {
        for (int x = x0; x < x1; ++x) Put(x, y, c);
    }
    void VLine(int x, int y0, int y1, COLORREF c) {
        for (int y = y0; y < y1; ++y) Put(x, y, c);
    }
    // Raised (highlight top-left) or sunken (shadow top-left) edges inside r.
    void Edge(const RECT& r, bool raised) {
        // The lines in b are drawn last and therefore own the top-right and bottom-left corners;
        // swapping the order would change those two pixels.
        COLORREF a = raised ? kHighlight : kShadow, b = raised ? kShadow : kHighlight;
        HLine(r.left, r.right, r.top, a);
        VLine(r.left, r.top, r.bottom, a);
        HLine(r.left, r.right, r.bottom - 1, b);
        VLine(r.right - 1, r.top, r.bottom, b);
    }
};

// One code point of UTF-8 text; a broken sequence counts as one unknown character a byte.
uint32_t NextCharacter(const std::string& s, size_t& i) {
    // The caller must make sure that i is below s.size(). At least one byte is consumed, so loops
    // over a text come to an end. The cast matters where char is signed: a lead byte would be
    // negative and fail the comparisons that follow.
    unsigned char c = static_cast<unsigned char>(s[i++]);
    // The lead byte tells how many continuation bytes follow. A stray continuation byte (0x80 to
    // 0xBF) gets 0 and is returned as its own value, which lies outside the font and so shows as a
    // box.
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes. For C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives 0xE9.
    uint32_t cp = more ? c & (0x3F >> more) : c;
    for (int k = 0; k < more; ++k) {
        // The byte that breaks the sequence is left unread and starts the next character: C3 41
        // gives one box and then an A.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = cp << 6 | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

// Counts characters, not bytes, in step with the way DrawText advances. The blank column after the
// last glyph is included, so "AB" measures 12 although its glyphs end after 11.
int TextWidth(const std::string& s) {
    int n = 0;
    for (size_t i = 0; i < s.size();) NextCharacter(s, i), ++n;
    return n * kAdvance;
}

// Text from (x, y), clipped to the clip rectangle.
void DrawText(Canvas& canvas, const std::string& s, int x, int y, const RECT& clip, COLORREF colour) {
    // The copy still writes to the caller's pixels. The clip rectangle is applied in put, and Put
    // adds the bounds of the picture itself.
    Canvas clipped = canvas;
    auto put = [&](int px, int py) {
        if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom)
            clipped.Put(px, py, colour);
    };
    // NextCharacter moves i by the bytes it reads while x moves by one cell, so a character of
    // several bytes still takes a single cell.
    for (size_t i = 0; i < s.size(); x += kAdvance) {
        uint32_t c = NextCharacter(s, i);
        // These bounds are also the bounds of kFont: 0x20 to 0x7E are its 95 rows. Widening the
        // range without adding glyphs would read past the table.
        if (c >= 0x20 && c < 0x7F) {
            // Column 0 is read from bit 4 and column 4 from bit 0. A row of 0x04 is shifted by 4 -
            // 2 at column 2 and sets just that middle pixel.
            for (int row = 0; row < kGlyphHeight; ++row)
                for (int col = 0; col < kGlyphWidth; ++col)
                    if (kFont[c - 0x20][row] >> (kGlyphWidth - 1 - col) & 1) put(x + col, y + row);
        } else {
            for (int col = 0; col < kGlyphWidth; ++col) put(x + col, y), put(x + col, y + kGlyphHeight - 1);
            for (int row = 0; row < kGlyphHeight; ++row) put(x, y + row), put(x + kGlyphWidth - 1, y + row);
        }
    }
}

void DrawScrollBar(Canvas& canvas, HWND bar, const RECT& r) {
    canvas.Fill(r, 0xE0E0E0);
    // The height also serves as the width of both end buttons and of the thumb, which makes all
    // three square.
    int h = r.bottom - r.top, w = r.right - r.left;
    RECT left{r.left, r.top, r.left + h, r.bottom}, right{r.right - h, r.top, r.right, r.bottom};
    canvas.Fill(left, GetSysColor(COLOR_BTNFACE));
    canvas.Edge(left, true);
    canvas.Fill(right, GetSysColor(COLOR_BTNFACE));
    canvas.Edge(right, true);
    int minimum = 0, maximum = 0;
    GetScrollRange(bar, SB_CTL, &minimum, &maximum);
    // The track is the distance the thumb's left edge can travel: the width less two buttons and
    // the thumb. A bar of 100 by 16 has 52; position 50 in a range of 0 to 100 gives at = 26, so
    // the thumb covers 42 to 58 from the left.
    int track = w - 3 * h;
    // A bar too short for two buttons and a thumb shows its buttons without a thumb.
    if (track < 0) return;
    // An empty range puts the thumb against the left button and avoids dividing by zero.
    int at = maximum > minimum ? (GetScrollPos(bar, SB_CTL) - minimum) * track / (maximum - minimum) : 0;
    RECT thumb{r.left + h + at, r.top, r.left + 2 * h + at, r.bottom};
    canvas.Fill(thumb, GetSysColor(COLOR_BTNFACE));
    canvas.Edge(thumb, true);
}

constexpr int kListFieldHeight = 19;
// An odd size leaves a true middle pixel, which DrawRadio uses as the centre of its circle.
constexpr int kCheckSize = 13;
constexpr int kCheckTextGap = 4;

// A closed drop-down list: its field with the selected item, and the arrow button at its right.
void DrawList(Canvas& canvas, HWND list, const RECT& r, COLORREF ink) {
    // A combo box's rectangle can include the room for its dropped list, so at most the top 19
    // pixels are painted as the field. A lower control keeps its own height.
    int h = r.bottom - r.top < kListFieldHeight ? r.bottom - r.top : kListFieldHeight;
    RECT field{r.left, r.top, r.right, r.top + h};
    // The ink doubles as the enabled flag: DrawControl passes the button text colour for an
    // enabled control and the grey one otherwise. Passing another ink here would turn the field to
    // the disabled look.
    canvas.Fill(field,
                ink == GetSysColor(COLOR_BTNTEXT) ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
    canvas.Edge(field, false);
    // Two pixels are left free around the button so that the field's sunken edge stays visible. At
    // the full height of 19 the button is 15 by 15.
    RECT arrow{field.right - h + 2, field.top + 2, field.right - 2, field.bottom - 2};
    canvas.Fill(arrow, GetSysColor(COLOR_BTNFACE));
    canvas.Edge(arrow, true);
    int cx = (arrow.left + arrow.right) / 2, cy = (arrow.top + arrow.bottom) / 2 - 1;
    // Three rows of 7, 5 and 3 pixels, centred on cx, form a triangle pointing down.
    for (int row = 0; row < 3; ++row) canvas.HLine(cx - 3 + row, cx + 4 - row, cy + row, ink);
    LRESULT at = SendMessageA(list, CB_GETCURSEL, 0, 0);
    LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, WPARAM(at), 0);
    // With no selection CB_GETCURSEL answers CB_ERR, which is negative. The field and its arrow
    // are already painted by then, so the list simply shows empty.
    if (at < 0 || length < 0) return;
    // CB_GETLBTEXT writes a terminating null as well, hence the extra byte; the resize afterwards
    // takes it off again.
    std::string text(size_t(length) + 1, '\0');
    SendMessageA(list, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(length));
    // The clip ends at the arrow button, so a long item is cut there instead of running over it.
    RECT clip{field.left + 2, field.top + 2, arrow.left, field.bottom - 2};
    DrawText(canvas, text, field.left + 4, field.top + (h - kGlyphHeight) / 2, clip, ink);
}

// A check box: the sunken white square, its mark when checked, and the text beside it.
void DrawCheckBox(Canvas& canvas, HWND box, const RECT& r, const std::string& s, COLORREF ink) {
    // Centres the square in the control's height: a control 17 high leaves 2 pixels above it and 2
    // below.
    int top = r.top + (r.bottom - r.top - kCheckSize) / 2;
    RECT square{r.left, top, r.left + kCheckSize, top + kCheckSize};
    canvas.Fill(square, GetSysColor(COLOR_WINDOW));
    canvas.Edge(square, false);
    if (SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED)
        for (int i = 0; i < 7; ++i) {
            // A tick: down to the right for three pixels, then up.
            int x = square.left + 3 + i, y = i < 3 ? square.top + 6 + i : square.top + 8 - (i - 2);
            // Two pixels are set in each of the seven columns. Their tops lie 6, 7, 8, 7, 6, 5 and
            // 4 below the square's top, which gives the short stroke down and the long one up.
            canvas.VLine(x, y, y + 2, ink);
        }
    DrawText(canvas, s, square.right + kCheckTextGap, r.top + (r.bottom - r.top - kGlyphHeight) / 2, r, ink);
}

// A radio button: the sunken white circle, its dot when checked, and the text beside it.
void DrawRadio(Canvas& canvas, HWND button, const RECT& r, const std::string& s, COLORREF ink) {
    int top = r.top + (r.bottom - r.top - kCheckSize) / 2;
    const int c = kCheckSize / 2;
    for (int y = 0; y < kCheckSize; ++y)
        for (int x = 0; x < kCheckSize; ++x) {
            // Squared distance from the centre pixel, so no roots are needed. With c = 6, values
            // up to 36 belong to the disc, those above 25 form its rim, and those up to 4 the dot.
            // Pixel (12, 6) has 36 and is rim; (8, 6) has 4 and is dot.
            int d = (x - c) * (x - c) + (y - c) * (y - c);
            // The corners outside the circle are left alone, so the page's face shows through
            // them.
            if (d > c * c) continue;
            canvas.Put(r.left + x, top + y, d > (c - 1) * (c - 1) ? kShadow : GetSysColor(COLOR_WINDOW));
            // The dot is put after the white face because it replaces pixels just painted there.
            if (d <= 4 && SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED)
                canvas.Put(r.left + x, top + y, ink);
        }
    DrawText(canvas, s, r.left + kCheckSize + kCheckTextGap, r.top + (r.bottom - r.top - kGlyphHeight) / 2, r,
             ink);
}

// A one-line edit field: sunken white (face-coloured when disabled), its text from the left.
void DrawEdit(Canvas& canvas, const RECT& r, const std::string& s, COLORREF ink) {
    // The background follows the ink by the same rule as in DrawList, so both kinds of field turn
    // to the face colour together when disabled.
    canvas.Fill(r,
                ink == GetSysColor(COLOR_BTNTEXT) ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
    canvas.Edge(r, false);
    RECT clip{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    DrawText(canvas, s, r.left + 3, r.top + (r.bottom - r.top - kGlyphHeight) / 2, clip, ink);
}

// A trackbar: a sunken channel across the middle, a tick per step, the raised thumb at the position.
void DrawTrackbar(Canvas& canvas, HWND bar, const RECT& r, COLORREF ink) {
    constexpr int kThumbWidth = 10;
    const int minimum = int(SendMessageA(bar, TBM_GETRANGEMIN, 0, 0));
    const int maximum = int(SendMessageA(bar, TBM_GETRANGEMAX, 0, 0));
    const int at = int(SendMessageA(bar, TBM_GETPOS, 0, 0));
    // The span is the travel of the thumb's centre, which stays one thumb width away from either
    // end of the control.
    const int mid = (r.top + r.bottom) / 2, span = r.right - r.left - 2 * kThumbWidth;
    // A control no wider than two thumbs is left unpainted, which also keeps the scaling below
    // from running backwards.
    if (span <= 0) return;
    RECT channel{r.left + kThumbWidth / 2, mid - 2, r.right - kThumbWidth / 2, mid + 2};
    canvas.Fill(channel, GetSysColor(COLOR_WINDOW));
    canvas.Edge(channel, false);
    auto xOf = [&](int v) {
        // Maps a value to the x of its tick and of the thumb's centre. In a control 120 wide at x
        // = 0 with a range of 0 to 10, the span is 100 and value 5 lands at 10 + 50 = 60. An empty
        // range maps to the left end.
        return r.left + kThumbWidth + (maximum > minimum ? (v - minimum) * span / (maximum - minimum) : 0);
    };
    // The second condition does not change during the loop: a range wider than 100 gets no ticks
    // at all, since they would run together.
    for (int v = minimum; v <= maximum && maximum - minimum <= 100; ++v)
        canvas.VLine(xOf(v), r.bottom - 4, r.bottom - 1, ink);
    // The thumb stops one row above the ticks, so the tick under it stays visible.
    RECT thumb{xOf(at) - kThumbWidth / 2, r.top + 2, xOf(at) + kThumbWidth / 2, r.bottom - 5};
    canvas.Fill(thumb, GetSysColor(COLOR_BTNFACE));
    canvas.Edge(thumb, true);
}

// The parent draws the button on a context of its own window.
void DrawOwnerButton(HWND page, HWND button, const RECT& r) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(button));
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ShellButtonPressed(button) ? ODS_SELECTED : 0;
    item.hwndItem = button;
    item.hDC = GetDC(page);
    item.rcItem = RECT{0, 0, r.right - r.left, r.bottom - r.top};
    // The message is handled before SendMessageA returns, so the item can live on the stack and
    // its context can be released straight afterwards.
    SendMessageA(page, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    ReleaseDC(page, item.hDC);
}

void DrawControl(Canvas& canvas, HWND page, HWND control, const std::string& kind) {
    RECT r{};
    GetWindowRect(control, &r);
    // GetWindowRect answers in screen coordinates while the canvas uses the page's client area.
    // Converting one corner and shifting the whole rectangle keeps its size: a control at (130,
    // 90) on a page whose client area starts at (100, 50) is shifted by (-100, -50) to (30, 40).
    POINT at{r.left, r.top};
    ScreenToClient(page, &at);
    OffsetRect(&r, at.x - r.left, at.y - r.top);
    char text[1024];
    GetWindowTextA(control, text, sizeof text);
    std::string s = text;
    // The helpers for lists and edit fields also read this colour as the sign of an enabled
    // control.
    COLORREF ink = IsWindowEnabled(control) ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
    if (kind == "static") {
        DrawText(canvas, s, r.left, r.top + kTextTop, r, ink);
    } else if (kind == "static right") {
        // A text wider than its control keeps its start, as the control cuts its end.
        int x = r.right - TextWidth(s);
        DrawText(canvas, s, x < r.left ? r.left : x, r.top + kTextTop, r, ink);
    } else if (kind == "groupbox") {
        // An etched frame through the middle of the caption's line.
        RECT frame{r.left, r.top + kGlyphHeight / 2 + 1, r.right, r.bottom};
        // Two edges one pixel apart make the groove: a shadow line and a highlight line lie side
        // by side along all four sides.
        RECT inner{frame.left + 1, frame.top + 1, frame.right, frame.bottom};
        canvas.Edge(inner, true);
        RECT outer{frame.left, frame.top, frame.right - 1, frame.bottom - 1};
        canvas.Edge(outer, false);
        if (!s.empty()) {
            int x = r.left + kGroupCaptionInset;
            // Clears the part of the frame behind the caption, with a small margin on both sides.
            // It has to come after the two edges and before the text, or the frame would cross the
            // letters or the letters would be wiped.
            RECT under{x - 2, r.top, x + TextWidth(s) + 1, r.top + kGlyphHeight + 2};
            canvas.Fill(under, GetSysColor(COLOR_BTNFACE));
            DrawText(canvas, s, x, r.top + 1, r, ink);
        }
    } else if (kind == "picture") {
        // The page draws its picture itself.
    } else if (kind == "scrollbar") {
        DrawScrollBar(canvas, control, r);
    } else if (kind == "combobox") {
        DrawList(canvas, control, r, ink);
    } else if (kind == "checkbox") {
        DrawCheckBox(canvas, control, r, s, ink);
    } else if (kind == "radio") {
        DrawRadio(canvas, control, r, s, ink);
    } else if (kind == "edit") {
        DrawEdit(canvas, r, s, ink);
    } else if (kind == "trackbar") {
        DrawTrackbar(canvas, control, r, ink);
    } else if (kind == "ownerdraw") {
        DrawOwnerButton(page, control, r);
    } else {
        // Any other kind is drawn as a push button with its text centred. A text wider than the
        // button starts left of it, so the clip cuts both ends.
        canvas.Edge(r, true);
        DrawText(canvas, s, r.left + (r.right - r.left - TextWidth(s)) / 2,
                 r.top + (r.bottom - r.top - kGlyphHeight) / 2, r, ink);
    }
}

} // namespace

// Paints into the window's own picture, which stays with the platform and is not freed here.
// Controls are painted in the order they were made, so a later one covers an earlier one where
// they overlap.
int ShellPaintPage(HWND page) {
    int width = 0, height = 0;
    COLORREF* pixels = PlatformWindowPicture(page, &width, &height);
    if (!pixels) return 0;
    Canvas canvas{pixels, width, height};
    canvas.Fill(RECT{0, 0, width, height}, GetSysColor(COLOR_BTNFACE));
    for (int i = 0; i < ShellControlCount(page); ++i) {
        // DrawControl takes the kind as a std::string, which cannot be built from null. If nothing
        // is filled in, the empty kind is drawn as a push button.
        const char* kind = "";
        HWND control = ShellControlAt(page, i, &kind);
        DrawControl(canvas, page, control, kind);
    }
    // Sent last so that the page's own painting lies over the controls; DrawControl leaves the
    // area of a "picture" control to it.
    SendMessageA(page, WM_PAINT, 0, 0);
    return 1;
}

// Saves the picture as it stands and paints nothing, so ShellPaintPage has to run first for a
// current view of the page.
int ShellWritePagePicture(HWND page, const char* path) {
    int width = 0, height = 0;
    const COLORREF* pixels = PlatformWindowPicture(page, &width, &height);
    if (!pixels || !path) return 0;
    // Three bytes a pixel with no row padding, so 640 by 480 takes 921600 bytes.
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        // A COLORREF keeps red in its lowest byte, so its bytes are taken apart by channel:
        // 0x0000FF is written as FF 00 00.
        rgb[i * 3] = GetRValue(pixels[i]);
        rgb[i * 3 + 1] = GetGValue(pixels[i]);
        rgb[i * 3 + 2] = GetBValue(pixels[i]);
    }
    return WritePngFile(path, rgb.data(), width, height);
}

#include "tools/makedisc/panelpictures.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBoard = 0x1E5A3C; // green of a circuit board
constexpr uint32_t kChip = 0x202020;
constexpr uint32_t kGold = 0xD8A020;

// The board logo: a green card with gold contacts along its foot and a black chip, white around
// it and in the window cut through the board, so that a keyed drawing has both kinds of pixel.
BmpPicture BoardLogo() {
    constexpr int w = 60, h = 44;
    return MakeBmpPicture(w, h, 24, {}, [](int x, int y) -> uint32_t {
        bool board = x >= 4 && x < 56 && y >= 6 && y < 34;
        bool contacts = y >= 34 && y < 39 && x >= 12 && x < 48 && (x - 12) % 4 < 2;
        bool window = x >= 40 && x < 50 && y >= 12 && y < 20;
        bool chip = x >= 12 && x < 30 && y >= 12 && y < 28;
        if (contacts) return kGold;
        if (!board || window) return kWhite;
        return chip ? kChip : kBoard;
    });
}

// The screen-control buttons: a steel-blue face with bevelled corners and a white sign, light grey
// (the key) around it; pressed, the face is darker, the bevel turned over and the sign one pixel
// down and to the right.
constexpr int kButtonSize = 40;
enum class Sign { Up, Down, Left, Right, Reset };

// An arrow pointing up, in the picture's own coordinates.
bool UpArrow(int x, int y) {
    bool head = y >= 10 && y < 20 && x >= 20 - (y - 10) - 1 && x <= 20 + (y - 10);
    bool stem = y >= 20 && y < 30 && x >= 17 && x < 24;
    return head || stem;
}

bool SignAt(Sign sign, int x, int y) {
    constexpr int last = kButtonSize - 1;
    switch (sign) {
    case Sign::Up:
        return UpArrow(x, y);
    case Sign::Down:
        return UpArrow(x, last - y);
    case Sign::Left:
        return UpArrow(y, x);
    case Sign::Right:
        return UpArrow(y, last - x);
    case Sign::Reset: {
        int dx = x - 20, dy = y - 20, r2 = dx * dx + dy * dy;
        return r2 >= 36 && r2 < 100;
    }
    }
    return false;
}

BmpPicture Button(Sign sign, bool pressed) {
    return MakeBmpPicture(kButtonSize, kButtonSize, 24, {}, [=](int x, int y) -> uint32_t {
        constexpr int lo = 2, hi = kButtonSize - 3;
        bool inside = x >= lo && x <= hi && y >= lo && y <= hi;
        int cx = x < kButtonSize / 2 ? x - lo : hi - x, cy = y < kButtonSize / 2 ? y - lo : hi - y;
        if (!inside || cx + cy < 3) return kPanelButtonKey;
        const uint32_t light = 0x8CB4DC, dark = 0x1E3C5A;
        if (hi - x <= 1 || hi - y <= 1) return pressed ? light : dark;
        if (x - lo <= 1 || y - lo <= 1) return pressed ? dark : light;
        int shift = pressed ? 1 : 0;
        if (SignAt(sign, x - shift, y - shift)) return 0xFFFFFF;
        return pressed ? 0x285A8C : 0x3C78B4;
    });
}

template <Sign S, bool Pressed> BmpPicture ButtonPicture() {
    return Button(S, Pressed);
}

// A monitor with a magnifier, on light grey.
BmpPicture DesktopSign() {
    return MakeBmpPicture(32, 32, 24, {}, [](int x, int y) -> uint32_t {
        bool bezel = x >= 2 && x < 26 && y >= 3 && y < 21;
        bool screen = x >= 4 && x < 24 && y >= 5 && y < 19;
        bool foot = y >= 21 && y < 25 && x >= 11 && x < 17;
        int dx = x - 22, dy = y - 18, r2 = dx * dx + dy * dy;
        bool lens = r2 >= 9 && r2 < 25;
        bool handle = x >= 25 && x < 30 && y >= 21 && y < 30 && x - y >= 3 && x - y <= 5;
        if (lens || handle) return 0x000000;
        if (screen) return 0x3C78B4;
        if (bezel || foot) return 0x606060;
        return kPanelButtonKey;
    });
}

// A desktop: a background that changes across and down (so a stretch shows which pixel went
// where), icons down the left, a window and a grey task bar.
BmpPicture Desktop() {
    return MakeBmpPicture(kPanelDesktopWidth, kPanelDesktopHeight, 24, {}, [](int x, int y) -> uint32_t {
        if (y >= kPanelDesktopHeight - 5) return x < 10 ? 0xE0E0E0 : 0xC0C0C0;
        if (x >= 3 && x < 9 && y >= 3 && y < 33 && (y - 3) % 10 < 6) return 0xFFFF60;
        if (x >= 24 && x < 56 && y >= 10 && y < 34) return y < 14 ? 0x000080 : 0xFFFFFF;
        return uint32_t(0x00 << 16 | (0x60 + y) << 8 | (0x80 + 2 * x));
    });
}

// The monitor: a grey bezel around a screen of pure red the preview fills, on a stand; the
// picture's surroundings are red too.
BmpPicture Monitor() {
    constexpr int w = kPanelDesktopWidth + 2 * kPanelMonitorInset,
                  h = kPanelDesktopHeight + 2 * kPanelMonitorInset + 10;
    return MakeBmpPicture(w, h, 24, {}, [](int x, int y) -> uint32_t {
        constexpr uint32_t red = 0xFF0000;
        const int bezelBottom = kPanelDesktopHeight + 2 * kPanelMonitorInset;
        bool screen = x >= kPanelMonitorInset && x < kPanelMonitorInset + kPanelDesktopWidth &&
                      y >= kPanelMonitorInset && y < kPanelMonitorInset + kPanelDesktopHeight;
        if (screen) return red;
        if (y < bezelBottom)
            return x == 0 || y == 0 ? 0xE0E0E0 : (x == w - 1 || y == bezelBottom - 1 ? 0x404040 : 0xA0A0A0);
        bool neck = y < bezelBottom + 6 && x >= w / 2 - 6 && x < w / 2 + 6;
        bool base = y >= bezelBottom + 6 && x >= w / 2 - 18 && x < w / 2 + 18;
        return neck || base ? 0x808080 : red;
    });
}

// An arrow pointing right, yellow with a dark edge, on black.
BmpPicture Arrow() {
    return MakeBmpPicture(32, 32, 24, {}, [](int x, int y) -> uint32_t {
        bool shaft = x >= 3 && x < 18 && y >= 12 && y < 20;
        bool head = x >= 18 && x < 29 && y - 16 <= 29 - x && 16 - y <= 29 - x;
        if (!shaft && !head) return 0x000000;
        bool edge = y == 12 || y == 19 || x == 3 || (head && (y - 16 == 29 - x || 16 - y == 29 - x));
        return edge ? 0x806000 : 0xFFD020;
    });
}

} // namespace

const std::vector<PanelPictureRow>& PanelPictures() {
    static const std::vector<PanelPictureRow> rows = {
        {kPanelLogoBitmap, BoardLogo},
        {kPanelUpPressed, ButtonPicture<Sign::Up, true>},
        {kPanelUpReleased, ButtonPicture<Sign::Up, false>},
        {kPanelDownPressed, ButtonPicture<Sign::Down, true>},
        {kPanelDownReleased, ButtonPicture<Sign::Down, false>},
        {kPanelResetPressed, ButtonPicture<Sign::Reset, true>},
        {kPanelResetReleased, ButtonPicture<Sign::Reset, false>},
        {kPanelRightPressed, ButtonPicture<Sign::Right, true>},
        {kPanelRightReleased, ButtonPicture<Sign::Right, false>},
        {kPanelLeftPressed, ButtonPicture<Sign::Left, true>},
        {kPanelLeftReleased, ButtonPicture<Sign::Left, false>},
        {kPanelDesktopSign, DesktopSign},
        {kPanelDesktopBitmap, Desktop},
        {kPanelMonitorBitmap, Monitor},
        {kPanelArrowBitmap, Arrow},
    };
    return rows;
}

BmpPicture PanelPicture(int id) {
    for (const PanelPictureRow& row : PanelPictures())
        if (row.id == id) return row.make();
    return {};
}

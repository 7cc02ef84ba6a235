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

} // namespace

const std::vector<PanelPictureRow>& PanelPictures() {
    static const std::vector<PanelPictureRow> rows = {
        {kPanelLogoBitmap, BoardLogo},
    };
    return rows;
}

BmpPicture PanelPicture(int id) {
    for (const PanelPictureRow& row : PanelPictures())
        if (row.id == id) return row.make();
    return {};
}

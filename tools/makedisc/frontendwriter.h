// The front-end pack DATA\FRONTEND.BFP: 69 items in the order the front end reads them. Every item
// shows which it is, since the reader never compares names: each icon is filled with a colour of its
// own number inside an outline of its own, its lit half in another colour, with a pictogram of
// what it chooses over the middle of the fill; the arrows sit at their
// places in bank B; each roll overlay carries its frame number as a row of marks; each badge fills
// its rectangle in the car's colour. The scheme pictures are dark gradients over 16 colours of
// the scheme's palette, and each scheme's blend table is computed from that palette here.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/fontwriter.h"
#include "tools/makedisc/palwriter.h"

constexpr int kFrontEndItems = 69;

// Colours of the sample pictures.
constexpr uint8_t kIconUnlitBase = 0;     // unlit fill of icon n: n
constexpr uint8_t kIconLitBase = 64;      // lit fill: 64 + n
constexpr uint8_t kIconOutlineBase = 192; // outline: 192 + n
// The pictograms' inks: light ones on the dark unlit fills, dark ones on the light fills.
constexpr uint8_t kIconInkLight = 58, kIconInkLightTint = 110, kIconInkDark = 3, kIconInkDarkTint = 200,
                  kIconInkDarkOther = 186;
constexpr uint8_t kArrowLeftLit = 230, kArrowLeftDim = 231, kArrowRightLit = 232, kArrowRightDim = 233;
constexpr uint8_t kArrowUp = 234, kArrowDown = 235;
constexpr uint8_t kRollBorder = 240, kRollMark = 241;
constexpr uint8_t kSpriteBase = 100; // sprite of kind k: 100 + k
constexpr uint8_t kBadgeBase = 160;  // badge of car c: 160 + c
constexpr uint8_t kMarkerColour = 245;
constexpr uint8_t kCursorColour = 40;
constexpr uint8_t kFontEdge = 2; // font pixels just outside the strokes; the strokes are 1

// The roll overlay of frame k (0-13, item ROLL<k+1>): k + 1 marks of 10x10 from (10, 462), 14 apart.
constexpr int kRollMarkX = 10, kRollMarkY = 462, kRollMarkSize = 10, kRollMarkStep = 14;

// The scheme pictures, in the scheme palettes' dark ramps: the base over 192..207 left to right,
// page A over 208..223 along the diagonal, page B over 176..191 top to bottom.
uint8_t SchemeBasePixel(int x, int y);
uint8_t SchemePageAPixel(int x, int y);
uint8_t SchemePageBPixel(int x, int y);

// The blend table of a palette: for each pair (i, j) the entry nearest the weighted mix of P[i] over
// P[j], the first on a tie; 65536 bytes, row i.
std::vector<uint8_t> ComputeBlendTable(const std::array<PalColour, 256>& palette);

// The badge rectangles (x, y, width, height) of cars 0-9 in the badge picture.
extern const std::array<std::array<int16_t, 4>, 10> kSampleBadgeRects;

// A front-end font: the sample font of the given cell with the pixels around its strokes marked.
FontSpec FrontEndFont(int cell);

enum FrontEndPackFault {
    FRONTEND_PACK_SOUND = 0,
    FRONTEND_PACK_SMALL_BANK,  // icon bank A 266 pixels wide
    FRONTEND_PACK_SHORT_TABLE, // the first scheme's blend table 65535 bytes
    FRONTEND_PACK_SHORT,       // the last item left out
};
std::vector<BfpItem> FrontEndPackItems(FrontEndPackFault fault = FRONTEND_PACK_SOUND);

int WriteFrontEndPack(const std::string& root);

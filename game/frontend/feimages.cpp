/*
 * Loads the front end's pictures from the open pack into system-memory surfaces, then draws and
 * erases rectangles of them on one shared target. Pictures are read in pack order and the pack
 * only moves forward, so LoadFrontEndImages needs a freshly opened pack and LoadSchemeImages needs
 * the items in between already read. The drawing functions take a source rectangle from a table or
 * from layout arithmetic and pass it to DrawPicture or CopyPixels, while the erasing functions
 * copy the same area back from pBackdrop. ResetFrontEndImages only drops the pointers, so releases
 * must come before it; the scheme number outlives both.
 */
#include "game/frontend/feimages.h"

#include <cstdio>
#include <initializer_list>

#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/display/pictures.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/display/vgapalette.h"
#include "game/frontend/blend.h"
#include "game/frontend/fepack.h"
#include "game/frontend/pixels.h"
#include "platform/extensions.h"

namespace {

// The pictures in the front end's heap, the surface they are drawn on, the icons' marker.
struct ImagesState {
    FrontEndImages images{};
    SurfaceRecord* target = nullptr;
    int32_t marker = 0;
};
// The heap's pictures beside the colour scheme chosen at a start, which is kept while the heap is made
// again.
struct ImagesModule {
    ImagesState heap{};
    int32_t scheme = 0;
};
ImagesModule s;

const char* const kSchemeNames[kColourSchemes] = {"ORLA",  "DELAUNE", "KESTA",   "HALDE",
                                                  "ROVEL", "TAKARI",  "CORVIAS", "VANTA"};
const char* const kSchemePalettes[kColourSchemes] = {
    "FE\\IMAGES\\ORLA.PAL",  "FE\\IMAGES\\DELAUNE.PAL", "FE\\IMAGES\\KESTA.PAL",   "FE\\IMAGES\\HALDE.PAL",
    "FE\\IMAGES\\ROVEL.PAL", "FE\\IMAGES\\TAKARI.PAL",  "FE\\IMAGES\\CORVIAS.PAL", "FE\\IMAGES\\VANTA.PAL"};

// Where each car's badge lies in the badge picture, as x, y, width and height, indexed by car
// number.
constexpr Rect16 kBadgeRects[kCarBadges] = {
    {69, 0, 28, 23}, {43, 47, 39, 15}, {41, 23, 24, 24}, {0, 51, 43, 11},  {82, 48, 33, 14},
    {42, 0, 27, 19}, {16, 1, 26, 25},  {17, 26, 18, 25}, {65, 24, 30, 23}, {0, 0, 16, 43},
};

// The smallest pictures the drawing reads from, by kind of item.
constexpr int32_t kIconBankWidth = 267, kIconBankHeight = 456;
// The far edges of kBadgeRects: 82 + 33 = 115 across and 48 + 14 = 62 down. ReadPicture checks the
// badge picture against these two numbers, so a moved or enlarged badge rectangle needs them
// raised to match.
constexpr int32_t kBadgesWidth = 115, kBadgesHeight = 62;
constexpr int32_t kScreenWidth = 640, kScreenHeight = 480;
constexpr int32_t kSpriteSide = 16;
constexpr int32_t kMarkerWidth = 88, kMarkerHeight = 56;
constexpr int32_t kIconWidth = 88, kIconHeight = 56;
constexpr uint8_t kPaletteFlags = 0x44;
constexpr int32_t kBlackEntry = 155;

// The next item as a picture of at least this size in a new system-memory surface; a damaged or
// smaller picture is fatal; null when the surface cannot be made.
SurfaceRecord* ReadPicture(int32_t width, int32_t height) {
    uint32_t size = 0;
    const void* item = NextFrontEndItem(&size);
    BmpInfo info;
    // The item was already counted when it was read, so the refusal names this picture.
    // RefuseFrontEndItem does not return, which is why info can be used below without another
    // test.
    if (!ReadBmpInfo(item, size, &info) || info.nBits == 24) RefuseFrontEndItem("a damaged picture");
    if (info.nWidth < width || info.nHeight < height) RefuseFrontEndItem("a picture too small");
    return LoadSurfaceFromBmp(nullptr, item, size, BMP_CREATE_SYSTEM);
}

// The pointer is nulled even when the release fails, so a second call finds nothing and answers 1.
// A null record counts as success, which lets the release functions run after a load that stopped
// halfway.
int32_t Release(SurfaceRecord*& record) {
    if (!record) return 1;
    const int32_t ok = ReleaseSurface(record);
    record = nullptr;
    return ok ? 1 : 0;
}

// Looked up at each draw, so a change through SetImageTarget takes effect at once. Null when no
// target is set and there is no display state.
SurfaceRecord* Target() {
    if (s.heap.target) return s.heap.target;
    return gpDisplayState ? &gpDisplayState->Back : nullptr;
}

// Blended through the front end's table while blending is on and a table is loaded, else keyed.
void DrawPicture(SurfaceRecord* source, const Rect16& rect, int32_t x, int32_t y) {
    if (!source) return;
    if (GetBlendEnabled() && gBlendTable) {
        // The destination takes the source's width and height, so the blended path never scales.
        const Rect16 to = {static_cast<int16_t>(x), static_cast<int16_t>(y), rect.width, rect.height};
        DrawPictureBlended(source, &rect, Target(), &to, gBlendTable);
    } else {
        CopyPixels(source, rect, Target(), x, y, 1);
    }
}

void RestoreRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    const Rect16 rect = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width),
                         static_cast<int16_t>(height)};
    // Copied opaque (last argument 0), because the backdrop must also replace pixels where its own
    // colour is the key. Source and destination share the same coordinates, so the backdrop has to
    // be laid out like the target.
    CopyPixels(s.heap.images.pBackdrop, rect, Target(), x, y, 0);
}

} // namespace

FrontEndImages* GetFrontEndImages() {
    return &s.heap.images;
}

void SetImageTarget(SurfaceRecord* target) {
    s.heap.target = target;
}

void SetIconMarker(int32_t on) {
    s.heap.marker = on ? 1 : 0;
}

int32_t GetIconMarker() {
    return s.heap.marker;
}

int32_t ChooseColourScheme() {
    s.scheme = crt::rand() & 7;
    return s.scheme;
}

int32_t GetColourScheme() {
    return s.scheme;
}

const char* GetSchemeName(int32_t scheme) {
    // The mask keeps any number inside the eight names: 9 reads entry 1.
    return kSchemeNames[scheme & 7];
}

const char* GetSchemePaletteName(int32_t scheme) {
    return kSchemePalettes[scheme & 7];
}

int32_t LoadFrontEndImages() {
    // Sets only the number used in refusal messages; it does not move the pack.
    SetFrontEndItemNumber(1);
    // Bank 3 has no item in the pack and its pointer stays null, which is why GetIconRect turns
    // its icons away. The reads from here on follow the pack's order: 4 banks, 14 frames, 4
    // sprites, the badges and the marker make 24 items. On an answer of 0 the pictures already
    // made stay in place for ReleaseFrontEndImages.
    for (int32_t bank : {0, 1, 2, 4})
        if (!(s.heap.images.apIconBank[bank] = ReadPicture(kIconBankWidth, kIconBankHeight))) return 0;
    for (SurfaceRecord*& frame : s.heap.images.apRollFrame)
        if (!(frame = ReadPicture(kScreenWidth, kScreenHeight))) return 0;
    for (SurfaceRecord*& sprite : s.heap.images.apSprite)
        if (!(sprite = ReadPicture(kSpriteSide, kSpriteSide))) return 0;
    if (!(s.heap.images.pBadges = ReadPicture(kBadgesWidth, kBadgesHeight))) return 0;
    if (!(s.heap.images.pMarker = ReadPicture(kMarkerWidth, kMarkerHeight))) return 0;
    return 1;
}

int32_t LoadSchemeImages(int32_t scheme) {
    SetFrontEndItemNumber(kFirstSchemeItem);
    // Each scheme owns five items in a row, so scheme 3 skips 15 and its first picture is item 45.
    // Scheme 7 ends at item 69, the last of the pack.
    SkipFrontEndItems((scheme & 7) * kSchemeItems);
    if (!(s.heap.images.pBase = ReadPicture(kScreenWidth, kScreenHeight))) return 0;
    if (!(s.heap.images.pPageA = ReadPicture(kScreenWidth, kScreenHeight))) return 0;
    if (!(s.heap.images.pPageB = ReadPicture(kScreenWidth, kScreenHeight))) return 0;
    // Only a picture of at least one pixel is asked for here, so code that draws from pFourth must
    // go by its real size.
    if (!(s.heap.images.pFourth = ReadPicture(1, 1))) return 0;
    LoadBlendTable();
    if (gpDisplayState) {
        PALETTEENTRY* palette = gpDisplayState->aPalette;
        // Only the flags change in this loop; the colours already in the palette stay, except for
        // the two entries blacked out below.
        for (int32_t i = 0; i < 256; ++i) palette[i].peFlags = kPaletteFlags;
        palette[0] = PALETTEENTRY{0, 0, 0, kPaletteFlags};
        palette[kBlackEntry] = PALETTEENTRY{0, 0, 0, kPaletteFlags};
    }
    SetDacEntry(kBlackEntry, 0, 0, 0);
    return 1;
}

int32_t ReleaseFrontEndImages() {
    int32_t ok = 1;
    // The results are joined with &= rather than &&, so one failed release does not keep the
    // remaining surfaces from being released.
    for (SurfaceRecord*& bank : s.heap.images.apIconBank) ok &= Release(bank);
    for (SurfaceRecord*& frame : s.heap.images.apRollFrame) ok &= Release(frame);
    for (SurfaceRecord*& sprite : s.heap.images.apSprite) ok &= Release(sprite);
    ok &= Release(s.heap.images.pBadges);
    ok &= Release(s.heap.images.pMarker);
    FreeBlendTable();
    return ok;
}

int32_t ReleaseSchemeImages() {
    int32_t ok = 1;
    ok &= Release(s.heap.images.pBase);
    ok &= Release(s.heap.images.pPageA);
    ok &= Release(s.heap.images.pPageB);
    ok &= Release(s.heap.images.pFourth);
    return ok;
}

SurfaceRecord* LoadFrontEndPicture(const char* name, int32_t pathKind) {
    char path[96];
    std::snprintf(path, sizeof path, "FE\\IMAGES\\%s.BMP", name);
    void* file = LoadWholeFile(path, pathKind);
    if (!file) return nullptr;
    // GetLastLoadedSize describes the latest load only, so nothing else may be loaded between
    // LoadWholeFile and this call. The file buffer is freed whether or not the picture could be
    // decoded.
    SurfaceRecord* record = LoadSurfaceFromBmp(nullptr, file, GetLastLoadedSize(), BMP_CREATE_SYSTEM);
    FreeMemory(file);
    return record;
}

SurfaceRecord* CreateFrontEndSurface(int32_t width, int32_t height) {
    return CreateSurfaceRecord(width, height, 8, SURFACE_SYSTEM);
}

// Computes the place from a grid: twelve icons to a bank, three across and four down, in cells 89
// wide and 114 high with the unlit picture above the lit one. Icon 17 gives bank 1, m 5, column 1
// and row 1, so x is 90 and y is 115 unlit or 172 lit. The last cell ends at 179 + 88 = 267 and
// 400 + 56 = 456, the bank size LoadFrontEndImages demands. The outputs stay unwritten when the
// answer is 0.
int32_t GetIconRect(int32_t n, int32_t lit, int32_t* bank, Rect16* rect) {
    if (n < 1 || n > kLastIcon) return 0;
    const int32_t b = (n - 1) / 12;
    if (!(b < kIconBankSlots) || b == 3) return 0;
    const int32_t m = n - 12 * b;
    // m runs from 1 to 12, so a multiple of 3 is the last column: icon 12 gives column 2 and row
    // 11 / 3 = 3.
    const int32_t column = m % 3 == 0 ? 2 : m % 3 - 1;
    const int32_t row = (m - 1) / 3;
    *bank = b;
    *rect = Rect16{static_cast<int16_t>(column * 89 + 1), static_cast<int16_t>(row * 114 + (lit ? 58 : 1)),
                   kIconWidth, kIconHeight};
    return 1;
}

int32_t DrawMenuIcon(int32_t n, int32_t x, int32_t y, int32_t lit) {
    if (n < 0 || n > kLastIcon || x < 1 || x > kScreenWidth || y < 1 || y > kScreenHeight) return 0;
    int32_t bank = 0;
    Rect16 rect;
    // An icon without a picture is still a valid request, so the answer is 1 and the marker is not
    // drawn either.
    if (!GetIconRect(n, lit, &bank, &rect)) return 1;
    DrawPicture(s.heap.images.apIconBank[bank], rect, x, y);
    if (s.heap.marker && s.heap.images.pMarker)
        CopyPixels(s.heap.images.pMarker, {0, 0, kMarkerWidth, kMarkerHeight}, Target(), x, y, 1);
    return 1;
}

// Places an arrow relative to the icon's top left corner (x, y). A growing offset pushes left and
// right arrows outwards: with x 100, the left arrow is at 74 for offset 0 and at 69 for offset 5.
// Changed distances must be carried over to the erasing functions, which use fixed strips.
Rect16 GetArrowRect(int32_t kind, int32_t x, int32_t y, int32_t offset) {
    auto r = [](int32_t rx, int32_t ry, int32_t w, int32_t h) {
        return Rect16{static_cast<int16_t>(rx), static_cast<int16_t>(ry), static_cast<int16_t>(w),
                      static_cast<int16_t>(h)};
    };
    switch (kind) {
    case ARROW_LEFT:
        return r(x - 26 - offset, y + 15, 24, 30);
    case ARROW_RIGHT:
        return r(x + 91 + offset, y + 15, 24, 30);
    case ARROW_UP:
        return r(x + 31, y - offset - 26, 30, 24);
    case ARROW_DOWN:
        return r(x + 31, y + offset + 26, 30, 24);
    default:
        return r(0, 0, 0, 0);
    }
}

void DrawMenuArrows(int32_t x, int32_t y, int32_t left, int32_t right, int32_t up, int32_t down,
                    int32_t offset) {
    SurfaceRecord* bank = s.heap.images.apIconBank[1];
    const int32_t variants[4] = {left, right, up, down};
    for (int32_t kind = ARROW_LEFT; kind <= ARROW_DOWN; ++kind) {
        const int32_t v = variants[kind];
        // Any negative variant leaves the arrow out, which covers both -1 and -2.
        if (v < 0) continue;
        Rect16 source;
        switch (kind) {
        case ARROW_LEFT:
            // The variant is a distance in pixels within the bank: lit reads from x 64 and dim
            // from 64 + 90 = 154. The up and down arrows have a single picture, so for them the
            // variant only decides whether they are drawn.
            source = {static_cast<int16_t>(64 + v), 400, 24, 30};
            break;
        case ARROW_RIGHT:
            source = {static_cast<int16_t>(1 + v), 400, 24, 30};
            break;
        case ARROW_UP:
            source = {1, 344, 30, 24};
            break;
        default:
            source = {58, 344, 30, 24};
            break;
        }
        const Rect16 to = GetArrowRect(kind, x, y, offset);
        DrawPicture(bank, source, to.x, to.y);
    }
}

void EraseSideArrows(int32_t x, int32_t y) {
    // Wide enough for offsets -1 to 5: the left arrow starts between x - 31 and x - 25 and is 24
    // wide, so it stays within these 31 columns.
    RestoreRect(x - 31, y + 15, 31, 30);
    RestoreRect(x + 90, y + 15, 31, 30);
}

// The up and down arrows over every arrow offset the menu uses (-1..5).
void EraseUpDownArrows(int32_t x, int32_t y) {
    RestoreRect(x + 31, y - 31, 30, 30);
    RestoreRect(x + 31, y + 25, 30, 30);
}

void EraseIconBox(int32_t x, int32_t y) {
    // Clears the icon together with both side arrows: at offset 0 they span x - 26 to x + 115,
    // inside the restored x - 30 to x + 116.
    RestoreRect(x - 30, y, 146, 57);
}

void DrawSmallSprite(int32_t x, int32_t y, int32_t kind) {
    if (kind < 0 || kind >= kSmallSprites || !s.heap.images.apSprite[kind]) return;
    CopyPixels(s.heap.images.apSprite[kind], {0, 0, kSpriteSide, kSpriteSide}, Target(), x, y, 1);
}

Rect16 GetBadgeRect(int32_t car) {
    if (car < 0 || car >= kCarBadges) return Rect16{0, 0, 0, 0};
    return kBadgeRects[car];
}

void DrawCarBadge(int32_t x, int32_t y, int32_t car) {
    if (car < 0 || car >= kCarBadges) return;
    const Rect16 rect = kBadgeRects[car];
    // Badge 3 is 43 wide and moves right by (48 - 43) / 2 = 2 pixels. Only the horizontal position
    // is centred; y is the badge's top.
    DrawPicture(s.heap.images.pBadges, rect, x + (48 - rect.width) / 2, y);
}

void DrawMarkerBlended(int32_t x, int32_t y) {
    if (!s.heap.images.pMarker) return;
    if (GetBlendEnabled() && gBlendTable)
        DrawPicture(s.heap.images.pMarker, {0, 0, kMarkerWidth, kMarkerHeight}, x, y);
    else
        CopyPixels(s.heap.images.pMarker, {0, 0, kMarkerWidth + 1, kMarkerHeight + 1}, Target(), x, y, 1);
}

void CopyPaletteRgb(PALETTEENTRY* target, const PALETTEENTRY* source) {
    for (int32_t i = 0; i < 256; ++i) {
        target[i].peRed = source[i].peRed;
        target[i].peGreen = source[i].peGreen;
        target[i].peBlue = source[i].peBlue;
    }
}

void ResetFrontEndImages() {
    // Also returns drawing to the back buffer and switches the marker off, since both live beside
    // the pictures. The scheme is held outside heap and survives.
    s.heap = {};
}

void ResetColourScheme() {
    s.scheme = 0;
}

void ClearPageSurface(int32_t which) {
    FrontEndImages* images = GetFrontEndImages();
    SurfaceRecord* page = which == 1 ? images->pOutgoingPage : images->pIncomingPage;
    if (page) ClearSurface(page);
}

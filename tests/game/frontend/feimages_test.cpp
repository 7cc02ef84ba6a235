// The front-end pictures read from the sample disc's front-end pack: icons by their source
// rectangles and their own colours, the arrows of bank B, badges centred in their cells, sprites,
// the marker, restoring from the backdrop, the scheme's pictures, blend table and palette, releases,
// and every rule of the pack refused by item with its message.
#include "game/frontend/feimages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/engine/display/fonts.h"
#include "game/engine/display/pictures.h"
#include "game/engine/display/vgapalette.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tools/makedisc/iconpictures.h"

namespace {

// Drawing is proved by pixel values: a test loads the sample pack, fills the back surface with a
// plain value such as 7, calls a drawing or erasing function, then reads single pixels, counts a
// value in a rectangle, or compares checksums. Sample pictures carry their own number in their
// colour, so a wrong source rectangle shows as a wrong value. The loaded pictures and the blend
// table are shared module state, so loading comes before drawing and the fixture clears it around
// each case. Pack order matters too: pictures, fonts and cursor, then a scheme's five items. The
// refusal tests run the same loading calls in a child process and match its exit message.
class FrontEndImagesTest : public FrontEndMachine {
protected:
    // Counts the target's pixels of one value inside a rectangle.
    static int Count(SurfaceRecord* r, Rect16 rect, uint8_t v) {
        int n = 0;
        // The rectangle is read as given and not cut to the surface, so callers must pass one that
        // lies on it. Right and bottom edges are exclusive, and an empty rectangle counts 0.
        for (int y = rect.y; y < rect.y + rect.height; ++y)
            for (int x = rect.x; x < rect.x + rect.width; ++x) n += Pixel(r, x, y) == v;
        return n;
    }
};

TEST_F(FrontEndImagesTest, IconSourceRectangles) {
    struct Case {
        int n, bank, x, unlitY;
    };
    // Twelve numbers go to a bank, three to a row, 89 pixels apart across and 114 down. Icon 23 is
    // index 22: bank 22 / 12 = 1, place 10, so row 3 and column 1, giving x = 1 + 89 = 90 and y =
    // 1 + 3 * 114 = 343.
    const Case cases[] = {
        {1, 0, 1, 1},     {2, 0, 90, 1},     {3, 0, 179, 1}, {12, 0, 179, 343}, {13, 1, 1, 1},
        {23, 1, 90, 343}, {36, 2, 179, 343}, {49, 4, 1, 1},  {60, 4, 179, 343},
    };
    for (const Case& c : cases) {
        for (int lit : {0, 1}) {
            int bank = -1;
            Rect16 r{};
            ASSERT_EQ(GetIconRect(c.n, lit, &bank, &r), 1) << c.n;
            EXPECT_EQ(bank, c.bank) << c.n;
            EXPECT_EQ(r.x, c.x) << c.n;
            // The lit picture lies directly below its unlit one, 56 rows plus one row of gap.
            EXPECT_EQ(r.y, c.unlitY + (lit ? 57 : 0)) << c.n;
            EXPECT_EQ(r.width, 88);
            EXPECT_EQ(r.height, 56);
        }
    }
    int bank = -1;
    Rect16 r{};
    // Numbers 37 to 48 would fall in bank 3, which has no icon rectangles, so both ends of that
    // gap are refused along with the numbers outside 1 to 60.
    for (int n : {0, 37, 40, 48, 61, -1}) EXPECT_EQ(GetIconRect(n, 0, &bank, &r), 0) << n;
}

TEST_F(FrontEndImagesTest, IconsDrawInTheirOwnColoursFromTheirBanks) {
    LoadPack(0);
    SetBlendEnabled(0); // keyed: the fill shows unchanged
    for (int n : {1, 2, 3, 12, 13, 23, 36, 49, 60})
        for (int lit : {0, 1}) {
            // Filling again before each draw keeps the previous icon's pixels out of the counts.
            Fill(Back(), 7);
            EXPECT_EQ(DrawMenuIcon(n, 200, 100, lit), 1);
            // The fill value depends on both the number and the lit state, so neither a
            // neighbouring icon nor the wrong half can pass.
            const uint8_t fill = uint8_t(lit ? kIconLitBase + n : kIconUnlitBase + n);
            // Icon 23's lit half lies under the arrows of bank B; it is drawn only unlit.
            if (n == 23 && lit) continue;
            // The fill stands round the pictogram of what the icon chooses.
            const int filled = Count(Back(), {201, 101, 86, 54}, fill);
            // The counted area is the 88x56 icon less its one-pixel outline: 86 * 54 = 4644
            // pixels, of which a pictogram may cover at most half.
            EXPECT_GE(filled, 86 * 54 / 2) << n << " lit " << lit;
            // An equality of two truths: the inside is wholly fill exactly when the icon has no
            // pictogram, so a missing pictogram fails as surely as an unexpected one.
            EXPECT_EQ(filled == 86 * 54, IconPicture(n) == nullptr) << n << " lit " << lit;
            EXPECT_EQ(int(Pixel(Back(), 201, 100)), kIconOutlineBase + n);
            EXPECT_EQ(int(Pixel(Back(), 200, 100)), 7); // a transparent corner
            EXPECT_EQ(int(Pixel(Back(), 288, 100)), 7); // right of the icon
        }
}

TEST_F(FrontEndImagesTest, IconsThatDrawNothingAndRefusedPositions) {
    LoadPack(0);
    // The comma expression fills first and then takes the checksum, which stands for an untouched
    // screen in every case below.
    const uint32_t clear = (Fill(Back(), 7), Checksum(Back()));
    struct Case {
        int n, x, y, answer;
    };
    // An answer of 1 does not mean something was drawn: 0 and 40 are accepted and leave the screen
    // alone, while -1 and 61 are refused. Positions are accepted from 1 to 640 across and 1 to 480
    // down, so 0 and 641 are the nearest refused values.
    const Case cases[] = {
        {0, 100, 100, 1}, {40, 100, 100, 1}, {-1, 100, 100, 0}, {1, 0, 100, 0}, {1, 641, 100, 0},
        {1, 100, 0, 0},   {1, 100, 481, 0},  {61, 100, 100, 0}, {1, -5, -5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DrawMenuIcon(c.n, c.x, c.y, 1), c.answer) << c.n << " at " << c.x << "," << c.y;
        EXPECT_EQ(Checksum(Back()), clear) << c.n;
    }
    // At the far corner the icon is cut to the screen.
    EXPECT_EQ(DrawMenuIcon(1, 640, 480, 0), 1);
}

TEST_F(FrontEndImagesTest, MarkerGoesOverIconsWhileSet) {
    LoadPack(0);
    SetBlendEnabled(0);
    Fill(Back(), 7);
    SetIconMarker(1);
    EXPECT_EQ(DrawMenuIcon(5, 100, 100, 0), 1);
    EXPECT_EQ(int(Pixel(Back(), 101, 101)), kMarkerColour);
    EXPECT_EQ(int(Pixel(Back(), 140, 130)), kIconUnlitBase + 5); // inside the marker's frame
    // The marker is lasting state, not part of one draw. With it cleared, drawing the same icon at
    // the same place covers the old marker pixels, which is why (101,101) returns to the icon's
    // fill.
    SetIconMarker(0);
    EXPECT_EQ(DrawMenuIcon(5, 100, 100, 0), 1);
    EXPECT_EQ(int(Pixel(Back(), 101, 100)), kIconOutlineBase + 5);
    EXPECT_EQ(int(Pixel(Back(), 101, 101)), kIconUnlitBase + 5);
}

TEST_F(FrontEndImagesTest, ArrowRectanglesForEachKindAtTwoOffsets) {
    struct Case {
        int kind, offset;
        Rect16 want;
    };
    // The offset pushes an arrow outward along its own axis and leaves the other coordinate alone.
    // With the origin at 100,200 the left arrow starts at 100 - 26 - offset, so 74 becomes 69 at
    // offset 5, while the right one starts at 100 + 91 + offset, so 191 becomes 196.
    const Case cases[] = {
        {ARROW_LEFT, 0, {74, 215, 24, 30}},   {ARROW_LEFT, 5, {69, 215, 24, 30}},
        {ARROW_RIGHT, 0, {191, 215, 24, 30}}, {ARROW_RIGHT, 5, {196, 215, 24, 30}},
        {ARROW_UP, 0, {131, 174, 30, 24}},    {ARROW_UP, 5, {131, 169, 30, 24}},
        {ARROW_DOWN, 0, {131, 226, 30, 24}},  {ARROW_DOWN, 5, {131, 231, 30, 24}},
    };
    for (const Case& c : cases) {
        const Rect16 r = GetArrowRect(c.kind, 100, 200, c.offset);
        EXPECT_EQ(r.x, c.want.x) << c.kind << "/" << c.offset;
        EXPECT_EQ(r.y, c.want.y) << c.kind << "/" << c.offset;
        EXPECT_EQ(r.width, c.want.width);
        EXPECT_EQ(r.height, c.want.height);
    }
}

TEST_F(FrontEndImagesTest, ArrowsComeFromBankBAndLeftOutOnesAreNotDrawn) {
    LoadPack(0);
    SetBlendEnabled(0);
    Fill(Back(), 7);
    // The four states are in the order left, right, up, down, and the last argument is the offset.
    // A negative state leaves that arrow out, tried here as -2 and below as -1.
    DrawMenuArrows(200, 200, kArrowLit, kArrowDim, kArrowLit, -2, 3);
    // An arrow fills only part of its rectangle, so a lower bound of 100 is asked of the 720
    // pixels; an arrow left out must keep all 720 at the fill value.
    EXPECT_GT(Count(Back(), GetArrowRect(ARROW_LEFT, 200, 200, 3), kArrowLeftLit), 100);
    EXPECT_GT(Count(Back(), GetArrowRect(ARROW_RIGHT, 200, 200, 3), kArrowRightDim), 100);
    EXPECT_GT(Count(Back(), GetArrowRect(ARROW_UP, 200, 200, 3), kArrowUp), 100);
    EXPECT_EQ(Count(Back(), GetArrowRect(ARROW_DOWN, 200, 200, 3), 7), 30 * 24);
    Fill(Back(), 7);
    DrawMenuArrows(200, 200, kArrowDim, kArrowLit, -1, kArrowLit, 0);
    EXPECT_GT(Count(Back(), GetArrowRect(ARROW_LEFT, 200, 200, 0), kArrowLeftDim), 100);
    EXPECT_GT(Count(Back(), GetArrowRect(ARROW_RIGHT, 200, 200, 0), kArrowRightLit), 100);
    EXPECT_GT(Count(Back(), GetArrowRect(ARROW_DOWN, 200, 200, 0), kArrowDown), 100);
    EXPECT_EQ(Count(Back(), GetArrowRect(ARROW_UP, 200, 200, 0), 7), 30 * 24);
}

TEST_F(FrontEndImagesTest, BadgesAreCentredInTheirCell) {
    LoadPack(0);
    // The same values are expected with blending on and off, so the badge's colour must reach the
    // screen unchanged either way.
    for (int blending : {0, 1}) {
        SetBlendEnabled(blending);
        // Cars 0, 5 and 9 start at the top of the badge picture.
        for (int car : {0, 3, 5, 9}) {
            Fill(Back(), 7);
            DrawCarBadge(300, 50, car);
            const Rect16 r = GetBadgeRect(car);
            // Only the horizontal position is centred; the badge's top stays at the given y. The
            // integer division puts an odd spare pixel on the right.
            const int left = 300 + (48 - r.width) / 2;
            const uint8_t colour = uint8_t(kBadgeBase + car);
            // The badge's middle row runs from its left to its right edge, nothing beside it.
            const int y = 50 + r.height / 2;
            EXPECT_EQ(int(Pixel(Back(), left + r.width / 2, y)), colour) << car;
            EXPECT_EQ(Count(Back(), {int16_t(left + 1), int16_t(y), int16_t(r.width - 2), 1}, colour),
                      r.width - 2)
                << car;
            EXPECT_EQ(int(Pixel(Back(), left - 1, y)), 7) << car;
            EXPECT_EQ(int(Pixel(Back(), left + r.width, y)), 7) << car;
            // Nothing changes outside the badge's own rectangle.
            const int changed = 640 * 480 - Count(Back(), {0, 0, 640, 480}, 7);
            // The left side counts changed pixels on the whole screen and the right side those
            // inside the badge's rectangle. They can agree only if nothing outside it changed, and
            // transparent pixels inside drop out of both.
            EXPECT_EQ(changed, r.width * r.height - Count(Back(), {int16_t(left), 50, r.width, r.height}, 7))
                << car;
        }
    }
    // Cars run from 0 to 9, so 10 answers an empty rectangle.
    EXPECT_EQ(GetBadgeRect(10).width, 0);
}

TEST_F(FrontEndImagesTest, SpritesAreKeyedAndOnlyFourKinds) {
    LoadPack(0);
    Fill(Back(), 7);
    for (int kind = 0; kind < 4; ++kind) DrawSmallSprite(20 + kind * 20, 20, kind);
    for (int kind = 0; kind < 4; ++kind) {
        EXPECT_EQ(int(Pixel(Back(), 27 + kind * 20, 27)), kSpriteBase + kind);
        EXPECT_EQ(int(Pixel(Back(), 20 + kind * 20, 20)), 7); // the corner is transparent
    }
    // Taken after the four valid sprites, so the kinds just past either end must add nothing to
    // them.
    const uint32_t before = Checksum(Back());
    DrawSmallSprite(100, 100, 4);
    DrawSmallSprite(100, 100, -1);
    EXPECT_EQ(Checksum(Back()), before);
}

TEST_F(FrontEndImagesTest, ErasingRestoresExactRectanglesFromTheBackdrop) {
    LoadPack(0);
    SurfaceRecord* backdrop = CreateFrontEndSurface(640, 480);
    ASSERT_NE(backdrop, nullptr);
    Fill(backdrop, 77);
    // The erasers copy from this surface. Its plain 77 differs from the screen's 7, so every
    // restored pixel can be told from an untouched one.
    GetFrontEndImages()->pBackdrop = backdrop;
    struct Case {
        void (*erase)(int32_t, int32_t);
        std::vector<Rect16> rects;
    };
    const Case cases[] = {
        {EraseSideArrows, {{69, 215, 31, 30}, {190, 215, 31, 30}}},
        {EraseIconBox, {{70, 200, 146, 57}}},
        {EraseUpDownArrows, {{131, 169, 30, 30}, {131, 225, 30, 30}}},
    };
    for (const Case& c : cases) {
        Fill(Back(), 7);
        c.erase(100, 200);
        int inside = 0;
        for (const Rect16& r : c.rects) {
            EXPECT_EQ(Count(Back(), r, 77), r.width * r.height);
            inside += r.width * r.height;
        }
        // The rectangles of a case do not overlap, so their summed areas must equal all the 77s on
        // the screen; a larger total would mean restoring too much.
        EXPECT_EQ(Count(Back(), {0, 0, 640, 480}, 77), inside);
    }
    // Every arrow at every offset the menu uses lies inside what the erasers restore.
    for (int offset = -1; offset <= 5; ++offset) {
        Fill(Back(), 7);
        EraseSideArrows(100, 200);
        EraseUpDownArrows(100, 200);
        for (int kind = ARROW_LEFT; kind <= ARROW_DOWN; ++kind) {
            // Going from offset -1 to 5, the left arrow covers x from 69 to 98, inside the
            // restored 69 to 99, and the up arrow covers y from 169 to 198, exactly the restored
            // rows. A wider range of offsets would leave trails unless the erasers grew too.
            const Rect16 r = GetArrowRect(kind, 100, 200, offset);
            EXPECT_EQ(Count(Back(), r, 77), r.width * r.height) << kind << " at " << offset;
        }
    }
}

TEST_F(FrontEndImagesTest, SchemeImagesBlendTableAndPalette) {
    for (int scheme : {0, 3, 7}) {
        SCOPED_TRACE(scheme);
        LoadPack(scheme);
        const FrontEndImages* images = GetFrontEndImages();
        ASSERT_NE(images->pBase, nullptr);
        EXPECT_EQ(Pixel(images->pBase, 320, 10), SchemeBasePixel(320, 10));
        EXPECT_EQ(Pixel(images->pPageA, 100, 300), SchemePageAPixel(100, 300));
        EXPECT_EQ(Pixel(images->pPageB, 100, 300), SchemePageBPixel(100, 300));
        ASSERT_NE(gBlendTable, nullptr);
        // Item numbers start at 1 and the vector at 0, hence the - 1. The blend table is the last
        // of a scheme's five items: scheme 0 reads item 34 and scheme 7 item 69.
        const std::vector<uint8_t>& ali = SampleItems()[size_t(kFirstSchemeItem - 1 + scheme * 5 + 4)].bytes;
        EXPECT_EQ(std::vector<uint8_t>(gBlendTable, gBlendTable + kBlendTableBytes), ali);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(gpDisplayState->aPalette[i].peFlags, 0x44);
        // The components are added as ints, so a sum of 0 means that all three are 0. Entries 0
        // and 155 must be black in every scheme.
        for (int i : {0, 155}) {
            EXPECT_EQ(gpDisplayState->aPalette[i].peRed + gpDisplayState->aPalette[i].peGreen +
                          gpDisplayState->aPalette[i].peBlue,
                      0);
        }
        // The display state is only a record of the palette; reading the DAC shows that the
        // colours also reached the display. It holds three bytes an entry, so entry 155 starts at
        // byte 465.
        uint8_t dac[kDacBytes];
        ReadDac(dac);
        EXPECT_EQ(dac[155 * 3] + dac[155 * 3 + 1] + dac[155 * 3 + 2], 0);
        // Both releases run in each round, so the next scheme loads into an emptied module and
        // cannot pass on leftovers.
        EXPECT_EQ(ReleaseSchemeImages(), 1);
        EXPECT_EQ(ReleaseFrontEndImages(), 1);
        EXPECT_EQ(gBlendTable, nullptr);
    }
    EXPECT_STREQ(GetSchemePaletteName(0), "FE\\IMAGES\\ORLA.PAL");
    EXPECT_STREQ(GetSchemePaletteName(6), "FE\\IMAGES\\CORVIAS.PAL");
    EXPECT_STREQ(GetSchemeName(7), "VANTA");
}

TEST_F(FrontEndImagesTest, ReleasesAnswerZeroForASurfaceAlreadyGone) {
    LoadPack(0);
    const int made = PlatformDDrawSurfaceCount();
    EXPECT_EQ(ReleaseSchemeImages(), 1);
    // A scheme owns four surfaces; its fifth item, the blend table, is not one.
    EXPECT_EQ(PlatformDDrawSurfaceCount(), made - 4);
    SurfaceRecord* marker = GetFrontEndImages()->pMarker;
    // The marker is released behind the module's back, leaving it a pointer to a surface already
    // gone. The module's own release then answers 0, yet still goes through the rest and clears
    // its pointers.
    ASSERT_EQ(ReleaseSurface(marker), 1);
    EXPECT_EQ(ReleaseFrontEndImages(), 0);
    EXPECT_EQ(GetFrontEndImages()->pMarker, nullptr);
    EXPECT_EQ(GetFrontEndImages()->apIconBank[0], nullptr);
}

TEST_F(FrontEndImagesTest, PicturesFromTheImagesFolderAndNewSurfaces) {
    Put("cd/FE/IMAGES/NOTICE.BMP",
        EncodeBmp(MakeBmpPicture(20, 10, 8, {0, 0xFFFFFF}, [](int x, int) { return uint32_t(x & 1); })));
    // The caller gives the bare name; the images folder and the .BMP ending are added to it. Odd
    // columns hold index 1, so the pixel at x = 1 shows that the picture's contents were loaded
    // and not just its size.
    SurfaceRecord* r = LoadFrontEndPicture("NOTICE", PATH_CD);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Rect.width, 20);
    EXPECT_EQ(r->Rect.height, 10);
    EXPECT_EQ(r->byMemory, 2);
    EXPECT_EQ(Pixel(r, 1, 3), 1u);
    SurfaceRecord* s = CreateFrontEndSurface(574, 448);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->byBitsPerPixel, 8);
    EXPECT_EQ(s->byMemory, 2);
}

TEST_F(FrontEndImagesTest, CopyPaletteRgbKeepsTheFlags) {
    PALETTEENTRY from[256], to[256];
    for (int i = 0; i < 256; ++i) {
        // Each channel has a different ramp, so swapped channels are caught: entry 200 is red 200,
        // green 55, blue 100. The source's flags differ from the target's, so copying whole
        // entries would fail too.
        from[i] = PALETTEENTRY{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 9};
        to[i] = PALETTEENTRY{0, 0, 0, 0x44};
    }
    CopyPaletteRgb(to, from);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(to[i].peRed, i);
        EXPECT_EQ(to[i].peGreen, 255 - i);
        EXPECT_EQ(to[i].peBlue, i / 2);
        EXPECT_EQ(to[i].peFlags, 0x44);
    }
}

// Items 25-29, which their owners read between the pictures and the schemes: label, narrow label,
// help and title fonts, then the text cursor.
TEST_F(FrontEndImagesTest, FontsAndCursorSitBetweenThePicturesAndTheSchemes) {
    PutPack(SampleItems());
    ASSERT_EQ(InitFrontEndLayout(), 1);
    OpenFrontEndPack();
    ASSERT_EQ(LoadFrontEndImages(), 1);
    // The item number is that of the next item to be read, so 25 means the pictures took exactly
    // items 1 to 24.
    EXPECT_EQ(GetFrontEndItemNumber(), 25);
    // The bank is made for four fonts before any is added.
    CreateBlitFontBank(4);
    const int heights[4] = {20, 16, 12, 24};
    for (int h : heights) {
        uint32_t size = 0;
        const void* item = NextFrontEndItem(&size);
        Font* font = AddBlitFont(item, size);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->Header.nLineHeight, h);
        for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,-'/?:"))
            EXPECT_NE(FindGlyph(font, c), nullptr) << c << " in the font of height " << h;
    }
    uint32_t size = 0;
    const void* cursor = NextFrontEndItem(&size);
    BmpInfo info;
    ASSERT_EQ(ReadBmpInfo(cursor, size, &info), 1);
    EXPECT_EQ(info.nWidth, 8);
    EXPECT_EQ(info.nHeight, 16);
    // Four fonts and one cursor take the count from 25 to 30. The scheme loader reads on from this
    // position, so an owner that read one item too many or too few would shift every scheme
    // picture.
    EXPECT_EQ(GetFrontEndItemNumber(), kFirstSchemeItem);
    ASSERT_EQ(LoadSchemeImages(0), 1);
    CloseFrontEndPack();
}

using FrontEndPackDeathTest = FrontEndImagesTest;

// Each rule of the pack, broken in one item, refused with the pack's name and the item's number.
TEST_F(FrontEndPackDeathTest, EachRuleRefusedByItem) {
    // Builds a well-formed 8-bit picture, so that only its size can be the reason for a refusal.
    auto picture = [](int w, int h) {
        return EncodeBmp(MakeBmpPicture(w, h, 8, {0, 0xFFFFFF}, [](int, int) { return 1u; }));
    };
    struct Case {
        const char* what;
        std::vector<BfpItem> items;
        int scheme;
        const char* message;
    };
    // Works on a copy of the sample items and replaces one by its number from 1, leaving the
    // shared items whole for the next case.
    auto with = [&](int item, std::vector<uint8_t> bytes) {
        std::vector<BfpItem> items = SampleItems();
        items[size_t(item - 1)].bytes = std::move(bytes);
        return items;
    };
    // Sizes sit just under what is needed. The lowest lit icons of a bank end at 343 + 57 + 56 =
    // 456 rows, so 455 is one short. Scheme items follow the scheme: scheme 1 starts at item 35,
    // and scheme 7 ends at item 69, the pack's last, which is why a pack one item short is tried
    // with scheme 7.
    const std::vector<Case> cases = {
        {"bank too narrow", FrontEndPackItems(FRONTEND_PACK_SMALL_BANK), 0,
         "has a picture too small (item 1)"},
        {"bank too low", with(4, picture(267, 455)), 0, "has a picture too small (item 4)"},
        {"damaged bank", with(2, std::vector<uint8_t>(600, 0x42)), 0, "has a damaged picture (item 2)"},
        {"24-bit roll frame",
         with(5, EncodeBmp(MakeBmpPicture(640, 480, 24, {}, [](int, int) { return 0u; }))), 0,
         "has a damaged picture (item 5)"},
        {"small roll frame", with(18, picture(640, 479)), 0, "has a picture too small (item 18)"},
        {"small sprite", with(21, picture(15, 16)), 0, "has a picture too small (item 21)"},
        {"small badges", with(23, picture(114, 62)), 0, "has a picture too small (item 23)"},
        {"small marker", with(24, picture(88, 55)), 0, "has a picture too small (item 24)"},
        {"small base", with(35, picture(640, 400)), 1, "has a picture too small (item 35)"},
        {"small page B", with(37, picture(639, 480)), 1, "has a picture too small (item 37)"},
        {"short table", FrontEndPackItems(FRONTEND_PACK_SHORT_TABLE), 0,
         "has a damaged blend table (item 34)"},
        {"long table", with(69, std::vector<uint8_t>(65537, 1)), 7, "has a damaged blend table (item 69)"},
        {"one item short", FrontEndPackItems(FRONTEND_PACK_SHORT), 7, "has too few items (item 69)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutPack(c.items);
        // The loading runs in a child process because a refusal ends the program. If nothing is
        // refused, the exit with code 0 fails the case instead of letting it pass unnoticed. The
        // pack is written beforehand by the parent, and the child reads it from the folder.
        EXPECT_EXIT(
            {
                InitFrontEndLayout();
                OpenFrontEndPack();
                LoadFrontEndImages();
                SkipFrontEndItems(5);
                LoadSchemeImages(c.scheme);
                std::exit(0);
            },
            testing::ExitedWithCode(1), Literally(std::string("DATA\\FRONTEND.BFP ") + c.message));
    }
    // Three bytes cannot be a pack at all, so the refusal comes at opening and names no item.
    Put("cd/DATA/FRONTEND.BFP", {1, 2, 3});
    EXPECT_EXIT(OpenFrontEndPack(), testing::ExitedWithCode(1),
                Literally("DATA\\FRONTEND.BFP is missing or damaged"));
}

} // namespace

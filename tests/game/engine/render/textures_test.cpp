// The texture manager on the Direct3D stand-in: the size and halving rules, the pixels textures get
// in each format, alpha packing, palettes, and entries that failures must not take.
#include <gtest/gtest.h>

#include "tests/game/fixtures/surface_fixture.h"

namespace {

// The first row of numbers follows the field order of TextureSizeInputs, and the second holds the
// expected results. With valid at 0 the remaining results are not compared.
struct SizeCase {
    const char* what;
    int32_t w, h, squareOnly, palettized, memoryClass, hardware, count, force, full, keep, physicalMB;
    int32_t valid, halve, usesCount, outW, outH;
};

TEST(TextureSize, FollowsTheSizeAndHalvingRules) {
    // The square rule takes the shorter side, 64x128 to 64x64, and neither full size nor a kept
    // source cancels it. For palettized textures the minimum of 32 applies after halving: 32x64
    // would be 16x32 and ends as 32x32. A palettized 256x4 only has its height raised.
    const SizeCase cases[] = {
        {"plain 64x64 on a card", 64, 64, 0, 0, 6, 1, 0, 0, 0, 0, 64, 1, 0, 0, 64, 64},
        {"width not a power of two", 12, 16, 0, 0, 6, 1, 0, 0, 0, 0, 64, 0, 0, 0, 12, 16},
        {"width 2 is too small", 2, 2, 0, 0, 6, 1, 0, 0, 0, 0, 64, 0, 0, 0, 2, 2},
        {"height 512 is too large", 256, 512, 0, 0, 6, 1, 0, 0, 0, 0, 64, 0, 0, 0, 256, 512},
        {"height 1 is allowed", 64, 1, 0, 0, 6, 1, 0, 0, 0, 0, 64, 1, 0, 0, 64, 1},
        {"square-only 256x64 becomes 64x64 even at full size", 256, 64, 1, 0, 6, 1, 0, 0, 1, 0, 64, 1, 1, 0,
         64, 64},
        {"square-only and kept source still forced", 64, 128, 1, 0, 6, 1, 0, 0, 0, 1, 64, 1, 1, 0, 64, 64},
        {"square-only square halves when forced on", 128, 128, 1, 0, 6, 1, 0, 1, 0, 0, 64, 1, 1, 0, 64, 64},
        {"class 4 card halves", 64, 32, 0, 0, 4, 1, 0, 0, 0, 0, 64, 1, 1, 0, 32, 16},
        {"class 4 without the card does not", 64, 32, 0, 0, 4, 0, 0, 0, 0, 0, 64, 1, 0, 0, 64, 32},
        {"software with 16 MB halves", 64, 32, 0, 0, 2, 0, 0, 0, 0, 0, 16, 1, 1, 0, 32, 16},
        {"software with 17 MB does not", 64, 32, 0, 0, 2, 0, 0, 0, 0, 0, 17, 1, 0, 0, 64, 32},
        {"forced halving", 32, 32, 0, 0, 6, 1, 0, 1, 0, 0, 64, 1, 1, 0, 16, 16},
        {"full size cancels forced halving", 32, 32, 0, 0, 6, 1, 0, 1, 1, 0, 64, 1, 0, 0, 32, 32},
        {"kept source cancels it too", 32, 32, 0, 0, 6, 1, 0, 1, 0, 1, 64, 1, 0, 0, 32, 32},
        {"automatic count halves 64x64 and uses one", 64, 64, 0, 0, 5, 1, 20, 0, 0, 0, 64, 1, 1, 1, 32, 32},
        {"8x8 halves without using the count", 8, 8, 0, 0, 5, 1, 20, 0, 0, 0, 64, 1, 1, 0, 4, 4},
        {"16x8 does not use the count", 16, 8, 0, 0, 5, 1, 3, 0, 0, 0, 64, 1, 1, 0, 8, 4},
        {"a side of 1 stays 1", 4, 1, 0, 0, 6, 1, 0, 1, 0, 0, 64, 1, 1, 0, 2, 1},
        {"palettized 16x16 becomes 32x32", 16, 16, 0, 1, 6, 1, 0, 0, 0, 0, 64, 1, 0, 0, 32, 32},
        {"palettized halving stays at 32", 32, 64, 0, 1, 6, 1, 0, 1, 0, 0, 64, 1, 1, 0, 32, 32},
        {"palettized 256x4 keeps its width", 256, 4, 0, 1, 6, 1, 0, 0, 0, 0, 64, 1, 0, 0, 256, 32},
    };
    for (const SizeCase& c : cases) {
        // The initializer is positional, so the order here has to follow the struct's fields. All
        // but one of them are plain numbers from the table, and a swap would still compile.
        TextureSizeInputs in{c.w,     c.h,     c.squareOnly, c.palettized, c.memoryClass, c.hardware,
                             c.count, c.force, c.full,       c.keep,       c.physicalMB};
        TextureSize out = ChooseTextureSize(in);
        EXPECT_EQ(out.bValid, c.valid) << c.what;
        if (!c.valid) continue;
        EXPECT_EQ(out.bHalve, c.halve) << c.what;
        EXPECT_EQ(out.bUsesCount, c.usesCount) << c.what;
        EXPECT_EQ(out.nWidth, c.outW) << c.what;
        EXPECT_EQ(out.nHeight, c.outH) << c.what;
    }
}

// ChooseTextureSize only reports that a texture used the count; the caller has to lower it. Loads
// 0 to 19 see 20 down to 1 and are halved, and load 20 sees 0 and keeps its 64.
TEST(TextureSize, TheAutomaticCountCoversTwentyTextures) {
    TextureSizeInputs in{64, 64, 0, 0, 5, 1, kAutoHalveTextures, 0, 0, 0, 64};
    for (int i = 0; i < 21; ++i) {
        TextureSize out = ChooseTextureSize(in);
        EXPECT_EQ(out.nWidth, i < 20 ? 32 : 64) << i;
        if (out.bUsesCount) --in.nAutoHalveCount;
    }
}

// Each channel keeps its top bits. In 5:5:5:1, 255, 128 and 8 become 31, 16 and 1; in 4:4:4:4 the
// high digits 9, 5, 3 and E make 0xE953. In 3:3:2:8 the alpha byte sits above a packed colour
// byte: 0x7F over 0xE0 | 0x0C | 3 gives 0x7FEF.
TEST(AlphaPacking, EachFormatPacksItsOwnWay) {
    const struct {
        const char* what;
        int r, g, b, a;
        uint8_t red, green, blue, alpha;
        int32_t packs;
        uint16_t pixel;
    } cases[] = {
        {"1555 alpha 200 sets bit 15", 5, 5, 5, 1, 255, 128, 8, 200, 1,
         uint16_t(0x8000 | 31 << 10 | 16 << 5 | 1)},
        {"1555 alpha 100 leaves it clear", 5, 5, 5, 1, 255, 128, 8, 100, 1, uint16_t(31 << 10 | 16 << 5 | 1)},
        {"4444", 4, 4, 4, 4, 0x9F, 0x5A, 0x3C, 0xE1, 1, 0xE953},
        {"3328", 3, 3, 2, 8, 0xFF, 0x60, 0xC0, 0x7F, 1, uint16_t(0x7F << 8 | 0xE0 | 0x60 >> 3 | 3)},
        {"565 is no alpha format", 5, 6, 5, 0, 255, 255, 255, 255, 0, 0},
    };
    for (const auto& c : cases) {
        TextureFormat f;
        DescribeTextureFormat(PlatformD3DTextureFormat(c.r, c.g, c.b, c.a), &f);
        // Starts from a value that no row expects, which shows that the pixel is written in each
        // case. That includes 5:6:5, where the call answers 0 and stores 0.
        uint16_t v = 0xABCD;
        EXPECT_EQ(PackAlphaPixel(f, c.red, c.green, c.blue, c.alpha, &v), c.packs) << c.what;
        EXPECT_EQ(v, c.pixel) << c.what;
    }
}

using Textures = SurfaceMachine;

// Index (x + 2y) % 4 of black, white, red, blue.
const std::vector<uint32_t> kColours = {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF};
// Each row is shifted by two against the one above, so a texel read from the wrong column or row
// usually has another colour. For example (3, 1) gives (3 + 2) % 4 = 1, white.
uint32_t Pattern(int x, int y) {
    return uint32_t(x + 2 * y) % 4;
}
// The pattern's numbers are indexes into kColours. The default of 8 bits is the depth the loader
// tests use; 24 bits is there for a picture that gets refused.
std::vector<uint8_t> Picture(int w, int h, int bits = 8) {
    return EncodeBmp(MakeBmpPicture(w, h, bits, kColours, Pattern));
}

TEST_F(Textures, OpaqueTexturesTakeTheFormatsPixels) {
    const DDPIXELFORMAT f565 = PlatformD3DTextureFormat(5, 6, 5, 0);
    const DDPIXELFORMAT alpha4444 = PlatformD3DTextureFormat(4, 4, 4, 4);
    const DDPIXELFORMAT alpha1555 = PlatformD3DTextureFormat(5, 5, 5, 1);
    const struct {
        const char* what;
        const char* renderMode;
        int colourKey;
        DDPIXELFORMAT opaque;
        // A null pointer stands for a device that offers no alpha format. It shows that the switch
        // to alpha pixels needs such a format, whatever the render mode or the missing colour key
        // asks for.
        const DDPIXELFORMAT* alpha;
        // Expected pixels for black, white, red and blue. In the alpha formats the opaque colours
        // carry full alpha and black has none: red is 0xFF00 in 4:4:4:4 and 0x8000 | 0x7C00 =
        // 0xFC00 in 1:5:5:5, while black stays 0x0000.
        uint16_t colours[4];
    } cases[] = {
        {"keyed device: 5:6:5 beside an alpha format",
         "0",
         1,
         f565,
         &alpha4444,
         {0x0000, 0xFFFF, 0xF800, 0x001F}},
        {"no colour key: 4:4:4:4, black transparent",
         "0",
         0,
         f565,
         &alpha4444,
         {0x0000, 0xFFFF, 0xFF00, 0xF00F}},
        {"render mode 3: 1:5:5:5, black transparent",
         "3",
         1,
         f565,
         &alpha1555,
         {0x0000, 0xFFFF, 0xFC00, 0x801F}},
        {"no colour key and no alpha format: 5:6:5", "0", 0, f565, nullptr, {0x0000, 0xFFFF, 0xF800, 0x001F}},
        {"render mode 3 without an alpha format keeps 5:6:5",
         "3",
         0,
         f565,
         nullptr,
         {0x0000, 0xFFFF, 0xF800, 0x001F}},
        {"5:5:5", "0", 1, PlatformD3DTextureFormat(5, 5, 5, 0), nullptr, {0x0000, 0x7FFF, 0x7C00, 0x001F}},
    };
    for (const auto& c : cases) {
        Restart();
        RenderMode(c.renderMode);
        Open(Card{});
        Device(c.opaque, c.alpha, c.colourKey);
        std::vector<uint8_t> bmp = Picture(16, 8);
        TextureEntry* e = LoadTexture(bmp.data(), Bytes(bmp), TEXTURE_CREATE);
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(gTextureTable.count, 1);
        EXPECT_EQ(gTextureTable.entries[0], e);
        EXPECT_EQ(e->bShared, 1);
        EXPECT_NE(e->hTexture, 0u);
        // The source surface is only expected with TEXTURE_KEEP_SOURCE, and this load doesn't ask
        // for it.
        EXPECT_EQ(e->pSourceSurface, nullptr);
        EXPECT_EQ(e->pTextureSurface->Rect.width, 16);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(Pixel(e->pTextureSurface, x, y), c.colours[Pattern(x, y)])
                    << c.what << " " << x << "," << y;
        // The surface carries a source key in each case, also where black is made transparent by
        // alpha. The key's upper end is 0, the pixel value that black has in all the formats tried
        // here.
        PlatformSurfaceView v;
        ASSERT_EQ(PlatformGetSurfaceView(e->pTextureSurface->pSurface, &v), 1);
        EXPECT_TRUE(v.bHasSourceKey);
        EXPECT_EQ(v.SourceKey.dwColorSpaceHighValue, 0u);
        EXPECT_TRUE(v.dwCaps & DDSCAPS_VIDEOMEMORY);
        // Releasing must clear the slot as well as lower the count, since the loader puts the next
        // texture into a free slot.
        ReleaseTexture(e);
        EXPECT_EQ(gTextureTable.count, 0);
        EXPECT_EQ(gTextureTable.entries[0], nullptr);
        ReleaseTexture(e); // no longer in the table: ignored
        EXPECT_EQ(gTextureTable.count, 0);
        LeaveExclusiveMode();
    }
}

TEST_F(Textures, RefusedPicturesTakeNoEntry) {
    Open(Card{});
    Device(PlatformD3DTextureFormat(5, 6, 5, 0), nullptr);
    // One reason for refusal each: a width that is not a power of two, a height above the limit,
    // and 24 bits per pixel.
    const std::vector<std::vector<uint8_t>> bad = {Picture(12, 16), Picture(16, 512), Picture(16, 16, 24)};
    for (const auto& bmp : bad) EXPECT_EQ(LoadTexture(bmp.data(), Bytes(bmp), TEXTURE_CREATE), nullptr);
    std::vector<uint8_t> good = Picture(16, 16);
    // The same picture with its size given one byte short. The load must fail on the length
    // instead of reading past it.
    EXPECT_EQ(LoadTexture(good.data(), Bytes(good) - 1, TEXTURE_CREATE), nullptr);
    EXPECT_EQ(LoadTexture(good.data(), Bytes(good), 0), nullptr); // without the create flag
    EXPECT_EQ(gTextureTable.count, 0);
    // Looks through the whole table, not just the count, so an entry left behind by a load that
    // failed half way would be found.
    for (const TextureEntry* e : gTextureTable.entries) ASSERT_EQ(e, nullptr);
    TextureEntry* e = LoadTexture(good.data(), Bytes(good), TEXTURE_CREATE);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(gTextureTable.entries[0], e);
}

TEST_F(Textures, HalvingScalesAndKeptSourcesStayFull) {
    Open(Card{});
    Device(PlatformD3DTextureFormat(5, 6, 5, 0), nullptr);
    SetTextureHalving(1);
    EXPECT_EQ(IsTextureHalvingOn(), 1);
    std::vector<uint8_t> bmp = Picture(64, 32);
    TextureEntry* half = LoadTexture(bmp.data(), Bytes(bmp), TEXTURE_CREATE);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->pTextureSurface->Rect.width, 32);
    EXPECT_EQ(half->pTextureSurface->Rect.height, 16);
    const uint16_t colours[4] = {0x0000, 0xFFFF, 0xF800, 0x001F};
    // Halving takes the texel at (2x, 2y) and doesn't mix neighbours. Texel (1, 0) comes from
    // picture point (2, 0), index 2, and must be pure red.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(Pixel(half->pTextureSurface, x, y), colours[Pattern(2 * x, 2 * y)]) << x << "," << y;
    // Halving is still switched on here. Keeping the source cancels it, so both the texture and
    // its source have the picture's full size.
    TextureEntry* kept = LoadTexture(bmp.data(), Bytes(bmp), TEXTURE_CREATE | TEXTURE_KEEP_SOURCE);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->pTextureSurface->Rect.width, 64);
    ASSERT_NE(kept->pSourceSurface, nullptr);
    EXPECT_EQ(Pixel(kept->pSourceSurface, 2, 0), 0xF800u);
    ResetTextureHalvingFlag();
    EXPECT_EQ(IsTextureHalvingOn(), 0);
}

TEST_F(Textures, SquareOnlyDevicesGetSquareTexturesEvenAtFullSize) {
    Open(Card{});
    // The last argument makes the device accept square textures only; the one before it is the
    // colour key capability.
    Device(PlatformD3DTextureFormat(5, 6, 5, 0), nullptr, 1, 1);
    SetTextureFullSize(1);
    // The wide picture has to shrink to its shorter side, while the square one needs no change.
    // Together they show that full size stops ordinary halving but not the square rule.
    std::vector<uint8_t> wide = Picture(256, 64), square = Picture(64, 64);
    TextureEntry* w = LoadTexture(wide.data(), Bytes(wide), TEXTURE_CREATE);
    TextureEntry* s = LoadTexture(square.data(), Bytes(square), TEXTURE_CREATE);
    ASSERT_TRUE(w && s);
    EXPECT_EQ(w->pTextureSurface->Rect.width, 64);
    EXPECT_EQ(w->pTextureSurface->Rect.height, 64);
    EXPECT_EQ(s->pTextureSurface->Rect.width, 64);       // full size cancels a halving that is not forced
    EXPECT_EQ(Pixel(w->pTextureSurface, 1, 1), 0xF800u); // from (4, 1) of the picture: colour 2
    // The full size setting is switched off again so that it can't change what later tests load.
    SetTextureFullSize(0);
}

// A card of 2 to 4 MB with little free texture memory halves its next twenty textures above 8x8.
TEST_F(Textures, SmallCardsHalveTheNextTwentyTextures) {
    // 2560 KB is 2.5 MB, inside the range of 2 to 4 MB. The memory class of 5 is checked first
    // because the automatic count depends on it.
    Open(Card{16, 1, 2560u << 10});
    EXPECT_EQ(GetVideoMemoryClass(), 5);
    Device(PlatformD3DTextureFormat(5, 6, 5, 0), nullptr);
    std::vector<uint8_t> tiny = Picture(8, 8), big = Picture(64, 64);
    TextureEntry* first = LoadTexture(tiny.data(), Bytes(tiny), TEXTURE_CREATE);
    ASSERT_NE(first, nullptr);
    // Read after the first load: the 8x8 texture was halved and the count still stands at its full
    // 20.
    EXPECT_EQ(GetAutoHalveCount(), 20);
    EXPECT_EQ(first->pTextureSurface->Rect.width, 4); // halved without using the count
    // One load more than the count allows. The first twenty come out 32 wide, and the last keeps
    // 64 because nothing is left.
    for (int i = 0; i < 21; ++i) {
        TextureEntry* e = LoadTexture(big.data(), Bytes(big), TEXTURE_CREATE);
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->pTextureSurface->Rect.width, i < 20 ? 32 : 64) << i;
    }
    EXPECT_EQ(GetAutoHalveCount(), 0);
    LeaveExclusiveMode(); // disarmed with the display
    // A new card of 8 MB is above the small-card range, so opening it must not arm the count.
    Open(Card{16, 1, 8u << 20});
    EXPECT_EQ(GetAutoHalveCount(), 0);
}

TEST_F(Textures, PalettizedTexturesGrowToThirtyTwoAndTakeAPalette) {
    const DDPIXELFORMAT pal8 = PlatformD3DTextureFormat(0, 0, 0, 0);
    // On the 16-bit display the texture takes the selected texture palette. In the 8-bit run no
    // texture palettes are created, yet the surface must still carry a palette.
    for (int bits : {16, 8}) {
        Restart();
        Open(Card{bits, bits == 16 ? 1 : 0});
        Device(pal8, nullptr);
        if (bits == 16) CreateTexturePalettes(2);
        SetTextureHalving(1); // ignored for palettized formats
        EXPECT_EQ(IsTextureHalvingOn(), 0);
        std::vector<uint8_t> bmp = Picture(16, 16);
        TextureEntry* e = LoadTexture(bmp.data(), Bytes(bmp), TEXTURE_CREATE);
        ASSERT_NE(e, nullptr) << bits;
        EXPECT_EQ(e->pTextureSurface->Rect.width, 32);
        EXPECT_EQ(e->pTextureSurface->Rect.height, 32);
        // The 16x16 picture is doubled, so (6, 2) shows picture point (3, 1). The pixel is a
        // palette index, here (3 + 2) % 4 = 1, and not a colour.
        EXPECT_EQ(Pixel(e->pTextureSurface, 6, 2), Pattern(3, 1));
        PlatformSurfaceView v;
        ASSERT_EQ(PlatformGetSurfaceView(e->pTextureSurface->pSurface, &v), 1);
        ASSERT_NE(v.pPalette, nullptr) << bits;
        PALETTEENTRY entry{};
        // Reads one entry at index 2, which is red in kColours. Index and palette have to agree,
        // or the texture would show the wrong colours.
        v.pPalette->GetEntries(0, 2, 1, &entry);
        EXPECT_EQ(entry.peRed, 255);
        EXPECT_EQ(entry.peBlue, 0);
        if (bits == 16) {
            EXPECT_EQ(v.pPalette, GetSelectedTexturePalette()->pPalette);
            EXPECT_EQ(GetSelectedTexturePalette()->bFilled, 1);
        }
        LeaveExclusiveMode();
    }
}

TEST_F(Textures, TexturePalettesAreSelectedByIndex) {
    Open(Card{});
    EXPECT_EQ(GetSelectedTexturePalette(), nullptr);
    // Asking for zero palettes leaves nothing selected, the same as before any were created.
    CreateTexturePalettes(0);
    EXPECT_EQ(GetSelectedTexturePalette(), nullptr);
    CreateTexturePalettes(3);
    TexturePalette* first = GetSelectedTexturePalette();
    ASSERT_NE(first, nullptr);
    SelectTexturePalette(2);
    // The palettes lie side by side in one array, so index 2 is two entries after the one selected
    // at the start.
    EXPECT_EQ(GetSelectedTexturePalette(), first + 2);
    // With three palettes the last index is 2. An index past the end goes back to the first
    // palette and doesn't keep the one selected before.
    SelectTexturePalette(3);
    EXPECT_EQ(GetSelectedTexturePalette(), first);
    LeaveExclusiveMode(); // releases them
    EXPECT_EQ(GetSelectedTexturePalette(), nullptr);
}

TEST_F(Textures, AlphaTexturesPackColourAndAlpha) {
    Open(Card{});
    const DDPIXELFORMAT alpha1555 = PlatformD3DTextureFormat(5, 5, 5, 1);
    Device(PlatformD3DTextureFormat(5, 6, 5, 0), &alpha1555);
    // The colour packs to 31, 16 and 1 in 5:5:5. Only texel (5, 3), at 64 * 3 + 5 in the
    // row-by-row array, has an alpha high enough to set bit 15, so a swapped x and y would be
    // noticed.
    std::vector<uint32_t> rgb(64 * 64, 0xFF8008);
    std::vector<uint8_t> alpha(64 * 64, 100);
    alpha[64 * 3 + 5] = 200;
    BmpAlphaPair pair = EncodeBmpAlphaPair(64, 64, rgb, alpha);
    TextureEntry* e = LoadAlphaTexture(pair.colour.data(), Bytes(pair.colour), pair.alpha.data(),
                                       Bytes(pair.alpha), 64, 64);
    ASSERT_NE(e, nullptr);
    // Unlike a texture from LoadTexture, an alpha texture is not marked as shared, though it takes
    // a place in the same table.
    EXPECT_EQ(e->bShared, 0);
    EXPECT_EQ(gTextureTable.count, 1);
    EXPECT_EQ(Pixel(e->pTextureSurface, 5, 3), uint32_t(0x8000 | 31 << 10 | 16 << 5 | 1));
    EXPECT_EQ(Pixel(e->pTextureSurface, 6, 3), uint32_t(31 << 10 | 16 << 5 | 1));
    // Pictures of another size than asked, and a device without an alpha format, give nothing.
    EXPECT_EQ(LoadAlphaTexture(pair.colour.data(), Bytes(pair.colour), pair.alpha.data(), Bytes(pair.alpha),
                               32, 32),
              nullptr);
    // Registers the same device again without an alpha format, so the next load fails for that
    // reason alone; the pictures and the size asked for are right.
    SetTextureDevice(device, &opaque, nullptr);
    EXPECT_EQ(LoadAlphaTexture(pair.colour.data(), Bytes(pair.colour), pair.alpha.data(), Bytes(pair.alpha),
                               64, 64),
              nullptr);
    EXPECT_EQ(gTextureTable.count, 1);
}

TEST_F(Textures, TexturesComeWithAWhiteMaterialUnlessAskedNot) {
    Open(Card{});
    const DDPIXELFORMAT alpha1555 = PlatformD3DTextureFormat(5, 5, 5, 1);
    Device(PlatformD3DTextureFormat(5, 6, 5, 0), &alpha1555);
    // A value other than the 32 expected of plain textures, so the table can tell which loader
    // supplied the ramp size.
    SetAlphaTextureRampSize(7);
    std::vector<uint8_t> bmp = Picture(16, 16);
    BmpAlphaPair pair = EncodeBmpAlphaPair(64, 64, std::vector<uint32_t>(64 * 64, 0x102030),
                                           std::vector<uint8_t>(64 * 64, 128));
    const struct {
        const char* what;
        // Flags of 0 make the loop call LoadAlphaTexture. LoadTexture itself refuses a load
        // without the create flag, so 0 is free to serve as this mark.
        int32_t flags; // 0: an alpha texture
        int32_t material, ramp;
    } cases[] = {
        {"race image", TEXTURE_CREATE, 1, 32},
        {"car strip", TEXTURE_CREATE | TEXTURE_KEEP_SOURCE, 1, 32},
        {"model texture", TEXTURE_CREATE | TEXTURE_NO_MATERIAL, 0, 0},
        {"strip of a model", TEXTURE_CREATE | TEXTURE_KEEP_SOURCE | TEXTURE_NO_MATERIAL, 0, 0},
        {"alpha texture", 0, 1, 7},
    };
    for (const auto& c : cases) {
        // The count is compared with its value before this load, because the textures of earlier
        // rows keep their materials.
        int32_t before = gMaterials.count;
        TextureEntry* e = c.flags ? LoadTexture(bmp.data(), Bytes(bmp), c.flags)
                                  : LoadAlphaTexture(pair.colour.data(), Bytes(pair.colour),
                                                     pair.alpha.data(), Bytes(pair.alpha), 64, 64);
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(gMaterials.count, before + c.material) << c.what;
        if (!c.material) {
            EXPECT_EQ(e->pMaterial, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(e->pMaterial, nullptr) << c.what;
        ASSERT_NE(e->pMaterial->pMaterial, nullptr) << c.what;
        D3DMATERIAL m{};
        // Direct3D structures carry their own size, and it has to be filled in before the call
        // that reads the material back.
        m.dwSize = sizeof m;
        e->pMaterial->pMaterial->GetMaterial(&m);
        for (const D3DCOLORVALUE& v : {m.diffuse, m.ambient})
            EXPECT_TRUE(v.r == 1.0f && v.g == 1.0f && v.b == 1.0f && v.a == 1.0f) << c.what;
        EXPECT_TRUE(m.specular.r == 1.0f && m.specular.g == 1.0f && m.specular.b == 1.0f) << c.what;
        EXPECT_EQ(m.dvPower, 0.0f) << c.what;
        // The material must point at the texture it was made with, and so it can only be completed
        // once the texture has its handle.
        EXPECT_EQ(m.hTexture, e->hTexture) << c.what;
        EXPECT_EQ(m.dwRampSize, DWORD(c.ramp)) << c.what;
    }
    // The ramp size was changed for this test, so it is set to 1 for the tests that follow.
    SetAlphaTextureRampSize(1);
}

} // namespace

namespace {

// Where a texture made here is black, a keyed draw leaves the background and the depth as they were.
TEST_F(Textures, KeyedTexelsLeaveTheBackgroundAndDepth) {
    Open(Card{});
    const DDPIXELFORMAT f565 = PlatformD3DTextureFormat(5, 6, 5, 0);
    IDirectDraw2* dd = gpDisplayState->pDirectDraw2;
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = d.dwHeight = 32;
    d.ddpfPixelFormat = f565;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface *target = nullptr, *zbuffer = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &target, nullptr), DD_OK);
    // The description is used again for the depth buffer. The flags now name the Z depth and no
    // longer the pixel format, so the format left in the structure from the target is not looked
    // at.
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
    d.dwZBufferBitDepth = 16;
    d.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    ASSERT_EQ(dd->CreateSurface(&d, &zbuffer, nullptr), DD_OK);
    // The depth buffer is attached before the device is created on the target, so the device finds
    // it there and can draw with depth.
    ASSERT_EQ(target->AddAttachedSurface(zbuffer), DD_OK);
    ASSERT_EQ(gpDisplayState->pDirectDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&d3d)),
              S_OK);
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device2), D3D_OK);
    ASSERT_EQ(device2->QueryInterface(IID_IDirect3DDevice, reinterpret_cast<void**>(&device)), S_OK);
    IDirect3DViewport2* viewport = nullptr;
    ASSERT_EQ(d3d->CreateViewport(&viewport, nullptr), D3D_OK);
    ASSERT_EQ(device2->AddViewport(viewport), D3D_OK);
    D3DVIEWPORT v{};
    v.dwSize = sizeof v;
    v.dwWidth = v.dwHeight = 32;
    // A scale of 16 with limits of 1 maps the range from -1 to 1 onto the 32 pixels of the target.
    v.dvScaleX = v.dvScaleY = 16;
    v.dvMaxX = v.dvMaxY = 1;
    ASSERT_EQ(viewport->SetViewport(&v), D3D_OK);
    ASSERT_EQ(device2->SetCurrentViewport(viewport), D3D_OK);
    D3DRECT all = {0, 0, 32, 32};
    // Clearing sets the depth to its farthest value, 0xFFFF in 16 bits. The checks below use it to
    // tell untouched pixels from drawn ones.
    ASSERT_EQ(viewport->Clear(1, &all, D3DCLEAR_ZBUFFER), D3D_OK);
    DescribeTextureFormat(f565, &opaque);
    SetTextureDevice(device, &opaque, nullptr);

    std::vector<uint8_t> bmp = Picture(4, 4); // texel (x, y) is colour (x + 2y) % 4: black at (0, 0)
    TextureEntry* e = LoadTexture(bmp.data(), Bytes(bmp), TEXTURE_CREATE);
    ASSERT_NE(e, nullptr);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    // A background value that none of the four texture colours gives in 5:6:5, so a pixel that
    // still holds it was not drawn.
    fx.dwFillColor = 0x1234;
    ASSERT_EQ(target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    device2->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, e->hTexture);
    device2->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
    device2->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
    // The vertices are already in screen coordinates: a 16x16 square at depth 0.5 showing four
    // texels each way, so a texel covers four pixels. Pixel (5, 1) falls in texel (1, 0), and
    // pixel (9, 5) in texel (2, 1), whose index (2 + 2) % 4 is 0, black.
    D3DTLVERTEX q[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                        {16, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0},
                        {0, 16, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1},
                        {16, 16, 0.5f, 1, 0xFFFFFFFF, 0, 1, 1}};
    ASSERT_EQ(device2->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, q, 4, D3DDP_WAIT), D3D_OK);
    EXPECT_EQ(PlatformSurfacePixel(target, 1, 1), 0x1234u); // black texel (0, 0)
    // A keyed texel must skip the depth write too. If it wrote 0.5 here, later draws behind the
    // hole would be hidden by something invisible.
    EXPECT_EQ(PlatformD3DDepth(zbuffer, 1, 1), 0xFFFF);
    EXPECT_EQ(PlatformSurfacePixel(target, 5, 1), 0xFFFFu); // white texel (1, 0)
    EXPECT_LT(PlatformD3DDepth(zbuffer, 5, 1), 0xFFFF);
    EXPECT_EQ(PlatformSurfacePixel(target, 9, 1), 0xF800u); // red texel (2, 0)
    EXPECT_EQ(PlatformSurfacePixel(target, 9, 5), 0x1234u); // black texel (2, 1)
    viewport->Release();
    target->DeleteAttachedSurface(0, zbuffer);
    zbuffer->Release();
    // The textures go while the device still exists, and the texture manager then forgets the
    // device before it is released. The other way round it would be left with a pointer to a
    // released device.
    ReleaseAllTextures();
    SetTextureDevice(nullptr, nullptr, nullptr);
    device->Release();
    device2->Release();
    // These two pointers are not locals of this test, so they are cleared to keep later code from
    // using or releasing the devices a second time.
    device = nullptr;
    device2 = nullptr;
    target->Release();
}

} // namespace

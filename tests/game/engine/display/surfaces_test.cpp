// Surfaces on the DirectDraw stand-in: creation and its memory rules, fills, clipped and keyed
// blits, scaled copies and pictures decoded into display surfaces.
#include <gtest/gtest.h>

#include "game/engine/core/files.h"
#include "tests/game/fixtures/surface_fixture.h"
#include "tools/makedisc/disc.h"

namespace {

using Surfaces = SurfaceMachine;

// 4 colours: black, red, green, blue; index = (x + y) % 4.
const std::vector<uint32_t> kFour = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
// Serves both as the callback that paints the test pictures and as the expected index when their
// pixels are read back. Pixel (2, 1) gives 3, blue, and (3, 1) wraps round to 0, black.
uint32_t Diagonal(int x, int y) {
    return uint32_t(x + y) % 4;
}

// Each row asks for a 30 x 20 surface and compares both the record and the surface behind it with
// the expected depth and memory. In byMemory, 1 stands for video and 2 for system memory. A bits
// value of 0 takes the display's depth, 16 here, while an explicit depth goes with
// SURFACE_PIXEL_FORMAT; 12 bits is refused.
TEST_F(Surfaces, CreationFollowsTheFlagsMemoryAndDepth) {
    Open(Card{});
    const struct {
        const char* what;
        int32_t bits, flags;
        // Rows with 0 here expect a null record, so their depth, memory and caps are not compared.
        int made;
        uint8_t depth, memory;
        DWORD caps;
    } cases[] = {
        {"no flag: video memory first", 0, 0, 1, 16, 1, DDSCAPS_VIDEOMEMORY},
        {"system", 0, SURFACE_SYSTEM, 1, 16, 2, DDSCAPS_SYSTEMMEMORY},
        {"video", 0, SURFACE_VIDEO, 1, 16, 1, DDSCAPS_VIDEOMEMORY},
        {"explicit 8 bits", 8, SURFACE_SYSTEM | SURFACE_PIXEL_FORMAT, 1, 8, 2, DDSCAPS_SYSTEMMEMORY},
        {"explicit 4 bits", 4, SURFACE_SYSTEM | SURFACE_PIXEL_FORMAT, 1, 4, 2, DDSCAPS_SYSTEMMEMORY},
        {"explicit 24 bits", 24, SURFACE_SYSTEM | SURFACE_PIXEL_FORMAT, 1, 24, 2, DDSCAPS_SYSTEMMEMORY},
        {"explicit 12 bits", 12, SURFACE_SYSTEM | SURFACE_PIXEL_FORMAT, 0, 0, 0, 0},
        {"texture without a chosen format", 0, SURFACE_TEXTURE, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SurfaceRecord* r = CreateSurfaceRecord(30, 20, c.bits, c.flags);
        ASSERT_EQ(r != nullptr, c.made != 0) << c.what;
        // The assertion above has already matched the null against the row, so a missing record at
        // this point is an expected refusal.
        if (!r) continue;
        EXPECT_EQ(r->byBitsPerPixel, c.depth) << c.what;
        EXPECT_EQ(r->byMemory, c.memory) << c.what;
        EXPECT_EQ(r->Rect.width, 30) << c.what;
        EXPECT_EQ(r->Rect.height, 20) << c.what;
        // The view describes the surface itself, so a record that only repeats the request while
        // the surface differs is caught.
        PlatformSurfaceView v;
        ASSERT_EQ(PlatformGetSurfaceView(r->pSurface, &v), 1);
        EXPECT_TRUE(v.dwCaps & c.caps) << c.what;
        EXPECT_EQ(int(v.Format.dwRGBBitCount), c.depth) << c.what;
        EXPECT_EQ(FindSurfaceRecord(r->pSurface), r);
        EXPECT_EQ(ReleaseSurface(r), 1) << c.what;
        EXPECT_EQ(ReleaseSurface(r), 0) << c.what; // no longer in the table
    }
    EXPECT_EQ(ReleaseSurface(nullptr), 0);
    // The texture row above was refused because no texture format had been chosen yet. Once the
    // device has its 5-6-5 format, a texture surface can be made.
    Device(PlatformD3DTextureFormat(5, 6, 5, 0), nullptr);
    // The 8 passed here does not decide the depth; the record must carry kTextureSurfaceBits
    // instead.
    SurfaceRecord* t = CreateSurfaceRecord(64, 32, 8, SURFACE_TEXTURE_VIDEO);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->byBitsPerPixel, kTextureSurfaceBits);
    EXPECT_EQ(t->byMemory, 1);
}

// A 256 x 256 surface at 16 bits takes 128 KiB, so at most 16 of them fit in 2 MiB, fewer with the
// display's own buffers. The outcome depends on the flags: without one, creation moves on to
// system memory, but an explicit SURFACE_VIDEO request ends the program.
TEST_F(Surfaces, FullVideoMemoryFallsBackOrStopsTheGame) {
    Open(Card{16, 1, 2u << 20});
    // No memory flag: video memory while it lasts, then system memory.
    SurfaceRecord* r = nullptr;
    // The records are not released, so video memory fills up step by step. The limit of 100 is far
    // above what can fit and only keeps the loop finite if the fallback never comes.
    for (int i = 0; i < 100; ++i) {
        r = CreateSurfaceRecord(256, 256, 0, 0);
        ASSERT_NE(r, nullptr);
        if (r->byMemory == 2) break;
    }
    EXPECT_EQ(r->byMemory, 2);
    // The call runs in a child process, so its exit does not end the test run. The exit code and
    // the text on stderr are both checked.
    EXPECT_EXIT(
        CreateSurfaceRecord(256, 256, 0, SURFACE_VIDEO), testing::ExitedWithCode(1),
        "Out of Video Memory.\nTry running the game within a lower graphical resolution.\nor force it to "
        "Software.");
}

TEST_F(Surfaces, FillPacksTheColourForTheDisplay) {
    const uint8_t white[3] = {255, 255, 255};
    // Covers x 2 to 4 and y 1 to 2. The probes below take the first and last pixels inside, then
    // the neighbours just right of and just left of the rectangle.
    Rect16 rect{2, 1, 3, 2};
    for (int rgb555 : {0, 1}) {
        ResetDisplayModule();
        PlatformDDrawReset();
        Open(Card{16, 1, 8u << 20, 0, rgb555});
        SurfaceRecord* r = CreateSurfaceRecord(8, 4, 0, SURFACE_SYSTEM);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(FillSurfaceRect(r, &rect, white), 1);
        // White fills every colour bit: 16 of them in 5:6:5, but only 15 in 5:5:5, where the top
        // bit stays clear.
        EXPECT_EQ(Pixel(r, 2, 1), rgb555 ? 0x7FFFu : 0xFFFFu);
        EXPECT_EQ(Pixel(r, 4, 2), rgb555 ? 0x7FFFu : 0xFFFFu);
        EXPECT_EQ(Pixel(r, 5, 2), 0u);
        EXPECT_EQ(Pixel(r, 1, 1), 0u);
        LeaveExclusiveMode();
    }
}

// The expected indices fit a distance that adds up the absolute channel differences, with the
// lower index winning a tie. For (10, 244, 5) entries 10 and 11 are both 1 away, so 10 is taken.
// For white, entries 254 and 255 are both 383 away, so 254 is taken.
TEST_F(Surfaces, EightBitFillTakesTheNearestPaletteEntry) {
    Open(Card{8, 0});
    SurfaceRecord* r = CreateSurfaceRecord(4, 1, 0, SURFACE_SYSTEM);
    ASSERT_NE(r, nullptr);
    // Entry i is (i, 255 - i, i / 2).
    const struct {
        uint8_t rgb[3];
        uint32_t index;
    } cases[] = {{{10, 245, 5}, 10}, {{10, 244, 5}, 10}, {{200, 55, 100}, 200}, {{255, 255, 255}, 254}};
    for (const auto& c : cases) {
        Rect16 rect{0, 0, 4, 1};
        FillSurfaceRect(r, &rect, c.rgb);
        EXPECT_EQ(Pixel(r, 3, 0), c.index) << int(c.rgb[0]);
    }
}

// One blit and the single target pixel that tells whether it did the right thing. Rectangles are
// x, y, width, height.
struct BlitCase {
    const char* what;
    Rect16 source, target;
    int useKey, clip, answer;
    int x, y;        // a target pixel to look at
    uint32_t expect; // its value afterwards
};

// The target is filled with raw 7 before each blit, so a 7 read back means that the pixel was left
// alone. Clipping at x = 12 puts source column 2 under target x 14, giving 102. Doubling the size
// puts source column 2 under x 5, and the key column 3 under x 7, which keeps its 7. A clipped
// blit that misses the surface altogether still answers 1.
TEST_F(Surfaces, BlitClipsKeysAndRefuses) {
    Open(Card{});
    SurfaceRecord* source = CreateSurfaceRecord(32, 8, 0, SURFACE_SYSTEM);
    SurfaceRecord* target = CreateSurfaceRecord(16, 8, 0, SURFACE_SYSTEM);
    ASSERT_TRUE(source && target);
    // Source pixel (x, y) is 100 + x except column 3, which is 0 (the key).
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) PlatformSetSurfacePixel(source->pSurface, x, y, x == 3 ? 0 : 100 + x);
    const BlitCase cases[] = {
        {"clip at -10 copies from source x + 10", {0, 0, 20, 8}, {-10, 0, 20, 8}, 0, 1, 1, 0, 0, 110},
        {"clip at the right edge", {0, 0, 8, 8}, {12, 0, 8, 8}, 0, 1, 1, 14, 2, 102},
        {"wholly right of the surface", {0, 0, 8, 8}, {16, 0, 8, 8}, 0, 1, 1, 15, 0, 7},
        {"wholly above", {0, 0, 8, 8}, {0, -8, 8, 8}, 0, 1, 1, 0, 0, 7},
        {"unclipped outside is refused", {0, 0, 20, 8}, {-10, 0, 20, 8}, 0, 0, 0, 0, 0, 7},
        {"key keeps the background", {0, 0, 8, 8}, {0, 0, 8, 8}, 1, 0, 1, 3, 4, 7},
        {"without the key column 3 is copied", {0, 0, 8, 8}, {0, 0, 8, 8}, 0, 0, 1, 3, 4, 0},
        {"scaled by two", {0, 0, 8, 4}, {0, 0, 16, 8}, 0, 0, 1, 5, 0, 102},
        {"scaled and keyed", {0, 0, 8, 4}, {0, 0, 16, 8}, 1, 0, 1, 7, 0, 7},
    };
    const uint8_t background[3] = {0, 0, 56}; // raw 7 on 5:6:5
    for (const BlitCase& c : cases) {
        Rect16 all{0, 0, 16, 8};
        FillSurfaceRect(target, &all, background);
        // Confirms the starting value, since the rows expecting 7 prove nothing without it.
        ASSERT_EQ(Pixel(target, 0, 0), 7u);
        EXPECT_EQ(BlitSurface(source, &c.source, target, &c.target, 0, 0, c.useKey, c.clip), c.answer)
            << c.what;
        EXPECT_EQ(Pixel(target, c.x, c.y), c.expect) << c.what;
    }
}

// Each source pixel holds y * 8 + x, a different value for each position, so a result tells
// exactly where it was read. Halving 8 x 8 to 4 x 4 takes every second column and row: target (3,
// 2) comes from source (6, 4) and holds 38.
TEST_F(Surfaces, StretchCopyScalesAndStaysInsideBothSurfaces) {
    Open(Card{});
    SurfaceRecord* source = CreateSurfaceRecord(8, 8, 0, SURFACE_SYSTEM);
    SurfaceRecord* target = CreateSurfaceRecord(4, 4, 0, SURFACE_SYSTEM);
    SurfaceRecord* eight = CreateSurfaceRecord(4, 4, 8, SURFACE_SYSTEM | SURFACE_PIXEL_FORMAT);
    ASSERT_TRUE(source && target && eight);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) PlatformSetSurfacePixel(source->pSurface, x, y, uint32_t(y * 8 + x));
    Rect16 all8{0, 0, 8, 8}, all4{0, 0, 4, 4};
    ASSERT_EQ(StretchCopySurface(source, &all8, target, &all4), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(target, x, y), uint32_t(2 * y * 8 + 2 * x));
    // Same size, and a target rectangle reaching past the surface: only the part on it is written.
    Rect16 corner{0, 0, 3, 3}, past{2, 2, 3, 3};
    ASSERT_EQ(StretchCopySurface(source, &corner, target, &past), 1);
    // The halved copy left 36 here, so 0 shows that source (0, 0) was written over it. Target (3,
    // 3) likewise takes source (1, 1), which holds 9.
    EXPECT_EQ(Pixel(target, 2, 2), 0u);
    EXPECT_EQ(Pixel(target, 3, 3), 9u);
    EXPECT_EQ(StretchCopySurface(source, &all8, eight, &all4), 0); // depths differ
}

// Covers a new surface in either memory, decoding again into an existing record, and a 24-bit
// picture.
TEST_F(Surfaces, PicturesLoadIntoNewAndGivenSurfaces) {
    Open(Card{});
    // At 4 bits, 30 pixels need 15 bytes, and BMP rows are padded to a multiple of 4, so each row
    // has 16 bytes, or 32 pixels. The surface takes that padded width, and columns 30 and 31 read
    // as 0.
    std::vector<uint8_t> bmp = EncodeBmp(MakeBmpPicture(30, 6, 4, kFour, Diagonal));
    SurfaceRecord* r = LoadSurfaceFromBmp(nullptr, bmp.data(), Bytes(bmp), BMP_CREATE_SYSTEM);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Rect.width, 32);
    EXPECT_EQ(r->Rect.height, 6);
    EXPECT_EQ(r->byMemory, 2);
    // The four colours of kFour packed as 5:6:5, in index order.
    const uint32_t colours565[4] = {0x0000, 0xF800, 0x07E0, 0x001F};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(Pixel(r, x, y), x < 30 ? colours565[Diagonal(x, y)] : 0u) << x << "," << y;
    // Decoding also leaves the picture's colours in gPicturePalette; entry 1 is the red of kFour.
    EXPECT_EQ(gPicturePalette[1].peRed, 255);
    // Flags 0 decode again into the given record at its depth.
    std::vector<uint8_t> other = EncodeBmp(MakeBmpPicture(32, 6, 8, kFour, [](int, int) { return 2u; }));
    // The answer is the record passed in, not a new one. Its pixel (31, 5) was black padding
    // before, so green there shows that the new picture reached the last column and row.
    EXPECT_EQ(LoadSurfaceFromBmp(r, other.data(), Bytes(other), 0), r);
    EXPECT_EQ(Pixel(r, 31, 5), 0x07E0u);
    // A 24-bit picture fills a 24-bit surface unchanged, blue first.
    std::vector<uint8_t> deep = EncodeBmp(
        MakeBmpPicture(5, 2, 24, {}, [](int x, int y) { return uint32_t(x << 16 | y << 8 | 0x40); }));
    SurfaceRecord* wide = CreateSurfaceRecord(8, 2, 24, SURFACE_SYSTEM | SURFACE_PIXEL_FORMAT);
    ASSERT_EQ(LoadSurfaceFromBmp(wide, deep.data(), Bytes(deep), 0), wide);
    // The callback puts x in red, y in green and 0x40 in blue, so (4, 1) must read 0x040140.
    EXPECT_EQ(Pixel(wide, 4, 1), 0x040140u);
    EXPECT_EQ(Pixel(wide, 0, 0), 0x000040u);
    SurfaceRecord* video = LoadSurfaceFromBmp(nullptr, bmp.data(), Bytes(bmp), BMP_CREATE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->byMemory, 1);
}

// Each row must answer null and leave things as they were, whether the flags contradict the
// record, the depths do not match or the data ends 4 bytes early.
TEST_F(Surfaces, PicturesAndFlagsThatDoNotGoTogetherAreRefused) {
    Open(Card{});
    std::vector<uint8_t> bmp = EncodeBmp(MakeBmpPicture(8, 4, 8, kFour, Diagonal));
    std::vector<uint8_t> deep = EncodeBmp(MakeBmpPicture(8, 4, 24, {}, [](int, int) { return 0xFFFFFFu; }));
    SurfaceRecord* given = CreateSurfaceRecord(8, 4, 0, SURFACE_SYSTEM);
    ASSERT_NE(given, nullptr);
    const struct {
        const char* what;
        SurfaceRecord* record;
        const std::vector<uint8_t>* picture;
        uint32_t bytes;
        int32_t flags;
    } cases[] = {
        {"create with a given record", given, &bmp, Bytes(bmp), BMP_CREATE},
        {"no record and no create", nullptr, &bmp, Bytes(bmp), 0},
        {"texture with create", nullptr, &bmp, Bytes(bmp), BMP_CREATE | BMP_TEXTURE},
        {"24 bits into a 16-bit surface", given, &deep, Bytes(deep), 0},
        {"24 bits into a new display surface", nullptr, &deep, Bytes(deep), BMP_CREATE_SYSTEM},
        {"truncated picture", given, &bmp, Bytes(bmp) - 4, 0},
    };
    // Counted after the given surface is made, so a surface left behind by a refused load would
    // raise the count.
    int before = PlatformDDrawSurfaceCount();
    for (const auto& c : cases) {
        EXPECT_EQ(LoadSurfaceFromBmp(c.record, c.picture->data(), c.bytes, c.flags), nullptr) << c.what;
        EXPECT_EQ(Pixel(given, 0, 0), 0u) << c.what;
        EXPECT_EQ(PlatformDDrawSurfaceCount(), before) << c.what;
    }
}

// On an 8-bit display a pixel is a palette index, so the picture's indices are stored without
// conversion: (3, 1) gives 4 % 4 = 0 and (2, 1) gives 3. The surface must also carry the display's
// own palette object.
TEST_F(Surfaces, EightBitPicturesKeepTheirIndicesAndGetThePalette) {
    Open(Card{8, 0});
    std::vector<uint8_t> bmp = EncodeBmp(MakeBmpPicture(8, 2, 8, kFour, Diagonal));
    SurfaceRecord* r = LoadSurfaceFromBmp(nullptr, bmp.data(), Bytes(bmp), BMP_CREATE);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Pixel(r, 3, 1), 0u);
    EXPECT_EQ(Pixel(r, 2, 1), 3u);
    PlatformSurfaceView v;
    ASSERT_EQ(PlatformGetSurfaceView(r->pSurface, &v), 1);
    EXPECT_EQ(v.pPalette, gpDisplayState->pPalette);
}

} // namespace

namespace {

TEST_F(Surfaces, TheSampleDiscsFirstPicturesLoad) {
    ASSERT_EQ(MakeDisc(root + "/disc"), 1);
    // The path has to be set before LoadWholeFile, which looks for PATH_CD names below it.
    SetCdPath("c:\\disc\\cd");
    Open(Card{8, 0});
    for (const char* name : {"FE\\IMAGES\\TITLE.BMP", "FE\\IMAGES\\CPYRIGHT.BMP"}) {
        void* bmp = LoadWholeFile(name, PATH_CD);
        ASSERT_NE(bmp, nullptr) << name;
        // GetLastLoadedSize belongs to the most recent load, so it is read before the loop loads
        // another file.
        SurfaceRecord* r = LoadSurfaceFromBmp(nullptr, bmp, GetLastLoadedSize(), BMP_CREATE);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_EQ(r->Rect.width, 640);
        EXPECT_EQ(r->Rect.height, 480);
        FreeMemory(bmp);
    }
}

} // namespace

namespace {

TEST_F(Surfaces, DormantRectOperationsStayOnTheSurface) {
    Open(Card{8, 0});
    SurfaceRecord* r = CreateSurfaceRecord(8, 2, 0, SURFACE_SYSTEM);
    ASSERT_NE(r, nullptr);
    for (int x = 0; x < 8; ++x) PlatformSetSurfacePixel(r->pSurface, x, 1, uint32_t(x));
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(i + 100);
    // Reaches past the right and bottom edges of the 8 x 2 surface, leaving only (6, 1) and (7, 1)
    // to remap. Their values 6 and 7 become 106 and 107, while column 5 and row 0 keep theirs.
    Rect16 past{6, 1, 10, 5};
    EXPECT_EQ(RemapSurfaceRect(r, &past, table), 1);
    EXPECT_EQ(Pixel(r, 5, 1), 5u);
    EXPECT_EQ(Pixel(r, 6, 1), 106u);
    EXPECT_EQ(Pixel(r, 7, 1), 107u);
    EXPECT_EQ(Pixel(r, 7, 0), 0u);
    // The back buffer gains the value in each byte, the 32-bit additions carrying into the next byte.
    IDirectDrawSurface* back = gpDisplayState->Back.pSurface;
    ASSERT_NE(back, nullptr);
    PlatformSetSurfacePixel(back, 0, 0, 0xFF);
    PlatformSetSurfacePixel(back, 1, 0, 0x10);
    // Eight pixels of one byte make two 32-bit words. The first is 0x000010FF, and adding
    // 0x01010101 gives 0x01011200: byte 0 wraps to 0x00 and its carry turns 0x11 into 0x12. Byte 8
    // lies outside the rectangle and stays 0.
    Rect16 words{0, 0, 8, 1};
    EXPECT_EQ(AddToBackBufferRect(&words, 1), 1);
    EXPECT_EQ(Pixel(back, 0, 0), 0x00u);
    EXPECT_EQ(Pixel(back, 1, 0), 0x12u);
    EXPECT_EQ(Pixel(back, 7, 0), 0x01u);
    EXPECT_EQ(Pixel(back, 8, 0), 0x00u);
}

} // namespace

#include "game/engine/display/vgapalette.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/bytes.h"
#include "platform/testing.h"
#include "tests/game/fixtures/render3d_fixture.h"

TEST(VgaPalette, DacEntryWritesIndexThenColours) {
    VgaReset();
    // Switched on after the reset and before the call, so the list holds just the writes of
    // SetDacEntry. The index goes to port 0x3C8 once, then the three colours go to 0x3C9
    // unchanged.
    VgaRecordWrites(1);
    SetDacEntry(7, 192, 192, 192);
    std::vector<std::pair<int, int>> writes;
    for (int i = 0; i < VgaRecordedWriteCount(); i++)
        writes.push_back({VgaRecordedWrites()[i].port, VgaRecordedWrites()[i].value});
    EXPECT_EQ(writes,
              (std::vector<std::pair<int, int>>{{0x3C8, 7}, {0x3C9, 192}, {0x3C9, 192}, {0x3C9, 192}}));
}

TEST(VgaPalette, WholeTableRoundTrip) {
    VgaReset();
    uint8_t table[kDacBytes];
    // Steps of 7 modulo 256 make neighbouring bytes differ, so a shifted or swapped byte shows.
    // The last one, 767 * 7 = 5369, is stored as 249.
    for (int i = 0; i < kDacBytes; i++) table[i] = static_cast<uint8_t>(i * 7);
    WriteDac(table);
    EXPECT_EQ(VgaRegisters()->dac[255][2], static_cast<uint8_t>(767 * 7));
    uint8_t back[kDacBytes] = {};
    ReadDac(back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + kDacBytes), std::vector<uint8_t>(table, table + kDacBytes));
    BlackDac();
    ReadDac(back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + kDacBytes), std::vector<uint8_t>(kDacBytes, 0));
}

namespace {

class PaletteDisplay : public RendererMachine {};

TEST_F(PaletteDisplay, NearestEntryTakesTheLowerIndexOnATie) {
    Open(0, 1, 0, 0);
    // White everywhere keeps the other entries far from the colour searched for, so only the
    // entries set below compete.
    for (PALETTEENTRY& e : gpDisplayState->aPalette) e = {255, 255, 255, 0};
    gpDisplayState->aPalette[9] = {100, 100, 100, 0};
    gpDisplayState->aPalette[4] = {110, 100, 100, 0}; // as far from 105 as entry 9
    gpDisplayState->aPalette[20] = {105, 100, 101, 0};
    EXPECT_EQ(FindNearestPaletteEntry(105, 100, 100), 20);
    // Taking the closest entry away leaves 4 and 9, each 5 away in red, and the lower index wins
    // although it was set later.
    gpDisplayState->aPalette[20] = {255, 255, 255, 0};
    EXPECT_EQ(FindNearestPaletteEntry(105, 100, 100), 4);
    EXPECT_EQ(FindNearestPaletteEntry(255, 255, 255), 0);

    // Half shades of a palette of greys land on the grey nearest to half.
    PALETTEENTRY greys[256];
    for (int i = 0; i < 256; i++) greys[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    uint8_t table[256];
    // The last argument acts as a percentage: 200 becomes 100, and 201, whose half is 100.5, also
    // lands on 100. With 0, each shade is black.
    BuildShadeTable(greys, table, 50);
    EXPECT_EQ(table[200], 100);
    EXPECT_EQ(table[201], 100);
    BuildShadeTable(greys, table, 0);
    EXPECT_EQ(table[255], 0);
}

// The file's layout is the race display's 5-6-5 read into 5:5:5; a 1:5:5:5 display keeps its
// channels through a mapping of its own, so either display's pure colours land in the same bits.
TEST_F(PaletteDisplay, ScreenshotOfA320By240Display) {
    for (int rgb555 = 0; rgb555 < 2; rgb555++) {
        // The first pass may find nothing open, while the second has to leave the display of the
        // first before resetting.
        if (GetDisplayCleanupLevel() > 0) LeaveExclusiveMode();
        ResetDisplayModule();
        PlatformDDrawReset();
        PlatformDisplayMachine m = Machine(1);
        // The only mode on the only driver, so the display can open at no other size.
        PlatformAddDisplayMode(m.aDrivers[0], 320, 240, 16, {60});
        m.aDrivers[0].bRgb555 = rgb555;
        PlatformDDrawConfigure(m);
        ASSERT_EQ(OpenDisplay(gPalette, 0, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 0), 1);
        ASSERT_EQ(gpDisplayState->nWidth, 320);
        IDirectDrawSurface* back = gpDisplayState->Back.pSurface;
        // Pure red, green and blue of the display's format at the corners.
        const uint32_t red = rgb555 ? 0x7C00 : 0xF800, green = rgb555 ? 0x03E0 : 0x07E0, blue = 0x001F;
        PlatformSetSurfacePixel(back, 0, 0, red);
        PlatformSetSurfacePixel(back, 319, 0, green);
        PlatformSetSurfacePixel(back, 0, 239, blue);
        ASSERT_EQ(WriteScreenshot("c:\\shot.raw", &gpDisplayState->Back), 1);
        const std::vector<uint8_t> file = Get("shot.raw");
        // A 20-byte header followed by 320 * 240 pixels of 2 bytes: 20 + 153600.
        ASSERT_EQ(file.size(), 153620u);
        ByteReader r(file.data(), file.size());
        uint32_t a, b, size, zero;
        uint16_t width, height;
        // The fields are read in file order: four of 4 bytes and two of 2 bytes make up the
        // 20-byte header.
        r.U32(a), r.U32(b), r.U32(size), r.U32(zero), r.U16(width), r.U16(height);
        EXPECT_EQ(a, 16u);
        EXPECT_EQ(b, 2u);
        EXPECT_EQ(size, 614412u);
        EXPECT_EQ(zero, 0u);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 240);
        // Pixels follow the header row by row from the top, low byte first; (0, 239) starts at
        // byte 152980.
        auto at = [&](int x, int y) {
            const size_t i = 20 + 2 * (size_t(y) * 320 + size_t(x));
            return uint16_t(file[i] | file[i + 1] << 8);
        };
        EXPECT_EQ(at(0, 0), 0x001F) << rgb555;   // red to bits 0-4
        EXPECT_EQ(at(319, 0), 0x03E0) << rgb555; // green to 5-9
        EXPECT_EQ(at(0, 239), 0x7C00) << rgb555; // blue to 10-14
        EXPECT_EQ(at(1, 1), 0) << rgb555;
    }
    // A file that cannot be made answers 0.
    EXPECT_EQ(WriteScreenshot("c:\\no\\such\\folder\\shot.raw", &gpDisplayState->Back), 0);
}

} // namespace

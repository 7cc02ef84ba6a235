// The display device on the DirectDraw stand-in: the opening's mode choice, palette, surfaces and
// DirectDraw object, presentation with its vertical-blank fallback, lost surfaces and leaving.
#include <gtest/gtest.h>

#include "tests/game/fixtures/display_fixture.h"
#include "game/engine/core/cmdline.h"
#include "game/engine/core/heap.h"
#include "platform/vga/vga.h"
#include "platform/win32/testing.h"
#include "platform/win32/clock.h"

namespace {

PALETTEENTRY gPalette[256];

// The modes offered by two drivers come first, then the arguments handed to OpenDisplay, then what
// must come out. A device argument of 1 leads to driver 1 in the second-driver row, while 5 must
// end at driver 0.
struct ModeChoice {
    const char* what;
    int modes0_8, modes0_16, modes1_8, modes1_16; // how many of 320, 512, 640 each driver offers
    int32_t flags, modeIndex, device;
    int driver, width, bits, index; // index: the mode index kept after clamping
};

// Offers the first count sizes, smallest first, each at 60 Hz, so a count of 2 gives 320x240 and
// 512x384. The count must stay between 0 and 3, the rows of the table; 0 adds no mode of that
// depth.
void AddModes(PlatformDisplayDriver& d, int count, int bits) {
    const int sizes[3][2] = {{320, 240}, {512, 384}, {640, 480}};
    for (int i = 0; i < count; ++i) PlatformAddDisplayMode(d, sizes[i][0], sizes[i][1], bits, {60});
}

using Display = DisplayMachine;

// The width follows from clamping the asked index into the list of the chosen depth. With 8-bit
// modes 320 and 512 on driver 1, index 2 comes down to 1 and gives 512; with a single 16-bit mode
// it comes down to 0 and gives 320. An index of -1 goes to the highest mode, not the lowest.
TEST_F(Display, ChoosesTheModeAsTheOpeningAsks) {
    const ModeChoice cases[] = {
        {"front end: highest 8-bit", 3, 3, 0, 0, DISPLAY_2D_ONLY, 2, 0, 0, 640, 8, 2},
        {"-1 is the highest", 3, 3, 0, 0, 0, -1, 0, 0, 640, 8, 2},
        {"too large is the highest", 3, 3, 0, 0, 0, 7, 0, 0, 640, 8, 2},
        {"films: lowest 16-bit", 3, 3, 0, 0, DISPLAY_FORCE_16BIT, 0, 0, 0, 320, 16, 0},
        {"middle", 3, 3, 0, 0, DISPLAY_FORCE_16BIT, 1, 0, 0, 512, 16, 1},
        {"a single 16-bit mode fills every slot", 3, 1, 0, 0, DISPLAY_FORCE_16BIT, 2, 0, 0, 320, 16, 0},
        {"second driver", 3, 3, 3, 3, DISPLAY_FORCE_16BIT, 0, 1, 1, 320, 16, 0},
        {"2D on a driver without 8-bit modes opens driver 0", 3, 0, 0, 3, DISPLAY_2D_ONLY, 2, 1, 0, 640, 8,
         2},
        {"2D on a driver with 8-bit modes keeps it", 1, 0, 2, 3, DISPLAY_2D_ONLY, 2, 1, 1, 512, 8, 1},
        {"no 3D hardware: 8 bits unless forced", 3, 3, 0, 0, 0, 0, 0, 0, 320, 8, 0},
        {"a device index from a bad file takes driver 0", 3, 3, 0, 0, 0, 2, 5, 0, 640, 8, 2},
    };
    for (const ModeChoice& c : cases) {
        // The driver list is built once and cached, so the module and the simulated machine are
        // both reset before a new machine is configured. Otherwise a later row would be judged on
        // the first row's drivers.
        ResetDisplayModule();
        PlatformDDrawReset();
        PlatformDisplayMachine m = Machine(2);
        AddModes(m.aDrivers[0], c.modes0_8, 8);
        AddModes(m.aDrivers[0], c.modes0_16, 16);
        AddModes(m.aDrivers[1], c.modes1_8, 8);
        AddModes(m.aDrivers[1], c.modes1_16, 16);
        PlatformDDrawConfigure(m);
        ASSERT_EQ(OpenDisplay(gPalette, c.modeIndex, nullptr, c.flags, c.device, 60, 1), 1) << c.what;
        EXPECT_EQ(GetDisplayDevice(), c.driver) << c.what;
        EXPECT_EQ(gpDisplayState->nWidth, c.width) << c.what;
        EXPECT_EQ(gpDisplayState->nBitsPerPixel, c.bits) << c.what;
        PlatformDisplayNow now = PlatformDisplayState();
        EXPECT_EQ(now.nWidth, c.width) << c.what;
        EXPECT_EQ(now.nBits, c.bits) << c.what;
        EXPECT_EQ(now.nDriver, c.driver) << c.what;
        EXPECT_EQ(GetDisplayModeIndex(), c.index) << c.what;
        LeaveExclusiveMode();
    }
}

TEST_F(Display, OpeningSetsTheRecordAndCentre) {
    PlatformDisplayMachine m = Machine(1);
    StandardModes(m.aDrivers[0], 16);
    PlatformDDrawConfigure(m);
    OpenDisplay(gPalette, 1, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 0);
    const DisplayState* d = gpDisplayState;
    EXPECT_EQ(d->nWidth, 512);
    EXPECT_EQ(d->nHeight, 384);
    EXPECT_FLOAT_EQ(d->fHalfWidth, 256.0f);
    // The centre is kept in 16.16 fixed point: half of 512 is stored as 256 * 65536 = 16777216 and
    // half of 384 as 192 * 65536 = 12582912.
    EXPECT_EQ(d->nCentreX, 256 << 16);
    EXPECT_EQ(d->nCentreY, 192 << 16);
    EXPECT_EQ(d->Back.Rect.width, 512);
    EXPECT_EQ(d->Back.byBitsPerPixel, 16);
    EXPECT_EQ(d->Back.byMemory, 2); // no hardware device: a system-memory back buffer
    EXPECT_EQ(d->byRedBits, 5);
    EXPECT_EQ(d->byGreenBits, 6);
    EXPECT_EQ(d->byBlueBits, 5);
    EXPECT_EQ(d->pPalette, nullptr);
    EXPECT_EQ(PlatformDDrawPaletteCount(), 0);
}

// The bit counts must come from the primary surface's own format. With bRgb555 set green has 5
// bits, where the test above gets 6, so a fixed 5-6-5 would fail here.
TEST_F(Display, FiveFiveFivePrimariesGiveFiveGreenBits) {
    PlatformDisplayMachine m = Machine(1);
    StandardModes(m.aDrivers[0], 16);
    m.aDrivers[0].bRgb555 = 1;
    PlatformDDrawConfigure(m);
    OpenDisplay(gPalette, 0, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 1);
    EXPECT_EQ(gpDisplayState->byGreenBits, 5);
}

TEST_F(Display, EightBitOpeningMakesThePaletteFromTheFile) {
    PlatformDisplayMachine m = Machine(1);
    StandardModes(m.aDrivers[0], 8);
    PlatformDDrawConfigure(m);
    std::array<PalColour, 256> colours{};
    // Red rises, green falls and blue goes at half speed, so swapped channels or a shifted index
    // show up. Entry 200 is 200, 55, 100, and that 55 is the green looked for in the DAC further
    // down. The fourth byte, 0x99, must not end up in peFlags.
    for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0x99};
    PutPalette("cd/FE/IMAGES/ORLA.PAL", colours);
    for (PALETTEENTRY& e : gPalette) e = PALETTEENTRY{1, 2, 3, 0x11};
    gPalette[255] = PALETTEENTRY{7, 8, 9, 0};

    ASSERT_EQ(OpenDisplay(gPalette, 2, "FE\\IMAGES\\ORLA.PAL", DISPLAY_2D_ONLY, 0, 60, 1), 1);
    // Flags as the opening sets them; colours from the file, entry 0 included.
    EXPECT_EQ(gPalette[0].peFlags, 0x40);
    EXPECT_EQ(gPalette[255].peFlags, 0x40);
    for (int i = 1; i < 255; ++i) ASSERT_EQ(gPalette[i].peFlags, 0x44) << i;
    // Entry 0 is 0, 255, 0 in the file, so its green shows that the file's colour wins over the
    // black that entry 0 gets when no file is named.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(gPalette[i].peRed, colours[i].red) << i;
        ASSERT_EQ(gPalette[i].peGreen, colours[i].green) << i;
        ASSERT_EQ(gPalette[i].peBlue, colours[i].blue) << i;
    }
    const DisplayState* d = gpDisplayState;
    ASSERT_NE(d->pPalette, nullptr);
    EXPECT_EQ(std::memcmp(d->aPalette, gPalette, sizeof gPalette), 0);
    PALETTEENTRY onPalette[256];
    d->pPalette->GetEntries(0, 0, 256, onPalette);
    EXPECT_EQ(std::memcmp(onPalette, gPalette, sizeof gPalette), 0);
    // The screen shows it: the DAC holds the colours.
    EXPECT_EQ(VgaRegisters()->dac[200][1], 55);
    PlatformSurfaceView v;
    ASSERT_TRUE(PlatformGetSurfaceView(d->Back.pSurface, &v));
    EXPECT_EQ(v.pPalette, d->pPalette);
    EXPECT_GE(PlatformDDrawTraceFind("SetSystemPaletteUse 2"), 0);
}

// Without a file name the caller's colours go through as they are, apart from entry 0, whose 1, 2,
// 3 must turn to 0. Entry 255 has its own colour to show that the other end is not forced as well.
TEST_F(Display, EightBitOpeningWithoutFileKeepsTheCallersColours) {
    PlatformDisplayMachine m = Machine(1);
    StandardModes(m.aDrivers[0], 8);
    PlatformDDrawConfigure(m);
    for (PALETTEENTRY& e : gPalette) e = PALETTEENTRY{1, 2, 3, 0x11};
    gPalette[255] = PALETTEENTRY{7, 8, 9, 0};
    OpenDisplay(gPalette, 2, nullptr, DISPLAY_2D_ONLY, 0, 60, 1);
    EXPECT_EQ(gPalette[0].peRed, 0); // entry 0 becomes black
    EXPECT_EQ(gPalette[0].peBlue, 0);
    EXPECT_EQ(gPalette[100].peRed, 1);
    EXPECT_EQ(gPalette[255].peBlue, 9);
}

// The race and the front end open the display on its own kept palette and later hand that copy
// back changed in place: the kept copy and the palette object both end with the new colours.
TEST_F(Display, TheKeptPaletteCanBeHandedBackToTheDisplay) {
    PlatformDisplayMachine m = Machine(1);
    StandardModes(m.aDrivers[0], 8);
    PlatformDDrawConfigure(m);
    std::array<PalColour, 256> colours{};
    for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    PutPalette("cd/FE/IMAGES/ORLA.PAL", colours);
    // The argument is the record's own array, so the opening copies from and to the same memory.
    // Clearing the record before reading the argument would wipe the input.
    PALETTEENTRY* kept = gpDisplayState->aPalette;
    ASSERT_EQ(OpenDisplay(kept, 2, "FE\\IMAGES\\ORLA.PAL", DISPLAY_2D_ONLY, 0, 60, 1), 1);
    EXPECT_EQ(kept[200].peRed, 200);
    EXPECT_EQ(kept[200].peFlags, 0x44);
    // Edited in place, so the kept copy already matches when SetDisplayPalette gets it. Comparing
    // the two would find no change, yet the palette object still holds the old entry 200 and must
    // be updated.
    kept[200] = PALETTEENTRY{9, 8, 7, 0x44};
    SetDisplayPalette(kept);
    PALETTEENTRY onPalette[256];
    gpDisplayState->pPalette->GetEntries(0, 0, 256, onPalette);
    EXPECT_EQ(onPalette[200].peRed, 9);
    EXPECT_EQ(onPalette[200].peBlue, 7);
    EXPECT_EQ(onPalette[100].peGreen, 155);
    EXPECT_EQ(std::memcmp(onPalette, kept, sizeof onPalette), 0);
}

TEST_F(Display, ShortOrMissingPaletteFilesAreFileErrors) {
    PlatformDisplayMachine m = Machine(1);
    StandardModes(m.aDrivers[0], 8);
    PlatformDDrawConfigure(m);
    std::vector<uint8_t> shortFile = BuildRiffPalette({});
    // A whole file is 1048 bytes: 24 bytes of headers and 256 entries of 4 bytes. Cut to 1047 it
    // lacks a single byte, the smallest shortage the length check has to catch.
    shortFile.resize(1047);
    Put("cd/FE/IMAGES/SHORT.PAL", shortFile);
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test and the
    // same opening can be tried again for the second message. The expected text holds brackets and
    // asterisks, which a regular expression would read as operators, hence Literally.
    EXPECT_EXIT(OpenDisplay(gPalette, 2, "FE\\IMAGES\\SHORT.PAL", DISPLAY_2D_ONLY, 0, 60, 1),
                ::testing::ExitedWithCode(1), Literally("[Run-Time Error!] *** FILE ERROR ***"));
    const std::string shortPath = std::string(GetCdPath()) + "FE\\IMAGES\\SHORT.PAL";
    EXPECT_EXIT(OpenDisplay(gPalette, 2, "FE\\IMAGES\\SHORT.PAL", DISPLAY_2D_ONLY, 0, 60, 1),
                ::testing::ExitedWithCode(1),
                Literally("The file '" + shortPath + "' is too short for a palette: 1047 bytes of 1048\n"));
    EXPECT_EXIT(OpenDisplay(gPalette, 2, "FE\\IMAGES\\NONE.PAL", DISPLAY_2D_ONLY, 0, 60, 1),
                ::testing::ExitedWithCode(1), Literally("*** FILE ERROR ***"));
}

// The driver offers 70 and 75 Hz only, so the asked 60 is refused. The opening must then try the
// mode once more with a rate of 0, which leaves the rate to the driver.
TEST_F(Display, ARefusedRefreshRateOpensAtTheDefaultRate) {
    PlatformDisplayMachine m = Machine(1);
    PlatformAddDisplayMode(m.aDrivers[0], 640, 480, 8, {70, 75});
    PlatformDDrawConfigure(m);
    OpenDisplay(gPalette, 2, nullptr, DISPLAY_2D_ONLY, 0, 60, 1);
    int refused = PlatformDDrawTraceFind("SetDisplayMode 640 480 8 60");
    ASSERT_GE(refused, 0);
    EXPECT_NE(std::string(PlatformDDrawTraceLine(refused)).find("0x00000000"), 0u);
    int retried = PlatformDDrawTraceFind("SetDisplayMode 640 480 8 0", refused);
    ASSERT_EQ(retried, refused + 1);
    EXPECT_NE(std::string(PlatformDDrawTraceLine(retried)).find("-> 0x00000000"), std::string::npos);
    EXPECT_EQ(PlatformDisplayState().nWidth, 640);
}

// Driver 0 has 8-bit modes only and driver 1 has 16-bit modes only. After the second and the third
// opening exactly one DirectDraw object may exist: first the one that leaving kept, then its
// replacement.
TEST_F(Display, TheSameDriverKeepsItsObjectAnotherReplacesIt) {
    PlatformDisplayMachine m = Machine(2);
    StandardModes(m.aDrivers[0], 8);
    StandardModes(m.aDrivers[1], 16);
    PlatformDDrawConfigure(m);
    OpenDisplay(gPalette, 2, nullptr, DISPLAY_2D_ONLY, 0, 60, 1);
    PlatformDDrawClearTrace(); // the enumeration's own objects are gone by now
    LeaveExclusiveMode();
    OpenDisplay(gPalette, 2, nullptr, DISPLAY_2D_ONLY, 0, 60, 1);
    EXPECT_EQ(PlatformDDrawTraceCountOf("DirectDrawCreate"), 0);
    EXPECT_EQ(PlatformDDrawObjectCount(), 1);
    LeaveExclusiveMode();
    OpenDisplay(gPalette, 0, nullptr, DISPLAY_FORCE_16BIT, 1, 60, 0);
    EXPECT_EQ(PlatformDDrawTraceCountOf("DirectDraw.Release driver 0"), 1);
    EXPECT_EQ(PlatformDDrawTraceCountOf("DirectDrawCreate driver 1"), 1);
    EXPECT_EQ(PlatformDDrawObjectCount(), 1);
    EXPECT_EQ(GetDisplayDevice(), 1);
}

// A failed wait sets bVblankFailed, and from then on presentation polls the VGA status port. The
// flag lasts until OpenDisplay, which clears it and gives the DirectDraw wait another chance.
TEST_F(Display, AFailedVerticalBlankSwitchesToPortPollingUntilTheNextOpening) {
    PlatformDisplayMachine m = Machine(1);
    StandardModes(m.aDrivers[0], 16);
    m.nVblank = VBLANK_FAIL;
    PlatformDDrawConfigure(m);
    OpenDisplay(gPalette, 0, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 0);
    int frames = PlatformPresentedFrameCount();
    PresentFrame();
    EXPECT_EQ(gpDisplayState->bVblankFailed, 1);
    EXPECT_EQ(PlatformPresentedFrameCount(), frames + 1); // shown without waiting
    uint32_t reads = VgaRegisters()->statusReads;
    // Three more frames make no further DirectDraw wait, so its count stays at 1, the failed one.
    // Polling has to read the status port at least twice a frame, 6 times or more in total.
    for (int i = 0; i < 3; ++i) PresentFrame();
    EXPECT_EQ(PlatformDDrawTraceCountOf("WaitForVerticalBlank"), 1);
    EXPECT_GE(VgaRegisters()->statusReads - reads, 3u * 2u);
    EXPECT_EQ(PlatformPresentedFrameCount(), frames + 4);

    LeaveExclusiveMode();
    m.nVblank = VBLANK_OK;
    PlatformDDrawConfigure(m);
    OpenDisplay(gPalette, 0, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 0);
    EXPECT_EQ(gpDisplayState->bVblankFailed, 0);
    reads = VgaRegisters()->statusReads;
    PresentFrame();
    EXPECT_EQ(VgaRegisters()->statusReads, reads);
    EXPECT_EQ(PlatformDDrawTraceCountOf("WaitForVerticalBlank"), 2);
}

TEST_F(Display, NotImplementedVerticalBlankCountsAsAFailure) {
    PlatformDisplayMachine m = Machine(1);
    StandardModes(m.aDrivers[0], 16);
    m.nVblank = VBLANK_NOTIMPL;
    PlatformDDrawConfigure(m);
    OpenDisplay(gPalette, 0, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 0);
    PresentFrame();
    EXPECT_EQ(gpDisplayState->bVblankFailed, 1);
}

TEST_F(Display, PresentFrameShowsTheBackBuffer) {
    PlatformDisplayMachine m = Machine(1);
    StandardModes(m.aDrivers[0], 16);
    PlatformDDrawConfigure(m);
    OpenDisplay(gPalette, 0, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 0);
    DisplayState* d = gpDisplayState;
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x07E0;
    // Right and bottom lie outside the rectangle, so it covers x 100 to 119 and y 50 to 59. The
    // checks look at a point inside, at x 99 just left of it and at its last pixel, 119, 59. The
    // colour 0x07E0 is the whole green field of a 5-6-5 pixel, hence 255 in the frame.
    RECT box{100, 50, 120, 60};
    d->Back.pSurface->Blt(&box, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    PresentFrame();
    PlatformFrame f = PlatformLastFrame();
    ASSERT_EQ(f.nWidth, 320);
    EXPECT_EQ(f.pRgb[(55 * 320 + 110) * 3 + 1], 255);
    EXPECT_EQ(f.pRgb[(55 * 320 + 99) * 3 + 1], 0);
    EXPECT_EQ(PlatformSurfacePixel(d->Primary.pSurface, 119, 59), 0x07E0u);
}

// Losing the focus takes the surfaces in video memory, here the primary and the table's picture,
// and leaves the one in system memory. RestoreLostSurfaces has to mend both, and it can find the
// picture only through apSurface.
TEST_F(Display, FocusLossIsMendedOnActivation) {
    PlatformDisplayMachine m = Machine(1);
    StandardModes(m.aDrivers[0], 8);
    PlatformDDrawConfigure(m);
    OpenDisplay(gPalette, 2, nullptr, DISPLAY_2D_ONLY, 0, 60, 1);
    DisplayState* d = gpDisplayState;
    // A video-memory picture the game keeps in its table.
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = 64;
    desc.dwHeight = 64;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    auto* record = static_cast<SurfaceRecord*>(AllocMemory(sizeof(SurfaceRecord)));
    ASSERT_EQ(d->pDirectDraw2->CreateSurface(&desc, &record->pSurface, nullptr), DD_OK);
    // From here the table owns the surface: leaving the display releases it and clears the slot,
    // so the test makes no Release call of its own.
    d->apSurface[5] = record;

    PlatformDDrawLoseFocus();
    EXPECT_EQ(d->Primary.pSurface->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(record->pSurface->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(d->Back.pSurface->IsLost(), DD_OK); // the system-memory back buffer stays
    int before = PlatformPresentedFrameCount();
    ShowBackBuffer(d);
    EXPECT_EQ(PlatformPresentedFrameCount(), before); // a frame into a lost surface is not shown

    RestoreLostSurfaces();
    EXPECT_EQ(d->Primary.pSurface->IsLost(), DD_OK);
    EXPECT_EQ(record->pSurface->IsLost(), DD_OK);
    EXPECT_EQ(PlatformDDrawTraceCountOf("Restore"), 2);
    ShowBackBuffer(d);
    EXPECT_EQ(PlatformPresentedFrameCount(), before + 1);
    LeaveExclusiveMode(); // releases the table's surfaces too
    EXPECT_EQ(d->apSurface[5], nullptr);
    EXPECT_EQ(PlatformDDrawSurfaceCount(), 0);
}

int gLowerReleases;
int32_t LowerRelease() {
    ++gLowerReleases;
    return 1;
}
int32_t UpperRelease() {
    ++gLowerReleases;
    return 1;
}

// Cleanups form a stack. The opening notes its height, and leaving runs entries only down to that
// height, so LowerRelease, pushed earlier, must stay while UpperRelease, pushed on top, must run.
TEST_F(Display, LeavingUnwindsOnlyWhatTheOpeningPushed) {
    PlatformDisplayMachine m = Machine(1);
    StandardModes(m.aDrivers[0], 8);
    PlatformDDrawConfigure(m);
    PushCleanup(LowerRelease);
    int32_t below = GetCleanupCount();
    // Nothing open: leaving must not take the heap and the earlier entries with it.
    LeaveExclusiveMode();
    EXPECT_EQ(GetCleanupCount(), below);
    EXPECT_EQ(gLowerReleases, 0);

    OpenDisplay(gPalette, 2, nullptr, DISPLAY_2D_ONLY, 0, 60, 1);
    EXPECT_EQ(GetDisplayCleanupLevel(), below);
    PushCleanup(UpperRelease); // something made for the opened display
    LeaveExclusiveMode();
    EXPECT_EQ(GetCleanupCount(), below);
    // Both functions raise this counter. One call was made, and the count is back at the level
    // that still includes LowerRelease, so the call was UpperRelease's.
    EXPECT_EQ(gLowerReleases, 1);
    EXPECT_EQ(gpDisplayState->Primary.pSurface, nullptr);
    EXPECT_EQ(gpDisplayState->pPalette, nullptr);
    EXPECT_EQ(PlatformDDrawSurfaceCount(), 0);
    EXPECT_EQ(PlatformDDrawObjectCount(), 1); // kept for the next opening
    EXPECT_EQ(PlatformDisplayState().bExclusive, 0);
    LeaveExclusiveMode(); // twice: still nothing below is touched
    EXPECT_EQ(GetCleanupCount(), below);
}

struct MemoryClassCase {
    uint32_t video, texture;
    int textureFails, videoFails;
    int32_t memoryClass;
};

// The driver reports 8 MB, but without a 3D card the display is forced to software and the class
// is 2, the same as for no video memory at all. The total is not affected and still reads 8388608.
TEST_F(Display, VideoMemoryClassNeedsAHardwareDevice) {
    PlatformDisplayMachine m = Machine(1, 8u << 20);
    StandardModes(m.aDrivers[0], 16);
    PlatformDDrawConfigure(m);
    OpenDisplay(gPalette, 0, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 0);
    EXPECT_EQ(GetForcedSoftware(), 1);
    EXPECT_EQ(GetVideoMemoryClass(), 2);
    EXPECT_EQ(GetTotalVideoMemory(), 8u << 20);
}

TEST_F(Display, TotalVideoMemoryAddsASeparateTexturePool) {
    // A texture total equal to the video total counts as the same memory, and nTextureMemory 0
    // means no separate pool, so 4 MB stays 4 MB. Different totals add: 2 + 4 = 6 MB. When the
    // video query fails, only the 4 MB of texture memory count; when the texture query fails, the
    // result is 0 even though the video query answered.
    const struct {
        uint32_t video, texture;
        int videoFails, textureFails;
        uint32_t total;
    } cases[] = {
        {4u << 20, 0, 0, 0, 4u << 20},
        {2u << 20, 4u << 20, 0, 0, 6u << 20},
        {2u << 20, 4u << 20, 1, 0, 4u << 20},
        {2u << 20, 4u << 20, 0, 1, 0},
    };
    for (const auto& c : cases) {
        ResetDisplayModule();
        PlatformDDrawReset();
        PlatformDisplayMachine m = Machine(1, c.video);
        m.aDrivers[0].nTextureMemory = c.texture;
        m.bVideoQueryFails = c.videoFails;
        m.bTextureQueryFails = c.textureFails;
        StandardModes(m.aDrivers[0], 16);
        PlatformDDrawConfigure(m);
        OpenDisplay(gPalette, 0, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 0);
        EXPECT_EQ(GetTotalVideoMemory(), c.total) << c.video << " " << c.texture;
        LeaveExclusiveMode();
    }
}

// Render mode 1 overrules both the device argument, 1 here, and the cards on the drivers: the
// opening goes to driver 0, without a flip chain and with its back buffer in system memory.
TEST_F(Display, RenderModeOneUsesThePrimaryDriverInSoftware) {
    RenderMode("1");
    EXPECT_EQ(GetRenderMode(), 1);
    PlatformDisplayMachine m = Machine(2);
    StandardModes(m.aDrivers[0], 16);
    StandardModes(m.aDrivers[1], 16);
    m.aDrivers[0].bHardware3D = 1; // 3D cards on both drivers
    m.aDrivers[1].bHardware3D = 1;
    PlatformDDrawConfigure(m);
    OpenDisplay(gPalette, 0, "IMAGES\\GAMEPAL.PAL", DISPLAY_FORCE_16BIT, 1, 60, 0);
    EXPECT_EQ(GetDisplayDevice(), 0);
    EXPECT_EQ(gpDisplayState->Back.byMemory, 2);
    EXPECT_EQ(DisplayUsesFlipChain(), 0);
    EXPECT_EQ(GetVideoMemoryClass(), 2);
    PlatformDDrawClearTrace();
    PresentFrame(); // a vertical-blank wait, then a blit
    EXPECT_EQ(PlatformDDrawTraceFind("WaitForVerticalBlank"), 0);
    EXPECT_EQ(PlatformDDrawTraceFind("BltFast 0 0 from 0 0 320 240"), 1);
    EXPECT_EQ(PlatformDDrawTraceCountOf("Flip"), 0);
}

TEST_F(Display, RenderModeIsTheThirdWordAtEveryCall) {
    // The word is read as atoi reads it: "02" gives 2, "-3" keeps its sign and "x", with no
    // digits, gives 0. The mode must follow each new word, so it cannot be cached.
    const struct {
        const char* word;
        int32_t mode;
    } cases[] = {{"1", 1}, {"4", 4}, {"02", 2}, {"x", 0}, {"-3", -3}};
    for (const auto& c : cases) {
        RenderMode(c.word);
        EXPECT_EQ(GetRenderMode(), c.mode) << c.word;
    }
}

TEST_F(Display, ShutdownReleasesTheDirectDrawObject) {
    PlatformDisplayMachine m = Machine(1);
    StandardModes(m.aDrivers[0], 8);
    PlatformDDrawConfigure(m);
    OpenDisplay(gPalette, 2, nullptr, DISPLAY_2D_ONLY, 0, 60, 1);
    UnwindAllCleanups();
    EXPECT_EQ(PlatformDDrawSurfaceCount(), 0);
    EXPECT_EQ(PlatformDDrawPaletteCount(), 0);
}

} // namespace

namespace {

// A driver with the virtual 3D card: the hardware device scores and the opening uses it.
PlatformDisplayMachine CardMachine(int drivers, int cardDriver, uint32_t videoMemory = 4u << 20) {
    PlatformDisplayMachine m = DisplayMachine::Machine(drivers, videoMemory);
    for (int i = 0; i < drivers; ++i) {
        AddModes(m.aDrivers[i], 3, 8);
        AddModes(m.aDrivers[i], 3, 16);
    }
    // A negative cardDriver makes a machine without a card; otherwise it must be below drivers.
    if (cardDriver >= 0) m.aDrivers[cardDriver].bHardware3D = 1;
    return m;
}

// With the card usable, the opening builds a flip chain in video memory, where byMemory is 1
// instead of the 2 of the software openings. The flip then takes the place of the vertical-blank
// wait.
TEST_F(Display, AHardwareOpeningFlipsItsChainAndTakesTheHardwareDevice) {
    PlatformDDrawConfigure(CardMachine(1, 0));
    // No FORCE_16BIT: a 3D card with a Z buffer and 16-bit modes opens 16 bits by itself.
    OpenDisplay(gPalette, 2, "IMAGES\\GAMEPAL.PAL", 0, 0, 60, 0);
    DisplayState* d = gpDisplayState;
    EXPECT_EQ(d->nBitsPerPixel, 16);
    EXPECT_EQ(d->nWidth, 640);
    EXPECT_EQ(gDisplayDirect3D.bHardware, 1);
    EXPECT_EQ(gDisplayDirect3D.bDeviceFound, 1);
    EXPECT_EQ(gDisplayDirect3D.DeviceGuid, IID_IDirect3DHALDevice);
    EXPECT_EQ(DisplayUsesFlipChain(), 1);
    EXPECT_EQ(d->Back.byMemory, 1);
    EXPECT_EQ(GetForcedSoftware(), 0);
    PlatformDDrawClearTrace();
    PresentFrame();
    EXPECT_EQ(PlatformDDrawTraceFind("Flip"), 0);
    EXPECT_EQ(PlatformDDrawTraceCountOf("WaitForVerticalBlank"), 0);
}

// Without a flip chain a frame is shown at the next vertical blank, so on the virtual clock its
// present ends on a retrace; a 3D card's flip is queued and the clock only steps on. The frames of a
// software race thus end at other times than a 3D card's, and its measured frame lengths, and with
// them its race, differ (the clock's frame deltas drive every car).
TEST_F(Display, ASoftwarePresentWaitsForTheRetraceAFlipDoesNot) {
    const int wasVirtual = PlatformClockIsVirtual();
    PlatformTestClockSetVirtual(1, 0);
    const uint64_t retrace = kPlatformCounterFrequency / 60;
    // The value of card doubles as the expected answer of DisplayUsesFlipChain. The software round
    // comes first on the fixture's fresh state; the card round has to leave, drop the cached
    // drivers and configure anew.
    for (int card = 0; card < 2; ++card) {
        if (card) {
            LeaveExclusiveMode();
            ResetDisplayModule();
            ResetDisplayDeviceCache();
            PlatformDDrawReset();
            PlatformDDrawConfigure(CardMachine(1, 0));
            OpenDisplay(gPalette, 2, "IMAGES\\GAMEPAL.PAL", 0, 0, 60, 0);
        } else {
            PlatformDisplayMachine m = Machine(1);
            StandardModes(m.aDrivers[0], 16);
            PlatformDDrawConfigure(m);
            OpenDisplay(gPalette, 0, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 0);
        }
        ASSERT_EQ(DisplayUsesFlipChain(), card);
        // Moves the clock to 5 ticks past the next retrace, so almost a whole refresh remains to
        // be waited for. With a retrace length of 1000 and a time of 2300 the jump is 3000 + 5 -
        // 2300 = 705, landing on 3005.
        PlatformTestClockJump((PlatformClockPeek() / retrace + 1) * retrace + 5 - PlatformClockPeek());
        const uint64_t before = PlatformClockPeek();
        PresentFrame();
        const uint64_t after = PlatformClockPeek();
        if (card) {
            EXPECT_LT(after - before, retrace / 10) << "the flip does not wait";
        } else {
            // The retrace just passed lies at before - 5, and one length more gives the next. In
            // the same example the present must end at 4000 or later, but before 4100.
            EXPECT_GE(after, before - 5 + retrace) << "the blit waits for the next retrace";
            EXPECT_LT(after, before - 5 + retrace + retrace / 10);
        }
    }
    PlatformTestClockSetVirtual(wasVirtual, PlatformClockPeek());
}

// DISPLAY_2D_ONLY keeps the opening at 8 bits and away from the card, whereas the same machine
// opened with flags 0 goes to 16 bits and the hardware device.
TEST_F(Display, TheFrontEndOnA3DCardStillOpensEightBitsWithoutTheHardware) {
    PlatformDDrawConfigure(CardMachine(1, 0));
    OpenDisplay(gPalette, 2, nullptr, DISPLAY_2D_ONLY, 0, 60, 1);
    EXPECT_EQ(gpDisplayState->nBitsPerPixel, 8);
    EXPECT_EQ(gDisplayDirect3D.bHardware, 0);
    EXPECT_EQ(DisplayUsesFlipChain(), 0);
    // Without the hardware flag the Ramp device is the one chosen.
    EXPECT_EQ(gDisplayDirect3D.DeviceGuid, IID_IDirect3DRampDevice);
    EXPECT_EQ(gDisplayDirect3D.bDeviceFound, 1);
    // The cached list keeps the enumerated flags: the race after it gets the card.
    DisplayDeviceInfo info{};
    EnumerateDisplayDevices(&info, nullptr);
    EXPECT_EQ(info.aDriver[0].bHardware3D, 1);
}

// One 640x480 back buffer at 16 bits takes 640 * 480 * 2 = 614400 bytes and the driver has 300000.
// The opening must not fail with the chain: it goes on with a back buffer in system memory and
// presents by copying.
TEST_F(Display, AFlipChainThatDoesNotFitFallsBackToASystemMemoryBackBuffer) {
    PlatformDDrawConfigure(CardMachine(1, 0, 300000)); // less than one 640x480x16 back buffer
    OpenDisplay(gPalette, 2, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 0);
    EXPECT_EQ(DisplayUsesFlipChain(), 0);
    EXPECT_EQ(gpDisplayState->Back.byMemory, 2);
    ASSERT_NE(gpDisplayState->Back.pSurface, nullptr);
    PlatformDDrawClearTrace();
    PresentFrame();
    EXPECT_EQ(PlatformDDrawTraceCountOf("BltFast 0 0"), 1);
}

TEST_F(Display, VideoMemoryClassesFollowTheTotalAndAreKeptPerDriver) {
    // The class follows the total, and 8 MB and 16 MB both give 7. A frame buffer of 2 MB with 4
    // MB of separate texture memory makes 6 MB, between the rows for 4 and 8 MB, and gets 6.
    const struct {
        uint32_t video, texture;
        int videoFails, textureFails;
        int32_t memoryClass;
    } cases[] = {
        {0, 0, 0, 0, 2},
        {512u << 10, 0, 0, 0, 3},
        {1536u << 10, 0, 0, 0, 4},
        {2u << 20, 0, 0, 0, 5},
        {4u << 20, 0, 0, 0, 6},
        {8u << 20, 0, 0, 0, 7},
        {16u << 20, 0, 0, 0, 7},
        {2u << 20, 4u << 20, 0, 0, 6}, // a separate texture memory adds to the frame buffer's
        {2u << 20, 2u << 20, 0, 0, 5}, // ... but one of the same size is taken for the same memory
        {4u << 20, 0, 1, 0, 6},        // the video query fails: 0 and the texture total differ, so they add
        {4u << 20, 0, 0, 1, 2},        // the texture query fails: no memory at all
    };
    for (const auto& c : cases) {
        ResetDisplayModule();
        PlatformDDrawReset();
        PlatformDisplayMachine m = CardMachine(1, 0, c.video);
        m.aDrivers[0].nTextureMemory = c.texture;
        m.bVideoQueryFails = c.videoFails;
        m.bTextureQueryFails = c.textureFails;
        PlatformDDrawConfigure(m);
        OpenDisplay(gPalette, 0, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 1);
        EXPECT_EQ(GetVideoMemoryClass(), c.memoryClass) << c.video << " " << c.texture;
        // Kept for the rest of the process, whatever the driver answers later.
        m.aDrivers[0].nVideoMemory = 64u << 20;
        m.bVideoQueryFails = m.bTextureQueryFails = 0;
        PlatformDDrawConfigure(m);
        EXPECT_EQ(GetVideoMemoryClass(), c.memoryClass) << c.video;
        LeaveExclusiveMode();
    }
}

// The card sits on driver 1 and is used, yet the forced-software answer stays 1, and with it class
// 2. The same 8 MB with a card on driver 0 gives 7.
TEST_F(Display, ARaceOnAnAddOnCardKeepsTheSoftwareMemoryClass) {
    PlatformDDrawConfigure(CardMachine(2, 1, 8u << 20));
    OpenDisplay(gPalette, 2, nullptr, DISPLAY_FORCE_16BIT, 1, 60, 0);
    EXPECT_EQ(GetDisplayDevice(), 1);
    EXPECT_EQ(gDisplayDirect3D.bHardware, 1);
    EXPECT_EQ(GetForcedSoftware(), 1);
    EXPECT_EQ(GetVideoMemoryClass(), 2);
}

TEST_F(Display, LeavingReleasesTheDirect3DInterfacesWithTheDisplay) {
    PlatformDDrawConfigure(CardMachine(2, 0));
    OpenDisplay(gPalette, 2, nullptr, 0, 0, 60, 0);
    // The Direct3D interface comes from the DirectDraw object and keeps it alive. If leaving did
    // not release it, the opening on driver 1 would end with two objects instead of the one
    // counted below.
    ASSERT_NE(gDisplayDirect3D.pDirect3D2, nullptr);
    LeaveExclusiveMode();
    EXPECT_EQ(gDisplayDirect3D.pDirect3D2, nullptr);
    // The next opening on another driver replaces the DirectDraw object: nothing holds the old one.
    OpenDisplay(gPalette, 2, nullptr, 0, 1, 60, 0);
    EXPECT_EQ(PlatformDDrawObjectCount(), 1);
    EXPECT_EQ(GetDisplayDevice(), 1);
}

} // namespace

namespace {

TEST_F(Display, SixteenBitsNeedTheCardItsZBufferAndSixteenBitModesUnlessForced) {
    // The first row meets all three conditions and opens with 16 bits. The next two each take one
    // away, the Z buffer or the 16-bit modes, and fall to 8. The forced row lacks the Z buffer as
    // well, yet gets 16 because of the flag.
    const struct {
        const char* what;
        DWORD zDepths;
        int modes16;
        int32_t flags;
        int bits;
    } cases[] = {
        {"card, Z, 16-bit modes", DDBD_16, 3, 0, 16},
        {"no Z buffer", 0, 3, 0, 8},
        {"no 16-bit mode", DDBD_16, 0, 0, 8},
        {"forced", 0, 3, DISPLAY_FORCE_16BIT, 16},
    };
    for (const auto& c : cases) {
        ResetDisplayModule();
        PlatformDDrawReset();
        PlatformD3DProfile hal = PlatformD3DHalProfile();
        hal.Hw.dwDeviceZBufferBitDepth = c.zDepths;
        PlatformD3DProfile profiles[] = {hal, PlatformD3DRampProfile()};
        PlatformD3DSetProfiles(profiles, 2);
        PlatformDisplayMachine m = Machine(1);
        m.aDrivers[0].bHardware3D = 1;
        AddModes(m.aDrivers[0], 3, 8);
        AddModes(m.aDrivers[0], c.modes16, 16);
        PlatformDDrawConfigure(m);
        OpenDisplay(gPalette, 2, nullptr, c.flags, 0, 60, 1);
        EXPECT_EQ(gpDisplayState->nBitsPerPixel, c.bits) << c.what;
        LeaveExclusiveMode();
    }
}

} // namespace

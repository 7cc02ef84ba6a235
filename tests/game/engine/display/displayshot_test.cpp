// The display headless on the sample disc: what is drawn and presented comes out of PLATFORM_SHOTS
// as PNG pictures with the very pixels, through the front end's palette file or the 5:6:5 masks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/game/fixtures/display_fixture.h"
#include "tests/platform/ddraw/pngread.h"
#include "tools/makedisc/disc.h"

namespace {

// Both tests hand this array to OpenDisplay and nothing here clears it between them, so no
// expected value is taken from it.
PALETTEENTRY gPalette[256];

class DisplayShots : public DisplayMachine {
protected:
    void SetUp() override {
        // The base set-up comes first because the paths below are built on root.
        DisplayMachine::SetUp();
        shots = root + "/shots";
        std::filesystem::create_directories(shots);
        setenv("PLATFORM_SHOTS", shots.c_str(), 1);
        setenv("PLATFORM_SHOT_EVERY", "1", 1);
        // A fatal failure here makes gtest skip the test body, so no test runs without its disc.
        ASSERT_EQ(MakeDisc(root), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a later test would inherit these
        // settings if they stayed.
        unsetenv("PLATFORM_SHOTS");
        unsetenv("PLATFORM_SHOT_EVERY");
        DisplayMachine::TearDown();
    }
    // The number is padded to six digits, so frame 7 is read from "/frame-000007.png" under shots;
    // w and h are filled by ReadPng.
    std::vector<uint8_t> Shot(int frame, int& w, int& h) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
        return ReadPng(shots + name, w, h);
    }
    // A null rect fills the whole surface. DirectDraw takes the fill colour as a raw pixel value,
    // so it is a palette index at 8 bits and a packed colour at 16.
    static void Fill(SurfaceRecord& r, RECT* rect, DWORD colour) {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = colour;
        r.pSurface->Blt(rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }
    std::string shots;
};

TEST_F(DisplayShots, TheFrontEndsScreenComesOutThroughItsPaletteFile) {
    // The front end's opening on the default machine, with the first colour scheme of the disc.
    ASSERT_EQ(OpenDisplay(gPalette, 2, "FE\\IMAGES\\ORLA.PAL", DISPLAY_2D_ONLY, 0, 60, 1), 1);
    DisplayState* d = gpDisplayState;
    ASSERT_EQ(d->nBitsPerPixel, 8);
    Fill(d->Back, nullptr, 100);
    // Right and bottom are exclusive: the box covers x 200 to 439 and y 100 to 379, which the
    // corner checks below rely on.
    RECT box{200, 100, 440, 380};
    Fill(d->Back, &box, 40);
    ShowBackBuffer(d);
    // Read after the present, so the count names the picture just written.
    int frame = PlatformPresentedFrameCount();
    int w = 0, h = 0;
    std::vector<uint8_t> rgb = Shot(frame, w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    ASSERT_EQ(rgb.size(), size_t(640 * 480 * 3));
    std::array<PalColour, 256> colours = SampleSchemePalette(0);
    auto expect = [&](int x, int y, int index) {
        // Three bytes a pixel, rows without padding: (439, 379) starts at byte (379 * 640 + 439) *
        // 3 = 728997.
        const uint8_t* p = &rgb[(size_t(y) * 640 + x) * 3];
        EXPECT_EQ(p[0], colours[index].red) << x << "," << y;
        EXPECT_EQ(p[1], colours[index].green) << x << "," << y;
        EXPECT_EQ(p[2], colours[index].blue) << x << "," << y;
    };
    expect(0, 0, 100);
    expect(639, 479, 100);
    expect(200, 100, 40);
    expect(439, 379, 40);
    expect(440, 379, 100);
    expect(199, 100, 100);
}

TEST_F(DisplayShots, ARaceFrameComesOutFromItsSixteenBitPixels) {
    ASSERT_EQ(OpenDisplay(gPalette, 0, "IMAGES\\GAMEPAL.PAL", DISPLAY_FORCE_16BIT, 0, 60, 0), 1);
    DisplayState* d = gpDisplayState;
    ASSERT_EQ(d->nWidth, 320);
    // All five low bits set is full blue in 5:6:5; 0xF800 below sets the five high bits, full red.
    Fill(d->Back, nullptr, 0x001F);
    RECT stripe{0, 100, 320, 110};
    Fill(d->Back, &stripe, 0xF800);
    PresentFrame();
    int w = 0, h = 0;
    std::vector<uint8_t> rgb = Shot(PlatformPresentedFrameCount(), w, h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    auto at = [&](int x, int y) {
        return std::array<uint8_t, 3>{rgb[(y * 320 + x) * 3], rgb[(y * 320 + x) * 3 + 1],
                                      rgb[(y * 320 + x) * 3 + 2]};
    };
    // A full five-bit channel, 31, must widen to 255; a bare shift left by three would give 248.
    EXPECT_EQ(at(5, 5), (std::array<uint8_t, 3>{0, 0, 255}));
    EXPECT_EQ(at(5, 105), (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(at(319, 110), (std::array<uint8_t, 3>{0, 0, 255}));
}

} // namespace

// Palette fades counted in vertical blanks and palette sets on the DirectDraw stand-in, the 16-bit
// halving of both pixel formats, the fade wait's one-time switch to port polling, the slide value.
#include "game/engine/display/fades.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/game/fixtures/render3d_fixture.h"

namespace {

class Fades : public RendererMachine {
protected:
    void SetUp() override {
        RendererMachine::SetUp();
        PlatformTestClockSetVirtual(1, 0); // the fades block on vertical blanks and sleeps
        ForgetFadeWait();
    }
    void TearDown() override {
        PlatformTestClockSetVirtual(0, 0);
        RendererMachine::TearDown();
    }
    // A 640x480 display of the given depth, its vertical-blank waits answering vblank.
    void OpenDepth(int bits, int vblank, int rgb555 = 0) {
        if (GetDisplayCleanupLevel() > 0) LeaveExclusiveMode();
        ResetDisplayModule();
        PlatformDDrawReset();
        PlatformDisplayMachine m = Machine(1);
        StandardModes(m.aDrivers[0], bits);
        m.aDrivers[0].bRgb555 = rgb555;
        m.nVblank = vblank;
        PlatformDDrawConfigure(m);
        ASSERT_EQ(OpenDisplay(gPalette, 0, nullptr, bits == 16 ? DISPLAY_FORCE_16BIT : 0, 0, 60, 0), 1);
        PlatformDDrawClearTrace();
    }
};

TEST_F(Fades, PaletteFadeStepsBySpeed) {
    struct Case {
        int speed;
        int waits;
    } cases[] = {{4, 17}, {9, 5}, {6, 5}, {-3, 257}, {0, 257}, {-1, 0}};
    for (const Case& c : cases) {
        OpenDepth(8, VBLANK_OK);
        PALETTEENTRY black[256] = {}, colours[256];
        for (int i = 0; i < 256; i++) colours[i] = {uint8_t(i), uint8_t(255 - i), 200, 0};
        EXPECT_EQ(FadePalette(black, -1), 1);
        PlatformDDrawClearTrace();
        EXPECT_EQ(FadePalette(colours, c.speed), 1);
        EXPECT_EQ(PlatformDDrawTraceCountOf("WaitForVerticalBlank"), c.waits) << c.speed;
        // One set per step and the target's own set at the end.
        EXPECT_EQ(PlatformDDrawTraceCountOf("Palette.SetEntries"), c.waits + 1) << c.speed;
        PALETTEENTRY now[256];
        gpDisplayState->pPalette->GetEntries(0, 0, 256, now);
        EXPECT_EQ(std::memcmp(now, colours, sizeof now), 0) << c.speed;
    }
}

// The display's palette, each set it takes kept as well.
struct RecordingPalette : IDirectDrawPalette {
    IDirectDrawPalette* inner = nullptr;
    std::vector<std::vector<PALETTEENTRY>> sets;
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return inner->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return inner->AddRef(); }
    ULONG Release() override { return inner->Release(); }
    HRESULT GetCaps(DWORD* caps) override { return inner->GetCaps(caps); }
    HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, LPPALETTEENTRY entries) override {
        return inner->GetEntries(flags, start, count, entries);
    }
    HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, LPPALETTEENTRY entries) override {
        sets.emplace_back(entries, entries + count);
        return inner->SetEntries(flags, start, count, entries);
    }
};

// Between the ends the fade mixes by the weight with the signed product shifted: at weight 128 a
// channel from 200 to 0 is 100 and one from 0 to 200 is 100 as well; at weight 192 one from 0 to 255
// is 255 + (-48960 >> 8) = 63, the shift rounding down, and one from 255 to 0 is 191.
TEST_F(Fades, AMidFadeMixesByTheWeight) {
    OpenDepth(8, VBLANK_OK);
    PALETTEENTRY from[256] = {}, to[256] = {};
    from[1] = {200, 0, 255, 0};
    to[1] = {0, 200, 0, 0};
    from[2] = {0, 255, 7, 0};
    to[2] = {255, 0, 7, 0};
    FadePalette(from, -1);
    RecordingPalette recording;
    recording.inner = gpDisplayState->pPalette;
    gpDisplayState->pPalette = &recording;
    FadePalette(to, 6); // weights 256, 192, 128, 64, 0, then the target itself
    gpDisplayState->pPalette = recording.inner;
    ASSERT_EQ(recording.sets.size(), 6u);
    const PALETTEENTRY& w192 = recording.sets[1][1];
    EXPECT_EQ(w192.peRed, 150);
    EXPECT_EQ(w192.peGreen, 50);
    EXPECT_EQ(w192.peBlue, 191);
    const PALETTEENTRY& w128 = recording.sets[2][1];
    EXPECT_EQ(w128.peRed, 100);
    EXPECT_EQ(w128.peGreen, 100);
    EXPECT_EQ(w128.peBlue, 127);
    EXPECT_EQ(recording.sets[1][2].peRed, 63);
    EXPECT_EQ(recording.sets[1][2].peGreen, 191);
    EXPECT_EQ(recording.sets[1][2].peBlue, 7);
    EXPECT_EQ(recording.sets[0][1].peRed, 200) << "weight 256: where it was";
    EXPECT_EQ(recording.sets[4][1].peRed, 0) << "weight 0: the target";
}

TEST_F(Fades, TheFirstNotImplementedWaitSwitchesToPortPollingForGood) {
    struct Case {
        int vblank;
        int byPort;
    } cases[] = {{VBLANK_NOTIMPL, 1}, {VBLANK_FAIL, 0}, {VBLANK_OK, 0}};
    for (const Case& c : cases) {
        ForgetFadeWait();
        OpenDepth(8, c.vblank);
        const uint32_t reads = VgaRegisters()->statusReads;
        for (int i = 0; i < 4; i++) FadeVblankWait();
        EXPECT_EQ(gFadeWait.byPort, c.byPort) << c.vblank;
        EXPECT_EQ(PlatformDDrawTraceCountOf("WaitForVerticalBlank"), c.byPort ? 1 : 4) << c.vblank;
        EXPECT_EQ(VgaRegisters()->statusReads - reads >= 3u * 2u, c.byPort == 1) << c.vblank;
    }
    // A later display that answers again does not switch back.
    ForgetFadeWait();
    OpenDepth(8, VBLANK_NOTIMPL);
    FadeVblankWait();
    OpenDepth(8, VBLANK_OK);
    FadeVblankWait();
    EXPECT_EQ(PlatformDDrawTraceCountOf("WaitForVerticalBlank"), 0);
}

TEST(ScreenFade, OnePassHalvesEveryChannelOfBothFormats) {
    struct Case {
        int greenBits;
        uint16_t pixel, halved;
    } cases[] = {
        {6, 0xFFFF, 0x7BEF}, {6, 0xF800, 0x7800}, {6, 0x07E0, 0x03E0}, {6, 0x0821, 0x0000},
        {5, 0x7FFF, 0x3DEF}, {5, 0x7C00, 0x3C00}, {5, 0x03E0, 0x01E0}, {5, 0x0421, 0x0000},
    };
    for (const Case& c : cases) {
        // Two rows of two pixels and a pitch with two spare bytes that stay.
        uint8_t rows[2 * 6];
        for (int y = 0; y < 2; y++) {
            for (int x = 0; x < 2; x++) std::memcpy(rows + 6 * y + 2 * x, &c.pixel, 2);
            rows[6 * y + 4] = rows[6 * y + 5] = 0xFF;
        }
        HalvePixelRows(rows, 6, 2, 2, ScreenFadeMask(c.greenBits));
        for (int y = 0; y < 2; y++) {
            for (int x = 0; x < 2; x++) {
                uint16_t p;
                std::memcpy(&p, rows + 6 * y + 2 * x, 2);
                EXPECT_EQ(p, c.halved) << std::hex << c.pixel << " green bits " << c.greenBits;
            }
            EXPECT_EQ(rows[6 * y + 4], 0xFF);
        }
    }
}

TEST_F(Fades, ScreenFadeDarkensSixteenBitScreensOnly) {
    struct Case {
        int bits, rgb555;
    } cases[] = {{16, 0}, {16, 1}, {8, 0}};
    // On 8 bits nothing is copied, waited for or written.
    for (const Case& c : cases) {
        OpenDepth(c.bits, VBLANK_OK, c.rgb555);
        IDirectDrawSurface* primary = gpDisplayState->Primary.pSurface;
        const uint32_t bright = c.bits == 8 ? 7u : c.rgb555 ? 0x7FFFu : 0xFFFFu;
        PlatformSetSurfacePixel(primary, 5, 7, bright);
        PlatformSetSurfacePixel(primary, 639, 479, bright);
        const DWORD before = GetTickCount();
        FadeScreen16();
        if (c.bits == 16) {
            EXPECT_EQ(PlatformSurfacePixel(primary, 5, 7), 0u) << c.rgb555;
            EXPECT_EQ(PlatformSurfacePixel(primary, 639, 479), 0u) << c.rgb555;
        }
        EXPECT_EQ(PlatformDDrawTraceCountOf("CreateSurface"), c.bits == 16 ? 1 : 0);
        EXPECT_EQ(PlatformDDrawTraceCountOf("WaitForVerticalBlank"), c.bits == 16 ? 6 : 0);
        if (c.bits == 16) {
            EXPECT_GE(GetTickCount() - before, 60u); // six sleeps of 10 ms
        }
    }
}

TEST(PanelSlide, FirstFormStepsTwentyOneTimesThenStops) {
    StartPanelSlide();
    EXPECT_EQ(gPanelSlide.slide, 0x20000);
    for (int i = 0; i < 21; i++) StepPanelSlide();
    EXPECT_EQ(gPanelSlide.slide, -6541);
    EXPECT_EQ(gPanelSlide.running, 1);
    StepPanelSlide();
    EXPECT_EQ(gPanelSlide.running, 0);
    StepPanelSlide();
    EXPECT_EQ(gPanelSlide.slide, -6541);
}

TEST(PanelSlide, SecondFormStopsAtMinusNinetyFivePercent) {
    StartPanelSlideAlt();
    EXPECT_EQ(gPanelSlide.running, 0);
    int steps = 0;
    while (gPanelSlide.altRunning && steps < 100) {
        StepPanelSlide();
        steps++;
    }
    // 1.2 down to the first value at or below -0.95 in steps of 0.1, then one call that stops.
    EXPECT_EQ(gPanelSlide.slide, 0x13333 - 22 * 6553);
    EXPECT_EQ(steps, 23);
}

} // namespace

// The HUD in whole race frames on the grid under the lights, on the 3D card (render mode 0) and the
// software device (mode 1): its panels in the colours of the disc's sheets where the layout puts
// them, for one player at every width (the software device at 640 only: the display it takes), two
// side by side and four. Each frame is pinned by a checksum
// of its pixels, checked by eye in its screenshot (BUILD/shots/hud-*.png). Also the loading screen,
// its circuit picture and its bar part way.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "game/engine/display/overlays.h"
#include "game/engine/display/surfaces.h"
#include "game/presentation/hud/hud.h"
#include "game/presentation/hud/loadscreen.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/race/track/ailine.h"
#include "game/presentation/views/testing.h"
#include "platform/d3d/testing.h"
#include "platform/ddraw/testing.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tools/makedisc/hudwriter.h"
#include "tools/makedisc/loadwriter.h"

namespace {

uint32_t Pixel(IDirectDrawSurface* surface, int x, int y) {
    return PlatformD3DPixelRgb(surface, x, y);
}

// Near the sheet's colour as blitted, or as the overlay pass shades a sprite (200 of 255).
bool NearPanel(uint32_t p, uint32_t colour) {
    for (int shade : {255, 200}) {
        bool near = true;
        for (int shift : {16, 8, 0}) {
            const int want = int(colour >> shift & 0xFF) * shade / 255, got = int(p >> shift & 0xFF);
            near &= std::abs(want - got) <= 28;
        }
        if (near) return true;
    }
    return false;
}

class HudFrames : public RaceHarness {
protected:
    void StartOn(const char* mode, int w, int h, int players, int split = 0) {
        RenderMode(mode);
        // The software device takes an 8-bit display of the race's size.
        PlatformDisplayMachine m = Machine(1);
        m.aDrivers[0].bHardware3D = 1;
        PlatformAddDisplayMode(m.aDrivers[0], 640, 480, 8, {60});
        if (w != 640) PlatformAddDisplayMode(m.aDrivers[0], w, h, 8, {60});
        PlatformAddDisplayMode(m.aDrivers[0], w, h, 16, {60});
        PlatformDDrawConfigure(m);
        RaceSettings s;
        s.nLocalPlayers = players;
        s.nSplitLayout = split;
        Start(s);
        // On the grid under the lights: the cars stand, their instruments shown.
        Frames(5);
    }
    // How many pixels of a panel drawn at (x, y) show its colour.
    static int PanelPixels(int row, HudPoint at, uint32_t colour) {
        const Rect16 r = gHud.race.rects[row];
        int n = 0;
        for (int y = at.y; y < at.y + r.height; y++)
            for (int x = at.x; x < at.x + r.width; x++)
                n += NearPanel(Pixel(gpDisplayState->Back.pSurface, x, y), colour);
        return n;
    }
    static int Area(int row) { return gHud.race.rects[row].width * gHud.race.rects[row].height; }
};

struct HudCase {
    const char* mode;
    int w, h, players, split;
    uint32_t golden;
};

class HudShown : public HudFrames {
protected:
    void Check(const HudCase& c) {
        StartOn(c.mode, c.w, c.h, c.players, c.split);
        const std::string name = "hud-" + std::string(c.mode == std::string("0") ? "hw-" : "sw-") +
                                 std::to_string(c.w) + "-" + std::to_string(c.players);
        BackBufferShot(name);
        ASSERT_EQ(gpDisplayState->nWidth, c.w) << name;
        const bool few = c.players <= 2;
        for (int p = 0; p < c.players; p++) {
            const HudLayout& l = gHud.race.layout[p];
            const int lapRow = few ? HUD_ROW_LAP_PANEL : HUD_ROW_LAP_PANEL_SMALL;
            const int speedRow = few ? HUD_ROW_SPEED_PANEL : HUD_ROW_SPEED_PANEL_SMALL;
            EXPECT_GT(PanelPixels(lapRow, l.LapPanel, kHudLapPanelColour), Area(lapRow) / 3)
                << name << " " << p;
            EXPECT_GT(PanelPixels(speedRow, l.SpeedPanel, kHudSpeedPanelMilesColour), Area(speedRow) / 4)
                << name << " " << p << ": English shows miles";
            if (few) {
                EXPECT_GT(PanelPixels(HUD_ROW_REV_GAUGE, l.RevGauge, kHudRevGaugeColour),
                          Area(HUD_ROW_REV_GAUGE) / 10)
                    << name << " " << p << ": the unlit segments";
            }
        }
        if (c.players == 1) {
            EXPECT_GT(PanelPixels(HUD_ROW_TIME_PANEL, gHud.race.layout[0].TimePanel, kHudTimePanelColour),
                      Area(HUD_ROW_TIME_PANEL) / 3)
                << name;
        }
        if (c.players == 4) {
            EXPECT_EQ(gHud.race.layout[3].LapPanel.x, gHud.race.layout[0].LapPanel.x + c.w / 2);
            EXPECT_EQ(gHud.race.layout[3].LapPanel.y, gHud.race.layout[0].LapPanel.y + c.h / 2);
        }
        EXPECT_EQ(BackBufferChecksum(), c.golden) << name << ": golden frame";
        RequestLeaveRace();
        Frame();
    }
};

TEST_F(HudShown, OnePlayerAt640OnTheCard) {
    Check({"0", 640, 480, 1, 0, 2891306670u});
}
TEST_F(HudShown, OnePlayerAt512OnTheCard) {
    Check({"0", 512, 384, 1, 0, 3462127154u});
}
TEST_F(HudShown, OnePlayerAt320OnTheCard) {
    Check({"0", 320, 240, 1, 0, 536902282u});
}
TEST_F(HudShown, TwoPlayersSideBySideOnTheCard) {
    Check({"0", 640, 480, 2, 0, 2840462392u});
}
TEST_F(HudShown, FourPlayersOnTheCard) {
    Check({"0", 640, 480, 4, 0, 465914822u});
}
TEST_F(HudShown, OnePlayerAt640InSoftware) {
    Check({"1", 640, 480, 1, 0, 924379708u});
}
TEST_F(HudShown, TwoPlayersSideBySideInSoftware) {
    Check({"1", 640, 480, 2, 0, 2040311469u});
}
TEST_F(HudShown, FourPlayersInSoftware) {
    Check({"1", 640, 480, 4, 0, 625444569u});
}

// The loading screen of circuit 0 at 640: the picture stretched over the screen and the bar grown by
// four of ten steps, on the screen at once and on the back buffer.
TEST_F(HudFrames, TheLoadingScreenAndItsBar) {
    Start();
    Frame();
    ShowLoadingScreen();
    SetLoadProgressTotal(10);
    for (int i = 0; i < 4; i++) StepLoadProgress();
    BackBufferShot("loading-640");
    IDirectDrawSurface* back = gpDisplayState->Back.pSurface;
    EXPECT_EQ(Pixel(back, 32, 289), 0xFFFF00u) << "yellow";
    EXPECT_EQ(Pixel(back, 32 + 101, 303), 0xFFFF00u);
    EXPECT_NE(Pixel(back, 32 + 102, 295), 0xFFFF00u) << "257 x 4 / 10 = 102 pixels";
    EXPECT_NE(Pixel(back, 32, 304), 0xFFFF00u) << "15 rows";
    EXPECT_EQ(Pixel(gpDisplayState->Primary.pSurface, 40, 295), 0xFFFF00u) << "and on the screen";
    EXPECT_TRUE(NearPanel(Pixel(back, 320, 10), kLoadPictureSky)) << "the picture's sky";
    EXPECT_EQ(BackBufferChecksum(), 3121170067u) << "golden frame";
    for (int i = 0; i < 20; i++) StepLoadProgress();
    EXPECT_EQ(gLoadProgress.nCount, 10) << "never more than the total";
    EXPECT_EQ(Pixel(back, 32 + 256, 295), 0xFFFF00u);
    EXPECT_NE(Pixel(back, 32 + 257, 295), 0xFFFF00u) << "never longer than full";
    RequestLeaveRace();
    Frame();
}

// Without its loading pack the screen has no picture and no texts, but the bar still grows; the
// screen starts the count again.
TEST_F(HudFrames, WithoutTheLoadingPackTheBarStillGrows) {
    Start();
    Frame();
    std::filesystem::remove(root + "/cd/DATA/LOADHIGH.BFP");
    SetLoadProgressTotal(4);
    StepLoadProgress();
    ShowLoadingScreen();
    EXPECT_EQ(gLoadProgress.nCount, 0);
    StepLoadProgress();
    StepLoadProgress();
    IDirectDrawSurface* back = gpDisplayState->Back.pSurface;
    EXPECT_EQ(Pixel(back, 32, 295), 0xFFFF00u);
    EXPECT_EQ(Pixel(back, 32 + 127, 295), 0xFFFF00u) << "257 x 2 / 4 = 128";
    EXPECT_NE(Pixel(back, 32 + 128, 295), 0xFFFF00u);
    EXPECT_EQ(Pixel(back, 320, 10), 0u) << "no picture";
    RequestLeaveRace();
    Frame();
}

// The rolling start's hint shows while the player's car heads for AI-line points 5 up to four before
// the last, blinks over the last three (shown only while the blink cycle is on) and is off elsewhere.
TEST_F(HudFrames, TheRollingStartHintShowsOverItsPointWindow) {
    RaceSettings s;
    s.nGameMode = TIME_TRIAL;
    Start(s);
    Frames(2);
    ASSERT_EQ(Phase(), ROLL_START);
    const int32_t n = gBoundLines.aiLineCount, car = gRace.playerCar[0];
    ASSERT_GT(n, 12);
    struct Case {
        int32_t next, blink;
        bool shown;
    };
    const Case kCases[] = {{4, 1, false},     {5, 0, true},      {n - 5, 0, true},
                           {n - 4, 1, false}, {n - 3, 0, false}, {n - 3, 1, true},
                           {n - 1, 1, true},  {n - 1, 0, false}, {0, 1, false}};
    for (const Case& c : kCases) {
        Frame();
        gDriverRecord[car].NextLine = static_cast<int16_t>(c.next);
        SetMessageBlink(c.blink);
        const int32_t before = GetNearSpriteCount();
        DrawRollingStartScene(0);
        EXPECT_EQ(GetNearSpriteCount() > before, c.shown) << "point " << c.next << " blink " << c.blink;
    }
    RequestLeaveRace();
    Frame();
}

} // namespace

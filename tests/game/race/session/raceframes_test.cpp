// Whole race frames in every render mode: the sample race's grid under the lights, seen from the
// player's chase camera at the back of the field, drawn at 640x480 on the harness's machine with a 3D
// card (render mode 1 takes the software device and an 8-bit display on it). Across the bottom of the
// view lies the start straight's road: its pixels show the two colours of the sample oval's road
// picture as the mode's texture format and the display hold them, squares of each, blended only
// where the filter crosses from one to the other. Each frame is also pinned by a checksum of every
// pixel's raw value, taken from this run and checked by eye in its screenshot
// (BUILD/shots/race-mode-N.png); a change to what a race frame draws moves it knowingly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "game/engine/render/kd3d.h"
#include "game/engine/render/textures.h"
#include "game/presentation/views/raceviews.h"
#include "game/presentation/views/testing.h"
#include "platform/ddraw/png.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tools/makedisc/circuitwriter.h"

namespace {

constexpr uint32_t kRoadColours[2] = {0x505050, 0x707070}; // the sample disc writer's road picture
constexpr int kBandTop = 420; // rows from here down show only road, below the car ahead's bumper

struct ModeCase {
    const char* mode;
    int bits; // of the race display
    uint32_t checksum;
};

// A channel of 8 bits stored in n and widened again by repeating its bits, as the rasteriser reads it.
int Stored(int c, int n) {
    if (n <= 0 || n >= 8) return c;
    const int v = c >> (8 - n);
    int w = 0;
    for (int shift = 8 - n; shift > -n; shift -= n) w |= shift >= 0 ? v << shift : v >> -shift;
    return w & 0xFF;
}
int Bits(DWORD mask) {
    int n = 0;
    for (; mask; mask >>= 1) n += int(mask & 1);
    return n;
}

uint32_t Rgb(int r, int g, int b) {
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The colour as a texture of the format holds it.
uint32_t AsTexel(uint32_t rgb, const DDPIXELFORMAT& f) {
    if (f.dwFlags & DDPF_PALETTEINDEXED8) return rgb;
    return Rgb(Stored(int(rgb >> 16), Bits(f.dwRBitMask)), Stored(int(rgb >> 8 & 0xFF), Bits(f.dwGBitMask)),
               Stored(int(rgb & 0xFF), Bits(f.dwBBitMask)));
}

// The colour as the display shows it: 5:6:5, or the display palette's entry nearest to its 15-bit
// cell (the lowest index on ties).
uint32_t AsDisplayed(uint32_t rgb) {
    const int r = int(rgb >> 16), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    if (gpDisplayState->nBitsPerPixel == 16) return Rgb(Stored(r, 5), Stored(g, 6), Stored(b, 5));
    const int cr = Stored(r, 5), cg = Stored(g, 5), cb = Stored(b, 5);
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY& e = gpDisplayState->aPalette[i];
        const int d = std::abs(e.peRed - cr) + std::abs(e.peGreen - cg) + std::abs(e.peBlue - cb);
        if (d < bestDistance) best = i, bestDistance = d;
    }
    const PALETTEENTRY& e = gpDisplayState->aPalette[best];
    return Rgb(e.peRed, e.peGreen, e.peBlue);
}

uint32_t Pixel(int x, int y) {
    return PlatformD3DPixelRgb(gpDisplayState->Back.pSurface, x, y);
}

class RaceFrames : public RaceHarness {
protected:
    // The race in the mode, run to its grid under the lights.
    void StartIn(const char* mode) {
        RenderMode(mode);
        SetAutopilot(1);
        Start();
        Frames(3);
        // The HUD's panels lie over the road's band: these frames show the scene alone (the back
        // buffer holds the frame before the last).
        SetHudShown(0);
        Frames(2);
    }
};

TEST_F(RaceFrames, EveryRenderModeDrawsTheRoadInItsPicturesColours) {
    const ModeCase kModes[] = {
        {"1", 8, 3657368211u},
        {"2", 16, 3053907621u},
        {"3", 16, 2169099460u},
        {"4", 16, 3053907621u},
    };
    for (const ModeCase& c : kModes) {
        StartIn(c.mode);
        const std::string name = std::string("race-mode-") + c.mode;
        BackBufferShot(name);
        ASSERT_EQ(gpDisplayState->nBitsPerPixel, c.bits) << name;
        const TextureEntry* road = FindTextureByName("ROAD", 0);
        ASSERT_TRUE(road && road->pTextureSurface) << name;
        DDPIXELFORMAT format{};
        format.dwSize = sizeof format;
        ASSERT_EQ(road->pTextureSurface->pSurface->GetPixelFormat(&format), DD_OK);
        std::array<uint32_t, 2> want;
        for (int k = 0; k < 2; ++k) want[size_t(k)] = AsDisplayed(AsTexel(kRoadColours[k], format));

        // Every pixel of the band is one of the two colours or lies between them, channel by channel,
        // or is darker than both where a car's shadow lies on the road; most of the rest are one of
        // them, and each shows.
        int counts[2] = {}, between = 0, stray = 0, shadow = 0;
        uint32_t firstStray = 0;
        for (int y = kBandTop; y < gpDisplayState->nHeight; ++y)
            for (int x = 0; x < gpDisplayState->nWidth; ++x) {
                const uint32_t p = Pixel(x, y);
                if (p == want[0] || p == want[1]) {
                    ++counts[p == want[1]];
                    continue;
                }
                bool inside = true, darker = true;
                for (int shift : {16, 8, 0}) {
                    const uint32_t v = p >> shift & 0xFF, lo = want[0] >> shift & 0xFF,
                                   hi = want[1] >> shift & 0xFF;
                    inside &= v >= std::min(lo, hi) && v <= std::max(lo, hi);
                    darker &= v <= std::min(lo, hi);
                }
                if (inside) {
                    ++between;
                } else if (darker) {
                    ++shadow;
                } else if (!stray++) {
                    firstStray = p;
                }
            }
        const int pixels = (gpDisplayState->nHeight - kBandTop) * gpDisplayState->nWidth - shadow;
        EXPECT_EQ(stray, 0) << name << ": the first colour off the road is " << std::hex << firstStray;
        EXPECT_GT(counts[0] + counts[1], pixels * 7 / 10) << name << ": " << between << " in between";
        EXPECT_GT(counts[0], pixels / 10) << name << std::hex << ": no " << want[0];
        EXPECT_GT(counts[1], pixels / 10) << name << std::hex << ": no " << want[1];
        EXPECT_EQ(BackBufferChecksum(), c.checksum) << name;
        RequestLeaveRace();
        Frame();
    }
}

// The oval's walls stand as barriers in the wall picture's magentas, which nothing else shows: from
// the back of the grid they line both sides of the start straight.
TEST_F(RaceFrames, TheWallsStandAlongBothSidesOfTheStraight) {
    StartIn("4");
    BackBufferShot("race-walls");
    auto wall = [](uint32_t p) {
        const int r = int(p >> 16), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        return r > 2 * g + 40 && b > 2 * g + 40 && std::abs(r - b) < 24;
    };
    for (uint32_t c : kSampleWallColours) EXPECT_TRUE(wall(c)) << std::hex << c;
    int left = 0, right = 0;
    const int w = gpDisplayState->nWidth, h = gpDisplayState->nHeight;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (wall(Pixel(x, y))) ++(x < w / 2 ? left : right);
    EXPECT_GT(left, 200);
    EXPECT_GT(right, 200);
}

// The grid through each of the player's views, then through the nearest TV camera aimed at the car;
// two players stacked and four players. Nearer cars show their high models (blue and white), farther
// ones the medium (red and cream) and low (green) models. Checked by eye once, then pinned.
TEST_F(RaceFrames, EachViewShowsTheGridAtItsLevelsOfDetail) {
    struct Shot {
        const char* name;
        int players, split;
        int16_t view; // -1: the nearest TV camera
        uint32_t checksum;
    };
    const Shot kShots[] = {
        {"chase", 1, 0, VIEW_CHASE, 1200928931u},   {"high-chase", 1, 0, VIEW_HIGH_CHASE, 2241042165u},
        {"bonnet", 1, 0, VIEW_BONNET, 3527746907u}, {"rear", 1, 0, VIEW_REAR, 1476041908u},
        {"in-car", 1, 0, VIEW_IN_CAR, 2198411546u}, {"tv-camera", 1, 0, -1, 2153886674u},
        {"stacked", 2, 1, VIEW_CHASE, 1319587331u}, {"four", 4, 0, VIEW_CHASE, 2018512106u},
    };
    RenderMode("4");
    SetAutopilot(1);
    for (const Shot& c : kShots) {
        RaceSettings settings;
        settings.nLocalPlayers = c.players;
        settings.nSplitLayout = c.split;
        Start(settings);
        Frames(5);
        const ViewServiceHooks& p = ViewService();
        if (c.view < 0) {
            p.SetTvCameraMode(1);
            p.ForceTvCameraChoice();
        } else {
            for (int i = 0; i < c.players; ++i) p.SetPlayerView(i, c.view);
        }
        Frames(2); // the back buffer holds the frame before the last one presented
        BackBufferShot(std::string("race-view-") + c.name);
        if (c.view < 0) {
            EXPECT_EQ(p.GetTvCameraMode(), 1) << "the track has TV cameras";
        }
        EXPECT_EQ(BackBufferChecksum(), c.checksum) << c.name;
        RequestLeaveRace();
        Frame();
    }
}

} // namespace

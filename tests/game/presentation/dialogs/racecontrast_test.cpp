// The race's menus and lists stay readable over whatever the race shows behind them: in presented
// frames of the pause menu's pages, the race-again table and the results list with its header over
// the sky, in every weather, on the 3D card and on the software device, every pixel of a lit letter's
// ink keeps 3:1 against every pixel around it that is not ink (the WCAG contrast ratio of their
// colours as shown). The choices not highlighted are dimmed: drawn in the dim grey, well apart from
// the lit one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/engine/display/fonts.h"
#include "game/engine/display/overlays.h"
#include "game/engine/render/textures.h"
#include "game/engine/sound/sound.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/views/scenes.h"
#include "game/race/session/phases.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceload.h"
#include "game/race/session/testing.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "platform/win32/clock.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

double Luminance(const uint8_t* c) {
    const auto channel = [](uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2]);
}

double Contrast(const uint8_t* a, const uint8_t* b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class RaceContrast : public RaceHarness {
protected:
    void TearDown() override {
        ResetPauseMenu();
        RaceHarness::TearDown();
        SetRaceFonts(nullptr, nullptr);
    }
    void Race(const RaceSettings& settings) {
        Start(settings);
        ASSERT_TRUE(RunUntil(
            [] {
                PlatformTestClockJump(PlatformCountsFromMilliseconds(1000));
                return Phase() == RACE_ON || Phase() == ROLL_START;
            },
            100));
        Frames(3);
    }
    // The screen pixels of the letters' ink the overlay queue holds, kLit for lit text and kDim for
    // dimmed: a texel of a font's picture is ink where it is light (the rest is the clear key or the
    // letters' dark edge).
    static constexpr uint8_t kLit = 1, kDim = 2;
    static std::vector<uint8_t> InkOfQueuedText(int width, int height) {
        std::vector<uint8_t> ink(size_t(width) * size_t(height), 0);
        for (int32_t i = 0; i < GetNearSpriteCount(); ++i) {
            const SpriteEntry* s = GetNearSprite(i);
            const TextureEntry* t = s->pTextureEntry;
            const bool text = (gRaceFontMain && t == gRaceFontMain->pTexture) ||
                              (gRaceFontSecond && t == gRaceFontSecond->pTexture);
            if (!text || !t->pTextureSurface) continue;
            // Lit text is queued in grey 200, dimmed text in grey 50.
            const uint8_t kind = s->byRed == 200 ? kLit : kDim;
            if (kind == kDim) {
                EXPECT_EQ(s->byRed, 50);
                EXPECT_EQ(s->byGreen, 50);
                EXPECT_EQ(s->byBlue, 50);
            }
            const Rect16& from = s->TexelRect;
            const Rect16& to = s->ScreenRect;
            for (int y = 0; y < to.height; ++y)
                for (int x = 0; x < to.width; ++x) {
                    const int sx = to.x + x, sy = to.y + y;
                    if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
                    const uint32_t c =
                        PlatformD3DPixelRgb(t->pTextureSurface->pSurface, from.x + x * from.width / to.width,
                                            from.y + y * from.height / to.height);
                    if ((c >> 16 & 0xFF) >= 0x80 && (c >> 8 & 0xFF) >= 0x80 && (c & 0xFF) >= 0x80)
                        ink[size_t(sy) * size_t(width) + size_t(sx)] = kind;
                }
        }
        return ink;
    }
    // The worst contrast of a lit ink pixel against a neighbour that is not ink, in the last frame
    // shown; the lit ink pixels counted in `count`.
    static double WorstAgainstNeighbours(const std::vector<uint8_t>& ink, int* count, int* where) {
        const PlatformFrame f = PlatformLastFrame();
        double worst = 1e9;
        *count = 0;
        if (size_t(f.nWidth) * size_t(f.nHeight) != ink.size()) {
            ADD_FAILURE() << "the frame shown is " << f.nWidth << "x" << f.nHeight;
            return 0;
        }
        *count = 0;
        for (int y = 1; y + 1 < f.nHeight; ++y)
            for (int x = 1; x + 1 < f.nWidth; ++x) {
                if (ink[size_t(y) * size_t(f.nWidth) + size_t(x)] != kLit) continue;
                ++*count;
                const uint8_t* c = f.pRgb + (size_t(y) * size_t(f.nWidth) + size_t(x)) * 3;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const size_t n = size_t(y + dy) * size_t(f.nWidth) + size_t(x + dx);
                        if (ink[n]) continue;
                        const double r = Contrast(c, f.pRgb + n * 3);
                        if (r < worst) worst = r, *where = y * f.nWidth + x;
                    }
            }
        return worst;
    }
    // The colours the last frame shows at the ink pixels of one kind, each with its count.
    static std::map<uint32_t, int> ShownInk(const std::vector<uint8_t>& ink, uint8_t kind) {
        const PlatformFrame f = PlatformLastFrame();
        std::map<uint32_t, int> shown;
        if (size_t(f.nWidth) * size_t(f.nHeight) != ink.size()) return shown;
        for (size_t i = 0; i < ink.size(); ++i)
            if (ink[i] == kind) {
                const uint8_t* c = f.pRgb + i * 3;
                ++shown[uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]];
            }
        return shown;
    }
};

// The main and options pages of one player and the race-again page of two, in sun, cloud, rain and
// storm (each its own sky and panel alpha), on the 3D card and the software device, at 640x480 and
// (with the small pack's fonts) at 320x240.
TEST_F(RaceContrast, ThePauseMenusLettersStandOutFromWhatLiesAroundThem) {
    struct Page {
        const char* name;
        int32_t players, page, escape;
    };
    const Page kPages[] = {{"main", 1, kPausePageMain, 1},
                           {"options", 1, kPausePageOptions, 1},
                           {"race-again", 2, kPausePageRaceAgain, 0}};
    struct Display {
        const char* mode;
        int32_t resolution, width, height;
    };
    const Display kDisplays[] = {
        {"2", 2, 640, 480}, {"1", 2, 640, 480}, {"2", 0, 320, 240}, {"1", 0, 320, 240}};
    // One card with both race modes, set before any race.
    PlatformDisplayMachine m = Machine(1);
    m.aDrivers[0].bHardware3D = 1;
    PlatformAddDisplayMode(m.aDrivers[0], 640, 480, 8, {60});
    PlatformAddDisplayMode(m.aDrivers[0], 320, 240, 8, {60});
    PlatformAddDisplayMode(m.aDrivers[0], 640, 480, 16, {60});
    PlatformAddDisplayMode(m.aDrivers[0], 320, 240, 16, {60});
    PlatformDDrawConfigure(m);
    for (const Display& d : kDisplays)
        for (int32_t weather : {1, 2, 3, 5})
            for (const Page& p : kPages) {
                SCOPED_TRACE(testing::Message() << "mode " << d.mode << ", " << d.width << " wide, weather "
                                                << weather << ", " << p.name);
                if (d.width != 640 && weather != 2) continue;
                RenderMode(d.mode);
                RaceSettings s;
                s.nLocalPlayers = p.players;
                s.nWeather = weather;
                s.nResolution = d.resolution;
                ASSERT_NO_FATAL_FAILURE(Race(s));
                RequestPause(p.page, 0, p.escape);
                Frames(3);
                ASSERT_EQ(GetPausePage(), p.page);
                // The page's text queued once more as the frame queued it.
                InitOverlayQueues();
                DrawPauseMenu();
                const std::vector<uint8_t> ink =
                    InkOfQueuedText(gpDisplayState->nWidth, gpDisplayState->nHeight);
                InitOverlayQueues();
                int count = 0, where = 0;
                const double worst = WorstAgainstNeighbours(ink, &count, &where);
                EXPECT_GT(count, d.width == 640 ? 300 : 150);
                ASSERT_EQ(gpDisplayState->nWidth, d.width);
                EXPECT_GE(worst, 3.0)
                    << "at " << where % gpDisplayState->nWidth << "," << where / gpDisplayState->nWidth;
                // Every dimmed letter shows one grey: grey 50 as the card's 16-bit screen holds it, and on
                // the software device the texel under the dim material's one shade (first run looked
                // at), well apart from each shade the lit letters show.
                const std::map<uint32_t, int> lit = ShownInk(ink, kLit), dim = ShownInk(ink, kDim);
                ASSERT_GE(lit.size(), 1u);
                ASSERT_EQ(dim.size(), 1u);
                EXPECT_GT(dim.begin()->second, 20);
                const uint32_t dimGrey = dim.begin()->first;
                EXPECT_EQ(dimGrey, *d.mode == '1' ? 0x636363u : 0x313031u) << std::hex << dimGrey;
                const uint8_t b[3] = {uint8_t(dimGrey >> 16), uint8_t(dimGrey >> 8), uint8_t(dimGrey)};
                for (const auto& [litGrey, n] : lit) {
                    const uint8_t a[3] = {uint8_t(litGrey >> 16), uint8_t(litGrey >> 8), uint8_t(litGrey)};
                    EXPECT_GE(Contrast(a, b), 3.0) << std::hex << litGrey << " (" << std::dec << n
                                                   << ") against " << std::hex << dimGrey;
                }
                if (weather == 2 && p.page != kPausePageOptions)
                    ShownFrameShot(std::string("contrast-pause-") + p.name + "-mode-" + d.mode + "-" +
                                   std::to_string(d.width));
                ResetPauseMenu();
                RequestLeaveRace();
                Frame();
            }
}

// The list after a championship race, its header over the sky of each weather: the title and every
// line queued once more where the frame drew them.
TEST_F(RaceContrast, TheResultsListAndItsHeaderStandOutFromTheSky) {
    ASSERT_EQ(InitSound(10), 1);
    for (const char* mode : {"2", "1"})
        for (int32_t weather : {1, 2, 3, 5}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", weather " << weather);
            RenderMode(mode);
            RaceSettings s;
            s.nGameMode = CHAMPIONSHIP;
            s.bNoQualify = 0;
            s.nWeather = weather;
            Start(s);
            GameInfo* info = gpGameInfo;
            info->nChampRace = 4;
            info->ChampInfo.bChampInProgress = 1;
            info->ChampInfo.nChampTrack = 1;
            Frame();
            info->ChampInfo.nRound = RACE_2;
            for (int32_t car = 0; car < gRace.raceData.nCars; ++car) {
                SetFinishOrder(car, car);
                gDriverRecord[car].nFinishTime = 30000 + 107 * car;
                gDriverRecord[car].bRetired = 0;
            }
            SetFinishedCount(gRace.raceData.nCars);
            RequestRacePhase(AFTER_RACE);
            ASSERT_TRUE(RunUntilPhase(AFTER_RACE, 3));
            SetResultPage(1);
            Frames(2);
            ASSERT_GT(gScenes.results.nLines, 0);
            InitOverlayQueues();
            DrawOverlayText(-1, kResultTitleY, gScenes.results.pszTitle, gRaceFontMain, nullptr, 1);
            for (int32_t i = 0; i < gScenes.results.nLines; ++i) {
                const ResultLine& l = gScenes.results.aLine[i];
                DrawOverlayText(kResultNumberX, l.y, l.szNumber, gRaceFontSecond, nullptr, 1);
                DrawOverlayText(kResultNameX, l.y, l.szName, gRaceFontSecond, nullptr, 1);
                DrawOverlayText(l.nValueX, l.y, l.szValue, gRaceFontSecond, nullptr, 1);
            }
            const std::vector<uint8_t> ink = InkOfQueuedText(gpDisplayState->nWidth, gpDisplayState->nHeight);
            InitOverlayQueues();
            int count = 0, where = 0;
            const double worst = WorstAgainstNeighbours(ink, &count, &where);
            EXPECT_GT(count, 1000);
            EXPECT_GE(worst, 3.0) << "at " << where % gpDisplayState->nWidth << ","
                                  << where / gpDisplayState->nWidth;
            if (weather == 2) ShownFrameShot(std::string("contrast-results-mode-") + mode);
            RequestLeaveRace();
            Frame();
        }
    FreeSpeechStreams();
}

} // namespace

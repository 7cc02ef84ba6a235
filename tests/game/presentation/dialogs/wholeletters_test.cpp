// Every letter and digit the race shows is drawn whole at 320x240, 512x384 and 640x480: in presented
// frames of the HUD (one player, a split time up), the pause menu and the results list, each glyph's
// ink as shown has every row and column of the disc's letter it stands for (the 5 x 7 masks its fonts
// and HUD sheets are drawn from), at whatever size and stretch the glyph has. The HUD's panel labels
// are the sample disc's: LAP and BEST, LAP, POS, MPH (English) and SPLIT.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/engine/display/fonts.h"
#include "game/engine/display/overlays.h"
#include "game/engine/render/textures.h"
#include "game/engine/sound/sound.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/hud/hud.h"
#include "game/presentation/hud/hudtables.h"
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
#include "tools/makedisc/glyphmasks.h"

namespace {

// A glyph's ink, '#' for ink and '.' for none, row by row.
using Shape = std::vector<std::string>;

Shape Transposed(const Shape& s) {
    Shape t(s.empty() ? 0 : s[0].size(), std::string(s.size(), '.'));
    for (size_t y = 0; y < s.size(); ++y)
        for (size_t x = 0; x < s[y].size(); ++x) t[x][y] = s[y][x];
    return t;
}

// The ink's box, each run of equal rows and then of equal columns taken as one: a letter drawn whole
// at any size, stretched by whole pixels or not, keeps the form of its mask; one that lost a row or
// a column does not (unless that one was the same as its neighbour, which no eye would miss either).
Shape Form(Shape s) {
    for (int pass = 0; pass < 2; ++pass) {
        Shape kept;
        for (const std::string& row : s)
            if (row.find('#') != std::string::npos || !kept.empty()) kept.push_back(row);
        while (!kept.empty() && kept.back().find('#') == std::string::npos) kept.pop_back();
        Shape runs;
        for (const std::string& row : kept)
            if (runs.empty() || runs.back() != row) runs.push_back(row);
        s = Transposed(runs);
    }
    return s;
}

Shape MaskForm(char code) {
    const GlyphMask* g = FindGlyphMask(code);
    if (!g) return {};
    Shape s;
    for (const char* row : g->rows) s.emplace_back(row);
    return Form(s);
}

std::string Show(const Shape& s) {
    std::string out;
    for (const std::string& row : s) out += "\n  " + row;
    return out;
}

uint32_t Texel(const TextureEntry* t, int x, int y) {
    return PlatformD3DPixelRgb(t->pTextureSurface->pSurface, x, y);
}

bool Near(const uint8_t* shown, uint32_t texel, const SpriteEntry& s) {
    const uint8_t shade[3] = {s.byRed, s.byGreen, s.byBlue};
    for (int k = 0; k < 3; ++k) {
        const int want = int(texel >> (16 - 8 * k) & 0xFF) * shade[k] / 255;
        if (std::abs(want - int(shown[k])) > 24) return false;
    }
    return true;
}

// The ink of the sprite's glyph as the frame shows it: the pixels of its texels of ink (by the
// test given) that the frame shows in the texel's colour as the sprite shades it.
template <typename Ink> Shape ShownInk(const SpriteEntry& s, const PlatformFrame& f, Ink ink) {
    const Rect16& from = s.TexelRect;
    const Rect16& to = s.ScreenRect;
    Shape shape(size_t(to.height), std::string(size_t(to.width), '.'));
    for (int y = 0; y < to.height; ++y)
        for (int x = 0; x < to.width; ++x) {
            const int sx = to.x + x, sy = to.y + y;
            if (sx < 0 || sy < 0 || sx >= f.nWidth || sy >= f.nHeight) continue;
            const uint32_t texel = Texel(s.pTextureEntry, from.x + x * from.width / to.width,
                                         from.y + y * from.height / to.height);
            if (ink(texel) && Near(f.pRgb + (size_t(sy) * size_t(f.nWidth) + size_t(sx)) * 3, texel, s))
                shape[size_t(y)][size_t(x)] = '#';
        }
    return shape;
}

bool Light(uint32_t c) {
    return (c >> 16 & 0xFF) >= 0x80 && (c >> 8 & 0xFF) >= 0x80 && (c & 0xFF) >= 0x80;
}
// A HUD digit's ink: any colour but the clear key and the dark ring.
bool DigitInk(uint32_t c) {
    return (c >> 16 & 0xFF) >= 0x50 || (c >> 8 & 0xFF) >= 0x50 || (c & 0xFF) >= 0x50;
}
// A panel label's ink: the sheets' white, against the panels' colours.
bool LabelInk(uint32_t c) {
    return (c >> 16 & 0xFF) >= 0xC0 && (c >> 8 & 0xFF) >= 0xC0 && (c & 0xFF) >= 0xC0;
}

// The letters of a label's ink: bands of rows apart from each other, each cut into the runs of
// columns with ink.
std::vector<Shape> Letters(const Shape& ink) {
    std::vector<Shape> letters;
    size_t y = 0;
    while (y < ink.size()) {
        if (ink[y].find('#') == std::string::npos) {
            ++y;
            continue;
        }
        Shape band;
        while (y < ink.size() && ink[y].find('#') != std::string::npos) band.push_back(ink[y++]);
        const Shape columns = Transposed(band);
        size_t x = 0;
        while (x < columns.size()) {
            if (columns[x].find('#') == std::string::npos) {
                ++x;
                continue;
            }
            Shape letter;
            while (x < columns.size() && columns[x].find('#') != std::string::npos)
                letter.push_back(columns[x++]);
            letters.push_back(Transposed(letter));
        }
    }
    return letters;
}

class WholeLetters : public RaceHarness {
protected:
    struct Display {
        int32_t resolution, width, height;
    };

    void TearDown() override {
        ResetPauseMenu();
        RaceHarness::TearDown();
        SetRaceFonts(nullptr, nullptr);
    }
    void Configure(const Display& d) {
        RenderMode("2");
        PlatformDisplayMachine m = Machine(1);
        m.aDrivers[0].bHardware3D = 1;
        PlatformAddDisplayMode(m.aDrivers[0], 640, 480, 8, {60});
        PlatformAddDisplayMode(m.aDrivers[0], d.width, d.height, 16, {60});
        PlatformDDrawConfigure(m);
    }
    void Expect(char code, const Shape& shown, const std::string& where) {
        const Shape want = MaskForm(code);
        ASSERT_FALSE(want.empty()) << where << ": '" << code << "' has no letter";
        ++checked;
        EXPECT_EQ(Form(shown), want) << where << ": '" << code << "' is drawn" << Show(Form(shown))
                                     << "\nnot whole as" << Show(want);
    }
    // The glyphs of the race's two fonts on the near queue, each against its letter.
    void CheckQueuedText(const std::string& where) {
        const PlatformFrame f = PlatformLastFrame();
        for (int32_t i = 0; i < GetNearSpriteCount(); ++i) {
            const SpriteEntry* s = GetNearSprite(i);
            for (const Font* font : {gRaceFontMain, gRaceFontSecond}) {
                if (!font || s->pTextureEntry != font->pTexture) continue;
                for (int32_t k = 0; k < font->Header.nGlyphs; ++k) {
                    const FontGlyph& g = font->pGlyphs[k];
                    if (g.nX == s->TexelRect.x && g.nY == s->TexelRect.y)
                        Expect(char(g.nCode), ShownInk(*s, f, Light), where);
                }
            }
        }
    }

    // The HUD of one player with a split time up: its digits and the labels of its panels.
    void CheckHud(const Display& d) {
        SetSplitTimeTexts(gRace.playerCar[0], 0, 61230, 3, 1);
        Frames(50); // the split text steady
        ShownFrameShot("whole-hud-" + std::to_string(d.width));
        const PlatformFrame f = PlatformLastFrame();
        InitOverlayQueues();
        DrawHud();
        const SmallDigitTable& small = kSmallDigits[d.resolution];
        const LargeDigitTable& large = kLargeDigits[d.resolution];
        static constexpr char kSmall[] = "0123456789:-+.";
        static constexpr char kLarge[] = "0123456789RN";
        const struct {
            int32_t row;
            const char* label;
        } kLabels[] = {{HUD_ROW_TIME_PANEL, "LAPBEST"},
                       {HUD_ROW_LAP_PANEL, "LAP"},
                       {HUD_ROW_POSITION_PANEL, "POS"},
                       {HUD_ROW_SPEED_PANEL, "MPH"},
                       {HUD_ROW_SPLIT_PANEL, "SPLIT"}};
        int digits = 0, labels = 0;
        for (int32_t i = 0; i < GetNearSpriteCount(); ++i) {
            const SpriteEntry& s = *GetNearSprite(i);
            const Rect16& r = s.TexelRect;
            const std::string where = std::to_string(d.width) + " HUD at " + std::to_string(s.ScreenRect.x) +
                                      "," + std::to_string(s.ScreenRect.y);
            for (int k = 0; k < kSmallGlyphs; ++k)
                for (int16_t y : small.anRowY)
                    if (r.x == small.anX[k] && r.width == small.anWidth[k] && r.y == y &&
                        r.height == small.nHeight)
                        Expect(kSmall[k], ShownInk(s, f, DigitInk), where), ++digits;
            for (int k = 0; k < kLargeGlyphs; ++k)
                for (int shift : {0, 106, 134, 171})
                    if (r.x == large.anX[k] && r.width == large.anWidth[k] && r.y == large.anY[k] + shift &&
                        r.height == large.nHeight)
                        Expect(kLarge[k], ShownInk(s, f, DigitInk), where), ++digits;
            for (const auto& l : kLabels) {
                const Rect16& panel = gHud.race.rects[l.row];
                if (r.x != panel.x || r.y != panel.y || r.width != panel.width || r.height != panel.height)
                    continue;
                const std::vector<Shape> letters = Letters(ShownInk(s, f, LabelInk));
                const std::string text = l.label;
                EXPECT_EQ(letters.size(), text.size()) << where << ": the label " << text;
                for (size_t k = 0; k < letters.size() && k < text.size(); ++k)
                    Expect(text[k], letters[k], where + " label " + text);
                ++labels;
            }
        }
        InitOverlayQueues();
        // The lap, its total, the position, gear, speed, both times, the split and the gap to the car
        // ahead; every panel with its label.
        EXPECT_GT(digits, 30) << d.width;
        EXPECT_EQ(labels, 5) << d.width;
    }

    void CheckPauseMenu(const Display& d) {
        RequestPause(kPausePageMain, 0, 1);
        Frames(3);
        ASSERT_EQ(GetPausePage(), kPausePageMain);
        ShownFrameShot("whole-pause-" + std::to_string(d.width));
        InitOverlayQueues();
        DrawPauseMenu();
        const int before = checked;
        CheckQueuedText(std::to_string(d.width) + " pause menu");
        InitOverlayQueues();
        EXPECT_GT(checked - before, 20) << "PAUSED and its three choices";
        ResetPauseMenu();
    }

    // The list after a championship race, every line in, as the results page draws it.
    void CheckResults(const Display& d) {
        RaceSettings s;
        s.nGameMode = CHAMPIONSHIP;
        s.bNoQualify = 0;
        s.nResolution = d.resolution;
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
        ShownFrameShot("whole-results-" + std::to_string(d.width));
        InitOverlayQueues();
        DrawOverlayText(-1, kResultTitleY, gScenes.results.pszTitle, gRaceFontMain, nullptr, 1);
        for (int32_t i = 0; i < gScenes.results.nLines; ++i) {
            const ResultLine& l = gScenes.results.aLine[i];
            DrawOverlayText(kResultNumberX, l.y, l.szNumber, gRaceFontSecond, nullptr, 1);
            DrawOverlayText(kResultNameX, l.y, l.szName, gRaceFontSecond, nullptr, 1);
            DrawOverlayText(l.nValueX, l.y, l.szValue, gRaceFontSecond, nullptr, 1);
        }
        const int before = checked;
        CheckQueuedText(std::to_string(d.width) + " results");
        InitOverlayQueues();
        EXPECT_GT(checked - before, 100) << "the title and every line";
        RequestLeaveRace();
        Frame();
    }

    void Check(const Display& d) {
        ASSERT_EQ(InitSound(10), 1);
        Configure(d);
        RaceSettings s;
        s.nResolution = d.resolution;
        Start(s);
        ASSERT_TRUE(RunUntil(
            [] {
                PlatformTestClockJump(PlatformCountsFromMilliseconds(1000));
                return Phase() == RACE_ON || Phase() == ROLL_START;
            },
            100));
        ASSERT_EQ(gpDisplayState->nWidth, d.width);
        ASSERT_EQ(gHud.race.res, d.resolution);
        ASSERT_NO_FATAL_FAILURE(CheckHud(d));
        ASSERT_NO_FATAL_FAILURE(CheckPauseMenu(d));
        RequestLeaveRace();
        Frame();
        ASSERT_NO_FATAL_FAILURE(CheckResults(d));
        FreeSpeechStreams();
    }

    int checked = 0;
};

TEST_F(WholeLetters, At320x240) {
    Check({0, 320, 240});
}
TEST_F(WholeLetters, At512x384) {
    Check({1, 512, 384});
}
TEST_F(WholeLetters, At640x480) {
    Check({2, 640, 480});
}

} // namespace

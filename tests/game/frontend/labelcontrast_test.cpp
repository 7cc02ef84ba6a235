// The sample disc's front-end labels stand out from what they are drawn over: in every colour
// scheme, every label colour of the menus, drawn with each of the pack's four fonts across the
// whole screen over the page roll's first and last frames (the base, and pages A and B), keeps its strokes'
// contrast against the backdrop pixels under them; and every page the front end shows, from its first
// start on, keeps its labels' contrast as the presented frames show them, in every scheme.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/engine/display/fonts.h"
#include "game/frontend/feimages.h"
#include "game/frontend/garage.h"
#include "game/frontend/nameentry.h"
#include "game/frontend/menu.h"
#include "platform/vga/vga.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tests/game/frontend/screen_fixture.h"

namespace {

// The relative luminance of a palette colour (sRGB).
double Luminance(const PALETTEENTRY& c) {
    const auto channel = [](uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.peRed) + 0.7152 * channel(c.peGreen) + 0.0722 * channel(c.peBlue);
}

double Contrast(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

PALETTEENTRY Rgb(const uint8_t* c) {
    return PALETTEENTRY{c[0], c[1], c[2], 0};
}

using LabelContrast = FrontEndDrawing;

TEST_F(LabelContrast, EveryLabelColourStandsOutFromEveryBackdropInEveryScheme) {
    const int pens[] = {kPlainColour, kFlashColour, kBlinkColourA, kBlinkColourB};
    for (int scheme = 0; scheme < kSampleSchemes; ++scheme) {
        SCOPED_TRACE(scheme);
        ASSERT_NO_FATAL_FAILURE(LoadForDrawing(scheme));
        double worst = 1e9;
        int strokes = 0, worstPen = 0, worstUnder = 0;
        // The roll's first frame (the base with the outgoing page) and its last (the new page standing).
        for (int frame : {0, kRollFrameCount - 1})
            for (Font* font : fonts)
                for (int pen : pens) {
                    SetRollFrame(frame);
                    DrawRollFrame(Back());
                    const std::vector<uint8_t> under = Grab(Back());
                    // Clear of the roll's own border and frame marks along the screen's edges.
                    for (int y = 12; y < 440; y += 36)
                        for (int x = 8; x < 560; x += 140)
                            DrawBlitText(int16_t(x), int16_t(y), "WMQ8 RACE", font, Back(), pen);
                    const std::vector<uint8_t> drawn = Grab(Back());
                    for (size_t i = 0; i < drawn.size(); ++i) {
                        if (drawn[i] != pen || under[i] == pen) continue;
                        ++strokes;
                        const double c = Contrast(palette[pen], palette[under[i]]);
                        if (c < worst) worst = c, worstPen = pen, worstUnder = under[i];
                    }
                }
        EXPECT_GT(strokes, 40000);
        // 3:1 is the least contrast large lettering may have against what is behind it.
        EXPECT_GE(worst, 3.0) << "colour " << worstPen << " over " << worstUnder;
        ASSERT_EQ(ReleaseFrontEndImages(), 1);
        ASSERT_EQ(ReleaseSchemeImages(), 1);
        ResetAll();
    }
}

// Every stroke pixel a label puts on the back buffer, with the pixel it covered: the pen of the
// label drawn there last and what lay under the first label drawn since the pixel was last clear.
struct Stroke {
    int16_t pen = -1;
    uint8_t under = 0;
};
std::vector<Stroke> gStrokes;
SurfaceRecord* gWatched;

uint8_t At(SurfaceRecord* r, int x, int y) {
    return uint8_t(PlatformSurfacePixel(r->pSurface, x, y));
}

int32_t RecordingMask(SurfaceRecord* source, const Rect16* sourceRect, SurfaceRecord* target,
                      const Rect16* targetRect, const uint8_t* table, int32_t colour, int32_t unused) {
    if (target != gWatched || !sourceRect || !targetRect || colour == kShadowColour)
        return DrawMaskBlended(source, sourceRect, target, targetRect, table, colour, unused);
    const int x0 = std::max(0, int(targetRect->x)), y0 = std::max(0, int(targetRect->y));
    const int x1 = std::min(640, targetRect->x + sourceRect->width);
    const int y1 = std::min(480, targetRect->y + sourceRect->height);
    std::vector<uint8_t> before;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) before.push_back(At(target, x, y));
    DrawMaskBlended(source, sourceRect, target, targetRect, table, colour, unused);
    const uint8_t pen = uint8_t(colour);
    size_t k = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++k) {
            if (At(target, x, y) != pen || before[k] == pen) continue;
            Stroke& s = gStrokes[size_t(y) * 640 + size_t(x)];
            if (s.pen >= 0 && before[k] == s.pen)
                s.pen = pen; // another label over this one: the backdrop stays the first one's
            else
                s = Stroke{pen, before[k]};
        }
    return 0;
}

// The front end started as the game starts it, the title and the notice first.
class PresentedContrast : public ScreenMachine {
protected:
    PresentedContrast() { firstStart = 1; }
    // The last presented frame, for looking at.
    static void ShownShot(const std::string& name) {
        const PlatformFrame f = PlatformLastFrame();
        const std::string folder = std::string(BREVANOX_BUILD_DIR) + "/shots";
        std::filesystem::create_directories(folder);
        EXPECT_EQ(WritePngFile((folder + "/" + name + ".png").c_str(), f.pRgb, f.nWidth, f.nHeight), 1);
    }
    void SetUp() override {
        ScreenMachine::SetUp();
        Watch();
    }
    void TearDown() override {
        SetFontMaskBlend(DrawMaskBlended, &gBlendTable);
        gWatched = nullptr;
        ScreenMachine::TearDown();
    }
    void Watch() {
        gWatched = Back();
        SetFontMaskBlend(RecordingMask, &gBlendTable);
    }
    // Enters a page afresh and lets it stand a few frames.
    void Visit(int32_t page) {
        gStrokes.assign(640 * 480, Stroke{});
        screen = page;
        SetMenuPageReady(0);
        ASSERT_NO_FATAL_FAILURE(UntilStanding(60));
        for (int i = 0; i < 3; ++i) Frame();
        // The controller page rolls in again once it sees the stand-in joystick.
        if (!gMenuPageReady) {
            gStrokes.assign(640 * 480, Stroke{});
            ASSERT_NO_FATAL_FAILURE(UntilStanding(60));
            Frame();
        }
    }
    // The worst contrast of the strokes the last presented frame still shows, through the palette it
    // was shown with; the stroke count in `strokes`.
    double Worst(const char* page, int* strokes) {
        const PlatformFrame frame = PlatformLastFrame();
        EXPECT_EQ(frame.nWidth, 640);
        const uint8_t(*dac)[3] = VgaRegisters()->dac;
        double worst = 1e9;
        int n = 0, at = 0;
        for (size_t i = 0; frame.pRgb && i < gStrokes.size(); ++i) {
            const Stroke& s = gStrokes[i];
            if (s.pen < 0 || std::memcmp(frame.pRgb + i * 3, dac[s.pen], 3) != 0) continue;
            ++n;
            const double c = Contrast(Rgb(dac[s.pen]), Rgb(dac[s.under]));
            if (c < worst) worst = c, at = int(i);
        }
        *strokes = n;
        if (worst < 3.0)
            ADD_FAILURE() << page << ": colour " << gStrokes[size_t(at)].pen << " over "
                          << int(gStrokes[size_t(at)].under) << " at " << at % 640 << "," << at / 640
                          << " is " << worst << ":1";
        return worst;
    }
    void Check(const char* page, int least = 300) {
        int strokes = 0;
        Worst(page, &strokes);
        EXPECT_GE(strokes, least) << page;
    }
    // The turning model of an unlocked circuit stands out from the panel of its window: the model is
    // every pixel of the window that differs from the backdrop the window is erased from.
    void CheckTrackModel() {
        const PlatformFrame frame = PlatformLastFrame();
        SurfaceRecord* backdrop = GetFrontEndImages()->pBackdrop;
        ASSERT_NE(frame.pRgb, nullptr);
        ASSERT_NE(backdrop, nullptr);
        const uint8_t(*dac)[3] = VgaRegisters()->dac;
        int model = 0, clear = 0;
        for (int y = 15 + 87; y < 15 + 87 + 200; ++y)
            for (int x = 33 + 118; x < 33 + 118 + 320; ++x) {
                const uint8_t* shown = frame.pRgb + (size_t(y) * 640 + size_t(x)) * 3;
                const uint8_t* under = dac[At(backdrop, x, y)];
                if (std::memcmp(shown, under, 3) == 0) continue;
                ++model;
                if (Contrast(Rgb(shown), Rgb(under)) >= 3.0) ++clear;
            }
        EXPECT_GT(model, 2000) << "the model is drawn";
        EXPECT_GE(clear * 10, model * 9) << clear << " of " << model << " model pixels stand out";
    }
    // Every page a player meets on the way to a race, and the set-up pages.
    void Walk(int scheme) {
        const struct {
            int32_t screen;
            const char* name;
        } kPages[] = {
            {SCREEN_LANGUAGE, "language"},
            {SCREEN_MAIN_MENU, "main menu"},
            {SCREEN_RACE_MENU, "race menu"},
            {SCREEN_RACE_OPTIONS, "race options"},
            {SCREEN_DIFFICULTY, "difficulty"},
            {SCREEN_NAME_ENTRY, "name entry"},
            {SCREEN_TRACK_SELECT, "track"},
            {SCREEN_GAME_OPTIONS, "game options"},
            {SCREEN_SOUND, "sound"},
            {SCREEN_GRAPHICS, "graphics"},
            {SCREEN_CONTROLLERS, "controllers"},
            {SCREEN_LAP_RECORDS_1, "lap records"},
            {SCREEN_HIGH_SCORES, "high scores"},
            {SCREEN_CHAMP_NEW_LOAD, "championship"},
        };
        for (const auto& p : kPages) {
            SCOPED_TRACE(testing::Message() << "scheme " << scheme << ", " << p.name);
            ASSERT_NO_FATAL_FAILURE(Visit(p.screen));
            Check(p.name);
            if (p.screen == SCREEN_TRACK_SELECT) {
                CheckTrackModel();
                ShownShot("frontend_track_page_scheme_" + std::to_string(scheme));
            }
        }
        // The garage at every car, the locked special ones among them.
        for (int32_t car = 0; car < kGarageCars; ++car) {
            SCOPED_TRACE(testing::Message() << "scheme " << scheme << ", garage car " << car);
            info->aCarChoice[0].nCar = car;
            SetCurrentPlayer(0);
            ASSERT_NO_FATAL_FAILURE(Visit(SCREEN_CAR_SELECT));
            Check("garage");
        }
    }
};

TEST_F(PresentedContrast, EveryPageKeepsItsLabelsReadableInEveryScheme) {
    std::vector<int> seen;
    for (int start = 0; start < 60 && seen.size() < size_t(kSampleSchemes); ++start) {
        const int scheme = GetColourScheme();
        if (std::find(seen.begin(), seen.end(), scheme) == seen.end()) {
            seen.push_back(scheme);

            ASSERT_NO_FATAL_FAILURE(Walk(scheme));
        }
        // Later starts, each in a scheme of its own choosing, until every scheme has been seen; between
        // them what the start made goes, as a race start lets it go.
        ReleaseStartedFrontEnd();
        ResetAll();
        UnwindCleanups(cleanupsBeforeFrontEnd);
        ASSERT_NE(InitFrontend(info, 0), SCREEN_QUIT);
        Watch();
    }
    EXPECT_EQ(seen.size(), size_t(kSampleSchemes));
}

// The chosen item stands apart from the others on the pages a player chooses from, in every scheme:
// its label, in both colours it blinks between, against the plain labels and help beside it, and its
// lit icon box brighter than every unlit one.
TEST_F(PresentedContrast, TheChosenItemStandsApartInEveryScheme) {
    const struct {
        int32_t screen;
        const char* name;
    } kPages[] = {
        {SCREEN_MAIN_MENU, "main menu"},
        {SCREEN_RACE_MENU, "race menu"},
        {SCREEN_GAME_OPTIONS, "game options"},
    };
    std::vector<int> seen;
    for (int start = 0; start < 60 && seen.size() < size_t(kSampleSchemes); ++start) {
        const int scheme = GetColourScheme();
        if (std::find(seen.begin(), seen.end(), scheme) == seen.end()) {
            seen.push_back(scheme);
            for (const auto& p : kPages) {
                SCOPED_TRACE(testing::Message() << "scheme " << scheme << ", " << p.name);
                ASSERT_NO_FATAL_FAILURE(Visit(p.screen));
                // Long enough for the label to blink through both its colours.
                std::array<bool, 256> shown{};
                for (int frame = 0; frame < 20; ++frame) {
                    Frame();
                    const PlatformFrame f = PlatformLastFrame();
                    ASSERT_NE(f.pRgb, nullptr);
                    for (size_t i = 0; i < gStrokes.size(); ++i) {
                        const Stroke& k = gStrokes[i];
                        if (k.pen >= 0 && std::memcmp(f.pRgb + i * 3, VgaRegisters()->dac[k.pen], 3) == 0)
                            shown[size_t(k.pen)] = true;
                    }
                }
                const uint8_t(*dac)[3] = VgaRegisters()->dac;
                ASSERT_TRUE(shown[kPlainColour]);
                for (int pen : {kBlinkColourA, kBlinkColourB}) {
                    ASSERT_TRUE(shown[size_t(pen)]) << pen;
                    // Nearly twice the plain labels' luminance, and nowhere near the 1.3:1 that hid it.
                    EXPECT_GE(Contrast(Rgb(dac[pen]), Rgb(dac[kPlainColour])), 1.8) << pen;
                    EXPECT_GT(Luminance(Rgb(dac[pen])), Luminance(Rgb(dac[kPlainColour]))) << pen;
                }
                // The icon boxes down the icon column, two pixels in from their left edge, where only
                // the fill lies: an unlit icon n is filled with entry n, a lit one with 64 + n.
                const PlatformFrame f = PlatformLastFrame();
                std::vector<int> lit, unlit;
                int run = 0, last = -1;
                for (int y = 0; y <= 480; ++y) {
                    int entry = -1;
                    for (int e = 1; y < 480 && e < 128 && entry < 0; ++e)
                        if (std::memcmp(f.pRgb + (size_t(y) * 640 + 33 + 40 + 2) * 3, dac[e], 3) == 0)
                            entry = e;
                    if (entry == last) {
                        ++run;
                        continue;
                    }
                    if (last >= 0 && run >= 50) (last >= 64 ? lit : unlit).push_back(last);
                    last = entry, run = 1;
                }
                ASSERT_EQ(lit.size(), 1u);
                ASSERT_GE(unlit.size(), 2u);
                for (int u : unlit) {
                    EXPECT_GT(Luminance(Rgb(dac[lit[0]])), Luminance(Rgb(dac[u]))) << lit[0] << " " << u;
                    EXPECT_GE(Contrast(Rgb(dac[lit[0]]), Rgb(dac[u])), 1.3) << lit[0] << " " << u;
                }
                if (p.screen == SCREEN_RACE_MENU)
                    ShownShot("frontend_race_menu_scheme_" + std::to_string(scheme));
            }
        }
        ReleaseStartedFrontEnd();
        ResetAll();
        UnwindCleanups(cleanupsBeforeFrontEnd);
        ASSERT_NE(InitFrontend(info, 0), SCREEN_QUIT);
        Watch();
    }
    EXPECT_EQ(seen.size(), size_t(kSampleSchemes));
}

} // namespace

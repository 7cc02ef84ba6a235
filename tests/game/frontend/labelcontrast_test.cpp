// The sample disc's front-end labels stand out from what they are drawn over: in every colour
// scheme, every label colour of the menus, drawn with each of the pack's four fonts across the
// whole screen over the page roll's first and last frames (the base, and pages A and B), keeps its strokes'
// contrast against the backdrop pixels under them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/engine/display/fonts.h"
#include "game/frontend/menu.h"
#include "tests/game/frontend/frontend_fixture.h"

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

} // namespace

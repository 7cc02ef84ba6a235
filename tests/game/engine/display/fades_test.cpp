#include "game/engine/display/fades.h"

#include <gtest/gtest.h>

TEST(PanelSlide, FirstFormStepsTwentyOneTimesThenStops) {
    StartPanelSlide();
    EXPECT_EQ(gPanelSlide, 0x20000);
    for (int i = 0; i < 21; i++) StepPanelSlide();
    EXPECT_EQ(gPanelSlide, -6541);
    EXPECT_EQ(gPanelSlideRunning, 1);
    StepPanelSlide();
    EXPECT_EQ(gPanelSlideRunning, 0);
    StepPanelSlide();
    EXPECT_EQ(gPanelSlide, -6541);
}

TEST(PanelSlide, SecondFormStopsAtMinusNinetyFivePercent) {
    StartPanelSlideAlt();
    EXPECT_EQ(gPanelSlideRunning, 0);
    int steps = 0;
    while (gPanelSlideAltRunning && steps < 100) {
        StepPanelSlide();
        steps++;
    }
    // 1.2 down to the first value at or below -0.95 in steps of 0.1, then one call that stops.
    EXPECT_EQ(gPanelSlide, 0x13333 - 22 * 6553);
    EXPECT_EQ(steps, 23);
}

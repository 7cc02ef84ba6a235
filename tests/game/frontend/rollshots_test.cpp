// Screenshots of the front end's graphics from the sample disc's pack, pinned by checksum and written
// to the build folder's shots/: the fourteen roll frames of one scheme, a forward roll between two
// test pages drawn with the pack's fonts and icons, and a page drawn blended onto the back buffer.
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/frontend/frontend_fixture.h"

namespace {

constexpr int kScheme = 2;

class RollShots : public FrontEndDrawing {
protected:
    void SetUp() override {
        FrontEndDrawing::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadForDrawing(kScheme));
    }
    // A menu page: title, three icons with labels, one lit with its arrows, and the help line.
    void DrawPage(SurfaceRecord* target, int x0, int y0, const char* title, int firstIcon, const char* help) {
        SetImageTarget(target);
        DrawBlitText(int16_t(x0 + 40), int16_t(y0 + 6), title, fonts[3], target, 97);
        for (int i = 0; i < 3; ++i) {
            const int x = x0 + 60 + i * 170, y = y0 + 120;
            DrawMenuIcon(firstIcon + i, x, y, i == 1);
            DrawBlitText(int16_t(x), int16_t(y + 70), i == 1 ? "CHOSEN" : "ITEM", fonts[0], target,
                         i == 1 ? 144 : 40);
        }
        DrawMenuArrows(x0 + 230, y0 + 120, kArrowLit, kArrowLit, -1, -1, 2);
        DrawCarBadge(x0 + 60, y0 + 300, 0);
        DrawCarBadge(x0 + 120, y0 + 300, 5);
        DrawSmallSprite(x0 + 200, y0 + 300, 1);
        DrawBlitText(int16_t(x0 + 30), int16_t(y0 + 426), help, fonts[2], target, 40);
        SetImageTarget(nullptr);
    }
    static uint32_t Fnv(const std::vector<std::vector<uint8_t>>& frames) {
        uint32_t h = 2166136261u;
        for (const auto& f : frames)
            for (uint8_t v : f) h = (h ^ v) * 16777619u;
        return h;
    }
};

TEST_F(RollShots, TheFourteenRollFramesOfOneScheme) {
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 0; k < kRollFrameCount; ++k) frames.push_back(Grab(GetFrontEndImages()->apRollFrame[k]));
    Sheet("frontend_roll_frames", frames, 640, 480, 4);
    EXPECT_EQ(Fnv(frames), 1841299089u);
}

TEST_F(RollShots, AForwardRollBetweenTwoTestPages) {
    FrontEndImages* images = GetFrontEndImages();
    images->pOutgoingPage = CreateFrontEndSurface(574, 448);
    images->pIncomingPage = CreateFrontEndSurface(574, 448);
    ASSERT_NE(images->pIncomingPage, nullptr);
    Fill(images->pOutgoingPage, 0);
    Fill(images->pIncomingPage, 0);
    SetBlendEnabled(0); // pages for the roll are drawn keyed
    DrawPage(images->pOutgoingPage, 0, 0, "MAIN MENU", 1, "PRESS RETURN TO CHOOSE");
    DrawPage(images->pIncomingPage, 0, 0, "SINGLE RACE", 13, "CHOOSE YOUR CAR");
    SetTransitionDirection(1);
    SetRollFrame(0);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> answers;
    for (int k = 0; k < kRollFrameCount; ++k) {
        answers.push_back(StepScreenTransition(Back()));
        frames.push_back(Grab(Back()));
    }
    EXPECT_EQ(answers, (std::vector<int>{0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 4, 3}));
    Sheet("frontend_roll_forward", frames, 640, 480, 4);
    EXPECT_EQ(Fnv(frames), 137007420u);
}

TEST_F(RollShots, APageDrawnBlendedOnTheBackBuffer) {
    SetRollFrame(0);
    DrawRollFrame(Back());
    SetBlendEnabled(1);
    DrawPage(Back(), 33, 15, "MAIN MENU", 1, "PRESS RETURN TO CHOOSE");
    const std::vector<std::vector<uint8_t>> frames = {Grab(Back())};
    Sheet("frontend_page_blended", frames, 640, 480, 1, 1);
    EXPECT_EQ(Fnv(frames), 2801946083u);
}

} // namespace

// The page roll: the answers and frames of roll steps forward and back, the page surface each frame
// shows, the quadrilateral fill's rules, every frame of the three tables warped into a guard-banded
// screen without a byte outside it, and the roll frames composed from the sample disc's pictures.
#include "game/frontend/pageroll.h"
#include "game/frontend/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/game/frontend/frontend_fixture.h"

namespace {

constexpr uint8_t kOutgoing = 11, kIncoming = 22;

class PageRoll : public FrontEndMachine {
protected:
    // Roll frames of one colour each (150 + k) and two plain page surfaces.
    void PlainRoll() {
        ASSERT_EQ(InitFrontEndLayout(), 1);
        FrontEndImages* images = GetFrontEndImages();
        for (int k = 0; k < kRollFrameCount; ++k) {
            images->apRollFrame[k] = CreateFrontEndSurface(640, 480);
            ASSERT_NE(images->apRollFrame[k], nullptr);
            Fill(images->apRollFrame[k], uint8_t(150 + k));
        }
        images->pOutgoingPage = CreateFrontEndSurface(574, 448);
        images->pIncomingPage = CreateFrontEndSurface(574, 448);
        ASSERT_NE(images->pIncomingPage, nullptr);
        Fill(images->pOutgoingPage, kOutgoing);
        Fill(images->pIncomingPage, kIncoming);
    }
};

TEST_F(PageRoll, StepAnswersFramesAndContentForwardAndBack) {
    PlainRoll();
    struct Step {
        int frame, answer;
        uint8_t shown; // at the middle of the screen: a page, or the roll frame at the edge-on frame 6
    };
    auto roll = [](int frame) { return uint8_t(150 + frame); };
    struct Case {
        const char* what;
        int start, direction;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"forward from 0",
         0,
         1,
         {{1, 0, kOutgoing},
          {2, 0, kOutgoing},
          {3, 0, kOutgoing},
          {4, 0, kOutgoing},
          {5, 0, kOutgoing},
          {6, 2, roll(6)},
          {7, 0, kIncoming},
          {8, 0, kIncoming},
          {9, 0, kIncoming},
          {10, 0, kIncoming},
          {11, 0, kIncoming},
          {12, 0, kIncoming},
          {13, 4, kIncoming},
          {0, 3, kIncoming}}},
        {"back from 0",
         0,
         -1,
         {{13, 0, kOutgoing},
          {12, 0, kOutgoing},
          {11, 0, kOutgoing},
          {10, 0, kOutgoing},
          {9, 0, kOutgoing},
          {8, 0, kOutgoing},
          {7, 0, kOutgoing},
          {6, 2, roll(6)},
          {5, 0, kIncoming},
          {4, 0, kIncoming},
          {3, 0, kIncoming},
          {2, 0, kIncoming},
          {1, 0, kIncoming},
          {0, 3, kIncoming}}},
        // The first roll after a front-end start, which leaves the frame at 5.
        {"forward from 5",
         5,
         1,
         {{6, 2, roll(6)},
          {7, 0, kIncoming},
          {8, 0, kIncoming},
          {9, 0, kIncoming},
          {10, 0, kIncoming},
          {11, 0, kIncoming},
          {12, 0, kIncoming},
          {13, 4, kIncoming},
          {0, 3, kIncoming}}},
        {"back from 5",
         5,
         -1,
         {{4, 0, kIncoming}, {3, 0, kIncoming}, {2, 0, kIncoming}, {1, 0, kIncoming}, {0, 3, kIncoming}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRollFrame(c.start);
        SetTransitionDirection(c.direction);
        for (const Step& s : c.steps) {
            EXPECT_EQ(StepScreenTransition(Back()), s.answer) << "frame " << s.frame;
            EXPECT_EQ(GetRollFrame(), s.frame);
            EXPECT_EQ(int(Pixel(Back(), 320, 240)), int(s.shown)) << "frame " << s.frame;
            // Outside every quadrilateral the roll frame shows.
            EXPECT_EQ(int(Pixel(Back(), 2, 2)), int(roll(s.frame))) << "frame " << s.frame;
        }
    }
}

TEST_F(PageRoll, StateAfterLayoutAndItsSetters) {
    SetRollFrame(9);
    SetTransitionDirection(-1);
    SetRollStripStyle(0);
    SetBlendEnabled(0);
    SetIconMarker(1);
    ASSERT_EQ(InitFrontEndLayout(), 1);
    EXPECT_EQ(GetRollFrame(), 0);
    EXPECT_EQ(GetTransitionDirection(), 1);
    EXPECT_EQ(GetRollStripStyle(), 1);
    EXPECT_EQ(GetBlendEnabled(), 1);
    EXPECT_EQ(GetIconMarker(), 0);
    EXPECT_EQ(GetScreenRect().width, 640);
    EXPECT_EQ(GetSpriteRect().height, 16);
    EXPECT_EQ(GetPictureRect().width, 174);
    EXPECT_EQ(GetPictureRect().height, 108);
    SetRollFrame(14 + 3);
    EXPECT_EQ(GetRollFrame(), 3);
    SetTransitionDirection(-7);
    EXPECT_EQ(GetTransitionDirection(), -1);
}

TEST_F(PageRoll, QuadFillMakesEqualHeightsDistinctAndCutsRowsToTheScreen) {
    ASSERT_EQ(InitFrontEndLayout(), 1);
    struct Case {
        const char* what;
        RollQuad quad;
        int top, bottom, left, right; // the filled block: rows top..bottom-1, columns left..right-1
    };
    const Case cases[] = {
        // Corners 3 and 2 move a row down: row 10 has no width, row 20 takes the moved bottom edge.
        {"rectangle", {{{10, 10}, {10, 20}, {30, 20}, {30, 10}}}, 11, 21, 10, 30},
        // Left x below 1 becomes 0, right x past the screen 639: the span stops short of the last column.
        {"wider than the screen", {{{-20, 100}, {-20, 110}, {700, 110}, {700, 100}}}, 101, 111, 0, 639},
        {"above the screen", {{{100, -10}, {100, 5}, {200, 5}, {200, -10}}}, 0, 6, 100, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PitchedSurface source(640, 480, 650, 2, 4, 0xEE), target(640, 480, 656, 3, 8, 0xA5);
        source.Fill(9);
        target.Fill(0);
        FillQuadSpans(c.quad, source.Record(), target.Record());
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool in = y >= c.top && y < c.bottom && x >= c.left && x < c.right;
                wrong += target.At(x, y) != (in ? 9 : 0);
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(target.GuardIntact());
    }
}

// Every frame of the three tables warped opaque into a 640x480 screen with guard bands: no byte
// outside the screen is written and no source pixel outside the strip is read.
TEST_F(PageRoll, EveryFrameOfEveryTableWarpsInsideTheScreen) {
    struct Table {
        const char* what;
        const RollQuad* quads;
        RollStrip strip;
    };
    const Table tables[] = {{"title", kTitleRoll, kTitleStrip},
                            {"page", kPageRoll, kMiddleBand},
                            {"help", kHelpRoll, kHelpStrip}};
    for (const Table& t : tables) {
        PitchedSurface content(574, 448, 600, 4, 10, 0xEE);
        content.Paint([&](int x, int y) {
            const bool in = y >= t.strip.nTop && y < t.strip.nTop + t.strip.nRows && x >= t.strip.nLeft &&
                            x < t.strip.nLeft + t.strip.nWidth;
            return in ? 1 + (x * 3 + y) % 200 : 0xEE;
        });
        for (int k = 0; k < kRollFrameCount; ++k) {
            SCOPED_TRACE(std::string(t.what) + " frame " + std::to_string(k));
            PitchedSurface target(640, 480, 672, 8, 16, 0xA5);
            target.Fill(0x11);
            WarpStrip(content.Record(), t.strip, t.quads[k], target.Record(), 0);
            EXPECT_TRUE(target.GuardIntact());
            int outside = 0, drawn = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) {
                    outside += target.At(x, y) == 0xEE;
                    drawn += target.At(x, y) != 0x11;
                }
            EXPECT_EQ(outside, 0);
            EXPECT_GT(drawn, 0);
            if (t.quads == kHelpRoll && k == 8) {
                EXPECT_NE(target.At(639, 391), 0x11); // cut at the right edge
            }
        }
    }
    // Rows that start left of the screen but are narrower than it take more source pixels than the
    // strip has: the source start and every step stay inside the strip.
    {
        const RollQuad narrow = {{{-1, 100}, {-1, 110}, {620, 110}, {620, 100}}};
        PitchedSurface content(574, 448, 600, 4, 10, 0xEE), target(640, 480, 672, 8, 16, 0xA5);
        content.Paint([&](int x, int y) {
            return y >= kMiddleBand.nTop && y < kMiddleBand.nTop + kMiddleBand.nRows ? 1 + x % 200 : 0xEE;
        });
        target.Fill(0x11);
        WarpStrip(content.Record(), kMiddleBand, narrow, target.Record(), 0);
        EXPECT_TRUE(target.GuardIntact());
        for (int y = 100; y < 110; ++y) {
            EXPECT_EQ(target.At(0, y), 1) << y;               // the strip's first column
            EXPECT_EQ(target.At(639, y), 1 + 573 % 200) << y; // its last
        }
    }
    // The keyed warp leaves the screen where the strip is 0.
    PitchedSurface empty(574, 448, 580), target(640, 480, 660);
    empty.Fill(0);
    target.Fill(0x11);
    WarpStrip(empty.Record(), kMiddleBand, kPageRoll[3], target.Record(), 1);
    int changed = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) changed += target.At(x, y) != 0x11;
    EXPECT_EQ(changed, 0);
}

// The horizontal extent of a convex quadrilateral on the line through the middle of row y.
bool QuadExtent(const RollQuad& q, int y, double* left, double* right) {
    *left = 1e9;
    *right = -1e9;
    const double line = y;
    for (int i = 0; i < 4; ++i) {
        const RollPoint a = q.aCorner[i], b = q.aCorner[(i + 1) & 3];
        if ((line < a.y && line < b.y) || (line > a.y && line > b.y) || a.y == b.y) continue;
        const double x = a.x + (b.x - a.x) * (line - a.y) / double(b.y - a.y);
        *left = std::min(*left, x);
        *right = std::max(*right, x);
    }
    return *left <= *right;
}

TEST_F(PageRoll, BuiltFramesShowBasePageAndOverlay) {
    LoadPack(0);
    ASSERT_EQ(BuildRollFrames(), 1);
    const FrontEndImages* images = GetFrontEndImages();
    for (int k = 0; k < kRollFrameCount; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const bool pageA = (k / 3) % 2 == 0;
        // The fill's rule: a corner at the height of an earlier one moves a row down.
        RollQuad q = kPageRoll[k];
        for (int j = 1; j < 4; ++j)
            for (int i = 0; i < j; ++i)
                if (q.aCorner[j].y == q.aCorner[i].y) ++q.aCorner[j].y;
        int ymin = 480, ymax = -1;
        for (const RollPoint& p : q.aCorner) {
            ymin = std::min<int>(ymin, p.y);
            ymax = std::max<int>(ymax, p.y);
        }
        const std::vector<uint8_t> frame = Grab(images->apRollFrame[k]);
        int wrong = 0, pageRows = 0, badEdges = 0;
        for (int y = 0; y < 480; ++y) {
            int first = -1, last = -1, pagePixels = 0;
            for (int x = 0; x < 640; ++x) {
                const uint8_t v = frame[size_t(y * 640 + x)];
                const bool border = x == 0 || x == 639 || y == 0 || y == 479;
                bool mark = false;
                for (int i = 0; i <= k; ++i)
                    mark |= x >= kRollMarkX + i * kRollMarkStep &&
                            x < kRollMarkX + i * kRollMarkStep + kRollMarkSize && y >= kRollMarkY &&
                            y < kRollMarkY + kRollMarkSize;
                if (border || mark) {
                    if (v != (border ? kRollBorder : kRollMark))
                        ADD_FAILURE() << "overlay at " << x << "," << y;
                    wrong += v != (border ? kRollBorder : kRollMark);
                    continue;
                }
                const uint8_t page = pageA ? SchemePageAPixel(x, y) : SchemePageBPixel(x, y);
                if (v == page) {
                    if (first < 0) first = x;
                    last = x;
                    ++pagePixels;
                } else if (v != SchemeBasePixel(x, y)) {
                    if (wrong < 5) ADD_FAILURE() << "pixel " << int(v) << " at " << x << "," << y;
                    ++wrong;
                }
            }
            if (!pagePixels) {
                // A row well inside the quadrilateral always has page pixels.
                if (y > ymin + 1 && y < ymax - 1) ++badEdges;
                continue;
            }
            ++pageRows;
            // One run of page pixels, within two pixels of the quadrilateral's edges (cut to the screen).
            const int runFirst = first;
            EXPECT_EQ(pagePixels, last - first + 1) << "row " << y;
            // The edges cross the row between its top and the next row's top.
            double l0, r0, l1, r1;
            if (!QuadExtent(q, y, &l0, &r0) || !QuadExtent(q, y + 1, &l1, &r1)) {
                ++badEdges;
                continue;
            }
            auto near = [](double v, double a, double b) {
                // Columns 0 and 639 are the overlay's border.
                v = std::clamp(v, 1.0, 639.0);
                a = std::clamp(a, 1.0, 639.0);
                b = std::clamp(b, 1.0, 639.0);
                return v >= std::min(a, b) - 1.5 && v <= std::max(a, b) + 1.5;
            };
            const bool off = !near(runFirst, l0, l1) || !near(last + 1, r0, r1);
            if (off)
                ADD_FAILURE() << "row " << y << " run " << runFirst << ".." << last << " quad " << l0 << ".."
                              << r0 << " / " << l1 << ".." << r1;
            badEdges += off;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(badEdges, 0);
        EXPECT_GT(pageRows, 30);
    }
}

TEST_F(PageRoll, BuildingAnswersZeroWithoutAWorkSurface) {
    LoadPack(0);
    std::vector<SurfaceRecord*> filler;
    while (SurfaceRecord* r = CreateFrontEndSurface(1, 1)) filler.push_back(r);
    ASSERT_GT(filler.size(), 0u);
    EXPECT_EQ(BuildRollFrames(), 0);
    for (SurfaceRecord* r : filler) ReleaseSurface(r);
    EXPECT_EQ(BuildRollFrames(), 1);
}

} // namespace

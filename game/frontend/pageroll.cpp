/*
 * Rolls the front end from one page to another by playing prepared frames and warping parts of a
 * flat page picture onto them. InitFrontEndLayout comes first and makes the span tables;
 * BuildRollFrames uses them through FillQuadSpans to merge the scheme's pictures into the frames,
 * then frees them. After that StepScreenTransition moves the shared frame number on by the shared
 * direction, copies that frame to the target and has WarpStrip lay the title, middle band and help
 * line over it. The direction must be set before the first step, as it decides both the next frame
 * and which page is shown.
 */
#include "game/frontend/pageroll.h"

#include <algorithm>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/heap.h"
#include "game/engine/display/surfaces.h"
#include "game/frontend/blend.h"
#include "game/frontend/feimages.h"
#include "game/frontend/fepack.h"
#include "game/frontend/pixels.h"
#include "game/frontend/testing.h"

// The page's middle band and the shape of the page in the roll frames.
const RollQuad kPageRoll[kRollFrameCount] = {
    {{{33, 60}, {33, 420}, {607, 420}, {607, 60}}},    {{{16, 50}, {53, 402}, {589, 402}, {629, 50}}},
    {{{-8, 60}, {71, 381}, {573, 381}, {650, 60}}},    {{{-37, 86}, {80, 350}, {575, 350}, {667, 86}}},
    {{{-44, 139}, {90, 308}, {555, 308}, {689, 139}}}, {{{-42, 206}, {93, 270}, {548, 270}, {691, 206}}},
    {{{81, 230}, {-41, 264}, {690, 264}, {567, 230}}}, {{{98, 179}, {-48, 318}, {692, 318}, {543, 179}}},
    {{{86, 142}, {-44, 373}, {680, 373}, {553, 142}}}, {{{73, 116}, {-19, 408}, {659, 408}, {561, 116}}},
    {{{71, 93}, {-11, 423}, {649, 423}, {565, 93}}},   {{{52, 76}, {4, 427}, {630, 427}, {586, 76}}},
    {{{40, 66}, {19, 424}, {617, 424}, {598, 66}}},    {{{36, 59}, {25, 421}, {612, 421}, {604, 59}}},
};

const RollQuad kTitleRoll[kRollFrameCount] = {
    {{{49, 14}, {49, 54}, {599, 54}, {599, 14}}},       {{{32, 8}, {35, 48}, {613, 48}, {616, 8}}},
    {{{12, 19}, {20, 58}, {628, 59}, {636, 19}}},       {{{-8, 49}, {4, 89}, {644, 89}, {656, 49}}},
    {{{-24, 113}, {-8, 140}, {656, 140}, {672, 113}}},  {{{-32, 202}, {-15, 212}, {663, 212}, {680, 202}}},
    {{{104, 210}, {100, 211}, {547, 211}, {544, 210}}}, {{{102, 169}, {95, 178}, {552, 178}, {545, 169}}},
    {{{95, 125}, {89, 141}, {559, 141}, {552, 125}}},   {{{86, 87}, {81, 109}, {567, 109}, {561, 87}}},
    {{{76, 71}, {72, 99}, {576, 99}, {572, 71}}},       {{{66, 42}, {63, 74}, {585, 74}, {582, 42}}},
    {{{57, 24}, {56, 61}, {592, 61}, {591, 24}}},       {{{51, 17}, {51, 56}, {597, 56}, {597, 16}}},
};

// Frame 0 squeezes the 13-row help strip into 12 rows (441 to 453), so the last strip row, 438, is
// not drawn there; the width of 534 is kept.
const RollQuad kHelpRoll[kRollFrameCount] = {
    {{{57, 441}, {57, 453}, {591, 453}, {591, 441}}},   {{{70, 426}, {71, 437}, {577, 437}, {578, 426}}},
    {{{83, 397}, {85, 406}, {563, 406}, {565, 397}}},   {{{94, 365}, {96, 371}, {552, 371}, {553, 365}}},
    {{{103, 323}, {104, 327}, {543, 327}, {545, 323}}}, {{{108, 281}, {109, 282}, {538, 282}, {540, 281}}},
    {{{-12, 243}, {-15, 244}, {663, 244}, {660, 243}}}, {{{-6, 319}, {-11, 323}, {659, 323}, {654, 319}}},
    {{{4, 384}, {0, 392}, {648, 392}, {644, 384}}},     {{{17, 423}, {14, 434}, {634, 434}, {631, 423}}},
    {{{31, 437}, {28, 449}, {620, 449}, {617, 437}}},   {{{41, 447}, {40, 458}, {608, 458}, {607, 447}}},
    {{{50, 443}, {49, 455}, {599, 455}, {598, 443}}},   {{{55, 441}, {55, 453}, {593, 453}, {593, 441}}},
};

const RollStrip kTitleStrip = {0, 40, 16, 550};
// Page rows 40-45 and 407-425 belong to no strip, so anything drawn there is missing while the
// page rolls.
const RollStrip kMiddleBand = {46, 361, 0, 574};
const RollStrip kHelpStrip = {426, 13, 24, 534};

namespace {

constexpr int32_t kScreenWidth = 640, kScreenHeight = 480;
constexpr Rect16 kScreenRect = {0, 0, kScreenWidth, kScreenHeight};
constexpr Rect16 kSpriteRect = {0, 0, 16, 16};
constexpr Rect16 kPictureRect = {0, 0, 174, 108};

// Where the roll stands: from the front end's layout and each reset of the roll.
struct RollMotion {
    int32_t nFrame = 0;
    int32_t nDirection = 1;
    // Applies to the middle band alone; the title and help strips are warped keyed whatever this
    // says.
    int32_t bStripKeyed = 1;
};
// The quad's spans, in the game heap from their allocation to their release.
struct RollSpans {
    int32_t* pSpanLeft = nullptr; // 16.16 x of each screen row
    int32_t* pSpanRight = nullptr;
    int32_t nSpanTop = 0, nSpanBottom = 0; // rows with spans: nSpanTop <= y < nSpanBottom
};

RollMotion sRoll;
RollSpans sSpans;

int32_t AllocSpans() {
    // A table that already exists is kept, so repeated calls do not leak. If just one allocation
    // succeeds the answer is 0 and that table stays until FreeSpans.
    if (!sSpans.pSpanLeft) sSpans.pSpanLeft = static_cast<int32_t*>(AllocMemory(kSpanRows * sizeof(int32_t)));
    if (!sSpans.pSpanRight)
        sSpans.pSpanRight = static_cast<int32_t*>(AllocMemory(kSpanRows * sizeof(int32_t)));
    return sSpans.pSpanLeft && sSpans.pSpanRight;
}

void FreeSpans() {
    if (sSpans.pSpanLeft) FreeMemory(sSpans.pSpanLeft);
    if (sSpans.pSpanRight) FreeMemory(sSpans.pSpanRight);
    // Clearing the pointers lets a later call find nothing to free and AllocSpans make new tables.
    sSpans = RollSpans{};
}

// Follows one chain of edges downwards from corner from to corner to, writing each row's x.
void TraceChain(const int32_t* x, const int32_t* y, int32_t from, int32_t to, int32_t step, int32_t* span) {
    // Corner numbers wrap at four, so step 1 walks the corners forward and step 3 walks them
    // backward.
    for (int32_t p = from; p != to; p = (p + step) & 3) {
        const int32_t q = (p + step) & 3;
        const int32_t rows = y[q] - y[p];
        // An edge that does not go down covers no rows, and its height would be a zero or negative
        // divisor below.
        if (rows <= 0) continue;
        int32_t value = x[p] * 65536;
        // For the left edge of kPageRoll[1], x goes from 16 to 53 over 352 rows: delta is 37 *
        // 65536 / 352 = 6888, and the last row, 401, comes out at x 52.
        const int32_t delta = (x[q] - x[p]) * 65536 / rows;
        // Row y[q] is left to the next edge, so the chain writes a row once. Rows off the screen
        // still advance value, which keeps the visible part of the edge in place.
        for (int32_t row = y[p]; row < y[q]; ++row, value += delta)
            if (row >= 0 && row < kSpanRows) span[row] = value;
    }
}

// On the clean-up stack above the display: what the front end's graphics hold in the heap is freed
// and the pictures forgotten, as the display releases every surface next.
int32_t ForgetFrontEndGraphics() {
    // This must run while the heap still exists. ResetFrontEndImages comes last, so the records
    // are forgotten once the blocks are gone.
    CloseFrontEndPack();
    FreeBlendTable();
    FreeSpans();
    ResetFrontEndImages();
    return 1;
}

SurfaceRecord* PageFor(int32_t frame) {
    const FrontEndImages* images = GetFrontEndImages();
    // Three frames use one page picture and the next three the other: 0-2 A, 3-5 B, 6-8 A, 9-11 B,
    // 12-13 A.
    return (frame / 3) % 2 == 0 ? images->pPageA : images->pPageB;
}

} // namespace

int32_t InitFrontEndLayout() {
    SetBlendEnabled(1);
    SetIconMarker(0);
    sRoll = RollMotion{};
    // Pushed before the tables are made, so a start that fails at AllocSpans still has its
    // clean-up in place.
    PushCleanup(ForgetFrontEndGraphics);
    return AllocSpans();
}

Rect16 GetScreenRect() {
    return kScreenRect;
}

Rect16 GetSpriteRect() {
    return kSpriteRect;
}

Rect16 GetPictureRect() {
    return kPictureRect;
}

void FillQuadSpans(const RollQuad& quad, SurfaceRecord* source, SurfaceRecord* target) {
    // Without tables nothing is drawn. That is the case after BuildRollFrames until AllocSpans
    // runs again.
    if (!sSpans.pSpanLeft || !sSpans.pSpanRight) return;
    int32_t x[4], y[4];
    for (int32_t i = 0; i < 4; ++i) {
        x[i] = quad.aCorner[i].x;
        y[i] = quad.aCorner[i].y;
    }
    // Corners at one height are made distinct, the later one moved down a row.
    for (int32_t j = 1; j < 4; ++j)
        for (bool moved = true; moved;) {
            // Scans again after each move, since the new height may meet another earlier corner.
            // kPageRoll[1] has heights 50, 402, 402, 50 and ends with 50, 402, 403, 51.
            moved = false;
            for (int32_t i = 0; i < j; ++i)
                if (y[i] == y[j]) {
                    ++y[j];
                    moved = true;
                }
        }
    // The heights now differ, so top and bottom are two different corners and both chains have an
    // end to reach.
    int32_t top = 0, bottom = 0, leftmost = 0;
    for (int32_t i = 1; i < 4; ++i) {
        if (y[i] < y[top]) top = i;
        if (y[i] > y[bottom]) bottom = i;
        if (x[i] < x[leftmost]) leftmost = i;
    }
    // The chain through the leftmost corner gives the left x; at a shared end the first corners decide.
    bool forwardIsLeft;
    auto onForward = [&](int32_t k) {
        for (int32_t p = (top + 1) & 3; p != bottom; p = (p + 1) & 3)
            if (p == k) return true;
        return false;
    };
    auto onBackward = [&](int32_t k) {
        for (int32_t p = (top + 3) & 3; p != bottom; p = (p + 3) & 3)
            if (p == k) return true;
        return false;
    };
    // In kPageRoll[6] the top is corner 0 and the leftmost is corner 1, so the forward chain is
    // the left side. In kPageRoll[1] the leftmost corner is the top itself, and the neighbours' x
    // decides: 53 against 629, forward again.
    if (onForward(leftmost))
        forwardIsLeft = true;
    else if (onBackward(leftmost))
        forwardIsLeft = false;
    else
        forwardIsLeft = x[(top + 1) & 3] <= x[(top + 3) & 3];
    TraceChain(x, y, top, bottom, 1, forwardIsLeft ? sSpans.pSpanLeft : sSpans.pSpanRight);
    TraceChain(x, y, top, bottom, 3, forwardIsLeft ? sSpans.pSpanRight : sSpans.pSpanLeft);
    // TraceChain wrote no rows outside the tables, so the range is cut to match before it is used
    // as an index.
    sSpans.nSpanTop = std::max(y[top], 0);
    sSpans.nSpanBottom = std::min(y[bottom], kSpanRows);

    LockedPixels s, t;
    if (!LockPixelPair(source, &s, target, &t)) return;
    const int32_t width = std::min(t.nWidth, kScreenWidth);
    for (int32_t row = sSpans.nSpanTop; row < sSpans.nSpanBottom && row < t.nHeight; ++row) {
        int32_t left = sSpans.pSpanLeft[row] >> 16, right = sSpans.pSpanRight[row] >> 16;
        if (left < 1) left = 0;
        if (right >= width) right = width - 1;
        const int32_t length = right - left;
        // The right column is exclusive, and a row where the two sides meet or cross has no pixels
        // to copy.
        if (length <= 0 || length >= width || row >= s.nHeight) continue;
        // Pixels are read at the same column they are written to, so the source's width limits the
        // span as well.
        const int32_t end = std::min(right, s.nWidth);
        const uint8_t* from = PixelRow(s, row);
        uint8_t* to = PixelRow(t, row);
        for (int32_t c = left; c < end; ++c) to[c] = from[c];
    }
    UnlockPixels(target, t);
    UnlockPixels(source, s);
}

void WarpStrip(SurfaceRecord* source, const RollStrip& strip, const RollQuad& quad, SurfaceRecord* target,
               int32_t keyed) {
    const int32_t x0 = quad.aCorner[0].x, y0 = quad.aCorner[0].y, x1 = quad.aCorner[1].x;
    const int32_t y1 = quad.aCorner[1].y, x2 = quad.aCorner[2].x, x3 = quad.aCorner[3].x;
    // The left edge's height gives the number of rows. With corner 1 above corner 0 the strip is
    // drawn upwards, and a flat quad draws nothing.
    const int32_t n = y1 > y0 ? y1 - y0 : y0 - y1;
    if (n == 0 || strip.nWidth <= 0 || strip.nRows <= 0) return;
    LockedPixels s, t;
    if (!LockPixelPair(source, &s, target, &t)) return;
    // Every destination row is cut to the screen and every source pixel to the strip.
    const int32_t screen = std::min(t.nWidth, kScreenWidth);
    const int32_t stripWidth = std::min(strip.nWidth, s.nWidth - strip.nLeft);
    // Source rows per target row in 16.16. kTitleRoll[5] has 10 rows for the 40 of the strip, so
    // the step is 4.0 and each fourth source row is shown.
    const int32_t rowStep = strip.nRows * 65536 / n;
    int32_t sourceRow = strip.nTop * 65536;
    for (int32_t r = 0; r < n; ++r, sourceRow += rowStep) {
        const int32_t dy = y1 > y0 ? y0 + r : y0 - r;
        const int32_t sy = sourceRow >> 16;
        // The loop header still advances sourceRow for a skipped row, so the rest of the strip
        // stays aligned. The stripWidth test also keeps the upper bound of the clamp below from
        // going negative.
        if (dy < 0 || dy >= t.nHeight || sy >= s.nHeight || stripWidth <= 0) continue;
        // Left edge and width are both interpolated from the quad's top side to its bottom side.
        // kPageRoll[5] starts at left -42 with width 733 and narrows towards 455.
        const int32_t left = x0 + (x1 - x0) * r / n;
        const int32_t width = (x3 - x0) + ((x2 - x1) - (x3 - x0)) * r / n;
        if (width <= 0) continue;
        const uint8_t* from = PixelRow(s, sy) + strip.nLeft;
        uint8_t* to = PixelRow(t, dy);
        int32_t start = 0, step = 0, dx = 0, count = 0;
        if (left < 0) {
            // The whole screen row from the middle of the source row.
            const int32_t used = strip.nWidth * 640 / width;
            // For that first row of kPageRoll[5], used is 574 * 640 / 733 = 501 and start is (574
            // - 501) / 2 = 36.
            start = std::clamp((strip.nWidth - used) / 2, 0, stripWidth - 1);
            // 102 is 65536 / 640 rounded down, so 640 pixels cross slightly less than used
            // columns: with 501 the last pixel reads column 36 + 498 = 534.
            step = used * 102;
            dx = 0;
            count = screen;
        } else {
            step = strip.nWidth * 65536 / width;
            dx = left;
            // A left edge beyond the screen makes count negative, and the pixel loop does not run.
            count = std::min(width, screen - left);
        }
        int32_t position = 0;
        for (int32_t i = 0; i < count; ++i, position += step) {
            const int32_t sx = std::min(start + (position >> 16), stripWidth - 1);
            const uint8_t v = from[sx];
            if (!keyed || v) to[dx + i] = v;
        }
    }
    UnlockPixels(target, t);
    UnlockPixels(source, s);
}

int32_t BuildRollFrames() {
    if (!AllocSpans()) return 0;
    SurfaceRecord* work = CreateFrontEndSurface(kScreenWidth, kScreenHeight);
    if (!work) return 0;
    FrontEndImages* images = GetFrontEndImages();
    for (int32_t k = 0; k < kRollFrameCount; ++k) {
        // Order matters: the base covers what the previous frame left on work, the page picture
        // fills the quad, and the overlay goes on top with its zero pixels transparent.
        CopyPixels(images->pBase, kScreenRect, work, 0, 0, 0);
        FillQuadSpans(kPageRoll[k], PageFor(k), work);
        CopyPixels(images->apRollFrame[k], kScreenRect, work, 0, 0, 1);
        // The finished frame replaces its overlay, so a build for another scheme needs the
        // overlays loaded again; these now contain the old background.
        CopyPixels(work, kScreenRect, images->apRollFrame[k], 0, 0, 0);
    }
    const int32_t released = ReleaseSurface(work);
    FreeSpans();
    return released ? 1 : 0;
}

SurfaceRecord* GetRollContent(int32_t frame) {
    const FrontEndImages* images = GetFrontEndImages();
    // Forward, frames 1-5 show the old page, then the new one to 13 and round to 0. Backward the
    // roll starts at 13, so frames 13 down to 6 show the old page and 5 down to 0 the new.
    const bool outgoing = sRoll.nDirection >= 0 ? frame >= 1 && frame <= 5 : frame >= 6;
    return outgoing ? images->pOutgoingPage : images->pIncomingPage;
}

int32_t StepScreenTransition(SurfaceRecord* target) {
    // Adding 13 rather than subtracting 1 keeps the remainder from going negative: frame 0 steps
    // back to 13.
    const int32_t frame = sRoll.nDirection >= 0 ? (sRoll.nFrame + 1) % kRollFrameCount
                                                : (sRoll.nFrame + kRollFrameCount - 1) % kRollFrameCount;
    // Stored before drawing, because DrawRollFrame takes its frame from sRoll.
    sRoll.nFrame = frame;
    SurfaceRecord* content = GetRollContent(frame);
    DrawRollFrame(target);
    // The middle frame is shown without strips, between the old page and the new.
    if (frame != kRollMiddleFrame) {
        WarpStrip(content, kTitleStrip, kTitleRoll[frame], target, 1);
        WarpStrip(content, kMiddleBand, kPageRoll[frame], target, sRoll.bStripKeyed);
        WarpStrip(content, kHelpStrip, kHelpRoll[frame], target, 1);
    }
    if (frame == 0) return ROLL_OVER;
    // Going back, frame 13 is the first step of the roll, hence the test of the direction.
    if (frame == kRollFrameCount - 1 && sRoll.nDirection >= 0) return ROLL_LAST;
    if (frame == kRollMiddleFrame) return ROLL_MIDDLE;
    return ROLL_GOING;
}

void DrawRollFrame(SurfaceRecord* target) {
    CopyPixels(GetFrontEndImages()->apRollFrame[sRoll.nFrame], kScreenRect, target, 0, 0, 0);
}

void DrawBackdrop(SurfaceRecord* target) {
    CopyPixels(GetFrontEndImages()->pBase, kScreenRect, target, 0, 0, 0);
}

void SetTransitionDirection(int32_t direction) {
    // Zero counts as forward.
    sRoll.nDirection = direction < 0 ? -1 : 1;
}

int32_t GetTransitionDirection() {
    return sRoll.nDirection;
}

void SetRollFrame(int32_t frame) {
    // The second remainder brings negative input into range: -1 becomes 13.
    sRoll.nFrame = ((frame % kRollFrameCount) + kRollFrameCount) % kRollFrameCount;
}

int32_t GetRollFrame() {
    return sRoll.nFrame;
}

void SetRollStripStyle(int32_t keyed) {
    sRoll.bStripKeyed = keyed ? 1 : 0;
}

int32_t GetRollStripStyle() {
    return sRoll.bStripKeyed;
}

void ResetPageRoll() {
    FreeSpans();
    sRoll = RollMotion{};
}

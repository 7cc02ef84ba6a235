// The page roll: fourteen frames in which the current page tilts away and the next swings in. The
// frames are composed once per front-end start from the scheme's base and page pictures and the
// roll overlays; each step copies one frame and warps three strips of the page being shown (title,
// middle band, help line) into that frame's quadrilaterals.
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"

struct RollPoint {
    int16_t x, y;
};
// Corner 0 top-left, 1 bottom-left, 2 bottom-right, 3 top-right of the page as seen.
struct RollQuad {
    RollPoint aCorner[4];
};

constexpr int32_t kRollFrameCount = 14;
constexpr int32_t kRollMiddleFrame = 6;
constexpr int32_t kSpanRows = 480;

extern const RollQuad kPageRoll[kRollFrameCount];
extern const RollQuad kTitleRoll[kRollFrameCount];
extern const RollQuad kHelpRoll[kRollFrameCount];

// A strip of the page surface: its first row, row count, first column and width.
struct RollStrip {
    int32_t nTop, nRows, nLeft, nWidth;
};
extern const RollStrip kTitleStrip; // rows 0-39, columns 16..565
extern const RollStrip kMiddleBand; // rows 46-406, columns 0..573
extern const RollStrip kHelpStrip;  // rows 426-438, columns 24..557

enum RollAnswer : int32_t { ROLL_GOING = 0, ROLL_MIDDLE = 2, ROLL_OVER = 3, ROLL_LAST = 4 };

// At every front-end start, before the pictures are read: rectangles, blending on, marker off, frame
// 0, forward, strip style 1, and the two span tables. 0 when the span tables cannot be made. The
// first call pushes a clean-up that frees the graphics' heap blocks and forgets their pictures.
int32_t InitFrontEndLayout();
// The full-screen rectangle and the two picture rectangles the start sets.
Rect16 GetScreenRect();
Rect16 GetSpriteRect();
Rect16 GetPictureRect();

// Fills the quadrilateral on target with the source picture's pixels at the same places.
void FillQuadSpans(const RollQuad& quad, SurfaceRecord* source, SurfaceRecord* target);
// The span of row y after FillQuadSpans, 1 when the row had one.
// One strip of source warped into a quadrilateral of target; keyed leaves the target where it is 0.
void WarpStrip(SurfaceRecord* source, const RollStrip& strip, const RollQuad& quad, SurfaceRecord* target,
               int32_t keyed);
// Composes the fourteen roll frames from the scheme pictures; 0 when the work surface cannot be made
// or released.
int32_t BuildRollFrames();
// One step of the roll drawn on target: ROLL_MIDDLE at frame 6, ROLL_OVER back at frame 0, ROLL_LAST at
// frame 13 going forward, else ROLL_GOING.
int32_t StepScreenTransition(SurfaceRecord* target);
// The page surface a frame shows while rolling in the current direction.
SurfaceRecord* GetRollContent(int32_t frame);
void DrawRollFrame(SurfaceRecord* target);
void DrawBackdrop(SurfaceRecord* target);

void SetTransitionDirection(int32_t direction); // 1 forward, -1 back
int32_t GetTransitionDirection();
void SetRollFrame(int32_t frame);
int32_t GetRollFrame();
int32_t GetRollStripStyle();

// Frees the span tables and puts the roll state back (ForgetFrontEndHeap).
void ResetPageRoll();

// 2D overlay queues: sprites, filled rectangles and screen lines queued during a frame and drawn over
// the whole screen by the overlay pass, each queue emptied as it is drawn.
// Least form: the queues are not kept yet; the drawing operations draw nothing.
#pragma once
#include <cstdint>

struct Rect16;

// A rectangle of one colour (red, green, blue, alpha); subdivide splits it into 4 x 4 cells.
void QueueFilledRect(const Rect16* rect, const uint8_t rgba[4], int32_t subdivide);

void DrawFarSprites();
void DrawFilledRects();
void DrawScreenLines();
void DrawNearSprites(); // and the top list

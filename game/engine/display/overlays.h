// 2D overlay queues: sprites, filled rectangles and screen lines queued during a frame and drawn over
// the whole screen by the overlay pass, each queue emptied as it is drawn.
// Least form: the queues are not kept yet; the drawing operations draw nothing.
#pragma once

void DrawFarSprites();
void DrawFilledRects();
void DrawScreenLines();
void DrawNearSprites(); // and the top list

// 2D overlay queues: sprites, filled rectangles and screen lines queued during a frame and drawn over
// the whole screen by the overlay pass, each queue emptied as it is drawn.
// Least form: the queues are not kept yet; queueing and drawing do nothing.
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"

struct TextureEntry;

// rgba: four bytes red, green, blue, alpha. Screen points a, b, c, from, to: two 16.16 values.
void InitOverlayQueues();
void QueueSprite(const Rect16* texelRect, const Rect16* screenRect, TextureEntry* texture, int32_t queue,
                 int32_t layer);
void QueueSpriteRgba(const Rect16* texelRect, const Rect16* screenRect, TextureEntry* texture,
                     const uint8_t* rgba, int32_t queue);
void QueueTopSprite(const Rect16* texelRect, const Rect16* screenRect, TextureEntry* texture,
                    const uint8_t* rgba, int32_t skip);
void InitFilledRects();
void QueueFilledRect(const Rect16* rect, const uint8_t* rgba, int32_t subdivide);
void QueueScreenTriangle(const int32_t* a, const int32_t* b, const int32_t* c, const uint8_t* rgba);
void InitScreenLines();
void QueueScreenLine(const int32_t* from, const int32_t* to, const uint8_t* rgba);

void DrawFarSprites();
void DrawFilledRects();
void DrawScreenLines();
void DrawNearSprites(); // and the top list

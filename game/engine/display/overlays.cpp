#include "game/engine/display/overlays.h"

// Nothing is kept yet, so every queue is empty when drawn.
void InitOverlayQueues() {}
void QueueSprite(const Rect16*, const Rect16*, TextureEntry*, int32_t, int32_t) {}
void QueueSpriteRgba(const Rect16*, const Rect16*, TextureEntry*, const uint8_t*, int32_t) {}
void QueueTopSprite(const Rect16*, const Rect16*, TextureEntry*, const uint8_t*, int32_t) {}
void InitFilledRects() {}
void QueueFilledRect(const Rect16*, const uint8_t*, int32_t) {}
void QueueScreenTriangle(const int32_t*, const int32_t*, const int32_t*, const uint8_t*) {}
void InitScreenLines() {}
void QueueScreenLine(const int32_t*, const int32_t*, const uint8_t*) {}

void DrawFarSprites() {}
void DrawFilledRects() {}
void DrawScreenLines() {}
void DrawNearSprites() {}

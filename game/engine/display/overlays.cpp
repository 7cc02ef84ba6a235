#include "game/engine/display/overlays.h"

// Nothing can be queued yet, so every queue is empty when drawn.
void DrawFarSprites() {}
void DrawFilledRects() {}
void DrawScreenLines() {}
void DrawNearSprites() {}

void QueueFilledRect(const Rect16*, const uint8_t*, int32_t) {}

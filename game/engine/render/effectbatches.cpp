#include "game/engine/render/effectbatches.h"

// Nothing can be queued yet, so every batch is empty when drawn.
void DrawBillboards(SceneNode*) {}
void DrawEffectQuads() {}
void DrawTriangleBatches() {}

void InitEffectQuadTexture(int32_t) {}
void InitTriangleBatches() {}
void InitBillboards() {}

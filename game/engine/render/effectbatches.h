// Effect batches: billboards, effect quads and coloured and node triangles queued by the race
// presentation and drawn and emptied by the scene drawing once per view.
// Least form: nothing is queued yet; the drawing operations draw nothing.
#pragma once
#include <cstdint>

struct SceneNode;

void DrawBillboards(SceneNode* camera);
void DrawEffectQuads();
void DrawTriangleBatches();

// The race's batches: the effect-quad texture (additive when the device blends ONE / INVSRCCOLOR),
// the triangle batches and the billboards.
void InitEffectQuadTexture(int32_t additive);
void InitTriangleBatches();
void InitBillboards();

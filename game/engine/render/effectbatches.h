// Effect batches: billboards, effect quads and coloured and node triangles queued by the race
// presentation and drawn and emptied by the scene drawing once per view.
// Least form: nothing is queued yet; the drawing operations draw nothing.
#pragma once

struct SceneNode;

void DrawBillboards(SceneNode* camera);
void DrawEffectQuads();
void DrawTriangleBatches();

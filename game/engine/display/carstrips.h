// Car texture strips: the race numbers and name strips painted into each car's textures.
#pragma once
#include <cstdint>

struct SceneNode;
struct SurfaceRecord;

void ClearCarStrips();
// The car's race-number textures exchanged for set's pictures of the two numbers.
void SwapCarTextureSet(SceneNode* car, int32_t set, int32_t first, int32_t second);
// The name strip copied into the car's strip textures; count says how the strip is kept.
void CopyCarNameStrip(int32_t car, SceneNode* model, SurfaceRecord* strip, int32_t count);

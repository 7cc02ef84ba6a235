#include "game/engine/display/carstrips.h"

// Not built yet: the cars keep the textures their models bring; no number or name is painted.
void ClearCarStrips() {}
void SwapCarTextureSet(SceneNode*, int32_t, int32_t, int32_t) {}
void CopyCarNameStrip(int32_t, SceneNode*, SurfaceRecord*, int32_t) {}

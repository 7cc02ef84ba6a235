#include "game/engine/render3d.h"

namespace {
Render3DState gRender3DState;
} // namespace

Render3DState* gpRender3DState = &gRender3DState;

void SetDeviceViewTransform(const float* m) {
    // The device's SetTransform (D3DTRANSFORMSTATE_VIEW) goes here once the Direct3D interfaces exist;
    // until then no device is ever made, so there is nothing to tell.
    if (!gpRender3DState->pDevice2 || !m) return;
}

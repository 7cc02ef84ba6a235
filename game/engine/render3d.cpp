/*
 * Owns the single render state record behind gpRender3DState and copies a caller's 16 floats into
 * a D3DMATRIX for the device.
 */
#include "game/engine/render3d.h"

#include <cstring>

namespace {
Render3DState gRender3DState;
} // namespace

Render3DState* gpRender3DState = &gRender3DState;

void SetDeviceViewTransform(const float* m) {
    if (!gpRender3DState->pDevice2 || !m) return;
    D3DMATRIX view;
    std::memcpy(view.m, m, sizeof view.m);
    gpRender3DState->pDevice2->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
}

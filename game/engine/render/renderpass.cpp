/*
 * Turns a pass number into texture-blend, alpha-blend and colour-key states on the Direct3D
 * device. SetRenderPass first records the number, which others read through gRenderPass, then
 * picks the states from the device's abilities and the render mode. ResetRenderPass clears just
 * the record, so the device keeps its states until the next SetRenderPass.
 */
#include "game/engine/render/renderpass.h"

#include "game/engine/core/cmdline.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/render/render3d.h"

namespace {

// The pass last set, for the program's life.
struct RenderPassState {
    int32_t pass = 0;
};
RenderPassState sPass;

void State(D3DRENDERSTATETYPE state, DWORD value) {
    gpRender3DState->pDevice2->SetRenderState(state, value);
}

} // namespace
constinit const int32_t& gRenderPass = sPass.pass;

void ResetRenderPass() {
    sPass = RenderPassState{};
}

int32_t SetRenderPass(uint32_t pass) {
    sPass.pass = int32_t(pass);
    if (pass > kRenderPassAdditive) return 0;
    // Without a device the pass still counts as set: it is recorded and 1 comes back.
    if (!gpRender3DState || !gpRender3DState->pDevice2) return 1;
    const int32_t mode = GetRenderMode();
    switch (pass) {
    case kRenderPassOpaque:
        State(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
        State(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        if (CanColourKeyTexture()) State(D3DRENDERSTATE_COLORKEYENABLE, FALSE);
        break;
    case kRenderPassColourKeyed:
        if (CanColourKeyTexture()) {
            State(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
            State(D3DRENDERSTATE_ALPHABLENDENABLE, (mode == 2 || mode == 3) ? TRUE : FALSE);
            State(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
        } else {
            // Without colour keying the cut-out comes from texture alpha: alpha 0 leaves the
            // background, full alpha replaces it.
            State(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATEALPHA);
            State(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
            State(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
            State(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        }
        break;
    case kRenderPassTranslucent:
        if (CanBlendSrcAlphaInvSrcAlpha()) {
            State(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATEALPHA);
            State(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
            State(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
            State(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        }
        break;
    default:
        // The recursive call also overwrites the record, so gRenderPass then reads 2, not 3.
        if (!CanBlendOneInvSrcColor()) return SetRenderPass(kRenderPassTranslucent);
        State(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATEALPHA);
        State(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        State(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        // Source 0.5 over 0.5 gives 1.0 in mode 4, but 0.5 + 0.5 x (1 - 0.5) = 0.75 otherwise.
        State(D3DRENDERSTATE_DESTBLEND, mode == 4 ? D3DBLEND_ONE : D3DBLEND_INVSRCCOLOR);
        break;
    }
    return 1;
}

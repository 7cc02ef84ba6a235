/*
 * Draws one view of the 3D scene at a time, clears the screen or its Z buffer, and lays the 2D
 * overlays on top. RenderView sets up shared renderer state in order: node marks, camera, viewport
 * and visible grid cells all come before DrawScene. The viewport stays as the last call left it,
 * so the clears and the overlay pass set their own. Without a device, views and clears do nothing
 * and still return 1.
 */
#include "game/engine/render/frame.h"

#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/display/overlays.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenedraw.h"
#include "game/engine/render/vertexpipe.h"
#include "game/engine/render/visgrid.h"

namespace {

constexpr D3DMATRIX kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

int32_t HaveDevice() {
    return gpRender3DState && gpRender3DState->pDevice2 && gpRender3DState->pViewport &&
           gpRender3DState->pViewport2;
}

D3DRECT WholeScreen() {
    // Without display state the rectangle stays empty; a 640 by 480 screen gives 0, 0, 640, 480.
    D3DRECT rect{0, 0, 0, 0};
    if (gpDisplayState) {
        rect.x2 = gpDisplayState->nWidth;
        rect.y2 = gpDisplayState->nHeight;
    }
    return rect;
}

} // namespace

int32_t RenderView(SceneNode* camera, ViewRecord* view, SceneNode* root, int32_t viewIndex, int32_t) {
    if (!HaveDevice() || !camera || !view) return 1;
    for (SceneNode* n = camera; n; n = n->pParent) n->bCameraPath = 1;
    MarkVisibleNodes(root, viewIndex, 1);
    SetViewFromCamera(camera);
    gpRender3DState->pViewport2->SetViewport(&view->Viewport);
    SetScreenMapping(*view);
    if (gTrackGrid.build.bBuilt) {
        // The previous view's cells go first, so the set holds this view alone.
        ClearVisibleCells();
        FindVisibleCells(camera, view);
    }
    const FrameHooks* hooks = GetFrameHooks();
    if (hooks) hooks->PrepareViewportScene(camera, view, viewIndex);
    // Marking runs again after the hook, so what the hook changed counts for the matrices and the
    // draw.
    MarkVisibleNodes(root, viewIndex, 0);
    UpdateWorldMatrices(root);
    if (hooks) hooks->QueueViewportEffects(camera, view, viewIndex);
    DrawScene(camera, view, viewIndex);
    return 1;
}

int32_t ClearScreen3D() {
    if (!HaveDevice()) return 1;
    gpRender3DState->pViewport->SetViewport(&gpRender3DState->FullViewport);
    D3DRECT rect = WholeScreen();
    gpRender3DState->pViewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    return 1;
}

int32_t ClearZBuffer3D() {
    if (HasZBufferlessHsr() == 1 || !HaveDevice()) return 1;
    D3DRECT rect = WholeScreen();
    D3DVIEWPORT desc;
    FillViewportDesc(&desc, 0, 0, uint32_t(rect.x2), uint32_t(rect.y2));
    gpRender3DState->pViewport->SetViewport(&desc);
    gpRender3DState->pViewport->Clear(1, &rect, D3DCLEAR_ZBUFFER);
    return 1;
}

int32_t DrawOverlayPass() {
    if (HaveDevice()) {
        // A local copy, because SetTransform takes a pointer to non-const data.
        D3DMATRIX identity = kIdentity;
        gpRender3DState->pDevice2->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
    }
    float identity[16];
    SetIdentityFloat(identity);
    LoadWorldTransform(identity);
    if (HaveDevice()) gpRender3DState->pViewport2->SetViewport(&gpRender3DState->FullViewport);
    DrawFarSprites();
    DrawFilledRects();
    DrawScreenLines();
    DrawNearSprites();
    return 1;
}

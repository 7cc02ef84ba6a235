/*
 * Draws one view of the scene in a fixed order: sky, far objects, ground of the visible cells,
 * effects, the cells' static meshes and nodes, then billboards, triangle batches, lines and, if
 * asked, the cockpit. Without a track grid it draws static meshes and nodes straight from their
 * tables and stops there. DrawNode and DrawNodeList walk subtrees using the view masks, so the
 * scene's marking pass must have run before. The helpers share device state and the loaded world
 * transform, so their order matters. In render modes 2 and 3 some static meshes wait in two lists
 * until the cells are done.
 */
#include "game/engine/render/scenedraw.h"

#include "game/engine/core/cmdline.h"
#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/render/effectbatches.h"
#include "game/engine/render/framehooks.h"
#include "game/engine/render/lights.h"
#include "game/engine/render/lines3d.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/kd3d.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/renderpass.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/vertexpipe.h"
#include "game/engine/render/visgrid.h"

namespace {

// The module's record; what others read is its shared part, in the header.
struct SceneDrawModule {
    SceneDrawState shared{};
};
SceneDrawModule sDraw;

} // namespace
constinit const SceneDrawState& gSceneDraw = sDraw.shared;

namespace {

// Cells at this level of detail or above draw no ground mesh.
constexpr int32_t kNoGroundLod = 3;

void State(D3DRENDERSTATETYPE state, DWORD value) {
    gpRender3DState->pDevice2->SetRenderState(state, value);
}

// Sets the device's own world matrix, which is separate from the transform that TakeWorld loads;
// several callers have to set both.
void DeviceWorld(const float* m) {
    D3DMATRIX world;
    for (int i = 0; i < 16; i++) world.m[i / 4][i % 4] = m[i];
    gpRender3DState->pDevice2->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
}

void TakeWorld(const float* m) {
    LoadWorldTransform(m);
}

void WorldToIdentity() {
    float identity[16];
    SetIdentityFloat(identity);
    TakeWorld(identity);
}

void DeviceWorldToIdentity() {
    float identity[16];
    SetIdentityFloat(identity);
    DeviceWorld(identity);
}

int32_t InRenderModes2And3() {
    const int32_t mode = GetRenderMode();
    return mode == 2 || mode == 3;
}

// A full list draws the mesh at once rather than losing it.
void Defer(DeferredList& list, MeshRecord* mesh) {
    if (list.nCount < kDeferredMeshes)
        list.apMesh[list.nCount++] = mesh;
    else
        DrawStaticMesh(*mesh);
}

void DrawDeferred(const DeferredList& list) {
    for (int32_t i = 0; i < list.nCount; i++) DrawStaticMesh(*list.apMesh[i]);
}

// The box is in the group's own coordinates (a car's, as it was loaded): it is tested where the
// group's world matrix puts it now, not at the world origin.
int32_t BoxGroupInView(const SceneNode* node) {
    const BoxRecord* box = static_cast<const BoxRecord*>(node->pContent);
    // A group without a box cannot be ruled out, so it counts as in view.
    if (!box) return 1;
    const float* m = node->WorldMatrix;
    float corners[4][3];
    for (int i = 0; i < 4; i++) {
        const float x = box->Corners[i][0], z = box->Corners[i][2];
        // The height terms are left out, as the test is made on the ground plane. With unturned
        // axes and a translation of x = 100, z = 50, the corner (2, 3) lands at (102, 53).
        corners[i][0] = x * m[0] + z * m[8] + m[12];
        corners[i][1] = 0;
        corners[i][2] = x * m[2] + z * m[10] + m[14];
    }
    return IsQuadInView(corners);
}

// The count is held between 0 and the table size, so loops over anVisible stay in range.
int32_t VisibleCellCount() {
    return gTrackGrid.build.nVisible < 0             ? 0
           : gTrackGrid.build.nVisible < kTrackCells ? gTrackGrid.build.nVisible
                                                     : kTrackCells;
}

// The visible-cell list holds indices the grid found; one outside the cell table is passed over.
const TrackCell* VisibleCell(int32_t i) {
    const int32_t c = gTrackGrid.grid.anVisible[i];
    return c >= 0 && c < gTrackGrid.cellCount && c < kTrackCells ? &gTrackGrid.build.cells[c] : nullptr;
}

// 16.16 colour times level x 256, back to float.
float Scaled(int32_t channel, uint8_t level) {
    const int64_t product = (int64_t(channel) * (int64_t(level) * 256)) >> 16;
    return float(product) / 65536.0f;
}

void DrawSky(uint8_t bit) {
    SceneNode* sky = SkyModelNode();
    if (!gModelConverter.sky.present || !sky || !(sky->byViewTemplate & bit)) return;
    SceneNode* child = sky->pChild;
    if (!child) return;
    // The first child serves the views in its template; for the others its next sibling is used,
    // whatever that one's own template says.
    SceneNode* meshNode = (child->byViewTemplate & bit) ? child : child->pNext;
    if (!meshNode || !meshNode->pContent) return;
    // With depth testing and writing off, the sky leaves no depth behind and whatever is drawn
    // later covers it. Both are switched on again below, so no return may come in between.
    State(D3DRENDERSTATE_ZENABLE, FALSE);
    State(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    DeviceWorld(sky->DrawMatrix);
    TakeWorld(sky->WorldMatrix);
    DrawSkyMesh(*static_cast<MeshHeader*>(meshNode->pContent));
    State(D3DRENDERSTATE_ZENABLE, TRUE);
    State(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
}

void DrawCells(uint8_t bit, int32_t viewIndex) {
    const int32_t deferring = InRenderModes2And3();
    const LightSlot* light = gLightTable.slots[0];
    // Level 255 stands for the untinted light: such nodes are drawn without a tint call until
    // another level has been set.
    uint8_t lastLevel = 255;
    for (int32_t i = 0; i < VisibleCellCount(); i++) {
        const TrackCell* visible = VisibleCell(i);
        if (!visible) continue;
        const TrackCell& cell = *visible;
        // Static meshes are drawn under the identity, so the transform left by an earlier node
        // must go first.
        WorldToIdentity();
        SetRenderPass(kRenderPassColourKeyed);
        for (StaticMesh* s = cell.pStaticList; s; s = s->pCellNext) {
            if (!s->pMesh) continue;
            // Outside modes 2 and 3 the meshes are drawn in list order. In those modes trees are
            // drawn here, while fences and the rest wait until the cells are done.
            if (!deferring) {
                DrawStaticMesh(*s->pMesh);
                continue;
            }
            const uint8_t kind = s->pMesh->Static.byMeshKind;
            if (kind == kMeshFence)
                Defer(sDraw.shared.deferredFence, s->pMesh);
            else if (kind == kMeshTree)
                DrawStaticMesh(*s->pMesh);
            else
                Defer(sDraw.shared.deferredPlain, s->pMesh);
        }
        if (!HasZBufferlessHsr()) SetRenderPass(kRenderPassTranslucent);
        for (SceneNode* n = cell.pNodeList; n; n = n->pCellNext) {
            // A cell at level 2 still draws a node of class 3 but not one of class 2.
            if (!(n->byViewMask & bit) || cell.byLod >= n->nDrawClass) continue;
            if (light && n->byLightLevel != lastLevel) {
                TintFirstLight(Scaled(light->nRed, n->byLightLevel), Scaled(light->nGreen, n->byLightLevel),
                               Scaled(light->nBlue, n->byLightLevel));
                lastLevel = n->byLightLevel;
            }
            // Passed over here because DrawScene draws it at the very end; otherwise it would
            // appear twice.
            if (n == sDraw.shared.pCockpitNode && sDraw.shared.cockpitLast == 1) continue;
            DrawNode(n, viewIndex);
        }
        if (light) {
            TintFirstLight(float(light->nRed) / 65536.0f, float(light->nGreen) / 65536.0f,
                           float(light->nBlue) / 65536.0f);
            // The light is at full colour again, and the next cell must know it.
            lastLevel = 255;
        }
        // Leaves the identity loaded for the deferred meshes, which set no transform of their own.
        WorldToIdentity();
    }
}

void DrawWithoutGrid(uint8_t bit) {
    const int32_t end =
        gMeshPools.statics.nCount < kStaticMeshSlots ? gMeshPools.statics.nCount : kStaticMeshSlots;
    // Entries before trackMeshEnd are passed over; a negative end starts at 0.
    for (int32_t i = gTrackGrid.trackMeshEnd < 0 ? 0 : gTrackGrid.trackMeshEnd; i < end; i++) {
        const StaticMesh* s = gMeshPools.statics.apEntry[i];
        if (s && s->pMesh) DrawStaticMesh(*s->pMesh);
    }
    DeviceWorldToIdentity();
    WorldToIdentity();
    int32_t counted = 0;
    // Nodes are taken flat from the table, not through the tree, as each has its own world matrix.
    // The lasting view template decides here, not the mask, so cell visibility has no say.
    for (int32_t i = 0; i < kNodeSlots && counted < gScene.nodes.nCount; i++) {
        SceneNode* n = gScene.nodes.apNode[i];
        if (!n || !(n->byViewTemplate & bit)) continue;
        counted++;
        if (n->nKind == NODE_MESH && n->pContent) {
            DeviceWorld(n->DrawMatrix);
            TakeWorld(n->WorldMatrix);
            DrawMeshNode(*static_cast<MeshHeader*>(n->pContent));
        }
    }
}

} // namespace

// The cockpit node and both deferred counts are forgotten, and the recorded pass returns to 0
// without a device call.
void ResetSceneDraw() {
    sDraw.shared = SceneDrawState{};
    ResetRenderPass();
}

void SetCockpitNode(SceneNode* node) {
    sDraw.shared.pCockpitNode = node;
}

void SetCockpitLast(int32_t on) {
    sDraw.shared.cockpitLast = on;
}

void DrawScene(SceneNode* camera, ViewRecord*, int32_t viewIndex) {
    // View masks are one byte, so views run from 0 to 7; view 3 has bit 8.
    if (!gpRender3DState || !gpRender3DState->pDevice2 || viewIndex < 0 || viewIndex > 7) return;
    const uint8_t bit = uint8_t(1u << viewIndex);
    const int32_t software = !gpRender3DState->bHardware;
    sDraw.shared.deferredPlain.nCount = 0;
    sDraw.shared.deferredFence.nCount = 0;
    SetRenderPass(kRenderPassOpaque);
    // In software, perspective correction is off for the sky, on for ground and effects, and off
    // again for the objects in the cells.
    if (software) State(D3DRENDERSTATE_TEXTUREPERSPECTIVE, FALSE);
    DrawSky(bit);
    SetRenderPass(kRenderPassColourKeyed);
    if (!software && gModelConverter.farObjects.made && FarObjectsGroup()) {
        // The far projection holds for this group alone and must be put back before anything
        // nearer is drawn.
        LoadProjection(gpRender3DState->FarProjection);
        DrawNode(FarObjectsGroup(), viewIndex);
        LoadProjection(gpRender3DState->Projection);
    }
    if (software) State(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE);
    if (gTrackGrid.cellCount < 1) {
        DrawWithoutGrid(bit);
        return;
    }
    // Linear filtering covers the ground and the effects; nearest is set again before the cells'
    // objects.
    State(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR);
    State(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_LINEAR);
    WorldToIdentity();
    DeviceWorldToIdentity();
    // The ground of all visible cells comes before any object, so an object is never drawn ahead
    // of a neighbouring cell's ground.
    for (int32_t i = 0; i < VisibleCellCount(); i++) {
        const TrackCell* cell = VisibleCell(i);
        if (cell && cell->pMesh && cell->byLod < kNoGroundLod) DrawStaticMesh(*cell->pMesh);
    }
    SetRenderPass(kRenderPassTranslucent);
    if (const FrameHooks* hooks = GetFrameHooks()) hooks->FlushEffectBatches(camera, viewIndex);
    DrawEffectQuads();
    State(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_NEAREST);
    State(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_NEAREST);
    if (software) State(D3DRENDERSTATE_TEXTUREPERSPECTIVE, FALSE);
    DrawCells(bit, viewIndex);
    if (InRenderModes2And3()) {
        // Plain meshes go before fences, so a fence is drawn over what is already there.
        DrawDeferred(sDraw.shared.deferredPlain);
        DrawDeferred(sDraw.shared.deferredFence);
    }
    // The recorded pass shows whether the states are already set, which saves setting them again.
    if (gRenderPass != int32_t(kRenderPassTranslucent)) SetRenderPass(kRenderPassTranslucent);
    DeviceWorldToIdentity();
    DrawBillboards(camera);
    DrawTriangleBatches();
    // The content is a camera record just for camera nodes, so the kind is tested before the cast.
    CameraRecord* record =
        camera && camera->nKind == NODE_CAMERA ? static_cast<CameraRecord*>(camera->pContent) : nullptr;
    DrawLines3D(record);
    if (sDraw.shared.pCockpitNode && sDraw.shared.cockpitLast == 1)
        DrawNode(sDraw.shared.pCockpitNode, viewIndex);
}

// The node's own view mask is not tested; that is left to the caller, while DrawNodeList tests it
// for the children.
void DrawNode(SceneNode* node, int32_t viewIndex) {
    if (!node) return;
    if (node->nKind == NODE_MESH) {
        if (node->pContent) {
            TakeWorld(node->WorldMatrix);
            DrawMeshNode(*static_cast<MeshHeader*>(node->pContent));
        }
    } else {
        TakeWorld(node->WorldMatrix);
        // A box out of view ends the walk here, so the whole subtree is skipped.
        if (node->nKind == NODE_BOX_GROUP && !BoxGroupInView(node)) return;
    }
    if (node->pChild) DrawNodeList(node->pChild, viewIndex);
}

void DrawNodeList(SceneNode* first, int32_t viewIndex) {
    const uint8_t bit = uint8_t(1u << (viewIndex & 7));
    for (SceneNode* n = first; n; n = n->pNext) {
        if (!(n->byViewMask & bit)) continue;
        if (n->nKind == NODE_MESH) {
            if (n->pContent) {
                // A mesh that inherits its pose is drawn with the transform already loaded.
                if (!n->bInheritWorld) TakeWorld(n->WorldMatrix);
                DrawMeshNode(*static_cast<MeshHeader*>(n->pContent));
            }
            if (n->pChild) DrawNodeList(n->pChild, viewIndex);
        } else if (n->nKind == NODE_BOX_GROUP) {
            TakeWorld(n->WorldMatrix);
            if (BoxGroupInView(n) && n->pChild) DrawNodeList(n->pChild, viewIndex);
        } else {
            TakeWorld(n->WorldMatrix);
            if (n->pChild) DrawNodeList(n->pChild, viewIndex);
        }
    }
}

/*
 * Works out the renderer's projection, view, background and level-of-detail settings and passes
 * the matrices to Direct3D and to the program's own vertex transform. SetProjection builds 16.16
 * matrices, which LoadProjection turns into floats for both pipelines; the device's half is
 * skipped while there is no device. ResetRender3DState renews the render state and the
 * level-of-detail limits together, but not the settings in sSettings.
 */
#include "game/engine/render/render3d.h"

#include <cstring>
#include <initializer_list>

#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/testing.h"

namespace {

// In 16.16: 2.0, 3.0, 5.0 and 6.0.
constexpr int32_t kStartLodLimits[4] = {0x20000, 0x30000, 0x50000, 0x60000};

// What ResetRender3DState starts afresh.
struct Render3DShared {
    Render3DState state{};
    int32_t lodLimits[4] = {kStartLodLimits[0], kStartLodLimits[1], kStartLodLimits[2], kStartLodLimits[3]};
};
Render3DShared sRender;

// The module's record; what others read is its shared part, in the header.
struct SettingsModule {
    Render3DSettings shared{};
};
SettingsModule sSettings;

constexpr int32_t kFarObjectsDistance = 0x7D00000; // 2000.0

template <typename T> void ReleaseAndForget(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// far / (far - near) and -far x near / (far - near) in 16.16; 0 when far equals near.
int32_t DepthTerms(int32_t farDistance, int32_t nearDistance, int32_t* q, int32_t* q2) {
    const int64_t range = int64_t{farDistance} - nearDistance;
    if (range == 0) return 0;
    // Multiplying two 16.16 values leaves 32 fraction bits; the shift brings them back to 16. With
    // far 3.0 and near 1.0, q is 1.5 and q2 is -1.5: depth 1.0 maps to 0, and depth 3.0 to 3.0,
    // which is 1 after the divide by w.
    const int64_t product = (-int64_t{farDistance} * nearDistance) >> 16;
    *q = static_cast<int32_t>(int64_t{farDistance} * 65536 / range);
    *q2 = static_cast<int32_t>(static_cast<int64_t>(static_cast<int32_t>(product)) * 65536 / range);
    return 1;
}

void BuildProjection(int32_t* m, int32_t sx, int32_t sy, int32_t q, int32_t q2) {
    std::memset(m, 0, 16 * sizeof(int32_t));
    m[0] = sx;
    m[5] = sy;
    m[10] = q;
    // Copies the view depth into w for row vectors, so that the divide by w gives perspective.
    m[11] = FIXED_ONE;
    m[14] = q2;
}

} // namespace

Render3DState* gpRender3DState = &sRender.state; // loose: tests point it at a render state of their own
constinit const Render3DSettings& gRender3DSettings = sSettings.shared;

void SetBackgroundColour(uint32_t colour) {
    Render3DState* r = gpRender3DState;
    if (!r->pDirect3D2) return;
    // The previous background goes with its replacement.
    ReleaseAndForget(r->pBackgroundMaterial);
    r->hBackgroundMaterial = 0;
    r->pDirect3D2->CreateMaterial(&r->pBackgroundMaterial, nullptr);
    if (!r->pBackgroundMaterial) return;
    D3DMATERIAL m{};
    m.dwSize = sizeof m;
    // Red is the low byte: 0x000080FF gives red 1.0, green about 0.5 and blue 0.
    m.diffuse.r = static_cast<float>(colour & 0xFF) / 255.0f;
    m.diffuse.g = static_cast<float>(colour >> 8 & 0xFF) / 255.0f;
    m.diffuse.b = static_cast<float>(colour >> 16 & 0xFF) / 255.0f;
    m.dwRampSize = 1;
    r->pBackgroundMaterial->SetMaterial(&m);
    // A handle belongs to one device; without a device it stays 0 and the viewports are given 0.
    if (r->pDevice2) r->pBackgroundMaterial->GetHandle(r->pDevice2, &r->hBackgroundMaterial);
    if (r->pViewport) r->pViewport->SetBackground(r->hBackgroundMaterial);
    if (r->pViewport2) r->pViewport2->SetBackground(r->hBackgroundMaterial);
}

// Runs both when textures and materials are unwound and when the renderer is released; the cleared
// pointer makes a second call do nothing.
void ReleaseBackgroundMaterial() {
    Render3DState* r = gpRender3DState;
    if (r->pBackgroundMaterial) r->pBackgroundMaterial->Release();
    r->pBackgroundMaterial = nullptr;
    r->hBackgroundMaterial = 0;
}

void SetFilteringRequest(int32_t flag) {
    sSettings.shared.filteringRequested = flag && CanFilterLinear() == 1 ? 1 : 0;
}

void SetOwnVertexPipeline(int32_t flag) {
    sSettings.shared.ownVertexPipeline = flag;
}

void SetNearDistance(float w) {
    sSettings.shared.nearDistance = w;
}

void SetProjection(int32_t scale, int32_t nearDistance, int32_t, int32_t farDistance, int32_t mirrorX,
                   int32_t mirrorY) {
    Render3DState* r = gpRender3DState;
    int32_t q, q2;
    // A depth range of nothing has no projection.
    if (!DepthTerms(farDistance, nearDistance, &q, &q2)) return;
    sSettings.shared.nearDistance = static_cast<float>(nearDistance) / 65536.0f;
    sSettings.shared.projectionMirrored = mirrorX || mirrorY ? 1 : 0;
    // Mirroring one axis turns a triangle's winding round on screen, so the culled side has to
    // change with it.
    if (r->pDevice2)
        r->pDevice2->SetRenderState(D3DRENDERSTATE_CULLMODE,
                                    sSettings.shared.projectionMirrored ? D3DCULL_CW : D3DCULL_CCW);
    int32_t sx = static_cast<int32_t>(static_cast<uint32_t>(scale) * 2u);
    // The vertical factor is 2.5 against 2 for the horizontal: a scale of 0.7 gives 1.75 and 1.4.
    int32_t sy = MulFixed(scale, 0x28000);
    if (mirrorX) sx = WrapNeg(sx);
    if (mirrorY) sy = WrapNeg(sy);
    BuildProjection(r->Projection, sx, sy, q, q2);
    LoadProjection(r->Projection);
    // Starting from the ordinary terms covers a near distance of 2000.0, where DepthTerms writes
    // nothing.
    int32_t farQ = q, farQ2 = q2;
    DepthTerms(kFarObjectsDistance, nearDistance, &farQ, &farQ2);
    BuildProjection(r->FarProjection, sx, sy, farQ, farQ2);
    // Rounds a positive sum to the nearest whole number: far 300.0 gives 450 / 64 = 7.03, so f is
    // 7 and the outer limits become 6.0 and 7.0.
    const int32_t f = static_cast<int32_t>((static_cast<double>(farDistance) / 65536.0 + 150.0) / 64.0 + 0.5);
    SetLodDistances(kLodUnchanged, kLodUnchanged, static_cast<int32_t>(static_cast<uint32_t>(f - 1) << 16),
                    static_cast<int32_t>(static_cast<uint32_t>(f) << 16));
}

// Works on the stored matrices, so repeated calls multiply up until SetProjection builds them
// anew. The depth terms stay, and only Projection is loaded.
void ScaleProjection(int32_t factorX, int32_t factorY) {
    Render3DState* r = gpRender3DState;
    for (int32_t* m : {r->FarProjection, r->Projection}) {
        m[0] = MulFixed(m[0], factorX);
        m[5] = MulFixed(m[5], factorY);
    }
    LoadProjection(r->Projection);
}

void LoadProjection(const int32_t* matrix) {
    D3DMATRIX m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(matrix[i]) / 65536.0f;
    if (gpRender3DState->pDevice2) gpRender3DState->pDevice2->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &m);
    LoadProjectionTransform(&m.m[0][0]);
}

// Of the stored matrices only Projection is written; FarProjection, the recorded near distance and
// the level-of-detail limits wait for SetProjection.
void SetDefaultProjection() {
    const float nearDistance = 1.0f, farDistance = 5000.0f, scale = 0.7f;
    const float q = farDistance / (farDistance - nearDistance);
    D3DMATRIX m{};
    m.m[0][0] = 2.0f * scale;
    m.m[1][1] = 2.5f * scale;
    m.m[2][2] = q;
    m.m[2][3] = 1.0f;
    m.m[3][2] = -q * nearDistance;
    for (int i = 0; i < 16; ++i)
        gpRender3DState->Projection[i] = static_cast<int32_t>(m.m[i / 4][i % 4] * 65536.0f);
    if (gpRender3DState->pDevice2) gpRender3DState->pDevice2->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &m);
    LoadProjectionTransform(&m.m[0][0]);
}

void SetViewRect(ViewRecord* view, const int16_t* rect) {
    if (!view || !rect) return;
    view->nX = rect[0];
    view->nY = rect[1];
    view->nWidth = rect[2];
    view->nHeight = rect[3];
    FillViewportDesc(&view->Viewport, static_cast<uint32_t>(view->nX), static_cast<uint32_t>(view->nY),
                     static_cast<uint32_t>(view->nWidth), static_cast<uint32_t>(view->nHeight));
}

void FillViewportDesc(D3DVIEWPORT* desc, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    if (!desc) return;
    *desc = D3DVIEWPORT{};
    desc->dwSize = sizeof(D3DVIEWPORT);
    desc->dwX = x;
    desc->dwY = y;
    desc->dwWidth = width;
    desc->dwHeight = height;
    // Half the size, because clip coordinates run from -1 to 1: a width of 640 puts 320 pixels on
    // each side of the centre.
    desc->dvScaleX = static_cast<float>(width) / 2.0f;
    desc->dvScaleY = static_cast<float>(height) / 2.0f;
    // width / (2 x scale): 1.0 for every width, an empty one included.
    desc->dvMaxX = 1.0f;
    desc->dvMaxY = 1.0f;
}

void SetClearRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    D3DVIEWPORT desc;
    FillViewportDesc(&desc, static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(width),
                     static_cast<uint32_t>(height));
    // Only the first viewport changes; pViewport2 and FullViewport keep their rectangles.
    if (gpRender3DState->pViewport) gpRender3DState->pViewport->SetViewport(&desc);
}

void SetViewFromCameraMatrix(const float* cameraWorld) {
    InvertMatrixFloat(gpRender3DState->ViewMatrix, cameraWorld);
    SetDeviceViewTransform(gpRender3DState->ViewMatrix);
    LoadViewTransform(gpRender3DState->ViewMatrix);
}

void SetLodDistances(int32_t limit0, int32_t limit1, int32_t limit2, int32_t limit3) {
    const int32_t limits[4] = {limit0, limit1, limit2, limit3};
    // SetProjection relies on this skip to move the outer two limits and keep the inner two.
    for (int k = 0; k < 4; ++k)
        if (limits[k] != kLodUnchanged) sRender.lodLimits[k] = limits[k];
}

void GetLodDistances(int32_t* limits) {
    std::memcpy(limits, sRender.lodLimits, sizeof sRender.lodLimits);
}

void ResetRender3DState() {
    // Plain assignment releases nothing, so an object still held here would be lost. It resets
    // sRender even when gpRender3DState points elsewhere.
    sRender = Render3DShared{};
    ResetTransforms();
}

void SetSceneRoot(SceneNode* root) {
    gpRender3DState->pSceneRoot = root;
}

SceneNode* GetSceneRoot() {
    return gpRender3DState ? gpRender3DState->pSceneRoot : nullptr;
}

void SetDeviceViewTransform(const float* m) {
    if (!gpRender3DState->pDevice2 || !m) return;
    D3DMATRIX view;
    std::memcpy(view.m, m, sizeof view.m);
    gpRender3DState->pDevice2->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
}

#include "game/engine/render/lines3d.h"

#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"

namespace {

LineList3D sLineList;

} // namespace
constinit const LineList3D& gLineList = sLineList;

namespace {

void EmptyRuns() {
    sLineList.queued.runCount = 0;
    sLineList.queued.runLength = 0;
}

void PlacePoint(D3DLVERTEX& out, const int32_t* p, const SceneNode* node) {
    float at[3] = {static_cast<float>(p[0]) / 65536.0f, static_cast<float>(p[1]) / 65536.0f,
                   static_cast<float>(p[2]) / 65536.0f};
    if (node) {
        float placed[3];
        TransformPointFloat(placed, at, node->WorldMatrix);
        std::memcpy(at, placed, sizeof at);
    }
    out.x = at[0];
    out.y = at[1];
    out.z = at[2];
    out.dwReserved = 0;
}

} // namespace

void InitLineList3D() {
    const uint8_t grey[4] = {100, 100, 100, 255};
    CreateMaterialSlot(&sLineList.material.slot, 0, 0, grey, grey, grey, 0.0f, 1);
    sLineList.material.desc = kWholeAlphaMaterial;
    if (sLineList.material.slot && sLineList.material.slot->pMaterial)
        sLineList.material.slot->pMaterial->SetMaterial(&sLineList.material.desc);
    ResetLineList3D();
    PushCleanup(ResetLineList3D);
}

void QueueLine3D(const int32_t* start, const int32_t* end, const uint8_t* colour, SceneNode* node) {
    if (!start || !end || !colour) return;
    if (sLineList.queued.count >= kLine3DSlots) return;
    const bool software = !gpRender3DState->bHardware;
    const bool sameRun =
        sLineList.queued.runLength != 0 && std::memcmp(colour, sLineList.queued.lastColour, 4) == 0;
    // One run per segment at most, so the run table cannot fill before the list does.
    if (software && !sameRun && sLineList.queued.runCount >= kLine3DSlots) return;
    Line3D& line = sLineList.queued.lines[sLineList.queued.count++];
    std::memcpy(line.Start, start, sizeof line.Start);
    std::memcpy(line.End, end, sizeof line.End);
    line.pNode = node;
    line.byRed = colour[0];
    line.byGreen = colour[1];
    line.byBlue = colour[2];
    line.byAlpha = colour[3];
    if (!software) return;
    if (sameRun) {
        sLineList.queued.runLength += 1;
        return;
    }
    std::memcpy(sLineList.queued.runColour[sLineList.queued.runCount], colour, 4);
    if (sLineList.queued.runCount > 0)
        sLineList.queued.runVertices[sLineList.queued.runCount - 1] = 2 * sLineList.queued.runLength;
    std::memcpy(sLineList.queued.lastColour, colour, 4);
    sLineList.queued.runCount += 1;
    sLineList.queued.runLength = 1;
}

void DrawLines3D(CameraRecord*) {
    if (sLineList.queued.count == 0) return;
    IDirect3DDevice2* device = gpRender3DState->pDevice2;
    if (!device) {
        sLineList.queued.count = 0;
        EmptyRuns();
        return;
    }
    for (int32_t i = 0; i < sLineList.queued.count; ++i) {
        const Line3D& line = sLineList.queued.lines[i];
        D3DLVERTEX& a = sLineList.queued.vertices[2 * i];
        D3DLVERTEX& b = sLineList.queued.vertices[2 * i + 1];
        PlacePoint(a, line.Start, line.pNode);
        PlacePoint(b, line.End, line.pNode);
        const D3DCOLOR rgb =
            static_cast<D3DCOLOR>(line.byRed) << 16 | static_cast<D3DCOLOR>(line.byGreen) << 8 | line.byBlue;
        a.color = static_cast<D3DCOLOR>(line.byAlpha) << 24 | rgb;
        b.color = rgb;
        a.specular = b.specular = 0xFF000000;
        a.tu = a.tv = b.tu = b.tv = 0.0f;
    }
    device->SetLightState(D3DLIGHTSTATE_MATERIAL,
                          sLineList.material.slot ? sLineList.material.slot->hMaterial : 0);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
    if (gpRender3DState->bHardware) {
        device->DrawPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, sLineList.queued.vertices,
                              static_cast<DWORD>(2 * sLineList.queued.count), 0);
        sLineList.queued.count = 0;
        return;
    }
    if (sLineList.queued.runCount > 0)
        sLineList.queued.runVertices[sLineList.queued.runCount - 1] = 2 * sLineList.queued.runLength;
    const int32_t vertexCount = 2 * sLineList.queued.count;
    int32_t first = 0;
    for (int32_t r = 0; r < sLineList.queued.runCount; ++r) {
        const int32_t n = sLineList.queued.runVertices[r];
        // Runs describe the segments queued since the list last emptied; none reaches past them.
        if (n < 0 || n > vertexCount - first) break;
        const uint8_t* c = sLineList.queued.runColour[r];
        const D3DCOLORVALUE value = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
        sLineList.material.desc.diffuse = value;
        sLineList.material.desc.ambient = value;
        sLineList.material.desc.specular = value;
        if (n >= 2) {
            if (sLineList.material.slot && sLineList.material.slot->pMaterial)
                sLineList.material.slot->pMaterial->SetMaterial(&sLineList.material.desc);
            device->DrawPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, sLineList.queued.vertices + first,
                                  static_cast<DWORD>(n), 0);
        }
        first += n;
    }
    EmptyRuns();
    sLineList.queued.count = 0;
}

void ForgetLineMaterial() {
    sLineList.material = LineMaterial{};
}

int32_t ResetLineList3D() {
    // The runs go with the segments they describe, or the next frame's runs would start after them.
    sLineList.queued = LineListState{};
    return 1;
}

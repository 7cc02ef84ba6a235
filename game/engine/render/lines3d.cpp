#include "game/engine/render/lines3d.h"

#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"

namespace {

// The segments queued since the list last emptied; the reset and every draw empty it.
struct LineListState {
    Line3D lines[kLine3DSlots]{};
    int32_t count = 0;
    D3DLVERTEX vertices[2 * kLine3DSlots]{};
    uint8_t runColour[kLine3DSlots][4]{};
    int32_t runVertices[kLine3DSlots]{};
    int32_t runCount = 0;
    int32_t runLength = 0;
    uint8_t lastColour[4]{};
};
LineListState sLines;

// Made afresh by InitLineList3D; the reset leaves it.
struct LineMaterial {
    MaterialSlot* slot = nullptr;
    D3DMATERIAL desc{};
};
LineMaterial sLineMaterial;

} // namespace
constinit const Line3D (&gLines3D)[kLine3DSlots] = sLines.lines;
constinit const int32_t& gLine3DCount = sLines.count;
constinit const int32_t (&gLineRunVertices)[kLine3DSlots] = sLines.runVertices;
constinit const int32_t& gLineRunCount = sLines.runCount;
constinit const MaterialSlot* const& gpLineMaterial = sLineMaterial.slot;

namespace {

void EmptyRuns() {
    sLines.runCount = 0;
    sLines.runLength = 0;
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
    CreateMaterialSlot(&sLineMaterial.slot, 0, 0, grey, grey, grey, 0.0f, 1);
    sLineMaterial.desc = {};
    sLineMaterial.desc.dwSize = sizeof sLineMaterial.desc;
    sLineMaterial.desc.diffuse.a = 1.0f;
    sLineMaterial.desc.ambient.a = 1.0f;
    sLineMaterial.desc.specular.a = 1.0f;
    sLineMaterial.desc.dwRampSize = 1;
    if (sLineMaterial.slot && sLineMaterial.slot->pMaterial)
        sLineMaterial.slot->pMaterial->SetMaterial(&sLineMaterial.desc);
    sLines = LineListState{};
    PushCleanup(ResetLineList3D);
}

void QueueLine3D(const int32_t* start, const int32_t* end, const uint8_t* colour, SceneNode* node) {
    if (!start || !end || !colour) return;
    if (sLines.count >= kLine3DSlots) return;
    const bool software = !gpRender3DState->bHardware;
    const bool sameRun = sLines.runLength != 0 && std::memcmp(colour, sLines.lastColour, 4) == 0;
    // One run per segment at most, so the run table cannot fill before the list does.
    if (software && !sameRun && sLines.runCount >= kLine3DSlots) return;
    Line3D& line = sLines.lines[sLines.count++];
    std::memcpy(line.Start, start, sizeof line.Start);
    std::memcpy(line.End, end, sizeof line.End);
    line.pNode = node;
    line.byRed = colour[0];
    line.byGreen = colour[1];
    line.byBlue = colour[2];
    line.byAlpha = colour[3];
    if (!software) return;
    if (sameRun) {
        sLines.runLength += 1;
        return;
    }
    std::memcpy(sLines.runColour[sLines.runCount], colour, 4);
    if (sLines.runCount > 0) sLines.runVertices[sLines.runCount - 1] = 2 * sLines.runLength;
    std::memcpy(sLines.lastColour, colour, 4);
    sLines.runCount += 1;
    sLines.runLength = 1;
}

void DrawLines3D(CameraRecord*) {
    if (sLines.count == 0) return;
    IDirect3DDevice2* device = gpRender3DState->pDevice2;
    if (!device) {
        sLines.count = 0;
        EmptyRuns();
        return;
    }
    for (int32_t i = 0; i < sLines.count; ++i) {
        const Line3D& line = sLines.lines[i];
        D3DLVERTEX& a = sLines.vertices[2 * i];
        D3DLVERTEX& b = sLines.vertices[2 * i + 1];
        PlacePoint(a, line.Start, line.pNode);
        PlacePoint(b, line.End, line.pNode);
        const D3DCOLOR rgb =
            static_cast<D3DCOLOR>(line.byRed) << 16 | static_cast<D3DCOLOR>(line.byGreen) << 8 | line.byBlue;
        a.color = static_cast<D3DCOLOR>(line.byAlpha) << 24 | rgb;
        b.color = rgb;
        a.specular = b.specular = 0xFF000000;
        a.tu = a.tv = b.tu = b.tv = 0.0f;
    }
    device->SetLightState(D3DLIGHTSTATE_MATERIAL, sLineMaterial.slot ? sLineMaterial.slot->hMaterial : 0);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
    if (gpRender3DState->bHardware) {
        device->DrawPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, sLines.vertices,
                              static_cast<DWORD>(2 * sLines.count), 0);
        sLines.count = 0;
        return;
    }
    if (sLines.runCount > 0) sLines.runVertices[sLines.runCount - 1] = 2 * sLines.runLength;
    const int32_t vertexCount = 2 * sLines.count;
    int32_t first = 0;
    for (int32_t r = 0; r < sLines.runCount; ++r) {
        const int32_t n = sLines.runVertices[r];
        // Runs describe the segments queued since the list last emptied; none reaches past them.
        if (n < 0 || n > vertexCount - first) break;
        const uint8_t* c = sLines.runColour[r];
        const D3DCOLORVALUE value = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
        sLineMaterial.desc.diffuse = value;
        sLineMaterial.desc.ambient = value;
        sLineMaterial.desc.specular = value;
        if (n >= 2) {
            if (sLineMaterial.slot && sLineMaterial.slot->pMaterial)
                sLineMaterial.slot->pMaterial->SetMaterial(&sLineMaterial.desc);
            device->DrawPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, sLines.vertices + first,
                                  static_cast<DWORD>(n), 0);
        }
        first += n;
    }
    EmptyRuns();
    sLines.count = 0;
}

void ForgetLineMaterial() {
    sLineMaterial = LineMaterial{};
}

int32_t ResetLineList3D() {
    // The runs go with the segments they describe, or the next frame's runs would start after them.
    sLines = LineListState{};
    return 1;
}

#include "game/engine/render/lines3d.h"

#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"

Line3D gLines3D[kLine3DSlots];
int32_t gLine3DCount = 0;
D3DLVERTEX gLine3DVertices[2 * kLine3DSlots];
uint8_t gLineRunColour[kLine3DSlots][4];
int32_t gLineRunVertices[kLine3DSlots];
int32_t gLineRunCount = 0;
int32_t gLineRunLength = 0;
uint8_t gLineLastColour[4];
MaterialSlot* gpLineMaterial = nullptr;
D3DMATERIAL gLineMaterialDesc;

namespace {

void EmptyRuns() {
    gLineRunCount = 0;
    gLineRunLength = 0;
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
    CreateMaterialSlot(&gpLineMaterial, 0, 0, grey, grey, grey, 0.0f, 1);
    gLineMaterialDesc = {};
    gLineMaterialDesc.dwSize = sizeof gLineMaterialDesc;
    gLineMaterialDesc.diffuse.a = 1.0f;
    gLineMaterialDesc.ambient.a = 1.0f;
    gLineMaterialDesc.specular.a = 1.0f;
    gLineMaterialDesc.dwRampSize = 1;
    if (gpLineMaterial && gpLineMaterial->pMaterial)
        gpLineMaterial->pMaterial->SetMaterial(&gLineMaterialDesc);
    gLine3DCount = 0;
    EmptyRuns();
    PushCleanup(ResetLineList3D);
}

void QueueLine3D(const int32_t* start, const int32_t* end, const uint8_t* colour, SceneNode* node) {
    if (!start || !end || !colour) return;
    if (gLine3DCount >= kLine3DSlots) return;
    const bool software = !gpRender3DState->bHardware;
    const bool sameRun = gLineRunLength != 0 && std::memcmp(colour, gLineLastColour, 4) == 0;
    // One run per segment at most, so the run table cannot fill before the list does.
    if (software && !sameRun && gLineRunCount >= kLine3DSlots) return;
    Line3D& line = gLines3D[gLine3DCount++];
    std::memcpy(line.Start, start, sizeof line.Start);
    std::memcpy(line.End, end, sizeof line.End);
    line.pNode = node;
    line.byRed = colour[0];
    line.byGreen = colour[1];
    line.byBlue = colour[2];
    line.byAlpha = colour[3];
    if (!software) return;
    if (sameRun) {
        gLineRunLength += 1;
        return;
    }
    std::memcpy(gLineRunColour[gLineRunCount], colour, 4);
    if (gLineRunCount > 0) gLineRunVertices[gLineRunCount - 1] = 2 * gLineRunLength;
    std::memcpy(gLineLastColour, colour, 4);
    gLineRunCount += 1;
    gLineRunLength = 1;
}

void DrawLines3D(CameraRecord*) {
    if (gLine3DCount == 0) return;
    IDirect3DDevice2* device = gpRender3DState->pDevice2;
    if (!device) {
        gLine3DCount = 0;
        EmptyRuns();
        return;
    }
    for (int32_t i = 0; i < gLine3DCount; ++i) {
        const Line3D& line = gLines3D[i];
        D3DLVERTEX& a = gLine3DVertices[2 * i];
        D3DLVERTEX& b = gLine3DVertices[2 * i + 1];
        PlacePoint(a, line.Start, line.pNode);
        PlacePoint(b, line.End, line.pNode);
        const D3DCOLOR rgb =
            static_cast<D3DCOLOR>(line.byRed) << 16 | static_cast<D3DCOLOR>(line.byGreen) << 8 | line.byBlue;
        a.color = static_cast<D3DCOLOR>(line.byAlpha) << 24 | rgb;
        b.color = rgb;
        a.specular = b.specular = 0xFF000000;
        a.tu = a.tv = b.tu = b.tv = 0.0f;
    }
    device->SetLightState(D3DLIGHTSTATE_MATERIAL, gpLineMaterial ? gpLineMaterial->hMaterial : 0);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
    if (gpRender3DState->bHardware) {
        device->DrawPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, gLine3DVertices,
                              static_cast<DWORD>(2 * gLine3DCount), 0);
        gLine3DCount = 0;
        return;
    }
    if (gLineRunCount > 0) gLineRunVertices[gLineRunCount - 1] = 2 * gLineRunLength;
    const int32_t vertexCount = 2 * gLine3DCount;
    int32_t first = 0;
    for (int32_t r = 0; r < gLineRunCount; ++r) {
        const int32_t n = gLineRunVertices[r];
        // Runs describe the segments queued since the list last emptied; none reaches past them.
        if (n < 0 || n > vertexCount - first) break;
        const uint8_t* c = gLineRunColour[r];
        const D3DCOLORVALUE value = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
        gLineMaterialDesc.diffuse = value;
        gLineMaterialDesc.ambient = value;
        gLineMaterialDesc.specular = value;
        if (n >= 2) {
            if (gpLineMaterial && gpLineMaterial->pMaterial)
                gpLineMaterial->pMaterial->SetMaterial(&gLineMaterialDesc);
            device->DrawPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, gLine3DVertices + first,
                                  static_cast<DWORD>(n), 0);
        }
        first += n;
    }
    EmptyRuns();
    gLine3DCount = 0;
}

int32_t ResetLineList3D() {
    gLine3DCount = 0;
    // The runs go with the segments they describe, or the next frame's runs would start after them.
    EmptyRuns();
    return 1;
}

/*
 * Collects coloured segments in a fixed list and turns them into lit vertices when the view is
 * drawn. QueueLine3D copies the end points and colour; on the software device it also groups
 * neighbouring segments of equal colour into runs. DrawLines3D places the points, then issues one
 * call for the whole list on hardware, or one call per run with the shared material recoloured in
 * between. Drawing empties the list, so a second draw with nothing newly queued returns at once.
 * InitLineList3D has to come first for the material to exist.
 */
#include "game/engine/render/lines3d.h"

#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"

namespace {

// The module's record; what others read is its shared part, in the header.
struct LineListModule {
    LineList3D shared{};
};
LineListModule sLineList;

} // namespace
constinit const LineList3D& gLineList = sLineList.shared;

namespace {

// A zero runLength is what makes the next queued segment open a new run, even if its colour equals
// the stale lastColour.
void EmptyRuns() {
    sLineList.shared.queued.runCount = 0;
    sLineList.shared.queued.runLength = 0;
}

void PlacePoint(D3DLVERTEX& out, const int32_t* p, const SceneNode* node) {
    float at[3] = {static_cast<float>(p[0]) / 65536.0f, static_cast<float>(p[1]) / 65536.0f,
                   static_cast<float>(p[2]) / 65536.0f};
    if (node) {
        float placed[3];
        // The result goes to a separate array, so the input stays intact while the output is
        // written.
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
    CreateMaterialSlot(&sLineList.shared.material.slot, 0, 0, grey, grey, grey, 0.0f, 1);
    // Replaces the grey description just set. DrawLines3D later changes only the diffuse, ambient
    // and specular colours in this copy, so its other fields carry over from run to run.
    sLineList.shared.material.desc = kWholeAlphaMaterial;
    if (sLineList.shared.material.slot && sLineList.shared.material.slot->pMaterial)
        sLineList.shared.material.slot->pMaterial->SetMaterial(&sLineList.shared.material.desc);
    ResetLineList3D();
    PushCleanup(ResetLineList3D);
}

void QueueLine3D(const int32_t* start, const int32_t* end, const uint8_t* colour, SceneNode* node) {
    if (!start || !end || !colour) return;
    if (sLineList.shared.queued.count >= kLine3DSlots) return;
    const bool software = !gpRender3DState->bHardware;
    // Only the latest run is compared: red, green, red makes three runs, which keeps the segments
    // in queue order.
    const bool sameRun = sLineList.shared.queued.runLength != 0 &&
                         std::memcmp(colour, sLineList.shared.queued.lastColour, 4) == 0;
    // One run per segment at most, so the run table cannot fill before the list does.
    if (software && !sameRun && sLineList.shared.queued.runCount >= kLine3DSlots) return;
    Line3D& line = sLineList.shared.queued.lines[sLineList.shared.queued.count++];
    std::memcpy(line.Start, start, sizeof line.Start);
    std::memcpy(line.End, end, sizeof line.End);
    // The node is kept by pointer and its matrix is read at drawing time, so it must outlive the
    // draw or reset that empties the list.
    line.pNode = node;
    line.byRed = colour[0];
    line.byGreen = colour[1];
    line.byBlue = colour[2];
    line.byAlpha = colour[3];
    if (!software) return;
    if (sameRun) {
        sLineList.shared.queued.runLength += 1;
        return;
    }
    std::memcpy(sLineList.shared.queued.runColour[sLineList.shared.queued.runCount], colour, 4);
    // A run's vertex count is written when the next run opens. Two red segments and a green one
    // leave 4 in entry 0 here, while the green run's 2 is filled in by DrawLines3D.
    if (sLineList.shared.queued.runCount > 0)
        sLineList.shared.queued.runVertices[sLineList.shared.queued.runCount - 1] =
            2 * sLineList.shared.queued.runLength;
    std::memcpy(sLineList.shared.queued.lastColour, colour, 4);
    sLineList.shared.queued.runCount += 1;
    sLineList.shared.queued.runLength = 1;
}

void DrawLines3D(CameraRecord*) {
    if (sLineList.shared.queued.count == 0) return;
    IDirect3DDevice2* device = gpRender3DState->pDevice2;
    // Without a device the segments are dropped, so they do not pile up and appear in a later
    // draw.
    if (!device) {
        sLineList.shared.queued.count = 0;
        EmptyRuns();
        return;
    }
    for (int32_t i = 0; i < sLineList.shared.queued.count; ++i) {
        const Line3D& line = sLineList.shared.queued.lines[i];
        D3DLVERTEX& a = sLineList.shared.queued.vertices[2 * i];
        D3DLVERTEX& b = sLineList.shared.queued.vertices[2 * i + 1];
        PlacePoint(a, line.Start, line.pNode);
        PlacePoint(b, line.End, line.pNode);
        const D3DCOLOR rgb =
            static_cast<D3DCOLOR>(line.byRed) << 16 | static_cast<D3DCOLOR>(line.byGreen) << 8 | line.byBlue;
        // The start vertex carries the alpha and the end vertex has alpha 0: red with alpha 128
        // gives 0x80FF0000 and 0x00FF0000.
        a.color = static_cast<D3DCOLOR>(line.byAlpha) << 24 | rgb;
        b.color = rgb;
        a.specular = b.specular = 0xFF000000;
        a.tu = a.tv = b.tu = b.tv = 0.0f;
    }
    device->SetLightState(D3DLIGHTSTATE_MATERIAL,
                          sLineList.shared.material.slot ? sLineList.shared.material.slot->hMaterial : 0);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
    // QueueLine3D builds no runs on hardware, so there are none to empty on this path.
    if (gpRender3DState->bHardware) {
        device->DrawPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, sLineList.shared.queued.vertices,
                              static_cast<DWORD>(2 * sLineList.shared.queued.count), 0);
        sLineList.shared.queued.count = 0;
        return;
    }
    // The last run has no successor to close it, so its vertex count is set here, before the loop
    // reads it.
    if (sLineList.shared.queued.runCount > 0)
        sLineList.shared.queued.runVertices[sLineList.shared.queued.runCount - 1] =
            2 * sLineList.shared.queued.runLength;
    const int32_t vertexCount = 2 * sLineList.shared.queued.count;
    int32_t first = 0;
    for (int32_t r = 0; r < sLineList.shared.queued.runCount; ++r) {
        const int32_t n = sLineList.shared.queued.runVertices[r];
        // Runs describe the segments queued since the list last emptied; none reaches past them.
        if (n < 0 || n > vertexCount - first) break;
        const uint8_t* c = sLineList.shared.queued.runColour[r];
        const D3DCOLORVALUE value = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
        // The material must be set again before each draw call, since the software device takes
        // the run's colour from it and not from the vertices.
        sLineList.shared.material.desc.diffuse = value;
        sLineList.shared.material.desc.ambient = value;
        sLineList.shared.material.desc.specular = value;
        if (n >= 2) {
            if (sLineList.shared.material.slot && sLineList.shared.material.slot->pMaterial)
                sLineList.shared.material.slot->pMaterial->SetMaterial(&sLineList.shared.material.desc);
            device->DrawPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, sLineList.shared.queued.vertices + first,
                                  static_cast<DWORD>(n), 0);
        }
        // Runs lie back to back in the vertex array: with counts 4 and 2 the second run starts at
        // vertex 4.
        first += n;
    }
    EmptyRuns();
    sLineList.shared.queued.count = 0;
}

// Afterwards DrawLines3D selects material handle 0 and skips SetMaterial, until InitLineList3D
// obtains a new slot.
void ForgetLineMaterial() {
    sLineList.shared.material = LineMaterial{};
}

// The material is left out, so lines can be queued and drawn after a reset without another
// InitLineList3D.
int32_t ResetLineList3D() {
    // The runs go with the segments they describe, or the next frame's runs would start after them.
    sLineList.shared.queued = LineListState{};
    return 1;
}

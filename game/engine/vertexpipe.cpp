/*
 * Turns the material groups of a mesh into Direct3D indexed draws. The three public draw calls
 * pick the vertex and index arrays out of a mesh record and end in one shared routine, which sets
 * the world transform, copies a group's vertices into a static buffer and submits them with that
 * group's texture and material. Callers must set gWorldMatrix first, because it is read at each
 * call.
 */
#include "game/engine/vertexpipe.h"

#include <array>

#include "game/engine/matrices.h"

namespace {

constexpr uint32_t kMaxGroupVerts = 1000;
std::array<D3DLVERTEX, kMaxGroupVerts> gGroupVerts;

// The bytes come in as red, green, blue, alpha and leave as ARGB: {255, 128, 0, 64} gives
// 0x40FF8000.
D3DCOLOR ColourOf(const uint8_t* rgba) {
    return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

// One indexed triangle list per material group; groups that would overrun the mesh are skipped.
void DrawGroups(const MeshVertex* verts, uint32_t nVerts, const uint16_t* indices, uint32_t nIndices,
                const MaterialGroup* groups, uint32_t nGroups, int32_t vertexColours, int32_t noZ) {
    IDirect3DDevice2* device = gpRender3DState ? gpRender3DState->pDevice2 : nullptr;
    if (!device || !verts || !indices) return;
    D3DMATRIX world;
    for (int i = 0; i < 16; i++) world.m[i / 4][i % 4] = gWorldMatrix[i];
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    if (noZ) device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    uint32_t firstVert = 0, firstIndex = 0;
    for (uint32_t g = 0; g < nGroups && g < uint32_t(kMeshGroups); g++) {
        const MaterialGroup& group = groups[g];
        const uint32_t gv = group.nVerts > 0 ? uint32_t(group.nVerts) : 0;
        const uint32_t gi = group.nIndices > 0 ? uint32_t(group.nIndices) : 0;
        const bool fits = firstVert + gv <= nVerts && firstIndex + gi <= nIndices && gv <= kMaxGroupVerts;
        bool indicesOk = fits;
        // Indices count from the group's own first vertex, not the mesh's, since gGroupVerts holds
        // one group at a time; a single index of gv or more drops the group.
        for (uint32_t k = 0; indicesOk && k < gi; k++) indicesOk = indices[firstIndex + k] < gv;
        if (indicesOk && gv > 0 && gi >= 3) {
            for (uint32_t k = 0; k < gv; k++) {
                const MeshVertex& v = verts[firstVert + k];
                gGroupVerts[k] = {v.x, v.y, v.z, 0, vertexColours ? v.dwColour : ColourOf(group.abyColour),
                                  0,   v.u, v.v};
            }
            device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, group.hTexture);
            device->SetLightState(D3DLIGHTSTATE_MATERIAL, group.hMaterial);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, gGroupVerts.data(), gv,
                                         const_cast<WORD*>(indices + firstIndex), gi, 0);
        }
        // A skipped group still moves both offsets on, so the next group reads its own vertices
        // and indices.
        firstVert += gv;
        firstIndex += gi;
    }
    if (noZ) device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
}

const MeshRecord* Drawn(const MeshHeader& header) {
    // Without this test an empty header or a byDrawn past the table would pick a wrong apMesh
    // entry; null makes DrawObject draw nothing.
    if (header.byCount == 0 || header.byDrawn >= header.byCount || header.byDrawn >= kMeshAlternatives)
        return nullptr;
    return header.apMesh[header.byDrawn];
}

void DrawObject(const MeshHeader& header) {
    const MeshRecord* mesh = Drawn(header);
    if (!mesh) return;
    const MeshObjectLayout& o = mesh->Object;
    DrawGroups(o.pVerts, o.nVerts, o.pIndices, o.nIndices, o.aGroup, o.nGroups, 0, header.bDash);
}

} // namespace

// The device maps the view itself from its current viewport.
void SetScreenMapping(const ViewRecord&) {}

void DrawStaticMesh(const MeshRecord& mesh) {
    const MeshStaticLayout& s = mesh.Static;
    DrawGroups(s.pVerts, s.nVerts, s.pIndices, s.nFaces * 3, s.aGroup, s.nGroups, 1, 0);
}

void DrawMeshNode(const MeshHeader& header) {
    DrawObject(header);
}

void DrawSkyMesh(const MeshHeader& header) {
    DrawObject(header);
}

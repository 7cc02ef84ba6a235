/*
 * Draws meshes one material group at a time by transforming, clipping and projecting their
 * vertices on the CPU. ForEachGroup cuts a mesh's arrays into groups; for each, TransformVertices
 * fills the shared vertex buffer and marks every vertex with outcodes, and ClipTrianglesNear then
 * rebuilds the index list if a vertex is behind or an index is stray. The result goes to Direct3D
 * before the next group overwrites the same buffers, so none of this may run nested or on two
 * threads. SetScreenMapping has to run before a view's meshes are drawn, since projection reads
 * its four values.
 */
#include "game/engine/render/vertexpipe.h"

#include <bit>

#include "game/engine/display/displayenum.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/lights.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/render3d.h"

namespace {

// The module's record; what others read is its shared part, in the header.
struct PipeModule {
    VertexPipeState shared{};
};
PipeModule sPipe;

} // namespace
// Other modules read the state through this const reference; constinit binds it at compile time,
// so it is usable even from other files' static initialisers.
constinit const VertexPipeState& gVertexPipe = sPipe.shared;

// Pins the exact bit pattern, so an edit of kSkyDepth that changes even the last bit stops the
// build.
static_assert(std::bit_cast<uint32_t>(kSkyDepth) == 0x3F7FFF58);

namespace {

// Black specular with full alpha. Direct3D takes the alpha of a transformed vertex's specular as
// its fog factor, and FF means unfogged.
constexpr D3DCOLOR kSpecularNone = 0xFF000000;

// Nearest whole 16.16 unit of a float, saturated so that its negation stays in range (NaN gives 0).
inline int32_t ToFixedRounded(float f) {
    // Worked in double, where both limits are exact: 0.25 gives 16384, and anything from 32768.0
    // up gives 2147483647, since the added half is cut off again by the cast.
    double d = static_cast<double>(f) * 65536.0;
    if (d != d) return 0;
    d = d < 2147483647.0 ? d : 2147483647.0;
    d = d > -2147483647.0 ? d : -2147483647.0;
    return static_cast<int32_t>(d + (d >= 0.0 ? 0.5 : -0.5));
}

// A lit channel: rounded, and out-of-range results pinned to the end they passed.
uint32_t LitChannel(float value) {
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(value > 0.0f)) return 0;
    if (value >= 254.5f) return 255;
    return static_cast<uint32_t>(value + 0.5f);
}

// Makes the point where the edge from front to back meets W = nearW. The caller passes a front
// vertex with W above nearW and a back vertex that is not, which keeps the divisor of t above
// zero. With W 3 in front, -1 at the back and nearW 1, t is (3 - 1) / (3 + 1) = 0.5. inv is 1 /
// nearW, the same for every point on the plane.
void MakeNearVertex(D3DTLVERTEX& o, const MeshVertex& front, const MeshVertex& back, float nearW, float inv) {
    const float wf = front.afTransformed[3];
    const float t = (wf - nearW) / (wf - back.afTransformed[3]);
    const float x = front.afTransformed[0] + (back.afTransformed[0] - front.afTransformed[0]) * t;
    const float y = front.afTransformed[1] + (back.afTransformed[1] - front.afTransformed[1]) * t;
    o.sx = sPipe.shared.screenOriginX + sPipe.shared.screenHalfWidth + sPipe.shared.screenHalfWidth * x * inv;
    o.sy =
        sPipe.shared.screenOriginY + sPipe.shared.screenHalfHeight - sPipe.shared.screenHalfHeight * y * inv;
    // The point lies on the near plane, where projected depth is 0. The colour below is the back
    // vertex's own; only position and texture coordinates are interpolated.
    o.sz = 0.0f;
    o.rhw = inv;
    o.color = back.dwColour;
    o.specular = kSpecularNone;
    o.tu = front.u + (back.u - front.u) * t;
    o.tv = front.v + (back.v - front.v) * t;
}

// Of the three kinds only GROUP_SKY changes what DrawGroupTransformed does.
enum GroupKind { GROUP_LIT, GROUP_NODE, GROUP_SKY };

// Steps 2-4 of drawing one group through the own pipeline.
void DrawGroupTransformed(IDirect3DDevice2* device, MeshVertex* vertices, uint16_t* indices, int32_t v,
                          int32_t i, GroupKind kind) {
    // Larger groups are outside what the buffer holds; they are left out rather than written past it.
    if (v <= 0 || v > kTLVertexBufferSize) return;
    int32_t count = v;
    uint32_t indexCount = static_cast<uint32_t>(i);
    uint16_t* list = indices;
    // Vertices behind leave their buffer slot unwritten, still holding an earlier group's data.
    // The list may therefore go out unclipped only when this answers 0.
    const int32_t behind = TransformVertices(sPipe.shared.tlVertices, vertices, v);
    // Indices come from model files: a group naming a vertex it does not have goes through the
    // clipping, which leaves such triangles out, instead of pointing Direct3D past the buffer.
    bool stray = false;
    // Indices count from the group's own first vertex, so the bound is v and not the mesh's vertex
    // total.
    for (int32_t n = 0; n < i && !stray; ++n) stray = indices[n] >= v;
    if (behind || stray) {
        ClipTrianglesNear(sPipe.shared.tlVertices, vertices, sPipe.shared.clipIndices, indices, indexCount,
                          count);
        list = sPipe.shared.clipIndices;
    }
    // Clipping may have dropped every triangle, which leaves nothing to draw.
    if (indexCount < 3) return;
    // Runs after clipping, with the count that clipping raised, so the vertices added at the near
    // plane with depth 0 are pushed back as well.
    if (kind == GROUP_SKY)
        for (int32_t k = 0; k < count; ++k) sPipe.shared.tlVertices[k].sz = kSkyDepth;
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, sPipe.shared.tlVertices,
                                 static_cast<DWORD>(count), list, indexCount, 0);
}

// The material only matters to vertices Direct3D lights itself; transformed-and-lit ones carry
// their final colour, but still need the texture.
void SetGroupMaterial(IDirect3DDevice2* device, const MaterialGroup& group) {
    device->SetLightState(D3DLIGHTSTATE_MATERIAL, group.hMaterial);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, group.hTexture);
}

// Walks the groups of a mesh whose arrays hold nVerts vertices and nIndices indices. A group that runs
// past either array ends the walk: its counts, and so every later group's start, are not to be trusted.
template <typename Fn>
void ForEachGroup(const MaterialGroup* groups, uint32_t nGroups, uint32_t nVerts, uint32_t nIndices, Fn fn) {
    // The group array has kMeshGroups entries, so a larger stored count is cut to that.
    if (nGroups > static_cast<uint32_t>(kMeshGroups)) nGroups = kMeshGroups;
    uint32_t vertexAt = 0, indexAt = 0;
    for (uint32_t g = 0; g < nGroups; ++g) {
        const MaterialGroup& group = groups[g];
        if (group.nVerts < 0 || group.nIndices < 0) return;
        const uint32_t v = static_cast<uint32_t>(group.nVerts), i = static_cast<uint32_t>(group.nIndices);
        // Compares with what is left instead of adding, so a huge count cannot wrap round. With
        // 100 vertices, 60 of them used, a group of 50 fails as 50 > 40. vertexAt and indexAt
        // never pass their totals, so the subtractions stay valid.
        if (v > nVerts - vertexAt || i > nIndices - indexAt) return;
        fn(group, vertexAt, indexAt);
        vertexAt += v;
        indexAt += i;
    }
}

// Answers null for a selector out of range and also for an empty slot, so callers test the result
// once.
const MeshRecord* SelectedMesh(const MeshHeader& header) {
    if (header.byDrawn >= kMeshAlternatives) return nullptr;
    return header.apMesh[header.byDrawn];
}

} // namespace

// Halves are kept because clip space runs from -W to W: for a 640 by 480 view at 0,0 the centre is
// 320,240 and X = W lands on 320 + 320 = 640.
void SetScreenMapping(const ViewRecord& view) {
    sPipe.shared.screenHalfWidth = static_cast<float>(view.nWidth) / 2.0f;
    sPipe.shared.screenHalfHeight = static_cast<float>(view.nHeight) / 2.0f;
    sPipe.shared.screenOriginX = static_cast<float>(view.nX);
    sPipe.shared.screenOriginY = static_cast<float>(view.nY);
}

// Writes dwColour, which TransformVertices copies into the output, so it has to run before the
// transform. Shading falls off linearly with the angle to the light rather than with its cosine.
void LightVertices(MeshVertex* vertices, const uint8_t* colour, int32_t count) {
    if (!vertices || !colour) return;
    const Render3DState& state = *gpRender3DState;
    const float aR = static_cast<float>(state.byAmbientRed) / 255.0f;
    const float aG = static_cast<float>(state.byAmbientGreen) / 255.0f;
    const float aB = static_cast<float>(state.byAmbientBlue) / 255.0f;
    D3DCOLORVALUE light = {0.0f, 0.0f, 0.0f, 0.0f};
    // With no light in slot 0 the light colour stays black and only the ambient part remains.
    if (gLightTable.slots[0]) light = gLightTable.slots[0]->Desc.dcvColor;
    // (n x W) . L taken as n . (W L), so the world matrix meets the light once per call.
    const float* w = gWorldMatrix;
    const float* l = gLightTable.direction;
    const float wl0 = w[0] * l[0] + w[1] * l[1] + w[2] * l[2];
    const float wl1 = w[4] * l[0] + w[5] * l[1] + w[6] * l[2];
    const float wl2 = w[8] * l[0] + w[9] * l[1] + w[10] * l[2];
    const float cR = colour[0], cG = colour[1], cB = colour[2];
    const uint32_t alpha = static_cast<uint32_t>(colour[3]) << 24;
    for (int32_t n = 0; n < count; ++n) {
        MeshVertex& vx = vertices[n];
        // The dot product as a 16.16 sine, so 65536 stands for 1.0. Normals of other than unit
        // length can exceed that, hence the clamp before the table is read.
        const int32_t d = ToFixedRounded(vx.nx * wl0 + vx.ny * wl1 + vx.nz * wl2);
        const int32_t magnitude = d < 0 ? -d : d;
        // 65535 >> 4 is 4095, so the lookup stays within indices 0 to 4095. The sign is put back
        // afterwards because the table is indexed by magnitude only.
        int32_t a = gAsinTable[static_cast<uint32_t>(magnitude < 65535 ? magnitude : 65535) >> 4];
        if (d < 0) a = -a;
        int32_t angle = ANGLE_QUARTER - a;
        // Normals turned away from the light give more than a quarter turn and are held there, so
        // they all get the same k.
        if (angle > ANGLE_QUARTER) angle = ANGLE_QUARTER;
        const float k = 1.0f - static_cast<float>(angle) / 1024.0f;
        // The group colour scales light and ambient together: 200 * (1.0 * 0.5 + 0.25) gives 150.
        // Sums that pass 255 are pinned by LitChannel, so they cannot spill into the neighbouring
        // channel.
        const uint32_t r = LitChannel(cR * (light.r * k + aR));
        const uint32_t g = LitChannel(cG * (light.g * k + aG));
        const uint32_t b = LitChannel(cB * (light.b * k + aB));
        vx.dwColour = alpha | r << 16 | g << 8 | b;
    }
}

// Keeps clip-space X, Y and W in each vertex for ClipTrianglesNear and writes screen vertices to
// out. It does not check count against the size of out; the caller must.
int32_t TransformVertices(D3DTLVERTEX* out, MeshVertex* vertices, int32_t count) {
    if (!out || !vertices) return 0;
    const float* m = gWorldViewProjMatrix;
    const float hw = sPipe.shared.screenHalfWidth, hh = sPipe.shared.screenHalfHeight;
    const float cx = sPipe.shared.screenOriginX + hw, cy = sPipe.shared.screenOriginY + hh;
    int32_t anyBehind = 0;
    for (int32_t n = 0; n < count; ++n) {
        MeshVertex& vx = vertices[n];
        const float x = vx.x, y = vx.y, z = vx.z;
        const float X = x * m[0] + y * m[4] + z * m[8] + m[12];
        const float Y = x * m[1] + y * m[5] + z * m[9] + m[13];
        const float W = x * m[3] + y * m[7] + z * m[11] + m[15];
        vx.afTransformed[0] = X;
        vx.afTransformed[1] = Y;
        vx.afTransformed[3] = W;
        const int32_t xi = ToFixedRounded(X), yi = ToFixedRounded(Y), wi = ToFixedRounded(W);
        // With a negative W a vertex can be past both opposite sides, but only the first is
        // recorded. That can only make the later rejection keep more triangles, never drop a
        // visible one.
        uint32_t code = xi > wi ? kOutRight : (-xi > wi ? kOutLeft : 0);
        code |= yi > wi ? kOutAbove : (-yi > wi ? kOutBelow : 0);
        // Keeps W above 0.25 for the division below. The comparison uses the same rounded value as
        // the side tests.
        if (wi > kBehindThreshold) {
            const float rhw = 1.0f / W;
            const float Z = x * m[2] + y * m[6] + z * m[10] + m[14];
            vx.afTransformed[2] = Z;
            D3DTLVERTEX& o = out[n];
            o.sx = cx + hw * X * rhw;
            // Y is subtracted because screen rows grow downwards. Along X, a half width of 320 and
            // centre 320 put X 1, W 2 at 320 + 320 * 1 * 0.5 = 480.
            o.sy = cy - hh * Y * rhw;
            o.sz = Z * rhw;
            o.rhw = rhw;
            o.color = vx.dwColour;
            o.specular = kSpecularNone;
            o.tu = vx.u;
            o.tv = vx.v;
        } else {
            code |= kOutBehind;
            anyBehind = 1;
        }
        // Replaces only the outcode byte; the flags above it belong to others and are kept.
        vx.dwTransformFlags = (vx.dwTransformFlags & ~0xFFu) | code;
    }
    return anyBehind;
}

// Needs the outcodes and clip coordinates TransformVertices left in vertices. indexCount and
// vertexCount go in as the group's counts and come out as the counts to draw; an empty list
// changes neither.
void ClipTrianglesNear(D3DTLVERTEX* out, const MeshVertex* vertices, uint16_t* outIndices,
                       const uint16_t* indices, uint32_t& indexCount, int32_t& vertexCount) {
    if (indexCount == 0) return;
    const float nearW = gRender3DSettings.nearDistance;
    const float inv = 1.0f / nearW;
    // Source indices are checked against the count on entry, not against next, so a stray index
    // cannot pick up a vertex that clipping has just added.
    const int32_t entryVertices = vertexCount;
    int32_t next = vertexCount;
    uint32_t written = 0;
    // Whole triangles only: a trailing one or two indices are not a face.
    const uint32_t triangles = indexCount / 3;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint16_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
        if (i0 >= entryVertices || i1 >= entryVertices || i2 >= entryVertices) continue;
        const MeshVertex& v0 = vertices[i0];
        const MeshVertex& v1 = vertices[i1];
        const MeshVertex& v2 = vertices[i2];
        const uint8_t c0 = OutcodeOf(v0), c1 = OutcodeOf(v1), c2 = OutcodeOf(v2);
        // All three corners beyond the same side means no part can show. Triangles that merely
        // straddle a side are kept whole for Direct3D to clip.
        if (c0 & c1 & c2 & kOutSides) continue;
        // kOutBehind is 1, so the sum counts the corners behind; the bit's value must stay 1 for
        // that.
        const int32_t k = (c0 & kOutBehind) + (c1 & kOutBehind) + (c2 & kOutBehind);
        if (k == 3) continue;
        if (k == 0) {
            // Room for 333 whole triangles, as 999 + 3 passes 1000. The loop goes on after a
            // refusal because a split needing 6 indices may fail where a later triangle needing 3
            // fits.
            if (written + 3 > static_cast<uint32_t>(kClipIndexBufferSize)) continue;
            outIndices[written++] = i0;
            outIndices[written++] = i1;
            outIndices[written++] = i2;
            continue;
        }
        // The split is made at nearW, while the behind bit uses 0.25, so the corners are classed
        // again here by the plane actually cut against.
        const bool f0 = v0.afTransformed[3] > nearW;
        const bool f1 = v1.afTransformed[3] > nearW;
        const bool f2 = v2.afTransformed[3] > nearW;
        // Two corners behind leave a triangle; one behind leaves a four-sided shape, drawn as two
        // triangles. Both cases add two vertices.
        const uint32_t need = k == 2 ? 3 : 6;
        if (next + 2 > kTLVertexBufferSize || written + need > static_cast<uint32_t>(kClipIndexBufferSize))
            continue;
        const uint16_t a = static_cast<uint16_t>(next), b = static_cast<uint16_t>(next + 1);
        uint16_t tri[6];
        if (k == 2) {
            if (f0) {
                MakeNearVertex(out[a], v0, v1, nearW, inv);
                MakeNearVertex(out[b], v0, v2, nearW, inv);
                // New vertices stand in the places of the corners they replace, which keeps the
                // winding and so the result of back-face culling.
                tri[0] = i0, tri[1] = a, tri[2] = b;
            } else if (f1) {
                MakeNearVertex(out[a], v1, v0, nearW, inv);
                MakeNearVertex(out[b], v1, v2, nearW, inv);
                tri[0] = a, tri[1] = i1, tri[2] = b;
            } else if (f2) {
                MakeNearVertex(out[a], v2, v0, nearW, inv);
                MakeNearVertex(out[b], v2, v1, nearW, inv);
                tri[0] = a, tri[1] = b, tri[2] = i2;
            } else {
                continue;
            }
        } else {
            if (f0 && f1 && f2) continue;
            if (f0 && f1) {
                MakeNearVertex(out[a], v0, v2, nearW, inv);
                MakeNearVertex(out[b], v1, v2, nearW, inv);
                // The remaining shape is v0, v1, b, a. Its second triangle b, a, i1 is i1, b, a
                // rotated, so both halves wind like the original.
                tri[0] = i0, tri[1] = i1, tri[2] = a, tri[3] = b, tri[4] = a, tri[5] = i1;
            } else if (f0) {
                MakeNearVertex(out[a], v0, v1, nearW, inv);
                MakeNearVertex(out[b], v2, v1, nearW, inv);
                tri[0] = i0, tri[1] = a, tri[2] = i2, tri[3] = a, tri[4] = b, tri[5] = i2;
            } else {
                MakeNearVertex(out[a], v1, v0, nearW, inv);
                MakeNearVertex(out[b], v2, v0, nearW, inv);
                tri[0] = a, tri[1] = i1, tri[2] = i2, tri[3] = a, tri[4] = i2, tri[5] = b;
            }
        }
        for (uint32_t n = 0; n < need; ++n) outIndices[written++] = tri[n];
        next += 2;
    }
    indexCount = written;
    vertexCount = next;
}

void DrawStaticMesh(const MeshRecord& mesh) {
    IDirect3DDevice2* device = gpRender3DState->pDevice2;
    const MeshStaticLayout& m = mesh.Static;
    if (!device || !m.pVerts || !m.pIndices) return;
    // 0x55555555 * 3 is exactly 0xFFFFFFFF; more faces would wrap to a small total, so the limit
    // saturates instead.
    const uint32_t nIndices = m.nFaces > 0x55555555u ? 0xFFFFFFFFu : m.nFaces * 3;
    ForEachGroup(
        m.aGroup, m.nGroups, m.nVerts, nIndices, [&](const MaterialGroup& g, uint32_t v, uint32_t i) {
            SetGroupMaterial(device, g);
            // No lighting here: the vertices are drawn with the dwColour they already hold.
            DrawGroupTransformed(device, m.pVerts + v, m.pIndices + i, g.nVerts, g.nIndices, GROUP_LIT);
        });
}

void DrawMeshNode(const MeshHeader& header) {
    IDirect3DDevice2* device = gpRender3DState->pDevice2;
    const MeshRecord* mesh = SelectedMesh(header);
    if (!device || !mesh) return;
    const MeshObjectLayout& m = mesh->Object;
    if (!m.pIndices) return;
    const int32_t own = gRender3DSettings.ownVertexPipeline;
    // Each path reads its own vertex array, so only the one about to be used has to exist.
    if (own ? !m.pVerts : !m.pDeviceVerts) return;
    // Depth test and depth writes go off for the whole mesh and come back on after the last group.
    // The early returns stand before this point, so none can leave them off.
    const bool dash = header.bDash == 1 && !HasZBufferlessHsr();
    if (dash) {
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    }
    ForEachGroup(
        m.aGroup, m.nGroups, m.nVerts, m.nIndices, [&](const MaterialGroup& g, uint32_t v, uint32_t i) {
            SetGroupMaterial(device, g);
            if (own) {
                // DrawGroupTransformed would refuse such a group anyway; this saves lighting it.
                // The return leaves only this group, not the walk.
                if (g.nVerts > kTLVertexBufferSize) return;
                LightVertices(m.pVerts + v, g.abyColour, g.nVerts);
                DrawGroupTransformed(device, m.pVerts + v, m.pIndices + i, g.nVerts, g.nIndices, GROUP_NODE);
            } else {
                // Plain D3DVT_VERTEX data: Direct3D transforms and lights it with its own matrices
                // and the material just set.
                device->DrawIndexedPrimitive(
                    D3DPT_TRIANGLELIST, D3DVT_VERTEX, static_cast<D3DVERTEX*>(m.pDeviceVerts) + v,
                    static_cast<DWORD>(g.nVerts), m.pIndices + i, static_cast<DWORD>(g.nIndices), 0);
            }
        });
    if (dash) {
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    }
}

// Goes through the own pipeline whatever ownVertexPipeline says, since the fixed depth can only be
// set on vertices transformed here. Vertex colours are used as they stand.
void DrawSkyMesh(const MeshHeader& header) {
    IDirect3DDevice2* device = gpRender3DState->pDevice2;
    const MeshRecord* mesh = SelectedMesh(header);
    if (!device || !mesh) return;
    const MeshObjectLayout& m = mesh->Object;
    if (!m.pVerts || !m.pIndices) return;
    ForEachGroup(
        m.aGroup, m.nGroups, m.nVerts, m.nIndices, [&](const MaterialGroup& g, uint32_t v, uint32_t i) {
            SetGroupMaterial(device, g);
            DrawGroupTransformed(device, m.pVerts + v, m.pIndices + i, g.nVerts, g.nIndices, GROUP_SKY);
        });
}

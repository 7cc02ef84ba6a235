/*
 * Turns a KD3D model image in memory into scene nodes, object meshes, baked static meshes and
 * track cells. CheckModelImage validates the record lists and notes in sLayout where each record
 * starts; a converter then sets the light scale, loads the textures and walks the nodes through
 * that layout. Object meshes keep their own space and hang in the node tree, while static ones are
 * moved to world space and lit once. The layout, span list and model tables are single static
 * records, so conversions cannot overlap or nest. Conversion also writes into the image.
 */
#include "game/engine/render/kd3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "game/engine/core/cleanup.h"
#include "game/engine/display/display.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/core/heap.h"
#include "game/engine/render/lights.h"
#include "game/engine/render/materials.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/textures.h"
#include "game/engine/render/visgrid.h"
#include "platform/bytes.h"

namespace {

// The module's record; what others read is its shared part, in the header.
struct ConverterModule {
    ModelConverter shared{};
};
ConverterModule sConverter;

} // namespace
constinit const ModelConverter& gModelConverter = sConverter.shared;

namespace {

using namespace kd3d;

// Where the records of the image being converted start, and the node fields as CheckModelImage saw
// them: the conversion writes into the image, so it never reads a checked field from it again.
struct ModelLayout {
    uint32_t nNodes, nMeshes, nTextures;
    uint32_t nTextureList;
    uint32_t aNode[65536];
    uint32_t aMesh[65536];
    int16_t anParent[65536];
    uint32_t adwFlags[65536];
    uint8_t abySlots[65536];
};
// Static because of its size, about 15 bytes for each of 65536 entries. CheckModelImage overwrites
// it even when it then refuses the image, so it describes the last image checked.
ModelLayout sLayout;

// The byte ranges of every record of the image being checked, to refuse records that share bytes.
struct RecordSpan {
    uint32_t from, to;
};
struct SpanList {
    // The texture count is limited before any span is added, and the mesh and node counts are
    // 16-bit in the image.
    RecordSpan span[kModelTextureSlots + 2 * 65536];
    uint32_t count;
};
SpanList sSpans;

// The sum cannot wrap, because callers have checked that the record ends inside an image with a
// 32-bit size.
void AddSpan(uint32_t from, uint32_t bytes) {
    sSpans.span[sSpans.count++] = RecordSpan{from, from + bytes};
}

// 1 when no two recorded spans share a byte.
int32_t SpansApart() {
    // After sorting by start, comparing neighbours is enough. Spans 0 to 40 and 40 to 64 pass,
    // since the end is exclusive; 0 to 40 and 36 to 64 do not.
    std::sort(sSpans.span, sSpans.span + sSpans.count,
              [](const RecordSpan& a, const RecordSpan& b) { return a.from < b.from; });
    for (uint32_t i = 1; i < sSpans.count; ++i)
        if (sSpans.span[i].from < sSpans.span[i - 1].to) return 0;
    return 1;
}

// The mesh a node slot names, or null when the slot is empty or names no checked mesh.
uint8_t* SlotMesh(uint8_t* image, uint16_t index) {
    return index != kEmptyMeshSlot && index < sLayout.nMeshes ? image + sLayout.aMesh[index] : nullptr;
}

// One material group of a mesh as its faces split it.
struct GroupRun {
    int32_t nTexture; // -1 for a colour group
    uint32_t nFirstFace, nFaces;
    int32_t nMinVertex, nVerts;
};

// The faces follow directly after the vertex array, so the address depends on the mesh's own
// vertex count. Nothing is checked here: f must be below the face count of a mesh whose size has
// been checked.
const uint8_t* Face(const uint8_t* mesh, uint32_t f) {
    return mesh + kMeshVertices + kModelVertexSize * LoadU16(mesh + kMeshVertexCount) + kModelFaceSize * f;
}

// Splits a mesh's faces into groups: a textured face starts one when its texture is not the last
// textured face's, a colour face when it is the first or its colour (with alpha when asked) is not
// the last colour face's. 0 when there are more groups than a mesh holds, or a group's vertices do
// not form the run its indices need.
int32_t SplitGroups(const uint8_t* mesh, int32_t withAlpha, GroupRun* runs, int32_t* count) {
    const uint32_t faces = LoadU16(mesh + kMeshFaceCount);
    // Texture and colour are remembered apart, so a change of face kind alone starts nothing:
    // texture 3, red, texture 3 gives two groups.
    int32_t lastTexture = -1, haveColour = 0, groups = 0;
    uint32_t lastColour = 0;
    int32_t runMax = 0, prevMax = 0;
    GroupRun* open = nullptr;
    // Ends the open group. Groups must use successive vertex ranges: the first counts from 0 to
    // its highest index, a later one from just above the highest index so far. Indices 0 to 3 and
    // then 4 to 9 give 3 - 0 + 1 = 4 and 9 - 3 = 6 vertices. If the second group also used vertex
    // 2, index 9 would lie 7 above its minimum, outside 6, and the mesh is refused.
    auto close = [&]() -> int32_t {
        if (!open) return 1;
        open->nVerts = runMax - prevMax + (groups == 1 ? 1 : 0);
        prevMax = runMax;
        if (open->nVerts < 1) return 0;
        for (uint32_t f = open->nFirstFace; f < open->nFirstFace + open->nFaces; ++f)
            for (int k = 0; k < 3; ++k)
                if (LoadI16(Face(mesh, f) + kFaceIndices + 2 * k) - open->nMinVertex >= open->nVerts)
                    return 0;
        return 1;
    };
    for (uint32_t f = 0; f < faces; ++f) {
        const uint8_t* face = Face(mesh, f);
        const int32_t texture = LoadI16(face + kFaceTexture);
        int32_t start = 0;
        if (texture >= 0) {
            start = texture != lastTexture;
            lastTexture = texture;
        } else {
            uint32_t colour = LoadU32(face + kFaceColour);
            if (!withAlpha) colour &= 0xFFFFFF;
            // haveColour lets the first colour face start a group even when its colour is 0, the
            // initial lastColour.
            start = !haveColour || colour != lastColour;
            haveColour = 1;
            lastColour = colour;
        }
        if (start) {
            // Closed before this face's indices enter runMax, or they would count for the old
            // group.
            if (!close()) return 0;
            if (groups == kMeshGroups) return 0;
            open = &runs[groups++];
            *open = GroupRun{texture < 0 ? -1 : texture, f, 0, INT32_MAX, 0};
        }
        ++open->nFaces;
        for (int k = 0; k < 3; ++k) {
            const int32_t v = LoadI16(face + kFaceIndices + 2 * k);
            if (v > runMax) runMax = v;
            if (v < open->nMinVertex) open->nMinVertex = v;
        }
    }
    if (!close()) return 0;
    *count = groups;
    return 1;
}

// Each colour group costs the conversion one material; a textured group uses its texture's.
int32_t ColourGroups(const GroupRun* runs, int32_t count) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) n += runs[i].nTexture < 0;
    return n;
}

// A mesh record's body fits its record, its faces name its vertices and the model's textures.
int32_t CheckMesh(const uint8_t* mesh, uint32_t room, uint32_t textures) {
    const ByteReader in(mesh, room);
    int32_t recordSize = 0;
    uint16_t verts = 0, faces = 0;
    if (!in.I32At(kMeshRecordSize, recordSize) || !in.U16At(kMeshVertexCount, verts) ||
        !in.U16At(kMeshFaceCount, faces) || room < kModelMeshSize)
        return 0;
    // Computed in 64 bits so the counts cannot wrap it. A record may be longer than its body,
    // since the list steps by the record size, but not shorter.
    const uint64_t body =
        kModelMeshSize + uint64_t{kModelVertexSize} * verts + uint64_t{kModelFaceSize} * faces;
    if (recordSize < 0 || uint64_t(recordSize) < body || uint32_t(recordSize) > room) return 0;
    if (verts == 0 || faces == 0) return 1;
    for (uint32_t f = 0; f < faces; ++f) {
        const uint8_t* face = Face(mesh, f);
        for (int k = 0; k < 3; ++k) {
            const int32_t v = LoadI16(face + kFaceIndices + 2 * k);
            if (v < 0 || uint32_t(v) >= verts) return 0;
        }
        // -1 marks a colour face; with 5 textures the values -1 to 4 pass.
        const int32_t t = LoadI16(face + kFaceTexture);
        if (t < -1 || (t >= 0 && uint32_t(t) >= textures)) return 0;
    }
    return 1;
}

// Checks the groups of a mesh a conversion will build and counts its colour materials.
int32_t CheckMeshGroups(const uint8_t* image, uint16_t index, int32_t withAlpha, int32_t* materials) {
    if (index == kEmptyMeshSlot) return 1;
    const uint8_t* mesh = image + sLayout.aMesh[index];
    if (LoadU16(mesh + kMeshVertexCount) == 0 || LoadU16(mesh + kMeshFaceCount) == 0) return 1;
    // Makes the same split as the conversion will, so withAlpha must match it: 0 for object
    // meshes, 1 for static and track ones. Two slots naming one mesh add its colour groups twice,
    // since each conversion can make its own materials.
    GroupRun runs[kMeshGroups];
    int32_t count = 0;
    if (!SplitGroups(mesh, withAlpha, runs, &count)) return 0;
    *materials += ColourGroups(runs, count);
    return 1;
}

int32_t Is8BitDisplay() {
    return gpDisplayState && gpDisplayState->nBitsPerPixel == 8;
}
int32_t IsHardware() {
    return gpRender3DState && gpRender3DState->bHardware;
}

// name12 is a 12-byte field that need not end in a zero, so these comparisons are bounded by the
// prefix length or by 12.
int32_t StartsWith(const char* name12, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return std::strncmp(name12, prefix, n) == 0;
}
int32_t NameIs(const char* name12, const char* text) {
    return std::strncmp(name12, text, 12) == 0;
}
// The disc writes the number-strip names in mixed case.
int32_t NameIsAnyCase(const char* name12, const char* text) {
    return strncasecmp(name12, text, 12) == 0;
}

// Adds the slot after the texture materials: with 10 textures the first colour material becomes
// entry 10. Returns null when the table is full, there is no renderer or the slot cannot be made;
// the group then gets material handle 0.
MaterialSlot* NewColourMaterial(const uint8_t* diffuse, const uint8_t* ambient, const uint8_t* specular) {
    if (sConverter.shared.model.materialCount >= kModelMaterialSlots || !gpRender3DState) return nullptr;
    MaterialSlot* slot = nullptr;
    if (CreateMaterialSlot(&slot, 0, 0, diffuse, ambient, specular, 0.0f, 16) == kNoMaterialSlot)
        return nullptr;
    sConverter.shared.model.materials[sConverter.shared.model.materialCount++] = slot;
    return slot;
}

// Takes the handles of a loaded texture, with 0 for what is not there. withColour also reads the
// material's diffuse colour back as bytes; if that fails, they stay 0 from the reset in
// BuildGroups.
void TextureGroup(MaterialGroup& g, int32_t texture, int32_t withColour) {
    const ModelTexture& t = sConverter.shared.model.textures[texture];
    g.hTexture = t.pTexture ? t.pTexture->hTexture : 0;
    g.hMaterial = t.pMaterial ? t.pMaterial->hMaterial : 0;
    if (!withColour || !t.pMaterial || !t.pMaterial->pMaterial) return;
    D3DMATERIAL m{};
    m.dwSize = sizeof m;
    if (t.pMaterial->pMaterial->GetMaterial(&m) != 0) return;
    const float c[4] = {m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a};
    for (int k = 0; k < 4; ++k) {
        // Clamped before the cast, because converting an out-of-range float to a byte is
        // undefined. The fraction is cut off: 0.5 gives 127.5 and then 127.
        const float v = c[k] * 255.0f;
        g.abyColour[k] = v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<uint8_t>(v);
    }
}

// Doubles with saturation: 100 gives 200, while 128 gives 255 rather than a wrapped 0.
uint8_t Double(uint8_t c) {
    return static_cast<uint8_t>(c >= 128 ? 255 : 2 * c);
}

// Fills a mesh's groups and its relative index array from its runs. Object meshes take group
// colours and the colour-face alpha alpha; static meshes halve and double the faces' own alpha.
void BuildGroups(const uint8_t* mesh, const GroupRun* runs, int32_t count, MaterialGroup* groups,
                 uint16_t* indices, int32_t object, int32_t alpha) {
    uint32_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        const GroupRun& r = runs[i];
        MaterialGroup& g = groups[i];
        g = MaterialGroup{};
        if (r.nTexture >= 0) {
            TextureGroup(g, r.nTexture, object);
        } else {
            const uint8_t* c = Face(mesh, r.nFirstFace) + kFaceColour;
            const uint8_t a = object ? static_cast<uint8_t>(alpha) : c[3];
            // A red of 200 gives diffuse 100 and ambient 255; a red of 100 gives 50 and 200.
            const uint8_t diffuse[4] = {uint8_t(c[0] / 2), uint8_t(c[1] / 2), uint8_t(c[2] / 2),
                                        object ? a : uint8_t(a / 2)};
            const uint8_t ambient[4] = {Double(c[0]), Double(c[1]), Double(c[2]), object ? a : Double(a)};
            const uint8_t specular[3] = {c[0], c[1], c[2]};
            MaterialSlot* slot = NewColourMaterial(diffuse, ambient, specular);
            g.hMaterial = slot ? slot->hMaterial : 0;
            if (object)
                g.abyColour[0] = c[0], g.abyColour[1] = c[1], g.abyColour[2] = c[2], g.abyColour[3] = 255;
        }
        g.nVerts = static_cast<int16_t>(r.nVerts);
        g.nIndices = static_cast<int16_t>(3 * r.nFaces);
        // Indices count from the group's lowest vertex: in a group over vertices 4 to 9, index 6
        // is stored as 2. SplitGroups has ensured that the result stays below nVerts.
        for (uint32_t f = r.nFirstFace; f < r.nFirstFace + r.nFaces; ++f)
            for (int k = 0; k < 3; ++k)
                indices[at++] =
                    static_cast<uint16_t>(LoadI16(Face(mesh, f) + kFaceIndices + 2 * k) - r.nMinVertex);
    }
}

// Coordinates are 16.16 fixed point. One repeat at most is taken off: 98304 is 1.5 and becomes
// 0.5, while 65536 stays 1.0.
float StoredU(int32_t u) {
    const float f = static_cast<float>(u) / 65536.0f;
    return f > 1.0f ? f - 1.0f : f;
}
// Shifts the value up by one: -16384 is -0.25 and becomes 0.75.
float StoredV(int32_t v) {
    return static_cast<float>(v) / 65536.0f + 1.0f;
}
// Limits a coordinate to 0.02 to 0.99, so 1.0 becomes 0.99. Static meshes go through this; object
// meshes keep the converted values.
float HeldUv(float f) {
    return f > 0.99f ? 0.99f : f < 0.02f ? 0.02f : f;
}

void SetCorners(float (*corners)[3], float minX, float maxX, float minZ, float maxZ) {
    const float c[4][3] = {{minX, 0, minZ}, {maxX, 0, minZ}, {maxX, 0, maxZ}, {minX, 0, maxZ}};
    std::memcpy(corners, c, sizeof c);
}

// Converts a mesh into one alternative of a node's header, leaving the vertices in the mesh's own
// space. Each vertex is written twice, as packed floats in pDeviceVerts and as a MeshVertex. The
// caller has already skipped meshes without vertices or faces, so the bounds below are finite.
void ConvertObjectMesh(MeshHeader* header, int32_t slot, const uint8_t* mesh, int32_t share) {
    if (slot < 0 || slot >= kMeshAlternatives) return;
    uint8_t* m = const_cast<uint8_t*>(mesh);
    const uint32_t verts = LoadU16(mesh + kMeshVertexCount), faces = LoadU16(mesh + kMeshFaceCount);
    // Colour faces of a private conversion draw at the device's own alpha.
    const int32_t alpha = share ? 0 : IsHardware() ? 150 : 255;
    if (!share)
        for (uint32_t f = 0; f < faces; ++f)
            if (LoadI16(Face(mesh, f) + kFaceTexture) < 0)
                m[Face(mesh, f) - mesh + kFaceColour + 3] = uint8_t(alpha);
    GroupRun runs[kMeshGroups];
    int32_t count = 0;
    // Split without alpha, just as CheckNodeList counted this mesh, so groups and materials agree
    // with the check.
    if (!SplitGroups(mesh, 0, runs, &count)) return;
    AllocObjectMesh(header, slot, verts, 3 * faces);
    // AllocObjectMesh shows failure by leaving the slot alone, so this test needs the header that
    // MakeObjectNode zeroed.
    MeshRecord* record = header->apMesh[slot];
    if (!record) return;
    ++header->byCount;
    std::memcpy(record->szName, mesh + kMeshName, 12);
    MeshObjectLayout& o = record->Object;
    float* device = static_cast<float*>(o.pDeviceVerts);
    float minX = INFINITY, maxX = -INFINITY, minZ = INFINITY, maxZ = -INFINITY;
    for (uint32_t i = 0; i < verts; ++i) {
        const uint8_t* v = mesh + kMeshVertices + kModelVertexSize * i;
        const float x = LoadI32(v) / 65536.0f, y = LoadI32(v + 4) / 65536.0f, z = LoadI32(v + 8) / 65536.0f;
        const float nx = LoadI32(v + kVertexNormal) / 65536.0f,
                    ny = LoadI32(v + kVertexNormal + 4) / 65536.0f,
                    nz = LoadI32(v + kVertexNormal + 8) / 65536.0f;
        const float u = StoredU(LoadI32(v + kVertexU)), w = StoredV(LoadI32(v + kVertexV));
        // Position, normal and texture coordinates: 8 floats, the 32 bytes per vertex that
        // AllocObjectMesh reserves.
        const float d[8] = {x, y, z, nx, ny, nz, u, w};
        std::memcpy(device + 8 * i, d, sizeof d);
        MeshVertex& mv = o.pVerts[i];
        mv = MeshVertex{};
        mv.x = x, mv.y = y, mv.z = z, mv.u = u, mv.v = w, mv.nx = nx, mv.ny = ny, mv.nz = nz;
        mv.dwColour = 0xFFFFFFFFu;
        minX = std::fmin(minX, x), maxX = std::fmax(maxX, x), minZ = std::fmin(minZ, z),
        maxZ = std::fmax(maxZ, z);
    }
    SetCorners(o.Corners, minX, maxX, minZ, maxZ);
    BuildGroups(mesh, runs, count, o.aGroup, o.pIndices, 1, alpha);
    o.nGroups = static_cast<uint32_t>(count);
}

// Moves the vertices into world space and takes the bounding corners from the result. The turned
// normals go back into the image, not into the MeshVertex, and LightStaticVertices reads them from
// there. This must therefore run first, also because it resets the vertex colours.
void BakeStaticVertices(uint8_t* vertices, MeshRecord* mesh, const int32_t* matrix) {
    MeshStaticLayout& s = mesh->Static;
    float minX = INFINITY, maxX = -INFINITY, minZ = INFINITY, maxZ = -INFINITY;
    for (uint32_t i = 0; i < s.nVerts; ++i) {
        uint8_t* v = vertices + kModelVertexSize * i;
        const int32_t p[3] = {LoadI32(v), LoadI32(v + 4), LoadI32(v + 8)};
        int32_t w[3];
        TransformPointFixed(w, p, matrix);
        MeshVertex& mv = s.pVerts[i];
        mv = MeshVertex{};
        mv.x = w[0] / 65536.0f, mv.y = w[1] / 65536.0f, mv.z = w[2] / 65536.0f;
        mv.u = HeldUv(StoredU(LoadI32(v + kVertexU)));
        mv.v = HeldUv(StoredV(LoadI32(v + kVertexV)));
        const int32_t n[3] = {LoadI32(v + kVertexNormal), LoadI32(v + kVertexNormal + 4),
                              LoadI32(v + kVertexNormal + 8)};
        int32_t turned[3];
        RotateVectorFixed(turned, n, matrix);
        for (int k = 0; k < 3; ++k) StoreU32(v + kVertexNormal + 4 * k, static_cast<uint32_t>(turned[k]));
        minX = std::fmin(minX, mv.x), maxX = std::fmax(maxX, mv.x);
        minZ = std::fmin(minZ, mv.z), maxZ = std::fmax(maxZ, mv.z);
    }
    SetCorners(s.Corners, minX, maxX, minZ, maxZ);
}

// Gives each vertex a grey level: the dot product of its normal and the light direction goes
// through an arcsine table, is multiplied by lightScale and raised by the ambient red. A negative
// product leaves the ambient level alone.
void LightStaticVertices(MeshRecord* mesh, const uint8_t* vertices) {
    MeshStaticLayout& s = mesh->Static;
    const float ambient = gpRender3DState ? gpRender3DState->byAmbientRed : 0;
    for (uint32_t i = 0; i < s.nVerts; ++i) {
        const uint8_t* n = vertices + kModelVertexSize * i + kVertexNormal;
        const float d = LoadI32(n) / 65536.0f * gLightTable.direction[0] +
                        LoadI32(n + 4) / 65536.0f * gLightTable.direction[1] +
                        LoadI32(n + 8) / 65536.0f * gLightTable.direction[2];
        // Turns the size of d into a table index: 0.5 gives 32768, and divided by 16 that is 2048.
        // Values of 1 and above are held at 65535, which gives 4095.
        const double scaled = std::fabs(double(d)) * 65536.0;
        const int32_t step = static_cast<int32_t>(scaled > 65535.0 ? 65535.0 : scaled) / 16;
        int32_t a = gAsinTable[step < ASIN_TABLE_SIZE ? step : ASIN_TABLE_SIZE - 1];
        if (d < 0) a = -a;
        const float b = a >= 0 ? float(a) : 0.0f;
        const float lit = b * sConverter.shared.model.lightScale + ambient;
        const uint32_t level = lit >= 255.0f ? 255u : static_cast<uint32_t>(lit);
        s.pVerts[i].dwColour = 0xFF000000u | (level << 16) | (level << 8) | level;
    }
}

// Converts a mesh record into a static mesh baked with the matrix; shade greys the faces whose shade
// bit is set, as track meshes do. Arrays of a mesh converted before into the same record are freed.
void ConvertStaticMesh(MeshRecord* record, uint8_t* mesh, const int32_t* matrix, int32_t shade) {
    MeshStaticLayout& s = record->Static;
    const uint32_t verts = LoadU16(mesh + kMeshVertexCount), faces = LoadU16(mesh + kMeshFaceCount);
    GroupRun runs[kMeshGroups];
    int32_t count = 0;
    // Split with alpha, so colours that differ in alpha alone get separate groups. The record is
    // still untouched here, and a failed split leaves it as it was.
    if (!SplitGroups(mesh, 1, runs, &count)) return;
    // The record must hold null or arrays from an earlier conversion, which is why a new record
    // has to be zeroed before this call.
    if (s.pVerts) FreeMemory(s.pVerts);
    if (s.pIndices) FreeMemory(s.pIndices);
    s = MeshStaticLayout{};
    std::memcpy(record->szName, mesh + kMeshName, 12);
    s.byMeshKind = StartsWith(record->szName, "FENCE")  ? kMeshFence
                   : StartsWith(record->szName, "TREE") ? kMeshTree
                                                        : kMeshPlain;
    s.pVerts = static_cast<MeshVertex*>(AllocMemory(sizeof(MeshVertex) * verts));
    s.pIndices = static_cast<uint16_t*>(AllocMemory(sizeof(uint16_t) * 3 * faces));
    // One array without the other is no use: it is freed and the layout cleared, leaving a mesh
    // with 0 vertices and no dangling pointer.
    if (!s.pVerts || !s.pIndices) {
        if (s.pVerts) FreeMemory(s.pVerts);
        if (s.pIndices) FreeMemory(s.pIndices);
        s = MeshStaticLayout{};
        return;
    }
    s.nVerts = verts;
    s.nFaces = faces;
    BakeStaticVertices(mesh + kMeshVertices, record, matrix);
    LightStaticVertices(record, mesh + kMeshVertices);
    // Runs after the lighting, whose colours it replaces. Colour belongs to the vertex, so an
    // unshaded face sharing a vertex with a shaded one is greyed there too.
    if (shade)
        for (uint32_t f = 0; f < faces; ++f) {
            const uint8_t* face = Face(mesh, f);
            if (!(face[kFaceFlags] & kFaceShadeBit)) continue;
            for (int k = 0; k < 3; ++k) s.pVerts[LoadI16(face + kFaceIndices + 2 * k)].dwColour = 0xFF828282u;
        }
    BuildGroups(mesh, runs, count, s.aGroup, s.pIndices, 0, 0);
    s.nGroups = static_cast<uint32_t>(count);
}

void ReadMatrix(int32_t* out, const uint8_t* record) {
    for (int k = 0; k < 16; ++k) out[k] = LoadI32(record + kNodeMatrix + 4 * k);
}

// The highest of the three bits wins: bits 26 and 24 together give class 1, bit 24 alone gives 4,
// none gives 3.
int32_t DrawClassOf(uint32_t flags) {
    return flags & (1u << 26) ? 1 : flags & (1u << 25) ? 2 : flags & (1u << 24) ? 4 : 3;
}

// Sets the factor for LightStaticVertices from the light in slot 0, so it must run before any
// static mesh is converted. A red of 65536 gives 0.244140625; without a light the factor is 0 and
// the ambient level remains.
void StartConversion() {
    sConverter.shared.model.lightScale =
        gLightTable.count > 0 && gLightTable.slots[0]
            ? static_cast<float>(gLightTable.slots[0]->nRed) / 65536.0f * 0.244140625f
            : 0.0f;
}

// Cleanup handler. It forgets the node without freeing it and resets cleanupPushed, so the next
// LoadSkyModel registers it again.
int32_t ClearSkyPresent() {
    sConverter.shared.sky = ModelSky{};
    return 1;
}
int32_t ClearFarObjects() {
    sConverter.shared.farObjects = ModelFarObjects{};
    return 1;
}

// The texture entries from `at`, each picture inside the image.
int32_t CheckTextureList(const ByteReader& in, uint32_t size, uint32_t at) {
    ModelLayout& l = sLayout;
    l.nTextureList = at;
    for (uint32_t i = 0; i < l.nTextures; ++i) {
        // at is compared first, because size - at is unsigned and would wrap if at lay past the
        // end.
        if (at > size || size - at < kModelTextureEntrySize) return 0;
        uint32_t picture = 0;
        in.U32At(at + 12, picture);
        if (picture > size - at - kModelTextureEntrySize) return 0;
        AddSpan(at, kModelTextureEntrySize + picture);
        at += kModelTextureEntrySize + picture;
    }
    return 1;
}

// The mesh records from `at`, each of them sound.
int32_t CheckMeshList(const uint8_t* image, const ByteReader& in, uint32_t size, uint32_t at) {
    ModelLayout& l = sLayout;
    for (uint32_t i = 0; i < l.nMeshes; ++i) {
        if (at > size || !CheckMesh(image + at, size - at, l.nTextures)) return 0;
        l.aMesh[i] = at;
        // CheckMesh has ensured that the size is at least a mesh header and at most the rest of
        // the image, so at moves forward and stays inside.
        uint32_t recordSize = 0;
        in.U32At(at + kMeshRecordSize, recordSize);
        AddSpan(at, recordSize);
        at += recordSize;
    }
    return 1;
}

// The node records from `at`: each inside the image with its mesh slots, an object's parents made
// before their children, and the material groups of every slot counted into *materials.
int32_t CheckNodeList(const uint8_t* image, uint32_t size, uint32_t at, int32_t track, int32_t* materials) {
    ModelLayout& l = sLayout;
    // created runs in step with made in ConvertModel: it counts object records, and parent indices
    // refer to that count. For object, child, static, object, child, the last child names its
    // parent as 2, not 3. isStatic carries over from a top-level record to the children after it.
    int32_t created = 0, isStatic = 0;
    for (uint32_t i = 0; i < l.nNodes; ++i) {
        if (at > size || size - at < kModelNodeSize) return 0;
        const uint8_t* r = image + at;
        const ByteReader node(r, size - at);
        int32_t recordSize = 0;
        uint16_t parentField = 0;
        uint32_t flags = 0;
        node.I32At(kNodeRecordSize, recordSize);
        node.U16At(kNodeParent, parentField);
        node.U32At(kNodeFlags, flags);
        const int16_t parent = static_cast<int16_t>(parentField);
        const uint8_t slots = r[kNodeSlotCount];
        // The slot list must fit the record before it is read. The comparison is signed, so a
        // negative size is refused before the cast.
        if (recordSize < int32_t(kModelNodeSize + 2 * slots) || uint32_t(recordSize) > size - at) return 0;
        for (uint32_t j = 0; j < slots; ++j) {
            uint16_t m = 0;
            node.U16At(kNodeSlotList + 2 * j, m);
            if (m != kEmptyMeshSlot && m >= l.nMeshes) return 0;
        }
        l.aNode[i] = at;
        l.anParent[i] = parent;
        l.adwFlags[i] = flags;
        l.abySlots[i] = slots;
        AddSpan(at, uint32_t(recordSize));
        at += uint32_t(recordSize);
        if (!track) {
            if (parent == -1) isStatic = (flags & kNodeStaticBit) != 0;
            if (!isStatic) {
                // A parent is -1 or an earlier object record, so the tree has no cycles and
                // ConvertModel finds the parent's entry already filled.
                if (parent < -1 || parent >= created) return 0;
                // A mesh header has kMeshAlternatives places; static records have no header and no
                // such limit.
                if (slots > uint32_t(kMeshAlternatives)) return 0;
                ++created;
            }
        }
        for (uint32_t j = 0; j < slots; ++j)
            if (!CheckMeshGroups(image, LoadU16(r + kNodeSlotList + 2 * j), track || isStatic, materials))
                return 0;
    }
    return 1;
}

} // namespace

// Checks the header and the three record lists and fills sLayout, on which the converters rely
// without testing again. A track image has no parent or slot limit but may have just one node more
// than there are cells, since node 0 takes none.
int32_t CheckModelImage(const uint8_t* image, uint32_t size, int32_t track) {
    if (!image) return 0;
    const ByteReader in(image, size);
    uint8_t tag[4] = {};
    int32_t version = 0;
    uint16_t nodes = 0, meshes = 0, textures = 0;
    uint32_t nodeAt = 0, meshAt = 0, textureAt = 0;
    if (size < kModelHeaderSize) return 0;
    std::memcpy(tag, image + kTag, 4);
    if (std::memcmp(tag, "KD3D", 4) != 0 || !in.I32At(kVersion, version) || version != kModelVersion)
        return 0;
    in.U16At(kNodeCount, nodes), in.U16At(kMeshCount, meshes), in.U16At(kTextureCount, textures);
    in.U32At(kNodeOffset, nodeAt), in.U32At(kMeshOffset, meshAt), in.U32At(kTextureOffset, textureAt);
    ModelLayout& l = sLayout;
    l.nNodes = nodes;
    l.nMeshes = meshes;
    l.nTextures = textures;
    sSpans.count = 0;
    if (l.nTextures > uint32_t(kModelTextureSlots)) return 0;
    // Textures, meshes, then nodes: the groups of a node's meshes are found through aMesh, which
    // the mesh pass fills.
    if (!CheckTextureList(in, size, textureAt) || !CheckMeshList(image, in, size, meshAt)) return 0;
    if (track && l.nNodes > uint32_t(kTrackCells) + 1) return 0;
    // Each texture takes an entry in the material table and each colour group adds one: 20
    // textures and 5 colour groups need 25.
    int32_t materials = int32_t(l.nTextures);
    if (!CheckNodeList(image, size, nodeAt, track, &materials)) return 0;
    // The conversion writes into node and mesh records: no record may share bytes with another, or a
    // count checked here could change before it is used.
    return materials <= kModelMaterialSlots && SpansApart();
}

MeshRecord* FindObjectMesh(const char* name) {
    for (int32_t i = 0; i < sConverter.shared.objectMeshes.table.nCount; ++i)
        if (sConverter.shared.objectMeshes.table.apMesh[i] &&
            std::strncmp(sConverter.shared.objectMeshes.table.apMesh[i]->szName, name, 12) == 0)
            return sConverter.shared.objectMeshes.table.apMesh[i];
    return nullptr;
}

// The table can have gaps, so the loop ends once it has met gTextureTable.count live entries.
// privateOnly 0 finds shared textures, any other value private ones; neither kind matches for the
// other.
TextureEntry* FindTextureByName(const char* name, int32_t privateOnly) {
    int32_t live = 0;
    for (int32_t i = 0; i < kMaxTextures && live < gTextureTable.count; ++i) {
        TextureEntry* t = TextureEntryAt(i);
        if (!t) continue;
        ++live;
        if (std::strncmp(t->szName, name, 12) == 0 && (t->bShared != 0) == (privateOnly == 0)) return t;
    }
    return nullptr;
}

// Fills the texture table in list order, so a face's texture number is its index. A texture
// already loaded with the same name and sharing is reused with its material, and the picture in
// the image is ignored. The list must have passed CheckTextureList, as lengths are not tested
// here.
void LoadModelTextures(const uint8_t* list, int32_t privateOnly, int32_t count) {
    uint8_t diffuse[4], ambient[4];
    auto set = [](uint8_t* c, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        c[0] = r, c[1] = g, c[2] = b, c[3] = a;
    };
    // An 8-bit display overrides the other choices. Otherwise shared textures get white and
    // private ones a blue tint, on hardware with the same alpha of 150 that ConvertObjectMesh
    // gives private colour faces.
    const int32_t bits8 = Is8BitDisplay(), hardware = IsHardware();
    if (bits8) {
        set(diffuse, 255, 255, 255, 255), set(ambient, 255, 255, 255, 0);
    } else if (!privateOnly) {
        set(diffuse, 255, 255, 255, 255), set(ambient, 255, 255, 255, 255);
    } else if (hardware) {
        set(diffuse, 150, 150, 255, 150), set(ambient, 100, 100, 180, 150);
    } else {
        set(diffuse, 130, 130, 255, 255), set(ambient, 100, 100, 200, 255);
    }
    const int32_t ramp = bits8 ? 32 : hardware ? 0 : 1;
    std::memset(sConverter.shared.model.textures, 0, sizeof sConverter.shared.model.textures);
    std::memset(sConverter.shared.model.materials, 0, sizeof sConverter.shared.model.materials);
    sConverter.shared.model.materialCount = 0;
    if (count > kModelTextureSlots) count = kModelTextureSlots;
    const uint8_t* at = list;
    for (int32_t i = 0; i < count; ++i) {
        char name[13] = {};
        std::memcpy(name, at, 12);
        const uint32_t bytes = LoadU32(at + 12);
        TextureEntry* t = FindTextureByName(name, privateOnly);
        if (!t) {
            const int32_t flags =
                TEXTURE_CREATE | TEXTURE_NO_MATERIAL |
                (NameIsAnyCase(name, "lista") || NameIsAnyCase(name, "listb") ? TEXTURE_KEEP_SOURCE : 0);
            t = LoadTexture(at + kModelTextureEntrySize, bytes, flags);
            if (t) {
                if (privateOnly) t->bShared = 0;
                std::memcpy(t->szName, name, 12);
                const uint8_t grey = NameIs(name, "WSCRN")                               ? 75
                                     : NameIs(name, "ENGFLO") || NameIs(name, "LREDCON") ? 0
                                                                                         : 50;
                const uint8_t specular[3] = {grey, grey, grey};
                MaterialSlot* slot = nullptr;
                const int16_t index = gpRender3DState
                                          ? CreateMaterialSlot(&slot, t ? t->hTexture : 0, 1, diffuse,
                                                               ambient, specular, 0.0f, ramp)
                                          : kNoMaterialSlot;
                if (index != kNoMaterialSlot) {
                    t->pMaterial = slot;
                    t->nMaterial = static_cast<uint16_t>(index);
                }
            }
        }
        // A texture that failed to load still takes its place, with null pointers; leaving it out
        // would shift the numbers after it.
        sConverter.shared.model.textures[i] = ModelTexture{t, t ? t->pMaterial : nullptr};
        sConverter.shared.model.materials[i] = t ? t->pMaterial : nullptr;
        at += kModelTextureEntrySize + bytes;
    }
    sConverter.shared.model.materialCount = count;
}

// Allocates a zeroed record with its arrays and gives it to the object mesh table, which owns it.
// The header borrows it, as several headers can share a mesh through FindObjectMesh. On a bad
// slot, a full table or a failed allocation the header stays unchanged.
void AllocObjectMesh(MeshHeader* header, int32_t slot, uint32_t vertexCount, uint32_t indexCount) {
    if (!header || slot < 0 || slot >= kMeshAlternatives ||
        sConverter.shared.objectMeshes.table.nCount >= kObjectMeshSlots)
        return;
    if (!sConverter.shared.objectMeshes.cleanupPushed) {
        // Registered once; ReleaseObjectMeshes clears the flag, so meshes made after a release
        // register it again.
        PushCleanup(ReleaseObjectMeshes);
        sConverter.shared.objectMeshes.cleanupPushed = 1;
    }
    MeshRecord* r = static_cast<MeshRecord*>(AllocMemory(sizeof(MeshRecord)));
    if (!r) return;
    std::memset(r, 0, sizeof *r);
    MeshObjectLayout& o = r->Object;
    o.pDeviceVerts = AllocMemory(32 * (vertexCount ? vertexCount : 1));
    o.pVerts = static_cast<MeshVertex*>(AllocMemory(sizeof(MeshVertex) * (vertexCount ? vertexCount : 1)));
    o.pIndices = static_cast<uint16_t*>(AllocMemory(sizeof(uint16_t) * (indexCount ? indexCount : 1)));
    if (!o.pDeviceVerts || !o.pVerts || !o.pIndices) {
        if (o.pDeviceVerts) FreeMemory(o.pDeviceVerts);
        if (o.pVerts) FreeMemory(o.pVerts);
        if (o.pIndices) FreeMemory(o.pIndices);
        FreeMemory(r);
        return;
    }
    o.nVerts = vertexCount;
    o.nIndices = indexCount;
    sConverter.shared.objectMeshes.table.apMesh[sConverter.shared.objectMeshes.table.nCount++] = r;
    header->apMesh[slot] = r;
}

// Frees through the table, so a mesh shared by several headers is freed once. Headers still
// pointing to these meshes are stale afterwards.
int32_t ReleaseObjectMeshes() {
    for (int32_t i = 0; i < sConverter.shared.objectMeshes.table.nCount; ++i) {
        MeshRecord* r = sConverter.shared.objectMeshes.table.apMesh[i];
        if (!r) continue;
        FreeMemory(r->Object.pDeviceVerts);
        FreeMemory(r->Object.pVerts);
        FreeMemory(r->Object.pIndices);
        FreeMemory(r);
    }
    sConverter.shared.objectMeshes = ModelObjectMeshes{};
    return 1;
}

namespace {

// The scene node of an object record under `under`, a mesh node when the record has slots (and a
// header could be had, returned in *header), else a group; placed by the record's matrix.
SceneNode* MakeObjectNode(SceneNode* under, uint32_t flags, uint32_t slots, const int32_t matrix[16],
                          MeshHeader** header) {
    SceneNode* node = CreateNode(under);
    if (!node) return nullptr;
    // Without slots or a header the node becomes a group, which can still carry children; *header
    // is then null and ConvertSlots skips the meshes.
    if (slots > 0 && (*header = AllocMeshHeader()) != nullptr) {
        // ConvertObjectMesh reads a null apMesh entry as failure and counts byCount up from 0.
        std::memset(*header, 0, sizeof **header);
        SetNodeContent(node, NODE_MESH, *header);
    } else {
        SetNodeContent(node, NODE_GROUP, nullptr);
    }
    int32_t identity[16];
    SetIdentityFixed(identity);
    for (int k = 0; k < 16; ++k) node->LocalMatrix[k] = static_cast<float>(matrix[k]) / 65536.0f;
    std::memcpy(node->BaseMatrix, node->LocalMatrix, sizeof node->BaseMatrix);
    node->nId = static_cast<int32_t>(flags & 0xFFFFFF);
    // Compared as integers, so the match is exact: one entry off by 1/65536 is enough to fail it.
    if (std::memcmp(matrix, identity, 16 * sizeof(int32_t)) == 0) node->bInheritWorld = 1;
    return node;
}

// The meshes of a node record's slots: an object's into its header (a shared mesh found by name
// is taken as it is), a static record's baked into its static mesh at the matrix.
void ConvertSlots(uint8_t* image, const uint8_t* r, uint32_t slots, int32_t isStatic, MeshHeader* header,
                  StaticMesh* staticMesh, const int32_t staticMatrix[16], int32_t share) {
    for (uint32_t j = 0; j < slots; ++j) {
        // An empty slot is skipped but keeps its number: the mesh in slot 2 goes to apMesh[2] even
        // when slot 1 is empty.
        uint8_t* mesh = SlotMesh(image, LoadU16(r + kNodeSlotList + 2 * j));
        if (!mesh) continue;
        if (!isStatic) {
            if (!header || j >= uint32_t(kMeshAlternatives)) continue;
            header->bDash = StartsWith(reinterpret_cast<const char*>(mesh + kMeshName), "DASH");
            if (share) {
                char name[13] = {};
                std::memcpy(name, mesh + kMeshName, 12);
                if (MeshRecord* found = FindObjectMesh(name)) {
                    header->apMesh[j] = found;
                    ++header->byCount;
                    continue;
                }
            }
        }
        if (LoadU16(mesh + kMeshVertexCount) == 0 || LoadU16(mesh + kMeshFaceCount) == 0) continue;
        // All slots of a static record go into the same StaticMesh, where each conversion replaces
        // the one before.
        if (!isStatic)
            ConvertObjectMesh(header, int32_t(j), mesh, share);
        else if (staticMesh)
            ConvertStaticMesh(staticMesh->pMesh, mesh, staticMatrix, 0);
    }
}

} // namespace

// Builds a model under parent and returns its first object node. Null means that the image was
// refused, no object node could be made, or the model has static records alone, which get no
// nodes. share is 0 or 1: 1 reuses textures and meshes found by name, 0 keeps the model's own.
SceneNode* ConvertModel(uint8_t* image, uint32_t size, SceneNode* parent, int32_t share) {
    if (!CheckModelImage(image, size, 0)) return nullptr;
    StartConversion();
    // Must precede the nodes: it resets the material table and fills the textures that the groups
    // look up.
    LoadModelTextures(image + sLayout.nTextureList, 1 - share, int32_t(sLayout.nTextures));
    // The nodes this conversion made, by creation order: a child's parent index counts them.
    static SceneNode* created[65536];
    int32_t made = 0, isStatic = 0, drawClass = 3;
    // A static child before any static top-level record is baked where it stands.
    int32_t staticMatrix[16];
    SetIdentityFixed(staticMatrix);
    SceneNode* first = nullptr;
    for (uint32_t i = 0; i < sLayout.nNodes; ++i) {
        uint8_t* r = image + sLayout.aNode[i];
        const int16_t parentIndex = sLayout.anParent[i];
        const uint32_t flags = sLayout.adwFlags[i];
        if (parentIndex == -1) {
            isStatic = (flags & kNodeStaticBit) != 0;
            drawClass = DrawClassOf(flags);
        }
        // Clears bits 24 to 31 in the image itself. Converting the same bytes again would find
        // draw class 3 for each top-level record, so a conversion needs a fresh image.
        StoreU32(r + kNodeFlags, flags & 0xFFFFFF);
        const uint32_t slots = sLayout.abySlots[i];
        int32_t matrix[16];
        ReadMatrix(matrix, r);
        MeshHeader* header = nullptr;
        StaticMesh* staticMesh = nullptr;
        if (!isStatic) {
            SceneNode* under = parentIndex == -1                        ? parent
                               : parentIndex >= 0 && parentIndex < made ? created[parentIndex]
                                                                        : nullptr;
            // A child whose parent could not be made is left out with it.
            SceneNode* node =
                parentIndex == -1 || under ? MakeObjectNode(under, flags, slots, matrix, &header) : nullptr;
            // Stored even when null, because later parent indices count this record too.
            created[made++] = node;
            if (!node) continue;
            if (!first) first = node;
            if (parentIndex == -1) node->nDrawClass = static_cast<int8_t>(drawClass);
        } else {
            // A static child is baked with the matrix of its top-level record; its own is not
            // used.
            if (parentIndex == -1) std::memcpy(staticMatrix, matrix, sizeof matrix);
            if (slots > 0 && (staticMesh = AllocStaticMesh()) != nullptr) {
                // Null arrays keep ConvertStaticMesh from freeing leftover values.
                std::memset(staticMesh->pMesh, 0, sizeof(MeshRecord));
                staticMesh->nDrawClass = static_cast<uint8_t>(drawClass);
                staticMesh->nX = staticMatrix[12], staticMesh->nY = staticMatrix[13],
                staticMesh->nZ = staticMatrix[14];
                staticMesh->pCellNext = nullptr;
            }
        }
        ConvertSlots(image, r, slots, isStatic, header, staticMesh, staticMatrix, share);
        if (header) header->byDrawn = 0;
    }
    return first;
}

// Converts a track into static meshes and a cell for each node after the first. Each node is baked
// with its own matrix, and parents are not consulted. The old cells go before the check, so a
// refused image leaves no cells and an empty mesh range.
void ConvertTrackModel(uint8_t* image, uint32_t size) {
    // Taken before anything is allocated: with 12 meshes before and 40 after, the track's range is
    // given as 12 and 40.
    const int32_t firstMesh = gMeshPools.statics.nCount;
    ClearTrackCells();
    if (CheckModelImage(image, size, 1)) {
        StartConversion();
        LoadModelTextures(image + sLayout.nTextureList, 0, int32_t(sLayout.nTextures));
        // Node 0 is the track's root; meshes on it are baked where they stand.
        int32_t matrix[16];
        SetIdentityFixed(matrix);
        for (uint32_t i = 0; i < sLayout.nNodes; ++i) {
            const uint8_t* r = image + sLayout.aNode[i];
            TrackCell* cell = nullptr;
            if (i > 0) {
                ReadMatrix(matrix, r);
                cell = AddTrackCell(matrix[12], matrix[14]);
            }
            const uint32_t slots = sLayout.abySlots[i];
            for (uint32_t j = 0; j < slots; ++j) {
                StaticMesh* sm = AllocStaticMesh();
                if (!sm) continue;
                std::memset(sm->pMesh, 0, sizeof(MeshRecord));
                sm->pCellNext = nullptr;
                // Set for each slot, so the cell ends with the last slot's mesh. It is set before
                // the slot is looked at, so an empty slot leaves a zeroed record without vertices.
                if (cell) cell->pMesh = sm->pMesh;
                uint8_t* mesh = SlotMesh(image, LoadU16(r + kNodeSlotList + 2 * j));
                if (!mesh) continue;
                if (LoadU16(mesh + kMeshVertexCount) == 0 || LoadU16(mesh + kMeshFaceCount) == 0) continue;
                // Painted faces keep their colour groups, as in any static mesh: a track drawn
                // without them would have holes where the circuit paints its faces.
                ConvertStaticMesh(sm->pMesh, mesh, matrix, 1);
            }
        }
    }
    SetTrackMeshRange(firstMesh, gMeshPools.statics.nCount);
}

SceneNode* SkyModelNode() {
    return sConverter.shared.sky.node;
}

SceneNode* FarObjectsGroup() {
    return sConverter.shared.farObjects.node;
}

void SetSkyModelNode(SceneNode* sky) {
    sConverter.shared.sky.node = sky;
    sConverter.shared.sky.present = sky ? 1 : 0;
}

// AddFarObjectModel adds to a group set here; after null it makes a new one.
void SetFarObjectsGroup(SceneNode* group) {
    sConverter.shared.farObjects.node = group;
    sConverter.shared.farObjects.made = group ? 1 : 0;
}

// Converts the sky without a parent node. flag 0 shares textures and meshes, any other value makes
// private ones. present becomes 1 even when the conversion returned null, so the caller has to
// look at the returned node.
SceneNode* LoadSkyModel(uint8_t* image, uint32_t size, int32_t flag) {
    sConverter.shared.sky.node = ConvertModel(image, size, nullptr, flag == 0 ? 1 : 0);
    sConverter.shared.sky.present = 1;
    if (!sConverter.shared.sky.cleanupPushed) {
        PushCleanup(ClearSkyPresent);
        sConverter.shared.sky.cleanupPushed = 1;
    }
    return sConverter.shared.sky.node;
}

// Adds a model, converted as shared, to one common group that the first call makes under the scene
// root. If the group cannot be made, made stays 0 and the next call tries again. Without an image
// the result is an empty node in the group.
SceneNode* AddFarObjectModel(uint8_t* image, uint32_t size) {
    if (!sConverter.shared.farObjects.made) {
        sConverter.shared.farObjects.node =
            CreateNode(gpRender3DState ? gpRender3DState->pSceneRoot : nullptr);
        if (!sConverter.shared.farObjects.node) return nullptr;
        SetNodeContent(sConverter.shared.farObjects.node, NODE_GROUP, nullptr);
        sConverter.shared.farObjects.made = 1;
        PushCleanup(ClearFarObjects);
    }
    if (!image) return CreateNode(sConverter.shared.farObjects.node);
    return ConvertModel(image, size, sConverter.shared.farObjects.node, 1);
}

/*
 * Holds three kinds of effect geometry in fixed-size static queues and turns each into lit
 * vertices when its draw function runs. For each kind, set-up refreshes the state and pushes a
 * clean-up that clears it, queueing copies the caller's data in, and drawing builds vertices,
 * issues the device calls and zeroes the counts, even when there is no device. Node matrices are
 * read at the draw and not at queueing, so a queued node must stay alive until then. Triangle
 * colours also go into runs on the software device, because its draw passes colour through the
 * material. Render states changed by a draw are put back to fixed values, not to those found.
 */
#include "game/engine/render/effectbatches.h"

#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/cmdline.h"
#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/materials.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/renderpass.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"

namespace {

// Null until the renderer's state exists; the draw functions then discard their queues instead of
// drawing.
IDirect3DDevice2* Device() {
    return gpRender3DState ? gpRender3DState->pDevice2 : nullptr;
}

// False also without a renderer state. Queueing records colour runs only when this is true and the
// draw reads them only when it is true, so the answer must not change between the two.
bool Software() {
    return gpRender3DState && !gpRender3DState->bHardware;
}

// Packs to 0xAARRGGBB: 200, 100, 50 with alpha 255 gives 0xFFC86432. The bytes are widened to
// unsigned first, since an alpha of 128 or more shifted by 24 would not fit a signed int.
D3DCOLOR Colour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    return D3DCOLOR(uint32_t{alpha} << 24 | uint32_t{red} << 16 | uint32_t{green} << 8 | blue);
}

void PutLit(D3DLVERTEX& v, float x, float y, float z, D3DCOLOR colour, float u, float t) {
    v.x = x;
    v.y = y;
    v.z = z;
    v.dwReserved = 0;
    v.color = colour;
    v.specular = kEffectSpecular;
    v.tu = u;
    v.tv = t;
}

float FromFixed(int32_t v) {
    return static_cast<float>(v) / 65536.0f;
}

// The 16.16 square of a 16.16 value, without overflow.
int64_t Square(int32_t v) {
    // 2.0 is 131072; its 64-bit square shifted down by 16 is 262144, which is 4.0. The result
    // stays 64-bit because squares of large values do not fit 32 bits.
    return (int64_t{v} * v) >> 16;
}

// --- Billboards ---

struct BillboardQuad {
    // c0 counts only towards the quad's size; the facing code places a corner by c1 and c2 alone.
    int32_t Corner[4][3]; // c0, c1, c2
    int32_t Centre[3];
    uint8_t byFirst, bySecond;
    // Kept as a pointer and read at the draw, so the quad follows the node's position at that
    // time.
    SceneNode* pNode;
};

// Stores no start index: a batch's quads lie in the queue straight after those of the batch before
// it, and the draw relies on that order.
struct BillboardBatch {
    D3DTEXTUREHANDLE hTexture;
    D3DMATERIALHANDLE hMaterial;
    int32_t nQuads;
    uint8_t byMode;
};

// What the billboard pass queues between its begin and its draw; its clean-up clears it all.
struct BillboardState {
    BillboardQuad quads[kBillboardQuads]{};
    // As long as the quad list, which is enough because a batch is made only when it has at least
    // one quad.
    BillboardBatch batches[kBillboardQuads]{};
    int32_t quadCount = 0;
    int32_t batchCount = 0;
    int32_t ready = 0;
    // Refilled from the start for each batch, so it holds one batch's kept quads at a time.
    D3DLVERTEX vertices[4 * kBillboardQuads]{};
};
BillboardState sBillboards;
// Built by InitBillboards and kept through the clean-up: the pattern is the same every time.
struct BillboardIndices {
    uint16_t list[6 * kBillboardQuads]{};
};
BillboardIndices sBillboardIndices;

// --- Effect quads ---

constexpr uint16_t kSixSegmentList[24] = {0, 1,  3, 1, 2,  3, 5, 10, 4, 6, 10, 5,
                                          7, 10, 6, 8, 10, 7, 9, 10, 8, 4, 10, 9};
// The first two triangles make the quad from vertices 0 to 3; each of the other ten joins two
// neighbouring rim vertices, 4 to 13, to the centre at 14, and the last closes the ring back to 4.
// The six-point list works the same way with rim 4 to 9 and centre 10.
constexpr uint16_t kTenSegmentList[36] = {0, 1,  3, 1,  2,  3, 5,  14, 4,  6,  14, 5,  7,  14, 6,  8, 14, 7,
                                          9, 14, 8, 10, 14, 9, 11, 14, 10, 12, 14, 11, 13, 14, 12, 4, 14, 13};
// The effect quads queued this frame and their texture, which goes with the race heap.
struct EffectQuadState {
    EffectQuadRecord records[kEffectQuads]{};
    int32_t count = 0;
    int32_t loaded = 0;
    TextureEntry* texture = nullptr;
    MaterialSlot* material = nullptr;
};
EffectQuadState sEffectQuads;
// Kept through the clean-up: the last drawn vertices stay readable and the lists are the same each load.
struct EffectQuadBuffers {
    D3DLVERTEX vertices[kEffectQuads][kEffectQuadVertices]{};
    uint16_t sixSegments[24]{};
    uint16_t tenSegments[36]{};
};
EffectQuadBuffers sEffectQuadBuffers;

// --- Triangle batches ---

struct NodeTriangle {
    // The points stay in this node's coordinates until the draw multiplies them by its world
    // matrix.
    SceneNode* pNode;
    int32_t Point[3][3];
    uint8_t abyColour[4];
};

// Neighbouring triangles of one colour, drawn with a single material change.
struct ColourRun {
    uint8_t abyColour[4];
    int32_t nTriangles;
};

// Runs stand in the same order as the queued triangles, so adding up their counts gives each run's
// place in the vertex list.
struct RunList {
    ColourRun aRun[kColourRuns];
    int32_t nCount;
};

// Made afresh by InitTriangleBatches each time; the clean-up leaves it. A slot that cannot be had
// keeps the old one; the draws set the colours.
struct TriangleBatchMaterial {
    MaterialSlot* slot = nullptr;
    // Holds the full material description between draws; DrawRuns overwrites only its diffuse,
    // ambient and specular colours.
    D3DMATERIAL desc{};
};
TriangleBatchMaterial sTriangleMaterial;
// The triangles queued this frame; the clean-up clears it all.
struct TriangleBatchState {
    // Coloured triangles are written here as they are queued; node triangles are appended behind
    // them during the draw.
    D3DLVERTEX vertices[kBatchVertices]{};
    int32_t vertexCount = 0;
    NodeTriangle nodeTriangles[kNodeTriangles]{};
    int32_t nodeTriangleCount = 0;
    RunList colouredRuns{};
    RunList nodeRuns{};
    int32_t ready = 0;
};
TriangleBatchState sTriangles;

// 0 when a new run is needed and the list has none left.
bool AddToRun(RunList& list, const uint8_t* colour) {
    // Only the last run is compared, to keep the drawing order: colours A, A, B, A give three runs
    // of 2, 1 and 1 triangles.
    if (list.nCount > 0 && std::memcmp(list.aRun[list.nCount - 1].abyColour, colour, 4) == 0) {
        list.aRun[list.nCount - 1].nTriangles++;
        return true;
    }
    if (list.nCount >= kColourRuns) return false;
    ColourRun& run = list.aRun[list.nCount++];
    std::memcpy(run.abyColour, colour, 4);
    run.nTriangles = 1;
    return true;
}

// True exactly when AddToRun would succeed, but changes nothing.
bool RunFits(const RunList& list, const uint8_t* colour) {
    return list.nCount < kColourRuns ||
           (list.nCount > 0 && std::memcmp(list.aRun[list.nCount - 1].abyColour, colour, 4) == 0);
}

// Starts at vertex `first` and leaves it just past the last vertex drawn, so a second list can
// carry on from there. The limit cuts off runs whose triangles never reached the vertex list: runs
// of 5 and 4 with a limit of 7 draw 5 and 2, and `first` grows by 21.
void DrawRuns(IDirect3DDevice2* device, const RunList& list, int32_t& first, int32_t triangleLimit) {
    for (int32_t r = 0; r < list.nCount && triangleLimit > 0; r++) {
        const ColourRun& run = list.aRun[r];
        const int32_t triangles = run.nTriangles < triangleLimit ? run.nTriangles : triangleLimit;
        triangleLimit -= triangles;
        if (triangles < 1) continue;
        D3DCOLORVALUE c = {run.abyColour[0] / 255.0f, run.abyColour[1] / 255.0f, run.abyColour[2] / 255.0f,
                           run.abyColour[3] / 255.0f};
        sTriangleMaterial.desc.diffuse = c;
        sTriangleMaterial.desc.ambient = c;
        sTriangleMaterial.desc.specular = c;
        // The draw has already selected this material's handle, so changing its contents before
        // each call is what gives the run its colour.
        if (sTriangleMaterial.slot && sTriangleMaterial.slot->pMaterial)
            sTriangleMaterial.slot->pMaterial->SetMaterial(&sTriangleMaterial.desc);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, sTriangles.vertices + first,
                              DWORD(3 * triangles), 0);
        first += 3 * triangles;
    }
}

} // namespace

// --- Billboards ---

int32_t ResetBillboards() {
    sBillboards = BillboardState{};
    return 0;
}

void InitBillboards() {
    sBillboards = BillboardState{.ready = 1};
    for (int32_t k = 0; k < kBillboardQuads; k++) {
        const uint16_t b = static_cast<uint16_t>(4 * k);
        // Two triangles sharing the diagonal from corner 0 to corner 3. Quad 2 starts at vertex 8
        // and gives 8, 11, 10 and 8, 9, 11. The highest index is 511, well within 16 bits.
        const uint16_t six[6] = {b, uint16_t(b + 3), uint16_t(b + 2), b, uint16_t(b + 1), uint16_t(b + 3)};
        std::memcpy(sBillboardIndices.list + 6 * k, six, sizeof six);
    }
    PushCleanup(ResetBillboards);
}

void QueueBillboards(BillboardElement* first, int32_t n, TextureEntry* texture, int32_t mode) {
    // Since reaching the limit is refused too, at most 127 quads are ever queued: with 100
    // waiting, 27 more are taken but 28 are not.
    if (n <= 0 || sBillboards.quadCount + n >= kBillboardQuads) return;
    int32_t added = 0;
    for (BillboardElement* e = first; e && added < n; e = e->pNext, added++) {
        // Written past the current count, which moves only once the whole list has been walked.
        BillboardQuad& q = sBillboards.quads[sBillboards.quadCount + added];
        const int32_t f1 = e->First[0], f2 = e->First[1], f3 = e->First[2];
        const int32_t g1 = e->Second[0], g2 = e->Second[1], g3 = e->Second[2];
        // The components are stored in reverse order. Corners 0 and 3 take all of First and all of
        // Second, so the distance between them is the quad's diagonal; corners 1 and 2 mix the
        // two.
        const int32_t corners[4][3] = {{f3, f2, f1}, {g3, f2, g1}, {f3, g2, f1}, {g3, g2, g1}};
        std::memcpy(q.Corner, corners, sizeof corners);
        std::memcpy(q.Centre, e->Centre, sizeof q.Centre);
        q.byFirst = e->abyColour[0];
        q.bySecond = e->abyColour[1];
        q.pNode = e->pNode;
    }
    // A list shorter than n gives a batch of the quads it has.
    if (added == 0) return;
    BillboardBatch& b = sBillboards.batches[sBillboards.batchCount++];
    // The handles are copied now, so the draw does not touch the texture entry again. Without a
    // texture both are 0.
    b.hTexture = texture ? texture->hTexture : 0;
    b.hMaterial = texture && texture->pMaterial ? texture->pMaterial->hMaterial : 0;
    b.nQuads = added;
    b.byMode = static_cast<uint8_t>(mode);
    sBillboards.quadCount += added;
}

void EffectPointInWorld(int32_t* out, const int32_t* point, const SceneNode* node) {
    if (!node) {
        std::memcpy(out, point, 3 * sizeof(int32_t));
        return;
    }
    int32_t m[16];
    // The node's float matrix is converted on each call, so the result follows any change to the
    // node.
    FloatMatrixToFixed(m, node->WorldMatrix);
    TransformPointFixed(out, point, m);
}

namespace {

// The camera as the billboards face it: its matrix, the level right-hand side and its ground place.
struct BillboardView {
    int32_t cam[16];
    int32_t right[3];
    int32_t cx, cz;
};

BillboardView ViewOf(const SceneNode* camera) {
    BillboardView v;
    FloatMatrixToFixed(v.cam, camera->WorldMatrix);
    // The camera's third axis reversed and flattened to the ground, with four times its height
    // part added to z. That term keeps the vector from vanishing when the camera looks straight up
    // or down. The unsigned arithmetic lets an overflow wrap instead of being undefined.
    const int32_t toward[3] = {
        -v.cam[8], 0,
        static_cast<int32_t>(4u * static_cast<uint32_t>(v.cam[9]) - static_cast<uint32_t>(v.cam[10]))};
    int32_t d[3];
    NormaliseFixed(d, toward);
    // A quarter turn on the ground, so it is at right angles to d and has no height. With an
    // identity camera d is (0, 0, -1) and the right-hand side is (-1, 0, 0).
    v.right[0] = d[2], v.right[1] = 0, v.right[2] = -d[0];
    v.cx = FloatToFixed(camera->WorldMatrix[12] + 0.5f / 65536.0f);
    v.cz = FloatToFixed(camera->WorldMatrix[14] + 0.5f / 65536.0f);
    return v;
}

// The quad's four vertices faced to the view; 0 for a large quad at the camera or a mode that
// faces nothing.
int32_t FaceBillboard(const BillboardQuad& q, uint8_t mode, const BillboardView& view, D3DLVERTEX* out) {
    // An additive quad gets its brightness from the first byte and full alpha; otherwise the first
    // byte is the alpha and the second the grey level.
    const D3DCOLOR colour = mode & BILLBOARD_ADDITIVE ? Colour(q.byFirst, q.byFirst, q.byFirst, 255)
                                                      : Colour(q.bySecond, q.bySecond, q.bySecond, q.byFirst);
    int32_t centre[3];
    EffectPointInWorld(centre, q.Centre, q.pNode);
    // The squared distance from the camera on the ground only; height is left out.
    const int64_t near = Square(WrapSub(centre[0], view.cx)) + Square(WrapSub(centre[2], view.cz));
    const int64_t diagonal = Square(WrapSub(q.Corner[3][0], q.Corner[0][0])) +
                             Square(WrapSub(q.Corner[3][1], q.Corner[0][1])) +
                             Square(WrapSub(q.Corner[3][2], q.Corner[0][2]));
    // Both limits are squares: the quad is dropped when its centre is less than 2 units away and
    // its diagonal is longer than about 3.16 units. Smaller quads are still drawn close up.
    if (near < (int64_t{4} << 16) && diagonal > (int64_t{10} << 16)) return 0;
    static constexpr float kUprightUv[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    static constexpr float kScreenUv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    const float(*uv)[2] = nullptr;
    int32_t at[4][3];
    // Tested first, so a mode with both facing bits set stands upright. Height is taken straight
    // from c1, and c2 runs along the level right-hand side, so the quad turns with the camera but
    // never tilts.
    if (mode & BILLBOARD_UPRIGHT) {
        uv = kUprightUv;
        for (int c = 0; c < 4; c++) {
            at[c][0] = WrapAdd(centre[0], MulFixed(q.Corner[c][2], view.right[0]));
            at[c][1] = WrapAdd(centre[1], q.Corner[c][1]);
            at[c][2] = WrapAdd(centre[2], MulFixed(q.Corner[c][2], view.right[2]));
        }
    } else if (mode & BILLBOARD_SCREEN) {
        uv = kScreenUv;
        // c1 runs along the camera's first axis and c2 along its second, so the quad lies parallel
        // to the screen however the camera is tilted or rolled.
        for (int c = 0; c < 4; c++)
            for (int i = 0; i < 3; i++)
                at[c][i] = WrapAdd(WrapAdd(centre[i], MulFixed(q.Corner[c][1], view.cam[i])),
                                   MulFixed(q.Corner[c][2], view.cam[4 + i]));
    } else {
        return 0;
    }
    // Reached only by a kept quad; the earlier returns leave `out` untouched, and the caller then
    // reuses the slot.
    for (int c = 0; c < 4; c++)
        PutLit(out[c], FromFixed(at[c][0]), FromFixed(at[c][1]), FromFixed(at[c][2]), colour, uv[c][0],
               uv[c][1]);
    return 1;
}

// The blend of one batch: additive batches add, the others blend by alpha in the translucent pass;
// *additive says which the device holds.
void SetBillboardBlend(IDirect3DDevice2* device, uint8_t mode, bool* additive) {
    if (mode & BILLBOARD_ADDITIVE) {
        if (!*additive) {
            // With ONE the colours simply add; with INVSRCCOLOR the background is dimmed first, so
            // 0.5 over 0.5 gives 0.75 instead of 1.0 and the sum cannot pass full brightness.
            device->SetRenderState(D3DRENDERSTATE_DESTBLEND,
                                   GetRenderMode() == 4 ? D3DBLEND_ONE : D3DBLEND_INVSRCCOLOR);
            device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
            *additive = true;
        }
        return;
    }
    // The alpha factors are set again only after an additive batch, so neighbouring batches of one
    // kind do not repeat the change.
    if (*additive) {
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        *additive = false;
    }
    SetRenderPass(kRenderPassTranslucent);
}

} // namespace

void DrawBillboards(SceneNode* camera) {
    IDirect3DDevice2* device = Device();
    if (sBillboards.quadCount == 0) return;
    if (!device || !camera) {
        // The queue is emptied even when it cannot be drawn; otherwise old quads would pile up and
        // block later ones.
        sBillboards.quadCount = sBillboards.batchCount = 0;
        return;
    }
    const BillboardView view = ViewOf(camera);
    // Billboards are still tested against the scene's depth but leave none of their own, so their
    // transparent parts do not hide what is drawn later.
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    bool additive = false;
    int32_t quad = 0;
    for (int32_t b = 0; b < sBillboards.batchCount; b++) {
        const BillboardBatch& batch = sBillboards.batches[b];
        int32_t kept = 0;
        // `quad` moves on for rejected quads too, to stay in step with the queue, while `kept`
        // moves only for accepted ones and so leaves no gaps in the vertices.
        for (int32_t k = 0; k < batch.nQuads; k++, quad++)
            kept +=
                FaceBillboard(sBillboards.quads[quad], batch.byMode, view, &sBillboards.vertices[4 * kept]);
        // An empty batch is skipped before any state changes, so `additive` still matches the
        // device.
        if (kept == 0) continue;
        device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, batch.hTexture);
        device->SetLightState(D3DLIGHTSTATE_MATERIAL, batch.hMaterial);
        SetBillboardBlend(device, batch.byMode, &additive);
        // The shared index list fits every batch because kept quads always start at vertex 0; only
        // the number of indices differs.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, sBillboards.vertices, DWORD(4 * kept),
                                     sBillboardIndices.list, DWORD(6 * kept), 0);
    }
    // Needed when the last drawn batch was additive, as later drawing would otherwise inherit its
    // blend.
    if (additive) {
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    }
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    sBillboards.quadCount = sBillboards.batchCount = 0;
}

// --- Effect quads ---

int32_t ResetEffectQuads() {
    // The texture and its material went with the race's heap.
    sEffectQuads = EffectQuadState{};
    return 1;
}

void LoadEffectQuadTexture() {
    // A pack that cannot be opened leaves the texture null; the quads are then drawn with texture
    // handle 0.
    void* data = OpenPack("DATA\\LOWIMAGE.BFP", PATH_CD, 0);
    TextureEntry* texture = nullptr;
    if (data) {
        // The pack's first two entries are the colour and alpha images and the third is a plain
        // picture. Entries are read in order, so the plain path must step over two, and each size
        // is asked for before moving to the next entry.
        if (CanTextureBlendModulateAlpha() && GetRenderMode() != 3) {
            const void* colour = NextPackEntry();
            const uint32_t colourBytes = GetPackEntrySize();
            const void* alpha = NextPackEntry();
            const uint32_t alphaBytes = GetPackEntrySize();
            if (colour && alpha) texture = LoadAlphaTexture(colour, colourBytes, alpha, alphaBytes, 64, 64);
        } else {
            SkipPackEntry();
            SkipPackEntry();
            const void* plain = NextPackEntry();
            if (plain) texture = LoadTexture(plain, GetPackEntrySize(), TEXTURE_CREATE);
        }
        ClosePack();
        FreeMemory(data);
    }
    // The state is cleared before the new texture and material are stored, which also drops quads
    // still queued.
    sEffectQuads = EffectQuadState{};
    sEffectQuads.texture = texture;
    if (texture) {
        const uint8_t shade[4] = {0, 0, 0, 120}, specular[3] = {0, 0, 0};
        CreateMaterialSlot(&sEffectQuads.material, texture->hTexture, 1, shade, shade, specular, 0.0f, 1);
    }
    std::memcpy(sEffectQuadBuffers.sixSegments, kSixSegmentList, sizeof sEffectQuadBuffers.sixSegments);
    std::memcpy(sEffectQuadBuffers.tenSegments, kTenSegmentList, sizeof sEffectQuadBuffers.tenSegments);
    sEffectQuads.loaded = 1;
    PushCleanup(ResetEffectQuads);
}

void QueueEffectQuad(const EffectQuadRecord* record) {
    // Once sixteen records wait, further ones are dropped and the earlier ones stay.
    if (!record || sEffectQuads.count >= kEffectQuads) return;
    sEffectQuads.records[sEffectQuads.count++] = *record;
}

namespace {

// The lit vertices of one effect quad, lifted by `lift`: a plain quad as a strip, or a quad with a
// rim of six or ten points around it and a centre point, as the segment lists index them.
void PutEffectQuad(const EffectQuadRecord& e, int32_t lift, D3DLVERTEX* v) {
    // Both are black and differ only in alpha: 200 of 255 for the quad and 170 for the rim, so the
    // quad darkens more. A kind other than 0, 1 or 2 writes no vertices.
    constexpr D3DCOLOR kQuadColour = 0xC8000000, kRimColour = 0xAA000000;
    auto put = [&](D3DLVERTEX& out, const int32_t* p, D3DCOLOR colour, float u, float t) {
        PutLit(out, FromFixed(p[0]), FromFixed(p[1] + lift), FromFixed(p[2]), colour, u, t);
    };
    const int32_t(*p)[3] = e.aPoint;
    // Points 0 to 3 go round the quad, but a strip zigzags, hence the order 1, 2, 0, 3. The
    // indexed kinds keep the points in ring order.
    if (e.nKind == 0) {
        put(v[0], p[1], kQuadColour, 1, 0);
        put(v[1], p[2], kQuadColour, 1, 1);
        put(v[2], p[0], kQuadColour, 0, 0);
        put(v[3], p[3], kQuadColour, 0, 1);
    } else if (e.nKind == 1 || e.nKind == 2) {
        put(v[0], p[0], kQuadColour, 0, 0);
        put(v[1], p[1], kQuadColour, 1, 0);
        put(v[2], p[2], kQuadColour, 1, 1);
        put(v[3], p[3], kQuadColour, 0, 1);
        // The rim leaves the quad at point 1, passes through the outer points and returns at point
        // 3; point 2 is not on it. The position in this table plus 4 is the vertex number used by
        // the segment lists.
        static constexpr int kRim1[6] = {0, 1, 4, 5, 6, 3};
        static constexpr int kRim2[10] = {0, 1, 4, 5, 6, 7, 8, 9, 10, 3};
        const int* rim = e.nKind == 1 ? kRim1 : kRim2;
        const int rimCount = e.nKind == 1 ? 6 : 10;
        for (int k = 0; k < rimCount; k++) put(v[4 + k], p[rim[k]], kRimColour, 0, k % 2 == 0 ? 0.7f : 0.3f);
        // 0x8000 is one half, so x and z lie midway between points 0 and 5: x values of 1.0 and
        // 3.0 give 2.0.
        const int32_t centre[3] = {p[0][0] + MulFixed(p[5][0] - p[0][0], 0x8000),
                                   p[0][1] + lift + MulFixed(p[5][1] + lift - p[0][1], 0x8000),
                                   p[0][2] + MulFixed(p[5][2] - p[0][2], 0x8000)};
        PutLit(v[4 + rimCount], FromFixed(centre[0]), FromFixed(centre[1]), FromFixed(centre[2]), kRimColour,
               0.5f, 0.5f);
    }
}

} // namespace

// Sets no blend factors, so the quads come out translucent only if alpha blending is already set
// on the device.
void DrawEffectQuads() {
    IDirect3DDevice2* device = Device();
    if (sEffectQuads.count == 0) return;
    if (!device) {
        sEffectQuads.count = 0;
        return;
    }
    // About 0.06 units, enough to keep a quad off the surface it lies on while depth testing stays
    // on. With the test off no lift is needed.
    int32_t lift = kEffectQuadLift;
    if (CanZCompareAlways()) {
        lift = 0;
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    }
    for (int32_t r = 0; r < sEffectQuads.count; r++)
        PutEffectQuad(sEffectQuads.records[r], lift, sEffectQuadBuffers.vertices[r]);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE,
                           sEffectQuads.texture ? sEffectQuads.texture->hTexture : 0);
    // Only the software device is given the material; otherwise the colour comes from the vertices
    // alone.
    if (Software())
        device->SetLightState(D3DLIGHTSTATE_MATERIAL,
                              sEffectQuads.material ? sEffectQuads.material->hMaterial : 0);
    for (int32_t r = 0; r < sEffectQuads.count; r++) {
        D3DLVERTEX* v = sEffectQuadBuffers.vertices[r];
        switch (sEffectQuads.records[r].nKind) {
        case 0:
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_LVERTEX, v, 4, 0);
            break;
        case 1:
            // Eleven vertices: four for the quad, six for the rim and one centre. The 24 indices
            // make eight triangles.
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, v, 11,
                                         sEffectQuadBuffers.sixSegments, 24, 0);
            break;
        case 2:
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, v, 15,
                                         sEffectQuadBuffers.tenSegments, 36, 0);
            break;
        default:
            break;
        }
    }
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    sEffectQuads.count = 0;
}

// --- Triangle batches ---

int32_t ResetTriangleBatches() {
    sTriangles = TriangleBatchState{};
    return 1;
}

void InitTriangleBatches() {
    const uint8_t grey[4] = {200, 200, 200, 255}, specular[3] = {250, 250, 250};
    CreateMaterialSlot(&sTriangleMaterial.slot, 0, 0, grey, grey, specular, 0.0f, 1);
    // Replaces the grey description only after the slot has been created, and gives DrawRuns the
    // values for the fields it does not set itself.
    sTriangleMaterial.desc = kWholeAlphaMaterial;
    if (sTriangleMaterial.slot && sTriangleMaterial.slot->pMaterial)
        sTriangleMaterial.slot->pMaterial->SetMaterial(&sTriangleMaterial.desc);
    sTriangles = TriangleBatchState{.ready = 1};
    PushCleanup(ResetTriangleBatches);
}

void QueueColouredTriangle(const int32_t* p0, const int32_t* p1, const int32_t* p2, const uint8_t* colour) {
    // The list takes 341 triangles, or 1023 vertices; the last place stays empty because a
    // triangle is never split.
    if (!p0 || !p1 || !p2 || !colour || sTriangles.vertexCount > kBatchVertices - 3) return;
    // Must follow the checks above: AddToRun counts the triangle at once, and a run counting a
    // refused triangle would shift every later colour.
    if (Software() && !AddToRun(sTriangles.colouredRuns, colour)) return;
    const D3DCOLOR c = Colour(colour[0], colour[1], colour[2], colour[3]);
    for (const int32_t* p : {p0, p1, p2})
        PutLit(sTriangles.vertices[sTriangles.vertexCount++], FromFixed(p[0]), FromFixed(p[1]),
               FromFixed(p[2]), c, 0, 0);
}

void QueueTexturedTriangle(SceneNode* node, const int32_t* p0, const int32_t* p1, const int32_t* p2,
                           const uint8_t* colour, int32_t mirror) {
    if (!node || !p0 || !p1 || !p2 || !colour || sTriangles.nodeTriangleCount >= kNodeTriangles) return;
    if (Software() && !RunFits(sTriangles.nodeRuns, colour)) return;
    if (Software()) AddToRun(sTriangles.nodeRuns, colour);
    NodeTriangle& t = sTriangles.nodeTriangles[sTriangles.nodeTriangleCount++];
    t.pNode = node;
    // Negating z turns a triangle's winding round, so swapping the last two points turns it back
    // and the same side stays visible.
    const int32_t* order[3] = {p0, mirror ? p2 : p1, mirror ? p1 : p2};
    for (int k = 0; k < 3; k++) {
        std::memcpy(t.Point[k], order[k], sizeof t.Point[k]);
        if (mirror) t.Point[k][2] = WrapNeg(t.Point[k][2]);
    }
    std::memcpy(t.abyColour, colour, 4);
}

void DrawTriangleBatches() {
    IDirect3DDevice2* device = Device();
    if (sTriangles.vertexCount == 0 && sTriangles.nodeTriangleCount == 0) return;
    // Taken before the node triangles are appended, as it marks where the coloured part ends and
    // limits the first set of runs.
    const int32_t coloured = sTriangles.vertexCount / 3;
    // Node triangles that do not fit behind the coloured ones are left out.
    int32_t nodeKept = 0;
    // With 1020 vertices queued one node triangle still fits, making 1023, and the rest are
    // dropped. `nodeKept` then stops the node runs from drawing beyond what was written.
    for (int32_t i = 0; i < sTriangles.nodeTriangleCount && sTriangles.vertexCount <= kBatchVertices - 3;
         i++, nodeKept++) {
        const NodeTriangle& t = sTriangles.nodeTriangles[i];
        const D3DCOLOR c = Colour(t.abyColour[0], t.abyColour[1], t.abyColour[2], t.abyColour[3]);
        for (int k = 0; k < 3; k++) {
            float at[3];
            TransformFixedPointByFloat(at, t.Point[k], t.pNode->WorldMatrix);
            PutLit(sTriangles.vertices[sTriangles.vertexCount++], at[0], at[1], at[2], c, 0, 0);
        }
    }
    if (device) {
        device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
        device->SetLightState(D3DLIGHTSTATE_MATERIAL,
                              sTriangleMaterial.slot ? sTriangleMaterial.slot->hMaterial : 0);
        // The vertices carry their own colours here, so one call draws everything; the software
        // path needs a call for each run. Coloured runs go first because their vertices do, and
        // `first` carries over to the node runs.
        if (!Software()) {
            device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, sTriangles.vertices,
                                  DWORD(sTriangles.vertexCount), 0);
        } else {
            int32_t first = 0;
            DrawRuns(device, sTriangles.colouredRuns, first, coloured);
            DrawRuns(device, sTriangles.nodeRuns, first, nodeKept);
        }
    }
    sTriangles.colouredRuns.nCount = sTriangles.nodeRuns.nCount = 0;
    sTriangles.vertexCount = sTriangles.nodeTriangleCount = 0;
}

int32_t GetBillboardQuadCount() {
    return sBillboards.quadCount;
}
int32_t GetEffectQuadCount() {
    return sEffectQuads.count;
}
// Between draws this counts coloured triangles only, three vertices each, as node triangles join
// the list inside the draw, which ends by setting it to 0.
int32_t GetBatchVertexCount() {
    return sTriangles.vertexCount;
}
int32_t GetNodeTriangleCount() {
    return sTriangles.nodeTriangleCount;
}
// Any output pointer may be null and is then skipped; an index out of range writes nothing.
int32_t GetNodeTriangle(int32_t i, SceneNode** node, int32_t (*points)[3], uint8_t* colour) {
    if (i < 0 || i >= sTriangles.nodeTriangleCount) return 0;
    const NodeTriangle& t = sTriangles.nodeTriangles[i];
    if (node) *node = t.pNode;
    if (points) std::memcpy(points, t.Point, sizeof t.Point);
    if (colour) std::memcpy(colour, t.abyColour, 4);
    return 1;
}
// Gives a pointer for any slot from 0 to 15, whether or not the last draw used it; an unused slot
// keeps older vertices, or zeros if never filled.
const D3DLVERTEX* GetEffectQuadVertices(int32_t record) {
    return record >= 0 && record < kEffectQuads ? sEffectQuadBuffers.vertices[record] : nullptr;
}
TextureEntry* GetEffectQuadTexture() {
    return sEffectQuads.texture;
}

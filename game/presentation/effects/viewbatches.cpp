/*
 * Collects the flat effects of a race view (tyre marks, lines, glows and discs) and sends them to
 * Direct3D as vertices with their own colour. Effects wait in fixed-size arrays in fixed point,
 * and FlushEffectBatches draws them for one view in a set order. Lines, glows and discs are used
 * up by that draw, so each view queues its own. Tyre marks stay in two lists shared by the views,
 * a ring of stored marks and a frame list of open ones, and a mask on each mark picks the views
 * that show it. The init functions come before the first draw and register their own clean-up.
 */
#include "game/presentation/effects/viewbatches.h"

#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/cmdline.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/effectbatches.h"
#include "game/engine/render/materials.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scenedraw.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"
#include "game/engine/render/visgrid.h"

namespace {

// The marks on the track and whether the next lay starts afresh; the begin clears the counts and the cells.
struct TyreMarkState {
    TyreMarkLists marks{};
};
TyreMarkState sMarks;

} // namespace

// Other code reads the lists through this const reference and changes them through the functions
// below.
constinit const TyreMarkLists& gTyreMarks = sMarks.marks;

namespace {

// Two triangles for each mark the lists can hold, so AppendMarks stays inside the array even when
// both are full.
constexpr int32_t kTyreMarkVertices = 6 * (kTyreMarkRingSlots + kTyreMarkFrameSlots + 1);
constexpr uint32_t kLineSpecular = 0;
constexpr DWORD kLineDepthBias = 16;
constexpr int32_t kDiscStep = -128; // 32 segments a turn, the last rim point closing on the first

// What the tyre-mark batch's begin sets: no material until its slot is made, and the batch begun,
// which the clean-up undoes.
struct TyreMarkMade {
    MaterialSlot* material = nullptr;
    int32_t ready = 1;
};

// The batch's material and the vertices each draw fills.
struct TyreMarkBatch {
    TyreMarkMade made{nullptr, 0};
    D3DLVERTEX vertices[kTyreMarkVertices]{};
};
TyreMarkBatch sTyreBatch;

// What the views queue between two draws; the reset clears it all, since only the counts are read.
struct EffectQueues {
    EffectLine lines[kEffectLines]{};
    int32_t lineCount = 0;
    GlowQuad glows[kGlowQuads]{};
    int32_t glowCount = 0;
    int32_t glowGroups[kGlowQuads]{};
    int32_t glowGroupCount = 0;
    D3DLVERTEX discs[kEffectDiscs][kDiscVertices]{};
    int32_t discCount = 0;
};
EffectQueues sQueues;

// Kept through the reset: the last drawn vertices stay readable and the index pattern is the same each time.
struct EffectBuffers {
    D3DLVERTEX lineVertices[2 * kEffectLines]{};
    uint16_t glowIndices[6 * kGlowGroupQuads]{};
    MaterialSlot* glowMaterial = nullptr;
    D3DLVERTEX glowVertices[4 * kGlowQuads]{};
};
EffectBuffers sBuffers;

IDirect3DDevice2* Device() {
    return gpRender3DState ? gpRender3DState->pDevice2 : nullptr;
}

// Packs red, green, blue, alpha bytes in Direct3D's order with alpha on top: 90, 66, 41, 220
// becomes 0xDC5A4229.
D3DCOLOR Colour(const uint8_t* rgba) {
    return D3DCOLOR(uint32_t{rgba[3]} << 24 | uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2]);
}

float FromFixed(int32_t v) {
    return static_cast<float>(v) / 65536.0f;
}

// The vertex is in world space with its colour already decided, so Direct3D transforms it but
// doesn't light it.
void PutLit(D3DLVERTEX& v, const int32_t* p, D3DCOLOR colour, uint32_t specular, float u, float t) {
    v.x = FromFixed(p[0]);
    v.y = FromFixed(p[1]);
    v.z = FromFixed(p[2]);
    v.dwReserved = 0;
    v.color = colour;
    v.specular = specular;
    v.tu = u;
    v.tv = t;
}

// Callers add in 64 bits and cut to the low 32 here, so a sum past the range wraps instead of
// overflowing a signed int.
int32_t Wrap(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Adds the marks this view may see. The vertex count runs on from one call to the next, so the
// ring and the frame list go out in a single draw.
void AppendMarks(const TyreMark* marks, int32_t count, uint8_t bit, int32_t& vertices) {
    for (int32_t i = 0; i < count; i++) {
        const TyreMark& m = marks[i];
        if (!(m.byViewMask & bit) || !IsCellVisible(m.nCell)) continue;
        const D3DCOLOR colour = Colour(m.abyColour);
        // The corners run round the quad, and the two triangles share the diagonal from 0 to 2.
        static constexpr int kOrder[6] = {0, 2, 1, 0, 3, 2};
        for (int k : kOrder)
            PutLit(sTyreBatch.vertices[vertices++], m.aCorner[k], colour, kEffectSpecular, 0, 0);
    }
}

} // namespace

int32_t ResetTyreMarkBatch() {
    sTyreBatch.made.ready = 0;
    return 1;
}

// The lines and discs go with the glows, so nothing queued for a view outlives the race.
int32_t ResetGlowBatch() {
    sQueues = EffectQueues{};
    return 1;
}

void InitTyreMarkBatch() {
    const uint8_t black[4] = {0, 0, 0, 255};
    // Cleared before the slot is made, so no pointer from an earlier set-up is left if none comes
    // back; the draw then uses handle 0.
    sTyreBatch.made = {};
    CreateMaterialSlot(&sTyreBatch.made.material, 0, 0, black, black, black, 20.0f, 16);
    EmptyTyreMarks();
    for (TyreMark& m : sMarks.marks.aRing) m.nCell = -1;
    RestartFrameTyreMarks();
    PushCleanup(ResetTyreMarkBatch);
}

void InitGlowBatch() {
    ResetGlowBatch();
    // One pattern serves every group, since the draw passes each group's own first vertex. Quad 1
    // uses 4, 7, 6 and 4, 5, 7, two triangles sharing the diagonal from 4 to 7.
    for (int32_t k = 0; k < kGlowGroupQuads; k++) {
        const uint16_t b = static_cast<uint16_t>(4 * k);
        const uint16_t six[6] = {b, uint16_t(b + 3), uint16_t(b + 2), b, uint16_t(b + 1), uint16_t(b + 3)};
        std::memcpy(sBuffers.glowIndices + 6 * k, six, sizeof six);
    }
    PushCleanup(ResetGlowBatch);
    const uint8_t glow[4] = {60, 60, 200, 190};
    // This material is for the discs; the glow quads use the one that belongs to their texture.
    sBuffers.glowMaterial = nullptr;
    CreateMaterialSlot(&sBuffers.glowMaterial, 0, 0, glow, glow, glow, 1.0f, 8);
}

// Queues up to n elements of the list as one group with one texture. It refuses the whole group
// when n is more than the index pattern covers or the queue has room for; a list shorter than n
// gives a smaller group. The node pointer is kept and used only at the draw, so the node must live
// until then.
int32_t QueueGlowQuads(BillboardElement* first, int32_t n, TextureEntry* texture, uint32_t flags) {
    if (n <= 0 || n > kGlowGroupQuads || sQueues.glowCount + n > kGlowQuads) return 0;
    int32_t added = 0;
    for (BillboardElement* e = first; e && added < n; e = e->pNext, added++) {
        GlowQuad& q = sQueues.glows[sQueues.glowCount + added];
        const int32_t* lo = e->First; // up, right, third
        const int32_t* hi = e->Second;
        // Elements hold up, right, third and the quads hold the reverse, so DrawGlowBatch finds
        // right at index 1 and up at 2. The corners pair First's right with First's up and
        // Second's up, then Second's right with the same two, which is the order of kUv there.
        const int32_t corners[4][3] = {
            {lo[2], lo[1], lo[0]}, {hi[2], lo[1], hi[0]}, {lo[2], hi[1], lo[0]}, {hi[2], hi[1], hi[0]}};
        std::memcpy(q.Corner, corners, sizeof corners);
        q.hTexture = texture ? texture->hTexture : 0;
        q.hMaterial = texture && texture->pMaterial ? texture->pMaterial->hMaterial : 0;
        std::memcpy(q.Centre, e->Centre, sizeof q.Centre);
        q.nFlags = flags;
        q.byFirst = e->abyColour[0];
        q.bySecond = e->abyColour[1];
        q.pNode = e->pNode;
    }
    if (added == 0) return 0;
    // Each group has at least one quad, so the group array can't fill before the quads do.
    sQueues.glowGroups[sQueues.glowGroupCount++] = added;
    sQueues.glowCount += added;
    return 1;
}

// Builds a level fan at the centre's own height. The hub has alpha 0 and the rim the given colour,
// so the disc is clear in the middle and strongest at its edge. A full queue returns 0 and adds
// nothing.
int32_t QueueEffectDisc(const int32_t* centre, int32_t radius, const uint8_t* rgba) {
    if (sQueues.discCount >= kEffectDiscs) return 0;
    D3DLVERTEX* v = sQueues.discs[sQueues.discCount++];
    const uint8_t hub[4] = {rgba[0], rgba[1], rgba[2], 0};
    PutLit(v[0], centre, Colour(hub), kEffectSpecular, 0, 0);
    const D3DCOLOR rim = Colour(rgba);
    for (int32_t k = 1; k < kDiscVertices; k++) {
        const int32_t a = kDiscStep * k;
        // The table has 4096 steps a turn, and adding 1024, a quarter turn, reads the cosine. The
        // mask brings negative angles into range: the first rim point's -128 reads entry 896 for x
        // and 3968 for z.
        const int32_t p[3] = {Wrap(int64_t{centre[0]} + MulFixed(radius, gSinTable[(a + 1024) & 4095])),
                              centre[1], Wrap(int64_t{centre[2]} + MulFixed(radius, gSinTable[a & 4095]))};
        PutLit(v[k], p, rim, kEffectSpecular, 0, 0);
    }
    return 1;
}

// Everything is copied, so the caller may reuse its arrays at once. A full queue drops the line
// and returns 0.
int32_t QueueEffectLine(const int32_t* start, const int32_t* end, const uint8_t* rgba) {
    if (sQueues.lineCount >= kEffectLines) return 0;
    EffectLine& l = sQueues.lines[sQueues.lineCount++];
    std::memcpy(l.Start, start, sizeof l.Start);
    std::memcpy(l.End, end, sizeof l.End);
    std::memcpy(l.abyColour, rgba, sizeof l.abyColour);
    return 1;
}

// Hands out a slot for the caller to fill, or null when the frame list is full or the ring index
// is out of range.
TyreMark* TakeTyreMarkSlot(int32_t toFrameList, int32_t ringSlot) {
    TyreMarkLists& t = sMarks.marks;
    // The frame list is emptied here, at the first mark taken after a draw, and not by the draw
    // itself, so several views can show the same open segments. Taking a ring slot empties it too.
    if (sMarks.marks.bRestartFrame) {
        sMarks.marks.bRestartFrame = 0;
        t.nFrameCount = 0;
    }
    if (toFrameList) {
        if (t.nFrameCount < 0) t.nFrameCount = 0;
        if (t.nFrameCount >= kTyreMarkFrameSlots) return nullptr;
        return &t.aFrame[t.nFrameCount++];
    }
    if (ringSlot < 0 || ringSlot >= kTyreMarkRingSlots) return nullptr;
    // The count grows with each take, whichever slot is asked for, so it covers the written slots
    // only if the caller goes through them in order from 0, as AddTyreMark does.
    if (t.nRingCount < kTyreMarkRingSlots) t.nRingCount++;
    return &t.aRing[ringSlot];
}

void FadeRingTyreMark(int32_t ringSlot) {
    if (ringSlot < 0 || ringSlot >= kTyreMarkRingSlots) return;
    uint8_t& alpha = sMarks.marks.aRing[ringSlot].abyColour[3];
    // Stops at 0; one step further the byte would wrap to 255 and bring the mark back at full
    // strength.
    if (alpha > 0) alpha--;
}

void EmptyTyreMarks() {
    // Only the counts go. The old quads stay in their slots, past the counts, and aren't drawn.
    sMarks.marks.nRingCount = sMarks.marks.nFrameCount = 0;
}

void RestartFrameTyreMarks() {
    sMarks.marks.bRestartFrame = 1;
}

// Draws the marks of both lists that the view may see and leaves the lists as they are for the
// next view.
void DrawTyreMarkBatch(int32_t viewIndex) {
    TyreMarkLists& t = sMarks.marks;
    if (t.nRingCount <= 0 && t.nFrameCount <= 0) return;
    IDirect3DDevice2* device = Device();
    // The mask is one byte with a bit for each view, so only views 0 to 7 can be told apart; view
    // 2 tests the value 4.
    if (!device || viewIndex < 0 || viewIndex > 7) return;
    const uint8_t bit = static_cast<uint8_t>(1u << viewIndex);
    int32_t vertices = 0;
    AppendMarks(t.aRing, t.nRingCount < kTyreMarkRingSlots ? t.nRingCount : kTyreMarkRingSlots, bit,
                vertices);
    AppendMarks(t.aFrame, t.nFrameCount < kTyreMarkFrameSlots ? t.nFrameCount : kTyreMarkFrameSlots, bit,
                vertices);
    if (vertices == 0) return;
    device->SetLightState(D3DLIGHTSTATE_MATERIAL,
                          sTyreBatch.made.material ? sTyreBatch.made.material->hMaterial : 0);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, sTyreBatch.vertices, DWORD(vertices), 0);
    // The frame list has now been shown, so the next TakeTyreMarkSlot starts it afresh.
    sMarks.marks.bRestartFrame = 1;
}

// Draws only on hardware, but empties the queue in any case, so lines don't pile up until the
// queue is full.
void DrawEffectLines() {
    IDirect3DDevice2* device = Device();
    // Device gives null when there is no render state, so testing it first guards the read of
    // bHardware.
    if (device && gpRender3DState->bHardware && sQueues.lineCount > 0) {
        for (int32_t i = 0; i < sQueues.lineCount; i++) {
            const D3DCOLOR colour = Colour(sQueues.lines[i].abyColour);
            PutLit(sBuffers.lineVertices[2 * i], sQueues.lines[i].Start, colour, kLineSpecular, 0, 0);
            PutLit(sBuffers.lineVertices[2 * i + 1], sQueues.lines[i].End, colour, kLineSpecular, 0, 0);
        }
        // The two circuits whose lines lie on the ground itself lift them by depth bias.
        const int32_t track = gpGameInfo ? gpGameInfo->nTrack : 0;
        // On the other circuits the lines ignore depth instead and show over whatever was drawn
        // before them.
        const bool bias = track == 4 || track == 7;
        if (bias)
            device->SetRenderState(D3DRENDERSTATE_ZBIAS, kLineDepthBias);
        else
            device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
        device->DrawPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, sBuffers.lineVertices,
                              DWORD(2 * sQueues.lineCount), 0);
        // Later draws count on the usual depth state, so whichever of the two was changed is put
        // back.
        if (bias)
            device->SetRenderState(D3DRENDERSTATE_ZBIAS, 0);
        else
            device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    }
    sQueues.lineCount = 0;
}

// Makes each queued quad face the camera by spreading its corners along the camera's own axes,
// then draws group by group in the order they were queued.
void DrawGlowBatch(SceneNode* camera) {
    if (sQueues.glowCount == 0) return;
    IDirect3DDevice2* device = Device();
    if (!device || !camera) {
        // Dropped undrawn, so that they don't turn up in a later view.
        sQueues.glowCount = sQueues.glowGroupCount = 0;
        return;
    }
    int32_t cam[16];
    FloatMatrixToFixed(cam, camera->WorldMatrix);
    for (int32_t i = 0; i < sQueues.glowCount; i++) {
        const GlowQuad& q = sQueues.glows[i];
        // With kGlowGrey the first byte is the grey and the alpha is full; without it the second
        // byte is the grey and the first the alpha.
        const uint8_t grey = q.nFlags & kGlowGrey ? q.byFirst : q.bySecond;
        const uint8_t rgba[4] = {grey, grey, grey, q.nFlags & kGlowGrey ? uint8_t{255} : q.byFirst};
        int32_t centre[3];
        EffectPointInWorld(centre, q.Centre, q.pNode);
        static constexpr float kUv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
        for (int32_t k = 0; k < 4; k++) {
            int32_t at[3];
            // Elements 0 to 2 of the camera matrix are its right axis and 4 to 6 its up axis. The
            // corner's value at index 0 takes no part, so the quad lies flat to the view.
            for (int32_t a = 0; a < 3; a++)
                at[a] = Wrap(int64_t{centre[a]} + MulFixed(q.Corner[k][1], cam[a]) +
                             MulFixed(q.Corner[k][2], cam[4 + a]));
            PutLit(sBuffers.glowVertices[4 * i + k], at, Colour(rgba), kEffectSpecular, kUv[k][0], kUv[k][1]);
        }
    }
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    // Against the inverse source colour a glow brightens the picture without passing full white,
    // while mode 4 simply adds it. Where the device can't do this, the blend already in force is
    // used.
    const bool additive = CanBlendOneInvSrcColor() != 0;
    if (additive) {
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND,
                               GetRenderMode() == 4 ? D3DBLEND_ONE : D3DBLEND_INVSRCCOLOR);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    }
    int32_t first = 0;
    for (int32_t g = 0; g < sQueues.glowGroupCount; g++) {
        const int32_t n = sQueues.glowGroups[g];
        // Texture and material are the same through a group, so its first quad stands for the
        // rest.
        device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, sQueues.glows[first].hTexture);
        device->SetLightState(D3DLIGHTSTATE_MATERIAL, sQueues.glows[first].hMaterial);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, sBuffers.glowVertices + 4 * first,
                                     DWORD(4 * n), sBuffers.glowIndices, DWORD(6 * n), 0);
        first += n;
    }
    // Back to ordinary alpha blending, which the discs drawn next need for their clear middle.
    if (additive) {
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    }
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    sQueues.glowCount = sQueues.glowGroupCount = 0;
}

void DrawEffectDiscs() {
    IDirect3DDevice2* device = Device();
    if (device && sQueues.discCount > 0) {
        device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
        device->SetLightState(D3DLIGHTSTATE_MATERIAL,
                              sBuffers.glowMaterial ? sBuffers.glowMaterial->hMaterial : 0);
        // Separate fans can't be joined in one unindexed draw, so each disc has its own.
        for (int32_t i = 0; i < sQueues.discCount; i++)
            device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_LVERTEX, sQueues.discs[i], DWORD(kDiscVertices),
                                  0);
        device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    }
    sQueues.discCount = 0;
}

// Draws one view's effects, which must all be queued by now. The order matters: glows and discs
// ignore depth, so they cover the marks and lines drawn before them.
void FlushEffectBatches(SceneNode* camera, int32_t viewIndex) {
    if (gRenderPass != int32_t(kRenderPassTranslucent)) SetRenderPass(kRenderPassTranslucent);
    DrawTyreMarkBatch(viewIndex);
    DrawEffectLines();
    DrawGlowBatch(camera);
    DrawEffectDiscs();
}

int32_t GetGlowQuadCount() {
    return sQueues.glowCount;
}
int32_t GetGlowGroupCount() {
    return sQueues.glowGroupCount;
}
int32_t GetEffectLineCount() {
    return sQueues.lineCount;
}
int32_t GetEffectDiscCount() {
    return sQueues.discCount;
}
// The vertices stay readable after the draw until the next one writes over them, though
// GetGlowQuadCount is 0 by then.
const D3DLVERTEX* GetGlowVertices() {
    return sBuffers.glowVertices;
}
// Null once DrawEffectDiscs has set the count to 0, so ask between the queueing and the draw.
const D3DLVERTEX* GetEffectDiscVertices(int32_t disc) {
    return disc >= 0 && disc < sQueues.discCount ? sQueues.discs[disc] : nullptr;
}

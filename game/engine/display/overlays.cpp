/*
 * Collects sprites, filled triangles and lines in fixed arrays during a frame and hands them to
 * Direct3D as vertices already in screen space. Each queue goes through the same stages: an Init
 * call empties it and registers its clean-up, Queue calls copy their input, and a Draw call
 * submits the entries in order and sets the count back to 0. Without a device the entries are
 * dropped, so queues do not grow. Draw calls change shared render states and set them again for
 * the scene. The rest is fixed-point vector work: projection, normalising, angles and triangle
 * normals.
 */
#include "game/engine/display/overlays.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/cmdline.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/materials.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/textures.h"

namespace {

// Made afresh by the queues' begins; their clean-ups leave them.
struct OverlayMaterials {
    MaterialSlot* filledRect = nullptr;
    MaterialSlot* screenLine = nullptr;
};
OverlayMaterials sMaterials;

// The two-tone font the fonts registered; kept until they forget it.
struct TwoToneFont {
    const TextureEntry* texture = nullptr;
    const MaterialSlot* bright = nullptr;
    const MaterialSlot* dim = nullptr;
};
TwoToneFont sTwoTone;

// The sprites queued since the last draw; the clean-up forgets them.
struct SpriteQueues {
    // The capacities are fixed; AddSprite drops what does not fit.
    SpriteEntry nearSprites[kNearSprites]{};
    SpriteEntry farSprites[kFarSprites]{};
    SpriteEntry topSprites[kTopSprites]{};
    int32_t nearCount = 0;
    int32_t farCount = 0;
    int32_t topCount = 0;
    // Scratch space for the one sprite being drawn, overwritten by each FillSpriteVertices call.
    D3DTLVERTEX vertices[4]{};
};
SpriteQueues sSprites;

// The rectangles and lines queued since the last draw; each clean-up forgets its own.
struct FilledRectQueue {
    D3DTLVERTEX vertices[kFilledRectVertices]{};
    int32_t vertexCount = 0;
    // Set by InitFilledRects and cleared by the clean-up; DrawFilledRects does nothing while it is
    // 0, although triangles can still be queued.
    int32_t ready = 0;
};
FilledRectQueue sFilledRects;
struct ScreenLineQueue {
    D3DTLVERTEX vertices[kScreenLineVertices]{};
    int32_t vertexCount = 0;
    int32_t ready = 0;
};
ScreenLineQueue sScreenLines;

IDirect3DDevice2* Device() {
    return gpRender3DState ? gpRender3DState->pDevice2 : nullptr;
}

// Packs alpha in the top byte, then red, green and blue: 200, 200, 200, 255 becomes 0xFFC8C8C8.
D3DCOLOR Colour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    return D3DCOLOR(uint32_t{alpha} << 24 | uint32_t{red} << 16 | uint32_t{green} << 8 | blue);
}

D3DCOLOR Colour(const uint8_t* rgba) {
    return Colour(rgba[0], rgba[1], rgba[2], rgba[3]);
}

D3DMATERIALHANDLE MaterialHandle(const MaterialSlot* slot) {
    return slot ? slot->hMaterial : 0;
}

D3DMATERIALHANDLE TextureMaterial(const TextureEntry* texture) {
    return texture ? MaterialHandle(texture->pMaterial) : 0;
}

D3DTEXTUREHANDLE TextureHandle(const TextureEntry* texture) {
    return texture ? texture->hTexture : 0;
}

// Copies both rectangles and the colour, so the caller's may be temporaries. The texture is kept
// as a pointer and must live until the draw; it may be null. With a full queue or a missing
// rectangle or colour, the sprite is silently left out.
void AddSprite(SpriteEntry* queue, int32_t& count, int32_t capacity, const Rect16* texelRect,
               const Rect16* screenRect, TextureEntry* texture, const uint8_t* rgba, int32_t nQueue,
               int32_t layer) {
    if (!texelRect || !screenRect || !rgba || count >= capacity) return;
    SpriteEntry& e = queue[count++];
    e.TexelRect = *texelRect;
    e.ScreenRect = *screenRect;
    e.pTextureEntry = texture;
    e.byRed = rgba[0];
    e.byGreen = rgba[1];
    e.byBlue = rgba[2];
    e.byAlpha = rgba[3];
    e.nQueue = nQueue;
    e.nLayer = layer;
}

// BuildSpriteCorners clears each vertex, so depth and colour have to be set after it.
void FillSpriteVertices(const SpriteEntry& e, int32_t offset, float z, float rhw) {
    BuildSpriteCorners(e, offset, sSprites.vertices);
    for (D3DTLVERTEX& v : sSprites.vertices) {
        v.sz = z;
        v.rhw = rhw;
        v.color = Colour(e.byRed, e.byGreen, e.byBlue, e.byAlpha);
        v.specular = 0;
    }
}

void DrawSpriteStrip(IDirect3DDevice2* device) {
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, sSprites.vertices, 4, 0);
}

// Near sprites share depth 0 and differ by this value alone, which grows with the layer. Layer 1
// has no case of its own and gets the default 30, below layer 0 with 40.
float LayerRhw(int32_t layer) {
    switch (layer) {
    case 5:
        return 80.0f;
    case 4:
        return 70.0f;
    case 3:
        return 60.0f;
    case 2:
        return 50.0f;
    case 0:
        return 40.0f;
    default:
        return 30.0f;
    }
}

void SetCull(IDirect3DDevice2* device, DWORD mode) {
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, mode);
}

void BlackMaterial(MaterialSlot** slot) {
    const uint8_t black[4] = {0, 0, 0, 255};
    CreateMaterialSlot(slot, 0, 0, black, black, black, 0.0f, 1);
}

// Answers 1 because it also serves as a clean-up function.
int32_t ForgetOverlayQueues() {
    sSprites = SpriteQueues{};
    return 1;
}

int32_t ForgetFilledRects() {
    sFilledRects = FilledRectQueue{};
    return 1;
}

int32_t ForgetScreenLines() {
    sScreenLines = ScreenLineQueue{};
    return 1;
}

// The position is already in pixels, so depth 0 and a reciprocal w of 1 leave it untransformed.
void PutScreenVertex(D3DTLVERTEX& v, float x, float y, D3DCOLOR colour) {
    v.sx = x;
    v.sy = y;
    v.sz = 0.0f;
    v.rhw = 1.0f;
    v.color = colour;
    v.specular = 0;
    v.tu = v.tv = 0.0f;
}

float FromFixed(int32_t v) {
    return static_cast<float>(v) / 65536.0f;
}

} // namespace

void InitOverlayQueues() {
    ForgetOverlayQueues();
    PushCleanup(ForgetOverlayQueues);
}

// Queue 0 is the near queue and every other value the far one. The layer affects near sprites
// only; DrawFarSprites gives its sprites one fixed depth.
void QueueSprite(const Rect16* texelRect, const Rect16* screenRect, TextureEntry* texture, int32_t queue,
                 int32_t layer) {
    const uint8_t grey[4] = {200, 200, 200, 255};
    if (queue == 0)
        AddSprite(sSprites.nearSprites, sSprites.nearCount, kNearSprites, texelRect, screenRect, texture,
                  grey, queue, layer);
    else
        AddSprite(sSprites.farSprites, sSprites.farCount, kFarSprites, texelRect, screenRect, texture, grey,
                  queue, layer);
}

// Takes the caller's colour but fixes the layer at 2, which LayerRhw turns into 50.
void QueueSpriteRgba(const Rect16* texelRect, const Rect16* screenRect, TextureEntry* texture,
                     const uint8_t* rgba, int32_t queue) {
    if (queue == 0)
        AddSprite(sSprites.nearSprites, sSprites.nearCount, kNearSprites, texelRect, screenRect, texture,
                  rgba, queue, 2);
    else
        AddSprite(sSprites.farSprites, sSprites.farCount, kFarSprites, texelRect, screenRect, texture, rgba,
                  queue, 2);
}

void QueueTopSprite(const Rect16* texelRect, const Rect16* screenRect, TextureEntry* texture,
                    const uint8_t* rgba, int32_t skip) {
    if (skip) return;
    AddSprite(sSprites.topSprites, sSprites.topCount, kTopSprites, texelRect, screenRect, texture, rgba, 0,
              0);
}

// Writes the corners as top left, top right, bottom left, bottom right, the order a triangle strip
// needs. Texels become fractions of the surface: x 16 and width 16 on a 256-wide texture give
// 0.0625 to 0.125. The optional 0.1 texel is added to both edges, so it shifts the picture without
// stretching it.
void BuildSpriteCorners(const SpriteEntry& e, int32_t texelOffset, D3DTLVERTEX* out) {
    float w = 1.0f, h = 1.0f;
    if (e.pTextureEntry && e.pTextureEntry->pTextureSurface) {
        w = static_cast<float>(e.pTextureEntry->pTextureSurface->Rect.width);
        h = static_cast<float>(e.pTextureEntry->pTextureSurface->Rect.height);
    }
    // Keeps the divisions below from dividing by zero when the surface has no size.
    if (w <= 0.0f) w = 1.0f;
    if (h <= 0.0f) h = 1.0f;
    const float offset = texelOffset ? 0.1f : 0.0f;
    const float left = (static_cast<float>(e.TexelRect.x) + offset) / w;
    const float right = (static_cast<float>(e.TexelRect.x + e.TexelRect.width) + offset) / w;
    const float top = (static_cast<float>(e.TexelRect.y) + offset) / h;
    const float bottom = (static_cast<float>(e.TexelRect.y + e.TexelRect.height) + offset) / h;
    const float x0 = e.ScreenRect.x, y0 = e.ScreenRect.y;
    const float x1 = static_cast<float>(e.ScreenRect.x + e.ScreenRect.width);
    const float y1 = static_cast<float>(e.ScreenRect.y + e.ScreenRect.height);
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    const float us[4] = {left, right, left, right}, vs[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; i++) {
        out[i] = D3DTLVERTEX{};
        out[i].sx = xs[i];
        out[i].sy = ys[i];
        out[i].tu = us[i];
        out[i].tv = vs[i];
    }
}

void DrawFarSprites() {
    IDirect3DDevice2* device = Device();
    if (sSprites.farCount == 0) return;
    if (device) {
        // The strips run clockwise on screen, so they would be culled under the clockwise culling
        // of a mirrored projection. It is switched for the queue and set back afterwards.
        if (gRender3DSettings.projectionMirrored) SetCull(device, D3DCULL_CCW);
        for (int32_t i = 0; i < sSprites.farCount; i++) {
            const SpriteEntry& e = sSprites.farSprites[i];
            FillSpriteVertices(e, 0, kFarSpriteZ, 1.0f);
            device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, TextureHandle(e.pTextureEntry));
            DrawSpriteStrip(device);
        }
        if (gRender3DSettings.projectionMirrored) SetCull(device, D3DCULL_CW);
    }
    sSprites.farCount = 0;
}

void InitFilledRects() {
    BlackMaterial(&sMaterials.filledRect);
    sFilledRects = FilledRectQueue{};
    sFilledRects.ready = 1;
    PushCleanup(ForgetFilledRects);
}

// Points are 16.16 pixels. Room for all three is checked first, so the list stays a multiple of
// three vertices and later triangles keep their corners.
void QueueScreenTriangle(const int32_t* a, const int32_t* b, const int32_t* c, const uint8_t* rgba) {
    if (!a || !b || !c || !rgba || sFilledRects.vertexCount > kFilledRectVertices - 3) return;
    const D3DCOLOR colour = Colour(rgba);
    for (const int32_t* p : {a, b, c})
        PutScreenVertex(sFilledRects.vertices[sFilledRects.vertexCount++], FromFixed(p[0]), FromFixed(p[1]),
                        colour);
}

void QueueFilledRect(const Rect16* rect, const uint8_t* rgba, int32_t subdivide) {
    if (!rect || !rgba) return;
    // Subdividing makes 4 x 4 cells of two triangles, 96 vertices, against 6 for a plain
    // rectangle. The room for all of them is checked at once, so a rectangle is queued whole or
    // not at all.
    const int32_t cells = subdivide ? 4 : 1;
    if (sFilledRects.vertexCount > kFilledRectVertices - 6 * cells * cells) return;
    // Whole-pixel steps: a width of 640 gives cells of 160. Any remainder is dropped, so 642 also
    // covers 640.
    const int32_t stepX = rect->width / cells, stepY = rect->height / cells;
    for (int32_t row = 0; row < cells; row++) {
        for (int32_t column = 0; column < cells; column++) {
            const int32_t x0 = (rect->x + column * stepX) << 16, x1 = (rect->x + (column + 1) * stepX) << 16;
            const int32_t y0 = (rect->y + row * stepY) << 16, y1 = (rect->y + (row + 1) * stepY) << 16;
            const int32_t tl[2] = {x0, y0}, tr[2] = {x1, y0}, bl[2] = {x0, y1}, br[2] = {x1, y1};
            // Both triangles share the edge from top right to bottom left and run clockwise, so
            // one culling mode suits both.
            QueueScreenTriangle(tl, tr, bl, rgba);
            QueueScreenTriangle(tr, br, bl, rgba);
        }
    }
}

// With no texture set, the colour comes from the vertices. A call before InitFilledRects leaves
// the queued vertices in place.
void DrawFilledRects() {
    IDirect3DDevice2* device = Device();
    if (!sFilledRects.ready) return;
    if (device) {
        if (gRender3DSettings.projectionMirrored) SetCull(device, D3DCULL_CCW);
        if (sFilledRects.vertexCount > 0) {
            device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
            device->SetLightState(D3DLIGHTSTATE_MATERIAL, MaterialHandle(sMaterials.filledRect));
            device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, sFilledRects.vertices,
                                  DWORD(sFilledRects.vertexCount), 0);
        }
        if (gRender3DSettings.projectionMirrored) SetCull(device, D3DCULL_CW);
    }
    sFilledRects.vertexCount = 0;
}

void InitScreenLines() {
    BlackMaterial(&sMaterials.screenLine);
    sScreenLines = ScreenLineQueue{};
    sScreenLines.ready = 1;
    PushCleanup(ForgetScreenLines);
}

// Two vertices make one line; both are checked for at once so that the pairs stay aligned.
void QueueScreenLine(const int32_t* from, const int32_t* to, const uint8_t* rgba) {
    if (!from || !to || !rgba || sScreenLines.vertexCount > kScreenLineVertices - 2) return;
    const D3DCOLOR colour = Colour(rgba);
    for (const int32_t* p : {from, to})
        PutScreenVertex(sScreenLines.vertices[sScreenLines.vertexCount++], FromFixed(p[0]), FromFixed(p[1]),
                        colour);
}

void DrawScreenLines() {
    IDirect3DDevice2* device = Device();
    if (!sScreenLines.ready) return;
    if (device && sScreenLines.vertexCount > 0) {
        device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
        device->SetLightState(D3DLIGHTSTATE_MATERIAL, MaterialHandle(sMaterials.screenLine));
        device->DrawPrimitive(D3DPT_LINELIST, D3DVT_TLVERTEX, sScreenLines.vertices,
                              DWORD(sScreenLines.vertexCount), 0);
    }
    sScreenLines.vertexCount = 0;
}

// Keeps pointers only, so it must be called again with nulls before the texture or materials go
// away. ForgetTwoToneFont does this.
void SetOverlayFontMaterials(const TextureEntry* texture, const MaterialSlot* bright,
                             const MaterialSlot* dim) {
    sTwoTone = TwoToneFont{texture, bright, dim};
}

// Draws the near queue, then the top sprites over it with a different blend. Both counts are
// cleared together, so one call ends the frame for both queues.
void DrawNearSprites() {
    IDirect3DDevice2* device = Device();
    if (sSprites.nearCount == 0 && sSprites.topCount == 0) return;
    if (device) {
        // The state pointer needs no check here, since Device answers non-null only through it.
        const int32_t software = !gpRender3DState->bHardware;
        if (software) device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE);
        SetCull(device, D3DCULL_NONE);
        for (int32_t i = 0; i < sSprites.nearCount; i++) {
            const SpriteEntry& e = sSprites.nearSprites[i];
            FillSpriteVertices(e, 1, 0.0f, LayerRhw(e.nLayer));
            device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, TextureHandle(e.pTextureEntry));
            D3DMATERIALHANDLE material = TextureMaterial(e.pTextureEntry);
            if (software && e.pTextureEntry && e.pTextureEntry == sTwoTone.texture) {
                // Must agree with kOverlayBrightGrey, which the font code puts into bright glyphs;
                // any other colour, such as the dim 50, selects the dim material.
                const bool bright = e.byRed == 200 && e.byGreen == 200 && e.byBlue == 200 && e.byAlpha == 255;
                material = MaterialHandle(bright ? sTwoTone.bright : sTwoTone.dim);
            }
            device->SetLightState(D3DLIGHTSTATE_MATERIAL, material);
            DrawSpriteStrip(device);
        }
        if (sSprites.topCount > 0) {
            // Source colour is added in full. In mode 4 the screen is kept whole underneath;
            // otherwise it is weakened by the source colour, which keeps the sum from overflowing.
            // Either way black texels leave the screen as it was.
            device->SetRenderState(D3DRENDERSTATE_DESTBLEND,
                                   GetRenderMode() == 4 ? D3DBLEND_ONE : D3DBLEND_INVSRCCOLOR);
            device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
            for (int32_t i = 0; i < sSprites.topCount; i++) {
                const SpriteEntry& e = sSprites.topSprites[i];
                FillSpriteVertices(e, 1, 0.0f, 0.9f);
                device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, TextureHandle(e.pTextureEntry));
                DrawSpriteStrip(device);
            }
            // Puts back ordinary alpha blending, which the next drawing would otherwise lack.
            device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
            device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        }
        // Culling was off for these queues; the scene's mode depends on whether the projection is
        // mirrored.
        SetCull(device, gRender3DSettings.projectionMirrored ? D3DCULL_CW : D3DCULL_CCW);
        if (software) device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, FALSE);
    }
    sSprites.nearCount = 0;
    sSprites.topCount = 0;
}

// Answers whole pixels for a 16.16 point. Points with w of 1 or less, including those behind the
// viewer, go to -150, -150, off the screen, which also keeps the reciprocal away from zero.
void ProjectToScreen(int32_t* out, const int32_t* point) {
    int32_t m[16];
    FloatMatrixToFixed(m, gWorldViewProjMatrix);
    int32_t p[4];
    TransformPointHomogeneous(p, point, m);
    if (p[3] <= FIXED_ONE) {
        out[0] = out[1] = -150;
        return;
    }
    const int32_t cx = gpDisplayState ? gpDisplayState->nCentreX : 0;
    const int32_t cy = gpDisplayState ? gpDisplayState->nCentreY : 0;
    const int32_t reciprocal = ReciprocalFixed(p[3]);
    // A point far off the screen's side must not overflow the sum.
    out[0] = static_cast<int32_t>((int64_t{cx} + MulFixed(cx, MulFixed(p[0], reciprocal))) >> 16);
    // The centre doubles as the half size: with a centre of 320.0, a projected x of 0.5 lands at
    // 320 + 160 = 480. The y is negated because screen rows count downwards.
    out[1] = static_cast<int32_t>((int64_t{cy} + MulFixed(cy, MulFixed(-p[1], reciprocal))) >> 16);
}

// Scales all three components down by 512 if one is beyond 100, since squares of up to 100 sum to
// 30000 and still fit 16.16. The direction survives, but the answer is the squared length after
// scaling: (300, 0, 400) gives (0.6, 0, 0.8) and about 0.95, not 250000. Since v is copied first,
// out may be the same array.
int32_t NormaliseVector(int32_t* out, const int32_t* v) {
    constexpr int32_t kLimit = 100 << 16;
    int32_t used[3] = {v[0], v[1], v[2]};
    for (int32_t c : used) {
        if (c < -kLimit || c > kLimit) {
            for (int32_t& u : used) u /= 512;
            break;
        }
    }
    const int32_t squared =
        MulFixed(used[0], used[0]) + MulFixed(used[1], used[1]) + MulFixed(used[2], used[2]);
    const int32_t length = FixedSqrt(static_cast<uint32_t>(squared));
    // Too short a vector for fixed point gives a zero vector instead of a division by zero.
    if (length == 0) {
        out[0] = out[1] = out[2] = 0;
        return squared;
    }
    const int32_t reciprocal = ReciprocalFixed(length);
    for (int i = 0; i < 3; i++) out[i] = MulFixed(used[i], reciprocal);
    return squared;
}

// Finds the length in fixed point and divides the floats by it. There is no scaling down as in
// NormaliseVector, so components must stay below about 181 and the squared length below 65536. A
// vector whose fixed-point length is 0 is left unchanged.
void NormaliseFloatVector(float* v) {
    int32_t fixed[3];
    for (int i = 0; i < 3; i++) fixed[i] = static_cast<int32_t>(v[i] * 65536.0f);
    const int64_t squared =
        int64_t{MulFixed(fixed[0], fixed[0])} + MulFixed(fixed[1], fixed[1]) + MulFixed(fixed[2], fixed[2]);
    const float length = static_cast<float>(FixedSqrt(static_cast<uint32_t>(squared))) / 65536.0f;
    if (length == 0.0f) return;
    for (int i = 0; i < 3; i++) v[i] /= length;
}

// Gets the arc cosine as a quarter turn, 1024, minus the arc sine of the dot product. The table is
// indexed by the size of the product and the sign applied afterwards. A zero vector gives a
// product of 0 and so the same answer as perpendicular vectors.
int32_t UnsignedVectorAngle(const int32_t* a, const int32_t* b) {
    int32_t ua[3], ub[3];
    NormaliseVector(ua, a);
    NormaliseVector(ub, b);
    int32_t dot = MulFixed(ua[0], ub[0]) + MulFixed(ua[1], ub[1]) + MulFixed(ua[2], ub[2]);
    const int32_t sign = dot < 0 ? -1 : 1;
    int64_t index = (int64_t{dot < 0 ? -dot : dot} * (ASIN_TABLE_SIZE - 1)) >> 16;
    // Rounding can take the product of two unit vectors slightly above 1, which would index past
    // the table's end.
    if (index > ASIN_TABLE_SIZE - 1) index = ASIN_TABLE_SIZE - 1;
    return 1024 - sign * gAsinTable[static_cast<size_t>(index)];
}

// Normalises (c - b) x (a - b), so swapping a and c reverses the normal: b at the origin, c at (1,
// 0, 0) and a at (0, 1, 0) give (0, 0, 1). A triangle without area gives a zero vector.
int32_t TriangleNormal(int32_t* out, const int32_t* a, const int32_t* b, const int32_t* c) {
    constexpr int32_t kLimit = 128 << 16;
    int32_t e1[3], e2[3];
    bool large = false;
    for (int i = 0; i < 3; i++) {
        e1[i] = WrapSub(c[i], b[i]);
        e2[i] = WrapSub(a[i], b[i]);
        if (e1[i] > kLimit || e1[i] < -kLimit || e2[i] > kLimit || e2[i] < -kLimit) large = true;
    }
    // Both edges are divided alike, which shortens the normal but keeps its direction.
    if (large)
        for (int i = 0; i < 3; i++) e1[i] /= 128, e2[i] /= 128;
    const int64_t wide[3] = {int64_t{MulFixed(e1[1], e2[2])} - MulFixed(e1[2], e2[1]),
                             int64_t{MulFixed(e1[2], e2[0])} - MulFixed(e1[0], e2[2]),
                             int64_t{MulFixed(e1[0], e2[1])} - MulFixed(e1[1], e2[0])};
    // One divisor for all three components, again to keep the direction, before they are narrowed
    // to 32 bits.
    int64_t divisor = 1;
    for (int64_t v : wide)
        if (v > kLimit || v < -kLimit) divisor = 128;
    int32_t n[3];
    for (int i = 0; i < 3; i++)
        n[i] = static_cast<int32_t>(std::clamp<int64_t>(wide[i] / divisor, INT32_MIN, INT32_MAX));
    // The answer is the squared length after all the scaling, so it does not measure the
    // triangle's area.
    return NormaliseVector(out, n);
}

// The counts are those since the last draw, which sets them back to 0.
int32_t GetNearSpriteCount() {
    return sSprites.nearCount;
}
int32_t GetFarSpriteCount() {
    return sSprites.farCount;
}
int32_t GetTopSpriteCount() {
    return sSprites.topCount;
}
// Null outside the queued range. The pointer is into the queue itself, so its contents change once
// a later sprite takes the slot.
const SpriteEntry* GetTopSprite(int32_t i) {
    return i >= 0 && i < sSprites.topCount ? &sSprites.topSprites[i] : nullptr;
}
int32_t GetFilledRectVertexCount() {
    return sFilledRects.vertexCount;
}
int32_t GetScreenLineVertexCount() {
    return sScreenLines.vertexCount;
}
const SpriteEntry* GetNearSprite(int32_t i) {
    return i >= 0 && i < sSprites.nearCount ? &sSprites.nearSprites[i] : nullptr;
}
const D3DTLVERTEX* GetFilledRectVertex(int32_t i) {
    return i >= 0 && i < sFilledRects.vertexCount ? &sFilledRects.vertices[i] : nullptr;
}

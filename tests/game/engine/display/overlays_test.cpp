// The overlay queues drawn through the Direct3D stand-in: texture coordinates, pixels covered by
// sprites and filled rectangles, full queues and the blend states of the top list; and the screen
// projection and vector helpers.
#include "game/engine/display/overlays.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "tests/game/fixtures/scene_fixture.h"

namespace {

using Overlays = SceneMachine;

// A 64x64 picture of four coloured quadrants: red, green / blue, white.
constexpr uint32_t kQuadrants[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
// The index function yields 0 to 3, for example 1 (green) at (40, 10) and 2 (blue) at (10, 40), so
// each 32x32 quadrant has one palette entry. The null check is an EXPECT because ASSERT cannot be
// used in a function that returns a value; a null texture is reported and still returned.
TextureEntry* QuadrantTexture() {
    const BmpPicture p =
        MakeBmpPicture(64, 64, 8, {kQuadrants[0], kQuadrants[1], kQuadrants[2], kQuadrants[3]},
                       [](int x, int y) { return uint32_t((y >= 32) * 2 + (x >= 32)); });
    const std::vector<uint8_t> bmp = EncodeBmp(p);
    TextureEntry* t = LoadTexture(bmp.data(), uint32_t(bmp.size()), TEXTURE_CREATE);
    EXPECT_NE(t, nullptr);
    return t;
}

// Pixels of the back buffer that differ from the background.
int CountCovered(uint32_t background) {
    // A pixel drawn in exactly the background colour is not counted, so callers read the
    // background from a frame drawn with empty queues and use colours that differ from it.
    int n = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) n += SceneMachine::Rgb(x, y) != background;
    return n;
}

// Direct3D takes draw calls only between BeginScene and EndScene, so the pass runs inside the
// pair. The tests call this with empty queues to obtain the background, and again after queueing
// to draw the entries.
void OverlayFrame() {
    ClearScreen3D();
    gpRender3DState->pDevice->BeginScene();
    DrawOverlayPass();
    gpRender3DState->pDevice->EndScene();
}

TEST(OverlayCorners, TexelRectangleToCoordinates) {
    SurfaceRecord surface{};
    surface.Rect = {0, 0, 64, 64};
    TextureEntry texture{};
    texture.pTextureSurface = &surface;
    SpriteEntry e{};
    // Both rectangles are x, y, width, height. The screen one therefore ends at 10 + 30 = 40 and
    // 20 + 40 = 60, and the texel one covers the upper half of the 64x64 surface, which gives a
    // bottom coordinate of 32 / 64 = 0.5.
    e.TexelRect = {0, 0, 64, 32};
    e.ScreenRect = {10, 20, 30, 40};
    e.pTextureEntry = &texture;
    struct Case {
        int offset;
        float left, right, top, bottom;
    } cases[] = {
        {1, 0.1f / 64, 64.1f / 64, 0.1f / 64, 32.1f / 64}, // near queue and top list
        {0, 0.0f, 1.0f, 0.0f, 0.5f},                       // far queue
    };
    for (const Case& c : cases) {
        D3DTLVERTEX v[4];
        BuildSpriteCorners(e, c.offset, v);
        // Top-left, top-right, bottom-left, bottom-right.
        const float xs[4] = {10, 40, 10, 40}, ys[4] = {20, 20, 60, 60};
        const float us[4] = {c.left, c.right, c.left, c.right}, vs[4] = {c.top, c.top, c.bottom, c.bottom};
        for (int i = 0; i < 4; i++) {
            // Positions are whole numbers and are compared exactly; the texture coordinates come
            // from divisions, so they get the tolerance of EXPECT_FLOAT_EQ.
            EXPECT_EQ(v[i].sx, xs[i]) << i;
            EXPECT_EQ(v[i].sy, ys[i]) << i;
            EXPECT_FLOAT_EQ(v[i].tu, us[i]) << "offset " << c.offset << " corner " << i;
            EXPECT_FLOAT_EQ(v[i].tv, vs[i]) << "offset " << c.offset << " corner " << i;
        }
    }
}

// The expected pixels are the same in all four rounds: a mirrored projection must not flip or move
// a sprite, whose rectangle is already in screen pixels.
TEST_F(Overlays, SpriteCoversItsRectangleOnEitherQueueAndMirrored) {
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        for (int queue = 0; queue < 2; queue++) {
            OpenScene(1);
            SetProjection(45875, 1 << 16, 0, 1000 << 16, mirrored, 0);
            gpRender3DState->pDevice2->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_NEAREST);
            TextureEntry* texture = QuadrantTexture();
            InitOverlayQueues();
            // The queues are empty here, so the whole frame is background and any pixel can supply
            // its colour.
            OverlayFrame();
            const uint32_t background = Rgb(0, 0);
            const Rect16 texels = {0, 0, 64, 64}, screen = {100, 50, 40, 24};
            QueueSprite(&texels, &screen, texture, queue, 2);
            OverlayFrame();
            const std::string what = std::string(queue ? "far" : "near") + (mirrored ? " mirrored" : "");
            EXPECT_EQ(CountCovered(background), 40 * 24) << what;
            // The sprite's grey 200 scales the texel colours; 200 reads back from 5:6:5 as 206 in
            // red and blue and 203 in green.
            EXPECT_EQ(Rgb(100, 50), 0xCE0000u) << what;
            // The last covered column is 100 + 40 - 1 = 139 and the last row 50 + 24 - 1 = 73, so
            // these four reads hit one corner in each quadrant. The values follow from 200 being
            // cut to 25 in five bits and 50 in six, then widened by repeating the top bits: 25 * 8
            // + 6 = 206 and 50 * 4 + 3 = 203.
            EXPECT_EQ(Rgb(139, 50), 0x00CB00u) << what;
            EXPECT_EQ(Rgb(100, 73), 0x0000CEu) << what;
            EXPECT_EQ(Rgb(139, 73), 0xCECBCEu) << what;
            // One pixel left of the sprite and one right of it; together with the count this pins
            // the rectangle's horizontal position.
            EXPECT_EQ(Rgb(99, 50), background) << what;
            EXPECT_EQ(Rgb(140, 73), background) << what;
            // Drawing empties the queue.
            EXPECT_EQ(GetNearSpriteCount() + GetFarSpriteCount(), 0) << what;
            Reset();
        }
    }
}

TEST_F(Overlays, FilledRectanglesPlainAndSubdivided) {
    struct Case {
        int subdivide;
        int covered; // pixels across and down
    } cases[] = {{0, 10}, {1, 8}};
    for (const Case& c : cases) {
        OpenScene(1);
        InitFilledRects();
        OverlayFrame();
        const uint32_t background = Rgb(0, 0);
        const Rect16 rect = {20, 30, 10, 11};
        const uint8_t red[4] = {255, 0, 0, 255};
        QueueFilledRect(&rect, red, c.subdivide);
        // A subdivided rectangle is a 4x4 grid of cells with two triangles each, 16 * 6 = 96
        // vertices; a plain one is two triangles.
        EXPECT_EQ(GetFilledRectVertexCount(), c.subdivide ? 96 : 6);
        OverlayFrame();
        // Width 10 subdivides into four columns of 2, height 11 into four rows of 2.
        EXPECT_EQ(CountCovered(background), c.covered * (c.subdivide ? 8 : 11)) << c.subdivide;
        EXPECT_NE(Rgb(20, 30), background);
        // The last covered column is 29 for the plain rectangle and 27 for the subdivided one; the
        // column after it must still be background.
        EXPECT_NE(Rgb(20 + c.covered - 1, 30), background);
        EXPECT_EQ(Rgb(20 + c.covered, 30), background);
        EXPECT_EQ(GetFilledRectVertexCount(), 0);
        Reset();
    }
}

TEST_F(Overlays, FullQueuesDropFurtherEntries) {
    OpenScene(1);
    InitOverlayQueues();
    InitFilledRects();
    InitScreenLines();
    const Rect16 r = {0, 0, 8, 8};
    const uint8_t colour[4] = {1, 2, 3, 4};
    // One more sprite is offered than the near queue keeps: 1024 calls leave 1023 entries, and the
    // last call has no effect on the count.
    for (int i = 0; i < 1024; i++) QueueSprite(&r, &r, nullptr, 0, 2);
    EXPECT_EQ(GetNearSpriteCount(), 1023);
    // The final argument picks the queue, and 1 is the far one. It still accepts an entry while
    // the near queue is full, so the two limits are separate.
    QueueSpriteRgba(&r, &r, nullptr, colour, 1);
    EXPECT_EQ(GetFarSpriteCount(), 1);
    // The top list takes nothing when the last argument is 1, so its count stays at zero until the
    // loop below passes 0.
    QueueTopSprite(&r, &r, nullptr, colour, 1);
    EXPECT_EQ(GetTopSpriteCount(), 0);
    for (int i = 0; i < 16; i++) QueueTopSprite(&r, &r, nullptr, colour, 0);
    EXPECT_EQ(GetTopSpriteCount(), 15);
    // Sixteen subdivided rectangles fill the buffer; the next is dropped whole, a triangle too.
    for (int i = 0; i < 16; i++) QueueFilledRect(&r, colour, 1);
    EXPECT_EQ(GetFilledRectVertexCount(), 1536);
    QueueFilledRect(&r, colour, 0);
    const int32_t p[2] = {0, 0};
    QueueScreenTriangle(p, p, p, colour);
    EXPECT_EQ(GetFilledRectVertexCount(), 1536);
    // A line takes two vertices, so the limit of 8 is reached after four lines and the fifth is
    // dropped.
    for (int i = 0; i < 5; i++) QueueScreenLine(p, p, colour);
    EXPECT_EQ(GetScreenLineVertexCount(), 8);
    // Full queues, with null textures throughout, must draw and leave all five counts at zero.
    OverlayFrame();
    EXPECT_EQ(GetNearSpriteCount() + GetFarSpriteCount() + GetTopSpriteCount(), 0);
    EXPECT_EQ(GetFilledRectVertexCount() + GetScreenLineVertexCount(), 0);
}

TEST_F(Overlays, TopListBlendsAdditivelyAndRestoresTheBlend) {
    // With a source factor of one, the first mode adds the sprite to the picture scaled by one
    // minus the sprite's colour, and the second adds it to the unscaled picture.
    struct Case {
        const char* mode;
        DWORD dest;
    } cases[] = {{"0", D3DBLEND_INVSRCCOLOR}, {"4", D3DBLEND_ONE}};
    for (const Case& c : cases) {
        RenderMode(c.mode);
        OpenScene(1);
        InitOverlayQueues();
        const Rect16 r = {0, 0, 8, 8};
        const uint8_t colour[4] = {9, 9, 9, 255};
        QueueTopSprite(&r, &r, nullptr, colour, 0);
        // Opening the scene also issues device calls, so the trace is emptied just before the
        // frame and holds only what that frame does.
        PlatformD3DClearTrace();
        OverlayFrame();
        const std::string dest = PlatformD3DStateLine(D3DRENDERSTATE_DESTBLEND, c.dest);
        const int set = PlatformD3DTraceFind(dest.c_str());
        ASSERT_GE(set, 0) << c.mode;
        const std::string srcOne = PlatformD3DStateLine(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        // Each search starts at the previous hit, which checks the order as well as the presence
        // of the calls: both blend factors, the draw, then both factors put back.
        const int src = PlatformD3DTraceFind(srcOne.c_str(), set);
        // Primitive type 5 is a triangle strip and vertex type 3 the transformed and lit vertex;
        // four of them make one sprite.
        const int draw = PlatformD3DTraceFind("DrawPrimitive 5 3 4", src);
        ASSERT_GE(draw, 0) << c.mode;
        // The ordinary alpha blend has to return after the top list, or whatever is drawn next
        // would still be added to the picture.
        const std::string destBack = PlatformD3DStateLine(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        const std::string srcBack = PlatformD3DStateLine(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        const int back = PlatformD3DTraceFind(destBack.c_str(), draw);
        EXPECT_GE(PlatformD3DTraceFind(srcBack.c_str(), back), 0) << c.mode;
        EXPECT_EQ(RenderState(D3DRENDERSTATE_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
        Reset();
    }
}

// The scene's device, the reciprocal w of the first vertex of every primitive drawn kept as well.
struct RhwDevice : IDirect3DDevice2 {
    // Borrowed, not owned. It must be set before the first call, since every method forwards to
    // it, and AddRef and Release change the inner device's count rather than this object's.
    IDirect3DDevice2* inner = nullptr;
    std::vector<float> rhw;
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return inner->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return inner->AddRef(); }
    ULONG Release() override { return inner->Release(); }
    HRESULT GetCaps(D3DDEVICEDESC* hw, D3DDEVICEDESC* hel) override { return inner->GetCaps(hw, hel); }
    HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, void* context) override {
        return inner->EnumTextureFormats(callback, context);
    }
    HRESULT AddViewport(IDirect3DViewport2* v) override { return inner->AddViewport(v); }
    HRESULT DeleteViewport(IDirect3DViewport2* v) override { return inner->DeleteViewport(v); }
    HRESULT SetCurrentViewport(IDirect3DViewport2* v) override { return inner->SetCurrentViewport(v); }
    HRESULT GetCurrentViewport(IDirect3DViewport2** v) override { return inner->GetCurrentViewport(v); }
    HRESULT BeginScene() override { return inner->BeginScene(); }
    HRESULT EndScene() override { return inner->EndScene(); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return inner->SetRenderState(state, value);
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        return inner->GetRenderState(state, value);
    }
    HRESULT SetLightState(D3DLIGHTSTATETYPE state, DWORD value) override {
        return inner->SetLightState(state, value);
    }
    HRESULT GetLightState(D3DLIGHTSTATETYPE state, DWORD* value) override {
        return inner->GetLightState(state, value);
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
        return inner->SetTransform(state, matrix);
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
        return inner->GetTransform(state, matrix);
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices, DWORD count,
                          DWORD flags) override {
        // The cast is valid only for transformed vertices, and an empty call has no first vertex
        // to read. A batch adds one entry however many vertices it has.
        if (vertexType == D3DVT_TLVERTEX && count > 0)
            rhw.push_back(static_cast<D3DTLVERTEX*>(vertices)->rhw);
        return inner->DrawPrimitive(type, vertexType, vertices, count, flags);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices,
                                 DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags) override {
        // Indexed draws are passed on without being recorded, so the list shows only what goes
        // through DrawPrimitive.
        return inner->DrawIndexedPrimitive(type, vertexType, vertices, vertexCount, indices, indexCount,
                                           flags);
    }
};

// The near queue's depth layers as reciprocal w: 5 at 80, 4 at 70, 3 at 60, 2 (the font's) at 50, 0
// at 40 and any other at 30; the top list after them at 0.9, the far queue at 1.0.
TEST_F(Overlays, NearSpriteLayersDrawAtTheirDepths) {
    OpenScene(1);
    InitOverlayQueues();
    const Rect16 r = {0, 0, 8, 8};
    const uint8_t colour[4] = {9, 9, 9, 255};
    // The entries are queued out of depth order on purpose: the near queue must draw in queued
    // order and only the depth may depend on the layer. Layers 1, 6 and -1 exercise the fallback
    // depth.
    for (int32_t layer : {5, 4, 3, 2, 1, 0, 6, -1}) QueueSprite(&r, &r, nullptr, 0, layer);
    QueueSpriteRgba(&r, &r, nullptr, colour, 0);
    QueueTopSprite(&r, &r, nullptr, colour, 0);
    // The far sprite is queued last, yet it is expected first in the recording.
    QueueSprite(&r, &r, nullptr, 1, 5);
    RhwDevice recording;
    recording.inner = gpRender3DState->pDevice2;
    // The wrapper is a local object, so the real device goes back right after the frame; otherwise
    // the scene would keep a pointer to a dead object.
    gpRender3DState->pDevice2 = &recording;
    OverlayFrame();
    gpRender3DState->pDevice2 = recording.inner;
    // Far sprite first, then the eight near layers in queued order, the coloured near sprite at
    // the font's depth, and the top sprite last. Eleven values for eleven sprites also show that
    // each is drawn by its own call.
    const std::vector<float> kRhw = {1.0f, 80, 70, 60, 50, 30, 40, 30, 30, 50, 0.9f};
    EXPECT_EQ(recording.rhw, kRhw);
}

TEST_F(Overlays, ProjectionOfPointsBeforeAndBehindTheEye) {
    OpenScene(1);
    // ProjectToScreen takes only the point, so the camera and world matrices must be loaded before
    // it is called.
    SetViewFromCamera(camera);
    LoadWorldTransform(gWorldMatrix);
    int32_t out[2];
    const int32_t ahead[3] = {0, 0, 10 << 16};
    ProjectToScreen(out, ahead);
    EXPECT_EQ(out[0], 160);
    EXPECT_EQ(out[1], 120);
    const int32_t behind[3] = {0, 0, -(10 << 16)};
    ProjectToScreen(out, behind);
    // A point that is not in front of the eye gives -150 in both coordinates, a position outside
    // the screen, instead of a mirrored projection.
    EXPECT_EQ(out[0], -150);
    EXPECT_EQ(out[1], -150);
    // Right and up of the axis land right of and above the centre.
    const int32_t upRight[3] = {2 << 16, 2 << 16, 10 << 16};
    ProjectToScreen(out, upRight);
    EXPECT_GT(out[0], 160);
    // Screen rows grow downwards, so a point above the axis has a smaller y than the centre.
    EXPECT_LT(out[1], 120);
}

// The exact pixel: w = z, so (2, 2, 10) is a fifth of the half-screen right of and above the
// centre, and the 16.16 steps (the reciprocal of 10 is 6553, 2 x 6553 / 65536 is 13106) put it at
// 160 + 31.997, truncated to 191, and 120 - 23.997 to 96, where exact arithmetic gives 192 and 96.
TEST_F(Overlays, ProjectionToTheExactPixelThroughTheFixedPointSteps) {
    OpenScene(1);
    float m[16] = {};
    // Element 15 stays zero, so w is z alone; x and y pass through unchanged and the divide by w
    // is the only scaling before the half-screen factors.
    m[0] = m[5] = m[10] = 1.0f;
    m[11] = 1.0f; // w = z
    SetWorldViewProjMatrix(m);
    int32_t out[2];
    const int32_t upRight[3] = {2 << 16, 2 << 16, 10 << 16};
    ProjectToScreen(out, upRight);
    EXPECT_EQ(out[0], 191);
    EXPECT_EQ(out[1], 96);
    const int32_t downLeft[3] = {-(4 << 16), -(3 << 16), 8 << 16};
    ProjectToScreen(out, downLeft); // 1/8 is exact: 160 - 80 and 120 + 45
    EXPECT_EQ(out[0], 80);
    EXPECT_EQ(out[1], 165);
    const int32_t atTheEye[3] = {0, 0, 1 << 16}; // w of 1.0 is not in front
    ProjectToScreen(out, atTheEye);
    EXPECT_EQ(out[0], -150);
    EXPECT_EQ(out[1], -150);
}

TEST(OverlayVectors, NormaliseSmallAndLargeVectors) {
    // NormaliseVector reads its square root from a table, which has to be built first.
    BuildTrigTables();
    int32_t out[3];
    const int32_t large[3] = {200 << 16, 0, 0};
    // The square of 200 is 40000, beyond the 32767 a signed 16.16 number can hold, so large
    // vectors are divided by 512 first. The return value is the squared length of that reduced
    // vector: 25600 * 25600 / 65536 = 10000, not the square of the original length.
    const int32_t used = (200 << 16) / 512;
    EXPECT_EQ(NormaliseVector(out, large), MulFixed(used, used));
    EXPECT_NEAR(out[0], FIXED_ONE, 16); // the length comes from the square-root table
    EXPECT_EQ(out[1], 0);
    const int32_t zero[3] = {0, 0, 0};
    // A zero vector has no direction: both the result and the output are zero, with no division by
    // the length.
    EXPECT_EQ(NormaliseVector(out, zero), 0);
    EXPECT_EQ(out[0] | out[1] | out[2], 0);
    const int32_t small[3] = {0, 3 << 16, 4 << 16};
    // A small vector is not reduced, so the return value is the true squared length, 9 + 16 = 25
    // in 16.16.
    EXPECT_EQ(NormaliseVector(out, small), 25 << 16);
    EXPECT_NEAR(out[1], 39322, 64); // 0.6
    EXPECT_NEAR(out[2], 52429, 64); // 0.8
}

} // namespace

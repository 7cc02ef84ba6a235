/*
 * Follows Direct3D contexts from creation through drawing to destruction, by comparing the chip
 * model's trace with expected register words and by looking at the records, heap and shared data
 * left behind. A trace holds what was written since it was last cleared, so the cases clear it
 * just before the call they examine. A live context holds a bit in the shared data that blocks a
 * second one until it is destroyed or a mode set clears the bits, which is why several cases set
 * the mode between creations. The drawing cases fill a vertex and an instruction buffer first and
 * then pass both to the driver with a context handle.
 */
#include "setupfixture.h"
#include "carddriver/flip.h"
#include "carddriver/renderstates.h"
#include "carddriver/texhandles.h"

namespace {

// Creates a texture for the surface under the given context and returns its handle. A failure is
// recorded without ending the test, so the handle is still returned.
DWORD TexCreate(DWORD ctx, HalSurface* s) {
    D3DHAL_TEXTURECREATEDATA d{};
    d.dwhContext = ctx;
    d.lpDDS = &s->lcl;
    HalTextureCreate(&d);
    EXPECT_EQ(d.ddrval, DD_OK);
    return d.dwHandle;
}

// Cases that start the card themselves.
struct Contexts : FreshCard {};

} // namespace

// The stream a new context sends, step by step from context set-up, for 640x480 at 16 bits with a
// z-buffer 800 pixels wide (products 5, 1, 4) after the screen.
TEST_F(CardTest, InitialStateStream) {
    for (bool withZ : {true, false}) {
        ChipModelClearTrace();
        HalSurface* z = withZ ? HalCallerCardSurface(640 * 480 * 2, 800, 480, 16, 0x20000) : nullptr;
        DWORD h = Create(Target(), z, 1);
        // The factors of a pitch are packed three bits apiece. The screen's 640 gives 5 and 3, so
        // 29; the z-buffer's 800 gives 5, 1 and 4, so 5 + 8 + 256 = 269.
        const DWORD screen = 5 | 3 << 3;
        std::vector<TraceWord> expected;
        for (int tag : {52, 210, 208, 304, 305, 308, 258, 261}) expected.push_back({WORD(tag), 0, false});
        expected.push_back({338, 0, false});
        // The z base is in pixels: the byte offset 614400 at two bytes each is 307200. Without a
        // z-buffer this word is left out altogether.
        if (withZ) expected.push_back({279, 640 * 480, false});
        // From here on the two streams have the same tags in the same order. Only the value of 272
        // differs, which falls back to the screen's pitch when there is no z-buffer.
        std::vector<TraceWord> rest = {
            {51, 640 | 480 << 16, false},
            {48, 2, false},
            {252, 3, true},
            {337, 0, false},
            {260, 0xFFFFFFFF, false},
            {344, 0xFFFFFFFF, false},
            {384, 0, false},
            {385, 0, false},
            {274, 0, false},
            {57, 0, false},
            {342, 0, false},
            {20, 0, false},
            {5, 0xFFFF0000, false},
            {211, 0xFFFFFFFF, false},
            {336, screen, true},
            {343, 1, true},
            {272, withZ ? DWORD(5 | 1 << 3 | 4 << 6) : screen, true},
            {273, 0, true},
            {281, 0, true},
            {280, 1, true},
            {308, 0x32, true},
            {305, 0, true},
            {210, 1, true},
            {304, 0x40000, true},
            {346, 1, false},
            {259, 0x405, true},
            {258, 0x2102, true},
            {345, 0, false},
            {42, 0, false},
            {259, 0x1405, true},
            {112, 1, true},
            {208, 1, true},
            {177, screen | 0x80000, true},
            {178, 0x31, true},
            {179, 0, false},
            {176, 0, false},
            {206, 0x1100B, true},
            {52, 1, false},
        };
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(Trace(), expected) << (withZ ? "with z" : "without z");
        EXPECT_EQ(ChipModelOverflows(), 0);
        RenderContext* ctx = LookupContext(h);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->dwVariantFlags, 0x121u);
        EXPECT_EQ(ctx->dwTexHandle, 0xFFFFFFFFu);
        EXPECT_EQ(ctx->dwCullState, 3u);
        EXPECT_EQ(ctx->dwStippleLevel, 16u);
        EXPECT_EQ(ctx->dwRenderCommand, 0x10000u);
        EXPECT_EQ(ctx->bSpecularOn, 1u);
        EXPECT_EQ(ctx->dwHorzRes, 640u);
        // Creation leaves Direct3D as the chip's owner.
        EXPECT_EQ(sd->dwChipOwner, 2u);
        HRESULT rval;
        // Gives back the hardware-context bit; with it still set, the second pass's Create would
        // be refused.
        CallContextDestroy(h, &rval);
    }
}

// Each row needs a card started at its own depth, hence the fixture that does not start one. The
// cases look at the few words that depend on pixel size, not at the whole stream.
TEST_F(Contexts, PixelSizeVariantsOfTheInitialState) {
    struct Case {
        int bpp;
        int size;     // tag 346, -1 when no pair
        DWORD dither; // tag 259, step 11
        DWORD blend;  // tag 258
        // The base is in pixels and rounds down: 4096 bytes are 2048 pixels at 16 bits and 1365 at
        // 24.
        DWORD target; // tag 338 for a target 4096 bytes in
    } cases[] = {{8, 0, 0x42D, 0x2B02, 4096},
                 {16, 1, 0x405, 0x2102, 2048},
                 {24, 2, 0x401, 0x2B02, 1365},
                 {32, 2, 0x401, 0x2B02, 1024}};
    for (const Case& c : cases) {
        StartCard(640, 480, c.bpp);
        ChipModelClearTrace();
        DWORD h = 0;
        HRESULT rval;
        CallContextCreate(HalCallerCardSurface(4096, 640, 480, c.bpp, 0x200), nullptr, 1, &h, &rval);
        ASSERT_EQ(rval, DD_OK);
        int sizePairs = 0;
        std::vector<DWORD> dither, blend;
        // A value that no row expects, so a stream without tag 338 fails the comparison.
        DWORD target = 0xFFFFFFFF;
        for (const TraceWord& w : Trace()) {
            if (w.tag == 346) {
                sizePairs++;
                EXPECT_EQ(int(w.value), c.size) << c.bpp;
            }
            if (w.tag == 259) dither.push_back(w.value);
            // The stream first clears tag 258 to 0, which is passed over so that only the real
            // blend word is compared.
            if (w.tag == 258 && w.value) blend.push_back(w.value);
            if (w.tag == 338) target = w.value;
        }
        EXPECT_EQ(sizePairs, 1) << c.bpp;
        // Tag 259 is written twice, the second time with 0x1000 added to the same value.
        EXPECT_EQ(dither, (std::vector<DWORD>{c.dither, c.dither | 0x1000})) << c.bpp;
        EXPECT_EQ(blend, std::vector<DWORD>{c.blend}) << c.bpp;
        EXPECT_EQ(target, c.target) << c.bpp;
        StopCard();
    }
}

TEST_F(CardTest, SlotsHeapAndHardwareContextBit) {
    HalSurface* target = Target();
    // Blocks are counted against this starting number, so those the fixture already holds do not
    // matter.
    int blocks = DdkHeapLiveBlocks();
    DWORD a = Create(target, nullptr, 1);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(DdkHeapLiveBlocks(), blocks + 4); // the record and its three routine tables
    Create(target, nullptr, 1, E_OUTOFMEMORY);  // a second live context
    // The refused creation must leave nothing allocated and must not disturb the live context.
    EXPECT_EQ(DdkHeapLiveBlocks(), blocks + 4);
    HRESULT rval;
    CallContextDestroy(a, &rval);
    EXPECT_EQ(rval, DD_OK);
    EXPECT_EQ(DdkHeapLiveBlocks(), blocks);
    CallContextDestroy(a, &rval);
    EXPECT_EQ(rval, D3DHAL_CONTEXT_BAD);
    // Slot 0 is not handed out, 199 is a valid slot that is empty here, and 200 is the first
    // number beyond the table.
    for (DWORD bad : {0u, 199u, 200u, 0xFFFFFFFFu}) {
        CallContextDestroy(bad, &rval);
        EXPECT_EQ(rval, D3DHAL_CONTEXT_BAD) << bad;
    }
    EXPECT_EQ(Create(target, nullptr, 1), 1u); // the freed slot is taken again

    // A heap that runs out part-way leaves nothing behind.
    CallContextDestroy(1, &rval);
    DdkHeapFailAfter(3);
    Create(target, nullptr, 1, E_OUTOFMEMORY);
    EXPECT_EQ(DdkHeapLiveBlocks(), blocks);
    // The failed creation must give its bit back too, or later ones would be refused though no
    // context is live.
    EXPECT_EQ(sd->adwBlitState[kBlitStateHwContextBits], 0u);
}

// Each registration clears the hardware-context bits, so contexts pile up until the table is full.
TEST_F(CardTest, OutOfContextsAfterSlot199) {
    HalSurface* target = Target();
    for (DWORD n = 1; n < 200; n++) {
        EXPECT_EQ(Create(target, nullptr, 1), n);
        // Clears the bit of the context just made, so the next Create passes the one-context
        // check, while the slot stays taken.
        DisplayDriverSetMode(640, 480, 16);
    }
    // With the bits clear, only the full table can refuse this one, hence a different error from
    // that for a second live context.
    Create(target, nullptr, 1, D3DHAL_OUTOFCONTEXTS);
}

// A context from before a registration gives its bit up without taking away a newer context's.
TEST_F(CardTest, OldContextLeavesTheNewOnesBitAlone) {
    HalSurface* target = Target();
    DWORD old = Create(target, nullptr, 1);
    DisplayDriverSetMode(640, 480, 16);
    DWORD fresh = Create(target, nullptr, 1);
    HRESULT rval;
    CallContextDestroy(old, &rval);
    EXPECT_EQ(rval, DD_OK);
    // The bit's position is the handle: the old context had slot 1, the new one has slot 2.
    // Destroying the old one must clear bit 1 only.
    EXPECT_EQ(sd->adwBlitState[kBlitStateHwContextBits], 1u << 2);
    // Shows that the surviving bit still does its work while the newer context lives.
    Create(target, nullptr, 1, E_OUTOFMEMORY);
    CallContextDestroy(fresh, &rval);
    EXPECT_EQ(sd->adwBlitState[kBlitStateHwContextBits], 0u);
    Create(target, nullptr, 1);
}

TEST_F(CardTest, DestroyAllByProcessTakesTheirTextures) {
    HalSurface* target = Target();
    DWORD a = Create(target, nullptr, 7);
    DWORD ta = TexCreate(a, target);
    // Without this the context for process 8 would be refused while that of process 7 is live.
    DisplayDriverSetMode(640, 480, 16);
    DWORD b = Create(target, nullptr, 8);
    DWORD tb = TexCreate(b, target);
    HRESULT rval;
    CallContextDestroyAll(7, &rval);
    EXPECT_EQ(rval, DD_OK);
    EXPECT_EQ(LookupContext(a), nullptr);
    EXPECT_EQ(LookupTexHandle(ta), nullptr);
    EXPECT_NE(LookupContext(b), nullptr);
    EXPECT_NE(LookupTexHandle(tb), nullptr);
    CallContextDestroy(b, &rval);
    // Destroying a single context releases its textures as well, not just destroying by process.
    EXPECT_EQ(LookupTexHandle(tb), nullptr);
}

// Adds an instruction buffer, exe, and a vertex buffer, tl, to a ready context. Both start empty,
// and each case must fill them before it draws.
struct PrimitiveTest : SetupTest {
    HalSurface* exe = nullptr;
    HalSurface* tl = nullptr;
    void SetUp() override {
        SetupTest::SetUp();
        exe = HalCallerBuffer(0);
        tl = HalCallerBuffer(0);
        // Solid flat untextured.
        ctx->dwVariantFlags = VF_SOLID;
        // The routines are chosen from the variant flags, so this has to follow the change of
        // flags above.
        SelectSetupRoutines(ctx);
        ctx->dwCullState = 1;
    }
    void Vertices(const std::vector<D3DTLVERTEX>& v) {
        ExeWriter w{tl, 0};
        w.Bytes(v.data(), DWORD(v.size() * sizeof(D3DTLVERTEX)));
    }
    D3DHAL_RENDERPRIMITIVEDATA Data(BYTE op, WORD count, DWORD status = 0) {
        D3DHAL_RENDERPRIMITIVEDATA d{};
        d.dwhContext = ctx->dwCtxHandle;
        d.lpExeBuf = &exe->lcl;
        d.lpTLBuf = &tl->lcl;
        d.dwStatus = status;
        // The second field is the size of one record, by which the driver steps through exe: 8
        // bytes for a triangle, 4 for the others.
        d.diInstruction = {op, op == D3DOP_TRIANGLE ? BYTE(8) : BYTE(4), count};
        return d;
    }
    int Triangles() {
        int n = 0;
        // Tag 7 starts the engine, once for each triangle that gets drawn. Lines write it too, so
        // for them this counts lines.
        for (const TraceWord& w : Trace()) n += w.tag == 7;
        return n;
    }
};

TEST_F(PrimitiveTest, DispatchAndBounds) {
    Vertices({V(10, 10), V(74, 10), V(10, 42), V(100, 10), V(140, 50)});
    ExeWriter w{exe, 0};
    w.Triangle(0, 1, 2);
    w.Triangle(1, 3, 4);
    w.Triangle(0, 1, 9); // an index past the vertex buffer
    struct Case {
        BYTE op;
        WORD count;
        int triangles;
    } cases[] = {{D3DOP_TRIANGLE, 3, 2}, {D3DOP_TRIANGLE, 1000, 2}, {D3DOP_TRIANGLE, 1, 1},
                 {D3DOP_LINE, 2, 2},     {D3DOP_POINT, 2, 0},       {7, 3, 0}}; // lines start the engine too
    for (const Case& c : cases) {
        // Three triangles are stored, but the third has a bad index, so both a count of 3 and one
        // of 1000 draw two: the excess records lie past the end of the buffer. Points and the
        // unknown operation 7 start nothing and still return DD_OK.
        auto d = Data(c.op, c.count);
        ChipModelClearTrace();
        EXPECT_EQ(CallRenderPrimitive(d), 1);
        EXPECT_EQ(d.ddrval, DD_OK);
        EXPECT_EQ(Triangles(), c.triangles) << int(c.op) << " x " << c.count;
    }
    // Records start at the offset; one that would end past the buffer is not read.
    auto d = Data(D3DOP_TRIANGLE, 2);
    // Offset 16 leads to the third record, whose index is bad, and the next would lie past the 24
    // bytes stored. Offset 8 begins with the second triangle, so one is drawn.
    d.dwOffset = 16;
    ChipModelClearTrace();
    CallRenderPrimitive(d);
    EXPECT_EQ(Triangles(), 0);
    d.dwOffset = 8;
    ChipModelClearTrace();
    CallRenderPrimitive(d);
    EXPECT_EQ(Triangles(), 1);
    d.dwOffset = 0x10000;
    CallRenderPrimitive(d);
    EXPECT_EQ(d.ddrval, DD_OK);

    auto bad = Data(D3DOP_TRIANGLE, 1);
    bad.dwhContext = 77;
    CallRenderPrimitive(bad);
    EXPECT_EQ(bad.ddrval, D3DHAL_CONTEXT_BAD);
    // With a count of 0 the same bad handle gives DD_OK, so there is nothing to look a context up
    // for. The result starts at 5 to show that the call sets it.
    auto none = Data(D3DOP_TRIANGLE, 0);
    none.dwhContext = 77;
    none.ddrval = 5;
    CallRenderPrimitive(none);
    EXPECT_EQ(none.ddrval, DD_OK);
}

// Vertices are read where the offset puts them: an offset off their alignment takes none, so the
// triangle is skipped as one with bad indices, and in visibility mode it is not visible.
TEST_F(PrimitiveTest, VertexOffsetsOffTheVertexAlignmentAreRefused) {
    ExeWriter{exe, 0}.Triangle(0, 1, 2);
    const std::vector<D3DTLVERTEX> verts = {V(10, 10), V(74, 10), V(10, 42)};
    for (DWORD offset : {1u, 2u, 3u, 4u, 6u, 32u, 33u}) {
        const bool aligned = offset % 4 == 0;
        ExeWriter w{tl, 0};
        // The padding puts the vertices exactly where the offset says, so a refused offset is
        // refused for its alignment and not for want of data.
        const std::vector<BYTE> pad(offset, 0);
        w.Bytes(pad.data(), offset);
        w.Bytes(verts.data(), DWORD(verts.size() * sizeof(D3DTLVERTEX)));
        auto d = Data(D3DOP_TRIANGLE, 1);
        d.dwTLOffset = offset;
        ChipModelClearTrace();
        EXPECT_EQ(CallRenderPrimitive(d), 1);
        EXPECT_EQ(d.ddrval, DD_OK);
        EXPECT_EQ(Triangles(), aligned ? 1 : 0) << offset;

        ctx->dwZVisible = 1;
        // The status goes in as not visible, and only a triangle that was really tested clears it.
        auto v = Data(D3DOP_TRIANGLE, 1, D3DSTATUS_ZNOTVISIBLE);
        v.dwTLOffset = offset;
        CallRenderPrimitive(v);
        EXPECT_EQ(v.dwStatus & D3DSTATUS_ZNOTVISIBLE, aligned ? 0u : D3DSTATUS_ZNOTVISIBLE) << offset;
        // Back to ordinary drawing, since the next offset begins with a triangle that must be
        // drawn.
        ctx->dwZVisible = 0;
    }
}

TEST_F(PrimitiveTest, AfterAFlipTheTargetBaseGoesFirst) {
    Vertices({V(10, 10), V(74, 10), V(10, 42)});
    ExeWriter{exe, 0}.Triangle(0, 1, 2);
    // The flag stands for a flip. The next primitive sends the target and z bases ahead of its own
    // first word, tag 253, and resets the flag; the second call therefore starts with 253 at once.
    gbTargetMoved = TRUE;
    auto d = Data(D3DOP_TRIANGLE, 1);
    ChipModelClearTrace();
    CallRenderPrimitive(d);
    auto t = Trace();
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0], (TraceWord{338, 0, false}));
    EXPECT_EQ(t[1], (TraceWord{279, 640 * 480, false}));
    EXPECT_EQ(t[2].tag, 253);
    EXPECT_EQ(gbTargetMoved, FALSE);
    ChipModelClearTrace();
    CallRenderPrimitive(d);
    EXPECT_EQ(Trace()[0].tag, 253);
}

TEST_F(PrimitiveTest, VisibilityModeTestsTrianglesOnly) {
    Vertices({V(10, 10), V(74, 10), V(10, 42)});
    ExeWriter{exe, 0}.Triangle(0, 1, 2);
    ctx->dwZVisible = 1;
    struct Case {
        BYTE op;
        DWORD statusIn;
        bool tested;
    } cases[] = {{D3DOP_TRIANGLE, D3DSTATUS_ZNOTVISIBLE, true},
                 {D3DOP_TRIANGLE, 0, false},
                 {D3DOP_LINE, D3DSTATUS_ZNOTVISIBLE, false},
                 {D3DOP_POINT, D3DSTATUS_ZNOTVISIBLE | 0x4, false}};
    // Only a triangle whose status comes in as not visible is tested. Lines and points are not,
    // yet they too come out with the bit cleared, which reports them as visible.
    for (const Case& c : cases) {
        auto d = Data(c.op, 1, c.statusIn);
        ChipModelClearTrace();
        CallRenderPrimitive(d);
        EXPECT_EQ(Triangles(), c.tested ? 1 : 0);
        // Depth test off: every pixel passes, so whatever is tested is visible; nothing is drawn.
        EXPECT_EQ(d.dwStatus & D3DSTATUS_ZNOTVISIBLE, 0u) << int(c.op);
        // Other status bits pass through; the point row carries 0x4 in and must get it back.
        EXPECT_EQ(d.dwStatus & 0x4, c.statusIn & 0x4);
    }
}

TEST_F(SetupTest, VisibilityTestPackets) {
    std::vector<D3DTLVERTEX> verts = {V(10, 10, 0.25f), V(74, 10, 0.5f), V(10, 41.6f, 0.75f)};
    // TestZVisibility is called directly here, so the number of vertices is set by hand to match
    // verts.
    ctx->dwRunVertices = 3;
    D3DTRIANGLE tri{0, 1, 2, 0};
    D3DINSTRUCTION in{D3DOP_TRIANGLE, 8, 1};
    ChipModelClearTrace();
    EXPECT_EQ(TestZVisibility(ctx, &in, verts.data(), reinterpret_cast<const BYTE*>(&tri)), 1);
    std::vector<TraceWord> t = Trace();
    std::vector<TraceWord> begin = {
        {343, 0, false},     {280, 0, false}, {386, 0, false}, {387, 480u << 16 | 640, true},
        {384, 0xC00, false}, {385, 5, false}, {388, 0, false}};
    // The least that the checks below index into: 7 words of set-up, 6 of depth (310 to 315), 8 of
    // edges (0 to 7) and 4 of closing, 25 in all.
    ASSERT_GE(t.size(), begin.size() + 6 + 8 + 4);
    EXPECT_EQ(std::vector<TraceWord>(t.begin(), t.begin() + 7), begin);
    EXPECT_EQ(t[7].tag, 310); // depth, then edges: no colour
    EXPECT_EQ(t[13].tag, 0);
    std::vector<TraceWord> end = {{384, 0x3C00, false}, {391, 0, false}, {343, 1, false}, {280, 1, false}};
    EXPECT_EQ(std::vector<TraceWord>(t.end() - 4, t.end()), end);
    EXPECT_EQ(ChipModelOverflows(), 0);
    // Depth writes off: tag 280 stays off after the test.
    Shadow(ctx, SH_280) = 0;
    ChipModelClearTrace();
    TestZVisibility(ctx, &in, verts.data(), reinterpret_cast<const BYTE*>(&tri));
    EXPECT_EQ(Trace().back(), (TraceWord{343, 1, false}));
}

// The screen set-up's colour mode stays in the shadow: shade-mode changes then move only the Gouraud
// bit of 3, and the vertex-colour bit goes out with every write.
TEST_F(CardTest, ColourModeShadowKeepsTheScreenSetUpsBits) {
    RenderContext* ctx = LookupContext(Create(Target(), nullptr, 1));
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(Shadow(ctx, SH_252), 3u);
    // Every step changes the value left by the one before, beginning from 3, so each must cause
    // exactly one write. Shade mode 3 sets the same bit as 2, and the second 1 shows that the bit
    // also goes off again.
    const struct { DWORD shade, written; } steps[] = {{1, 0x1}, {2, 0x3}, {1, 0x1}, {3, 0x3}};
    for (const auto& s : steps) {
        HalSurface* exe = HalCallerBuffer(0);
        ExeWriter{exe, 0}.State(D3DRENDERSTATE_SHADEMODE, s.shade);
        ChipModelClearTrace();
        HRESULT rval = 1;
        EXPECT_EQ(CallRenderState(ctx->dwCtxHandle, exe, 0, 1, &rval), 1);
        EXPECT_EQ(Trace(), (std::vector<TraceWord>{{252, s.written, true}})) << s.shade;
        EXPECT_EQ(Shadow(ctx, SH_252), s.written);
    }
}

/*
 * Sends render states through the driver's callback and checks which registers are written, in
 * which order, and what the context remembers. Batch packs the pairs, makes the call and returns
 * just that call's writes. States add up in the context, so the order of batches within a test is
 * part of the test; Fresh replaces the context where a clean start is needed.
 */
#include "setupfixture.h"
#include "carddriver/wireframe.h"
#include "carddriver/renderstates.h"

namespace {

// Only tag and value of a traced write are compared; how the write reached the chip is left out.
struct TV {
    WORD tag;
    DWORD value;
    bool operator==(const TV&) const = default;
};
std::ostream& operator<<(std::ostream& o, const TV& w) {
    return o << w.tag << " = 0x" << std::hex << w.value;
}

struct StateTest : CardTest {
    RenderContext* ctx = nullptr;
    HalSurface* z = nullptr;
    // The old context is destroyed first, so the table test can ask for a new one per row without
    // piling them up. Without a z-buffer, z is null.
    void Fresh(bool withZ = true) {
        if (ctx) {
            HRESULT rval;
            CallContextDestroy(ctx->dwCtxHandle, &rval);
        }
        z = withZ ? ZBuffer() : nullptr;
        ctx = LookupContext(Create(Target(), z, 1));
        ASSERT_NE(ctx, nullptr);
    }
    void SetUp() override {
        CardTest::SetUp();
        Fresh();
    }
    // Sends one batch; answers the registers it wrote.
    std::vector<TV> Batch(const std::vector<std::pair<DWORD, DWORD>>& pairs, HRESULT expect = DD_OK) {
        HalSurface* exe = HalCallerBuffer(0);
        ExeWriter w{exe, 0};
        for (const auto& p : pairs) w.State(p.first, p.second);
        // Cleared right before the call, so writes from creating the context or from earlier
        // batches do not count.
        ChipModelClearTrace();
        // Starts as something other than DD_OK, so a callback that leaves it alone fails the
        // check.
        HRESULT rval = 1;
        EXPECT_EQ(CallRenderState(ctx->dwCtxHandle, exe, 0, DWORD(pairs.size()), &rval), 1);
        EXPECT_EQ(rval, expect);
        EXPECT_EQ(ChipModelOverflows(), 0);
        std::vector<TV> out;
        for (const ChipWrite& c : ChipModelTrace()) out.push_back({c.tag, c.value});
        return out;
    }
};

} // namespace

// From a new context's shadows: 206 0x1100B, 112 1, 308 0x32, 272 0x1D, 304 0x40000, 258 0x2102,
// 208 1, 259 0x1405, 336 0x1D, 280 1, 252 3. Each row is the registers the state writes.
TEST_F(StateTest, ShadowBitsPerState) {
    // A row replaces one field and keeps the rest of the shadow: ZFUNC (23) 1 turns 308 from 0x32
    // into 0x02, and 8 turns it into 0x72. Some states write even an unchanged value, such as 14
    // with 1, while others, such as 9 with 2 on a Gouraud context, write nothing.
    struct Row {
        DWORD state, value;
        std::vector<TV> writes;
        // Relative to the flags before the batch; zero in both means the state must leave them
        // alone.
        DWORD flagsSet, flagsClear;
    } rows[] = {
        {3, 1, {{206, 0x1100B}}, 0, 0},
        {3, 3, {{206, 0x11001}}, 0, 0},
        {3, 2, {{206, 0x11015}}, 0, 0},
        {4, 1, {{112, 0x3}}, VF_PERSPECTIVE, 0},
        {4, 0, {{112, 0x1}}, 0, VF_PERSPECTIVE},
        {5, 1, {}, VF_WRAPU, 0},
        {6, 1, {}, VF_WRAPV, 0},
        {7, 1, {{308, 0x33}, {272, 0x41D}, {304, 0}}, VF_ZBUFFER, 0},
        {7, 0, {}, 0, VF_ZBUFFER},
        {9, 1, {{252, 0x1}}, 0, VF_GOURAUD},
        {9, 2, {}, VF_GOURAUD, 0},
        {14, 0, {{280, 0}}, 0, 0},
        {14, 1, {{280, 1}}, 0, 0},
        {17, 2, {{206, 0x3100B}}, 0, 0},
        {17, 1, {{206, 0x1100B}}, 0, 0},
        {19, 5, {{258, 0x2108}}, 0, 0},
        {19, 11, {{258, 0x2110}}, 0, 0},
        {19, 3, {{258, 0x2102}}, 0, 0},
        {20, 6, {{258, 0x21A2}}, 0, 0},
        {20, 9, {{258, 0x2102}}, 0, 0},
        {21, 1, {{208, 0x3}}, 0, 0},
        {21, 2, {{208, 0x1}}, 0, 0},
        {21, 4, {{208, 0x7}}, 0, 0},
        {23, 1, {{308, 0x02}}, 0, 0},
        {23, 8, {{308, 0x72}}, 0, 0},
        {23, 0, {{308, 0x32}}, 0, 0},
        {26, 1, {{259, 0x1407}}, 0, 0},
        {26, 0, {{259, 0x1405}}, 0, 0},
        {27, 1, {{258, 0x2103}, {336, 0x41D}}, VF_BLEND, 0},
        {28, 1, {{211, 0}}, VF_FOG, 0},
        {28, 0, {{211, 0xFFFFFFFF}}, 0, VF_FOG},
        {34, 0x00112233, {}, 0, 0},
        {39, 1, {}, 0, 0},
        {64, 0x1AB, {{64, 0x1AB}}, 0, 0},
        {71, 0x55, {{71, 0x55}}, 0, 0},
        {2, 5, {}, 0, 0}, // a state the chip has no use for
        {0, 5, {}, 0, 0}, // outside the override set
        {600, 1, {}, 0, 0},
    };
    for (const Row& r : rows) {
        // Each row is stated against the initial shadows, so bits set by the row before must not
        // linger.
        Fresh();
        DWORD before = ctx->dwVariantFlags;
        EXPECT_EQ(Batch({{r.state, r.value}}), r.writes) << r.state << " " << r.value;
        DWORD expected = (before | r.flagsSet) & ~r.flagsClear;
        // Specular is masked out because it also depends on other states: turning on fog clears it
        // on a textured context.
        EXPECT_EQ(ctx->dwVariantFlags & ~DWORD(VF_SPECULAR), expected & ~DWORD(VF_SPECULAR))
            << r.state << " " << r.value;
    }
    Fresh(false);
    EXPECT_TRUE(Batch({{7, 1}}).empty()); // no z-buffer: ZENABLE changes nothing
    EXPECT_EQ(ctx->dwVariantFlags & VF_ZBUFFER, 0u);
}

TEST_F(StateTest, ChangesGoOutOnlyWhenTheStateChanges) {
    EXPECT_EQ(Batch({{7, 1}}).size(), 3u);
    EXPECT_TRUE(Batch({{7, 1}}).empty());
    // Not a plain return to the start: 308 began as 0x32 and ends as 0x30, whereas 272 and 304 get
    // their first values back.
    EXPECT_EQ(Batch({{7, 0}}), (std::vector<TV>{{308, 0x30}, {272, 0x1D}, {304, 0x40000}}));
    // A new context is already Gouraud, so nothing changes.
    EXPECT_TRUE(Batch({{9, 2}}).empty());
    EXPECT_EQ(Batch({{9, 1}}).size(), 1u);
    EXPECT_TRUE(Batch({{9, 1}}).empty());
    // Shade mode 3 is treated like Gouraud, so 252 returns to 3.
    EXPECT_EQ(Batch({{9, 3}}), (std::vector<TV>{{252, 0x3}}));
}

TEST_F(StateTest, TextureHandleReselectsOnlyWhenItChanges) {
    EXPECT_EQ(ctx->pfnTriangleSetup, SetupSolidAffineGouraud); // 0x121, from the initial texture state
    // Handle 0 takes the texture off: the untextured Gouraud routine draws.
    std::vector<TV> w = Batch({{1, 0}});
    // Each register loses its lowest bit: 1 to 0, 0x1100B to 0x1100A, 1 to 0.
    EXPECT_EQ(w, (std::vector<TV>{{112, 0}, {206, 0x1100A}, {208, 0}}));
    EXPECT_EQ(ctx->dwVariantFlags & VF_TEXTURED, 0u);
    EXPECT_EQ(ctx->dwVariantFlags & VF_SPECULAR, VF_SPECULAR);
    EXPECT_EQ(ctx->pfnTriangleSetup, SetupSolidGouraud);
    // The null is a marker: any new selection would overwrite it.
    ctx->pfnTriangleSetup = nullptr;
    EXPECT_TRUE(Batch({{1, 0}}).empty());
    EXPECT_EQ(ctx->pfnTriangleSetup, nullptr); // not chosen again
}

TEST_F(StateTest, FillModeAndReselection) {
    // Takes the texture off so that the plain routines are the ones selected below.
    Batch({{1, 0}});
    Batch({{8, 2}});
    EXPECT_EQ(ctx->pfnTriangleSetup, SetupWireGouraud);
    // Both states arrive in one batch, and the routine chosen must reflect the two together.
    Batch({{8, 3}, {7, 1}});
    EXPECT_EQ(ctx->pfnTriangleSetup, SetupSolidGouraudZ);
    for (DWORD odd : {0u, 4u}) {
        Batch({{8, odd}});
        // Without a fill bit the flags index the table below 0x100, where the wire routines sit,
        // but the pointer stays until another state forces a selection.
        EXPECT_EQ(ctx->dwVariantFlags & (VF_SOLID | VF_POINT), 0u);
        EXPECT_EQ(ctx->pfnTriangleSetup, SetupSolidGouraudZ); // the old routine keeps drawing
    }
    Batch({{9, 1}}); // flat: reselects, from a table index with no fill bit
    EXPECT_EQ(ctx->pfnTriangleSetup, SetupWireFlatZ);
    Batch({{8, 3}, {28, 1}});
    EXPECT_EQ(ctx->pfnTriangleSetup, SetupSolidFlatZFog);
}

TEST_F(StateTest, OverridesPersistUntilCleared) {
    // An override state is 256 plus the number of the state it blocks: 257 + 13 = 270 blocks state
    // 14. Within the batch it already holds for the pair that follows.
    EXPECT_TRUE(Batch({{257 + 13, 1}, {14, 0}}).empty()); // ZWRITEENABLE overridden
    // A later batch is blocked as well, and the shadow still holds the initial 1.
    EXPECT_TRUE(Batch({{14, 0}}).empty());
    EXPECT_EQ(Shadow(ctx, SH_280), 1u);
    // Pairs act in order, so lifting the override first lets the write behind it through.
    EXPECT_EQ(Batch({{257 + 13, 0}, {14, 0}}), (std::vector<TV>{{280, 0}}));
    // 512 - 257 = 255 is bit 31 of word 7.
    Batch({{512, 1}}); // the last override bit
    EXPECT_EQ(ctx->adwOverrides[7], 0x80000000u);
}

TEST_F(StateTest, FogColourAndSpecular) {
    // The colour is kept with red and blue exchanged, as the chip gets it, and goes out once fog
    // is enabled.
    EXPECT_TRUE(Batch({{34, 0x00112233}}).empty()); // fog off: only kept
    EXPECT_EQ(ctx->dwFogColor, 0x00332211u);
    EXPECT_EQ(Batch({{28, 1}}), (std::vector<TV>{{211, 0x00332211}}));
    // Fog adds bit 0x4000 to the command used for triangles.
    EXPECT_EQ(ctx->dwRenderCommand, 0x14000u);
    EXPECT_EQ(Batch({{34, 0x00445566}}), (std::vector<TV>{{211, 0x00665544}}));
    // Textured with fog: the fog unit is fog's, not the highlight's.
    EXPECT_EQ(ctx->dwVariantFlags & VF_SPECULAR, 0u);
    // The request is remembered although fog holds the unit, so turning fog off below brings the
    // flag back without sending state 29 again.
    Batch({{29, 1}});
    EXPECT_EQ(ctx->dwVariantFlags & VF_SPECULAR, 0u);
    EXPECT_EQ(Batch({{28, 0}}), (std::vector<TV>{{211, 0xFFFFFFFF}}));
    EXPECT_EQ(ctx->dwVariantFlags & VF_SPECULAR, VF_SPECULAR);
    EXPECT_EQ(ctx->dwRenderCommand, 0x10000u);
    Batch({{29, 0}});
    EXPECT_EQ(ctx->dwVariantFlags & VF_SPECULAR, 0u);
    EXPECT_EQ(ctx->bSpecularOn, 0u);
}

TEST_F(StateTest, StippledAlphaAndStippleEnable) {
    // Distinct values, so a row restored to the wrong tag would be noticed.
    Batch({{64, 0x11}, {65, 0x22}, {71, 0x88}});
    Batch({{39, 1}});
    EXPECT_EQ(ctx->dwRenderCommand & 1, 1u);
    // An ordinary level, so that the reset to 16 shows. Triangle levels run from 0 to 15, so 16
    // matches none and the first triangle has to send its pattern.
    ctx->dwStippleLevel = 5;
    EXPECT_TRUE(Batch({{33, 1}}).empty()); // nothing until a triangle needs a level
    EXPECT_EQ(ctx->dwStippleLevel, 16u);
    EXPECT_EQ(ctx->dwRenderCommand & 1, 0u);
    EXPECT_TRUE(Batch({{66, 0x33}}).empty()); // rows only kept while alpha is stippled
    // Ending stippled alpha restores all eight rows, including row 66 that changed meanwhile and
    // the ones that were never set.
    std::vector<TV> rows = Batch({{33, 0}});
    EXPECT_EQ(rows, (std::vector<TV>{
                        {64, 0x11}, {65, 0x22}, {66, 0x33}, {67, 0}, {68, 0}, {69, 0}, {70, 0}, {71, 0x88}}));
    // State 39 was on all along, so its command bit returns.
    EXPECT_EQ(ctx->dwRenderCommand & 1, 1u);
    Batch({{39, 0}});
    EXPECT_EQ(ctx->dwRenderCommand & 1, 0u);
}

TEST_F(StateTest, ZVisibleAndCull) {
    // Testing visibility (30) also switches lines and points off; cull mode (22) goes straight
    // into the context.
    Batch({{30, 1}, {22, 1}});
    EXPECT_EQ(ctx->dwZVisible, 1u);
    EXPECT_EQ(ctx->bLinesPointsOn, 0u);
    EXPECT_EQ(ctx->dwCullState, 1u);
    Batch({{30, 0}});
    EXPECT_EQ(ctx->bLinesPointsOn, 1u);
}

TEST_F(StateTest, PairsPastTheBufferAndBadContexts) {
    HalSurface* exe = HalCallerBuffer(0);
    ExeWriter w{exe, 0};
    // Two pairs of 8 bytes, so the valid data ends at byte 16.
    w.State(14, 0);
    w.State(26, 1);
    HRESULT rval;
    ChipModelClearTrace();
    // The count claims 8000 bytes; the call must still succeed and apply only the two real pairs.
    EXPECT_EQ(CallRenderState(ctx->dwCtxHandle, exe, 0, 1000, &rval), 1);
    EXPECT_EQ(rval, DD_OK);
    EXPECT_EQ(ChipModelTrace().size(), 2u);
    // Offset 12 leaves 4 bytes, half a pair, and offset 100 starts beyond the data. The trace is
    // not cleared in between, so its size staying at 2 shows that neither call wrote.
    EXPECT_EQ(CallRenderState(ctx->dwCtxHandle, exe, 12, 5, &rval), 1); // a part pair only
    EXPECT_EQ(CallRenderState(ctx->dwCtxHandle, exe, 100, 5, &rval), 1);
    EXPECT_EQ(ChipModelTrace().size(), 2u);
    for (DWORD bad : {0u, 5u, 199u, 4000u}) {
        // The verdict on a handle comes back in rval, so that is what gets checked.
        CallRenderState(bad, exe, 0, 2, &rval);
        EXPECT_EQ(rval, D3DHAL_CONTEXT_BAD) << bad;
    }
}

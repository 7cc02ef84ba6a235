/*
 * Drives the driver's entry points with the chip model in tight FIFO mode, so a routine that
 * writes more words than it waited for shows up as an overflow. Render states are sent first,
 * because they decide which setup path the following batch of triangles takes. Nested loops then
 * combine the states, and the chip model's counters are checked once at the end, covering
 * everything the test sent. Pixels and packet contents are not compared here.
 */
#include "setupfixture.h"
#include "carddriver/chipowner.h"
#include "carddriver/renderstates.h"

namespace {

// Puts all pairs into one execute buffer in list order and submits them in a single call, so a
// state listed twice goes through both values and ends on the later one.
void Batch(DWORD handle, const std::vector<std::pair<DWORD, DWORD>>& pairs) {
    HalSurface* exe = HalCallerBuffer(0);
    ExeWriter w{exe, 0};
    for (const auto& p : pairs) w.State(p.first, p.second);
    HRESULT rval;
    CallRenderState(handle, exe, 0, DWORD(pairs.size()), &rval);
    EXPECT_EQ(rval, DD_OK);
}

void Triangles(DWORD handle, DWORD status = 0) {
    std::vector<D3DTLVERTEX> v = {V(10, 10, .2f, 0x80FF0000, 0x40102030),
                                  V(74, 10, .4f, 0x10FFFFFF, 0x80FF00FF),
                                  V(10, 42, .6f, 0xF000FF00, 0xFF000000),
                                  V(100, 10),
                                  V(140, 50, .3f, 0x30000000),
                                  V(100, 90)};
    HalSurface* tl = HalCallerBuffer(0);
    HalSurface* exe = HalCallerBuffer(0);
    ExeWriter{tl, 0}.Bytes(v.data(), DWORD(v.size() * sizeof(D3DTLVERTEX)));
    ExeWriter w{exe, 0};
    // Odd records use vertices 3 to 5, even ones 0 to 2, and every third record swaps its last two
    // indices to reverse the winding: i = 1 gives 3, 4, 5 and i = 2 gives 0, 2, 1.
    for (int i = 0; i < 40; i++)
        w.Triangle(WORD(i % 2 * 3), WORD(i % 2 * 3 + 1 + i % 3 / 2), WORD(i % 2 * 3 + 2 - i % 3 / 2));
    D3DHAL_RENDERPRIMITIVEDATA d{};
    d.dwhContext = handle;
    d.lpExeBuf = &exe->lcl;
    d.lpTLBuf = &tl->lcl;
    d.dwStatus = status;
    d.diInstruction = {D3DOP_TRIANGLE, 8, 40};
    CallRenderPrimitive(d);
    EXPECT_EQ(d.ddrval, DD_OK);
}

} // namespace

// Every path of the driver against a FIFO that has exactly the room the driver waited for.
TEST_F(CardTest, EveryPathWaitsForTheWordsItWrites) {
    ChipModelSetTightFifo(1);
    for (bool withZ : {false, true}) {
        DWORD h = Create(Target(), withZ ? ZBuffer() : nullptr, 1);
        Batch(h, {{1, 0},  {22, 1},    {3, 1},     {3, 3},   {3, 2},  {4, 1},         {4, 0},
                  {5, 1},  {6, 1},     {14, 0},    {14, 1},  {17, 2}, {19, 5},        {20, 6},
                  {21, 1}, {23, 4},    {26, 1},    {27, 1},  {27, 0}, {34, 0x123456}, {39, 1},
                  {39, 0}, {64, 0x55}, {71, 0xAA}, {257, 1}, {1, 5},  {257, 0}});
        for (DWORD shade : {1u, 2u})
            for (DWORD z : {0u, 1u})
                for (DWORD fog : {0u, 1u})
                    for (DWORD extra : {0u, 1u}) {
                        // Blending, stippled alpha and specular switch together through extra,
                        // which keeps this to 16 combinations of 40 records per context. Depth is
                        // also requested on the context created without a Z buffer.
                        Batch(h,
                              {{8, 3}, {9, shade}, {7, z}, {28, fog}, {27, extra}, {33, extra}, {29, extra}});
                        Triangles(h);
                    }
        Batch(h, {{30, 1}});
        Triangles(h, D3DSTATUS_ZNOTVISIBLE);
        Batch(h, {{30, 0}, {33, 0}});
        // The 2D draw comes between two Direct3D batches, so the second has to go through the
        // change of chip owner as well as its own setup.
        DisplayDriverDraw(0x100);
        Triangles(h); // Direct3D takes the chip back
        SwitchChipOwner(OWNER_DDRAW2D);
        SyncChip();
        SwitchChipOwner(OWNER_D3D);
        HRESULT rval;
        CallContextDestroy(h, &rval);
    }
    // Zero overflows would prove little if the driver hardly ever polled for room, so a minimum
    // number of polls is required too.
    EXPECT_GT(ChipModelFreeReads(), 1000);
    EXPECT_EQ(ChipModelOverflows(), 0);
    EXPECT_EQ(ChipModelApertureFaults(), 0);
    EXPECT_EQ(ChipModelPacketOpen(), 0);
}

// Every textured member, with and without a colour key, against the same tight FIFO.
TEST_F(CardTest, TexturedPathsWaitForTheWordsTheyWrite) {
    ChipModelSetTightFifo(1);
    HalSurface* z = HalCallerNewSurface(640, 480, DDSCAPS_ZBUFFER);
    HRESULT rval;
    CallCreateSurface(&z, 1, &rval);
    DWORD h = Create(Target(), z, 1);
    HalSurface* plain = HalCallerCreateTexture(64, 32);
    HalSurface* keyed = HalCallerCreateTexture(32, 32);
    // The key is set before the texture handle is created; low and high are equal, so it covers
    // the single value 0x1F.
    keyed->lcl.dwFlags |= DDRAWISURF_HASCKEYSRCBLT;
    keyed->lcl.ddckCKSrcBlt = {0x1F, 0x1F};
    DWORD texture[2] = {0, 0};
    CallTextureCreate(h, plain, &texture[0], &rval);
    CallTextureCreate(h, keyed, &texture[1], &rval);
    for (DWORD t : texture)
        for (DWORD persp : {0u, 1u})
            for (DWORD shade : {1u, 2u})
                for (DWORD zon : {0u, 1u})
                    for (DWORD fog : {0u, 1u})
                        for (DWORD extra : {0u, 1u}) {
                            Batch(h, {{1, t},
                                      {4, persp},
                                      {9, shade},
                                      {7, zon},
                                      {28, fog},
                                      {27, extra},
                                      {33, extra},
                                      {29, extra},
                                      {5, extra},
                                      {6, extra}});
                            Triangles(h);
                        }
    // The loops end with texture[1] bound, so the swap changes the surface behind the current
    // handle, and the next batch draws without selecting a texture again.
    CallTextureSwap(h, texture[0], texture[1], &rval);
    Triangles(h);
    CallContextDestroy(h, &rval);
    EXPECT_EQ(ChipModelOverflows(), 0);
    EXPECT_EQ(ChipModelApertureFaults(), 0);
    EXPECT_EQ(ChipModelPacketOpen(), 0);
}

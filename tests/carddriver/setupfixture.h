// Running set-up routines on a live context and reading back what the chip took.
#pragma once
#include "driverfixture.h"
#include "carddriver/chipfifo.h"
#include "carddriver/setup.h"

#include <vector>

inline D3DTLVERTEX V(float x, float y, float z = 0.5f, DWORD color = 0xFF808080, DWORD specular = 0) {
    D3DTLVERTEX v{};
    v.sx = x;
    v.sy = y;
    v.sz = z;
    v.rhw = 1.0f;
    v.color = color;
    v.specular = specular;
    return v;
}
// A textured vertex: V with its weight and texture coordinates.
inline D3DTLVERTEX TexV(float x, float y, float rhw, float tu, float tv, float z = 0.5f,
                        DWORD color = 0xFF808080, DWORD specular = 0) {
    D3DTLVERTEX v = V(x, y, z, color, specular);
    v.rhw = rhw;
    v.tu = tu;
    v.tv = tv;
    return v;
}

struct SetupTest : CardTest {
    RenderContext* ctx = nullptr;
    void SetUp() override {
        CardTest::SetUp();
        ctx = LookupContext(Create(Target(), ZBuffer(), 1));
        ASSERT_NE(ctx, nullptr);
    }
    // The aperture words the routine wrote (direct writes are in the trace only).
    std::vector<DWORD> Run(SetupRoutine routine, std::vector<D3DTLVERTEX>& verts,
                           const std::vector<D3DTRIANGLE>& tris) {
        ctx->dwRunVertices = DWORD(verts.size());
        D3DINSTRUCTION in{D3DOP_TRIANGLE, sizeof(D3DTRIANGLE), WORD(tris.size())};
        ChipModelClearTrace();
        routine(ctx, &in, verts.data(), reinterpret_cast<const BYTE*>(tris.data()));
        EXPECT_EQ(ChipModelOverflows(), 0);
        EXPECT_EQ(ChipModelApertureFaults(), 0);
        EXPECT_EQ(ChipModelPacketOpen(), 0);
        return ChipModelStream();
    }
    // A call with no records: the chip takes nothing and the FIFO stays where it was.
    void ExpectNothingWithoutRecords(SetupRoutine routine, std::vector<D3DTLVERTEX>& verts,
                                     const char* name) {
        D3DINSTRUCTION none{D3DOP_TRIANGLE, 8, 0};
        ChipModelClearTrace();
        const DWORD next = ctx->pFifoNext;
        routine(ctx, &none, verts.data(), nullptr);
        EXPECT_TRUE(ChipModelTrace().empty()) << name;
        EXPECT_EQ(ctx->pFifoNext, next) << name;
    }
};

using Words = std::vector<DWORD>;
inline Words Cat(std::initializer_list<Words> parts) {
    Words all;
    for (const Words& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

#include "carddriver/setup.h"
#include "carddriver/chipfifo.h"
#include "carddriver/texcoords.h"
#include "carddriver/wireframe.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

constexpr std::array<float, kReciprocalEntries> MakeReciprocals() {
    std::array<float, kReciprocalEntries> t{};
    for (int n = 1; n < kReciprocalEntries; n++) t[n] = -1.0f / float(n);
    return t;
}

constexpr float kSnap = 8388608.0f;
constexpr float kDepthScale = 65535.0f;
constexpr DWORD kMaxLine = 8388607;

// The per-member options of the generated solid family.
enum : unsigned { kGouraud = 1, kZ = 2, kFog = 4, kVisibility = 8, kTextured = 16, kPerspective = 32 };

struct SortedVertex {
    const D3DTLVERTEX* v;
    DWORD line;
};

float Channel(DWORD c, int shift) {
    return float(c >> shift & 0xFF);
}

using Plane = SetupPlane;
Plane MakePlane(float p, float q, float r, float k1, float k2, float recipPR) {
    return {p, k2 * (p - r) - k1 * (q - r), (p - r) * recipPR};
}

void SendPlane15(DWORD& next, const Plane& pl) {
    FifoWord(next, FloatToFixed15(pl.start));
    FifoWord(next, FloatToFixed15(pl.pixel));
    FifoWord(next, FloatToFixed15(pl.line));
}

template <unsigned kOptions>
void SolidTriangles(RenderContext* ctx, const D3DINSTRUCTION* in, D3DTLVERTEX* vertices,
                    const BYTE* records) {
    constexpr bool gouraud = kOptions & kGouraud, depth = kOptions & kZ, fog = kOptions & kFog;
    constexpr bool visibility = kOptions & kVisibility;
    constexpr bool textured = kOptions & kTextured, perspective = kOptions & kPerspective;
    const bool cull = ctx->dwCullState != 1;
    DWORD command = ctx->dwRenderCommand | RC_TRIANGLE;
    const DWORD flags = ctx->dwVariantFlags;
    // A textured triangle shows its specular highlight through the fog unit.
    if (textured && (flags & VF_SPECULAR)) command |= RC_FOG;
    const BYTE* record = records;
    for (DWORD n = 0; n < in->wCount; n++, record += in->bSize) {
        D3DTRIANGLE tri;
        memcpy(&tri, record, sizeof tri);
        // Indices past the vertex buffer and screen y outside the range the snapping works in are
        // refused here, record by record.
        if (tri.v1 >= ctx->dwRunVertices || tri.v2 >= ctx->dwRunVertices || tri.v3 >= ctx->dwRunVertices)
            continue;
        D3DTLVERTEX* v[3] = {&vertices[tri.v1], &vertices[tri.v2], &vertices[tri.v3]};
        if (!(v[0]->sy >= 0.0f && v[0]->sy <= float(kMaxLine) && v[1]->sy >= 0.0f &&
              v[1]->sy <= float(kMaxLine) && v[2]->sy >= 0.0f && v[2]->sy <= float(kMaxLine)))
            continue;
        DWORD line[3];
        for (int i = 0; i < 3; i++) {
            float t = v[i]->sy + kSnap;
            v[i]->sy = t - kSnap;
            line[i] = FloatBits(t) & 0xFFFFFF;
        }
        if (line[0] == line[1] && line[1] == line[2]) continue;

        float dxPR = v[0]->sx - v[2]->sx, dyPR = v[0]->sy - v[2]->sy;
        float dxQR = v[1]->sx - v[2]->sx, dyQR = v[1]->sy - v[2]->sy;
        float area = dxPR * dyQR - dxQR * dyPR;
        if (cull && !(area > 0.0f)) continue;
        const D3DTLVERTEX* flat = v[0];

        SortedVertex s[3] = {{v[0], line[0]}, {v[1], line[1]}, {v[2], line[2]}};
        int swaps = 0;
        if (s[1].line > s[0].line) std::swap(s[0], s[1]), swaps++;
        if (s[2].line > s[0].line) std::swap(s[0], s[2]), swaps++;
        if (s[1].line < s[2].line) std::swap(s[1], s[2]), swaps++;
        const D3DTLVERTEX &P = *s[0].v, &Q = *s[1].v, &R = *s[2].v;
        if (swaps) {
            dxPR = P.sx - R.sx;
            dyPR = P.sy - R.sy;
            dxQR = Q.sx - R.sx;
            dyQR = Q.sy - R.sy;
            if (swaps & 1) area = -area;
        }
        DWORD linesPR = s[0].line - s[2].line, linesPQ = s[0].line - s[1].line,
              linesQR = s[1].line - s[2].line;
        // A triangle taller than the reciprocal table is refused rather than read past it.
        if (linesPR >= DWORD(kReciprocalEntries)) continue;

        float f = area < 0.0f ? 1.0f / area : -1.0f / area;
        float k1 = dyPR * f, k2 = dyQR * f;
        float recipPR = ReciprocalTable[linesPR];

        ReserveFifoWindow(ctx, visibility ? 400 : 240);
        DWORD& next = ctx->pFifoNext;
        if constexpr (!visibility) {
            DWORD cP = P.color, cQ = Q.color, cR = R.color, cFlat = flat->color;
            if (!textured && (flags & VF_SPECULAR)) {
                cP = AddSpecular(cP, P.specular);
                cQ = AddSpecular(cQ, Q.specular);
                cR = AddSpecular(cR, R.specular);
                cFlat = AddSpecular(cFlat, flat->specular);
            }
            if constexpr (!gouraud) {
                WaitFifoSpace(ctx, 2);
                FifoPair(next, 253, SwapRedBlue(cFlat));
            } else {
                const bool alpha = flags & VF_BLEND;
                WaitFifoSpace(ctx, alpha ? 13 : 10);
                FifoWord(next, alpha ? kHeaderGouraudAlpha : kHeaderGouraud);
                for (int shift : {16, 8, 0})
                    SendPlane15(next, MakePlane(Channel(cP, shift), Channel(cQ, shift), Channel(cR, shift),
                                                k1, k2, recipPR));
                if (alpha)
                    SendPlane15(
                        next, MakePlane(Channel(cP, 24), Channel(cQ, 24), Channel(cR, 24), k1, k2, recipPR));
            }
        }
        if constexpr (depth || visibility) {
            Plane z = MakePlane(P.sz * kDepthScale, Q.sz * kDepthScale, R.sz * kDepthScale, k1, k2, recipPR);
            DWORD w[2];
            WaitFifoSpace(ctx, 7);
            FifoWord(next, kHeaderDepth);
            for (float value : {z.start, z.pixel, z.line}) {
                FloatToFixed32Pair(value, w);
                FifoWord(next, w[0]);
                FifoWord(next, w[1]);
            }
        }
        if constexpr (textured) {
            const D3DTLVERTEX* pqr[3] = {&P, &Q, &R};
            float u[3], v[3], q[3] = {1.0f, 1.0f, 1.0f};
            for (int i = 0; i < 3; i++) u[i] = pqr[i]->tu, v[i] = pqr[i]->tv;
            if (flags & VF_WRAPU) WrapTexCoords(u[0], u[1], u[2]);
            if (flags & VF_WRAPV) WrapTexCoords(v[0], v[1], v[2]);
            if constexpr (perspective) {
                NormaliseQ(P.rhw, Q.rhw, R.rhw, q);
                for (int i = 0; i < 3; i++) u[i] *= q[i], v[i] *= q[i];
            }
            float s[3], t[3];
            for (int i = 0; i < 3; i++) s[i] = ctx->fTexWidth * u[i], t[i] = ctx->fTexHeight * v[i];
            const Plane ps = MakePlane(s[0], s[1], s[2], k1, k2, recipPR);
            const Plane pt = MakePlane(t[0], t[1], t[2], k1, k2, recipPR);
            WaitFifoSpace(ctx, perspective ? kTexturePacketWordsPersp : kTexturePacketWordsAffine);
            if constexpr (perspective) {
                const Plane pq = MakePlane(q[0], q[1], q[2], k1, k2, recipPR);
                TexturePacket(next, ps, pt, &pq);
            } else {
                TexturePacket(next, ps, pt, nullptr);
            }
            if (flags & VF_SPECULAR) {
                Plane f = {SpecularFogFactor(flat->specular), 0.0f, 0.0f};
                if constexpr (gouraud)
                    f = MakePlane(SpecularFogFactor(P.specular), SpecularFogFactor(Q.specular),
                                  SpecularFogFactor(R.specular), k1, k2, recipPR);
                WaitFifoSpace(ctx, 4);
                FifoWord(next, kHeaderFog);
                FifoWord(next, FloatToFixed22(f.start));
                FifoWord(next, FloatToFixed22(f.pixel));
                FifoWord(next, FloatToFixed22(f.line));
            }
        }
        if constexpr (fog && !visibility) {
            Plane pl = MakePlane(Channel(P.specular, 24), Channel(Q.specular, 24), Channel(R.specular, 24),
                                 k1, k2, recipPR);
            WaitFifoSpace(ctx, 4);
            FifoWord(next, kHeaderFog);
            FifoWord(next, FloatToFixed14(pl.start));
            FifoWord(next, FloatToFixed14(pl.pixel));
            FifoWord(next, FloatToFixed14(pl.line));
        }
        if (!visibility && (flags & VF_STIPPLED_ALPHA)) {
            DWORD level = P.color >> 28;
            if (level != ctx->dwStippleLevel) {
                ctx->dwStippleLevel = level;
                WaitFifoSpace(ctx, 9);
                FifoWord(next, kHeaderStipple);
                for (BYTE row : StipplePatterns[level]) FifoWord(next, row);
            }
            command |= 0x1;
        }
        float sPR = dxPR * recipPR;
        float sPQ = (P.sx - Q.sx) * ReciprocalTable[linesPQ];
        DWORD yP = s[0].line;
        WaitFifoSpace(ctx, linesQR == 0 ? 9 : 13);
        FifoWord(next, kHeaderEdges);
        FifoWord(next, FloatToFixed16(P.sx));
        FifoWord(next, FloatToFixed16(sPR));
        FifoWord(next, FloatToFixed16(P.sx));
        FifoWord(next, FloatToFixed16(sPQ));
        FifoWord(next, yP << 16);
        FifoWord(next, 0xFFFF0000);
        FifoWord(next, linesPQ);
        FifoWord(next, command);
        if (linesQR != 0) {
            float sQR = dxQR * ReciprocalTable[linesQR];
            FifoWord(next, kHeaderSecondHalf);
            FifoWord(next, FloatToFixed16(Q.sx));
            FifoWord(next, FloatToFixed16(sQR));
            FifoWord(next, linesQR);
        }
    }
}

// The flat routines without depth leave the colour-mode register as the context holds it.
void RewriteColourMode(RenderContext* ctx) {
    ReserveFifoWindow(ctx, 8);
    WaitFifoSpace(ctx, 2);
    WriteShadow(ctx, SH_252);
}

} // namespace

const std::array<float, kReciprocalEntries> ReciprocalTable = MakeReciprocals();

const BYTE StipplePatterns[16][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
    {0xAA, 0x00, 0x22, 0x00, 0xAA, 0x00, 0x22, 0x00}, {0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00},
    {0xAA, 0x44, 0xAA, 0x00, 0xAA, 0x44, 0xAA, 0x00}, {0xAA, 0x44, 0xAA, 0x11, 0xAA, 0x44, 0xAA, 0x11},
    {0xAA, 0x55, 0xAA, 0x11, 0xAA, 0x55, 0xAA, 0x11}, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
    {0xEE, 0x55, 0xAA, 0x55, 0xEE, 0x55, 0xAA, 0x55}, {0xEE, 0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55},
    {0xFF, 0x55, 0xBB, 0x55, 0xFF, 0x55, 0xBB, 0x55}, {0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55},
    {0xFF, 0xDD, 0xFF, 0x55, 0xFF, 0xDD, 0xFF, 0x55}, {0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF, 0x77},
    {0xFF, 0xFF, 0xFF, 0x77, 0xFF, 0xFF, 0xFF, 0x77}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
};

DWORD AddSpecular(DWORD diffuse, DWORD specular) {
    DWORD sum = (diffuse & 0xFEFEFEFE) + (specular & 0xFEFEFE);
    for (int shift = 0; shift < 24; shift += 8)
        if (((diffuse >> shift & 0xFE) + (specular >> shift & 0xFE)) > 0xFF) sum |= 0xFEu << shift;
    return sum;
}

void SetupSolidFlat(RenderContext* c, const D3DINSTRUCTION* i, D3DTLVERTEX* v, const BYTE* r) {
    SolidTriangles<0>(c, i, v, r);
    RewriteColourMode(c);
}
void SetupSolidFlatFog(RenderContext* c, const D3DINSTRUCTION* i, D3DTLVERTEX* v, const BYTE* r) {
    SolidTriangles<kFog>(c, i, v, r);
    RewriteColourMode(c);
}
void SetupSolidFlatZ(RenderContext* c, const D3DINSTRUCTION* i, D3DTLVERTEX* v, const BYTE* r) {
    SolidTriangles<kZ>(c, i, v, r);
}
void SetupSolidFlatZFog(RenderContext* c, const D3DINSTRUCTION* i, D3DTLVERTEX* v, const BYTE* r) {
    SolidTriangles<kZ | kFog>(c, i, v, r);
}
void SetupSolidGouraud(RenderContext* c, const D3DINSTRUCTION* i, D3DTLVERTEX* v, const BYTE* r) {
    SolidTriangles<kGouraud>(c, i, v, r);
}
void SetupSolidGouraudFog(RenderContext* c, const D3DINSTRUCTION* i, D3DTLVERTEX* v, const BYTE* r) {
    SolidTriangles<kGouraud | kFog>(c, i, v, r);
}
void SetupSolidGouraudZ(RenderContext* c, const D3DINSTRUCTION* i, D3DTLVERTEX* v, const BYTE* r) {
    SolidTriangles<kGouraud | kZ>(c, i, v, r);
}
void SetupSolidGouraudZFog(RenderContext* c, const D3DINSTRUCTION* i, D3DTLVERTEX* v, const BYTE* r) {
    SolidTriangles<kGouraud | kZ | kFog>(c, i, v, r);
}

#define TEXTURED_MEMBER(name, options)                                                                       \
    void name(RenderContext* c, const D3DINSTRUCTION* i, D3DTLVERTEX* v, const BYTE* r) {                    \
        SolidTriangles<kTextured | (options)>(c, i, v, r);                                                   \
    }
TEXTURED_MEMBER(SetupSolidAffineFlat, 0)
TEXTURED_MEMBER(SetupSolidAffineFlatFog, kFog)
TEXTURED_MEMBER(SetupSolidAffineFlatZ, kZ)
TEXTURED_MEMBER(SetupSolidAffineFlatZFog, kZ | kFog)
TEXTURED_MEMBER(SetupSolidAffineGouraud, kGouraud)
TEXTURED_MEMBER(SetupSolidAffineGouraudFog, kGouraud | kFog)
TEXTURED_MEMBER(SetupSolidAffineGouraudZ, kGouraud | kZ)
TEXTURED_MEMBER(SetupSolidAffineGouraudZFog, kGouraud | kZ | kFog)
TEXTURED_MEMBER(SetupSolidPerspFlat, kPerspective)
TEXTURED_MEMBER(SetupSolidPerspFlatFog, kPerspective | kFog)
TEXTURED_MEMBER(SetupSolidPerspFlatZ, kPerspective | kZ)
TEXTURED_MEMBER(SetupSolidPerspFlatZFog, kPerspective | kZ | kFog)
TEXTURED_MEMBER(SetupSolidPerspGouraud, kPerspective | kGouraud)
TEXTURED_MEMBER(SetupSolidPerspGouraudFog, kPerspective | kGouraud | kFog)
TEXTURED_MEMBER(SetupSolidPerspGouraudZ, kPerspective | kGouraud | kZ)
TEXTURED_MEMBER(SetupSolidPerspGouraudZFog, kPerspective | kGouraud | kZ | kFog)
#undef TEXTURED_MEMBER

void FillSetupTables(RenderContext* ctx) {
    // Each set by Gouraud (1), depth (2) and fog (4).
    static constexpr SetupRoutine kSolidUntextured[8] = {
        SetupSolidFlat,    SetupSolidGouraud,    SetupSolidFlatZ,    SetupSolidGouraudZ,
        SetupSolidFlatFog, SetupSolidGouraudFog, SetupSolidFlatZFog, SetupSolidGouraudZFog,
    };
    static constexpr SetupRoutine kSolidAffine[8] = {
        SetupSolidAffineFlat,     SetupSolidAffineGouraud,     SetupSolidAffineFlatZ,
        SetupSolidAffineGouraudZ, SetupSolidAffineFlatFog,     SetupSolidAffineGouraudFog,
        SetupSolidAffineFlatZFog, SetupSolidAffineGouraudZFog,
    };
    static constexpr SetupRoutine kSolidPersp[8] = {
        SetupSolidPerspFlat,     SetupSolidPerspGouraud,     SetupSolidPerspFlatZ,
        SetupSolidPerspGouraudZ, SetupSolidPerspFlatFog,     SetupSolidPerspGouraudFog,
        SetupSolidPerspFlatZFog, SetupSolidPerspGouraudZFog,
    };
    for (int j = 0; j < kSetupTableEntries; j++) {
        ctx->apfnLineTable[j] = SetupLines;
        ctx->apfnPointTable[j] = nullptr; // points are never drawn
        SetupRoutine routine = nullptr;
        const int member = (j & VF_GOURAUD) | (j & VF_ZBUFFER) | (j & VF_FOG ? 4 : 0);
        if (j & VF_POINT)
            routine = SetupPointFill;
        else if (!(j & VF_SOLID))
            routine = WireframeRoutine(DWORD(j));
        else if (!(j & VF_TEXTURED))
            routine = kSolidUntextured[member];
        else
            routine = (j & VF_PERSPECTIVE ? kSolidPersp : kSolidAffine)[member];
        ctx->apfnTriangleTable[j] = routine;
    }
}

void SelectSetupRoutines(RenderContext* ctx) {
    DWORD j = ctx->dwVariantFlags & kVariantIndexMask;
    ctx->pfnTriangleSetup = ctx->apfnTriangleTable[j];
    ctx->pfnLineSetup = ctx->apfnLineTable[j];
    ctx->pfnPointSetup = ctx->apfnPointTable[j];
}

void BeginZVisibilityTest(RenderContext* ctx) {
    ReserveFifoWindow(ctx, 80);
    WaitFifoSpace(ctx, 13); // six pairs and a direct write
    DWORD& next = ctx->pFifoNext;
    FifoPair(next, 343, 0);
    FifoPair(next, 280, 0);
    FifoPair(next, 386, 0);
    DWORD size = 0;
    if (ctx->lpTargetSurface && ctx->lpTargetSurface->lpGbl)
        size = DWORD(ctx->lpTargetSurface->lpGbl->wHeight) << 16 | ctx->lpTargetSurface->lpGbl->wWidth;
    WriteCoreRegister(387, size);
    FifoPair(next, 384, 0xC00);
    FifoPair(next, 385, 5);
    FifoPair(next, 388, 0);
}

DWORD EndZVisibilityTest(RenderContext* ctx) {
    ReserveFifoWindow(ctx, 40);
    WaitFifoSpace(ctx, 4);
    DWORD& next = ctx->pFifoNext;
    FifoPair(next, 384, 0x3C00);
    FifoPair(next, 391, 0);
    DWORD result = ReadVisibilityResult();
    WaitFifoSpace(ctx, 4);
    FifoPair(next, 343, 1);
    if (Shadow(ctx, SH_280) & 1) FifoPair(next, 280, 1);
    return result;
}

int TestZVisibility(RenderContext* ctx, const D3DINSTRUCTION* instruction, D3DTLVERTEX* vertices,
                    const BYTE* records) {
    BeginZVisibilityTest(ctx);
    SolidTriangles<kVisibility>(ctx, instruction, vertices, records);
    return EndZVisibilityTest(ctx) ? 1 : 0;
}

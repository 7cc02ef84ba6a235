#include "carddriver/setup.h"
#include "carddriver/chipfifo.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

DWORD Bits(float v) {
    DWORD b;
    memcpy(&b, &v, 4);
    return b;
}

// trunc(|v| * 2^fraction) when |v| < 2^limitLog2; answers 0 (saturate) otherwise.
bool ScaledMagnitude(DWORD bits, int fraction, int limitLog2, uint64_t& out) {
    int e = int(bits >> 23 & 0xFF);
    if (e == 0xFF || e - 127 >= limitLog2) return false;
    out = 0;
    if (e == 0) return true; // zero and denormals are below every step
    uint64_t mant = (bits & 0x7FFFFF) | 0x800000;
    int shift = e - 127 + fraction - 23;
    if (shift >= 0)
        out = mant << shift;
    else if (shift > -64)
        out = mant >> -shift;
    return true;
}

DWORD Convert(float v, int fraction, int limitLog2, DWORD maxValue, DWORD minValue) {
    DWORD bits = Bits(v);
    uint64_t m;
    if (!ScaledMagnitude(bits, fraction, limitLog2, m)) return bits >> 31 ? minValue : maxValue;
    return bits >> 31 ? DWORD(0 - uint32_t(m)) : DWORD(m);
}

constexpr std::array<float, kReciprocalEntries> MakeReciprocals() {
    std::array<float, kReciprocalEntries> t{};
    for (int n = 1; n < kReciprocalEntries; n++) t[n] = -1.0f / float(n);
    return t;
}

constexpr float kSnap = 8388608.0f;
constexpr float kDepthScale = 65535.0f;
constexpr DWORD kMaxLine = 8388607;

// The per-member options of the generated solid family.
enum : unsigned { kGouraud = 1, kZ = 2, kFog = 4, kVisibility = 8 };

struct SortedVertex {
    const D3DTLVERTEX* v;
    DWORD line;
};

float Channel(DWORD c, int shift) {
    return float(c >> shift & 0xFF);
}

// One attribute's start at P and its steps per pixel and per line.
struct Plane {
    float start, pixel, line;
};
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
    const bool cull = ctx->dwCullState != 1;
    DWORD command = ctx->dwRenderCommand | RC_TRIANGLE;
    const DWORD flags = ctx->dwVariantFlags;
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
            line[i] = Bits(t) & 0xFFFFFF;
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
            if (flags & VF_SPECULAR) {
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

DWORD FloatToFixed14(float v) {
    return Convert(v, 14, 9, 0x7FFFFF, 0xFF800000);
}
DWORD FloatToFixed15(float v) {
    return Convert(v, 15, 8, 0x7FFFFF, 0xFF800000);
}
DWORD FloatToFixed16(float v) {
    return Convert(v, 16, 15, 0x7FFFFFFF, 0x80000000);
}
DWORD FloatToFixed20(float v) {
    return Convert(v, 20, 11, 0x7FFFFFFF, 0x80000000);
}
DWORD FloatToFixed22(float v) {
    return Convert(v, 22, 1, 0x7FFFFF, 0xFF800000);
}

void FloatToFixed32Pair(float v, DWORD out[2]) {
    DWORD bits = Bits(v);
    uint64_t m;
    if (!ScaledMagnitude(bits, 16, 31, m)) {
        out[0] = bits >> 31 ? 0x80000000 : 0x7FFFFFFF;
        out[1] = bits >> 31 ? 0 : 0xFFFF0000;
        return;
    }
    uint64_t fixed = m << 16; // 32.32 at 16-bit fraction granularity
    if (bits >> 31) fixed = 0 - fixed;
    out[0] = DWORD(fixed >> 32);
    out[1] = DWORD(fixed);
}

void DivideFloat(float a, float b, float* out) {
    *out = a / b;
}

DWORD CeilLog2(DWORD n) {
    DWORD k = 0;
    while (k < 32 && (uint64_t(1) << k) < n) k++;
    return k;
}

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

void FillSetupTables(RenderContext* ctx) {
    static constexpr SetupRoutine kSolidUntextured[8] = {
        SetupSolidFlat,    SetupSolidGouraud,    SetupSolidFlatZ,    SetupSolidGouraudZ,
        SetupSolidFlatFog, SetupSolidGouraudFog, SetupSolidFlatZFog, SetupSolidGouraudZFog,
    };
    for (int j = 0; j < kSetupTableEntries; j++) {
        // Lines, point fill, wireframe and textured members come with their own routines; until then
        // their entries draw nothing.
        ctx->apfnLineTable[j] = nullptr;
        ctx->apfnPointTable[j] = nullptr;
        SetupRoutine routine = nullptr;
        if (!(j & VF_POINT) && (j & VF_SOLID) && !(j & VF_TEXTURED))
            routine = kSolidUntextured[(j & VF_GOURAUD) | (j & VF_ZBUFFER) | (j & VF_FOG ? 4 : 0)];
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

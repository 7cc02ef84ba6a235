/*
 * Turns runs of triangle records into packets of chip register writes, and picks the routine that
 * does so for the current render state. SolidTriangles is the common loop: a record is snapped to
 * whole lines, then sorted and measured into a SetupTriangle, then sent as colour, depth, texture,
 * fog and stipple packets as its options need, with the edges and render command last. The packet
 * writers advance the FIFO position kept in the context, so their order is the order of the words
 * sent. FillSetupTables must have run before SelectSetupRoutines can choose from its tables. The
 * z-visibility test runs the same loop with depth and edges only, between its own register set-up
 * and restore.
 */
#include "carddriver/setup.h"
#include "carddriver/chipfifo.h"
#include "carddriver/texcoords.h"
#include "carddriver/wireframe.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

// The entries are negative because edges are walked from P towards lower line numbers: an edge
// with dx = P.x - R.x = 20 over 10 lines steps by 20 * -0.1 = -2 a line. Entry 0 stays 0, so an
// edge without lines gets a zero step instead of a division by zero.
constexpr std::array<float, kReciprocalEntries> MakeReciprocals() {
    std::array<float, kReciprocalEntries> t{};
    for (int n = 1; n < kReciprocalEntries; n++) t[n] = -1.0f / float(n);
    return t;
}

// This is 2 to the 23rd, from where neighbouring floats are exactly 1 apart, so adding it rounds a
// fraction away and leaves the whole number in the low mantissa bits.
constexpr float kSnap = 8388608.0f;
constexpr float kDepthScale = 65535.0f;
// The largest y whose sum with kSnap stays below 2 to the 24th. At that point the exponent changes
// and the low bits no longer spell the line number; 8388607.5 would already round up to it.
constexpr DWORD kMaxLine = 8388607;

// The per-member options of the generated solid family.
enum : unsigned { kGouraud = 1, kZ = 2, kFog = 4, kVisibility = 8, kTextured = 16, kPerspective = 32 };

// Keeps a vertex and its line number together, so that one swap while sorting moves both.
struct SortedVertex {
    const D3DTLVERTEX* v;
    DWORD line;
};

float Channel(DWORD c, int shift) {
    return float(c >> shift & 0xFF);
}

using Plane = SetupPlane;
// The value at P, its step per pixel from edge PR towards Q, and its step per line along PR. With
// P at (0,10), Q at (5,5) and R at (0,0), k1 is -0.2, k2 is -0.1 and recipPR is -0.1. Values 20,
// 50 and 0 then give a start of 20, a pixel step of -2 + 10 = 8 and a line step of -2. Five lines
// on, the edge holds 10, and five pixels further 50, the value at Q.
Plane MakePlane(float p, float q, float r, float k1, float k2, float recipPR) {
    return {p, k2 * (p - r) - k1 * (q - r), (p - r) * recipPR};
}

void SendPlane15(DWORD& next, const Plane& pl) {
    FifoWord(next, FloatToFixed15(pl.start));
    FifoWord(next, FloatToFixed15(pl.pixel));
    FifoWord(next, FloatToFixed15(pl.line));
}

// One triangle as the chip's set-up takes it: the vertices by screen line, P on the highest line
// number and R on the lowest, the first vertex given (whose colour a flat triangle shows), the line
// counts of its edges and the factors every plane is built with.
struct SetupTriangle {
    const D3DTLVERTEX* P;
    const D3DTLVERTEX* Q;
    const D3DTLVERTEX* R;
    const D3DTLVERTEX* flat;
    // linesPQ and linesQR add up to the line count of PR. Either may be 0 when Q shares a line
    // with P or R, but not both, since SnapTriangle refuses a triangle on one line.
    DWORD yP, linesPQ, linesQR;
    float dxPR, dxQR;
    // These depend only on the triangle's shape, so they are worked out once and reused for each
    // colour, depth, texture and fog plane.
    float k1, k2, recipPR;
};

Plane PlaneOf(const SetupTriangle& t, float p, float q, float r) {
    return MakePlane(p, q, r, t.k1, t.k2, t.recipPR);
}

// The record's three vertices, their screen y snapped to whole lines; 0 for a record the set-up
// refuses: an index past the vertex buffer, a screen y outside the range the snapping works in, or
// all three on one line.
int SnapTriangle(const RenderContext* ctx, const BYTE* record, D3DTLVERTEX* vertices, D3DTLVERTEX* (&v)[3],
                 DWORD (&line)[3]) {
    // The indices are copied out of the byte stream, so the record needs no particular alignment.
    D3DTRIANGLE tri;
    memcpy(&tri, record, sizeof tri);
    if (tri.v1 >= ctx->dwRunVertices || tri.v2 >= ctx->dwRunVertices || tri.v3 >= ctx->dwRunVertices)
        return 0;
    v[0] = &vertices[tri.v1], v[1] = &vertices[tri.v2], v[2] = &vertices[tri.v3];
    // The tests are written as ranges that must hold and then negated, so a NaN y, which fails
    // each comparison, is refused too.
    if (!(v[0]->sy >= 0.0f && v[0]->sy <= float(kMaxLine) && v[1]->sy >= 0.0f &&
          v[1]->sy <= float(kMaxLine) && v[2]->sy >= 0.0f && v[2]->sy <= float(kMaxLine)))
        return 0;
    for (int i = 0; i < 3; i++) {
        float t = v[i]->sy + kSnap;
        v[i]->sy = t - kSnap;
        line[i] = FloatBits(t) & 0xFFFFFF;
    }
    return !(line[0] == line[1] && line[1] == line[2]);
}

// The triangle ordered by line and measured; 0 when culling drops it or it is taller than the
// reciprocal table (refused rather than read past it).
int MeasureTriangle(bool cull, D3DTLVERTEX* const (&v)[3], const DWORD (&line)[3], SetupTriangle& t) {
    // Twice the signed area in the order the record gives the vertices. It has to be taken before
    // sorting, because culling depends on that winding: (0,0), (10,0), (0,10), clockwise on a
    // screen with y downwards, gives +100 and is kept.
    float dxPR = v[0]->sx - v[2]->sx, dyPR = v[0]->sy - v[2]->sy;
    float dxQR = v[1]->sx - v[2]->sx, dyQR = v[1]->sy - v[2]->sy;
    float area = dxPR * dyQR - dxQR * dyPR;
    // Written as a negated test so that culling also drops zero and NaN areas.
    if (cull && !(area > 0.0f)) return 0;
    // Remembered before the sort, which may move the record's first vertex to any of the three
    // places.
    t.flat = v[0];

    SortedVertex s[3] = {{v[0], line[0]}, {v[1], line[1]}, {v[2], line[2]}};
    int swaps = 0;
    // Three compare-and-swap steps: the first two bring the highest line to the front, the last
    // orders the other two. Equal lines are left in place, and the swaps are counted for the sign
    // of the area.
    if (s[1].line > s[0].line) std::swap(s[0], s[1]), swaps++;
    if (s[2].line > s[0].line) std::swap(s[0], s[2]), swaps++;
    if (s[1].line < s[2].line) std::swap(s[1], s[2]), swaps++;
    const D3DTLVERTEX &P = *s[0].v, &Q = *s[1].v, &R = *s[2].v;
    if (swaps) {
        dxPR = P.sx - R.sx;
        dyPR = P.sy - R.sy;
        dxQR = Q.sx - R.sx;
        dyQR = Q.sy - R.sy;
        // Each exchange of two vertices reverses the winding, so an odd count flips the sign and
        // the area need not be computed again.
        if (swaps & 1) area = -area;
    }
    // At least 1 here, as the three lines are not all equal. The table's last index is 2048, and
    // since PQ and QR are no longer than PR, this one test also covers their lookups in SendEdges.
    const DWORD linesPR = s[0].line - s[2].line;
    if (linesPR >= DWORD(kReciprocalEntries)) return 0;

    // For a nonzero area f is minus one over its magnitude, whatever the winding. That makes the
    // pixel steps run from edge PR towards Q, whether Q lies to its left or its right.
    float f = area < 0.0f ? 1.0f / area : -1.0f / area;
    t.P = &P, t.Q = &Q, t.R = &R;
    t.yP = s[0].line;
    t.linesPQ = s[0].line - s[1].line;
    t.linesQR = s[1].line - s[2].line;
    t.dxPR = dxPR, t.dxQR = dxQR;
    t.k1 = dyPR * f, t.k2 = dyQR * f;
    t.recipPR = ReciprocalTable[linesPR];
    return 1;
}

// The colour packet: one flat colour, or a plane per channel (alpha as well while blending). An
// untextured triangle with specular on shows its highlight added to the colours.
template <bool kShaded>
void SendColour(RenderContext* ctx, const SetupTriangle& t, DWORD flags, bool textured) {
    // A reference into the context, so the position moved on here is where the next packet writer
    // continues.
    DWORD& next = ctx->pFifoNext;
    DWORD cP = t.P->color, cQ = t.Q->color, cR = t.R->color, cFlat = t.flat->color;
    if (!textured && (flags & VF_SPECULAR)) {
        cP = AddSpecular(cP, t.P->specular);
        cQ = AddSpecular(cQ, t.Q->specular);
        cR = AddSpecular(cR, t.R->specular);
        cFlat = AddSpecular(cFlat, t.flat->specular);
    }
    if constexpr (!kShaded) {
        WaitFifoSpace(ctx, 2);
        FifoPair(next, 253, SwapRedBlue(cFlat));
    } else {
        const bool alpha = flags & VF_BLEND;
        // The header and three words per channel: 1 + 3 * 3 = 10, or 13 with alpha. The channels
        // go out red, green, blue, then alpha.
        WaitFifoSpace(ctx, alpha ? 13 : 10);
        FifoWord(next, alpha ? kHeaderGouraudAlpha : kHeaderGouraud);
        for (int shift : {16, 8, 0})
            SendPlane15(next, PlaneOf(t, Channel(cP, shift), Channel(cQ, shift), Channel(cR, shift)));
        if (alpha) SendPlane15(next, PlaneOf(t, Channel(cP, 24), Channel(cQ, 24), Channel(cR, 24)));
    }
}

// Depth in 0 to 1 is scaled to 0 to 65535. Each of the three plane values takes two words, which
// with the header makes the seven waited for.
void SendDepth(RenderContext* ctx, const SetupTriangle& t) {
    DWORD& next = ctx->pFifoNext;
    Plane z = PlaneOf(t, t.P->sz * kDepthScale, t.Q->sz * kDepthScale, t.R->sz * kDepthScale);
    DWORD w[2];
    WaitFifoSpace(ctx, 7);
    FifoWord(next, kHeaderDepth);
    for (float value : {z.start, z.pixel, z.line}) {
        FloatToFixed32Pair(value, w);
        FifoWord(next, w[0]);
        FifoWord(next, w[1]);
    }
}

// S and T (and Q in perspective) scaled to the texture's size, wrapped as the context asks.
template <bool kPerspectiveQ>
void SendTexturePlanes(RenderContext* ctx, const SetupTriangle& t, DWORD flags) {
    const D3DTLVERTEX* pqr[3] = {t.P, t.Q, t.R};
    float u[3], v[3], q[3] = {1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 3; i++) u[i] = pqr[i]->tu, v[i] = pqr[i]->tv;
    // Wrapping compares the plain coordinates of the three vertices, so it must come before they
    // are multiplied by q.
    if (flags & VF_WRAPU) WrapTexCoords(u[0], u[1], u[2]);
    if (flags & VF_WRAPV) WrapTexCoords(v[0], v[1], v[2]);
    if constexpr (kPerspectiveQ) {
        NormaliseQ(t.P->rhw, t.Q->rhw, t.R->rhw, q);
        // S and T are sent already multiplied by q, because those products, unlike the coordinates
        // themselves, change linearly across the screen in perspective. Q goes along as a third
        // plane.
        for (int i = 0; i < 3; i++) u[i] *= q[i], v[i] *= q[i];
    }
    float s[3], tt[3];
    for (int i = 0; i < 3; i++) s[i] = ctx->fTexWidth * u[i], tt[i] = ctx->fTexHeight * v[i];
    const Plane ps = PlaneOf(t, s[0], s[1], s[2]);
    const Plane pt = PlaneOf(t, tt[0], tt[1], tt[2]);
    WaitFifoSpace(ctx, kPerspectiveQ ? kTexturePacketWordsPersp : kTexturePacketWordsAffine);
    if constexpr (kPerspectiveQ) {
        const Plane pq = PlaneOf(t, q[0], q[1], q[2]);
        TexturePacket(ctx->pFifoNext, ps, pt, &pq);
    } else {
        TexturePacket(ctx->pFifoNext, ps, pt, nullptr);
    }
}

// A textured triangle's specular highlight goes through the fog unit as a fog factor.
template <bool kShaded> void SendSpecularFog(RenderContext* ctx, const SetupTriangle& t) {
    DWORD& next = ctx->pFifoNext;
    // A flat triangle takes the factor of the record's first vertex, the one that also gives its
    // flat colour, with zero steps so that it stays constant.
    Plane f = {SpecularFogFactor(t.flat->specular), 0.0f, 0.0f};
    if constexpr (kShaded)
        f = PlaneOf(t, SpecularFogFactor(t.P->specular), SpecularFogFactor(t.Q->specular),
                    SpecularFogFactor(t.R->specular));
    WaitFifoSpace(ctx, 4);
    FifoWord(next, kHeaderFog);
    FifoWord(next, FloatToFixed22(f.start));
    FifoWord(next, FloatToFixed22(f.pixel));
    FifoWord(next, FloatToFixed22(f.line));
}

// The vertex fog, from the specular colours' alpha.
void SendVertexFog(RenderContext* ctx, const SetupTriangle& t) {
    DWORD& next = ctx->pFifoNext;
    Plane pl = PlaneOf(t, Channel(t.P->specular, 24), Channel(t.Q->specular, 24), Channel(t.R->specular, 24));
    WaitFifoSpace(ctx, 4);
    FifoWord(next, kHeaderFog);
    FifoWord(next, FloatToFixed14(pl.start));
    FifoWord(next, FloatToFixed14(pl.pixel));
    FifoWord(next, FloatToFixed14(pl.line));
}

// Stippled alpha: the pattern of the level P's alpha gives, sent only when the level changes.
void SendStippleLevel(RenderContext* ctx, DWORD level) {
    // Skipping the packet relies on dwStippleLevel matching the pattern the chip holds, so code
    // that loads another pattern has to update the field as well.
    if (level == ctx->dwStippleLevel) return;
    ctx->dwStippleLevel = level;
    DWORD& next = ctx->pFifoNext;
    WaitFifoSpace(ctx, 9);
    FifoWord(next, kHeaderStipple);
    for (BYTE row : StipplePatterns[level]) FifoWord(next, row);
}

// The edges from P, the render command, and the second half's edge from Q when it has lines.
void SendEdges(RenderContext* ctx, const SetupTriangle& t, DWORD command) {
    DWORD& next = ctx->pFifoNext;
    float sPR = t.dxPR * t.recipPR;
    // When P and Q share a line, linesPQ is 0 and the table gives a zero step; the first half then
    // has no lines and the triangle is drawn by the second half from Q.
    float sPQ = (t.P->sx - t.Q->sx) * ReciprocalTable[t.linesPQ];
    // Nine words for the first packet and four more for the second half. The count must match the
    // words written below.
    WaitFifoSpace(ctx, t.linesQR == 0 ? 9 : 13);
    FifoWord(next, kHeaderEdges);
    FifoWord(next, FloatToFixed16(t.P->sx));
    FifoWord(next, FloatToFixed16(sPR));
    FifoWord(next, FloatToFixed16(t.P->sx));
    FifoWord(next, FloatToFixed16(sPQ));
    FifoWord(next, t.yP << 16);
    // The line position goes out with 16 fraction bits, and in that form this is -1: one line up
    // the screen per step.
    FifoWord(next, 0xFFFF0000);
    FifoWord(next, t.linesPQ);
    FifoWord(next, command);
    if (t.linesQR != 0) {
        float sQR = t.dxQR * ReciprocalTable[t.linesQR];
        FifoWord(next, kHeaderSecondHalf);
        FifoWord(next, FloatToFixed16(t.Q->sx));
        FifoWord(next, FloatToFixed16(sQR));
        FifoWord(next, t.linesQR);
    }
}

// The options are fixed at compile time, so each routine holds only the packets it needs.
// Specular, blending, wrapping and stippled alpha stay run-time tests on the flags, read once for
// the whole run.
template <unsigned kOptions>
void SolidTriangles(RenderContext* ctx, const D3DINSTRUCTION* in, D3DTLVERTEX* vertices,
                    const BYTE* records) {
    constexpr bool gouraud = kOptions & kGouraud, depth = kOptions & kZ, fog = kOptions & kFog;
    constexpr bool visibility = kOptions & kVisibility;
    constexpr bool textured = kOptions & kTextured, perspective = kOptions & kPerspective;
    // Any cull state other than 1 drops triangles by the same winding test in MeasureTriangle.
    const bool cull = ctx->dwCullState != 1;
    DWORD command = ctx->dwRenderCommand | RC_TRIANGLE;
    const DWORD flags = ctx->dwVariantFlags;
    // A textured triangle shows its specular highlight through the fog unit.
    if (textured && (flags & VF_SPECULAR)) command |= RC_FOG;
    const BYTE* record = records;
    for (DWORD n = 0; n < in->wCount; n++, record += in->bSize) {
        D3DTLVERTEX* v[3];
        DWORD line[3];
        SetupTriangle t{};
        // A refused or culled record sends nothing and reserves no FIFO space; the loop still
        // steps on by the instruction's record size.
        if (!SnapTriangle(ctx, record, vertices, v, line) || !MeasureTriangle(cull, v, line, t)) continue;
        ReserveFifoWindow(ctx, visibility ? 400 : 240);
        if constexpr (!visibility) SendColour<gouraud>(ctx, t, flags, textured);
        if constexpr (depth || visibility) SendDepth(ctx, t);
        if constexpr (textured) {
            SendTexturePlanes<perspective>(ctx, t, flags);
            if (flags & VF_SPECULAR) SendSpecularFog<gouraud>(ctx, t);
        }
        if constexpr (fog && !visibility) SendVertexFog(ctx, t);
        if (!visibility && (flags & VF_STIPPLED_ALPHA)) {
            // The top four bits of P's alpha give a level from 0 to 15, one for each pattern row;
            // an alpha of 0x80 gives 8. P is the vertex on the highest line, not necessarily the
            // record's first.
            SendStippleLevel(ctx, t.P->color >> 28);
            command |= 0x1;
        }
        SendEdges(ctx, t, command);
    }
}

// The flat routines without depth leave the colour-mode register as the context holds it.
void RewriteColourMode(RenderContext* ctx) {
    ReserveFifoWindow(ctx, 8);
    WaitFifoSpace(ctx, 2);
    WriteShadow(ctx, SH_252);
}

} // namespace

// The initialiser is a constant expression, so the table is filled before any start-up code runs.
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
    // The low bit of each byte is cleared first, so a carry out of one channel lands in that free
    // bit of the next and goes no further. Alpha comes from the diffuse colour alone.
    DWORD sum = (diffuse & 0xFEFEFEFE) + (specular & 0xFEFEFE);
    // A channel that overflowed is filled up: 0xF0 + 0x20 leaves 0x10 in its byte, and OR with
    // 0xFE makes it 0xFE. The low bit is 1 only if the channel below carried into it.
    for (int shift = 0; shift < 24; shift += 8)
        if (((diffuse >> shift & 0xFE) + (specular >> shift & 0xFE)) > 0xFF) sum |= 0xFEu << shift;
    return sum;
}

void SetupSolidFlat(RenderContext* c, const D3DINSTRUCTION* i, D3DTLVERTEX* v, const BYTE* r) {
    SolidTriangles<0>(c, i, v, r);
    // Done once after the run, even when no record was drawn.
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
    // The index is the low part of dwVariantFlags. Point is tested before solid, and perspective
    // counts only with texturing. Specular and blending do not affect the choice among the solid
    // routines, which test those flags themselves.
    for (int j = 0; j < kSetupTableEntries; j++) {
        ctx->apfnLineTable[j] = SetupLines;
        ctx->apfnPointTable[j] = nullptr; // points are never drawn
        SetupRoutine routine = nullptr;
        // Gouraud and depth already sit at bits 1 and 2, while fog moves from 8 to 4. Index 0x12B
        // (solid, textured, fog, depth, Gouraud) gives member 7 of the affine set, and 0x13B the
        // same member of the perspective set.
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

// The chosen pointers are kept in the context, so this must run again after a change to the
// indexed flags. Wrapping and stippled alpha lie above the mask and need no new choice. The point
// routine comes out null, so a caller must not call through it.
void SelectSetupRoutines(RenderContext* ctx) {
    DWORD j = ctx->dwVariantFlags & kVariantIndexMask;
    ctx->pfnTriangleSetup = ctx->apfnTriangleTable[j];
    ctx->pfnLineSetup = ctx->apfnLineTable[j];
    ctx->pfnPointSetup = ctx->apfnPointTable[j];
}

// Must be paired with EndZVisibilityTest, which sets registers 343 and 280 back after they are
// cleared here.
void BeginZVisibilityTest(RenderContext* ctx) {
    ReserveFifoWindow(ctx, 80);
    WaitFifoSpace(ctx, 13); // six pairs and a direct write
    DWORD& next = ctx->pFifoNext;
    FifoPair(next, 343, 0);
    FifoPair(next, 280, 0);
    FifoPair(next, 386, 0);
    // Height in the upper half and width in the lower: 640 by 480 gives 0x01E00280. Without a
    // target surface the size sent is 0.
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
    // The result is read before the registers are put back, while the test's settings still stand.
    DWORD result = ReadVisibilityResult();
    WaitFifoSpace(ctx, 4);
    FifoPair(next, 343, 1);
    // Register 280 is set again only if the context's shadow has its low bit on; otherwise it
    // keeps the 0 written at the start.
    if (Shadow(ctx, SH_280) & 1) FifoPair(next, 280, 1);
    return result;
}

// One answer for the whole run of records: 1 when the chip reports a nonzero result, else 0.
// Records are culled and refused as in drawing, and the vertices used are left with their y
// snapped.
int TestZVisibility(RenderContext* ctx, const D3DINSTRUCTION* instruction, D3DTLVERTEX* vertices,
                    const BYTE* records) {
    BeginZVisibilityTest(ctx);
    SolidTriangles<kVisibility>(ctx, instruction, vertices, records);
    return EndZVisibilityTest(ctx) ? 1 : 0;
}

/*
 * Draws lines, triangle edges and triangle corner points as the chip's line packets. Each routine
 * copies a record out, skips it if an index is out of range, reserves a FIFO window, and sends
 * each attribute as a start value and a change per step. MakeLineStep supplies the steps and the
 * factor r that turns a difference between end points into that change; SendLine follows the
 * attributes and closes the primitive. WireframeRoutine picks a WireTriangles member by the state
 * flags, while SetupLines and SetupPointFill test the flags as they run. All of them advance the
 * context's pFifoNext, and each write needs both the reserved window and a wait for space before
 * it.
 */
#include "carddriver/wireframe.h"
#include "carddriver/chipfifo.h"
#include "carddriver/converters.h"
#include "carddriver/setup.h"
#include "carddriver/texcoords.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr float kDepthScale = 65535.0f;
// In bytes. The fullest affine member sends, for each edge, 7 words of colour, 7 of texture, 4 of
// fog, 5 of depth and 7 of line: 30 words, or 90 for three edges, which is 360 bytes.
constexpr DWORD kLineReserve = 360;
// With Q the texture packet has 10 words, so an edge takes 33 and three take 99 words, or 396
// bytes. One fog packet is counted for each edge; this holds because LoadTextureState drops
// VF_SPECULAR when fog is on.
constexpr DWORD kLineReserveLargest = 396; // three lines of colour, Q, fog, depth and line words
// Three points of texture, depth, fog, colour and line words: 90 words. The whole record is
// reserved, not 340 bytes: less would let its last point run past the window's end.
constexpr DWORD kPointReserve = 360;

// The per-member options of the generated wireframe family.
enum : unsigned { kGouraud = 1, kZ = 2, kFog = 4, kTextured = 8, kPerspective = 16 };

float Channel(DWORD c, int shift) {
    return float(c >> shift & 0xFF);
}

// Steps a whole number of times: the count truncated toward zero, held to what the register takes.
DWORD StepCount(float length) {
    // Converting a float of 2 to the 32nd or more to a DWORD is undefined in C++, so the test has
    // to come first.
    return length < 4294967296.0f ? DWORD(length) : 0xFFFFFFFF;
}

// Writes 7 words: the header, then start and step for red, green and blue. Red going from 0 to 255
// over 51 steps has r = 1/51 and a step of 5.
void SendLineColour(DWORD& next, DWORD first, DWORD second, float r) {
    FifoWord(next, kHeaderLineColour);
    for (int shift : {16, 8, 0}) {
        const float a = Channel(first, shift);
        FifoWord(next, FloatToFixed15(a));
        FifoWord(next, FloatToFixed15((Channel(second, shift) - a) * r));
    }
}

void SendDepthPair(DWORD& next, float value) {
    DWORD w[2];
    FloatToFixed32Pair(value, w);
    FifoWord(next, w[0]);
    FifoWord(next, w[1]);
}

// Writes 5 words, as each depth value takes two. Both ends are scaled before the subtraction, so
// the step is in the same units as the start.
void SendLineDepth(DWORD& next, float first, float second, float r) {
    const float z = first * kDepthScale;
    FifoWord(next, kHeaderLineDepth);
    SendDepthPair(next, z);
    SendDepthPair(next, (second * kDepthScale - z) * r);
}

// Tags 212-214: the start, nothing across, the change per step.
void SendFogWords(DWORD& next, DWORD start, DWORD step) {
    FifoWord(next, kHeaderFog);
    FifoWord(next, start);
    FifoWord(next, 0);
    FifoWord(next, step);
}

// Writes 7 words, of which the command word is the last. Callers send the line's attribute packets
// first.
void SendLine(DWORD& next, float x, float y, const LineStep& step, DWORD command) {
    FifoWord(next, kHeaderLine);
    FifoWord(next, FloatToFixed16(x));
    FifoWord(next, FloatToFixed16(step.xStep));
    FifoWord(next, FloatToFixed16(y));
    FifoWord(next, FloatToFixed16(step.yStep));
    FifoWord(next, step.count);
    FifoWord(next, command);
}

// A value at the line's first end point and its change per step, in the per-line slot.
SetupPlane AlongLine(float first, float second, float r) {
    return {first, 0.0f, (second - first) * r};
}

// The indices come from the instruction's records and must be checked before a vertex is read. A
// triangle that fails is passed over and the run goes on.
bool TriangleFits(const RenderContext* ctx, const D3DTRIANGLE& tri) {
    return tri.v1 < ctx->dwRunVertices && tri.v2 < ctx->dwRunVertices && tri.v3 < ctx->dwRunVertices;
}

// The records the wireframe and point-fill routines draw: not all on one line of y, not culled (only a
// negative area is, and only with culling on).
bool DrawnTriangle(const D3DTLVERTEX* const v[3], bool cull) {
    if (v[0]->sy == v[1]->sy && v[1]->sy == v[2]->sy) return false;
    // Twice the signed area. Corners (0,0), (10,0), (0,10) give 100 and are drawn; with the last
    // two exchanged they give -100 and are culled. A zero area, such as three points on a slanted
    // line, is still drawn.
    const float area =
        (v[0]->sx - v[2]->sx) * (v[1]->sy - v[2]->sy) - (v[1]->sx - v[2]->sx) * (v[0]->sy - v[2]->sy);
    return !(cull && area < 0.0f);
}

// The options are compile-time constants, so each member contains just the packets of its own
// state. Wrapping and the highlight are still read from the context's flags. Values common to the
// triangle are worked out once, before the edge loop picks two of the three for each edge.
template <unsigned kOptions>
void WireTriangles(RenderContext* ctx, const D3DINSTRUCTION* in, D3DTLVERTEX* vertices, const BYTE* records) {
    constexpr bool gouraud = kOptions & kGouraud, depth = kOptions & kZ, fog = kOptions & kFog;
    constexpr bool textured = kOptions & kTextured, perspective = kOptions & kPerspective;
    constexpr DWORD reserve = perspective && gouraud && depth ? kLineReserveLargest : kLineReserve;
    // Cull state 1 is Direct3D's setting for no culling.
    const bool cull = ctx->dwCullState != 1;
    const DWORD flags = ctx->dwVariantFlags;
    const bool specularFog = textured && (flags & VF_SPECULAR);
    // The context's command is set up for triangles; the packets here are lines, so that bit has
    // to go.
    DWORD command = ctx->dwRenderCommand & ~RC_TRIANGLE;
    // The highlight travels as a fog factor and needs the fog unit on, even when the context has
    // no fog.
    if (specularFog) command |= RC_FOG;
    // Edge flag, first vertex, second vertex.
    static constexpr int kEdges[3][3] = {{0x100, 0, 1}, {0x200, 1, 2}, {0x400, 2, 0}};
    const BYTE* record = records;
    for (DWORD n = 0; n < in->wCount; n++, record += in->bSize) {
        D3DTRIANGLE tri;
        // Records follow each other at bSize bytes, which may exceed the structure, and the copy
        // makes no demand on their alignment.
        memcpy(&tri, record, sizeof tri);
        if (!TriangleFits(ctx, tri)) continue;
        const D3DTLVERTEX* v[3] = {&vertices[tri.v1], &vertices[tri.v2], &vertices[tri.v3]};
        if (!DrawnTriangle(v, cull)) continue;
        // Reserved once for all three edges, and after the tests above, so that skipped triangles
        // take no window.
        ReserveFifoWindow(ctx, reserve);
        DWORD& next = ctx->pFifoNext;

        DWORD colour[3] = {v[0]->color, v[1]->color, v[2]->color};
        if (!textured && (flags & VF_SPECULAR))
            for (int i = 0; i < 3; i++) colour[i] = AddSpecular(colour[i], v[i]->specular);
        // A flat triangle has one colour, its first vertex's, so it is sent once ahead of the
        // edges.
        if constexpr (!gouraud) {
            WaitFifoSpace(ctx, 2);
            FifoPair(next, kTagFlatColor, SwapRedBlue(colour[0]));
        }
        float s[3] = {}, t[3] = {}, q[3] = {1.0f, 1.0f, 1.0f}, f[3] = {};
        if constexpr (textured) {
            float u[3], w[3];
            for (int i = 0; i < 3; i++) u[i] = v[i]->tu, w[i] = v[i]->tv;
            // Wrapping has to come before the weighting by Q below, because its test for half a
            // texture holds only for unweighted coordinates.
            if (flags & VF_WRAPU) WrapTexCoords(u[0], u[1], u[2]);
            if (flags & VF_WRAPV) WrapTexCoords(w[0], w[1], w[2]);
            if constexpr (perspective) {
                NormaliseQ(v[0]->rhw, v[1]->rhw, v[2]->rhw, q);
                // The chip receives S and T already multiplied by Q, so that both change evenly
                // along the line.
                for (int i = 0; i < 3; i++) u[i] *= q[i], w[i] *= q[i];
            }
            for (int i = 0; i < 3; i++) s[i] = ctx->fTexWidth * u[i], t[i] = ctx->fTexHeight * w[i];
            // A flat member takes the first vertex's highlight for all three, which makes the
            // change per step zero.
            if (specularFog)
                for (int i = 0; i < 3; i++) f[i] = SpecularFogFactor(v[gouraud ? i : 0]->specular);
        }

        for (const auto& edge : kEdges) {
            if (!(tri.wFlags & edge[0])) continue;
            int a = edge[1], b = edge[2];
            // Edges run from left to right. An edge shared by two triangles that name its ends in
            // opposite order then starts at the same end both times; a vertical edge keeps the
            // order given.
            if (v[b]->sx < v[a]->sx) std::swap(a, b);
            LineStep step;
            // An edge whose ends coincide, or whose length is not finite, is left out and the
            // other edges are still drawn.
            if (!MakeLineStep(v[a]->sx, v[a]->sy, v[b]->sx, v[b]->sy, &step)) continue;
            if constexpr (gouraud) {
                WaitFifoSpace(ctx, 7);
                SendLineColour(next, colour[a], colour[b], step.r);
            }
            if constexpr (textured) {
                WaitFifoSpace(ctx, perspective ? kTexturePacketWordsPersp : kTexturePacketWordsAffine);
                const SetupPlane ps = AlongLine(s[a], s[b], step.r), pt = AlongLine(t[a], t[b], step.r);
                const SetupPlane pq = AlongLine(q[a], q[b], step.r);
                TexturePacket(next, ps, pt, perspective ? &pq : nullptr);
                if (specularFog) {
                    WaitFifoSpace(ctx, 4);
                    SendFogWords(next, FloatToFixed22(f[a]), FloatToFixed22((f[b] - f[a]) * step.r));
                }
            }
            if constexpr (depth) {
                WaitFifoSpace(ctx, 5);
                SendLineDepth(next, v[a]->sz, v[b]->sz, step.r);
            }
            if constexpr (fog) {
                // The fog value is the top byte of the specular colour, sent here in the range 0
                // to 255 with the 14-bit conversion; SetupLines brings it to 0 to 1 and uses the
                // 22-bit one.
                const float fa = Channel(v[a]->specular, 24), fb = Channel(v[b]->specular, 24);
                WaitFifoSpace(ctx, 4);
                SendFogWords(next, FloatToFixed14(fa), FloatToFixed14((fb - fa) * step.r));
            }
            WaitFifoSpace(ctx, 7);
            SendLine(next, v[a]->sx, v[a]->sy, step, command);
        }
    }
}

// Two ends of a textured line: across the seam when they lie more than half a texture apart.
void WrapPair(float& a, float& b) {
    // The smaller end is moved: 0.9 and 0.1 become 0.9 and 1.1, so the line crosses the seam and
    // not the whole texture.
    if (std::fabs(a - b) > 0.5f) (a < b ? a : b) += 1.0f;
}

} // namespace

// Steps along the longer axis by one pixel at a time and along the other by the slope. From
// (10,10) to (30,15) the differences are 20 and 5: r is 0.05, the steps are 1 and 0.25, the count
// is 20. On a 0 answer the output is not written, so callers must not use it.
int MakeLineStep(float x1, float y1, float x2, float y2, LineStep* out) {
    const float dx = x2 - x1, dy = y2 - y1;
    // Also catches finite coordinates whose difference overflows.
    if (!std::isfinite(dx) || !std::isfinite(dy)) return 0;
    const float adx = std::fabs(dx), ady = std::fabs(dy);
    if (ady <= adx) {
        // The x difference is the larger one here, so zero means both are zero: without this test
        // r would be a division by zero.
        if (dx == 0.0f) return 0;
        out->r = 1.0f / adx;
        out->xStep = dx < 0.0f ? -1.0f : 1.0f;
        out->yStep = dy * out->r;
        out->count = StepCount(adx);
    } else {
        out->r = 1.0f / ady;
        out->xStep = dx * out->r;
        out->yStep = dy < 0.0f ? -1.0f : 1.0f;
        out->count = StepCount(ady);
    }
    return 1;
}

// Draws a run of separate lines, reading the state flags for each one instead of having a member
// for each combination. The packets are those of WireTriangles, but the ends keep the order of the
// record, so a line may also step to the left.
void SetupLines(RenderContext* ctx, const D3DINSTRUCTION* in, D3DTLVERTEX* vertices, const BYTE* records) {
    const DWORD flags = ctx->dwVariantFlags;
    const bool gouraud = flags & VF_GOURAUD;
    const BYTE* record = records;
    for (DWORD n = 0; n < in->wCount; n++, record += in->bSize) {
        D3DLINE line;
        memcpy(&line, record, sizeof line);
        if (line.v1 >= ctx->dwRunVertices || line.v2 >= ctx->dwRunVertices) continue;
        const D3DTLVERTEX &a = vertices[line.v1], &b = vertices[line.v2];
        ReserveFifoWindow(ctx, kLineReserve);
        LineStep step;
        if (!MakeLineStep(a.sx, a.sy, b.sx, b.sy, &step)) continue;
        DWORD& next = ctx->pFifoNext;
        DWORD command = ctx->dwRenderCommand & ~RC_TRIANGLE;
        DWORD ca = a.color, cb = b.color;
        if (flags & VF_TEXTURED) {
            float u[2] = {a.tu, b.tu}, w[2] = {a.tv, b.tv}, q[2] = {1.0f, 1.0f};
            if (flags & VF_WRAPU) WrapPair(u[0], u[1]);
            if (flags & VF_WRAPV) WrapPair(w[0], w[1]);
            const bool perspective = flags & VF_PERSPECTIVE;
            if (perspective) {
                // The two rhw serve as Q directly, without the scaling by the largest that
                // NormaliseQ does for triangles.
                q[0] = a.rhw, q[1] = b.rhw;
                for (int i = 0; i < 2; i++) u[i] *= q[i], w[i] *= q[i];
            }
            const SetupPlane ps = AlongLine(ctx->fTexWidth * u[0], ctx->fTexWidth * u[1], step.r);
            const SetupPlane pt = AlongLine(ctx->fTexHeight * w[0], ctx->fTexHeight * w[1], step.r);
            const SetupPlane pq = AlongLine(q[0], q[1], step.r);
            WaitFifoSpace(ctx, perspective ? kTexturePacketWordsPersp : kTexturePacketWordsAffine);
            TexturePacket(next, ps, pt, perspective ? &pq : nullptr);
            if (flags & VF_SPECULAR) {
                // A flat line uses the first vertex's highlight at both ends, giving a step of
                // zero.
                const float fa = SpecularFogFactor(a.specular),
                            fb = gouraud ? SpecularFogFactor(b.specular) : fa;
                WaitFifoSpace(ctx, 4);
                SendFogWords(next, FloatToFixed22(fa), FloatToFixed22((fb - fa) * step.r));
                command |= RC_FOG;
            }
        } else if (flags & VF_SPECULAR) {
            // Without a texture the highlight goes into the colours, so this has to precede the
            // colour packet below.
            ca = AddSpecular(ca, a.specular);
            cb = AddSpecular(cb, b.specular);
        }
        if (gouraud) {
            WaitFifoSpace(ctx, 7);
            SendLineColour(next, ca, cb, step.r);
        } else {
            WaitFifoSpace(ctx, 2);
            FifoPair(next, kTagFlatColor, SwapRedBlue(ca));
        }
        if (flags & VF_ZBUFFER) {
            WaitFifoSpace(ctx, 5);
            SendLineDepth(next, a.sz, b.sz, step.r);
        }
        if (flags & VF_FOG) {
            const float fa = Channel(a.specular, 24) / 255.0f, fb = Channel(b.specular, 24) / 255.0f;
            WaitFifoSpace(ctx, 4);
            SendFogWords(next, FloatToFixed22(fa), FloatToFixed22((fb - fa) * step.r));
        }
        WaitFifoSpace(ctx, 7);
        SendLine(next, a.sx, a.sy, step, command);
    }
}

// Draws the corners of each triangle as single points, each being a line packet with one step.
// Culling, wrapping and weighting work on the whole triangle as in WireTriangles; the start values
// are then sent point by point with no change per step.
void SetupPointFill(RenderContext* ctx, const D3DINSTRUCTION* in, D3DTLVERTEX* vertices,
                    const BYTE* records) {
    const DWORD flags = ctx->dwVariantFlags;
    const bool gouraud = flags & VF_GOURAUD, textured = flags & VF_TEXTURED;
    const bool cull = ctx->dwCullState != 1;
    const DWORD command = ctx->dwRenderCommand | RC_POINT;
    // A reference to the context's field, so words written here and moves made by the helpers that
    // take the context stay in step.
    DWORD& next = ctx->pFifoNext;
    if (gouraud) {
        ReserveFifoWindow(ctx, 8);
        WaitFifoSpace(ctx, 2);
        // Sent past the shadow register, which keeps the context's own colour mode for the write
        // at the end.
        FifoPair(next, kTagColorMode, CM_DIFFUSE); // single points take the colour of tag 253
    }
    // No movement, r of zero and a count of one, filled in by hand because MakeLineStep refuses a
    // line without length.
    const LineStep point = {0.0f, 0.0f, 0.0f, 1};
    const BYTE* record = records;
    for (DWORD n = 0; n < in->wCount; n++, record += in->bSize) {
        D3DTRIANGLE tri;
        memcpy(&tri, record, sizeof tri);
        if (!TriangleFits(ctx, tri)) continue;
        const D3DTLVERTEX* v[3] = {&vertices[tri.v1], &vertices[tri.v2], &vertices[tri.v3]};
        if (!DrawnTriangle(v, cull)) continue;
        ReserveFifoWindow(ctx, kPointReserve);

        float s[3] = {}, t[3] = {}, q[3] = {1.0f, 1.0f, 1.0f};
        if (textured) {
            float u[3], w[3];
            for (int i = 0; i < 3; i++) u[i] = v[i]->tu, w[i] = v[i]->tv;
            if (flags & VF_WRAPU) WrapTexCoords(u[0], u[1], u[2]);
            if (flags & VF_WRAPV) WrapTexCoords(w[0], w[1], w[2]);
            // Without perspective q stays 1.0 for all three, and the packet below still carries
            // it.
            if (flags & VF_PERSPECTIVE) {
                NormaliseQ(v[0]->rhw, v[1]->rhw, v[2]->rhw, q);
                for (int i = 0; i < 3; i++) u[i] *= q[i], w[i] *= q[i];
            }
            for (int i = 0; i < 3; i++) s[i] = ctx->fTexWidth * u[i], t[i] = ctx->fTexHeight * w[i];
        }
        // A point takes the highlight in its colour, textured or not, where textured lines and
        // wireframes send it through the fog unit: a point sends the fog unit nothing but fog.
        DWORD colour[3] = {v[0]->color, v[1]->color, v[2]->color};
        if (flags & VF_SPECULAR)
            for (int i = 0; i < 3; i++) colour[i] = AddSpecular(colour[i], v[i]->specular);

        for (int i = 0; i < 3; i++) {
            // The flag of the edge that starts at a corner decides whether that corner is drawn:
            // 0x100, 0x200 and 0x400 for the first, second and third.
            if (!(tri.wFlags & (0x100 << i))) continue;
            if (textured) {
                // Every point sends its own Q, as lines and triangles do: S and T carry its weight.
                const SetupPlane ps = {s[i], 0.0f, 0.0f}, pt = {t[i], 0.0f, 0.0f}, pq = {q[i], 0.0f, 0.0f};
                WaitFifoSpace(ctx, kTexturePacketWordsPersp);
                TexturePacket(next, ps, pt, &pq);
            }
            // Seven words: the header, two for the depth itself and four zeros, since a point has
            // no depth change to send.
            auto depth = [&] {
                WaitFifoSpace(ctx, 7);
                FifoWord(next, kHeaderDepth);
                SendDepthPair(next, v[i]->sz * kDepthScale);
                for (int k = 0; k < 4; k++) FifoWord(next, 0);
            };
            auto fog = [&] {
                WaitFifoSpace(ctx, 4);
                SendFogWords(next, FloatToFixed14(Channel(v[i]->specular, 24)), 0);
            };
            if (i == 0) {
                if (flags & VF_FOG) fog();
                if (flags & VF_ZBUFFER) depth();
            } else {
                if (flags & VF_ZBUFFER) depth();
                if (flags & VF_FOG) fog();
            }
            // Flat points all take vertex 1's colour, whichever of them are drawn.
            WaitFifoSpace(ctx, 9);
            // The wait above covers both packets: two words for the colour pair and seven for the
            // line.
            FifoPair(next, kTagFlatColor, SwapRedBlue(colour[gouraud ? i : 0]));
            SendLine(next, v[i]->sx, v[i]->sy, point, command);
        }
    }
    // Runs even when no point was drawn, so the colour mode replaced before the loop is put back
    // from the shadow.
    ReserveFifoWindow(ctx, 8);
    WaitFifoSpace(ctx, 1);
    WriteShadow(ctx, SH_252);
}

// Wraps each set of options in an ordinary function with the signature of SetupRoutine, so that
// the tables below can hold it. Perspective is combined with texture throughout, as Q is sent only
// inside the texture packet.
#define WIRE_MEMBER(name, options)                                                                           \
    void name(RenderContext* c, const D3DINSTRUCTION* i, D3DTLVERTEX* v, const BYTE* r) {                    \
        WireTriangles<(options)>(c, i, v, r);                                                                \
    }
WIRE_MEMBER(SetupWireFlat, 0)
WIRE_MEMBER(SetupWireFlatFog, kFog)
WIRE_MEMBER(SetupWireFlatZ, kZ)
WIRE_MEMBER(SetupWireFlatZFog, kZ | kFog)
WIRE_MEMBER(SetupWireGouraud, kGouraud)
WIRE_MEMBER(SetupWireGouraudFog, kGouraud | kFog)
WIRE_MEMBER(SetupWireGouraudZ, kGouraud | kZ)
WIRE_MEMBER(SetupWireGouraudZFog, kGouraud | kZ | kFog)
WIRE_MEMBER(SetupWireAffineFlat, kTextured)
WIRE_MEMBER(SetupWireAffineFlatFog, kTextured | kFog)
WIRE_MEMBER(SetupWireAffineFlatZ, kTextured | kZ)
WIRE_MEMBER(SetupWireAffineFlatZFog, kTextured | kZ | kFog)
WIRE_MEMBER(SetupWireAffineGouraud, kTextured | kGouraud)
WIRE_MEMBER(SetupWireAffineGouraudFog, kTextured | kGouraud | kFog)
WIRE_MEMBER(SetupWireAffineGouraudZ, kTextured | kGouraud | kZ)
WIRE_MEMBER(SetupWireAffineGouraudZFog, kTextured | kGouraud | kZ | kFog)
WIRE_MEMBER(SetupWirePerspFlat, kTextured | kPerspective)
WIRE_MEMBER(SetupWirePerspFlatFog, kTextured | kPerspective | kFog)
WIRE_MEMBER(SetupWirePerspFlatZ, kTextured | kPerspective | kZ)
WIRE_MEMBER(SetupWirePerspFlatZFog, kTextured | kPerspective | kZ | kFog)
WIRE_MEMBER(SetupWirePerspGouraud, kTextured | kPerspective | kGouraud)
WIRE_MEMBER(SetupWirePerspGouraudFog, kTextured | kPerspective | kGouraud | kFog)
WIRE_MEMBER(SetupWirePerspGouraudZ, kTextured | kPerspective | kGouraud | kZ)
WIRE_MEMBER(SetupWirePerspGouraudZFog, kTextured | kPerspective | kGouraud | kZ | kFog)
#undef WIRE_MEMBER

SetupRoutine WireframeRoutine(DWORD index) {
    // Each set by Gouraud (1), depth (2) and fog (4).
    static constexpr SetupRoutine kUntextured[8] = {
        SetupWireFlat,    SetupWireGouraud,    SetupWireFlatZ,    SetupWireGouraudZ,
        SetupWireFlatFog, SetupWireGouraudFog, SetupWireFlatZFog, SetupWireGouraudZFog,
    };
    // The order is that of the untextured table, since one index serves all three.
    static constexpr SetupRoutine kAffine[8] = {
        SetupWireAffineFlat,     SetupWireAffineGouraud,     SetupWireAffineFlatZ,
        SetupWireAffineGouraudZ, SetupWireAffineFlatFog,     SetupWireAffineGouraudFog,
        SetupWireAffineFlatZFog, SetupWireAffineGouraudZFog,
    };
    static constexpr SetupRoutine kPersp[8] = {
        SetupWirePerspFlat,    SetupWirePerspGouraud,    SetupWirePerspFlatZ,    SetupWirePerspGouraudZ,
        SetupWirePerspFlatFog, SetupWirePerspGouraudFog, SetupWirePerspFlatZFog, SetupWirePerspGouraudZFog,
    };
    // Gouraud and depth flags are used directly as index bits, so VF_GOURAUD and VF_ZBUFFER must
    // keep the values 1 and 2; fog is mapped to 4. Gouraud with fog gives 5, which is
    // SetupWireGouraudFog in the first table.
    const DWORD member = (index & VF_GOURAUD) | (index & VF_ZBUFFER) | (index & VF_FOG ? 4 : 0);
    // Tested before perspective, which therefore has no effect without a texture.
    if (!(index & VF_TEXTURED)) return kUntextured[member];
    return (index & VF_PERSPECTIVE ? kPersp : kAffine)[member];
}

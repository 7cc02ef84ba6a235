/*
 * Feeds random triangles to the solid, affine and perspective setup routines and checks that the
 * numbers they send to the chip describe the same triangle. Decode folds the traced writes of one
 * triangle into a register image; Fixed and Pair turn its words back into real numbers. The test
 * then evaluates both edges and each attribute plane at the three vertices and compares them with
 * the inputs, so it does not depend on exact packet words. The expected values come from a copy
 * sorted by descending y, the order in which the packets describe a triangle.
 */
#include "setupfixture.h"
#include "carddriver/texcoords.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// The word is read as signed first, so negative steps survive: 0xFFFFC000 with 16 fraction bits
// gives -16384 / 65536 = -0.25. The fraction must stay below 32 for the shift to be defined; the
// largest used here is 30.
double Fixed(DWORD w, int fraction) {
    return double(int32_t(w)) / double(1u << fraction);
}
// Signed 32.32 value. Only the high word carries the sign and the low word always adds: 0xFFFFFC00
// with 0x04000000 is -1024 + 0.015625 = -1023.984375.
double Pair(DWORD hi, DWORD lo) {
    return double(int32_t(hi)) + double(lo) / 4294967296.0;
}

// The chip's view of one triangle, decoded from the (tag, value) writes.
struct Decoded {
    // Indexed by tag. A tag that was not written reads as 0, so presence has to be asked of seen.
    DWORD reg[400] = {};
    bool seen[400] = {};
    DWORD shortX2 = 0, shortSlope2 = 0; // tags 2 and 3 of the second half
    bool secondHalf = false;
};

// Expects the trace of a single triangle. Tags 2 and 3 are written once for each half, so the
// writes after the first tag 7 are kept apart; otherwise the second half's short edge would
// replace the first's. For other tags the last write wins.
Decoded Decode(const std::vector<ChipWrite>& trace) {
    Decoded d;
    bool started = false;
    for (const ChipWrite& w : trace) {
        // Keeps the index inside the two 400-entry arrays.
        if (w.tag >= 400) continue;
        if (started && (w.tag == 2 || w.tag == 3)) {
            (w.tag == 2 ? d.shortX2 : d.shortSlope2) = w.value;
            continue;
        }
        if (w.tag == 10) d.secondHalf = true;
        if (w.tag == 7) started = true;
        d.reg[w.tag] = w.value;
        d.seen[w.tag] = true;
    }
    return d;
}

// One attribute's values at the sorted vertices: p at the largest y, q at the middle one, r at the
// smallest.
struct Attr {
    double p, q, r;
};

} // namespace

// Random triangles through every solid routine: the edges pass through the three vertices and every
// attribute plane through the vertices' values, within the fixed-point rounding of the packets. The
// textured members also carry S and T (and Q) planes and, with specular on, the specular fog factor.
TEST_F(SetupTest, PacketsReconstructTheTriangle) {
    // The flags say which packets a routine must send, and the checks at the end of the loop also
    // demand that the other ones are absent.
    struct Member {
        SetupRoutine routine;
        bool gouraud, depth, fog;
        bool textured = false, perspective = false;
    } members[] = {
        {SetupSolidFlat, false, false, false},
        {SetupSolidFlatFog, false, false, true},
        {SetupSolidFlatZ, false, true, false},
        {SetupSolidFlatZFog, false, true, true},
        {SetupSolidGouraud, true, false, false},
        {SetupSolidGouraudFog, true, false, true},
        {SetupSolidGouraudZ, true, true, false},
        {SetupSolidGouraudZFog, true, true, true},
        {SetupSolidAffineFlat, false, false, false, true},
        {SetupSolidAffineFlatFog, false, false, true, true},
        {SetupSolidAffineFlatZ, false, true, false, true},
        {SetupSolidAffineFlatZFog, false, true, true, true},
        {SetupSolidAffineGouraud, true, false, false, true},
        {SetupSolidAffineGouraudFog, true, false, true, true},
        {SetupSolidAffineGouraudZ, true, true, false, true},
        {SetupSolidAffineGouraudZFog, true, true, true, true},
        {SetupSolidPerspFlat, false, false, false, true, true},
        {SetupSolidPerspFlatFog, false, false, true, true, true},
        {SetupSolidPerspFlatZ, false, true, false, true, true},
        {SetupSolidPerspFlatZFog, false, true, true, true, true},
        {SetupSolidPerspGouraud, true, false, false, true, true},
        {SetupSolidPerspGouraudFog, true, false, true, true, true},
        {SetupSolidPerspGouraudZ, true, true, false, true, true},
        {SetupSolidPerspGouraudZFog, true, true, true, true, true},
    };
    std::uniform_real_distribution<float> texel(0, 1), weight(0.2f, 1);
    // Unequal sizes, so swapped width and height factors would show up in the S and T planes.
    ctx->fTexWidth = 64;
    ctx->fTexHeight = 32;
    // The fixed seed makes a failure repeatable with the same compiler and library. Elsewhere the
    // triangles may differ, because the distributions' algorithms and the order in which the
    // arguments of V are evaluated are not fixed by the language.
    std::mt19937 rng(20261218);
    std::uniform_real_distribution<float> xs(0, 640), ys(0, 480), zs(0, 1);
    std::uniform_int_distribution<DWORD> bytes(0, 0xFFFFFFFF);
    // Culling off: random vertices come in both windings, and each accepted triangle must produce
    // packets.
    ctx->dwCullState = 1;
    // Only the packets are read here, so the chip takes them without drawing: 3600 triangles of a third
    // of the screen on average are minutes of pixels under the sanitizers (the pictures tests draw).
    ChipModelSetPrimitiveHook(nullptr);
    for (const Member& m : members) {
        // Specular reaches a textured triangle through the fog unit, unless fog has it.
        const bool specular = m.textured && !m.fog;
        // Written for each member, as the flag left by the previous one would otherwise carry
        // over.
        ctx->dwVariantFlags =
            specular ? ctx->dwVariantFlags | VF_SPECULAR : ctx->dwVariantFlags & ~VF_SPECULAR;
        // Counts accepted triangles only; rejected ones are drawn again, so each member gets its
        // full 150.
        int checked = 0;
        while (checked < 150) {
            std::vector<D3DTLVERTEX> v = {V(xs(rng), ys(rng), zs(rng), bytes(rng), bytes(rng)),
                                          V(xs(rng), ys(rng), zs(rng), bytes(rng), bytes(rng)),
                                          V(xs(rng), ys(rng), zs(rng), bytes(rng), bytes(rng))};
            for (auto& x : v) x.tu = texel(rng), x.tv = texel(rng), x.rhw = weight(rng);
            // Flat shading uses the record's first vertex, which has to be remembered before
            // sorting loses the record order.
            const DWORD flatColour = v[0].color, flatSpecular = v[0].specular;
            // Whole y values make the line counts below exact integers and let the equal-line test
            // see the same lines as the setup code.
            for (auto& x : v) x.sy = std::nearbyint(x.sy); // y as the snapping leaves it
            // Cross product, twice the signed area, hence longest side times height. Requiring a
            // quarter of longest squared means a height of at least a quarter of the longest side:
            // 50 for a side of 200.
            double area = (double(v[0].sx) - v[2].sx) * (double(v[1].sy) - v[2].sy) -
                          (double(v[1].sx) - v[2].sx) * (double(v[0].sy) - v[2].sy);
            double longest = 0;
            for (int i = 0; i < 3; i++)
                longest = std::max(longest, std::hypot(double(v[i].sx) - v[(i + 1) % 3].sx,
                                                       double(v[i].sy) - v[(i + 1) % 3].sy));
            // Well-shaped, on three different lines: steps stay inside the converters' ranges.
            if (longest < 20 || std::fabs(area) < 0.25 * longest * longest || v[0].sy == v[1].sy ||
                v[1].sy == v[2].sy || v[0].sy == v[2].sy)
                continue;
            // Copied before the run, because the routine works on v itself and writes snapped y
            // values back into it.
            auto sorted = v;
            Run(m.routine, v, {{0, 1, 2, 0}});
            // The three y values differ by now, so the order is unambiguous.
            std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.sy > b.sy; });
            const D3DTLVERTEX &P = sorted[0], &Q = sorted[1], &R = sorted[2];
            Decoded d = Decode(ChipModelTrace());
            const double linesPQ = P.sy - Q.sy, linesQR = Q.sy - R.sy, linesPR = P.sy - R.sy;

            ASSERT_TRUE(d.seen[7]);
            EXPECT_EQ(d.reg[4], DWORD(P.sy) << 16);
            EXPECT_EQ(d.reg[5], 0xFFFF0000u);
            EXPECT_EQ(d.reg[6], DWORD(linesPQ));
            // Bit 0x4000 is expected for specular only. The fog members are called directly here,
            // without the FOGENABLE state that puts this bit into the context's command.
            EXPECT_EQ(d.reg[7], specular ? 0x14040u : 0x10040u);
            // No two vertices share a line, so a lower half must follow each time.
            EXPECT_TRUE(d.secondHalf);
            EXPECT_EQ(d.reg[10], DWORD(linesQR));
            // An error of one 16.16 unit in a slope grows to 480 / 65536 = 0.007 pixels over the
            // full height, which leaves room for float rounding.
            const double tolX = 0.02;
            EXPECT_NEAR(Fixed(d.reg[0], 16), P.sx, tolX);
            EXPECT_NEAR(Fixed(d.reg[0], 16) + Fixed(d.reg[1], 16) * linesPR, R.sx, tolX);
            // The first short edge starts at P and must arrive at Q; the second one starts afresh
            // at Q and must arrive at R.
            EXPECT_NEAR(Fixed(d.reg[2], 16) + Fixed(d.reg[3], 16) * linesPQ, Q.sx, tolX);
            EXPECT_NEAR(Fixed(d.shortX2, 16), Q.sx, tolX);
            EXPECT_NEAR(Fixed(d.shortX2, 16) + Fixed(d.shortSlope2, 16) * linesQR, R.sx, tolX);

            // A plane's value at P, at R up the long edge, at Q across from the long edge.
            const double longAtQ = Fixed(d.reg[0], 16) + Fixed(d.reg[1], 16) * linesPQ;
            // Unsigned, because pixel steps count away from the long edge on whichever side Q
            // lies.
            const double across = std::fabs(Q.sx - longAtQ);
            auto checkPlane = [&](const char* what, double start, double pixel, double line, Attr a,
                                  double tol) {
                EXPECT_NEAR(start, a.p, tol) << what;
                EXPECT_NEAR(start + line * linesPR, a.r, tol) << what;
                EXPECT_NEAR(start + line * linesPQ + pixel * across, a.q, tol) << what;
            };
            auto channel = [](const D3DTLVERTEX& x, DWORD c, int shift) { return double(c >> shift & 0xFF); };
            if (m.gouraud) {
                // Three tags a channel (start, pixel step, line step), red first: 240 to 242, then
                // green and blue up to 248.
                int tag = 240;
                for (int shift : {16, 8, 0}) {
                    Attr a{channel(P, P.color, shift), channel(Q, Q.color, shift),
                           channel(R, R.color, shift)};
                    checkPlane("colour", Fixed(d.reg[tag], 15), Fixed(d.reg[tag + 1], 15),
                               Fixed(d.reg[tag + 2], 15), a, 0.1);
                    tag += 3;
                }
            } else {
                // The colour must arrive without the highlight added, even with specular on, since
                // that goes through the fog planes instead.
                EXPECT_EQ(d.reg[253], SwapRedBlue(flatColour));
            }
            if (m.depth) {
                Attr a{P.sz * 65535.0, Q.sz * 65535.0, R.sz * 65535.0};
                checkPlane("depth", Pair(d.reg[310], d.reg[311]), Pair(d.reg[312], d.reg[313]),
                           Pair(d.reg[314], d.reg[315]), a, 2.0);
            }
            EXPECT_EQ(d.seen[310], m.depth);
            if (m.fog) {
                // Fog travels in the top byte of the specular colour. Tags 212 to 214 have 14
                // fraction bits here but 22 when they carry the specular factor below.
                Attr a{channel(P, P.specular, 24), channel(Q, Q.specular, 24), channel(R, R.specular, 24)};
                checkPlane("fog", Fixed(d.reg[212], 14), Fixed(d.reg[213], 14), Fixed(d.reg[214], 14), a,
                           0.15);
            }
            if (m.textured) {
                // Ones leave S and T as plain texel coordinates for the affine members.
                float q[3] = {1, 1, 1};
                if (m.perspective) NormaliseQ(P.rhw, Q.rhw, R.rhw, q);
                // With perspective, u and v are not linear across the screen but their products
                // with q are, so the planes carry the products.
                Attr s{64.0 * P.tu * q[0], 64.0 * Q.tu * q[1], 64.0 * R.tu * q[2]};
                Attr t{32.0 * P.tv * q[0], 32.0 * Q.tv * q[1], 32.0 * R.tv * q[2]};
                checkPlane("S", Fixed(d.reg[113], 20), Fixed(d.reg[114], 20), Fixed(d.reg[115], 20), s, 0.05);
                checkPlane("T", Fixed(d.reg[116], 20), Fixed(d.reg[117], 20), Fixed(d.reg[118], 20), t, 0.05);
                if (m.perspective)
                    checkPlane("Q", Fixed(d.reg[119], 30), Fixed(d.reg[120], 30), Fixed(d.reg[121], 30),
                               Attr{q[0], q[1], q[2]}, 0.001);
                if (specular) {
                    Attr f{SpecularFogFactor(P.specular), SpecularFogFactor(Q.specular),
                           SpecularFogFactor(R.specular)};
                    // Flat shading takes the factor of the record's first vertex everywhere, so
                    // both steps must come out near zero.
                    if (!m.gouraud) {
                        const double flat = SpecularFogFactor(flatSpecular);
                        f = {flat, flat, flat};
                    }
                    checkPlane("F", Fixed(d.reg[212], 22), Fixed(d.reg[213], 22), Fixed(d.reg[214], 22), f,
                               0.003);
                }
            }
            EXPECT_EQ(d.seen[113], m.textured);
            EXPECT_EQ(d.seen[119], m.perspective);
            EXPECT_EQ(d.seen[212], m.fog || specular);
            checked++;
            // Stops at the first bad triangle, as thousands more would bury its message.
            if (HasFailure()) return;
        }
    }
}

#include "setupfixture.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

double Fixed(DWORD w, int fraction) {
    return double(int32_t(w)) / double(1u << fraction);
}
double Pair(DWORD hi, DWORD lo) {
    return double(int32_t(hi)) + double(lo) / 4294967296.0;
}

// The chip's view of one triangle, decoded from the (tag, value) writes.
struct Decoded {
    DWORD reg[400] = {};
    bool seen[400] = {};
    DWORD shortX2 = 0, shortSlope2 = 0; // tags 2 and 3 of the second half
    bool secondHalf = false;
};

Decoded Decode(const std::vector<ChipWrite>& trace) {
    Decoded d;
    bool started = false;
    for (const ChipWrite& w : trace) {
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

struct Attr {
    double p, q, r;
};

} // namespace

// Random triangles through every solid routine: the edges pass through the three vertices and every
// attribute plane through the vertices' values, within the fixed-point rounding of the packets.
TEST_F(SetupTest, PacketsReconstructTheTriangle) {
    struct Member {
        SetupRoutine routine;
        bool gouraud, depth, fog;
    } members[] = {
        {SetupSolidFlat, false, false, false},   {SetupSolidFlatFog, false, false, true},
        {SetupSolidFlatZ, false, true, false},   {SetupSolidFlatZFog, false, true, true},
        {SetupSolidGouraud, true, false, false}, {SetupSolidGouraudFog, true, false, true},
        {SetupSolidGouraudZ, true, true, false}, {SetupSolidGouraudZFog, true, true, true},
    };
    std::mt19937 rng(20261218);
    std::uniform_real_distribution<float> xs(0, 640), ys(0, 480), zs(0, 1);
    std::uniform_int_distribution<DWORD> bytes(0, 0xFFFFFFFF);
    ctx->dwCullState = 1;
    for (const Member& m : members) {
        int checked = 0;
        while (checked < 150) {
            std::vector<D3DTLVERTEX> v = {V(xs(rng), ys(rng), zs(rng), bytes(rng), bytes(rng)),
                                          V(xs(rng), ys(rng), zs(rng), bytes(rng), bytes(rng)),
                                          V(xs(rng), ys(rng), zs(rng), bytes(rng), bytes(rng))};
            const DWORD flatColour = v[0].color;
            for (auto& x : v) x.sy = std::nearbyint(x.sy); // y as the snapping leaves it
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
            auto sorted = v;
            Run(m.routine, v, {{0, 1, 2, 0}});
            std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.sy > b.sy; });
            const D3DTLVERTEX &P = sorted[0], &Q = sorted[1], &R = sorted[2];
            Decoded d = Decode(ChipModelTrace());
            const double linesPQ = P.sy - Q.sy, linesQR = Q.sy - R.sy, linesPR = P.sy - R.sy;

            ASSERT_TRUE(d.seen[7]);
            EXPECT_EQ(d.reg[4], DWORD(P.sy) << 16);
            EXPECT_EQ(d.reg[5], 0xFFFF0000u);
            EXPECT_EQ(d.reg[6], DWORD(linesPQ));
            EXPECT_EQ(d.reg[7], 0x10040u);
            EXPECT_TRUE(d.secondHalf);
            EXPECT_EQ(d.reg[10], DWORD(linesQR));
            const double tolX = 0.02;
            EXPECT_NEAR(Fixed(d.reg[0], 16), P.sx, tolX);
            EXPECT_NEAR(Fixed(d.reg[0], 16) + Fixed(d.reg[1], 16) * linesPR, R.sx, tolX);
            EXPECT_NEAR(Fixed(d.reg[2], 16) + Fixed(d.reg[3], 16) * linesPQ, Q.sx, tolX);
            EXPECT_NEAR(Fixed(d.shortX2, 16), Q.sx, tolX);
            EXPECT_NEAR(Fixed(d.shortX2, 16) + Fixed(d.shortSlope2, 16) * linesQR, R.sx, tolX);

            // A plane's value at P, at R up the long edge, at Q across from the long edge.
            const double longAtQ = Fixed(d.reg[0], 16) + Fixed(d.reg[1], 16) * linesPQ;
            const double across = std::fabs(Q.sx - longAtQ);
            auto checkPlane = [&](const char* what, double start, double pixel, double line, Attr a,
                                  double tol) {
                EXPECT_NEAR(start, a.p, tol) << what;
                EXPECT_NEAR(start + line * linesPR, a.r, tol) << what;
                EXPECT_NEAR(start + line * linesPQ + pixel * across, a.q, tol) << what;
            };
            auto channel = [](const D3DTLVERTEX& x, DWORD c, int shift) { return double(c >> shift & 0xFF); };
            if (m.gouraud) {
                int tag = 240;
                for (int shift : {16, 8, 0}) {
                    Attr a{channel(P, P.color, shift), channel(Q, Q.color, shift),
                           channel(R, R.color, shift)};
                    checkPlane("colour", Fixed(d.reg[tag], 15), Fixed(d.reg[tag + 1], 15),
                               Fixed(d.reg[tag + 2], 15), a, 0.1);
                    tag += 3;
                }
            } else {
                EXPECT_EQ(d.reg[253], SwapRedBlue(flatColour));
            }
            if (m.depth) {
                Attr a{P.sz * 65535.0, Q.sz * 65535.0, R.sz * 65535.0};
                checkPlane("depth", Pair(d.reg[310], d.reg[311]), Pair(d.reg[312], d.reg[313]),
                           Pair(d.reg[314], d.reg[315]), a, 2.0);
            }
            EXPECT_EQ(d.seen[310], m.depth);
            if (m.fog) {
                Attr a{channel(P, P.specular, 24), channel(Q, Q.specular, 24), channel(R, R.specular, 24)};
                checkPlane("fog", Fixed(d.reg[212], 14), Fixed(d.reg[213], 14), Fixed(d.reg[214], 14), a,
                           0.15);
            }
            EXPECT_EQ(d.seen[212], m.fog);
            checked++;
            if (HasFailure()) return;
        }
    }
}

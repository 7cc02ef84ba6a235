/*
 * Derives a wall's line, normal and free side from the x and z of its two end points; heights are
 * not read. Ends that share a whole z, or failing that a whole x, make an axis-aligned wall, which
 * leaves the slope fields as they were. Check the line type before reading those.
 */
#include "game/race/walls.h"

#include "game/engine/maths/fixed.h"

int32_t gSparkEventCount;
int32_t gDebrisEventCount;

namespace {

// Wrapping arithmetic: stored ends are outside input and may lie anywhere in the int32 range.
int32_t Sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t WholePart(int32_t v) {
    // -0.5 and 0.5 both give 0, so they count as the same coordinate.
    return v / FIXED_ONE; // toward zero
}

} // namespace

BarrierSegment* SetUpBarrierSegment(BarrierSegment* s) {
    const int32_t x0 = s->vStart[0], z0 = s->vStart[2], x1 = s->vEnd[0], z1 = s->vEnd[2];
    if (WholePart(z0) == WholePart(z1)) {
        s->nLineType = LINE_CONSTANT_Z;
        s->nLineA = z0;
        s->vNormal[0] = 0, s->vNormal[1] = 0, s->vNormal[2] = FIXED_ONE;
        s->bySide = x0 >= x1;
    } else if (WholePart(x0) == WholePart(x1)) {
        s->nLineType = LINE_CONSTANT_X;
        s->nLineA = x0;
        s->vNormal[0] = FIXED_ONE, s->vNormal[1] = 0, s->vNormal[2] = 0;
        s->bySide = z0 < z1;
    } else {
        s->nLineType = LINE_SLOPED;
        // The whole parts differ on both axes here, so neither end-point divisor is 0. Ends (0, 0)
        // and (2, 2) give m = 1, q = 0, p = -1, d = 2.
        const int32_t m = DivFixed(Sub(z1, z0), Sub(x1, x0));
        const int32_t q = Sub(z0, MulFixed(x0, m));
        const int32_t p = DivFixed(Sub(x0, x1), Sub(z1, z0));
        const int32_t d = Sub(m, p);
        s->nLineA = m;
        s->nLineB = q;
        s->nPerpSlope = p;
        s->anFootTerm[1] = DivFixed(p, d);
        s->anFootTerm[2] = DivFixed(q, d);
        s->anFootTerm[3] = DivFixed(m, d);
        s->anFootTerm[4] = MulFixed(m, s->anFootTerm[1]);
        s->anFootTerm[5] = Sub(Sub(z0, MulFixed(m, s->anFootTerm[2])), MulFixed(m, x0));
        s->anFootTerm[0] = DivFixed(FIXED_ONE, d);
        const int32_t n[3] = {FIXED_ONE, 0, p};
        NormaliseFixed(s->vNormal, n);
        s->bySide = x0 >= x1;
    }
    // Runs after the branches, which have left 0 or 1: a guide's free side is the opposite one.
    if (s->nKind == BARRIER_GUIDE) s->bySide ^= 1;
    return s;
}

// Not built yet: cars pass through the walls.
void CollideCarWithWalls(CarBody*, CarDrivetrain*) {}

// Barrier segments set up from their ends: line type, line terms, normal and free side.
#include "game/race/walls.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "game/engine/maths/fixed.h"

namespace {

// Derives wall data from two end points and compares it with values worked out by hand in 16.16.
// Segment fills in the ends and kind, SetUpBarrierSegment writes the rest into the same struct,
// and the checks read it back. Near-axis walls must take constant results, sloped ones a line
// equation and foot terms, and an extreme slope must saturate.
constexpr int32_t One = 0x10000;

BarrierSegment Segment(int32_t x0, int32_t z0, int32_t x1, int32_t z1, int8_t kind) {
    BarrierSegment s{};
    s.vStart[0] = x0, s.vStart[2] = z0, s.vEnd[0] = x1, s.vEnd[2] = z1;
    s.nKind = kind;
    s.anFootTerm[0] = 77; // stored terms stay for the axis-aligned types
    return s;
}

TEST(Barriers, AxisAlignedWallsTakeTheirConstantAndSide) {
    struct Case {
        int32_t x0, z0, x1, z1; // 16.16
        int8_t kind;
        // For a constant line, lineA is the start's own coordinate, fraction included: z from 5.0
        // to 5.5 gives 5.0. The normal stays on the positive axis whichever way the wall runs;
        // only side records the direction.
        int32_t type, lineA, normalX, normalZ, side;
        const char* what;
    } cases[] = {
        {0, 5 * One, 10 * One, 5 * One + 0x8000, 1, LINE_CONSTANT_Z, 5 * One, 0, One, 0,
         "z within one whole unit"},
        {10 * One, 5 * One, 0, 5 * One, 1, LINE_CONSTANT_Z, 5 * One, 0, One, 1, "running toward -x"},
        {-0x8000, 3 * One, 0x8000, 3 * One, 1, LINE_CONSTANT_Z, 3 * One, 0, One, 0,
         "whole parts toward zero"},
        {4 * One, 0, 4 * One + 0x4000, 9 * One, 1, LINE_CONSTANT_X, 4 * One, One, 0, 1, "running toward +z"},
        {4 * One, 9 * One, 4 * One, 0, 0, LINE_CONSTANT_X, 4 * One, One, 0, 0, "running toward -z"},
        {4 * One, 9 * One, 4 * One, 0, 3, LINE_CONSTANT_X, 4 * One, One, 0, 1, "a guide's side is inverted"},
    };
    for (const Case& c : cases) {
        BarrierSegment s = Segment(c.x0, c.z0, c.x1, c.z1, c.kind);
        ASSERT_EQ(SetUpBarrierSegment(&s), &s);
        EXPECT_EQ(s.nLineType, c.type) << c.what;
        EXPECT_EQ(s.nLineA, c.lineA) << c.what;
        EXPECT_EQ(s.vNormal[0], c.normalX) << c.what;
        EXPECT_EQ(s.vNormal[1], 0) << c.what;
        EXPECT_EQ(s.vNormal[2], c.normalZ) << c.what;
        EXPECT_EQ(s.bySide, c.side) << c.what;
        EXPECT_EQ(s.anFootTerm[0], 77) << c.what;
    }
}

TEST(Barriers, SlopedWallsTakeTheirLineAndFootTerms) {
    // Sloped normals are normalised through a lookup table, so the tables come first; the
    // axis-aligned normals are constants and need none.
    BuildTrigTables();
    // (0, 0) to (10, 20): m = 2, q = 0, p = -0.5, m - p = 2.5.
    BarrierSegment s = Segment(0, 0, 10 * One, 20 * One, 1);
    SetUpBarrierSegment(&s);
    EXPECT_EQ(s.nLineType, LINE_SLOPED);
    EXPECT_EQ(s.nLineA, 2 * One);
    EXPECT_EQ(s.nLineB, 0);
    EXPECT_EQ(s.nPerpSlope, -One / 2);
    // With z = mx + q, the foot of the perpendicular from (x, z) lies at x' = 0.4z + 0.2x, z' =
    // 0.8z + 0.4x. The wall's end (10, 20) maps to itself: 8 + 2 and 16 + 4.
    EXPECT_EQ(s.anFootTerm[0], 26214);  // 1 / 2.5, truncated
    EXPECT_EQ(s.anFootTerm[1], -13107); // -0.5 / 2.5, toward zero
    EXPECT_EQ(s.anFootTerm[2], 0);
    EXPECT_EQ(s.anFootTerm[3], 52428); // 2 / 2.5
    EXPECT_EQ(s.anFootTerm[4], -26214);
    EXPECT_EQ(s.anFootTerm[5], 0);
    // This wall runs toward +x and +z, and the x direction decides: +z alone gives side 1 on a
    // constant-x wall of this kind.
    EXPECT_EQ(s.bySide, 0);
    // normalise(1, 0, -0.5) = (0.894, 0, -0.447), through the square-root table.
    EXPECT_LE(std::abs(s.vNormal[0] - 58617), 64);
    EXPECT_LE(std::abs(s.vNormal[2] + 29309), 64);

    // Off the origin, running toward -x: (2, 3) to (-2, 1): m = 0.5, q = 2, p = -2, m - p = 2.5.
    BarrierSegment t = Segment(2 * One, 3 * One, -2 * One, One, 0);
    SetUpBarrierSegment(&t);
    EXPECT_EQ(t.nLineA, One / 2);
    EXPECT_EQ(t.nLineB, 2 * One);
    EXPECT_EQ(t.nPerpSlope, -2 * One);
    EXPECT_EQ(t.anFootTerm[2], 52428);                 // 2 / 2.5
    // Equals q - mq / (m - p) = 2 - 0.4 = 1.6, the constant part of the foot's z.
    EXPECT_EQ(t.anFootTerm[5], 3 * One - 26214 - One); // 3 - 0.5 (2 / 2.5) - 0.5 x 2
    EXPECT_EQ(t.bySide, 1);
}

TEST(Barriers, AWallSteeperThanSixteenSixteenStaysDefined) {
    BuildTrigTables();
    // dz of 1.0 over dx of 1/65536: the slope saturates instead of overflowing.
    BarrierSegment s = Segment(0xFFFF, 0, One, One, 1);
    SetUpBarrierSegment(&s);
    EXPECT_EQ(s.nLineType, LINE_SLOPED);
    EXPECT_EQ(s.nLineA, INT32_MAX);
}

} // namespace

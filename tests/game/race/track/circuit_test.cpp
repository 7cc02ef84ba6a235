// The sample oval as the disc builder writes it: its packs open and bind, and the circuit keeps the
// promises the race relies on: every line point and grid car over the ground and inside a track cell,
// no wall across the road, grid cars apart and behind the start line, and every track cell filed with
// exactly the walls that touch it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/engine/core/packs.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/visgrid.h"
#include "game/race/track/ailine.h"
#include "game/race/car/recovery.h"
#include "game/race/track/surface.h"
#include "tests/game/fixtures/temp_disc.h"
#include "tools/makedisc/circuitwriter.h"
#include "tools/makedisc/disc.h"

namespace {

// Coordinates are 16.16 fixed point. Dividing by this gives world units as a double and
// multiplying goes back, so 0x18000 reads as 1.5.
constexpr double kOne = 65536.0;

// Builds the oval and its two item lists afresh for a test. The bound surface reads the bytes held
// in keep, so that vector must stay unchanged while a test runs. TearDown releases the surface and
// the grid's segments while those bytes still exist.
struct Circuit : TempDisc {
    void SetUp() override {
        TempDisc::SetUp();
        BuildTrigTables();
        oval = BuildSampleOval();
        keep = CircuitKeepItems(oval);
        free = CircuitFreeItems(oval);
    }
    void TearDown() override {
        FreeCollisionSurface();
        SetGridSegments(nullptr, 0);
        TempDisc::TearDown();
    }
    // Binds the items from the builder's own bytes, kept here for the surface's in-place reads.
    void BindAll() {
        // A reader returns nullptr when it accepts an item and a fault text otherwise. Positions
        // in keep matter: surface first, then the AI line, then the pit line. A failed ASSERT
        // returns from BindAll alone and marks the test failed.
        ASSERT_EQ(ReadCollisionSurface(keep[0].bytes.data(), keep[0].bytes.size()), nullptr);
        ASSERT_EQ(ReadAiLineData(keep[1].bytes.data(), keep[1].bytes.size()), nullptr);
        ASSERT_EQ(ReadPitLine(keep[2].bytes.data(), keep[2].bytes.size()), nullptr);
    }
    void FileCells() {
        // Cells from an earlier filing must go first, since cells are added one at a time. They
        // are added in the order of cellCentres, which lets a test pair cell c of the grid with
        // centre c. Centres are whole units, hence the shift to 16.16. The grid is built after the
        // last cell is in, and the tests bind the walls before they come here.
        ClearTrackCells();
        for (size_t i = 0; i < oval.cellCentres.size(); ++i)
            AddTrackCell(oval.cellCentres[i][0] << 16, oval.cellCentres[i][1] << 16);
        BuildVisibilityGrid();
    }
    // Where the car of a slot stands: 2.5 behind the middle of its line, square to it.
    static std::array<double, 2> CarOf(const GridSlotRecord& s) {
        // The difference runs from the second end to the first, so half of it added to the second
        // end gives the middle. Turning it a quarter gives (-dz, dx), scaled to 2.5. A line from
        // (4, 0) to (0, 0) has its middle at (2, 0) and its car at (2, 2.5). The two ends must
        // differ, or the length divides by zero.
        const double dx = (s.x - s.x2) / kOne, dz = (s.z - s.z2) / kOne, l = std::hypot(dx, dz);
        return {s.x2 / kOne + dx / 2 + 2.5 * -dz / l, s.z2 / kOne + dz / 2 + 2.5 * dx / l};
    }
    SampleCircuit oval;
    std::vector<BfpItem> keep, free;
};

TEST_F(Circuit, ThePacksOpenAndEveryItemBinds) {
    // The disc has to be written under root before OpenPack can find the packs.
    ASSERT_EQ(MakeDisc(root), 1);
    struct Pack {
        const char* name;
        const std::vector<BfpItem>& items;
        int32_t streamed;
    } packs[] = {{"DATA\\HARLKEEP.BFP", keep, 0}, {"DATA\\HARLFREE.BFP", free, 1}};
    for (const Pack& pack : packs) {
        void* buffer = OpenPack(pack.name, PATH_CD, pack.streamed);
        ASSERT_NE(buffer, nullptr) << pack.name;
        // Entries come back in the order the builder listed them, so the loop walks both together.
        // The compare covers the item's own length, and after the last item the pack must report
        // nullptr.
        for (const BfpItem& item : pack.items) {
            const void* at = NextPackEntry();
            ASSERT_NE(at, nullptr) << item.name;
            EXPECT_EQ(std::memcmp(at, item.bytes.data(), item.bytes.size()), 0) << item.name;
        }
        EXPECT_EQ(NextPackEntry(), nullptr);
        ClosePack();
        // The buffer from OpenPack belongs to the test. It is released after the last compare and
        // after the pack is closed.
        FreeMemory(buffer);
    }
    EXPECT_LE(free[0].bytes.size(), keep[1].bytes.size()) << "the detail 0-2 line fits the KEEP buffer";
    BindAll();
    // Binding the streamed line replaces the one BindAll bound from keep, so the count below is
    // that of the FREE item. The queue needs 18 + 7 * 15 = 123 points.
    ASSERT_EQ(ReadAiLineData(free[0].bytes.data(), free[0].bytes.size()), nullptr);
    EXPECT_GE(gBoundLines.aiLineCount, 18 + 7 * 15) << "16 cars fit the qualifying queue";
    EXPECT_EQ(keep[3].bytes.size(), 32u * 20);
}

TEST_F(Circuit, LinePointsAndGridCarsLieOverTheGroundAndInsideTrackCells) {
    BindAll();
    FileCells();
    // Takes a point in world units and asks for ground and a track cell below it. A nonzero road
    // also demands surface code 0, the code the road carries here.
    auto check = [&](double x, double z, const char* what, int32_t i, uint16_t road) {
        const int32_t p[3] = {int32_t(std::lround(x * kOne)), 0, int32_t(std::lround(z * kOne))};
        uint16_t cache = 0, code = 0;
        int32_t normal[3];
        // The search starts from cache 0 and leaves the triangle it found there, so
        // SurfaceHeightAt then reads the code of that same triangle. The height itself is not
        // used.
        EXPECT_EQ(FindSurfaceTriangle(p, &cache), 1) << what << " " << i;
        SurfaceHeightAt(p, normal, &code, &cache);
        if (road) {
            EXPECT_EQ(code, 0) << what << " " << i << " on the road";
        }
        EXPECT_GE(CellIndexAt(p), 0) << what << " " << i;
    };
    for (int32_t i = 0; i < gBoundLines.aiLineCount; ++i) {
        const AiLinePoint& s = gBoundLines.aiLine[i];
        // The best and over points must lie on the road surface. The left and right points below
        // need ground and a cell, but may have another surface code.
        check(s.vBestPoint[0] / kOne, s.vBestPoint[2] / kOne, "best", i, 1);
        check(s.vOverPoint[0] / kOne, s.vOverPoint[2] / kOne, "over", i, 1);
        check(s.vLeftPoint[0] / kOne, s.vLeftPoint[2] / kOne, "left", i, 0);
        check(s.vRightPoint[0] / kOne, s.vRightPoint[2] / kOne, "right", i, 0);
    }
    ASSERT_EQ(oval.slots.size(), 16u);
    for (size_t k = 0; k < oval.slots.size(); ++k) {
        const auto car = CarOf(oval.slots[k]);
        check(car[0], car[1], "grid car", int32_t(k), 1);
        const int32_t at[3] = {int32_t(car[0] * kOne), 0, int32_t(car[1] * kOne)};
        EXPECT_EQ(SideOfSection(at, 0, 0), 1) << "grid car " << k << " behind the start line";
        // Taking j below k compares a pair once and no car with itself: 120 pairs for 16 cars. The
        // distance is measured between car positions, not between bodies.
        for (size_t j = 0; j < k; ++j) {
            const auto other = CarOf(oval.slots[j]);
            EXPECT_GE(std::hypot(car[0] - other[0], car[1] - other[1]), 4.5) << "cars " << j << " and " << k;
        }
    }
}

TEST_F(Circuit, NoWallCrossesTheRoadAndWallsAreJoinedEndToStart) {
    BindAll();
    auto cross = [](double ax, double az, double bx, double bz, double cx, double cz, double dx, double dz) {
        auto side = [](double px, double pz, double qx, double qz, double rx, double rz) {
            return (qx - px) * (rz - pz) - (qz - pz) * (rx - px);
        };
        // Two segments cross when the ends of one lie on opposite sides of the other, both ways
        // round. From (0, 0) to (4, 0) against (2, -1) to (2, 1), d1 and d2 are -4 and 4, d3 and
        // d4 are 4 and -4, so both products are negative. The test is "at most 0", so a wall that
        // just touches a section counts as crossing it.
        const double d1 = side(ax, az, bx, bz, cx, cz), d2 = side(ax, az, bx, bz, dx, dz);
        const double d3 = side(cx, cz, dx, dz, ax, az), d4 = side(cx, cz, dx, dz, bx, bz);
        return d1 * d2 <= 0 && d3 * d4 <= 0;
    };
    ASSERT_GT(gBoundLines.barrierCount, 0);
    // Two closed polylines of hard walls, inside and outside: each wall's end is the next one's
    // start, but for the one run-off gap in the outer wall. The boundary ring follows them.
    int32_t hard = 0, half = 0, gaps = 0;
    while (hard < gBoundLines.barrierCount && gBoundLines.barriers[hard].nKind == BARRIER_HARD) ++hard;
    // Walks to the wall that ends where wall 0 starts, the last one of the first ring. Twelve
    // bytes are the three coordinates, so the joint must match to the last bit, height included.
    while (half < hard &&
           std::memcmp(gBoundLines.barriers[half].vEnd, gBoundLines.barriers[0].vStart, 12) != 0)
        ++half;
    // Now half is the number of walls in the first ring and the index of the second ring's first
    // wall. If no wall closes the first ring, half ends at hard + 1 and the assert below stops the
    // test.
    ++half;
    ASSERT_LT(half, hard);
    for (int32_t k = 0; k < gBoundLines.barrierCount; ++k) {
        const BarrierSegment& w = gBoundLines.barriers[k];
        if (k < hard) {
            // The last wall of a ring wraps to that ring's first wall. With half 10 and hard 20,
            // wall 9 leads to 0, wall 19 to 10 and wall 4 to 5.
            const int32_t next = k + 1 == half ? 0 : k + 1 == hard ? half : k + 1;
            gaps += std::memcmp(w.vEnd, gBoundLines.barriers[next].vStart, 12) != 0;
        } else {
            EXPECT_NE(w.nKind, BARRIER_HARD) << k;
        }
        // Steep or flat enough either way for its line terms and normal.
        if (w.nLineType == LINE_SLOPED) {
            EXPECT_LT(std::abs(w.nLineA), 256 << 16) << k;
            EXPECT_LT(std::abs(w.nPerpSlope), 256 << 16) << k;
        }
        for (int32_t i = 0; i < gBoundLines.aiLineCount; ++i) {
            const AiLinePoint& s = gBoundLines.aiLine[i];
            // A section is the segment from its left point to its right point, so this holds for
            // the guides and the boundary as well as the hard walls.
            EXPECT_FALSE(cross(w.vStart[0], w.vStart[2], w.vEnd[0], w.vEnd[2], s.vLeftPoint[0],
                               s.vLeftPoint[2], s.vRightPoint[0], s.vRightPoint[2]))
                << "wall " << k << " crosses section " << i;
        }
    }
    EXPECT_EQ(gaps, 1);
}

// The run-off gap: one ring of a guide, a boundary and a guide, the boundary 1.5 outside the gap and
// as wide, its free side toward the road. The writer's ring check refuses every broken ring.
TEST_F(Circuit, TheRunOffGapLeadsIntoOneBoundaryRing) {
    EXPECT_EQ(CheckBarrierRings(oval.barriers, oval.sections), nullptr);
    BindAll();
    int32_t first = 0;
    while (first < gBoundLines.barrierCount && gBoundLines.barriers[first].nKind == BARRIER_HARD) ++first;
    ASSERT_EQ(gBoundLines.barrierCount - first, 3);
    const BarrierSegment* ring = &gBoundLines.barriers[first];
    EXPECT_EQ(ring[0].nKind, BARRIER_GUIDE);
    EXPECT_EQ(ring[1].nKind, BARRIER_BOUNDARY);
    EXPECT_EQ(ring[2].nKind, BARRIER_GUIDE);
    // Following the chain from the third wall must come back to the first, which closes the ring.
    EXPECT_EQ(NextInChain(&ring[0]), &ring[1]);
    EXPECT_EQ(NextInChain(&ring[1]), &ring[2]);
    EXPECT_EQ(NextInChain(&ring[2]), &ring[0]);
    // The gap: the one hard wall whose end starts no other hard wall.
    const BarrierSegment* before = nullptr;
    const BarrierSegment* after = nullptr;
    // Compares the ends of the hard walls pairwise: joined tells that some wall starts where k
    // ends, led that some wall ends where k starts. The wall before the gap lacks the first, the
    // wall after it the second.
    for (int32_t k = 0; k < first; ++k) {
        int32_t joined = 0, led = 0;
        for (int32_t j = 0; j < first; ++j) {
            joined |= std::memcmp(gBoundLines.barriers[k].vEnd, gBoundLines.barriers[j].vStart, 12) == 0;
            led |= std::memcmp(gBoundLines.barriers[j].vEnd, gBoundLines.barriers[k].vStart, 12) == 0;
        }
        if (!joined) before = &gBoundLines.barriers[k];
        if (!led) after = &gBoundLines.barriers[k];
    }
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    auto at = [](const int32_t* p) { return std::array<double, 2>{p[0] / kOne, p[2] / kOne}; };
    const auto g0 = at(before->vEnd), g1 = at(after->vStart), b0 = at(ring[1].vStart), b1 = at(ring[1].vEnd);
    EXPECT_NEAR(std::hypot(g1[0] - g0[0], g1[1] - g0[1]), 14.1, 0.1) << "the gap";
    // The boundary runs the same way as the gap: its start lies beside the gap's start and its end
    // beside the gap's end.
    EXPECT_NEAR(std::hypot(b0[0] - g0[0], b0[1] - g0[1]), 1.5, 0.01);
    EXPECT_NEAR(std::hypot(b1[0] - g1[0], b1[1] - g1[1]), 1.5, 0.01);
    // The road's middle at the gap lies on the boundary's free side, the run-off behind it off it.
    const int32_t road[3] = {int32_t((g0[0] + g1[0]) / 2 * kOne * 0.93 + 200 * kOne * 0.07), 0,
                             int32_t((g0[1] + g1[1]) / 2 * kOne * 0.93)};
    // Moves the middle of the boundary 5% further from (200, 0), so (300, 50) would become (305,
    // 52.5).
    const int32_t runOff[3] = {int32_t(((b0[0] + b1[0]) / 2 - 200) * kOne * 1.05 + 200 * kOne), 0,
                               int32_t((b0[1] + b1[1]) / 2 * kOne * 1.05)};
    EXPECT_EQ(OnFreeSide(&ring[1], road), 1);
    EXPECT_EQ(OnFreeSide(&ring[1], runOff), 0);

    const Point3 a = {0, 0, 0}, b = {10 << 16, 0, 0}, c = {20 << 16, 0, 0}, d = {10 << 16, 0, 10 << 16};
    // Broken rings against a line at z 50. The boundary from b to a has its free side turned from
    // that line, with or without a guide leading into it. A lone guide has no boundary, and in the
    // last case the first wall ends at b while the next starts at c.
    struct Case {
        std::vector<CircuitBarrier> ring;
        const char* fault;
    } cases[] = {
        {{{b, a, BARRIER_KIND_BOUNDARY}}, "free side away from the road"},
        {{{b, a, BARRIER_KIND_GUIDE}}, "no boundary"},
        {{{d, b, BARRIER_KIND_GUIDE}, {b, a, BARRIER_KIND_BOUNDARY}}, "free side away from the road"},
        {{{a, b, BARRIER_KIND_BOUNDARY}, {c, d, BARRIER_KIND_GUIDE}}, "a ring breaks"},
    };
    std::vector<CircuitSection> line(4);
    for (size_t i = 0; i < line.size(); ++i) line[i].best = {int32_t(i * 10) << 16, 0, 50 << 16};
    for (const Case& k : cases) {
        const char* fault = CheckBarrierRings(k.ring, line);
        ASSERT_NE(fault, nullptr) << k.fault;
        // The fault is matched as a part of the returned text, so the writer may add details
        // around it.
        EXPECT_NE(std::string(fault).find(k.fault), std::string::npos) << fault;
    }
    // The first broken ring turned round: from a to b the free side faces the line. The hard wall
    // that follows does not spoil it.
    EXPECT_EQ(CheckBarrierRings({{a, b, BARRIER_KIND_BOUNDARY}, {b, c, BARRIER_KIND_HARD}}, line), nullptr);
}

TEST_F(Circuit, EveryTrackCellListsExactlyTheWallsThatTouchIt) {
    BindAll();
    FileCells();
    ASSERT_EQ(gTrackGrid.grid.nColumns, oval.cellColumns);
    ASSERT_EQ(gTrackGrid.grid.nRows, oval.cellRows);
    // A wall touches a cell when it meets the cell's square grown by 2.5 units: Liang-Barsky clipping.
    auto touches = [](const BarrierSegment& w, double cx, double cz) {
        // Half of a 64-unit cell plus the margin: 34.5 units from the centre along either axis.
        const double reach = 32 + 2.5;
        const double x0 = w.vStart[0] / kOne, z0 = w.vStart[2] / kOne;
        const double dx = w.vEnd[0] / kOne - x0, dz = w.vEnd[2] / kOne - z0;
        double t0 = 0, t1 = 1;
        const double p[4] = {-dx, dx, -dz, dz};
        const double q[4] = {x0 - (cx - reach), cx + reach - x0, z0 - (cz - reach), cz + reach - z0};
        for (int k = 0; k < 4; ++k) {
            // The wall runs parallel to this pair of sides. It can be ruled out at once when it
            // lies beyond the side, and otherwise this side does not limit it.
            if (p[k] == 0) {
                if (q[k] < 0) return false;
                continue;
            }
            const double t = q[k] / p[k];
            // A negative p means the wall enters across this side, which raises t0; a positive one
            // means it leaves, which lowers t1. A wall from (-40, 0) to (0, 0) around a centre of
            // (0, 0) enters at -5.5 / -40 = 0.1375 and would leave at 1.8625, so t1 stays 1 and
            // the wall touches.
            if (p[k] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        return t0 <= t1;
    };
    int32_t filed = 0;
    for (int32_t c = 0; c < gTrackGrid.cellCount; ++c) {
        std::vector<const BarrierSegment*> expected;
        for (int32_t k = 0; k < gBoundLines.barrierCount; ++k)
            if (touches(gBoundLines.barriers[k], oval.cellCentres[size_t(c)][0],
                        oval.cellCentres[size_t(c)][1]))
                expected.push_back(&gBoundLines.barriers[k]);
        const TrackCell& cell = gTrackGrid.build.cells[c];
        const std::vector<const BarrierSegment*> listed(cell.ppSegments, cell.ppSegments + cell.nSegments);
        // Both lists hold pointers into the bound barriers, so this demands the same walls in
        // barrier order, without repeats.
        EXPECT_EQ(listed, expected) << "cell " << c;
        filed += cell.nSegments;
    }
    EXPECT_GT(filed, gBoundLines.barrierCount) << "walls spanning cells are filed in each";
}

} // namespace

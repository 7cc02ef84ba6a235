// The AI line of the sample oval bound and prepared, checked against values worked out here from the
// line's own formulas; the section geometry; the boundary rings; and refused items.
#include "game/race/track/ailine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/race/track/aibin.h"
#include "game/race/track/surface.h"
#include "tools/makedisc/circuitwriter.h"

namespace {

// 1.0 in 16.16 fixed point, the format of the positions and distances in these cases: 11 units is
// 11 * One = 720896.
constexpr int32_t One = 0x10000;

// Straight-line distance between two points, through the game's own fixed-point routines, so that
// the sums below can be compared bit for bit. The squares add up unsigned and must stay below
// 65536 square units, which holds for points less than 256 units apart; neighbouring sections here
// lie about 11 apart, giving about 121.
int32_t Length(const Point3& a, const int32_t* b) {
    uint32_t squares = 0;
    for (int k = 0; k < 3; ++k) {
        const int32_t d = a[size_t(k)] - b[k];
        squares += uint32_t(MulFixed(d, d));
    }
    return FixedSqrt(squares);
}

// Encodes the sample oval as disc items and binds them before each case. Binding alone leaves the
// stored heights and speeds in gBoundLines; a case that needs the surface heights, the lanes or
// the distances calls PrepareAiLine itself.
struct Oval : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        saved = *gpGameInfo;
        // The kind and the cheats must start at zero, as PrepareAiLine changes the speeds and the
        // grip for some of them; the whole record is put back in TearDown.
        gpGameInfo->nChampKind = 0;
        std::memset(gpGameInfo->abCheat, 0, sizeof gpGameInfo->abCheat);
        SetAiGrip(0x1234);
        oval = BuildSampleOval({200, 120}); // the speeds the cases below start from
        surface = EncodeCollisionSurface(oval.surface);
        line = EncodeAiLineData(oval.sections, oval.barriers, oval.hold);
        pit = EncodePitLine(oval.pit);
        // The readers return null when they accept an item and a text naming the fault otherwise.
        // A failed ASSERT here keeps the test body from running on lines that were not bound.
        ASSERT_EQ(ReadCollisionSurface(surface.data(), surface.size()), nullptr);
        ASSERT_EQ(ReadAiLineData(line.data(), line.size()), nullptr);
        ASSERT_EQ(ReadPitLine(pit.data(), pit.size()), nullptr);
    }
    void TearDown() override {
        FreeCollisionSurface();
        *gpGameInfo = saved;
    }
    int32_t n() const { return int32_t(oval.sections.size()); }
    GameInfo saved;
    SampleCircuit oval;
    std::vector<uint8_t> surface, line, pit;
};

TEST_F(Oval, LapLengthAndDistancesMixStoredAndSurfaceHeights) {
    PrepareAiLine();
    ASSERT_EQ(gBoundLines.aiLineCount, 144);
    // The surface heights replace the stored ones (half a unit above) on all four points.
    for (int32_t i = 0; i < n(); ++i)
        for (const int32_t* v : {gBoundLines.aiLine[i].vLeftPoint, gBoundLines.aiLine[i].vBestPoint,
                                 gBoundLines.aiLine[i].vOverPoint, gBoundLines.aiLine[i].vRightPoint})
            EXPECT_LE(std::abs(v[1] - SampleOvalHeight(v[0], v[2])), 16) << i;
    // Section i at its stored height against section i - 1 at its surface height.
    int32_t lap = 0;
    // Entry 0 stays unused: the prepared line keeps the whole lap there, which is checked apart
    // from the others.
    std::vector<int32_t> distance(static_cast<size_t>(n()));
    // The same sum with surface heights at both ends of each leg. It is there only to differ from
    // the mixed sum at the end, which shows that the case can tell the two rules apart.
    int32_t clean = 0;
    for (int32_t i = 1; i < n(); ++i) {
        // Section 0 still has its stored height when the first leg is measured, unlike each later
        // previous section, so this leg starts from the oval's own data and not from the bound
        // line.
        const int32_t* previous =
            i == 1 ? oval.sections[0].best.data() : gBoundLines.aiLine[i - 1].vBestPoint;
        lap += Length(oval.sections[size_t(i)].best, previous);
        distance[size_t(i)] = lap;
        Point3 surfaced;
        std::memcpy(surfaced.data(), gBoundLines.aiLine[i].vBestPoint, 12);
        clean += Length(surfaced, gBoundLines.aiLine[i - 1].vBestPoint);
    }
    // The closing leg runs from the last section, by now at its surface height, back to section 0,
    // still taken at its stored height.
    lap += Length(oval.sections[0].best, gBoundLines.aiLine[n() - 1].vBestPoint);
    EXPECT_EQ(gPreparedLine.lapLength, lap);
    // Section 0 holds the full lap and not 0, so the distances rise from section 1 through to the
    // last and then to section 0. The loop below therefore compares section 1 with 0 instead of
    // with entry 0.
    EXPECT_EQ(gPreparedLine.pointDistance[0], lap);
    EXPECT_EQ(gPreparedLine.halfLapLength, lap / 2);
    for (int32_t i = 1; i < n(); ++i) {
        EXPECT_EQ(gPreparedLine.pointDistance[i], distance[size_t(i)]) << i;
        EXPECT_GT(gPreparedLine.pointDistance[i], i > 1 ? gPreparedLine.pointDistance[i - 1] : 0)
            << "monotone at " << i;
    }
    EXPECT_GT(gPreparedLine.pointDistance[0], gPreparedLine.pointDistance[n() - 1]);
    EXPECT_NE(clean, distance[size_t(n() - 1)]) << "the stored heights must show on the sloped ground";
    // About the oval's centre-line length, 800 + 250 pi.
    EXPECT_NEAR(gPreparedLine.lapLength / 65536.0, 1585.4, 5.0);
}

TEST_F(Oval, StartLanesPushLinesNearestFarSectionsAndPitRadius) {
    PrepareAiLine();
    // From the stored heights, but section 0's lanes come after its surface heights.
    auto lane = [&](int32_t section, uint8_t t) {
        // A lane lies t/256 of the way from the right edge to the left: 96 gives 0.375 and 160
        // gives 0.625. The shift comes before the multiplication, so up to 255 raw units of the
        // width are dropped before scaling; the other order would give slightly different points
        // and fail the exact comparison.
        const CircuitSection& s = oval.sections[size_t(section)];
        Point3 left = s.left, right = s.right;
        if (section == 0)
            left[1] = gBoundLines.aiLine[0].vLeftPoint[1], right[1] = gBoundLines.aiLine[0].vRightPoint[1];
        Point3 p;
        for (size_t k = 0; k < 3; ++k) p[k] = right[k] + ((left[k] - right[k]) >> 8) * t;
        return p;
    };
    for (int32_t e = 0; e < kStartLanes; ++e) {
        // The table covers the sections around the start line: entries 0 to 24 are sections 0 to
        // 24, and the later entries count up to the end of the lap, the last one being section n()
        // - 1 = 143.
        const int32_t section = e <= 24 ? e : e - kStartLanes + n();
        const Point3 best = lane(section, 96), over = lane(section, 160);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(gPreparedLine.startBestLane[e][k], best[k]) << e;
            EXPECT_EQ(gPreparedLine.startOverLane[e][k], over[k]) << e;
        }
    }
    // 144 x 11141 >> 16 = 24.
    EXPECT_EQ(std::vector<int>(gPreparedLine.pushLineStart, gPreparedLine.pushLineStart + 6),
              (std::vector<int>{0, 24, 48, 72, 96, 120}));
    for (int32_t i = 0; i < n(); ++i) {
        // A plain search to check the prepared answer against. The limit is 5000 units squared;
        // with nothing closer the answer would stay 0.
        int64_t best = 25000000;
        int32_t answer = 0;
        for (int32_t j = 0; j < n(); ++j) {
            // Neighbours along the line are left out, or the nearest point would nearly always be
            // the next section.
            if (InSectionRange(i, j, 23)) continue;
            // The subtraction is made in 64 bits and then floored to whole units, so -0.5 counts
            // as -1. Height plays no part. The rounding can decide between two close candidates,
            // so it has to match the prepared line's.
            const int64_t dx =
                (int64_t{gBoundLines.aiLine[i].vBestPoint[0]} - gBoundLines.aiLine[j].vBestPoint[0]) >> 16;
            const int64_t dz =
                (int64_t{gBoundLines.aiLine[i].vBestPoint[2]} - gBoundLines.aiLine[j].vBestPoint[2]) >> 16;
            // Strictly less, so of several equally near sections the lowest index is kept.
            if (dx * dx + dz * dz < best) best = dx * dx + dz * dz, answer = j;
        }
        EXPECT_EQ(gPreparedLine.nearestFarPoint[i], answer) << i;
    }
    // Across the oval from the start line lies the back straight, 250 units away.
    const int32_t across = gPreparedLine.nearestFarPoint[0];
    EXPECT_NEAR(gBoundLines.aiLine[across].vBestPoint[2] / 65536.0, 125, 0.01);
    // Pit point 0 is 3.5 wide each side: whole part 3, 9 + 2500.
    EXPECT_EQ(gPreparedLine.pitCaptureRadius2, 2509);
    EXPECT_EQ(std::vector<int>(gPreparedLine.steerGains, gPreparedLine.steerGains + 4),
              (std::vector<int>{1191, 381, 774, 321}));
    // With the kind and both cheats at zero, preparing leaves the grip as it was set.
    EXPECT_EQ(gAiBin.grip, 0x1234);
    // Section 0 runs along +x: left - right is +z, tilted a little by the ground.
    EXPECT_EQ(AcrossValue(gBoundLines.aiLine[0].nAcrossX), 0);
    EXPECT_NEAR(AcrossValue(gBoundLines.aiLine[0].nAcrossZ), 32768, 16);
    EXPECT_NEAR(AcrossValue(gBoundLines.aiLine[72].nAcrossZ), -32768, 16) << "the back straight";
}

TEST_F(Oval, HoldSpeedOnlyOnSectionZeroAndFasterDriversWhenMirroredOrCheating) {
    // Either a kind of 1 or abCheat[19] raises the speeds by about 4.5 per cent, kept as whole
    // numbers: 200 becomes 209 and 120 becomes 125. Each also brings its own grip, 8847 or 13107,
    // but abCheat[4] takes the grip to 0 in both rows where it joins them, and the speeds stay
    // raised.
    struct Case {
        int32_t champKind, noGrip, fastDrivers;
        int32_t grip;
        int32_t straight, bend; // from 200 and 120; section 0 keeps its speed
    } cases[] = {
        {0, 0, 0, 0x1234, 200, 120}, {1, 0, 0, 8847, 209, 125}, {0, 0, 1, 13107, 209, 125},
        {1, 1, 0, 0, 209, 125},      {0, 1, 1, 0, 209, 125},
    };
    for (const Case& c : cases) {
        // Each section asks for Hold Speed, so the checks show preparation clearing it everywhere
        // but on section 0. The line is encoded and read anew for each case because PrepareAiLine
        // rewrites the bound speeds: otherwise the second raised case would start from 209.
        oval.hold.assign(oval.hold.size(), 1);
        line = EncodeAiLineData(oval.sections, oval.barriers, oval.hold);
        ASSERT_EQ(ReadAiLineData(line.data(), line.size()), nullptr);
        gpGameInfo->nChampKind = c.champKind;
        gpGameInfo->abCheat[4] = c.noGrip;
        gpGameInfo->abCheat[19] = c.fastDrivers;
        // Set again for each case, since the one before may have replaced the grip.
        SetAiGrip(0x1234);
        PrepareAiLine();
        EXPECT_EQ(gAiBin.grip, c.grip) << c.champKind << c.noGrip << c.fastDrivers;
        EXPECT_EQ(gBoundLines.holdSpeed[0], 1);
        for (int32_t i = 1; i < n(); ++i) EXPECT_EQ(gBoundLines.holdSpeed[i], 0) << i;
        EXPECT_EQ(gBoundLines.aiLine[0].nBestSpeed, 200);
        EXPECT_EQ(gBoundLines.aiLine[1].nBestSpeed, c.straight);
        EXPECT_EQ(gBoundLines.aiLine[1].nOverSpeed, c.straight);
        // A quarter of the lap, section 36 of 144, falls in the bend, where the oval was built
        // with the speed 120.
        EXPECT_EQ(gBoundLines.aiLine[n() / 4].nBestSpeed, c.bend) << "the first bend";
    }
}

TEST_F(Oval, SectionGeometry) {
    const int32_t last = n() - 1;
    // Near means fewer than count sections apart, so from 10 with a count of 6 both 5 and 15 are
    // near while 4 and 16 are not. Counting back past section 0 takes in one more: from 2, section
    // n() - 4 is 6 back and near, n() - 5 is not. Forward over the lap's end the plain rule holds:
    // from n() - 2, 3 is near and 4 is not.
    struct Range {
        int32_t a, b, count, near;
    } ranges[] = {
        {2, n() - 3, 6, 1}, {2, n() - 4, 6, 1}, {2, n() - 5, 6, 0},       {n() - 2, 4, 6, 0},
        {n() - 2, 3, 6, 1}, {10, 16, 6, 0},     {10, 15, 6, 1},           {10, 4, 6, 0},
        {10, 5, 6, 1},      {2, 5, 6, 1},       {n() - 2, n() - 5, 6, 1},
    };
    for (const Range& r : ranges) EXPECT_EQ(InSectionRange(r.a, r.b, r.count), r.near) << r.a << " " << r.b;
    EXPECT_EQ(NextSection(last), 0);
    EXPECT_EQ(NextSection(5), 6);
    EXPECT_EQ(PreviousSection(0), last);
    EXPECT_EQ(PreviousSection(5), 4);

    int32_t p[3];
    // 0 gives the right point exactly, as nothing is added to it; 255 stops short of the left
    // point, since a full 256 steps would be needed.
    PointOnSection(7, 0, p);
    EXPECT_EQ(std::memcmp(p, gBoundLines.aiLine[7].vRightPoint, 12), 0);
    PointOnSection(7, 255, p);
    for (int k = 0; k < 3; ++k) {
        // One floored step short of the left point.
        const int32_t step =
            (gBoundLines.aiLine[7].vLeftPoint[k] - gBoundLines.aiLine[7].vRightPoint[k]) >> 8;
        // What is left after 256 floored steps, the remainder of the width divided by 256. For a
        // width of 1000 the step is 3, the point lies at 765, and 1000 - 765 - 3 = 232. Flooring
        // keeps it from 0 to 255 for negative widths too: -1000 gives a step of -4 and a remainder
        // of 24.
        const int32_t shortBy = gBoundLines.aiLine[7].vLeftPoint[k] - p[k] - step;
        EXPECT_GE(shortBy, 0) << k;
        EXPECT_LT(shortBy, 256) << k;
    }

    // Section 0 is the start line at x = 0, travel along +x; the pit entry line is at x = -35.
    struct Side {
        double x, z;
        int32_t line, index, side;
    } sides[] = {{-5, -125, 0, 0, 1},  {0, -125, 0, 0, 2},   {5, -120, 0, 0, 2},
                 {-40, -400, 2, 0, 1}, {-30, -380, 2, 0, 2}, {-35, -400, 2, 0, 2}};
    for (const Side& s : sides) {
        const int32_t at[3] = {int32_t(s.x * One), 0, int32_t(s.z * One)};
        EXPECT_EQ(SideOfSection(at, s.index, s.line), s.side) << s.x << "," << s.z;
    }

    const int32_t c[3] = {0, 0, 0}, here[3] = {10 * One, 0, 0};
    // With here at x = 10 and c at the origin, flag 0 judges along the direction from c to here: x
    // = 5 is on c's side and gives 1, x = 15 is beyond and gives 0, and here itself gives 1. Flag
    // 1 judges across that direction: z = 5 gives 0 and z = -5 gives 1.
    struct LineCase {
        double bx, bz;
        int32_t perpendicular, side;
    } lines[] = {{5, 3, 0, 1}, {15, 3, 0, 0}, {10, 0, 0, 1}, {12, 5, 1, 0}, {12, -5, 1, 1}};
    for (const LineCase& l : lines) {
        const int32_t b[3] = {int32_t(l.bx * One), 0, int32_t(l.bz * One)};
        EXPECT_EQ(SideOfLine(here, b, c, l.perpendicular), l.side)
            << l.bx << "," << l.bz << " " << l.perpendicular;
    }
    // The 16-bit value is signed except for 0x8000, which reads as +32768 so that a full positive
    // unit can be stored. The price is that the most negative value is -32767.
    EXPECT_EQ(AcrossValue(0x8000), 32768);
    EXPECT_EQ(AcrossValue(0x7FFF), 32767);
    EXPECT_EQ(AcrossValue(0x8001), -32767);
}

// The wall list of a small line: kinds and joins as the rows give them.
TEST(AiLineRings, BoundaryAndGuideRunsCloseIntoRings) {
    BuildTrigTables();
    // The fewest sections the reader accepts; the walls are what is tested, so the line itself
    // only has to be valid.
    std::vector<CircuitSection> sections(kMinSections);
    for (int32_t i = 0; i < kMinSections; ++i) sections[size_t(i)].best = {i * One, 0, 0};
    auto P = [](int32_t x) { return Point3{x * One, 0, 5 * One}; };
    // Kinds 2 and 3 chain together, in any mix, as long as each segment starts where the one
    // before it ends; kinds 0 and 1 end the run and belong to no ring. The last segment of a run
    // points back to its first, so a run of one points to itself.
    struct Case {
        std::vector<CircuitBarrier> walls;
        std::vector<int32_t> next; // -1 for no ring
        const char* what;
    } cases[] = {
        {{{P(0), P(10), 2}, {P(10), P(20), 3}, {P(20), P(30), 2}}, {1, 2, 0}, "a run ending the list"},
        {{{P(0), P(10), 2}, {P(10), P(20), 2}, {P(20), P(30), 0}, {P(30), P(40), 2}},
         {1, 0, -1, 3},
         "broken by a soft wall; a lone last one rings itself"},
        {{{P(0), P(10), 3}, {P(11), P(20), 3}, {P(20), P(30), 3}, {P(30), P(40), 1}},
         {0, 2, 1, -1},
         "a start that differs opens a new ring"},
        {{{P(0), P(10), 1}, {P(10), P(20), 0}}, {-1, -1}, "walls never ring"},
        {{{P(0), P(10), 2}, {P(10), P(20), 1}, {P(20), P(30), 3}, {P(30), P(40), 3}},
         {0, -1, 3, 2},
         "two rings"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> item = EncodeAiLineData(sections, c.walls, {});
        ASSERT_EQ(ReadAiLineData(item.data(), item.size()), nullptr) << c.what;
        ASSERT_EQ(gBoundLines.barrierCount, int32_t(c.walls.size()));
        for (size_t k = 0; k < c.next.size(); ++k) {
            const BarrierSegment* next = NextInChain(&gBoundLines.barriers[k]);
            // The link is a pointer into the barrier array, so the subtraction gives the index of
            // the next segment; null becomes -1.
            EXPECT_EQ(next ? int32_t(next - gBoundLines.barriers) : -1, c.next[k])
                << c.what << ", segment " << k;
        }
    }
}

// The offsets below follow the item's layout: a 4-byte section count, 64 bytes a section, a 4-byte
// barrier count, 88 bytes a barrier with its kind at byte 85, then one Hold Speed byte a section.
// With 40 sections and 3 barriers that is 4 + 2560 + 4 + 264 + 40 = 2872 bytes.
TEST(AiLineRefused, EveryBadCountOrKindIsFatal) {
    std::vector<CircuitSection> sections(40);
    const std::vector<CircuitBarrier> walls(3);
    auto item = [&](size_t count) {
        std::vector<CircuitSection> s(sections.begin(), sections.begin() + std::ptrdiff_t(count));
        return EncodeAiLineData(s, walls, {});
    };
    using Spoil = std::function<std::vector<uint8_t>()>;
    struct Case {
        Spoil bytes;
        const char* fault;
    } cases[] = {
        {[&] { return std::vector<uint8_t>(3); }, "no section count"},
        {[&] { return item(32); }, "32 sections (33 to 256 allowed)"},
        {[&] {
             auto b = item(40);
             // Low byte first, 1 and 1 make 0x0101 = 257, one over the limit.
             b[0] = 1, b[1] = 1;
             return b;
         },
         "257 sections"},
        {[&] {
             auto b = item(40);
             // The top bit makes the 32-bit count negative. The low half still reads 40, so this
             // fails only because the whole word is checked.
             b[3] = 0x80;
             return b;
         },
         "sections (33 to 256"},
        {[&] {
             auto b = item(40);
             // The sections are all there, but the cut falls in the middle of the barrier count,
             // which is checked together with them.
             b.resize(4 + 64 * 40 + 2);
             return b;
         },
         "40 sections run past the item"},
        {[&] {
             auto b = item(40);
             b[4 + 64 * 40 + 3] = 0xFF;
             return b;
         },
         "barriers (0 to 4096 allowed)"},
        {[&] {
             auto b = item(40);
             // The count was 3, and 0x10 in its second byte makes it 0x1003 = 4099.
             b[4 + 64 * 40 + 1] = 0x10;
             return b;
         },
         "4099 barriers (0 to 4096"},
        {[&] {
             auto b = item(40);
             // A fourth barrier would need 4 * 88 + 40 = 392 bytes after the count, where the item
             // has 304.
             b[4 + 64 * 40] = 4;
             return b;
         },
         "4 barriers and 40 Hold Speed bytes run past"},
        {[&] {
             auto b = item(40);
             b.pop_back();
             return b;
         },
         "Hold Speed bytes run past the item"},
        {[&] {
             auto b = item(40);
             // Kind 4 is the first past the known 0 to 3, placed in the second barrier so that the
             // message has to name the right index.
             b[8 + 64 * 40 + 88 + 85] = 4;
             return b;
         },
         "barrier 1 has kind 4"},
        {[&] {
             auto b = item(40);
             // The kind is a signed byte, so 0xFF reads as -1 and must be caught by the lower
             // bound.
             b[8 + 64 * 40 + 2 * 88 + 85] = 0xFF;
             return b;
         },
         "barrier 2 has kind -1"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> exact = c.bytes();
        const char* fault = ReadAiLineData(exact.data(), exact.size());
        ASSERT_NE(fault, nullptr) << c.fault;
        EXPECT_NE(std::string(fault).find(c.fault), std::string::npos) << fault;
        // The reader only reports a fault, while the binder ends the program on it. EXPECT_EXIT
        // runs the binder in a child process, so the remaining cases still run.
        EXPECT_EXIT(BindAiLineData(exact.data(), exact.size()), testing::ExitedWithCode(1),
                    "\\[Run-Time Error!\\] AI line data: ");
    }
}

TEST(PitLineRefused, CountsOutsideFourToTwoFiftySixOrPastTheItem) {
    // Encodes count points and then overwrites the count word with stored, so that the two can
    // disagree: item(4, 5) claims 324 bytes but holds 260.
    auto item = [](int32_t count, int32_t stored) {
        std::vector<uint8_t> b = EncodePitLine(std::vector<CircuitSection>(size_t(count)));
        std::memcpy(b.data(), &stored, 4);
        return b;
    };
    struct Case {
        std::vector<uint8_t> bytes;
        const char* fault;
    } cases[] = {
        {{1, 0}, "no point count"},     {item(3, 3), "3 points (4 to 256 allowed)"},
        {item(4, 257), "257 points"},   {item(4, 5), "5 points run past the item of 260 bytes"},
        {item(4, 0x10000), "0 points"},
    };
    for (const Case& c : cases) {
        const char* fault = ReadPitLine(c.bytes.data(), c.bytes.size());
        ASSERT_NE(fault, nullptr) << c.fault;
        EXPECT_NE(std::string(fault).find(c.fault), std::string::npos) << fault;
        EXPECT_EXIT(BindPitLine(c.bytes.data(), c.bytes.size()), testing::ExitedWithCode(1),
                    "\\[Run-Time Error!\\] Pit line: ");
    }
    // Only the low 16 bits count.
    const std::vector<uint8_t> high = item(4, 0x50004);
    // The low half of 0x50004 is 4, which matches the four points stored. The same rule turns
    // 0x10000 into 0 points in the table above.
    ASSERT_EQ(ReadPitLine(high.data(), high.size()), nullptr);
    EXPECT_EQ(gBoundLines.pitLineCount, 4);
}

// The pit line's layout is the editor's: a 32-bit count word, then 64-byte points from offset 4 (not
// a 16-bit count with points from offset 2). The item is laid out by hand, byte by byte.
TEST(PitLineLayout, ACountWordThenPointsFromOffsetFour) {
    std::vector<uint8_t> b(4 + 64 * 4, 0);
    b[0] = 4;
    // Writes a 32-bit value at a byte offset; memcpy is used because the byte buffer is not an
    // array of int32_t.
    auto put = [&](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    put(4, 0x12345);          // point 0: Left Point x
    put(4 + 12, 0x23456);     // Best Point x
    put(4 + 64 + 20, -77);    // point 1: Best Point z
    put(4 + 3 * 64 + 36, 99); // point 3: Right Point x
    ASSERT_EQ(ReadPitLine(b.data(), b.size()), nullptr);
    EXPECT_EQ(gBoundLines.pitLineCount, 4);
    EXPECT_EQ(gBoundLines.pitLine[0].vLeftPoint[0], 0x12345);
    EXPECT_EQ(gBoundLines.pitLine[0].vBestPoint[0], 0x23456);
    EXPECT_EQ(gBoundLines.pitLine[1].vBestPoint[2], -77);
    EXPECT_EQ(gBoundLines.pitLine[3].vRightPoint[0], 99);
    // The sample disc's writer lays its count out the same way.
    std::vector<uint8_t> again = EncodePitLine(std::vector<CircuitSection>(4));
    EXPECT_EQ(again.size(), b.size());
    EXPECT_EQ(again[0], 4);
    // Or-ing the three upper bytes is zero only if each of them is, so the count fills a whole
    // 32-bit word with its low byte first.
    EXPECT_EQ(again[1] | again[2] | again[3], 0);
}

} // namespace

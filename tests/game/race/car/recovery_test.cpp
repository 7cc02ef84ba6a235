// Boundary capture and the recovery tick, on rings the circuit writer builds and the AI-line item
// binds. The corral is the sample circuit's shape on the axes: a boundary along z = 0 from x -10 to
// 10 with the road at z > 0, and guides from its ends out to z = -30, their free sides inward.
#include "game/race/car/recovery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <vector>

#include "game/engine/maths/fixed.h"
#include "game/race/track/ailine.h"
#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/state/carvector.h"
#include "game/race/state/racestate.h"
#include "game/race/state/testing.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tools/makedisc/circuitwriter.h"

namespace {

constexpr int32_t One = 0x10000;
constexpr int32_t Push = 1966; // 0.03

int32_t U(double units) {
    return int32_t(units * One);
}
Point3 P(double x, double z) {
    return {U(x), 0, U(z)};
}

struct Ring {
    std::vector<Point3> points;
    std::vector<int8_t> kinds;
};
const Ring kCorral = {{P(-10, -30), P(-10, 0), P(10, 0), P(10, -30)},
                      {BARRIER_KIND_GUIDE, BARRIER_KIND_BOUNDARY, BARRIER_KIND_GUIDE}};
// A straight boundary that turns up at x = 0 toward +z: the road lies above z = 0 and above z = x.
const Ring kBent = {{P(-20, 0), P(0, 0), P(20, 20)}, {BARRIER_KIND_BOUNDARY, BARRIER_KIND_BOUNDARY}};
// A slope up to (-20, 0), then two boundaries in line along z = 0 that meet at x = 0.
const Ring kTie = {{P(-40, -20), P(-20, 0), P(0, 0), P(20, 0)},
                   {BARRIER_KIND_BOUNDARY, BARRIER_KIND_BOUNDARY, BARRIER_KIND_BOUNDARY}};
const Ring kLoneGuide = {{P(-10, 0), P(10, 0)}, {BARRIER_KIND_GUIDE}};
// The corral with its left guide slanted: from (-25, -30) up to the boundary's end at (-10, 0).
const Ring kSlant = {{P(-25, -30), P(-10, 0), P(10, 0), P(10, -30)},
                     {BARRIER_KIND_GUIDE, BARRIER_KIND_BOUNDARY, BARRIER_KIND_GUIDE}};

struct Recovery : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        ResetWallContactState();
    }
    void TearDown() override {
        ResetWallContactState();
        SetRaceData(RaceData{});
    }
    // Binds a hard wall first, so that the ring's members are not the list's first entries.
    void Bind(const Ring& ring) {
        std::vector<CircuitSection> sections(kMinSections);
        for (int32_t i = 0; i < kMinSections; ++i) sections[size_t(i)].best = {i * One, 0, 100 * One};
        std::vector<CircuitBarrier> walls = {{P(-50, 50), P(50, 50), BARRIER_KIND_HARD}};
        AppendBarrierRing(walls, ring.points, ring.kinds);
        const std::vector<uint8_t> item = EncodeAiLineData(sections, walls, {});
        ASSERT_EQ(ReadAiLineData(item.data(), item.size()), nullptr);
        ASSERT_EQ(gBoundLines.barrierCount, int32_t(ring.kinds.size()) + 1);
    }
    static const BarrierSegment* Member(int32_t k) { return k < 0 ? nullptr : &gBoundLines.barriers[k + 1]; }
    // Type 0 (4.69 long, 1.85 wide, 1.26 high) at (x, 0, z), its nose along (fx, 0, fz).
    void Place(double x, double z, double fx, double fz) {
        const int32_t at[3] = {U(x), 0, U(z)};
        SetUpCarPhysics(&body, &drivetrain, nullptr, nullptr, nullptr, nullptr, nullptr, 0, at, 3);
        body.nCarIndex = 3;
        const int32_t f[3] = {U(fx), 0, U(fz)};
        NormaliseFixed(body.vForward, f);
        VecSet(body.vUp, 0, One, 0);
        VecCross(body.vSide, body.vForward, body.vUp);
        VecCopy(&body.Matrix[0], body.vForward);
        VecCopy(&body.Matrix[4], body.vUp);
        VecCopy(&body.Matrix[8], body.vSide);
        VecCopy(body.vPrevPosition, body.vPosition);
        UpdateCarCorners(&body);
    }
    const WallContactState& Row() { return gWallContactState[3]; }
    // Captured on member k with its push, the drift the velocity.
    void Stick(int32_t k) {
        WallContactState row = Row();
        row.bStuck = 1;
        row.Chain = Member(k);
        if (row.Chain) {
            OrientedNormal(row.Chain, row.Push);
            VecScale(row.Push, row.Push, Push);
        }
        VecCopy(row.Drift, body.vVelocity);
        SetWallContactRow(3, row);
    }
    CarBody body{};
    CarDrivetrain drivetrain{};
};

// The velocity after one recovery tick through the slanted guide, worked by hand: normal (58607, 0,
// -29304), velocity (-19660, 0, -26214), n . v = -5861; adding the negated product instead would give
// (-11799, 0, -21628).
constexpr int32_t kSlantVelocity[3] = {-11798, 0, -21627};

void ExpectNear(const int32_t* v, double x, double y, double z, int32_t within, const char* what) {
    EXPECT_LE(std::abs(v[0] - U(x)), within) << what << " x " << v[0];
    EXPECT_LE(std::abs(v[1] - U(y)), within) << what << " y " << v[1];
    EXPECT_LE(std::abs(v[2] - U(z)), within) << what << " z " << v[2];
}

TEST_F(Recovery, CaptureAndRecoveryTicksOverWriterBuiltRings) {
    struct Case {
        const char* what;
        const Ring& ring;
        double x, z, fx, fz, vx, vz;
        int8_t gear;
        // Capture: the member tested and where the car stood a tick ago. Else the member the car is
        // stuck on (-1 for none) and the recovery ticks.
        int32_t capture, member;
        double prevX, prevZ;
        int32_t ticks;
        std::function<void(Recovery&)> more; // state beyond the placement and the stick
        std::function<void(Recovery&, const CarBody& before)> expect;
    } cases[] = {
        {"through the boundary in one tick: captured with the oriented normal's push and the velocity as "
         "drift",
         kCorral, 0, -3, 0, -1, 0, -0.5, 1, 1, 1, 0, 2, 0, nullptr,
         [](Recovery& t, const CarBody&) {
             const WallContactState& row = t.Row();
             EXPECT_EQ(row.bStuck, 1);
             EXPECT_EQ(row.bSliding, 0);
             EXPECT_EQ(row.Chain, Member(1));
             EXPECT_EQ(row.Push[0], 0);
             EXPECT_EQ(row.Push[1], 0);
             EXPECT_EQ(row.Push[2], Push);
             EXPECT_EQ(std::memcmp(row.Drift, t.body.vVelocity, sizeof row.Drift), 0);
         }},
        {"straddling the boundary as it runs in: captured", kCorral, 0, -0.5, 0, -1, 0, -0.5, 1, 1, 1, 0, 1,
         0, nullptr, [](Recovery& t, const CarBody&) { EXPECT_EQ(t.Row().bStuck, 1); }},
        {"already behind and running away from it: not captured", kCorral, 0, -4, 0, -1, 0, -0.5, 1, 1, 1, 0,
         -3.5, 0, nullptr, [](Recovery& t, const CarBody&) { EXPECT_EQ(t.Row().bStuck, 0); }},
        {"faster than 1.0: slowed to 1.0, then pushed", kCorral, 0, -10, 0, -1, 0, -2, 1, 0, 1, 0, 0, 1,
         nullptr,
         [](Recovery& t, const CarBody&) {
             ExpectNear(t.body.vVelocity, 0, 0, -1 + 0.03, 64, "velocity");
             EXPECT_EQ(t.Row().Drift[2], U(-2) + Push);
             EXPECT_EQ(t.Row().bStuck, 1);
         }},
        {"every tick: slowed again after the next tick's speed-up", kCorral, 0, -10, 0, -1, 0, 1.5, 1, 0, 1,
         0, 0, 1,
         [](Recovery& t) {
             // Between the two ticks the car speeds up sideways; the second tick slows it again.
             FreeStuckCar();
             VecSet(t.body.vVelocity, U(3), 0, 0);
         },
         [](Recovery& t, const CarBody&) {
             ExpectNear(t.body.vVelocity, 1, 0, 0.03, 64, "velocity");
             EXPECT_EQ(t.Row().Drift[2], U(1.5) + 2 * Push);
         }},
        {"forward gear turns the nose toward the drift by 0.1", kCorral, 0, -10, 1, 0, 0, -1, 1, 0, 1, 0, 0,
         1, nullptr,
         [](Recovery& t, const CarBody&) {
             // goal (0, 0, -1): normalise(1 - 0.1 / sqrt 2, 0, -0.1 / sqrt 2)
             ExpectNear(t.body.vForward, 0.99711, 0, -0.07587, 80, "forward");
             ExpectNear(t.body.vUp, 0, 1, 0, 0, "up");
             ExpectNear(t.body.vSide, 0.07587, 0, 0.99711, 80, "side");
             EXPECT_EQ(std::memcmp(&t.body.Matrix[0], t.body.vForward, 12), 0);
             EXPECT_EQ(std::memcmp(&t.body.Matrix[4], t.body.vUp, 12), 0);
             EXPECT_EQ(std::memcmp(&t.body.Matrix[8], t.body.vSide, 12), 0);
         }},
        {"reverse gear turns the tail toward the drift", kCorral, 0, -10, 1, 0, 0, -1, kGearReverse, 0, 1, 0,
         0, 1, nullptr,
         [](Recovery& t, const CarBody&) {
             ExpectNear(t.body.vForward, 0.99711, 0, 0.07587, 80, "forward");
             EXPECT_EQ(std::memcmp(&t.body.Matrix[0], t.body.vForward, 12), 0);
         }},
        {"a heading within 0.1 of the goal takes it", kCorral, 0, -10, 0.03, -1, 0, -1, 1, 0, 1, 0, 0, 1,
         nullptr, [](Recovery& t, const CarBody&) { ExpectNear(t.body.vForward, 0, 0, -1, 16, "forward"); }},
        {"a drift without horizontal length leaves the heading", kCorral, 0, -10, 1, 0, 0, -0.03, 1, 0, 1, 0,
         0, 1,
         [](Recovery& t) {
             WallContactState row = t.Row();
             VecSet(row.Drift, 0, 0, -Push);
             SetWallContactRow(3, row);
         },
         [](Recovery& t, const CarBody& before) {
             EXPECT_EQ(std::memcmp(t.body.Matrix, before.Matrix, sizeof before.Matrix), 0);
             EXPECT_EQ(t.Row().Drift[2], 0);
         }},
        {"through a guide: put back on it by the deepest point, the speed across turned along it", kCorral,
         -10.5, -10, 0, -1, -0.5, -0.3, 1, 0, 1, 0, 0, 1, nullptr,
         [](Recovery& t, const CarBody& before) {
             // The points on the -x side lie 0.925 beyond x = -10; the car moves back by that.
             const int32_t back = U(-10) - before.avCorner[1][0];
             EXPECT_EQ(t.body.vPosition[0], before.vPosition[0] + back);
             EXPECT_EQ(t.body.vPosition[2], before.vPosition[2]);
             EXPECT_EQ(t.body.avCorner[1][0], U(-10));
             EXPECT_EQ(t.body.vVelocity[0], 0);
             EXPECT_EQ(t.body.vVelocity[2], U(-0.3) + U(0.5) + Push); // along the guide: kept, + 0.5, + push
             const WallContactState& row = t.Row();
             EXPECT_EQ(row.bSliding, 1);
             EXPECT_EQ(row.SlideSegment, Member(0));
             EXPECT_EQ(row.Slide[0], 0);
             EXPECT_EQ(row.Slide[2], Push);
         }},
        {"through a slanted guide: the speed across it is taken off as a rounded product", kSlant, -13, -10,
         0, -1, -0.3, -0.4, 1, 0, 1, 0, 0, 1, nullptr,
         [](Recovery& t, const CarBody& before) {
             const BarrierSegment* guide = Member(0);
             ASSERT_EQ(guide->nLineType, LINE_SLOPED);
             const WallContactState& row = t.Row();
             ASSERT_EQ(row.bSliding, 1);
             ASSERT_EQ(row.SlideSegment, guide);
             // v - n (n . v), each product rounded down; then |n . v| along the guide and the push.
             const int32_t* n = guide->vNormal;
             const int32_t* v = before.vVelocity;
             const int32_t vn = MulFixed(n[0], v[0]) + MulFixed(n[1], v[1]) + MulFixed(n[2], v[2]);
             int32_t along[3] = {-n[2], 0, n[0]};
             if (int64_t{row.Push[0]} * along[0] + int64_t{row.Push[2]} * along[2] < 0)
                 along[0] = -along[0], along[2] = -along[2];
             for (int i = 0; i < 3; ++i) {
                 const int32_t kept = v[i] - MulFixed(n[i], vn) + MulFixed(along[i], std::abs(vn));
                 EXPECT_EQ(t.body.vVelocity[i], kept + row.Push[i]) << i;
             }
             EXPECT_EQ(t.body.vVelocity[0], kSlantVelocity[0]);
             EXPECT_EQ(t.body.vVelocity[1], kSlantVelocity[1]);
             EXPECT_EQ(t.body.vVelocity[2], kSlantVelocity[2]);
         }},
        {"still on the same guide: 0.03 more along it, not the speed across again", kCorral, -10.5, -10, 0,
         -1, -0.5, -0.3, 1, 0, 1, 0, 0, 1,
         [](Recovery& t) {
             WallContactState row = t.Row();
             row.bSliding = 1, row.SlideSegment = Member(0);
             VecSet(row.Slide, 0, 0, Push);
             SetWallContactRow(3, row);
         },
         [](Recovery& t, const CarBody&) {
             EXPECT_EQ(t.body.vVelocity[0], 0);
             EXPECT_EQ(t.body.vVelocity[2], U(-0.3) + Push + Push);
             EXPECT_EQ(t.Row().Drift[2], U(-0.3) + Push + Push);
         }},
        {"every body point on the boundary's free side: let go, nothing else changes", kCorral, 0, 3, 0, -1,
         0, -0.5, 1, 0, 1, 0, 0, 1, nullptr,
         [](Recovery& t, const CarBody& before) {
             EXPECT_EQ(t.Row().bStuck, 0);
             EXPECT_EQ(std::memcmp(t.body.vVelocity, before.vVelocity, 12), 0);
             EXPECT_EQ(std::memcmp(t.body.Matrix, before.Matrix, sizeof before.Matrix), 0);
         }},
        {"one point on the line: still held", kCorral, 0, 2.3429, 0, -1, 0, 0, 1, 0, 1, 0, 0, 1,
         [](Recovery& t) {
             // Put the front points exactly on z = 0.
             const int32_t by = -t.body.avCorner[0][2];
             for (auto& c : t.body.avCorner) c[2] += by;
             t.body.vPosition[2] += by;
         },
         [](Recovery& t, const CarBody&) {
             EXPECT_EQ(t.Row().bStuck, 1);
             EXPECT_EQ(t.body.vVelocity[2], Push);
         }},
        {"the nearest boundary the car projects inside takes over, with its push", kBent, 5, -3, 0, -1, 0, 0,
         1, 0, 0, 0, 0, 1, nullptr,
         [](Recovery& t, const CarBody&) {
             const WallContactState& row = t.Row();
             EXPECT_EQ(row.Chain, Member(1));
             ExpectNear(row.Push, -0.03 / std::sqrt(2.0), 0, 0.03 / std::sqrt(2.0), 8, "push");
             EXPECT_EQ(std::memcmp(t.body.vVelocity, row.Push, 12), 0);
         }},
        {"two boundaries as near, the car on the line of both: the first in ring order wins", kTie, 0, -3, 0,
         -1, 0, 0, 1, 0, 0, 0, 0, 1, nullptr,
         [](Recovery& t, const CarBody&) { EXPECT_EQ(t.Row().Chain, Member(1)); }},
        {"a ring without a boundary: let go on the next tick", kLoneGuide, 0, -5, 0, -1, 0, -1, 1, 0, 0, 0, 0,
         1, nullptr,
         [](Recovery& t, const CarBody& before) {
             EXPECT_EQ(t.Row().bStuck, 0);
             EXPECT_EQ(std::memcmp(t.body.vVelocity, before.vVelocity, 12), 0);
         }},
        {"no chain: let go on the next tick", kCorral, 0, -5, 0, -1, 0, -1, 1, 0, -1, 0, 0, 1, nullptr,
         [](Recovery& t, const CarBody&) { EXPECT_EQ(t.Row().bStuck, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetWallContactState();
        Bind(c.ring);
        Place(c.x, c.z, c.fx, c.fz);
        VecSet(body.vVelocity, U(c.vx), 0, U(c.vz));
        drivetrain.Gear = c.gear;
        if (c.capture) {
            const int32_t prev[3] = {U(c.prevX), 0, U(c.prevZ)};
            VecCopy(body.vPrevPosition, prev);
        } else {
            Stick(c.member);
        }
        if (c.more) c.more(*this);
        const CarBody before = body;
        if (c.capture) {
            const int32_t captured = CaptureBehindBoundary(Member(c.member));
            EXPECT_EQ(captured, gWallContactState[3].bStuck);
        } else {
            for (int32_t k = 0; k < c.ticks; ++k) FreeStuckCar();
        }
        c.expect(*this, before);
    }
}

TEST_F(Recovery, TheFootOfAPointOnEachLineType) {
    Bind({{P(-4, 1), P(6, 1.5), P(6.5, 11), P(16.5, 21)},
          {BARRIER_KIND_BOUNDARY, BARRIER_KIND_BOUNDARY, BARRIER_KIND_BOUNDARY}});
    ASSERT_EQ(Member(0)->nLineType, LINE_CONSTANT_Z);
    ASSERT_EQ(Member(1)->nLineType, LINE_CONSTANT_X);
    ASSERT_EQ(Member(2)->nLineType, LINE_SLOPED);
    const int32_t q[3] = {U(3), U(2), U(-7)};
    int32_t foot[3];
    FootOnBarrierLine(Member(0), q, foot);
    ExpectNear(foot, 3, 2, 1, 0, "constant z: the stored z");
    FootOnBarrierLine(Member(1), q, foot);
    ExpectNear(foot, 6, 2, -7, 0, "constant x");
    // z = x + 4.5; the foot of (3, -7) is (-4.25, 0.25).
    FootOnBarrierLine(Member(2), q, foot);
    ExpectNear(foot, -4.25, 2, 0.25, 4, "sloped");
    BarrierSegment unknown = *Member(0);
    unknown.nLineType = 0;
    FootOnBarrierLine(&unknown, q, foot);
    ExpectNear(foot, 0, 0, 0, 0, "no line type");
}

TEST_F(Recovery, ClearingTheStuckFlagsTouchesOnlyTheRaceCarsFlags) {
    for (int32_t car = 0; car < kWallContactRows; ++car) {
        WallContactState row{};
        row.bStuck = 1, row.bSliding = 1;
        row.Push[2] = Push;
        SetWallContactRow(car, row);
    }
    SetRaceCars(0);
    ClearWallStuckFlags();
    for (const WallContactState& row : gWallContactState) EXPECT_EQ(row.bStuck, 1);
    SetRaceCars(3);
    ClearWallStuckFlags();
    for (int32_t car = 0; car < kWallContactRows; ++car) {
        EXPECT_EQ(gWallContactState[car].bStuck, car >= 3) << car;
        EXPECT_EQ(gWallContactState[car].bSliding, 1) << car;
        EXPECT_EQ(gWallContactState[car].Push[2], Push) << car;
    }
}

// A race on the sample circuit: the player's car, let roll off the first bend's racing line at the
// run-off gap, goes through it and is caught by the boundary behind; it is pushed back and turned
// round, let go inside the boundary's line, and rolls on through the gap onto the road. While it is
// held it takes no wall test, so no wall sound and no event.
struct RecoveryRace : RaceHarness {};

TEST_F(RecoveryRace, ACarThroughTheGapIsCapturedLedBackAndLetGoOntoTheRoad) {
    ConfigureMachine(320, 240); // no pixel is looked at: a quarter of them to draw
    Start();
    ASSERT_TRUE(RunUntilPhase(RACE_ON, 4000));
    const BarrierSegment* boundary = nullptr;
    for (int32_t k = 0; k < gBoundLines.barrierCount && !boundary; ++k)
        if (gBoundLines.barriers[k].nKind == BARRIER_BOUNDARY) boundary = &gBoundLines.barriers[k];
    ASSERT_NE(boundary, nullptr);
    int32_t in[3];
    OrientedNormal(boundary, in);
    const double ix = in[0] / double(One), iz = in[2] / double(One);
    const double mx = (boundary->vStart[0] + boundary->vEnd[0]) / 2.0 / One;
    const double mz = (boundary->vStart[2] + boundary->vEnd[2]) / 2.0 / One;
    // How far a point lies inside the boundary's line, toward the road.
    auto inside = [&](const int32_t* p) {
        return (p[0] / double(One) - mx) * ix + (p[2] / double(One) - mz) * iz;
    };

    const int32_t car = gRace.playerCar[0];
    ASSERT_EQ(car, 0);
    CarBody& b = gCarBody[car];
    // Out through the gap's middle at 25 degrees to the boundary's normal, from 13 units before it.
    const double turn = 25 * 3.14159265358979 / 180;
    const double dx = -ix * std::cos(turn) + iz * std::sin(turn),
                 dz = -iz * std::cos(turn) - ix * std::sin(turn);
    const int16_t heading = int16_t(std::lround(std::atan2(-dz, dx) * 2048 / 3.14159265358979));
    PlaceCarOnTrack(b.pRootNode, &b, &gCarDrivetrain[car], U(0.6), heading, U(mx - 13 * dx), U(mz - 13 * dz));
    ASSERT_LT(VecDot(b.vForward, in), -U(0.9)) << "facing the gap";

    int32_t captured = -1, released = -1, heldFrames = 0;
    double deepest = 0;
    for (int32_t f = 0; f < 400 && released < 0; ++f) {
        const int32_t scrapes = recorder.Count("FindFreeScrapeChannel") + Calls("UpdateScrapeSound");
        Frame();
        const WallContactState& row = gWallContactState[car];
        if (captured < 0 && row.bStuck) {
            captured = f;
            EXPECT_EQ(row.Chain, boundary);
            ExpectNear(row.Push, 0.03 * ix, 0, 0.03 * iz, 2, "push");
        }
        if (captured >= 0 && row.bStuck) {
            ++heldFrames;
            for (const auto& corner : b.avCorner) deepest = std::min(deepest, inside(corner));
            EXPECT_EQ(recorder.Count("FindFreeScrapeChannel") + Calls("UpdateScrapeSound"), scrapes);
            for (int32_t e = 0; e < gCollisionEvents.sparkCount; ++e)
                EXPECT_NE(gCollisionEvents.sparks[e].nCarIndex, car);
            for (int32_t e = 0; e < gCollisionEvents.debrisCount; ++e)
                EXPECT_NE(gCollisionEvents.debris[e].nCarIndex, car);
        }
        if (captured >= 0 && !row.bStuck) released = f;
    }
    ASSERT_GE(captured, 0) << "never captured";
    ASSERT_GE(released, 0) << "never let go";
    EXPECT_GT(heldFrames, 10);
    EXPECT_LT(deepest, -0.5) << "its nose ran on beyond the boundary before it came back";
    for (const auto& corner : b.avCorner) EXPECT_GT(inside(corner), 0) << "let go inside the boundary";
    EXPECT_GT(VecDot(b.vVelocity, in), 0) << "heading back to the road";
    EXPECT_GT(VecDot(b.vForward, in), U(0.5)) << "turned round toward the road";

    // It rolls on through the gap, inside the wall line, and is not caught again.
    Frames(60);
    EXPECT_EQ(gWallContactState[car].bStuck, 0);
    const double radius = std::hypot(b.vPosition[0] / double(One) - 200, b.vPosition[2] / double(One));
    EXPECT_LT(std::fabs(radius - 125), 7.0) << "back on the road, " << radius << " from the bend's centre";
}

} // namespace

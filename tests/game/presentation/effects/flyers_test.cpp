// The fly-pasts' routes and their per-tick steps on records set up as the loaders leave them: the
// straight flyers' repeat and removal, their spin and their chasing lights; the path flyer's
// rectangle, its turn rate and its whole cycle with the model's pitch and bank.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/lines3d.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/effects/flyers.h"
#include "game/presentation/effects/testing.h"

namespace {

constexpr int32_t One = 0x10000;

class Flyers : public testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        saved = *gpGameInfo;
        ResetFlyers();
    }
    void TearDown() override {
        ResetFlyers();
        *gpGameInfo = saved;
    }

    // The list as the loader leaves it on the circuit: one record per flyer node, each node with
    // lights children of its own.
    void LoadStraight(int32_t circuit, int32_t flyers, int32_t lights) {
        gpGameInfo->nTrack = circuit;
        FlyerList list{};
        for (int32_t i = 0; i < flyers; ++i) {
            SceneNode& node = nodes[size_t(i)];
            node = SceneNode{};
            node.nId = kFlyerNodeId;
            SceneNode* last = nullptr;
            for (int32_t k = 0; k < lights; ++k) {
                SceneNode& light = children[size_t(i)][size_t(k)];
                light = SceneNode{};
                light.pParent = &node;
                (last ? last->pNext : node.pChild) = &light;
                last = &light;
            }
            list.aFlyer[size_t(i)].pNode = &node;
        }
        list.nCount = flyers;
        SetFlyers(list);
    }
    // The path flyer as its loader leaves it on the circuit, its model with four lamp children.
    void LoadPath(int32_t circuit) {
        gpGameInfo->nTrack = circuit;
        PathFlyer p{};
        model = SceneNode{};
        for (int32_t k = 0; k < 4; ++k) {
            lamps[size_t(k)] = SceneNode{};
            (k ? lamps[size_t(k - 1)].pNext : model.pChild) = &lamps[size_t(k)];
        }
        p.pModel = &model;
        for (int32_t r = 0; r < 3; ++r) p.aModelMatrix[5 * r] = One;
        p.bActive = 1;
        SetPathFlyer(p);
        SetPathFlyerRoute();
    }

    static void ExpectAt(const int32_t* v, int32_t x, int32_t y, int32_t z, const std::string& what) {
        EXPECT_EQ(v[0], x) << what;
        EXPECT_EQ(v[1], y) << what;
        EXPECT_EQ(v[2], z) << what;
    }
    static std::vector<int32_t> Lit(const FlyerLightSet& set) {
        return {set.abyLit[0], set.abyLit[1], set.abyLit[2], set.abyLit[3]};
    }

    GameInfo saved{};
    std::array<SceneNode, kFlyerSlots> nodes{};
    std::array<std::array<SceneNode, 8>, kFlyerSlots> children{};
    SceneNode model{};
    std::array<SceneNode, 4> lamps{};
};

// Circuit 0's two repeating flyers take their rows from the heading, the reverse of the flight
// along row 1 and row 2 straight down; the first flies 3.0 a tick, reaches its end on tick 671 and
// stands there, and 10 ticks later it is back at its start point, flying again on the next.
TEST_F(Flyers, ARepeatingFlyerIsBackAtItsStartTenTicksAfterItsEnd) {
    LoadStraight(0, 2, 0);
    SetFlyerRoutes();
    const FlyerRecord& f = GetFlyers().aFlyer[0];
    ASSERT_EQ(GetFlyers().nCount, 2);
    EXPECT_EQ(f.nMode, 1);
    EXPECT_EQ(f.nState, 0);
    ExpectAt(f.vVelocity, -195624, 8649, 18480, "velocity");
    ExpectAt(f.vPosition, 1000 * One, 92 * One, -100 * One, "at the start");
    ExpectAt(&f.aMatrix[12], 1000 * One, 92 * One, -100 * One, "position row");
    // (hx, hz) is the unit heading of (-195624, 18480).
    EXPECT_NEAR(f.aMatrix[0], -6163, 2);
    EXPECT_EQ(f.aMatrix[1], 0);
    EXPECT_NEAR(f.aMatrix[2], -65245, 2);
    EXPECT_EQ(f.aMatrix[4], -f.aMatrix[2]);
    EXPECT_EQ(f.aMatrix[6], f.aMatrix[0]);
    ExpectAt(&f.aMatrix[8], 0, -One, 0, "row 2");
    ExpectAt(GetFlyers().aFlyer[1].vVelocity, -9654, 0, 17123, "second velocity");

    UpdateFlyers();
    ExpectAt(f.vPosition, 1000 * One - 195624, 92 * One + 8649, -100 * One + 18480, "one tick on");
    for (int32_t tick = 2; tick < 671; ++tick) UpdateFlyers();
    EXPECT_EQ(f.nState, 0);
    EXPECT_EQ(f.nDistance, 670 * 3 * One);
    UpdateFlyers(); // 2013 is past 2010.93
    EXPECT_EQ(f.nState, 10);
    EXPECT_EQ(f.nDistance, 0);
    ExpectAt(f.vPosition, -1000 * One, 180 * One, 90 * One, "at the end");
    ExpectAt(&f.aMatrix[12], -1000 * One, 180 * One, 90 * One, "position row at the end");
    for (int32_t tick = 1; tick < 10; ++tick) {
        UpdateFlyers();
        EXPECT_EQ(f.nState, 10 - tick) << tick;
        ExpectAt(f.vPosition, -1000 * One, 180 * One, 90 * One, "waiting " + std::to_string(tick));
    }
    UpdateFlyers();
    EXPECT_EQ(f.nState, 0);
    ExpectAt(f.vPosition, 1000 * One, 92 * One, -100 * One, "back at the start");
    ExpectAt(&f.aMatrix[12], 1000 * One, 92 * One, -100 * One, "position row back at the start");
    UpdateFlyers();
    ExpectAt(f.vPosition, 1000 * One - 195624, 92 * One + 8649, -100 * One + 18480, "flying again");
    EXPECT_EQ(GetFlyers().nCount, 2) << "repeating flyers stay";
}

// Circuit 6's three flyers fly once while spinning by their rates (2, -1 and 1 a tick); the first
// to finish leaves the list, and the one that moves down into its place is still flown that tick.
TEST_F(Flyers, AFinishedSpinningFlyerLeavesAndTheNextIsStillFlown) {
    LoadStraight(6, 3, 0);
    SetFlyerRoutes();
    const FlyerList& list = GetFlyers();
    ASSERT_EQ(list.nCount, 3);
    for (int32_t i = 0; i < 3; ++i) {
        const FlyerRecord& f = list.aFlyer[size_t(i)];
        EXPECT_EQ(f.nMode, 0) << i;
        ExpectAt(&f.aMatrix[0], 0, 0, One, "row 0");
        ExpectAt(&f.aMatrix[4], -One, 0, 0, "row 1");
        ExpectAt(&f.aMatrix[8], 0, -One, 0, "row 2");
    }
    const int32_t rates[3] = {2, -1, 1};
    const int32_t speeds[3] = {4587, 3276, 3932}; // 0.07, 0.05, 0.06
    for (int32_t tick = 1; tick <= 300; ++tick) UpdateFlyers();
    for (int32_t i = 0; i < 3; ++i) {
        const FlyerRecord& f = list.aFlyer[size_t(i)];
        const int32_t a = 300 * rates[i];
        EXPECT_EQ(f.nSpinAngle, a) << i;
        EXPECT_EQ(f.nDistance, 300 * speeds[i]) << i;
        ExpectAt(&f.aMatrix[0], SinOf(a), 0, CosOf(a), "spun row 0 of " + std::to_string(i));
        ExpectAt(&f.aMatrix[4], -CosOf(a), 0, SinOf(a), "spun row 1 of " + std::to_string(i));
        EXPECT_EQ(f.vPosition[0], -700 * One + 300 * speeds[i]) << i;
    }

    // The first one tick short of its end; once flown it is seen no more.
    FlyerList nearEnd = list;
    nearEnd.aFlyer[0].nDistance = nearEnd.aFlyer[0].nLength - 1;
    SetFlyers(nearEnd);
    SceneNode* first = list.aFlyer[0].pNode;
    SceneNode* second = list.aFlyer[1].pNode;
    SceneNode* third = list.aFlyer[2].pNode;
    first->byViewTemplate = second->byViewTemplate = 15;
    UpdateFlyers();
    ASSERT_EQ(list.nCount, 2);
    EXPECT_EQ(first->byViewTemplate, 0);
    EXPECT_EQ(second->byViewTemplate, 15);
    EXPECT_EQ(list.aFlyer[0].pNode, second);
    EXPECT_EQ(list.aFlyer[1].pNode, third);
    EXPECT_EQ(list.aFlyer[0].nDistance, 301 * speeds[1]) << "moved down and still flown this tick";
    EXPECT_EQ(list.aFlyer[0].nSpinAngle, -301);
    EXPECT_EQ(list.aFlyer[1].nDistance, 301 * speeds[2]);
    EXPECT_EQ(list.aFlyer[2].pNode, nullptr) << "the freed place is empty";
    UpdateFlyers();
    EXPECT_EQ(list.aFlyer[0].nDistance, 302 * speeds[1]);
}

// The lights of a flyer with a light set chase along its first four children, one lit a tick; set
// B, when on, takes the next four; only repeating flyers step them.
TEST_F(Flyers, TheLightsChaseOneNodeATick) {
    LoadStraight(1, 2, 8);
    FlyerList lit = GetFlyers();
    lit.aFlyer[1].bLightsB = 1; // no route switches it on
    SetFlyers(lit);
    SetFlyerRoutes();
    const FlyerRecord& plain = GetFlyers().aFlyer[0];
    const FlyerRecord& f = GetFlyers().aFlyer[1];
    EXPECT_EQ(plain.nMode, 0);
    EXPECT_EQ(plain.bLightsA, 0);
    ASSERT_EQ(f.bLightsA, 1);
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(f.LightsA.apNode[k], &children[1][size_t(k)]) << k;
        EXPECT_EQ(f.LightsB.apNode[k], &children[1][size_t(4 + k)]) << k;
    }
    EXPECT_EQ(Lit(f.LightsA), (std::vector<int32_t>{1, 0, 0, 0}));
    EXPECT_EQ(Lit(f.LightsB), (std::vector<int32_t>{1, 0, 0, 0}));
    const std::vector<int32_t> kChase[5] = {
        {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    for (int32_t tick = 0; tick < 5; ++tick) {
        UpdateFlyers();
        EXPECT_EQ(f.nLitIndex, (tick + 1) % 4) << tick;
        EXPECT_EQ(Lit(f.LightsA), kChase[tick]) << tick;
        EXPECT_EQ(Lit(f.LightsB), kChase[tick]) << tick;
        EXPECT_EQ(f.nLightStep, 0);
    }
}

// Circuits without routes have no flyers; circuit 2's three routes light set A on each.
TEST_F(Flyers, RoutesByCircuit) {
    for (int32_t circuit : {3, 4, 7, 9}) {
        LoadStraight(circuit, 2, 0);
        SetFlyerRoutes();
        EXPECT_EQ(GetFlyers().nCount, 0) << circuit;
    }
    LoadStraight(2, 3, 4);
    SetFlyerRoutes();
    const int32_t velocities[3][3] = {{47972, 5177, 44367}, {60424, -3604, 25165}, {10551, -4784, 64487}};
    for (int32_t i = 0; i < 3; ++i) {
        const FlyerRecord& f = GetFlyers().aFlyer[size_t(i)];
        ExpectAt(f.vVelocity, velocities[i][0], velocities[i][1], velocities[i][2], "circuit 2");
        EXPECT_EQ(f.bLightsA, 1) << i;
        EXPECT_EQ(f.nSpeed, One) << i;
    }
    ExpectAt(GetFlyers().aFlyer[0].vStart, 425 * One, -144179, 129 * One, "-2.2 truncated");
    LoadStraight(5, 2, 0);
    SetFlyerRoutes();
    EXPECT_EQ(GetFlyers().aFlyer[1].nLength, 65437696) << "circuit 5 flies circuit 0's 998.5";
    // Circuit 8 has one route: a second flyer of the model, lamps and all, leaves the list unseen
    // rather than stand where its model put it.
    LoadStraight(8, 2, 4);
    for (int32_t i = 0; i < 2; ++i) {
        nodes[size_t(i)].byViewTemplate = nodes[size_t(i)].byViewMask = 15;
        for (int32_t k = 0; k < 4; ++k) children[size_t(i)][size_t(k)].byViewTemplate = 15;
    }
    SetFlyerRoutes();
    ASSERT_EQ(GetFlyers().nCount, 1);
    ExpectAt(GetFlyers().aFlyer[0].vVelocity, 0, 0, 3276, "circuit 8");
    EXPECT_EQ(GetFlyers().aFlyer[1].pNode, nullptr);
    EXPECT_EQ(nodes[0].byViewTemplate, 15) << "the routed one is drawn";
    EXPECT_EQ(nodes[1].byViewTemplate, 0);
    EXPECT_EQ(nodes[1].byViewMask, 0);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(children[1][size_t(k)].byViewTemplate, 0) << k;
}

// Circuit 1's rectangle: P1 319 along -x from the pad at the cruising height 75, then turns of
// radius 80 and legs of 570, 529 and 570 along +z, +x and -z; the approach of 210 ends over the pad.
TEST_F(Flyers, ThePathFlyersRectangleTurnRateAndRates) {
    LoadPath(1);
    const PathFlyerRoute& r = GetPathFlyer().Route;
    const int32_t points[9][3] = {{77, 0, -305},   {-242, 75, -305}, {-322, 75, -225},
                                  {-322, 75, 345}, {-242, 75, 425},  {287, 75, 425},
                                  {367, 75, 345},  {367, 75, -225},  {287, 75, -305}};
    for (int32_t i = 1; i < 9; ++i)
        ExpectAt(r.avPoint[i], points[i][0] * One, points[i][1] * One, points[i][2] * One,
                 "P" + std::to_string(i));
    ExpectAt(r.avPoint[0], 77 * One, 3774873, -305 * One, "the pad");
    EXPECT_EQ(r.avPoint[8][0] - r.nApproach, r.avPoint[0][0]) << "the approach ends over the pad";
    EXPECT_EQ(r.nTurnRate, 3);
    EXPECT_EQ(r.nDeceleration, -24);
    EXPECT_EQ(r.nDescentStep, 37);
    EXPECT_EQ(r.nClimbHeight, 1140326);

    const PathFlyer& p = GetPathFlyer();
    EXPECT_EQ(p.nState, PATH_CLIMB);
    EXPECT_EQ(p.nRest, 100);
    // Row 0 made unit length through the square-root table.
    EXPECT_EQ(p.aGroupMatrix[0], 0);
    EXPECT_NEAR(p.aGroupMatrix[2], -One, 16);
    ExpectAt(&p.aGroupMatrix[4], One, 0, 0, "group row 1, the reverse of -x");
    ExpectAt(&p.aGroupMatrix[8], 0, -One, 0, "group row 2");
    ExpectAt(&p.aGroupMatrix[12], 77 * One, 3774873, -305 * One, "on the pad");
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(p.apLight[k], &lamps[size_t(k)]) << k;
        EXPECT_EQ(p.abyLit[k], k == 0) << k;
    }

    struct Rates {
        int32_t circuit, turn, deceleration, descent;
    };
    // 4096 x 0.4 / (2 pi r); 0.16 x 2^32 / (2 x approach); 655.0 / climb height.
    const Rates kRates[] = {{3, 6, -17, 31}, {4, 5, -20, 33}, {7, 2, -131, 75}, {8, 8, -22, 54}};
    for (const Rates& c : kRates) {
        LoadPath(c.circuit);
        EXPECT_EQ(GetPathFlyer().Route.nTurnRate, c.turn) << c.circuit;
        EXPECT_EQ(GetPathFlyer().Route.nDeceleration, c.deceleration) << c.circuit;
        EXPECT_EQ(GetPathFlyer().Route.nDescentStep, c.descent) << c.circuit;
    }
    // Without a path flyer nothing is set up.
    gpGameInfo->nTrack = 0;
    SetPathFlyer(PathFlyer{});
    SetPathFlyerRoute();
    EXPECT_EQ(GetPathFlyer().Route.nTurnRate, 0);
}

// One whole cycle on circuit 1, as the states change: the rest, the climb (0.005 a tick up to 0.4),
// four quarter turns of 342 ticks each ending on their way-points, three legs, the approach, the
// hover and the descent onto the pad, and the rest again; the model pitched while climbing and
// approaching and banked through the turns.
TEST_F(Flyers, ThePathFlyersWholeCycle) {
    LoadPath(1);
    const PathFlyer& p = GetPathFlyer();
    const PathFlyerRoute& r = p.Route;
    struct Change {
        int32_t state, leg, ticks;
    };
    std::vector<Change> trace;
    int32_t ticks = 0, state = p.nState, leg = p.nLeg;
    int32_t restTicks = 0, pitchChecks = 0, bankChecks = 0, mostBank = 0;
    for (int32_t tick = 1; tick <= 20000 && trace.size() < 10; ++tick) {
        const int32_t before = p.nState;
        const int32_t speedBefore = p.nSpeed;
        int32_t at[3] = {p.aGroupMatrix[12], p.aGroupMatrix[13], p.aGroupMatrix[14]};
        UpdatePathFlyer();
        ++ticks;
        EXPECT_EQ(p.nLitIndex, tick % 4) << "the lamps chase every tick";
        EXPECT_EQ(p.abyLit[tick % 4], 1);
        if (before == PATH_CLIMB && trace.empty() && p.nSpeed == 0) {
            ++restTicks;
            ExpectAt(&p.aGroupMatrix[12], at[0], at[1], at[2], "resting");
        }
        if (before == PATH_CLIMB && p.nState == PATH_CLIMB && p.nSpeed > 0) {
            EXPECT_EQ(p.nSpeed, std::min(speedBefore + 327, 26214)) << tick;
            // 56 x min(1.0, 4 x speed).
            const int32_t pitch = int32_t((56LL * std::min<int64_t>(One, 4LL * p.nSpeed)) >> 16);
            ExpectAt(&p.aModelMatrix[4], 0, CosOf(pitch), -SinOf(pitch), "pitched row 1");
            ExpectAt(&p.aModelMatrix[8], 0, SinOf(pitch), CosOf(pitch), "pitched row 2");
            ++pitchChecks;
        }
        if (p.nState == PATH_TURN && p.nLeg == 1 && p.nTurnProgress == 513) {
            // Half way: x = 90 - 45.09 degrees, 0.988 of 512 units about the model's y axis, from
            // the climb's rows (row 0 (1, 0, 0)).
            const int32_t bank = 505;
            EXPECT_NEAR(p.aModelMatrix[0], CosOf(bank), 4);
            EXPECT_EQ(p.aModelMatrix[1], 0);
            EXPECT_NEAR(p.aModelMatrix[2], -SinOf(bank), 4);
            ++bankChecks;
        }
        if (p.nState == PATH_TURN && p.nLeg == 1) mostBank = std::max(mostBank, -p.aModelMatrix[2]);
        if (p.nState != state || p.nLeg != leg) {
            trace.push_back({state, leg, ticks});
            ticks = 0;
            state = p.nState;
            leg = p.nLeg;
            // Each turn and leg ends on its stored way-point.
            if (leg >= 1 && leg <= 8 && state != PATH_HOVER)
                ExpectAt(&p.aGroupMatrix[12], r.avPoint[leg][0], r.avPoint[leg][1], r.avPoint[leg][2],
                         "way-point " + std::to_string(leg));
            if (state == PATH_HOVER) {
                EXPECT_EQ(p.aGroupMatrix[12], r.avPoint[0][0]);
                EXPECT_EQ(p.aGroupMatrix[13], r.avPoint[1][1]) << "hovering at the cruising height";
                EXPECT_EQ(p.aGroupMatrix[14], r.avPoint[0][2]);
                ExpectAt(&p.aModelMatrix[0], One, 0, 0, "level again");
            }
            if (state == PATH_CLIMB) {
                ExpectAt(&p.aGroupMatrix[12], r.avPoint[0][0], r.avPoint[0][1], r.avPoint[0][2],
                         "on the pad");
                EXPECT_EQ(p.nRest, 100) << "resting again";
            }
        }
    }
    // The climb: 100 ticks of rest, 80 ticks to 0.4 and 759 more to pass 319.47; legs of 570 and
    // 529 at 0.4; the approach slowing by 24 a tick until it has covered 210; 100 ticks of hover,
    // then a sink speeding up by 37 a tick for 176 ticks to half the climb height and slowing for
    // 158 until the pad.
    const std::vector<std::array<int32_t, 3>> kTrace = {
        {PATH_CLIMB, 0, 100 + 839}, {PATH_TURN, 1, 342},        {PATH_LEG, 2, 1426}, {PATH_TURN, 3, 342},
        {PATH_LEG, 4, 1323},        {PATH_TURN, 5, 342},        {PATH_LEG, 6, 1426}, {PATH_TURN, 7, 342},
        {PATH_APPROACH, 8, 880},    {PATH_HOVER, 0, 100 + 334},
    };
    ASSERT_EQ(trace.size(), kTrace.size());
    for (size_t i = 0; i < kTrace.size(); ++i) {
        EXPECT_EQ(trace[i].state, kTrace[i][0]) << i;
        EXPECT_EQ(trace[i].leg, kTrace[i][1]) << i;
        EXPECT_EQ(trace[i].ticks, kTrace[i][2]) << i;
    }
    EXPECT_EQ(restTicks, 100);
    EXPECT_GT(pitchChecks, 800);
    EXPECT_EQ(bankChecks, 1);
    EXPECT_NEAR(mostBank, SinOf(505), 4) << "about 45 degrees at most";
}

// Circuit 7's flyer in flight: off the pad at (80, 1.3, 100) along +x to 190 on, its turns of radius
// 100 at 2 units a tick (512 ticks each) at a cruising height of only 10, legs of 170, 230 and 170
// along -z, -x and +z, and an approach of 40 that the slowing flyer stops just short of (its speed
// is spent after 201 ticks) before it hovers and sinks its 8.7 onto the pad.
TEST_F(Flyers, CircuitSevensPathFlyerInFlight) {
    LoadPath(7);
    const PathFlyer& p = GetPathFlyer();
    const PathFlyerRoute& r = p.Route;
    ExpectAt(r.avPoint[1], 270 * One, 10 * One, 100 * One, "P1");
    ExpectAt(r.avPoint[2], 370 * One, 10 * One, 0, "P2");
    ExpectAt(r.avPoint[8], 40 * One, 10 * One, 100 * One, "P8, 40 short of the pad along +x");
    std::vector<std::array<int32_t, 3>> trace;
    int32_t ticks = 0, state = p.nState, leg = p.nLeg;
    for (int32_t tick = 1; tick <= 10000 && trace.size() < 10; ++tick) {
        UpdatePathFlyer();
        ++ticks;
        if (p.nState == PATH_LEG) {
            EXPECT_EQ(p.aGroupMatrix[13], 10 * One) << "cruising at 10, tick " << tick;
        }
        if (p.nState == PATH_TURN && p.nTurnProgress < 1024) {
            const double dx = double(p.aGroupMatrix[12] - p.vTurnCentre[0]) / One;
            const double dz = double(p.aGroupMatrix[14] - p.vTurnCentre[2]) / One;
            EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 100.0, 0.05) << "on the turn's circle, tick " << tick;
        }
        if (p.nState != state || p.nLeg != leg) {
            trace.push_back({state, leg, ticks});
            ticks = 0;
            state = p.nState;
            leg = p.nLeg;
        }
    }
    const std::vector<std::array<int32_t, 3>> kTrace = {
        {PATH_CLIMB, 0, 100 + 516}, {PATH_TURN, 1, 512},        {PATH_LEG, 2, 426}, {PATH_TURN, 3, 512},
        {PATH_LEG, 4, 576},         {PATH_TURN, 5, 512},        {PATH_LEG, 6, 426}, {PATH_TURN, 7, 512},
        {PATH_APPROACH, 8, 201},    {PATH_HOVER, 0, 100 + 174},
    };
    EXPECT_EQ(trace, kTrace);
    ExpectAt(&p.aGroupMatrix[12], r.avPoint[0][0], r.avPoint[0][1], r.avPoint[0][2], "back on the pad");
}

// The debugging drawers queue each route from start to end, and the path flyer's three axes ten
// units long from where it is, as world lines; without a path flyer no axes.
TEST_F(Flyers, TheRoutesAndAxesAsLines) {
    Render3DState* was = gpRender3DState;
    Render3DState renderer{};
    renderer.bHardware = 1;
    gpRender3DState = &renderer;
    ResetLineList3D();
    LoadStraight(2, 3, 0);
    SetFlyerRoutes();
    DrawFlyerRoutes();
    ASSERT_EQ(gLineList.queued.count, 3);
    ExpectAt(gLineList.queued.lines[1].Start, -834 * One, 30 * One, -330 * One, "route 1 start");
    ExpectAt(gLineList.queued.lines[1].End, -313 * One, -One, -113 * One, "route 1 end");
    EXPECT_EQ(gLineList.queued.lines[1].pNode, nullptr);
    ResetLineList3D();
    DrawPathFlyerAxes();
    EXPECT_EQ(gLineList.queued.count, 0);
    LoadPath(1);
    DrawPathFlyerAxes();
    ASSERT_EQ(gLineList.queued.count, 3);
    ExpectAt(gLineList.queued.lines[1].Start, 77 * One, 3774873, -305 * One, "from the pad");
    ExpectAt(gLineList.queued.lines[1].End, 87 * One, 3774873, -305 * One, "row 1 (1, 0, 0) ten units on");
    ResetLineList3D();
    gpRender3DState = was;
}

} // namespace

// Blast weapons on the flat ground of a race without a bound surface: firing and its refusal, the
// projectile's flight to its burst, the blast's growth and fade, and what it pushes: cars, cones,
// signs and boards. Sounds and shatters are what the race asks of the presentation, recorded by the
// test's own hook table.
#include "game/race/field/blasts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>

#include "game/app/shell.h"
#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/lines3d.h"
#include "game/engine/render/scenenode.h"
#include "tests/game/fixtures/presentation_recorder.h"
#include "game/race/car/carload.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/state/racestate.h"
#include "game/race/track/surface.h"
#include "game/race/car/walls.h"
#include "game/race/track/trackside.h"
#include "game/race/state/testing.h"
#include "tests/game/race/fixtures/flying_parts.h"
#include "tests/game/race/fixtures/trackside_fixture.h"

namespace {

constexpr int32_t One = 0x10000;

int gShotsSent;
void CountShot() {
    ++gShotsSent;
}
using Vec = std::array<int32_t, 3>;

Vec V(const int32_t* v) {
    return {v[0], v[1], v[2]};
}

struct Blasts : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        InstallSubsystemHooks();
        FreeCollisionSurface();
        saved = *gpGameInfo;
        gpGameInfo->nGameMode = SINGLE_RACE;
        SetFrameStep(One, One);
        std::memset(gCarBody, 0, sizeof gCarBody);
        SetAllCarPlayers(-1);
        SetAllPlayerCars(0);
        SetCarPlayer(0, 0);
        SetRaceData(RaceData{});
        SetRaceCars(1);
        SetTumblingPropCount(0), SetTippingPropCount(0), SetKnockablePropCount(0), SetAnimatedPropCount(0);
        SetUpTumblingShape();
        InitBlasts();
        ClearProjectiles();
        ClearCollisionEvents();
        ResetLineList3D();
        Place(gCarBody[0], {0, 0xA147, 0}); // upright at rest, its centre 0.63 above the ground
        recorder.Install(FlyingPartsStandIn::Over(PresentationTables::Registered()));
    }
    void TearDown() override {
        *gpGameInfo = saved;
        std::memset(gCarBody, 0, sizeof gCarBody);
        SetRaceData(RaceData{});
        SetTumblingPropCount(0), SetTippingPropCount(0), SetKnockablePropCount(0), SetAnimatedPropCount(0);
        ClearProjectiles();
        recorder.Uninstall();
    }
    static void Place(CarBody& b, Vec at) {
        for (int i = 0; i < 16; ++i) b.Matrix[i] = i % 5 == 0 ? One : 0;
        VecSet(b.vForward, One, 0, 0), VecSet(b.vUp, 0, One, 0), VecSet(b.vSide, 0, 0, One);
        VecCopy(b.vPosition, at.data());
        b.nCarIndex = 0;
    }
    SceneNode* Node(Vec at, Vec r0 = {One, 0, 0}, Vec r1 = {0, One, 0}, Vec r2 = {0, 0, One}) {
        SceneNode* n = AddPropNode(nodes, at, r0, r1, r2);
        return n;
    }

    std::deque<SceneNode> nodes;
    PresentationRecorder recorder;
    GameInfo saved{};
};

TEST_F(Blasts, AProjectileFliesToItsBurstAndNoShotFollowsUntilTheBlastIsOver) {
    FireProjectile(0, 1);
    const ProjectileSlot& s = gWeaponSlots.projectiles[0];
    ASSERT_EQ(s.bInFlight, 1);
    // 2.0 ahead and 0.5 above the body centre, at twice its forward plus a lift of 0.2.
    EXPECT_EQ(V(s.vPosition), (Vec{2 * One, 0xA147 + 0x8000, 0}));
    EXPECT_EQ(V(s.vVelocity), (Vec{2 * One, 0x3333, 0}));
    EXPECT_EQ(recorder.Count("PlayPositionalSound", SND_SHOT), 1);
    FireProjectile(0, 1);
    EXPECT_EQ(recorder.Count("PlayPositionalSound", SND_SHOT), 1);
    DrawProjectileTrails();
    ASSERT_EQ(gLineList.queued.count, 1);
    EXPECT_EQ(V(gLineList.queued.lines[0].End), (Vec{0, 0xA147 + 0x8000 - 0x3333, 0}));
    EXPECT_EQ(gLineList.queued.lines[0].byBlue, 255);

    // The flight worked by hand: 0.03 less lift every tick, bursting on the first tick below 0.
    int32_t x = s.vPosition[0], y = s.vPosition[1], vy = s.vVelocity[1];
    int burst = 0;
    while (y >= 0) {
        vy -= 1966, y += vy, x += 2 * One;
        ++burst;
    }
    for (int tick = 1; tick < burst; ++tick) {
        MoveProjectiles();
        ASSERT_EQ(s.bInFlight, 1) << tick;
    }
    MoveProjectiles();
    EXPECT_EQ(burst, 17);
    EXPECT_EQ(s.bInFlight, 0);
    ASSERT_EQ(gWeaponSlots.blasts[0].bActive, 1);
    EXPECT_EQ(V(gWeaponSlots.blasts[0].vCentre), (Vec{x, 0, 0}));
    EXPECT_EQ(gWeaponSlots.blasts[0].nRadius, 0);
    EXPECT_EQ(recorder.Count("PlayPositionalSound", SND_BLAST), 1);

    FireProjectile(0, 1);
    EXPECT_EQ(recorder.Count("PlayPositionalSound", SND_SHOT), 1);
    for (int tick = 0; tick < 10; ++tick) ApplyBlasts();
    EXPECT_EQ(gWeaponSlots.blasts[0].bActive, 0);
    FireProjectile(0, 1);
    EXPECT_EQ(recorder.Count("PlayPositionalSound", SND_SHOT), 2);
    // Nothing for a row out of range or a row without a car.
    FireProjectile(-1, 1);
    FireProjectile(kBlastSlots, 1);
    SetPlayerCar(1, -1);
    FireProjectile(1, 1);
    EXPECT_EQ(recorder.Count("PlayPositionalSound", SND_SHOT), 2);
}

TEST_F(Blasts, ALinkUpShotGoesToThePeersOnlyWhenItIsToBeSent) {
    static LinkMessageHooks hooks; // registered by address
    hooks = LinkMessages();
    hooks.SendProjectileFired = CountShot;
    SetLinkMessageHooks(&hooks);
    struct Case {
        int32_t mode, send, sent;
    } cases[] = {{LINK_UP, 1, 1}, {LINK_UP, 0, 0}, {SINGLE_RACE, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.send);
        gShotsSent = 0;
        ClearProjectiles();
        gpGameInfo->nGameMode = c.mode;
        FireProjectile(0, c.send);
        EXPECT_EQ(gShotsSent, c.sent);
        EXPECT_EQ(gWeaponSlots.projectiles[0].bInFlight, 1);
    }
    InstallSubsystemHooks();
}

TEST_F(Blasts, TheBlastGrowsAndFades) {
    const int32_t centre[3] = {0, 0, 0};
    SetRaceCars(0);
    StartBlast(centre, 2);
    // Radius r after the growth, alpha 255 (1 - r / 8), the second fade 255 (1 - 1.5 r / 8) until it
    // reaches 0; both truncated. The tenth tick keeps 9.0 and ends the blast.
    const struct {
        int32_t radius;
        uint8_t alpha, fade;
    } ticks[] = {{1, 223, 207}, {2, 191, 159}, {3, 159, 111}, {4, 127, 63}, {5, 95, 15},
                 {6, 63, 0},    {7, 31, 0},    {8, 0, 0},     {9, 0, 0},    {9, 0, 0}};
    for (size_t i = 0; i < std::size(ticks); ++i) {
        SCOPED_TRACE(i + 1);
        ApplyBlasts();
        EXPECT_EQ(gWeaponSlots.blasts[2].nRadius, ticks[i].radius * One);
        EXPECT_EQ(gWeaponSlots.blasts[2].byAlpha, ticks[i].alpha);
        EXPECT_EQ(gWeaponSlots.blasts[2].bySecondFade, ticks[i].fade);
        EXPECT_EQ(gWeaponSlots.blasts[2].bActive, i + 1 < std::size(ticks) ? 1 : 0);
    }
    EXPECT_EQ(gWeaponSlots.blasts[2].byRed, 50);
    EXPECT_EQ(gWeaponSlots.blasts[2].byGreen, 255);
}

TEST_F(Blasts, CarsWithinTheRadiusArePushedAndTwisted) {
    struct Case {
        const char* what;
        Vec at;
        std::array<int, 10> pushed; // per tick
    } cases[] = {
        {"9.5 away", {0x98000, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"8.5 away", {0x88000, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"256 away on one axis", {256 * One, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(gCarBody[0], c.at);
        const int32_t centre[3] = {0, 0, 0};
        StartBlast(centre, 0);
        for (int tick = 0; tick < 10; ++tick) {
            const Vec before = V(gCarBody[0].vVelocity);
            ApplyBlasts();
            EXPECT_EQ(V(gCarBody[0].vVelocity) != before, c.pushed[size_t(tick)] == 1) << tick;
        }
        VecSet(gCarBody[0].vVelocity, 0, 0, 0);
    }
}

TEST_F(Blasts, ACarAboveTheCentreGoesStraightUpAndKeepsItsImpulse) {
    CarBody& b = gCarBody[0];
    VecSet(b.vImpulse, One, 2 * One, 3 * One);
    const int32_t centre[3] = {0, 0, 0};
    StartBlast(centre, 0);
    ApplyBlasts(); // radius 1.0 reaches the centre 0.63 above
    EXPECT_EQ(b.vVelocity[0], 0);
    EXPECT_NEAR(b.vVelocity[1], 0x8000, 4); // 0.5 of the unit vector up
    EXPECT_EQ(b.vVelocity[2], 0);
    EXPECT_EQ(V(b.vAngularImpulse), (Vec{0, 0, 0}));
    EXPECT_EQ(V(b.vImpulse), (Vec{One, 2 * One, 3 * One}));
    EXPECT_EQ(V(b.vImpactPoint), (Vec{0, 0, 0}));
    EXPECT_EQ(gCollisionEvents.debrisCount, 0); // its high-detail model is not shown
    // Off to one side the push leans over and the twist is about the body's side; a computer's car
    // of type 2 throws debris of colour 11.
    Place(b, {0x30000, 0, 0});
    VecSet(b.vVelocity, 0, 0, 0);
    SceneNode* high = Node({0, 0, 0});
    b.pModelHigh = high;
    b.nCarType = 2;
    SetCarPlayer(0, -1);
    ClearCollisionEvents();
    StartBlast(centre, 0);
    for (int tick = 0; tick < 4; ++tick) ApplyBlasts();
    EXPECT_GT(b.vVelocity[0], 0);
    EXPECT_GT(b.vVelocity[1], 0);
    EXPECT_EQ(b.vVelocity[2], 0);
    EXPECT_NE(b.vAngularImpulse[2], 0);
    EXPECT_LT(b.vImpactPoint[0], 0);
    ASSERT_EQ(gCollisionEvents.debrisCount, 1);
    const DebrisEvent& e = gCollisionEvents.debris[0];
    EXPECT_EQ(V(e.vPosition), (Vec{0x30000, 0, 0}));
    EXPECT_EQ(e.nStrength, One);
    EXPECT_EQ(e.vVelocity[0], b.vVelocity[0]); // the car's push, 0.5 along the way out
    EXPECT_EQ(e.vVelocity[1], 0);
    EXPECT_EQ(e.vVelocity[2], 0);
    EXPECT_EQ(e.abyColour[0], 11);
    EXPECT_EQ(e.abyColour[1], 11);
    EXPECT_EQ(e.nCarIndex, 0);
    // A hidden high-detail model throws none.
    high->byViewTemplate = 0;
    StartBlast(centre, 0);
    for (int tick = 0; tick < 4; ++tick) ApplyBlasts();
    EXPECT_EQ(gCollisionEvents.debrisCount, 1);
}

TEST_F(Blasts, TrackObjectsWithinTheRadius) {
    SetRaceCars(0);
    TumblingProp& cone = PropsToStrike().tumbling[0];
    InitTumblingProp(&cone, Node({0x20000, 0x75C2, 0}));
    cone.bOnGround = 1;
    TumblingProp& far = PropsToStrike().tumbling[1];
    InitTumblingProp(&far, Node({0, 0x75C2, 256 * One}));
    SetTumblingPropCount(2);
    TippingProp& sign = PropsToStrike().tipping[0];
    InitTippingProp(&sign, Node({0, 0, 0x20000}));
    SetTippingPropCount(1);
    KnockableProp& board = PropsToStrike().knockable[0];
    SceneNode* boardNode = Node({-0x20000, 0, 0}, {One, 0, 0}, {0, 0, One}, {0, -One, 0});
    InitKnockableProp(&board, boardNode);
    SetKnockablePropCount(1);

    const int32_t centre[3] = {0, 0, 0};
    StartBlast(centre, 0);
    ApplyBlasts();
    ApplyBlasts();
    ApplyBlasts(); // radius 3.0: all three within it
    // The cone on the ground: 20 along the way out and 40 up, spin about its side; struck.
    EXPECT_EQ(cone.byState, TUMBLE_STRUCK);
    EXPECT_GT(cone.vVelocity[0], 19 * One);
    EXPECT_GT(cone.vVelocity[1], 39 * One);
    EXPECT_NE(cone.vAngularVelocity[2], 0);
    EXPECT_EQ(far.byState, TUMBLE_FREE);
    EXPECT_EQ(V(far.vVelocity), (Vec{0, 0, 0}));
    // The sign tips about the level axis square to the way out, and stays down.
    EXPECT_EQ(sign.byState, TIP_HIT);
    EXPECT_EQ(sign.bKnockedHard, 1);
    EXPECT_EQ(sign.nTipSpeed, 25 * One);
    EXPECT_LT(sign.vTipAxis[0], -0xFF00);
    EXPECT_EQ(recorder.Count("PlayPositionalSound", SND_OBJECT_BLAST), 1);
    // The board shatters once and is hidden.
    EXPECT_EQ(board.nState, KNOCK_DOWN);
    EXPECT_EQ(boardNode->byViewTemplate, 0);
    EXPECT_EQ(recorder.Count("ShatterTrackObject"), 1);
    const RecordedCall* shatter = recorder.Last("ShatterTrackObject");
    ASSERT_NE(shatter, nullptr);
    EXPECT_LT(shatter->anArg[0], -0x17000); // 1.5 along the way out
    for (int tick = 0; tick < 7; ++tick) ApplyBlasts();
    EXPECT_EQ(recorder.Count("ShatterTrackObject"), 1);
    // The blast-hit flags are cleared at the start of every blast step.
    EXPECT_EQ(sign.bTouched, 0);
}

} // namespace

// Ground contact of a full car on the flat ground of a race without a bound surface: the contact
// gap, the landing (its sound, and the car's own impulse kept), the stuck counters, the tyre-patch
// moves and the surface sounds the race asks of the presentation; the force-feedback kick and rumble on
// a pad of the DirectInput stand-in.
#include "game/race/car/groundcontact.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/input/controls.h"
#include "game/engine/input/forcefeedback.h"
#include "game/engine/maths/fixed.h"
#include "tests/game/fixtures/presentation_recorder.h"
#include "game/presentation/presentation.h"
#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/state/carvector.h"
#include "game/race/state/racestate.h"
#include "game/race/track/surface.h"
#include "platform/testing.h"
#include "tools/makedisc/circuitwriter.h"

namespace {

constexpr int32_t One = 0x10000;

struct GroundContact : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        RegisterPresentationServices();
        saved = *gpGameInfo;
        gpGameInfo->nGameMode = SINGLE_RACE;
        SetFrameStep(One, One);
        SetAllCarPlayers(-1);
        SetCarPlayer(0, 0); // a human's car: it hears its surfaces
        const int32_t at[3] = {0, 10 * One, 0};
        SetUpCarPhysics(&b, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0, at, 0);
        b.nFeedbackSlot = -1;
        SetRows({One, 0, 0}, {0, One, 0}, {0, 0, One});
        recorder.Install();
    }
    void TearDown() override {
        *gpGameInfo = saved;
        SetAllCarPlayers(0);
        recorder.Uninstall();
    }
    void SetRows(std::array<int32_t, 3> f, std::array<int32_t, 3> u, std::array<int32_t, 3> s) {
        std::memcpy(b.vForward, f.data(), sizeof b.vForward);
        std::memcpy(b.vUp, u.data(), sizeof b.vUp);
        std::memcpy(b.vSide, s.data(), sizeof b.vSide);
        std::memcpy(&b.Matrix[0], f.data(), 12);
        std::memcpy(&b.Matrix[4], u.data(), 12);
        std::memcpy(&b.Matrix[8], s.data(), 12);
    }
    // Upright with the wheel corners gap above the ground.
    void Hover(int32_t gap) {
        b.vPosition[1] = b.nHalfHeight + gap;
        UpdateCarCorners(&b);
    }
    int32_t Calls(const char* op, int32_t a) const { return recorder.Count(op, a); }
    GameInfo saved{};
    CarBody b{};
    CarDrivetrain d{};
    PresentationRecorder recorder;
};

TEST_F(GroundContact, ACornerWithinATenthOfTheGroundTouches) {
    struct Case {
        int32_t gap;
        int32_t contacts;
    } cases[] = {{0x1999, 4}, {0x199A, 0}, {-One, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        SetCurrentCar(&b, &d);
        Hover(c.gap);
        for (int32_t& h : b.anGroundHeight) h = 0;
        FindContacts();
        EXPECT_EQ(b.nContacts, c.contacts);
        EXPECT_EQ(b.abAirborne[0], c.contacts == 0);
        EXPECT_EQ(b.abAirborne[4], 1); // the roof stays up
    }
}

TEST_F(GroundContact, ALandingSoundsAndKeepsTheCarsImpulse) {
    struct Case {
        int32_t fall;
        int32_t landings;
    } cases[] = {{-0x8000, 1}, {-0x3333, 0}, {-0x1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fall);
        recorder.Clear();
        b.nContacts = 0; // in the air last tick
        Hover(0x800);
        VecSet(b.vVelocity, One, c.fall, 0);
        VecSet(b.vImpulse, 11, 22, 33); // a car-to-car push of this tick
        ResolveGroundContact(&b, &d);
        EXPECT_EQ(Calls("PlayPositionalSound", 5), c.landings);
        EXPECT_EQ(b.vImpulse[0], 11);
        EXPECT_EQ(b.vImpulse[1], 22);
        EXPECT_EQ(b.vImpulse[2], 33);
        // The ground normal is the table normalise of (0, y, 0), 65524 raw: the speed into the
        // ground is gone up to its rounding.
        EXPECT_EQ(b.vGroundNormal[1], 65524);
        EXPECT_NEAR(b.vVelocity[1], 0, 16);
        EXPECT_EQ(b.vPosition[1], b.nHalfHeight); // lifted to rest on its wheels
        EXPECT_EQ(b.vGroundUp[1], 65524);
    }
}

TEST_F(GroundContact, StuckPosesRaiseTheirFlagsAfterTheirCounts) {
    struct Case {
        const char* what;
        std::array<int32_t, 3> f, u, s;
        int32_t CarDrivetrain::*flag;
        int32_t limit;
    } cases[] = {
        {"roof", {One, 0, 0}, {0, -One, 0}, {0, 0, -One}, &CarDrivetrain::bUpsideDown, 60},
        {"side", {One, 0, 0}, {0, 0, One}, {0, -One, 0}, &CarDrivetrain::bOnSide, 10},
        {"end", {0, One, 0}, {-One, 0, 0}, {0, 0, One}, &CarDrivetrain::bOnEnd, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        SetCurrentCar(&b, &d);
        SetRows(c.f, c.u, c.s);
        VecSet(b.vGroundNormal, 0, One, 0);
        VecSet(b.vGroundUp, c.f[1], c.u[1], c.s[1]); // no crossing: nothing snaps
        for (int32_t t = 0; t < c.limit; ++t) RestOnGround();
        EXPECT_EQ(d.*c.flag, 0);
        RestOnGround();
        EXPECT_EQ(d.*c.flag, 1);
        EXPECT_EQ(d.bUpsideDown + d.bOnSide + d.bOnEnd, 1);
    }
}

// Resting on flat ground (normal up), a row that crossed the ground plane since the last tick
// (its height along the normal changed sign) and spins slowly about its ground axis snaps into the
// plane, forward first, then side, then up, each re-squaring the other two rows; the spin about the
// snapped row's ground axis goes when one row snapped alone. Then a car lying flat (|up . n| above
// 0.985) or on its side or end (below 0.174) keeps 0.95 of its spin across the normal. The
// expected rows and spin are worked here in floating point, step by step as the rule reads.
TEST_F(GroundContact, RowsThroughTheGroundSnapIntoItAndTheSpinSettles) {
    using V = std::array<double, 3>;
    const auto dot = [](V a, V c) { return a[0] * c[0] + a[1] * c[1] + a[2] * c[2]; };
    const auto cross = [](V a, V c) {
        return V{a[1] * c[2] - a[2] * c[1], a[2] * c[0] - a[0] * c[2], a[0] * c[1] - a[1] * c[0]};
    };
    const auto unit = [&](V a) {
        const double l = std::sqrt(dot(a, a));
        return V{a[0] / l, a[1] / l, a[2] / l};
    };
    const auto minus = [](V a, V c, double k) {
        return V{a[0] - c[0] * k, a[1] - c[1] * k, a[2] - c[2] * k};
    };
    const V n = {0, 1, 0};
    struct Case {
        const char* what;
        V f, s;            // forward and side before (made square; up = side x forward)
        V last;            // last tick's heights of forward, up and side along the normal
        V omega;           // spin, body axes
        const char* snaps; // the rows expected to snap, in order: f, s, u
    } cases[] = {
        {"pitched through: forward snaps", {1, -0.05, 0}, {0, 0, 1}, {0.03, 1, 0}, {0.1, 0.2, 0.3}, "f"},
        {"spinning too fast about its ground axis to snap",
         {1, -0.05, 0},
         {0, 0, 1},
         {0.03, 1, 0},
         {0.1, 0.2, 0.6},
         ""},
        {"rolled through: side snaps", {1, 0, 0}, {0, -0.05, 1}, {0, 1, 0.03}, {0.3, 0.1, 0.2}, "s"},
        {"on its side, up through the plane",
         {1, 0, 0},
         {0, -1, -0.05},
         {0, 0.03, -1},
         {0.04, 0.1, 0.2},
         "u"},
        {"up spinning faster than 0.05: no snap",
         {1, 0, 0},
         {0, -1, -0.05},
         {0, 0.03, -1},
         {0.06, 0.1, 0.2},
         ""},
        {"pitched and rolled: two snap, the spin stays",
         {1, -0.05, 0.02},
         {0, -0.04, 1},
         {0.03, 1, 0.03},
         {0.1, 0.2, 0.3},
         "fs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        SetCurrentCar(&b, &d);
        V f = unit(c.f);
        V sd = unit(minus(c.s, f, dot(c.s, f)));
        V u = cross(sd, f);
        const auto fixed = [](V a) {
            return std::array<int32_t, 3>{int32_t(std::lround(a[0] * One)), int32_t(std::lround(a[1] * One)),
                                          int32_t(std::lround(a[2] * One))};
        };
        SetRows(fixed(f), fixed(u), fixed(sd));
        VecSet(b.vGroundNormal, 0, One, 0);
        VecSet(b.vGroundUp, int32_t(c.last[0] * One), int32_t(c.last[1] * One), int32_t(c.last[2] * One));
        for (int i = 0; i < 3; ++i) b.vAngularVelocity[i] = int32_t(c.omega[i] * One);

        // The rule, in floating point.
        const V rows0[3] = {f, u, sd};
        V flat[3];
        double spin[3];
        bool crossed[3];
        for (int r = 0; r < 3; ++r) {
            const V axis = unit(cross(rows0[r], n));
            const V body = {dot(f, axis), dot(u, axis), dot(sd, axis)};
            spin[r] = dot(body, c.omega);
            flat[r] = unit(minus(rows0[r], n, dot(n, rows0[r])));
            const double h = dot(n, rows0[r]);
            crossed[r] = h != 0 && c.last[r] != 0 && (h < 0) != (c.last[r] < 0);
        }
        std::string snapped;
        V omega = c.omega;
        if (std::fabs(spin[0]) < 0.5 && crossed[0]) {
            f = flat[0], sd = unit(minus(sd, f, dot(f, sd))), u = unit(cross(sd, f)), snapped += "f";
        }
        if (std::fabs(spin[2]) < 0.5 && crossed[2]) {
            sd = flat[2], u = unit(minus(u, sd, dot(sd, u))), f = unit(cross(u, sd)), snapped += "s";
        }
        if (std::fabs(spin[1]) < 0.05 && crossed[1]) {
            u = flat[1], f = unit(minus(f, u, dot(u, f))), sd = unit(cross(f, u)), snapped += "u";
        }
        ASSERT_EQ(snapped, c.snaps);
        if (snapped.size() == 1) {
            const int r = snapped == "f" ? 0 : snapped == "s" ? 2 : 1;
            const V a = unit(cross(flat[r], n));
            omega = minus(omega, a, dot(a, omega));
        }
        const double upHeight = std::fabs(dot(n, rows0[1]));
        if (upHeight > 0xFC28 / 65536.0 || upHeight < 0x2C8B / 65536.0) {
            const V m = {0, omega[1], 0};
            for (int i = 0; i < 3; ++i) omega[i] = m[i] + (omega[i] - m[i]) * (0xF333 / 65536.0);
        }

        RestOnGround();
        const int32_t* got[3] = {b.vForward, b.vUp, b.vSide};
        const V want[3] = {f, u, sd};
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(got[r][i] / 65536.0, want[r][i], 4e-4) << "row " << r << " " << i;
                EXPECT_EQ(b.Matrix[4 * r + i], got[r][i]);
            }
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(b.vAngularVelocity[i] / 65536.0, omega[i], 2e-4) << i;
    }
}

TEST_F(GroundContact, AnUprightCarMovesItsWheelPointsOntoTheTyrePatches) {
    b.nContacts = 4;
    Hover(0);
    VecSet(b.vGroundUp, 0, One, 0);
    ResolveGroundContact(&b, &d);
    int32_t moved[kCarCorners][3];
    std::memcpy(moved, b.avCorner, sizeof moved);
    UpdateCarCorners(&b);
    EXPECT_EQ(d.bWheelPointsMoved, 1);
    // Front wheels 1.2 back, rear wheels 0.9 forward, each 0.2 inwards (even corners on the +z side).
    const int32_t dx[4] = {0x13333, 0x13333, -0xE666, -0xE666};
    const int32_t dz[4] = {0x3333, -0x3333, 0x3333, -0x3333};
    for (int32_t w = 0; w < kCarWheels; ++w) {
        EXPECT_EQ(b.avCorner[w][0] - moved[w][0], dx[w]) << w;
        EXPECT_EQ(b.avCorner[w][2] - moved[w][2], dz[w]) << w;
    }
    for (int32_t c = kCarWheels; c < kCarCorners; ++c) EXPECT_EQ(moved[c][0], b.avCorner[c][0]) << c;
}

TEST_F(GroundContact, AHumansWheelsSoundTheirSurfaces) {
    b.nContacts = 4;
    Hover(0);
    ResolveGroundContact(&b, &d);
    EXPECT_EQ(Calls("UpdateSurfaceSound", 24), 4); // all four on the road they were on
    recorder.Clear();
    Hover(One);
    ResolveGroundContact(&b, &d);
    EXPECT_EQ(Calls("UpdateSurfaceSound", 23), 4); // all in the air
    recorder.Clear();
    SetCarPlayer(0, -1); // a computer's car is not heard
    ResolveGroundContact(&b, &d);
    EXPECT_EQ(recorder.Count("UpdateSurfaceSound"), 0);
}

TEST_F(GroundContact, KicksAndRumblesReachTheForceFeedbackPad) {
    PlatformTestResetJoysticks();
    PlatformTestSetJoystick(0, 8, 1);
    InitControls(0);
    b.nFeedbackSlot = int8_t(FindForceFeedbackSlot(0));
    ASSERT_EQ(b.nFeedbackSlot, 0);
    // Flat kerb at height 0 all round the car.
    std::vector<Point3> v = {{-100 * One, 0, -100 * One},
                             {-100 * One, 0, 100 * One},
                             {100 * One, 0, -100 * One},
                             {100 * One, 0, 100 * One}};
    std::vector<std::array<uint16_t, 4>> t = {{0, 1, 2, SURFACE_KERB}, {3, 2, 1, SURFACE_KERB}};
    std::vector<uint8_t> item = EncodeCollisionSurface(BuildSurfaceImage(-128, -128, 1, 1, v, t, 64));
    ASSERT_EQ(ReadCollisionSurface(item.data(), item.size()), nullptr);
    auto sets = [](int effect) {
        std::vector<PlatformEffectCall> out;
        for (int i = 0; i < PlatformTestEffectCallCount(); i++)
            if (PlatformTestEffectCall(i)->kind == EFFECT_CALL_SET_PARAMETERS &&
                PlatformTestEffectCall(i)->effect == effect)
                out.push_back(*PlatformTestEffectCall(i));
        return out;
    };

    b.nContacts = 4;
    Hover(0);
    b.nSpeed = 0x8000;
    b.byHitDirection = 2;
    b.nHitFeel = 4000;
    PlatformTestClearEffectCalls();
    ResolveGroundContact(&b, &d);
    auto kick = sets(EFFECT_CONSTANT);
    ASSERT_EQ(kick.size(), 1u);
    EXPECT_EQ(kick[0].flags, 0x20000141u);
    EXPECT_EQ(kick[0].direction[0], 100);
    EXPECT_EQ(kick[0].direction[1], 0);
    EXPECT_EQ(kick[0].magnitude, 4000);
    EXPECT_EQ(kick[0].duration, 50000u);
    // The kick holds the rumble off for 15 ticks, its own among them, then the kerb shakes the pad.
    for (int tick = 1; tick < 15; ++tick) ResolveGroundContact(&b, &d);
    EXPECT_TRUE(sets(EFFECT_SINE).empty());
    ResolveGroundContact(&b, &d);
    auto rumble = sets(EFFECT_SINE);
    ASSERT_EQ(rumble.size(), 1u);
    EXPECT_EQ(rumble[0].flags, 0x20000100u);
    EXPECT_EQ(rumble[0].magnitude, 0x8000 / 8);
    EXPECT_EQ(rumble[0].period, uint32_t(160000 - 0x8000));
    EXPECT_TRUE(PlatformTestEffectPlaying(0, EFFECT_SINE));
    EXPECT_EQ(d.bKerbRumble, 1);
    // Off the kerb the vibration stops.
    FreeCollisionSurface();
    ResolveGroundContact(&b, &d);
    ResolveGroundContact(&b, &d);
    EXPECT_FALSE(PlatformTestEffectPlaying(0, EFFECT_SINE));
    EXPECT_EQ(d.bKerbRumble, 0);
    ReleaseForceFeedback();
    PlatformTestResetJoysticks();
}

} // namespace

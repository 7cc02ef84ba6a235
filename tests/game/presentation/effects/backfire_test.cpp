// Backfire flames on records set up as a race leaves them: the shared countdown and cycle that space
// the bangs, a bang's three frames and its sound, the special vehicle's steady glow in a time trial,
// the cars the frame leaves out, and the shared random cursor as the tick and the frame read it.
#include "game/presentation/effects/backfire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scene.h"
#include "game/presentation/effects/debris.h"
#include "game/presentation/effects/effectrandom.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/sound/racesound.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/car/walls.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "game/presentation/effects/testing.h"
#include "game/race/state/testing.h"

namespace {

constexpr int32_t One = 0x10000;

struct Bang {
    int32_t at[3];
    int32_t event, strength, flag;
};
std::vector<Bang> gBangs;
void HearBang(const int32_t* at, int32_t event, const int32_t* strength, int32_t flag) {
    gBangs.push_back({{at[0], at[1], at[2]}, event, *strength, flag});
}
void Nothing() {}
void NothingFor(int32_t) {}
int32_t Never() {
    return 0;
}

class Backfire : public testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        saved = *gpGameInfo;
        gpGameInfo->nGameMode = SINGLE_RACE;
        gpGameInfo->nWeather = 1;
        SelectWeatherAndHorizon();
        SetRaceData(RaceData{});
        FillEffectRandomTables();
        InitBackfire();
        SetBackfireSound(HearBang);
        gBangs.clear();
        SetAllCarPlayers(-1);
        for (int32_t car = 0; car < 4; ++car) Car(car, 0);
    }
    void TearDown() override {
        SetBackfireSound(nullptr);
        SetRaceEffectOwners(nullptr);
        for (int32_t car = 0; car < 4; ++car)
            gCarBody[car] = CarBody{}, gCarDrivetrain[car] = CarDrivetrain{};
        for (int32_t car = 0; car < kEffectViewCars; car++) SetCarFullViewMask(car, 0);
        *gpGameInfo = saved;
        SelectWeatherAndHorizon();
    }
    // A car of the type at (10 car, 0, 0) heading +x, revving up in first.
    static void Car(int32_t car, int8_t type) {
        CarBody& b = gCarBody[car];
        b = CarBody{};
        b.nCarType = type;
        b.vForward[0] = b.vUp[1] = b.vSide[2] = One;
        b.vPosition[0] = 10 * car * One;
        CarDrivetrain& d = gCarDrivetrain[car];
        d = CarDrivetrain{};
        d.Gear = 1;
        d.nPrevRevs = 2 * One;
        d.nRevs = 2 * One + 0x999A;
        SetCarFullViewMask(car, 1);
    }
    // One race tick, then a frame of flames for the cars.
    static void TickAndFrame(int32_t cars) {
        TickBackfire();
        ClearBackfireFlames();
        for (int32_t car = 0; car < cars; ++car) UpdateBackfireFlames(car);
    }
    GameInfo saved{};
};

TEST_F(Backfire, OneBangIn900TicksForTheWholeField) {
    const BackfireState& s = GetBackfire();
    SetEffectRandomCursor(0);
    gCarDrivetrain[2].Gear = 0; // neutral: never
    // The countdown runs out at tick 900 and the cycle reads 0 at ticks 2, 5, 8, ...: tick 902.
    int32_t tick = 0;
    while (gBangs.empty() && tick < 2000) TickAndFrame(3), ++tick;
    EXPECT_EQ(tick, 902);
    ASSERT_EQ(gBangs.size(), 1u);
    EXPECT_EQ(gBangs[0].at[0], 10 * One * 0 - 148307) << "car 0, first in the frame";
    EXPECT_EQ(s.run.abActive[1], 0);
    EXPECT_EQ(s.timing.nCountdown, kBackfireSpacing);
    // Car 0 quiet now: car 1 waits out the 900 ticks of car 0's bang.
    gCarDrivetrain[0].nRevs = gCarDrivetrain[0].nPrevRevs;
    while (gBangs.size() == 1 && tick < 4000) TickAndFrame(3), ++tick;
    EXPECT_EQ(tick, 902 + 900);
    ASSERT_EQ(gBangs.size(), 2u);
    EXPECT_EQ(gBangs[1].at[0], 10 * One - 148307);
    // A jump of exactly 0.6, a cursor not at 0 or a cycle not at 0 bangs nothing.
    gCarDrivetrain[1].nRevs = gCarDrivetrain[1].nPrevRevs + 0x9999;
    for (int32_t i = 0; i < 1000; ++i) TickAndFrame(3);
    EXPECT_EQ(gBangs.size(), 2u);
    gCarDrivetrain[1].nRevs = gCarDrivetrain[1].nPrevRevs + One;
    SetEffectRandomCursor(1);
    for (int32_t i = 0; i < 10; ++i) TickAndFrame(3);
    EXPECT_EQ(gBangs.size(), 2u);
    for (int32_t n = 2, ticks = 0; n >= 0; --n) {
        // Cycle 1 and 2 leave it alone, cycle 0 bangs.
        SetEffectRandomCursor(0);
        while (GetBackfire().timing.nCycle != n && ticks < 10) TickBackfire(), ++ticks;
        ClearBackfireFlames();
        UpdateBackfireFlames(1);
        EXPECT_EQ(gBangs.size(), n ? 2u : 3u) << n;
    }
}

TEST_F(Backfire, ARestartKeepsTheCountdownRunning) {
    for (int32_t i = 0; i < 500; ++i) TickBackfire();
    SetBackfireFlame(3, 1, GetBackfire().run.abyPhase[3]);
    ResetBackfire();
    EXPECT_EQ(GetBackfire().timing.nCountdown, 400);
    EXPECT_EQ(GetBackfire().run.abActive[3], 0);
    InitBackfire();
    EXPECT_EQ(GetBackfire().timing.nCountdown, kBackfireSpacing);
    EXPECT_EQ(GetBackfire().timing.nCycle, 2);
}

TEST_F(Backfire, ABangShowsThreeFramesMovingBackAndIsHeardAsItsCarIs) {
    struct Case {
        int32_t mode;
        int8_t row; // the car's player row, -1 a computer
        int32_t flag;
    } cases[] = {
        {SINGLE_RACE, -1, 0}, {SINGLE_RACE, 0, 1}, {SINGLE_RACE, 1, 1}, {LINK_UP, 0, 1}, {LINK_UP, 1, 0}};
    Car(3, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        gpGameInfo->nGameMode = c.mode;
        SetCarPlayer(3, c.row);
        InitBackfire();
        gBangs.clear();
        const BackfireState& s = GetBackfire();
        SetBackfireTiming(0, 0);
        SetEffectRandomCursor(0);
        SetCarFullViewMask(3, 0b1010);
        ClearBackfireFlames();
        UpdateBackfireFlames(3);
        ASSERT_EQ(gBangs.size(), 1u);
        EXPECT_EQ(gBangs[0].event, SND_BACKFIRE);
        EXPECT_EQ(gBangs[0].strength, One);
        EXPECT_EQ(gBangs[0].flag, c.flag);
        // Frames: alpha 200, 160, 120; 0.2 further back and 0.05 larger each; then none.
        const int32_t alpha[3] = {200, 160, 120};
        for (int32_t phase = 0; phase < 3; ++phase) {
            if (phase) {
                ClearBackfireFlames();
                UpdateBackfireFlames(3);
            }
            ASSERT_EQ(s.run.nCount, 1) << phase;
            const BillboardElement& f = s.aFlame[0];
            EXPECT_EQ(f.Centre[0], 30 * One - 140771 - phase * 0x3333) << phase;
            EXPECT_EQ(f.Centre[1], -31588) << phase;
            EXPECT_EQ(f.Centre[2], 38076) << phase;
            const int32_t h = 0x1999 + phase * 0xCCC;
            EXPECT_EQ(f.First[0], -h);
            EXPECT_EQ(f.First[1], -h);
            EXPECT_EQ(f.First[2], 0);
            EXPECT_EQ(f.Second[0], h);
            EXPECT_EQ(f.Second[1], h);
            EXPECT_EQ(f.abyColour[0], alpha[phase]);
            EXPECT_EQ(s.run.abyPhase[3], phase);
            BillboardElement out[2]{};
            EXPECT_EQ(CopyBackfireFlames(out, 2, 0), 0) << "not seen in view 0";
            ASSERT_EQ(CopyBackfireFlames(out, 2, 3), 1);
            EXPECT_EQ(std::memcmp(out[0].Centre, f.Centre, sizeof f.Centre), 0);
        }
        ClearBackfireFlames();
        UpdateBackfireFlames(3);
        EXPECT_EQ(s.run.nCount, 0);
        EXPECT_EQ(s.run.abActive[3], 0);
        EXPECT_EQ(gBangs.size(), 1u);
    }
}

TEST_F(Backfire, TheSpecialVehicleGlowsSteadilyInATimeTrial) {
    gpGameInfo->nGameMode = TIME_TRIAL;
    Car(0, 8);
    const BackfireState& s = GetBackfire();
    SetBackfireTiming(0, s.timing.nCycle);
    const int32_t a[3] = {0x1999, 0xE666, 0x8000};
    SetEffectRandomA(a, 3);
    for (int32_t frame = 0; frame < 2; ++frame) {
        SetEffectRandomCursor(0);
        ClearBackfireFlames();
        UpdateBackfireFlames(0);
        EXPECT_EQ(GetEffectRandomTables().nCursor, 2);
        ASSERT_EQ(s.run.nCount, 2);
        EXPECT_EQ(s.aFlame[0].Centre[0], -149356);
        EXPECT_EQ(s.aFlame[1].Centre[0], -149356 - 0x1999);
        EXPECT_EQ(s.aFlame[0].Centre[1], 6553);
        EXPECT_EQ(s.aFlame[0].Second[0], 0x3333 - MulFixed(0x1999, 0xCCC));
        EXPECT_EQ(s.aFlame[1].Second[0], 0x3D70 - MulFixed(0xE666, 0xCCC));
        EXPECT_EQ(s.aFlame[0].abyColour[0], 185); // 200 - 150 x 0.1
        EXPECT_EQ(s.aFlame[1].abyColour[0], 65);  // 200 - 150 x 0.9
        EXPECT_EQ(s.run.abActive[0], 1);
        EXPECT_EQ(s.run.abyPhase[0], 0);
    }
    EXPECT_TRUE(gBangs.empty()) << "it never bangs";
    // Outside a time trial it bangs as any car.
    gpGameInfo->nGameMode = SINGLE_RACE;
    InitBackfire();
    SetBackfireTiming(0, 0);
    SetEffectRandomCursor(0);
    UpdateBackfireFlames(0);
    EXPECT_EQ(gBangs.size(), 1u);
}

TEST_F(Backfire, ACarNotSeenInFullGetsNoFlameAndKeepsItsPhase) {
    SetRaceCars(2);
    const BackfireState& s = GetBackfire();
    SetBackfireFlame(0, 1, 0), SetBackfireFlame(1, 1, 0);
    SetCarFullViewMask(1, 0);
    UpdateSceneFromCars();
    EXPECT_EQ(s.run.nCount, 1);
    EXPECT_EQ(s.run.abyPhase[0], 1);
    EXPECT_EQ(s.run.abyPhase[1], 0);
    UpdateSceneFromCars();
    EXPECT_EQ(s.run.nCount, 1) << "the list is rebuilt each frame";
}

// What one tick and the frame after it draw from the shared cursor, in their order: the backfire
// tick reads nothing; the impacts of the tick step it; the frame's flames then read where it stands.
TEST_F(Backfire, TheTickAndTheFrameReadTheSharedCursorInTurn) {
    RaceEffectOwners owners = kRaceEffectOwners;
    owners.UpdateWind = Nothing;
    owners.EmitParticlesForCar = owners.ClearCarEmitters = NothingFor;
    owners.UpdateFlyers = owners.UpdatePathFlyer = Nothing;
    owners.IsPathFlyerActive = Never;
    owners.FadeTyreMarks = Nothing;
    SetRaceEffectOwners(&owners);
    SetSpecialWeapons(0);
    InitMemoryHeap(4 << 20);
    InitCrashDebris();
    ResetCrashDebris();
    GetCrashDebris().anC.fill(1);
    const BackfireState& s = GetBackfire();
    for (const int32_t start : {34, 33}) {
        SCOPED_TRACE(start);
        InitBackfire();
        SetBackfireTiming(0, 1); // the tick takes the cycle to 0
        ClearCollisionEvents();
        DebrisEvent e{};
        e.nStrength = 0x4000; // one step for the count, two for its one shard
        AddDebrisEvent(e);
        SetEffectRandomCursor(start);
        UpdateRaceEffects();
        EXPECT_EQ(GetBackfire().timing.nCycle, 0);
        EXPECT_EQ(GetEffectRandomTables().nCursor, (start + 3) % kEffectRandomCount);
        gBangs.clear();
        ClearBackfireFlames();
        UpdateBackfireFlames(0);
        EXPECT_EQ(gBangs.size(), start == 34 ? 1u : 0u) << "a bang only at cursor 0";
    }
    // The special vehicle's glow reads A where the debris left the cursor, then steps it twice.
    gpGameInfo->nGameMode = TIME_TRIAL;
    Car(1, 8);
    SetEffectRandomCursor(34);
    ClearCollisionEvents();
    DebrisEvent e{};
    e.nStrength = 0x4000;
    AddDebrisEvent(e);
    UpdateRaceEffects();
    const int32_t a = GetEffectRandomTables().anA[0], b = GetEffectRandomTables().anA[1];
    ClearBackfireFlames();
    UpdateBackfireFlames(1);
    ASSERT_EQ(s.run.nCount, 2);
    EXPECT_EQ(s.aFlame[0].Second[0], 0x3333 - MulFixed(a, 0xCCC));
    EXPECT_EQ(s.aFlame[1].Second[0], 0x3D70 - MulFixed(b, 0xCCC));
    EXPECT_EQ(GetEffectRandomTables().nCursor, 2);
    ResetRaceScene();
    UnwindAllCleanups();
}

} // namespace

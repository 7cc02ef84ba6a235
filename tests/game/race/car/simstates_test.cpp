// The car simulation states on races loaded through the harness, the test calling the per-tick
// state work as the race tick will: start states by kind of race, promotion along the road order,
// quiet computer cars demoted, stuck ones wrecked and removed once no viewport saw them.
#include "game/race/car/simstates.h"

#include <gtest/gtest.h>

#include "game/engine/render/scenenode.h"
#include "game/engine/render/visgrid.h"
#include "game/race/track/aibin.h"
#include "game/race/car/carphysics.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

constexpr int32_t One = 0x10000;

struct SimStates : RaceHarness {
    void TearDown() override {
        for (DriverRecord& d : gDriverRecord) d = DriverRecord{};
        RaceHarness::TearDown();
    }
    // Loads the race and gives it the driver records race control will give it: the road order is the
    // car order (car i follows car i - 1), gaps d(i) = i, the players' cars driven by their players.
    void Load(int32_t players = 1) {
        RaceSettings s;
        s.nLocalPlayers = players;
        Start(s);
        Frame();
        ASSERT_EQ(gRaceLoaded, 1);
        cars = gRace.raceData.nCars;
        for (int32_t i = 0; i < cars; ++i) {
            DriverRecord& d = gDriverRecord[i];
            d = DriverRecord{};
            d.bActive = 1;
            d.nPlayerRow = gRace.carPlayer[i];
            d.Control = gRace.carPlayer[i] >= 0 ? HUMAN : COMPUTER;
            d.NextCar = static_cast<int8_t>(i == 0 ? cars - 1 : i - 1);
            d.LastCar = static_cast<int8_t>(i == cars - 1 ? 0 : i + 1);
            d.Dist2NextCar = i * One;
        }
        AssignCarSimStates(); // the load's race ticks have moved the states on: start them again
    }
    // The quiet state of a computer car that may be demoted: on four wheels, upright.
    static void Quiet(int32_t car) {
        gCarBody[car].State = FULL;
        gCarBody[car].nContacts = 4;
        gCarBody[car].vGroundUp[1] = One;
    }
    static std::string States() {
        std::string s;
        for (int32_t i = 0; i < gRace.raceData.nCars; ++i) s += "FRCHX"[gCarBody[i].State];
        return s;
    }
    int32_t cars = 0;
};

TEST_F(SimStates, AOnePlayerRaceStartsRedAndPromotesAlongTheRoad) {
    Load();
    ASSERT_EQ(cars, 16);
    ASSERT_EQ(gRace.playerCar[0], 0);
    EXPECT_EQ(States(), "RRRRRRRRRRRRRRRR");
    EXPECT_EQ(gSimStateCounts.fullCarLimit, 4);
    struct Case {
        const char* what;
        int32_t behindGap; // d of the car behind the player (car 1)
        int32_t working;   // the first working value of player 0's record
        const char* states;
    } cases[] = {
        // The player's car is counted, then the walk goes along the next-car links: 15, 14, 13.
        {"ahead of the car behind", 1 * One, 0, "FRRRRRRRRRRRRFFF"},
        // The car behind is nearer to its car ahead than the player is: it comes first.
        {"the car behind is closer", -One, 0, "FFRRRRRRRRRRRRFF"},
        // With the working flag set the car ahead (15) may come first, then the walk runs backwards
        // along the last-car links.
        {"walking back", 1 * One, 1, "FFFRRRRRRRRRRRRF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t i = 0; i < cars; ++i) gCarBody[i].State = RED;
        gDriverRecord[1].Dist2NextCar = c.behindGap;
        gDriverRecord[0].bWorking = c.working;
        UpdateCarSimStates();
        EXPECT_EQ(States(), c.states);
        EXPECT_EQ(gSimStateCounts.fullCarCount, 4);
    }
}

TEST_F(SimStates, QuietComputerCarsAreDemotedUnlessHeldBelowTheGrip) {
    Load();
    struct Case {
        const char* what;
        int32_t grip, contacts, up;
        int32_t state;
    } cases[] = {
        {"quiet on four wheels", gAiBin.grip, 4, One, RED},
        {"held back below the grip", gAiBin.grip - 1, 4, One, FULL},
        {"on three wheels", gAiBin.grip, 3, One, FULL},
        {"leaning", gAiBin.grip, 4, 0xF332, FULL},
        {"just upright enough", gAiBin.grip, 4, 0xF333, RED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t i = 0; i < cars; ++i) Quiet(i);
        // Car 8 lies far from the player's car on the road: it is never promoted back.
        ApplyCarGrip(&gCarDrivetrain[8], c.grip);
        gCarBody[8].nContacts = static_cast<int8_t>(c.contacts);
        gCarBody[8].vGroundUp[1] = c.up;
        UpdateCarSimStates();
        EXPECT_EQ(gCarBody[8].State, c.state);
        EXPECT_EQ(gCarBody[0].State, FULL); // the player's car
        ApplyCarGrip(&gCarDrivetrain[8], 0x1EB8);
    }
}

TEST_F(SimStates, AStuckComputerCarIsWreckedAndRemovedOnceUnseen) {
    Load();
    const int32_t wreck = 8;
    CarBody& b = gCarBody[wreck];
    ASSERT_NE(b.pRootNode, nullptr);
    for (int32_t i = 0; i < cars; ++i) Quiet(i);
    gCarDrivetrain[wreck].bUpsideDown = 1; // as the ground contact raises it after 60 ticks on the roof
    UpdateCarSimStates();
    EXPECT_EQ(b.State, CRASHED_AND_HIT);
    UpdateCarByState(wreck);
    EXPECT_EQ(b.State, CRASHED);
    UpdateCarSimStates(); // a wreck stays a wreck
    EXPECT_EQ(b.State, CRASHED);

    // The loader leaves the grid's culling off, so every cell counts as seen; with it on, the views
    // see only the cells around their cameras.
    SetGridCullingOff(0);
    // Standing in a cell the player's view saw in the last frame, it is seen again: it stays. The
    // frame's own race tick reads the mask first, so the wreck starts as seen by every view.
    b.bySeenMask = 15;
    Frame();
    ASSERT_GT(gTrackGrid.build.nVisible, 0);
    const TrackCell& seen = gTrackGrid.build.cells[gTrackGrid.grid.anVisible[0]];
    const int32_t* player = gCarBody[0].vPosition;
    b.vPosition[0] = seen.nX, b.vPosition[2] = seen.nZ;
    b.bySeenMask = 15;
    Frame();
    EXPECT_EQ(b.bySeenMask, 1);
    UpdateCarByState(wreck);
    EXPECT_EQ(b.State, CRASHED);

    // Out of every cell: no viewport sees it, and the next tick takes it out of the race.
    b.vPosition[0] = player[0] + 4000 * One;
    Frame();
    EXPECT_EQ(b.bySeenMask, 0);
    EXPECT_EQ(b.State, CRASHED);
    UpdateCarByState(wreck);
    EXPECT_EQ(b.State, REMOVED);
    EXPECT_EQ(gDriverRecord[wreck].bActive, 0);
    EXPECT_EQ(gDriverRecord[wreck].bRetired, 1);
    EXPECT_EQ(b.pRootNode->byViewTemplate, 0);
    for (SceneNode* model : {b.pModelHigh, b.pModelMedium, b.pModelLow}) {
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->byViewTemplate, 0);
    }
    UpdateCarSimStates(); // removed cars are left alone
    EXPECT_EQ(b.State, REMOVED);
}

TEST_F(SimStates, SplitScreenHasNoComputerCars) {
    Load(2);
    ASSERT_GE(cars, 2);
    for (int32_t i = 0; i < cars; ++i) {
        SCOPED_TRACE(i);
        if (gRace.carPlayer[i] >= 0) {
            EXPECT_EQ(gCarBody[i].State, FULL);
            continue;
        }
        EXPECT_EQ(gCarBody[i].State, REMOVED);
        EXPECT_EQ(gDriverRecord[i].bActive, 0);
        ASSERT_NE(gCarBody[i].pRootNode, nullptr);
        EXPECT_EQ(gCarBody[i].pRootNode->byViewTemplate, 0);
    }
    // The per-tick rules are for races of one local player.
    const std::string before = States();
    UpdateCarSimStates();
    EXPECT_EQ(States(), before);
}

TEST_F(SimStates, AnUpsideDownHumanCarStopsEveryFullCarForATick) {
    Load();
    for (int32_t i = 0; i < cars; ++i) gCarBody[i].State = RED;
    UpdateCarSimStates();
    const int32_t mover = 15; // promoted with the player's car
    ASSERT_EQ(gCarBody[mover].State, FULL);
    gCarBody[mover].vVelocity[0] = One;
    gCarBody[mover].nSpeed = One;
    gCarDrivetrain[0].bUpsideDown = 1; // set by the test until the ground contact raises it
    const int32_t x = gCarBody[mover].vPosition[0];
    StepCarPhysics();
    EXPECT_EQ(gCarBody[mover].vPosition[0], x);
    EXPECT_EQ(gCarDrivetrain[0].bRighting, 1);
    EXPECT_EQ(gCarDrivetrain[0].bUpsideDown, 0);
    EXPECT_EQ(gCarDrivetrain[0].nUpsideDownTicks, 0);
    StepCarPhysics();
    EXPECT_GT(gCarBody[mover].vPosition[0], x);
}

} // namespace

// The level of detail each viewport shows of each car: the bands and caps of the detail settings,
// the eye point of each view, the own car in the in-car and bonnet views, removed cars, the ghost,
// and the finale and round-end rules; over cars placed by hand on a small scene.
#include <gtest/gtest.h>

#include <string>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/views/carlod.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/car/carload.h"
#include "game/race/car/ghost.h"
#include "game/race/car/testing.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "game/presentation/cameras/testing.h"
#include "game/race/state/testing.h"

namespace {

// Checks which of a car's three models, high, medium or low, ends up visible in a viewport. The
// fixture builds sixteen cars as bare scene nodes in a fresh scene and sets the global game state
// they depend on. A test then moves cars or changes the view, mode or race state, runs
// ChooseCarLod for a viewport, and reads the result back from the nodes' visibility masks. The
// choice works on shared globals and stays in the nodes, so ChooseCarLod has to run again after
// each change before the masks are read.
constexpr int32_t One = 0x10000;

// Saves the global game info and ghost settings before a test alters them and puts them back
// afterwards, so that one test's race state does not leak into the next.
class CarLod : public testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        InitMemoryHeap(8 << 20);
        saved = *gpGameInfo;
        savedReplay = gGhost.lap.replayOn;
        savedGhost = gGhost.run.ghostSlot;
        ResetRaceScene();
        ResetViewCaches();
        root = CreateSceneRoot();
        // A fatal failure here skips the test body but TearDown still runs, which is why the
        // globals are saved before this point.
        ASSERT_NE(root, nullptr);
        gpGameInfo->nLocalPlayers = 1;
        gpGameInfo->nGameMode = SINGLE_RACE;
        gpGameInfo->ChampInfo.nState = RACE_ON;
        for (int32_t& c : gpGameInfo->abCheat) c = 0;
        Detail(3);
        SetRaceData(RaceData{});
        SetRaceCars(16);
        SetTvCameraMode(0);
        for (int i = 0; i < 16; ++i) {
            gCarBody[i] = CarBody{};
            gCarBody[i].vForward[0] = One;
            // Cars start from 210 to 350 units out along x, so a test only has to place the cars
            // it cares about; the rest stay low and take no place under the caps.
            Place(i, 200 + 10 * i); // far away: low detail
            CarNodes n{};
            n.pRoot = CreateNode(root);
            for (SceneNode*& model : n.apDetail) {
                model = CreateNode(n.pRoot);
                // With the masks cleared, a model seen later was switched on by the code under
                // test, and a viewport that was not processed reads as '-'.
                model->byViewTemplate = 0; // the car loader hides them all
            }
            for (int w = 0; w < 2; ++w) n.apWheel[w] = CreateNode(n.pRoot);
            // The steering wheels hang under the medium model while the other two hang under the
            // root, so the tests check both kinds of front wheel node.
            for (int w = 0; w < 2; ++w) n.apSteer[w] = CreateNode(n.apDetail[1]);
            SetCarNodes(i, n);
        }
        // Car 0 is player 0's car; at the origin, the x or z given to another car is directly its
        // distance in the chase view.
        Place(0, 0);
        for (int i = 0; i < 8; ++i) SetPlayerCar(i, i);
        for (int32_t p = 0; p < kLocalPlayers; p++) SetPlayerView(p, VIEW_CHASE);
    }
    void TearDown() override {
        // The car loader's node pointers go first, since they point into the scene that is reset
        // next.
        for (int i = 0; i < kRaceCarSlots; ++i) SetCarNodes(i, CarNodes{});
        for (CarBody& b : gCarBody) b = CarBody{};
        ResetRaceScene();
        UnwindAllCleanups();
        *gpGameInfo = saved;
        SetGhostReplay(savedGhost, savedReplay);
        SetTvCameraMode(0);
        SetRaceData(RaceData{});
        // Must follow the restore of the game info, so that the level is worked out from the saved
        // detail setting and not the test's.
        SetDetailLevel();
    }
    // SetDetailLevel takes no argument, so the setting has to be stored before the call.
    static void Detail(int d) {
        gpGameInfo->nDetail = d;
        SetDetailLevel();
    }
    // Takes whole units and shifts them to 16.16 fixed point. The height is reset to 0, so a test
    // that needs a raised car sets it after this call.
    static void Place(int car, int32_t x, int32_t z = 0) {
        gCarBody[car].vPosition[0] = x << 16;
        gCarBody[car].vPosition[1] = 0;
        gCarBody[car].vPosition[2] = z << 16;
    }
    // 'H', 'M', 'L' for the model shown in the viewport (checked against the level bits), '-' none.
    static char Shown(int car, int v) {
        // Bit v of a node's mask stands for viewport v.
        const uint8_t bit = uint8_t(1u << v);
        const CarNodes& n = gCarLoader.carNodes[car];
        const int high = n.apDetail[0]->byViewTemplate & bit, medium = n.apDetail[1]->byViewTemplate & bit,
                  low = n.apDetail[2]->byViewTemplate & bit;
        // '?' means two models are visible at once and '!' below means the visible model disagrees
        // with the stored level; neither occurs in an expected row, so both fail the comparison.
        if ((high != 0) + (medium != 0) + (low != 0) > 1) return '?';
        if (!high && !medium && !low) return '-';
        const int level = CarLodLevel(car, v);
        const char c = high ? 'H' : medium ? 'M' : 'L';
        return level == (high ? 0 : medium ? 1 : 2) ? c : '!';
    }
    // One character per car, starting with car 0, so a position in the string is the car's number.
    static std::string Row(int v, int cars = 16) {
        std::string s;
        for (int car = 0; car < cars; ++car) s += Shown(car, v);
        return s;
    }

    GameInfo saved{};
    int32_t savedReplay = 0, savedGhost = 0;
    SceneNode* root = nullptr;
};

TEST_F(CarLod, DetailThreeShowsTheFourNearestOfSixHigh) {
    // Six cars compete for four high places: 2, 4, 8 and 10 keep them, while 12 and 13 fall to
    // medium. Car 3 gets the extra 7 so that the loser is not simply the last car.
    for (int car = 1; car <= 6; ++car) Place(car, 2 * car + (car == 3 ? 7 : 0)); // 2, 4, 13, 8, 10, 12
    ChooseCarLod(0);
    EXPECT_EQ(Row(0, 8), "HHHMHHML") << "own car high; cars 3 (13.0) and 6 (12.0) over the cap of 4";
    for (int car = 8; car < 16; ++car) EXPECT_EQ(Shown(car, 0), 'L') << car;
    EXPECT_EQ(gCarLoader.carNodes[1].pRoot->byViewTemplate & 1, 1) << "the root is shown";
    EXPECT_EQ(Row(1, 8), "--------") << "other viewports are left alone";
}

TEST_F(CarLod, SevenInTheMediumBandDropTheTwoFarthest) {
    // Seven cars for five medium places: 27 (car 2) and 26 (car 5) drop to low. The distances are
    // out of order, so the choice must go by distance and not by car number.
    const int32_t at[7] = {21, 27, 22, 23, 26, 24, 25};
    for (int i = 0; i < 7; ++i) Place(i + 1, at[i]);
    ChooseCarLod(0);
    EXPECT_EQ(Row(0, 9), "HMLMMLMML");
    // Of equal distances the first goes.
    for (int car = 1; car < 16; ++car) Place(car, 300);
    // Six cars are one too many, and cars 3 and 5 tie as farthest at 30; car 3 drops to low and
    // car 5 stays medium.
    const int32_t equal[6] = {21, 22, 30, 23, 30, 24};
    for (int i = 0; i < 6; ++i) Place(i + 1, equal[i]);
    ChooseCarLod(0);
    EXPECT_EQ(Row(0, 7), "HMMLMMM");
    // And of equal high ones at detail 2 (one high car at most) likewise.
    Detail(2);
    for (int car = 1; car < 16; ++car) Place(car, 300);
    // Both are 3 units away, one along x and one along z, so only their order can decide: car 1
    // gives way and car 2 stays high.
    Place(1, 3), Place(2, 0, 3);
    ChooseCarLod(0);
    EXPECT_EQ(Row(0, 3), "HMH");
}

TEST_F(CarLod, DetailZeroShowsNoOtherCarHighAndTheOwnCarMedium) {
    Detail(0);
    // The distances 19 and 21 lie on either side of the edge of the medium band at this detail.
    Place(1, 1), Place(2, 4), Place(3, 10), Place(4, 19), Place(5, 21);
    ChooseCarLod(0);
    EXPECT_EQ(Row(0, 6), "MMMMML");
}

TEST_F(CarLod, TheEyePointOfEachView) {
    // Facing along z makes the in-car eye, which lies ahead of the car, move in z and leave x at
    // 0.
    gCarBody[0].vForward[0] = 0, gCarBody[0].vForward[2] = One;
    gCarBody[0].vPosition[1] = 5 << 16;
    SceneNode* bonnet = CreateNode(root);
    SceneNode* rear = CreateNode(root);
    SceneNode* chase = CreateNode(root);
    SetCameraRigNode(0, VIEW_BONNET, bonnet);
    SetCameraRigNode(0, VIEW_REAR, rear);
    SetCameraRigNode(0, VIEW_CHASE, chase);
    // The height of 5.7 differs from the car's 5.0 on purpose: the expected eye height stays 5.0,
    // which shows that the node's height is not used.
    bonnet->WorldMatrix[12] = 0.25f, bonnet->WorldMatrix[13] = 5.7f, bonnet->WorldMatrix[14] = 0.3125f;
    // The expected eye is ten times this offset: 10 x -1.25 = -12.5.
    rear->WorldMatrix[14] = -1.25f;
    // This offset must have no effect, as the chase view measures from the car itself.
    chase->WorldMatrix[14] = -5.4f;
    struct Row {
        int16_t view;
        int32_t x, z;
    } rows[] = {
        {VIEW_CHASE, 0, 0},
        {VIEW_HIGH_CHASE, 0, 0},
        {VIEW_IN_CAR, 0, 4 << 16},       // 2.0 x (2.0 ahead)
        {VIEW_BONNET, 5 << 16, 0x64000}, // 20 x (0.25, 0.3125)
        {VIEW_REAR, 0, -(25 << 16) / 2},
    };
    for (const Row& r : rows) {
        SetPlayerView(0, r.view);
        int32_t eye[3];
        LodEyePoint(0, eye);
        EXPECT_EQ(eye[0], r.x) << r.view;
        EXPECT_EQ(eye[1], 5 << 16) << r.view << ": at the car's height";
        EXPECT_EQ(eye[2], r.z) << r.view;
    }
    // The bonnet view measures from 20 times its offset: a car 24.0 ahead is inside the high band.
    SetPlayerView(0, VIEW_BONNET);
    Place(1, 0, 24);
    // Place put the car at height 0; raising it level with the eye leaves only the horizontal
    // distance. From the bonnet eye at (5, 6.25) that is 5 across and 17.75 ahead, about 18.4,
    // against 24 from the chase view.
    gCarBody[1].vPosition[1] = 5 << 16;
    ChooseCarLod(0);
    EXPECT_EQ(Shown(1, 0), 'H');
    SetPlayerView(0, VIEW_CHASE);
    ChooseCarLod(0);
    EXPECT_EQ(Shown(1, 0), 'M');
    // A TV camera's own position.
    SceneNode* tv = CreateCameraNode(nullptr, nullptr, nullptr, root);
    // Starts from a copy of the current cameras so that only the first node and the count change.
    TvCameras cameras = gCameras.tv;
    cameras.apNode[0] = tv;
    cameras.nCount = 1;
    SetTvCameras(cameras);
    tv->WorldMatrix[12] = 7.5f, tv->WorldMatrix[13] = 2.0f, tv->WorldMatrix[14] = -3.0f;
    // The player's view is still chase, so the eye below shows that TV mode takes precedence. Here
    // the height comes from the camera as well, 2.0 and not the car's 5.0.
    SetTvCameraMode(1);
    int32_t eye[3];
    LodEyePoint(0, eye);
    EXPECT_EQ(eye[0], 0x78000);
    EXPECT_EQ(eye[1], 2 << 16);
    EXPECT_EQ(eye[2], -(3 << 16));
}

TEST_F(CarLod, TheOwnCarInTheInCarAndBonnetViews) {
    gpGameInfo->nLocalPlayers = 2;
    SetPlayerView(0, VIEW_IN_CAR);
    Place(1, 0, 1);
    ChooseCarLod(0);
    ChooseCarLod(1);
    EXPECT_EQ(Shown(0, 0), '-') << "no body of the own car in the in-car view";
    EXPECT_EQ(Shown(0, 1), 'H') << "the other viewport sees it";
    // 15 & ~1 is 14: only the bit of viewport 0 is cleared, so the other player still sees the
    // wheels.
    EXPECT_EQ(gCarLoader.carNodes[0].apWheel[0]->byViewTemplate, 15 & ~1);
    EXPECT_EQ(gCarLoader.carNodes[0].apSteer[1]->byViewTemplate, 15 & ~1);
    SetPlayerView(0, VIEW_CHASE);
    SetPlayerView(1, VIEW_BONNET);
    // The pass for viewport 0 has to set its wheel bit again after the in-car view cleared it.
    ChooseCarLod(0);
    ChooseCarLod(1);
    EXPECT_EQ(Shown(0, 0), 'H');
    for (SceneNode* n : {gCarLoader.carNodes[0].apWheel[0], gCarLoader.carNodes[0].apWheel[1],
                         gCarLoader.carNodes[0].apSteer[0]})
        EXPECT_EQ(n->byViewTemplate, 15) << "chase: all four front wheels";
    for (SceneNode* n : {gCarLoader.carNodes[1].apWheel[0], gCarLoader.carNodes[1].apWheel[1],
                         gCarLoader.carNodes[1].apSteer[0], gCarLoader.carNodes[1].apSteer[1]})
        EXPECT_EQ(n->byViewTemplate, 15 & ~2) << "bonnet: hidden in its own viewport only";
    // Player 1's view is still bonnet, so the wheels come back through the TV mode alone.
    SetTvCameraMode(1);
    ChooseCarLod(1);
    EXPECT_EQ(gCarLoader.carNodes[1].apWheel[0]->byViewTemplate, 15) << "not through a TV camera";
}

TEST_F(CarLod, RemovedCarsAndTheGhost) {
    Place(1, 3), Place(2, 0, 3);
    gCarBody[3].State = REMOVED;
    Place(3, 4);
    ChooseCarLod(0);
    EXPECT_EQ(Shown(3, 0), '-');
    EXPECT_EQ(gCarLoader.carNodes[3].pRoot->byViewTemplate & 1, 0);
    gpGameInfo->nGameMode = TIME_TRIAL;
    // The first argument is the ghost's car slot, the second whether its replay is on.
    SetGhostReplay(1, 1);
    ChooseCarLod(0);
    EXPECT_EQ(Shown(3, 0), 'H') << "a time trial still shows it";
    // The whole mask is compared: with one local player only bit 0 may be set.
    EXPECT_EQ(gCarLoader.carNodes[1].pRoot->byViewTemplate, 1) << "the ghost in every local viewport";
    for (int v = 0; v < 4; ++v) EXPECT_EQ(Shown(2, v), '-') << "the other of cars 1 and 2, viewport " << v;
    SetGhostReplay(1, 0);
    ChooseCarLod(0);
    EXPECT_EQ(gCarLoader.carNodes[1].pRoot->byViewTemplate, 0);
    // Moving the ghost to slot 2 swaps the roles, so car 1 is now the one hidden.
    SetGhostReplay(2, 1);
    ChooseCarLod(0);
    EXPECT_EQ(gCarLoader.carNodes[2].pRoot->byViewTemplate, 1);
    EXPECT_EQ(Shown(1, 0), '-');
}

TEST_F(CarLod, TheFinaleAndRoundEndRules) {
    gpGameInfo->ChampInfo.nState = CHAMP_FINALE;
    // At 100 units car 1 would be low in a normal race, so its high model comes from the finale
    // rule.
    Place(1, 100);
    ChooseCarLod(0);
    for (int car = 0; car < 2; ++car) {
        EXPECT_EQ(gCarLoader.carNodes[car].pRoot->byViewTemplate, 1) << car;
        EXPECT_EQ(gCarLoader.carNodes[car].apDetail[0]->byViewTemplate, 1) << car;
        EXPECT_EQ(Shown(car, 0), 'H') << car;
    }
    gpGameInfo->ChampInfo.nState = ROUND_END;
    SetPlayerView(0, VIEW_BONNET);
    ChooseCarLod(0);
    // The farthest car stands 350 units away, and sixteen high cars also exceed the cap of a
    // normal race.
    EXPECT_EQ(Row(0), std::string(16, 'H')) << "every car high, however far";
    EXPECT_EQ(gCarLoader.carNodes[0].apWheel[0]->byViewTemplate, 15)
        << "front wheels shown in the bonnet view";
    gpGameInfo->ChampInfo.nState = SHOW_CHAMP_RES;
    ChooseCarLod(0);
    EXPECT_EQ(gCarLoader.carNodes[0].apWheel[1]->byViewTemplate, 15);
    // Same car and same bonnet view, back in a running race: bit 0 is cleared again (14), so the
    // wheels shown above were due to the race state.
    gpGameInfo->ChampInfo.nState = RACE_ON;
    ChooseCarLod(0);
    EXPECT_EQ(gCarLoader.carNodes[0].apWheel[1]->byViewTemplate, 14);
}

TEST_F(CarLod, TheShowOperationsKeepTheLevelBitsPerViewport) {
    ShowCarMediumDetail(4, 2);
    ShowCarLowDetail(4, 1);
    ShowCarHighDetail(4, 3);
    // Two bits per viewport, viewport v at bit 2v, holding 0 for high, 1 for medium and 2 for low:
    // 0 + 16 + 8 = 24. The three calls go out of viewport order, so each has to leave the others'
    // bits alone.
    EXPECT_EQ(gCarLoader.carNodes[4].pRoot->byUserTag, (0 << 6) | (1 << 4) | (2 << 2));
    HideCarInViewport(4, 2);
    EXPECT_EQ(Shown(4, 2), '-');
    EXPECT_EQ(CarLodLevel(4, 2), 1) << "hiding keeps the level";
    EXPECT_EQ(Shown(4, 1), 'L');
    EXPECT_EQ(Shown(4, 3), 'H');
}

} // namespace

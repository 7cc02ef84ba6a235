// The fly-pasts in a race on the sample disc: the flyers and the path flyer loaded by circuit and
// weather from the horizon pack, the airborne camera under the first of them, the race frame's copy
// of their poses and lamps into the scene, and golden frames (checked by eye in BUILD/shots/flypast-*.png)
// of circuit 0's flyer crossing the sky and of the view from under it.
#include <gtest/gtest.h>

#include <string>

#include "game/engine/render/kd3d.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/effects/flyers.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/car/viewhooks.h"
#include "game/presentation/effects/testing.h"
#include "game/presentation/views/testing.h"
#include "tests/game/fixtures/presentation_tables.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

// The frames show the fly-pasts where the test has stepped them, whatever the effects update does.
void EffectsLeavingTheFlyPasts() {
    const FlyerList flyers = GetFlyers();
    const PathFlyer path = GetPathFlyer();
    UpdateRaceEffects();
    SetFlyers(flyers);
    SetPathFlyer(path);
}

class FlyPasts : public RaceHarness {
protected:
    void StartAndSettle(const RaceSettings& s) {
        PresentationTables table = recorder.Base();
        table.effects.UpdateRaceEffects = EffectsLeavingTheFlyPasts;
        recorder.Install(table);
        Start(s);
        Frames(3);
        SetHudShown(0);
        Frames(2);
    }
    void Leave() {
        RequestLeaveRace();
        Frame();
    }
    static void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            UpdateFlyers();
            if (IsPathFlyerActive()) UpdatePathFlyer();
        }
    }
};

// Circuit 0 keeps its two flyers in the rain, the model's node of id 999 left out, and hangs the
// airborne camera under the first; circuit 2 in the rain has neither flyers nor path flyer and
// leaves the airborne slot empty; circuits 1 and 8, dry, have both and hang the camera under the
// path flyer, circuit 8 with the one flyer its one route flies. No flyer's model is drawn at the
// world's origin.
TEST_F(FlyPasts, LoadedByCircuitAndWeather) {
    struct Case {
        int32_t circuit, weather, flyers, path;
    };
    const Case kCases[] = {{0, 3, 2, 0}, {2, 3, 0, 0}, {1, 1, 2, 1}, {8, 1, 1, 1}, {3, 1, 0, 1}};
    for (const Case& c : kCases) {
        RaceSettings s;
        s.nTrack = c.circuit;
        s.nWeather = c.weather;
        StartAndSettle(s);
        const std::string what =
            "circuit " + std::to_string(c.circuit) + " weather " + std::to_string(c.weather);
        const FlyerList& flyers = GetFlyers();
        EXPECT_EQ(flyers.nCount, c.flyers) << what;
        for (int32_t i = 0; i < flyers.nCount; ++i) {
            SceneNode* node = flyers.aFlyer[size_t(i)].pNode;
            ASSERT_NE(node, nullptr) << what;
            EXPECT_EQ(node->nId, kFlyerNodeId) << what;
            EXPECT_NE(node->pParent->pParent, nullptr) << what;
            EXPECT_EQ(node->pParent->pParent, FarObjectsGroup()) << what << ": a far object";
        }
        if (c.flyers) {
            SceneNode* top = flyers.aFlyer[0].pNode->pParent;
            EXPECT_EQ(top->pChild->pNext->nId, 999) << what << ": stays as it was";
            EXPECT_EQ(top->pChild->pNext->pNext, flyers.aFlyer[1].pNode) << what;
            Frame();
            for (SceneNode* n = top->pChild; n; n = n->pNext) {
                if (n->nId != kFlyerNodeId) continue;
                const float* at = &n->WorldMatrix[12];
                EXPECT_TRUE(at[0] != 0 || at[1] != 0 || at[2] != 0 || n->byViewTemplate == 0)
                    << what << ": a flyer model at the origin";
            }
        }
        EXPECT_EQ(IsPathFlyerActive(), c.path) << what;
        SceneNode* camera = gCameras.rig[0][VIEW_AIRBORNE];
        SceneNode* under = c.path ? GetPathFlyer().pGroup : c.flyers ? flyers.aFlyer[0].pNode : nullptr;
        EXPECT_EQ(camera ? camera->pParent : nullptr, under) << what;
        if (camera) {
            EXPECT_EQ(camera->nId, 999) << what;
        }
        if (c.path) {
            EXPECT_EQ(GetPathFlyer().pModel->nId, kFlyerNodeId) << what;
            EXPECT_EQ(GetPathFlyer().pModel->pParent, GetPathFlyer().pGroup) << what;
            EXPECT_EQ(GetPathFlyer().pGroup->pParent, FarObjectsGroup()) << what;
        }
        Leave();
    }
}

// The race frame puts each flyer's node where its record is and shows only the lit lamps: set A's
// and the path flyer's in every view, set B's in the first only.
TEST_F(FlyPasts, TheFrameTakesThePosesAndTheLitLamps) {
    RaceSettings s;
    s.nTrack = 1;
    StartAndSettle(s);
    const FlyerRecord& f = GetFlyers().aFlyer[1];
    ASSERT_EQ(f.bLightsA, 1);
    auto masks = [](const FlyerLightSet& set) {
        std::string m;
        for (SceneNode* n : set.apNode) m += n ? std::to_string(n->byViewTemplate) + " " : "- ";
        return m;
    };
    Frame();
    EXPECT_EQ(masks(f.LightsA), "15 0 0 0 ");
    Ticks(1);
    Frame();
    EXPECT_EQ(masks(f.LightsA), "0 15 0 0 ");
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(f.pNode->LocalMatrix[12 + k], float(f.aMatrix[12 + k]) / 65536.0f) << k;
    EXPECT_FLOAT_EQ(f.pNode->WorldMatrix[12], float(f.aMatrix[12]) / 65536.0f);

    const PathFlyer& p = GetPathFlyer();
    Ticks(200); // off the pad and climbing
    Frame();
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(p.pGroup->WorldMatrix[12 + k], float(p.aGroupMatrix[12 + k]) / 65536.0f) << k;
    EXPECT_FLOAT_EQ(p.pModel->LocalMatrix[5], float(p.aModelMatrix[5]) / 65536.0f) << "pitched";
    int32_t shown = 0;
    for (int32_t k = 0; k < kFlyerLights; ++k) {
        EXPECT_EQ(p.apLight[k]->byViewTemplate, p.abyLit[k] ? 15 : 0) << k;
        shown += p.apLight[k]->byViewTemplate != 0;
    }
    EXPECT_EQ(shown, 1);

    // The sample flyer has set A's four lamps only: here they stand for set B's.
    FlyerList swapped = GetFlyers();
    FlyerRecord& b = swapped.aFlyer[1];
    b.LightsB = b.LightsA;
    b.bLightsA = 0;
    b.bLightsB = 1;
    SetFlyers(swapped);
    Frame();
    EXPECT_EQ(masks(f.LightsB), "0 1 0 0 ");
    Leave();
}

// Circuit 0's first flyer coming in high over the far end of the start straight, a second apart,
// seen from the grid (a small plane above the field); then the airborne view from under it: the
// plane's side close by and the first bend below.
TEST_F(FlyPasts, GoldenFlyerCrossingTheSky) {
    StartAndSettle(RaceSettings{});
    ASSERT_EQ(GetFlyers().nCount, 2);
    struct Shot {
        const char* name;
        int32_t ticks;
        int16_t view;
        uint32_t golden;
    };
    const Shot kShots[] = {
        {"flypast-crossing-1", 200, VIEW_CHASE, 3729001925u},
        {"flypast-crossing-2", 25, VIEW_CHASE, 2175371204u},
        {"flypast-airborne", 0, VIEW_AIRBORNE, 3944838593u},
    };
    float was = 0;
    for (const Shot& shot : kShots) {
        Ticks(shot.ticks);
        SetPlayerView(0, shot.view);
        Frame();
        Frame();
        ShownFrameShot(shot.name);
        const float x = GetFlyers().aFlyer[0].pNode->WorldMatrix[12];
        if (shot.ticks == 25) {
            EXPECT_NEAR(was - x, 25 * 2.985f, 0.1f) << "a second's flight";
        }
        was = x;
        EXPECT_EQ(ShownFrameChecksum(), shot.golden) << shot.name << ": golden frame";
    }
    Leave();
}

} // namespace

// Car level of detail: which of each car's three body models each viewport shows, by the car's
// ground distance from the view's eye point and by caps on the nearer models a viewport may show.
#pragma once
#include <cstdint>

#include "game/race/car/viewhooks.h"
#include "game/race/state/racestate.h"

constexpr int32_t kLodHigh = 0, kLodMedium = 1, kLodLow = 2;
constexpr uint8_t kNoLodView = 8; // no view remembered yet

// How far ahead of the car each view measures from (16.16, by CameraView).
extern const int32_t LodEyeFactors[kCameraViews];

// What each viewport used at its last choice, and the first player's view for the cockpit.
struct LodViewCache {
    uint8_t abyView[kLocalPlayers]; // the view or TV camera used
    int32_t abTvMode[kLocalPlayers];
    uint8_t byCockpitView;
    int32_t bCockpitTvMode;
};
// The split screen's choice decides which cars are seen; a test that stages its own says so here.
void SetCarInVisibleCell(int32_t car, int32_t seen);

// The detail models of a car a test handed over; all null when it handed none.
struct CarModelNodes {
    SceneNode* pHigh;
    SceneNode* pMedium;
    SceneNode* pLow;
};
// A test's detail models of a car, which the views show in place of the car loader's.
void SetCarModelNodes(int32_t car, SceneNode* high, SceneNode* medium, SceneNode* low);
// The car's model at level 0 (high) to 2 (low): a test's, else the car loader's; null when none.
SceneNode* GetCarModelNode(int32_t car, int32_t level);
const CarModelNodes& GetHandedCarModels(int32_t car);
// Goes with the race scene.
void ForgetCarModelNodes();

void ChooseCarLod(int32_t viewport);
void ResetViewCaches();
void ShowCarHighDetail(int32_t car, int32_t viewport);
void ShowCarMediumDetail(int32_t car, int32_t viewport);
void ShowCarLowDetail(int32_t car, int32_t viewport);
void HideCarInViewport(int32_t car, int32_t viewport);
// The level the car's root records for the viewport (kLodHigh to kLodLow).
int32_t CarLodLevel(int32_t car, int32_t viewport);
// The eye point ChooseCarLod measures from in the viewport.
void LodEyePoint(int32_t viewport, int32_t* eye);

// Recomputes the effects' three view masks of every car from what the viewports showed.
void RefreshCarViewMasks();

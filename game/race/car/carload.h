// The car loader: puts the race's cars into the scene. For each car index it converts the three
// detail models of the car's make from the car pack (read item by item), gives team-mates their own
// race numbers and human cars their drivers' name strips, and sets up the car's nodes and physics on
// its grid slot. The full field of a one-player race or championship comes in team pairs (the second
// car of a pair shares its team-mate's meshes through clones); link-up, split-screen and time-trial
// races load only the cars they race. A model that lacks a looked-up node leaves it null.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/race/car/carmakes.h"
#include "game/race/state/racestate.h"

struct SceneNode;

constexpr int32_t kCarModelSet10 = 10; // car 5 of a full field
constexpr int32_t kCarPackItems = 34;
constexpr int32_t kCarBodyNodeId = 300;
constexpr uint8_t kNoSpecialPair = 255;

enum CarDetailLevel : int32_t { CAR_HIGH = 0, CAR_MEDIUM = 1, CAR_LOW = 2 };

struct CarNodes {
    SceneNode* pRoot;       // a group under the scene root, id 2000 once set up
    SceneNode* apDetail[3]; // high, medium, low; hidden after loading
    SceneNode* apWheel[4];  // wheel nodes 1-4 below the root
    SceneNode* apSteer[2];  // steering nodes 1 and 2 of the medium model
    SceneNode* pBody;       // node 300 of the high model
    int32_t nType;          // the make it drives as, 0-9
};

// The race's cars as the loader holds them; the race's begin and the heap's clean-up reset them.
struct CarLoaderShared {
    CarNodes carNodes[kRaceCarSlots]{};
    // The first car of the pair carrying make 8 and make 9; kNoSpecialPair when none.
    uint8_t specialCarPair[2] = {kNoSpecialPair, kNoSpecialPair};
};
extern const CarLoaderShared& gCarLoader;

// Forgets the previous race's cars and sets the special-vehicle markers to none.
void ResetCarLoader();
// A car's nodes as a load leaves them; a car outside the slots is ignored.
void SetCarNodes(int32_t car, const CarNodes& nodes);
// The first cars of the pairs carrying make 8 and make 9, as the championship loader finds them.
void SetSpecialCarPairs(uint8_t heavy, uint8_t open);
// The finale's model in place of all three detail models, its body and wheel nodes with it.
void UseFinaleModel(int32_t car, SceneNode* model);
// The pack item of a make's high model (0-9, or kCarModelSet10); -1 for anything else.
int32_t CarModelItem(int32_t make);
// The texture palette of a car's models in this race.
int32_t CarTexturePalette(int32_t car, int32_t make);
// Whether the car's textures load halved in this race.
int32_t IsCarTextureHalved(int32_t car);
// Appends the model file name of make 0-9 at level 0-2; another make appends nothing.
void AppendCarModelName(int32_t make, int32_t level, char* text, size_t size);
// The make of the player's car in this race, after appending its model name for the level.
int32_t GetPlayerCarModelName(int32_t player, char* text, size_t size, int32_t level);

void LoadCarModels(int32_t car, int32_t make, int32_t flag);
void LoadChampionshipCars();
void LoadRaceCars();
void SetUpCar(int32_t car);
void SetLowDetailWheelOffsets(int32_t car);
// The low-detail wheel offsets of a car type (16.16).
void GetLowDetailWheelOffsets(int32_t type, int32_t* front, int32_t* rear);

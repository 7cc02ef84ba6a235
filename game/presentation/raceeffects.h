// Race effects: the effect pictures, per-race set-up and per-tick update of particles, debris,
// weather and car lights, and the car corners that contacts are placed at.
#pragma once
#include <cstdint>

#include "game/race/state/racehooks.h"

struct CarBody;
struct SceneNode;

// Items of the race image pack: 17 effect pictures, then 6 car-light pictures.
constexpr int32_t kEffectPictureItems = 23;

extern const SparkCorners gSparkCorners;

void LoadEffectTextures();
void InitRaceEffects(CarBody* bodies, SceneNode* camera);
void ResetRaceEffects();
void UpdateRaceEffects();

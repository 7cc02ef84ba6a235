// Race effects: the effect pictures, per-race set-up and per-tick update of particles, debris,
// weather and car lights, and the car corners that contacts are placed at.
#pragma once
#include <cstdint>

#include "game/race/state/racehooks.h"

struct CarBody;
struct SceneNode;
struct Rect16;

// Items of the race image pack: 17 effect pictures, then 6 car-light pictures.
constexpr int32_t kEffectPictureItems = 23;

extern const SparkCorners gSparkCorners;

void LoadEffectTextures();
void InitRaceEffects(CarBody* bodies, SceneNode* camera);
void ResetRaceEffects();
void UpdateRaceEffects();

// Per car, bit v set when viewport v shows the car's full model; all 0 while no effect sets them.
extern uint8_t gCarFullViewMask[16];
// The per-view passes (before the scene of view i is drawn) and the per-frame sprite lists.
void PrepareViewLightsAndMarks(int32_t viewIndex);
void QueueViewWeatherAndLights(SceneNode* camera, const Rect16* flareRect, int32_t viewIndex);
void QueueViewEffectSprites(int32_t viewIndex);
void BuildParticleSprites();
void BuildSpraySprites();
void UpdateBackfireFlames(int32_t car);
// Recomputes the per-car effect masks from what the viewports show.
void RefreshCarViewMasks();

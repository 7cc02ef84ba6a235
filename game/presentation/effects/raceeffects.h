// Race effects: the effect pictures, per-race set-up, restart and per-tick update of particles,
// debris, flames, weather, weapons and fly-pasts, the per-car masks of the viewports that show each
// car, and the car corners that contacts are placed at.
#pragma once
#include <cstdint>

#include "game/engine/render/effectbatches.h"
#include "game/presentation/effects/effectviews.h"
#include "game/race/track/effecthooks.h"

struct CarBody;
struct SceneNode;
struct TextureEntry;

// Items of the race image pack: 17 effect pictures, then 6 car-light pictures.
constexpr int32_t kEffectPictureItems = 23;
constexpr int32_t kEffectImageItems = 17;
constexpr int32_t kCarLightItems = 6;
constexpr int32_t kStagingQuads = 200;

enum EffectImage : int32_t {
    EFFECT_SMOKE,
    EFFECT_DUST,
    EFFECT_SPRAY,
    EFFECT_MUD,
    EFFECT_GRAVEL,
    EFFECT_GRASS,
    EFFECT_SNOWFLAKE, // also the blast flash
    EFFECT_ANIMAL_A,
    EFFECT_ANIMAL_B,
    EFFECT_BANG, // backfire flames
    kEffectImages
};

extern const SparkCorners gSparkCorners;

extern TextureEntry* const (&gEffectImages)[kEffectImages];
// What InitRaceEffects sets for the race, each field at its own step of the set-up.
struct RaceEffects {
    uint8_t sparkColour[4]{};      // red, green, blue, alpha
    uint8_t rainStreakColour[4]{}; // the passes set its alpha per streak
    // Sprites of one kind are copied here and handed on in one call; the records link into a ring.
    BillboardElement stagingQuads[kStagingQuads]{};
    int32_t specialWeapons = 0; // a car of the special type is in the race
};
extern const RaceEffects& gRaceEffects;
BillboardElement* StagingQuads(); // the per-view passes fill them

// The circuit group 0-3 of the dust and gravel pictures.
int32_t EffectCircuitGroup(int32_t circuit);

void LoadEffectTextures();
void InitRaceEffects(const CarBody* bodies, SceneNode* camera);
void ResetRaceEffects();
void UpdateRaceEffects();

// The tyre marks' set-up, restart and fade, which the set-up, reset and update run (trackdecals).
void InitTrackDecals();
void ResetTyreMarks();
void FadeTyreMarks();

// The per-frame sprite lists, built when the scene takes the cars' state.
void BuildParticleSprites();
void BuildSpraySprites();
void UpdateBackfireFlames(int32_t car);

// The effect components the update steps, in its order; tests put recorders in their place.
struct RaceEffectOwners {
    void (*TickBackfire)();
    void (*MoveParticles)();
    void (*MoveDebrisShards)();
    void (*MoveSparks)();
    void (*UpdateWind)();
    void (*EmitParticlesForCar)(int32_t car);
    void (*ClearCarEmitters)(int32_t car);
    void (*ApplyBlasts)();
    void (*MoveProjectiles)();
    void (*UpdateCrashDebris)();
    void (*UpdateFlyers)();
    void (*UpdatePathFlyer)();
    int32_t (*IsPathFlyerActive)();
    void (*FadeTyreMarks)();
    void (*PlayPositionalSound)(const int32_t* position, int32_t event, const int32_t* strength,
                                int32_t playerFlag);
};
extern const RaceEffectOwners kRaceEffectOwners;
// The owners' ClearCarEmitters, for the cockpit when it shows.
void ClearEmittersOfCar(int32_t car);

// The race's hooks into the presentation's effects, which sit above the race and register the table
// at start-up (tests register their own). The pointers of a registered table are never null.
#pragma once
#include <cstdint>

struct CarBody;
struct SceneNode;

// The three 16.16 values of the car-local corners that wall and car contacts are placed at.
struct SparkCorners {
    int32_t aFront[3];    // (1.9, -0.2, 0.8)
    int32_t aRear[3];     // (-2.1, 0.075, 0.8)
    int32_t nHeightLimit; // 0.65
};

// What the race calls of the effects: the flyers, the weather and horizon, the effect passes and
// the flying parts.
struct EffectServiceHooks {
    void (*LoadFlyers)(const char* horizonPack);
    void (*LoadPathFlyer)(const char* horizonPack);
    void (*SetFlyerRoutes)();
    void (*SetPathFlyerRoute)();
    void (*SelectWeatherAndHorizon)();
    int32_t (*GetHorizonIndex)();
    void (*LoadEffectTextures)();
    void (*InitRaceEffects)(const CarBody* bodies, SceneNode* camera);
    void (*ResetRaceEffects)();
    void (*UpdateRaceEffects)();
    const SparkCorners* (*GetSparkCorners)();
    void (*DetachCarPart)(int32_t panelSlot, CarBody* body);
    int32_t (*GetFlyingPartCount)();
    // Resting flag and rest timer of live flying part i; 0 when i is not live.
    int32_t (*GetFlyingPartRest)(int32_t i, int32_t* resting, int32_t* restTimer);
    void (*ShatterTrackObject)(void* object, int32_t pushX, int32_t pushY, int32_t pushZ);
};

void SetEffectServiceHooks(const EffectServiceHooks* hooks);
// The registered table; fatal when the race calls into it before it was registered.
const EffectServiceHooks& EffectService();

// The per-view effect passes: for each viewport, before its scene is drawn, shadows, brake lamps and
// tyre marks, then weather, lamps and glows, then the effect sprites (weather, spray, weapons,
// flames, particles, shards, sparks) handed to the renderer's queues and the view batches.
#pragma once
#include <cstdint>

#include "game/presentation/effects/effectviews.h"

struct SceneNode;
struct Rect16;
struct TextureEntry;
struct BillboardElement;

constexpr int32_t kParticleLists = 5;     // mud, gravel, grass, smoke, dust
constexpr int32_t kBrakeLampBrake = 6553; // 0.1

// Bit i set once car i's shadow is placed this frame.
extern const uint16_t& gShadowsPlaced;

void PrepareViewLightsAndMarks(int32_t viewIndex);
void QueueViewWeatherAndLights(SceneNode* camera, const Rect16* flareRect, int32_t viewIndex);
void QueueViewEffectSprites(int32_t viewIndex);

// What the passes take from the effects that own it: shadows, tyre marks, lamps and glows, painted
// lines, and the frame's sprite, shard and spark lists (the copies answer how many they wrote,
// at most max, filtered by the viewport where the owner keeps masks). Tests put recorders here.
struct ViewEffectOwners {
    void (*StartTyreMarkFrame)();
    void (*PlaceCarShadow)(int32_t car);
    void (*StopSkidSounds)(int32_t car);
    int32_t (*IsWheelMarking)(int32_t car, int32_t wheel);
    void (*CloseWheelMark)(int32_t car, int32_t wheel);
    void (*TyreMarkStep)(int32_t car);
    void (*EndTyreMarkFrame)();
    void (*PrepareCarLights)(int32_t car);
    void (*QueueCarLamps)(int32_t car, SceneNode* camera);
    void (*PlaceCarGlows)(int32_t car);
    void (*QueueCarGlows)(int32_t car);
    void (*QueuePaintedGrid)(SceneNode* camera);
    void (*QueuePaintedLines)();
    void (*QueueCarShadows)(int32_t view);
    TextureEntry* (*GlowImageB)(); // null while glows are not available
    int32_t (*CopySpraySprites)(BillboardElement* to, int32_t max);
    int32_t (*CopyFlames)(BillboardElement* to, int32_t max, int32_t view);
    int32_t (*ParticleCount)();
    int32_t (*CopyParticles)(int32_t list, BillboardElement* to, int32_t max, int32_t view);
    int32_t (*CopyShards)(EffectShard* to, int32_t max, int32_t view);
    int32_t (*CopySparks)(EffectSpark* to, int32_t max, int32_t view);
};
extern const ViewEffectOwners kViewEffectOwners;

// Particles: the dirt, smoke and water the wheels throw up. A pool of 80 particles for thrown mud,
// gravel and grass and for tyre-smoke and dust puffs, linked into five lists by 8-bit indices, and the
// wet spray (a cloud behind each moving car and short trails behind its wheels). Moved and emitted
// once a race tick, turned into camera-facing sprites before every frame. A car whose body slides on
// the road also posts spark events to the race's list.
#pragma once
#include <cstdint>

#include "game/engine/render/effectbatches.h"

struct CarBody;
struct CarDrivetrain;

constexpr int32_t kParticleSlots = 80;
constexpr int32_t kThrownLists = 3;
constexpr int32_t kPuffLists = 2;
constexpr int32_t kSprayRows = 16;
constexpr int32_t kSpraySpriteSlots = 199;

enum ThrownList : int32_t { THROWN_MUD, THROWN_GRAVEL, THROWN_GRASS };
enum PuffList : int32_t { PUFF_SMOKE, PUFF_DUST };

struct SmokeParticle {
    int32_t vPosition[3];
    int32_t nSize; // half the side of its sprite
    int32_t vVelocity[3];
    int32_t nGrowth; // puffs: added to the size and to y every tick
    int32_t nFloor;  // thrown: the ground height it left the wheel at
    int32_t nFade;   // puffs: its low byte comes off the alpha every tick
    uint8_t byAlpha;
    uint8_t byViewMask;
    uint8_t byLife;
    int8_t nPrev, nNext; // -1 ends the list
    int8_t nWheel, nCar; // smoke only
};

struct ParticleList {
    int32_t nCount;
    int8_t nHead; // -1 empty
};

struct ParticlePool {
    SmokeParticle aSlot[kParticleSlots];
    BillboardElement aSprite[kParticleSlots];
    int8_t anFree[kParticleSlots];
    int32_t nFreeTop;
    int32_t nTotal;
    ParticleList aThrown[kThrownLists];
    ParticleList aPuff[kPuffLists];
};

struct PuffKind {
    int32_t nLife;
    int32_t nThreshold; // on the slip speed
    int32_t nRise;      // vertical speed factor
    int32_t nGrowth;
    int32_t nIntensity;
    int32_t nStartSize; // also the height above the ground
    int32_t nDrift;     // sideways
    int32_t nCarried;   // share of the car's velocity taken off
    int32_t nStartAlpha;
    int32_t nFade;
    int32_t nJitter; // of the growth
};

struct ThrownConstants {
    int32_t nLife, nSize, nAlpha;
    int32_t nIntensity, nThrow, nRise, nJitter;
    int32_t nGravity; // per tick, 0 with cheat toggle 5
};

struct SprayTrail {
    int32_t bActive;
    int32_t vVelocity[3];
    int32_t nGrowth;
    int32_t nAlpha;
    int32_t nAlphaStep;
    uint8_t abWheel[4];
};

struct SprayCloud {
    int32_t bActive;
    int32_t nHeight;
    int32_t nTipHeight;
    int32_t vReach[3];
    int32_t vBase[3];
    int32_t vTip[3];
    int32_t nAlpha; // 0-255
    int32_t nTipAlpha;
};

void InitParticles();
void ResetParticles();
void ResetParticleEmitters();
void ClearCarEmitters(int32_t car);
void MoveParticles();
void EmitParticlesForCar(const CarDrivetrain& drivetrain, const CarBody& body);
void EmitParticlesForCar(int32_t car); // the car's own rows
void BuildParticleSprites();
void BuildSpraySprites(const CarBody* bodies);
void BuildSpraySprites(); // the race's bodies

// What the effect passes copy: the live total, the sprites of one list (0-2 thrown, 3-4 puffs) that
// viewport view sees, and the spray sprites. Each copy answers how many it wrote, at most max.
int32_t ParticleCount();
int32_t CopyParticles(int32_t list, BillboardElement* to, int32_t max, int32_t view);
int32_t CopySpraySprites(BillboardElement* to, int32_t max);

const ParticlePool& GetParticlePool();
const PuffKind& GetPuffKind(int32_t list);
const ThrownConstants& GetThrownConstants();
const SprayTrail& GetSprayTrail(int32_t car);
const SprayCloud& GetSprayCloud(int32_t car);
int32_t GetSpraySpriteCount();
const BillboardElement* GetSpraySprites();

// For tests: a live slot's life set outright.
void SetParticleLife(int32_t slot, uint8_t life);

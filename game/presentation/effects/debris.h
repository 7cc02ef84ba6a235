// Crash debris: coloured shards thrown from impacts and from shattered trackside boards, short
// sparks from scrapes, and body panels that fly off a damaged car, tumble, land and lie on the track
// for a while. The collisions' event lists of the tick become shards and sparks in the effects
// update; the damage classifier throws the panels and the boards' code shatters them. Before every
// frame the sparks and shards are exported for the effect passes; the parts are scene nodes whose
// 16.16 matrices the race frame copies into them. Randomness comes from the shared effect tables
// and two tables of this module's own read at the same cursor.
#pragma once
#include <array>
#include <cstdint>

#include "game/presentation/effects/effectrandom.h"

struct CarBody;
struct SceneNode;
struct MeshHeader;
struct DebrisEvent;
struct SparkEvent;
struct EffectShard;
struct EffectSpark;

constexpr int32_t kDebrisShards = 64;
constexpr int32_t kLiveShardsMax = 63;
constexpr int32_t kSparkRing = 64;
constexpr int32_t kFlyingParts = 10;
constexpr int32_t kPartKinds = 5;
constexpr int32_t kShardShapes = 5;
constexpr int32_t kDebrisColourRows = 12;
constexpr int32_t kDebrisShades = 3;
constexpr int32_t kBoardColourRow = 10;
constexpr int32_t kUnscaledColourRow = 11;
constexpr int32_t kBoardShardsMax = 37;
constexpr int32_t kShardLife = 25;
constexpr int32_t kBoardShardLife = 200;
constexpr int32_t kSparkLife = 6;
constexpr int32_t kPartRestTicks = 700;

struct DebrisShard {
    int32_t vVelocity[3];
    int32_t aPoint[3][3]; // p0, p1, p2
    int32_t nFloor;       // p0's height at birth
    int32_t nLife;
    int32_t nPrev, nNext; // live list, -1 at its ends
    uint8_t byColourRow, byColourColumn;
    uint8_t bHeavy;
    uint8_t byViewMask;
};

struct SparkParticle {
    int32_t vHead[3];
    int32_t vTip[3]; // from the head, 0.2 along the flight
    int32_t vVelocity[3];
    int32_t nLife;
    uint8_t byViewMask;
};

struct FlyingPart {
    int32_t aPartMatrix[16];   // rows 0-2 at stride 4, position at 12-14
    int32_t aMirrorMatrix[16]; // the same with the third row negated
    int32_t aSpin[16];         // one tick's turn
    int32_t avRow[3][3];       // orientation rows, unit
    int32_t vPosition[3];
    int32_t vVelocity[3];
    int32_t nStartHeight;
    int32_t bActive;
    int32_t nKind; // 0-4
    uint16_t nSurfaceCache;
    int32_t nRestTicks; // left while it lies still
    int32_t nCell;
    int32_t bResting;
    int32_t bFree;
    SceneNode* pPart;
    SceneNode* pMirror;
    MeshHeader* pPartMesh; // the slot's own headers, copied from the car's
    MeshHeader* pMirrorMesh;
};

// What the effect passes draw: one line per live spark, one triangle per live shard.
struct SparkLine {
    int32_t vHead[3], vTip[3];
    uint8_t byViewMask;
};
struct ShardTriangle {
    int32_t aPoint[3][3];
    uint8_t abyColour[4];
    uint8_t byViewMask;
};

struct CrashDebris {
    std::array<DebrisShard, kDebrisShards> aShard;
    std::array<int32_t, kDebrisShards> anFreeStack;
    int32_t nFreeTop;
    int32_t nHead; // -1 when none lives
    int32_t nLive;
    std::array<SparkParticle, kSparkRing> aSpark;
    int32_t nSparkWrite, nSparkRead, nSparkLive;
    std::array<FlyingPart, kFlyingParts> aPart;
    int32_t nPartsInUse;
    std::array<int32_t, kEffectRandomCount> anC; // 1-10: how many shards or sparks
    std::array<int32_t, kEffectRandomCount> anD; // 0-2: the colour's shade
    uint8_t aabyColour[kDebrisColourRows][kDebrisShades][4];
    int32_t nGravity, nHeavyGravity; // shards; heavy shards and parts
    std::array<SparkLine, kSparkRing> aSparkLine;
    int32_t nSparkLines;
    std::array<ShardTriangle, kDebrisShards> aShardTriangle;
    int32_t nShardTriangles;
};

CrashDebris& GetCrashDebris();

// Race set-up: gravities, tables, the colours for the race's weather, empty pools and the part
// slots' nodes under the race scene.
void InitCrashDebris();
// Race restart: no shard, spark or part.
void ResetCrashDebris();
// The race heap went and the part nodes with it.
void ForgetCrashDebris();
// Per tick, after the moves: the tick's impacts become shards, its scrapes sparks (dry weather
// only), then the parts in use move.
void UpdateCrashDebris();
void SpawnShards(const DebrisEvent& event);
void SpawnSparks(const SparkEvent& event);
void MoveDebrisShards();
void MoveSparks();
void MoveFlyingParts();
// 1 when the part came down (resting, or removed when it could not be laid down).
int32_t LandFlyingPart(FlyingPart* part);
void FreeFlyingPart(FlyingPart* part);

// The damage classifier's: throws the panel of slot 0-4 off the car; nothing for the others.
void DetachCarPart(int32_t panelSlot, CarBody* body);
// A board (a trackside record whose first field is its node) shatters, pushed by x and z.
void ShatterTrackObject(void* object, int32_t pushX, int32_t pushY, int32_t pushZ);
int32_t GetFlyingPartCount();
// Resting flag and rest timer of the i-th part in use, in slot order; 0 beyond them.
int32_t GetFlyingPartRest(int32_t i, int32_t* resting, int32_t* restTimer);

// The frame's sparks and shards, before drawing.
void ExportSparks();
void ExportDebrisShards();
// The exported ones seen in the view, at most max; answers how many were written.
int32_t CopyShardTriangles(EffectShard* to, int32_t max, int32_t view);
int32_t CopySparkLines(EffectSpark* to, int32_t max, int32_t view);

// Where the board's shattering is heard; null puts the race sound back. For tests.

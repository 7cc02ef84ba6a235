// Ambient fly-pasts: the straight-line flyers that cross the sky of some circuits along fixed routes,
// the path flyer that takes off from its pad, flies a rounded rectangle and lands again, their chasing
// lights, and the first player's airborne camera hung under one of them. Models come from the first
// two items of the circuit's horizon pack; poses are 16.16 rows at stride 4 (rows 0-2 the axes,
// 12-14 the position), as node matrices, which the race frame copies into the nodes.
#pragma once
#include <array>
#include <cstdint>

struct SceneNode;

constexpr int32_t kFlyerSlots = 16;  // children of the model past these stay plain scenery
constexpr int32_t kRoutedFlyers = 3; // the most routes a circuit has
constexpr int32_t kFlyerLights = 4;  // one of them lit at a time
constexpr int32_t kFlyerNodeId = 756;
constexpr int32_t kFlyerRestTicks = 100;
// The views a lit lamp shows in: set A's and the path flyer's in all, set B's in the first only.
constexpr uint8_t kLampAllViews = 15, kLampFirstView = 1;

struct FlyerLightSet {
    SceneNode* apNode[kFlyerLights];
    uint8_t abyLit[kFlyerLights];
};

struct FlyerRecord {
    SceneNode* pNode;
    int32_t aMatrix[16];
    int32_t nLength;
    int32_t vStart[3];
    int32_t vEnd[3];
    int32_t nState; // 1 place at the start, 0 flying, 2 or more: ticks to wait
    int32_t nDistance;
    int32_t vPosition[3];
    int32_t vVelocity[3]; // per tick
    int32_t nMode;        // 1 repeat the route, 0 fly it once while spinning
    int16_t nSpinAngle;
    int16_t nSpinRate;
    int32_t nSpeed;
    int32_t bLightsA; // shown in every view
    int32_t bLightsB; // shown in the first view only
    FlyerLightSet LightsA;
    FlyerLightSet LightsB;
    int32_t nLitIndex;
    int32_t nLightStep;
};

struct FlyerList {
    std::array<FlyerRecord, kFlyerSlots> aFlyer;
    int32_t nCount;
};

// The per-circuit route: P0 the pad, P1 the top of the climb, P2-P8 the ends of the turns and legs.
struct PathFlyerRoute {
    int32_t avPoint[9][3];
    int32_t vDirection[3]; // the first flight direction D
    int32_t vSide[3];      // S
    int32_t vClimb[3];     // unit vector from P0 to P1
    int32_t nRadius;
    int32_t nClimbLength;
    int32_t anLeg[3]; // legs 2, 4 and 6
    int32_t nApproach;
    int32_t nClimbHeight;
    int32_t nTurnRate;     // angle units a tick
    int32_t nDeceleration; // per tick over the approach, negative
    int32_t nDescentStep;
};

enum PathFlyerState : int32_t {
    PATH_CLIMB = 0, // after the rest on the pad
    PATH_TURN = 1,
    PATH_LEG = 2,
    PATH_HOVER = 3, // then the descent
    PATH_APPROACH = 4,
};

struct PathFlyer {
    int32_t bActive;
    SceneNode* pGroup;
    SceneNode* pModel;
    int32_t aGroupMatrix[16];
    int32_t aModelMatrix[16];
    int32_t nState; // PathFlyerState
    int32_t nLeg;   // 0-7
    int16_t nTurnProgress;
    int32_t vTurnCentre[3];
    int32_t vRadial[3];
    int32_t nSpeed;    // in the descent the sink speed
    int32_t nDistance; // in the descent the distance sunk
    int32_t vVelocity[3];
    int32_t nRest;
    int32_t avBaseRow[3][3]; // the model's rows when the turn began
    SceneNode* apLight[kFlyerLights];
    uint8_t abyLit[kFlyerLights];
    int32_t nLitIndex;
    int32_t nLightStep;
    PathFlyerRoute Route;
    int32_t aTurnMatrix[16]; // one tick of a turn about the vertical
};

// Forgets the last race's flyers; with the race scene's reset.
void ResetFlyers();
// Called by the track loader with the horizon pack open; each takes exactly its one item, reading or
// skipping it by circuit and weather. The pack's name is not used.
void LoadFlyers(const char* horizonPack);
void LoadPathFlyer(const char* horizonPack);
void SetFlyerRoutes();
void SetPathFlyerRoute();
// Once per race tick from the race effects update; the path flyer only while it is active.
void UpdateFlyers();
void UpdatePathFlyer();
int32_t IsPathFlyerActive();

const FlyerList& GetFlyers();
const PathFlyer& GetPathFlyer();

// The routes and the path flyer's axes as 3D lines, for looking at; nothing in the race calls them.
void DrawFlyerRoutes();
void DrawPathFlyerAxes();

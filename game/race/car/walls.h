// Walls: the track's straight barrier segments, each turned into a ready-to-test wall (line type,
// horizontal normal, free side and line terms) when the track's wall list is bound, and every car's
// contact with them once a tick: the push out of an ordinary wall, the bounce and twist, the damage,
// sounds and effect events of the hit, and the push off a wall end. A car that gets through a
// boundary is handed to the recovery (recovery.h), which runs in place of the wall tests while the
// car is stuck. The wall list itself lives with the AI line, which carries it in the same pack item.
//
// The collision event lists are the only way the collisions' effects reach the presentation: the
// walls, the car pairs and the blasts append to them, and the race tick empties them every tick.
#pragma once
#include <cstdint>

#include "game/race/track/ailine.h"

constexpr int32_t kWallPoints = 8; // the body points tested against a wall

constexpr int32_t kCollisionEvents = 10;

// Debris shards thrown at a hit.
struct DebrisEvent {
    int32_t vPosition[3];
    int32_t nStrength; // 0 to 1.0; the presentation throws nothing at 0.2 or less
    int32_t vVelocity[3];
    uint8_t abyColour[2]; // a shard takes one of the two at random
    int8_t nCarIndex;
};
// Sparks of a scrape.
struct SparkEvent {
    int32_t vPosition[3];
    int32_t nStrength; // 0 to 1.0
    int32_t vDirection[3];
    int32_t vVelocity[3];
    int8_t nCarIndex;
    int32_t bPattern; // 0 from the collisions
};

// The collision event lists, emptied at the start of every race tick and at each race's begin.
struct CollisionEvents {
    DebrisEvent debris[kCollisionEvents]{};
    SparkEvent sparks[kCollisionEvents]{};
    int32_t sparkCount = 0;
    int32_t debrisCount = 0;
};
extern const CollisionEvents& gCollisionEvents;
// Append to a list; a full list drops the event and answers 0.
// Every tick, and every race, starts with both lists empty.
void ClearCollisionEvents();
int32_t AddDebrisEvent(const DebrisEvent& event);
int32_t AddSparkEvent(const SparkEvent& event);

constexpr int32_t kScrapeRows = 4;
// The scrape-sound channel each human player row holds, -1 for none; released at each race's begin.
struct ScrapeChannels {
    int8_t channel[kScrapeRows] = {-1, -1, -1, -1};
};
extern const ScrapeChannels& gScrapeChannels;
void ClearScrapeChannels();

struct CarBody;
struct CarDrivetrain;

// Resolves one car against the walls of its grid cell after its integration, or runs its recovery
// while it is stuck; the car becomes the current car (carrecords.h). A car outside the grid tests
// no walls.
void CollideCarWithWalls(CarBody* body, CarDrivetrain* drivetrain);

// What one wall call has found so far; rewritten by every call and read by the recovery.
struct WallWorkingValues {
    const BarrierSegment* pSegment; // under test
    int32_t nApproachSide;          // 1: the start point lay ahead of the previous position along the normal
    int32_t anDepth[kWallPoints];   // normal . (start point - body point)
    int32_t nAtOrAbove, nBelow;     // how many depths are >= 0, < 0
    int32_t nPositive, nNegative;   // the body points between the ends, by the sign of their depth
    int8_t anPositive[kWallPoints], anNegative[kWallPoints];
    int32_t bFootprint; // the footprint below is measured for this call
    int32_t vAxis1[3], vAxis2[3];
    int32_t nExtent1, nExtent2;
    const BarrierSegment* pHit; // the last wall a push chose a point of, null when none
    int32_t nHitPoint;          // 0-7
    int32_t vContact[3];
};
extern const WallWorkingValues& gWallWork;
// The hit wall and body point as a push leaves them, for the response that follows.
void SetWallHit(const BarrierSegment* segment, int32_t point);

// The sub-steps, on the current car. 1 when the car comes toward the segment's plane close enough
// to touch it; records the approach side.
int32_t TestWallApproach(const BarrierSegment* segment);
// Records the eight depths, their counts and the points that lie between the segment's ends.
void ClassifyBodyPoints(const BarrierSegment* segment);
// 1 when the car touches the plane: it is pushed out by its deepest point, bounced and twisted.
int32_t PushOutOfWall(const BarrierSegment* segment);
// 1 when either end of the segment lay inside the car's footprint and pushed the car off.
int32_t TestWallEnds(const BarrierSegment* segment);
void MeasureCarFootprint();
int32_t PushOffWallEnd(const int32_t* end);
// Damage, sounds and events of the call's hit.
void RespondToWallHit();

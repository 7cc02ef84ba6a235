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

constexpr int32_t kWallPoints = 8; // the body points tested against a wall

enum BarrierKind : int8_t {
    BARRIER_SOFT = 0,     // pushes and bounces the car
    BARRIER_HARD = 1,     // as soft, with more damage, scrapes and sparks
    BARRIER_BOUNDARY = 2, // a car that gets through one is captured and pushed back
    BARRIER_GUIDE = 3,    // slides a recovering car along its face
};

enum BarrierLineType : int32_t {
    LINE_SLOPED = 1,     // z = m x + q
    LINE_CONSTANT_X = 2, // x = line term A
    LINE_CONSTANT_Z = 3, // z = line term A
};

// 88 bytes, the record of the AI-line item; 16.16 values. The chain link is only 4 bytes, too small
// for a pointer here: the rings are kept beside the records by the wall list's owner.
struct BarrierSegment {
    int32_t vStart[3];
    int32_t vEnd[3];
    int32_t vNormal[3];
    int32_t nLineA;        // type 1: slope m; type 2: the constant x; type 3: the constant z
    int32_t nLineB;        // type 1: intercept q
    int32_t nPerpSlope;    // type 1: p = (x0 - x1) / (z1 - z0)
    int32_t anFootTerm[6]; // type 1: 1/(m-p), p/(m-p), q/(m-p), m/(m-p), m p/(m-p), z0 - m q/(m-p) - m x0
    int32_t nReserved;
    int32_t nChainLink; // stored value ignored
    int32_t nLineType;
    uint8_t bySide; // which side of the line is free
    int8_t nKind;
    uint8_t abyReserved[2];
};
static_assert(sizeof(BarrierSegment) == 88);
static_assert(__builtin_offsetof(BarrierSegment, vEnd) == 12);
static_assert(__builtin_offsetof(BarrierSegment, vNormal) == 24);
static_assert(__builtin_offsetof(BarrierSegment, nLineA) == 36);
static_assert(__builtin_offsetof(BarrierSegment, nLineB) == 40);
static_assert(__builtin_offsetof(BarrierSegment, nPerpSlope) == 44);
static_assert(__builtin_offsetof(BarrierSegment, anFootTerm) == 48);
static_assert(__builtin_offsetof(BarrierSegment, nReserved) == 72);
static_assert(__builtin_offsetof(BarrierSegment, nChainLink) == 76);
static_assert(__builtin_offsetof(BarrierSegment, nLineType) == 80);
static_assert(__builtin_offsetof(BarrierSegment, bySide) == 84);
static_assert(__builtin_offsetof(BarrierSegment, nKind) == 85);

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

// The collision event lists; their counts are set to 0 at the start of every race tick.
extern DebrisEvent gDebrisEvents[kCollisionEvents];
extern SparkEvent gSparkEvents[kCollisionEvents];
extern int32_t gSparkEventCount;
extern int32_t gDebrisEventCount;
// Append to a list; a full list drops the event and answers 0.
int32_t AddDebrisEvent(const DebrisEvent& event);
int32_t AddSparkEvent(const SparkEvent& event);

constexpr int32_t kScrapeRows = 4;
// The scrape-sound channel each human player row holds, -1 for none.
extern int8_t gScrapeChannel[kScrapeRows];
void ClearScrapeChannels();

// Fills the derived fields from the end points and the kind; answers the same pointer. Every 16.16
// division saturates, so a wall steeper than 16.16 can hold stays defined (its terms are clipped).
BarrierSegment* SetUpBarrierSegment(BarrierSegment* segment);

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
extern WallWorkingValues gWallWork;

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

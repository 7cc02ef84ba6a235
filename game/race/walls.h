// Walls: the track's straight barrier segments, each turned into a ready-to-test wall (line type,
// horizontal normal, free side and line terms) when the track's wall list is bound. The wall list
// itself lives with the AI line, which carries it in the same pack item.
#pragma once
#include <cstdint>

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

// The collision event lists' counts, set to 0 at the start of every race tick.
extern int32_t gSparkEventCount;
extern int32_t gDebrisEventCount;

// Fills the derived fields from the end points and the kind; answers the same pointer. Every 16.16
// division saturates, so a wall steeper than 16.16 can hold stays defined (its terms are clipped).
BarrierSegment* SetUpBarrierSegment(BarrierSegment* segment);

struct CarBody;
struct CarDrivetrain;

// Resolves one car against the walls of its grid cell, after its integration.
void CollideCarWithWalls(CarBody* body, CarDrivetrain* drivetrain);

// Boundary capture and stuck-car recovery. A car that gets through a boundary segment (kind 2) in
// one tick is captured: the ordinary wall tests stop for it and every tick it is pushed 0.03 along
// the boundary's free-side normal, its speed held to 1.0 before the push and its heading turned by
// at most 0.1 toward its drift (its tail in reverse), sliding along any guide segment (kind 3) of
// its ring that it gets through, until all eight body points lie on the free side of a boundary
// member of the ring. Everything works on the current car (carrecords.h) that the wall call set; the
// state of each car lives here, one row per car index, kept between ticks and races: only bStuck
// clears it.
//
// A point exactly on a segment's line is not on its free side. 16.16 throughout.
#pragma once
#include <cstdint>

#include "game/race/track/ailine.h"

constexpr int32_t kWallContactRows = 16;
constexpr int32_t kRecoveryPush = 0x7AE;       // 0.03 a tick
constexpr int32_t kRecoveryTopSpeed = 0x10000; // 1.0, before the push
constexpr int32_t kRecoveryTurn = 0x1999;      // 0.1 of the heading a tick

struct WallContactState {
    int32_t Push[3];                    // the current boundary's oriented normal x 0.03
    const BarrierSegment* Chain;        // the current boundary, a ring member; null for none
    int32_t Drift[3];                   // the velocity at capture, plus every push and slide since
    int32_t Slide[3];                   // the guide's tangent along the push, x 0.03
    const BarrierSegment* SlideSegment; // the guide being slid along
    int32_t bSliding;
    int32_t bStuck; // in the recovery mode
};

extern const WallContactState (&gWallContactState)[kWallContactRows];

// The capture test of the current car against one kind-2 segment; 1 when the car is captured.
int32_t CaptureBehindBoundary(const BarrierSegment* segment);
// One recovery tick of the current car, whose bStuck is set.
void FreeStuckCar();
// Clears bStuck in the race's first RaceData.nCars rows.
void ClearWallStuckFlags();
// Every row back to zero, as at the start of the program.
void ResetWallContactState();
// A car put in or out of the recovery mode, or given a whole row, as a capture would leave it; a
// car outside the rows is ignored.
void SetCarStuck(int32_t car, int32_t stuck);
void SetWallContactRow(int32_t car, const WallContactState& row);

// The steps of the two above, each on the current car's own row.
// 1 when the car got through the segment in this tick, by the wall call's approach test and point
// classification.
int32_t TestBoundaryCrossed(const BarrierSegment* segment);
// 1 when all eight body points lie on the free side of a boundary member of the ring, or the ring
// has no boundary member, or there is no ring.
int32_t IsCarClearOfChain();
// Makes the nearest boundary member whose line the car's position projects inside the current one.
void ChooseNearestBoundary();
// Puts the car back on the first guide of the ring that it got through and slides it along it.
void SlideAlongGuide();
// The foot of the perpendicular from the point onto the segment's line, at the point's own height.
void FootOnBarrierLine(const BarrierSegment* segment, const int32_t* point, int32_t* foot);
// 1 when the point lies on the free side of the segment's line.
int32_t OnFreeSide(const BarrierSegment* segment, const int32_t* point);
// The segment's normal turned toward its free side.
void OrientedNormal(const BarrierSegment* segment, int32_t* normal);

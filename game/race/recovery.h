// Boundary capture and stuck-car recovery.
#pragma once
#include <cstdint>

struct BarrierSegment;

// Per car, kept between ticks.
struct WallContactState {
    int32_t Push[3];
    const BarrierSegment* Chain;
    int32_t Drift[3];
    int32_t Slide[3];
    const BarrierSegment* SlideSegment;
    int32_t bSliding;
    int32_t bStuck;
};
extern WallContactState gWallContactState[16];

// Clears the wall-stuck flag of the race's cars.
void ClearWallStuckFlags();
// The capture test of the current car against one boundary segment; 1 when it is captured.
int32_t CaptureBehindBoundary(const BarrierSegment* segment);
// One recovery tick of the current car.
void FreeStuckCar();

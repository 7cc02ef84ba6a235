// Engine, drivetrain and tyre forces of full cars: the engine and wheel torques, the tyre forces at
// the four wheels and the engine speed, on the current car; and the surface tables, one entry per
// SurfaceKind, that the tyres and the scraping body corners read.
#pragma once
#include <cstdint>

constexpr int32_t kSurfaceKinds = 4;

extern int32_t SurfaceGrip[kSurfaceKinds];
extern int32_t SurfaceGripShape[kSurfaceKinds];
extern int32_t SurfaceSlide[kSurfaceKinds];
extern int32_t SurfaceSlideShape[kSurfaceKinds];
extern int32_t SurfaceLoss[kSurfaceKinds];
extern int32_t SurfaceDrag[kSurfaceKinds];

// Engine torque and wheel torques, then the tyre forces.
void DriveWheels();
// Engine speed from the driven wheels.
void UpdateRevs();

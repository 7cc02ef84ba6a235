// Engine, drivetrain and tyre forces of full cars: the engine and wheel torques, the tyre forces at
// the four wheels and the engine speed, on the current car; and the surface tables, one entry per
// SurfaceKind, that the tyres and the scraping body corners read. The grip and slide coefficients
// come from the race's grip preset (0 dry, 1 and 2 wetter); they hold preset 0 until one is set.
#pragma once
#include <cstdint>

constexpr int32_t kSurfaceKinds = 4;
constexpr int32_t kGripPresets = 3;

extern const int32_t (&SurfaceGrip)[kSurfaceKinds];
extern const int32_t (&SurfaceGripShape)[kSurfaceKinds];
extern const int32_t (&SurfaceSlide)[kSurfaceKinds];
extern const int32_t (&SurfaceSlideShape)[kSurfaceKinds];
extern const int32_t (&SurfaceLoss)[kSurfaceKinds];
extern const int32_t (&SurfaceDrag)[kSurfaceKinds];

// Rev limiter by car index: set by UpdateRevs, the cut brakes the engine on the next DriveWheels.
extern const int32_t (&gRevCut)[16];
extern const int32_t (&gRevCutTorque)[16];
// The limiter's state of a car as UpdateRevs leaves it, until its next call; a car outside 0-15 is
// ignored.
void SetRevCut(int32_t car, int32_t cut, int32_t torque);

// Engine torque and wheel torques, then the tyre forces.
void DriveWheels();
// The wheels' spin under drive, brake and road, and the road's force at each wheel in contact.
void TyreForces();
// Engine speed from the driven wheels, and the rev limiter.
void UpdateRevs();
// Writes the surface grip and slide coefficients of preset 0-2; another number changes nothing.
void SetGripPreset(int32_t preset);
// One surface's grip shape until the next preset; another surface changes nothing.
void SetSurfaceGripShape(int32_t surface, int32_t shape);

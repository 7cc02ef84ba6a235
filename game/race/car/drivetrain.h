// Engine, drivetrain and tyre forces of full cars: the engine and wheel torques, the tyre forces at
// the four wheels and the engine speed, on the current car; and the surface tables, one entry per
// SurfaceKind, that the tyres and the scraping body corners read. The grip and slide coefficients
// come from the race's grip preset (0 dry, 1 and 2 wetter); they hold preset 0 until one is set.
#pragma once
#include <cstdint>

constexpr int32_t kSurfaceKinds = 4;
constexpr int32_t kGripPresets = 3;

// The surface tables by the chosen preset and the cars' rev cuts; set by their calls, kept between races.
struct DrivetrainShared {
    int32_t surfaceGrip[kSurfaceKinds] = {0x28F5, 0x28F5, 0x1EB8, 0x3333};
    int32_t surfaceGripShape[kSurfaceKinds] = {0x40000, 0x40000, 0x18000, 0x40000};
    int32_t surfaceSlide[kSurfaceKinds] = {0x28F5, 0x28F5, 0x1999, 0x23D7};
    int32_t surfaceSlideShape[kSurfaceKinds] = {0x41999, 0x3CCCC, 0x18000, 0x40000};
    int32_t surfaceLoss[kSurfaceKinds] = {0, 0, 0, 0xCCCC};
    int32_t surfaceDrag[kSurfaceKinds] = {0, 0, 0x1999, 0xCCCC};
    // Rev limiter by car index: set by UpdateRevs, the cut brakes the engine on the next DriveWheels.
    int32_t revCut[16]{};
    int32_t revCutTorque[16]{};
};
extern const DrivetrainShared& gDrivetrain;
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

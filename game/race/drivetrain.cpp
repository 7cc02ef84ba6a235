#include "game/race/drivetrain.h"

// The grip and slide coefficients are preset by the tyre forces; until they come both are 0, so a
// tyre holds nothing and a scraping corner slides freely.
int32_t SurfaceGrip[kSurfaceKinds];
int32_t SurfaceGripShape[kSurfaceKinds] = {0x40000, 0x40000, 0x18000, 0x40000};
int32_t SurfaceSlide[kSurfaceKinds];
int32_t SurfaceSlideShape[kSurfaceKinds] = {0x41999, 0x3CCCC, 0x18000, 0x40000};
int32_t SurfaceLoss[kSurfaceKinds] = {0, 0, 0, 0xCCCC};
int32_t SurfaceDrag[kSurfaceKinds] = {0, 0, 0x1999, 0xCCCC};

// Not built yet: no engine or wheel torque and no tyre force; the car only feels gravity, the
// ground support and the scraping of its corners.
void DriveWheels() {}
// Not built yet: the engine speed stays where it is.
void UpdateRevs() {}

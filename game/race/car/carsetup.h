// A car's set-up for a race: both records filled from its nodes and type, and its placement on the
// track's ground, at rest or rolling. Both make the car the current car (carrecords.h).
#pragma once
#include <cstdint>

#include "game/race/state/carrecords.h"

struct SceneNode;

// Fills both records for a new race from the car's nodes, type (0-9; another keeps the row's type
// values) and start position, and makes it the current car.
void SetUpCarPhysics(CarBody* body, CarDrivetrain* drivetrain, SceneNode* root, SceneNode* high,
                     SceneNode* medium, SceneNode* low, SceneNode* tag, int32_t type, const int32_t* position,
                     int32_t car);
// Puts the car on the ground at (x, z) facing heading, at rest or rolling at speed along it.
void PlaceCarOnTrack(SceneNode* root, CarBody* body, CarDrivetrain* drivetrain, int32_t speed,
                     int16_t heading, int32_t x, int32_t z);

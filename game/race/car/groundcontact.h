// Ground contact of full cars: which corners touch the ground, the ground normal under the car and
// the lift that puts it back on the ground. The sub-steps work on the current car (carrecords.h) and
// also serve its set-up and placement.
#pragma once

struct CarBody;
struct CarDrivetrain;

// A corner touches when it lies no more than 0.1 above the ground under it.
void FindContacts();
// The unit normal of the ground under three corners chosen by the body axis that stands most upright.
void ComputeGroundNormal();
// Raises the car by the deepest wheel sinking of the contact corners (or lowers it to the highest).
void LiftOntoGround();
// A car that kept its contact settles flat onto the ground; the stuck flags count its pose.
void RestOnGround();
// The contact of one tick for a full car after the physics and the car-to-car collisions: the lift,
// the landing, the settling, the tyre patches, and a human's surface sounds and force feedback.
void ResolveGroundContact(CarBody* body, CarDrivetrain* drivetrain);

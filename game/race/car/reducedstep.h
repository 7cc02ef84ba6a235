// The reduced step of RED cars and the settling of wrecks: the cheap motion of computer cars that
// drive quietly on their wheels (one wheel speed for all four, moved half along the body and half
// along the steered wheels, then put back on the ground after the collisions), and the resting pose
// of a crashed car on its roof or side. The reduced step keeps its own current car, apart from the
// full physics step's.
#pragma once

struct CarBody;
struct CarDrivetrain;

void StepReducedCar(CarDrivetrain* drivetrain, CarBody* body);
// Its sub-steps, on the reduced step's current car.
void ReducedDrive();
void ReducedMove();
void SettleReducedCar(CarDrivetrain* drivetrain, CarBody* body);
void SettleCrashedCar(CarDrivetrain* drivetrain, CarBody* body);

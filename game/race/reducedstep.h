// The reduced step of RED cars and the settling of wrecks: the cheap motion of computer cars that
// drive quietly on their wheels, and the after-step work that keeps them and crashed cars on the
// ground.
#pragma once

struct CarBody;
struct CarDrivetrain;

void StepReducedCar(CarDrivetrain* drivetrain, CarBody* body);
void SettleReducedCar(CarDrivetrain* drivetrain, CarBody* body);
void SettleCrashedCar(CarDrivetrain* drivetrain, CarBody* body);

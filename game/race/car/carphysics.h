// The car physics step of one race tick: RED cars through the reduced step, and every FULL car
// together through a rigid-body step in nine passes over their list, each pass finishing for every
// listed car (last entry first) before the next starts. The car is a box on four wheel corners: the
// ground pushes on the corners that touch it, tyres and scraping corners push along the ground,
// gravity and air drag act on the centre, and the previous tick's collisions arrive as impulses. δ is
// gFrameClock.delta, the length of the step in ticks. The sub-steps work on the current car.
#pragma once
#include <cstdint>

struct CarBody;
struct CarDrivetrain;

constexpr int32_t kAirDrag = 0x10000; // 1.0; nothing tunes it

// The whole physics of one tick; the race tick calls it unless the race is paused.
void StepCarPhysics();
void StepFullCars(CarDrivetrain* drivetrains, CarBody* bodies, const int16_t* list, int16_t count);
// The three ramp rates of a step: their bases x δ.
void ScaleCarRates(CarBody* body, CarDrivetrain* drivetrain);
// The three ramp rates without δ.
void CopyCarRates(CarBody* body, CarDrivetrain* drivetrain);

void UpdateCornerVelocities();
void DistributeGroundLoad();
void ScrapeBodyCorners();
void IntegrateCar();
// Turns the orientation rows by angles (4096 a turn) about up, then side, then forward.
void TurnCarBody(const int16_t* angles);

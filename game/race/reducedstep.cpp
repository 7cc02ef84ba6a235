#include "game/race/reducedstep.h"

// Not built yet: a RED car does not move, and neither it nor a crashed car is settled on the ground.
void StepReducedCar(CarDrivetrain*, CarBody*) {}
void SettleReducedCar(CarDrivetrain*, CarBody*) {}
void SettleCrashedCar(CarDrivetrain*, CarBody*) {}

#include "game/race/driver.h"

// Not built yet: the car gets no throttle, brake or steering.
void DriveComputerCar(CarDrivetrain*, CarBody*, DriverRecord*) {}

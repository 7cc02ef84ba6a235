// The computer drivers: their decisions and the controls they give their cars.
#pragma once

struct CarBody;
struct CarDrivetrain;
struct DriverRecord;

// The four control inputs of a computer-driven car for this tick.
void DriveComputerCar(CarDrivetrain* drivetrain, CarBody* body, DriverRecord* record);

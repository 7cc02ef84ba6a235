// The computer drivers: their decisions and the controls they give their cars. Today the braking-
// distance table the decisions read.
#pragma once
#include <cstdint>

struct CarBody;
struct CarDrivetrain;
struct DriverRecord;

constexpr int32_t kBrakingEntries = 237; // whole speeds 0-236

// 16.16 distances to stop from each whole speed, piecewise linear through six knots.
extern int32_t gBrakingTable[kBrakingEntries];

void BuildBrakingTable();
// The four control inputs of a computer-driven car for this tick.
void DriveComputerCar(CarDrivetrain* drivetrain, CarBody* body, DriverRecord* record);

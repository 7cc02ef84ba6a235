// The computer drivers: their decisions against the car directly ahead on the road (stay on the
// racing line, take the overtaking line, pass on one side, follow, brake for it), the target points
// and speeds of each section with each driver's random variety, the angles to those targets and to
// the car ahead, the headlight flashing of a held-up driver, the braking-distance table; and the
// throttle, brake and steering they give their cars. Race progress calls the decisions once per
// tick for every active computer car; the race tick then asks each computer car for its controls.
// Speeds are forward speed x 100 (16.16), distances 16.16, angles 4096 a turn with a positive angle
// steered with Left.
#pragma once
#include <cstdint>

struct CarBody;
struct CarDrivetrain;
struct DriverRecord;

constexpr int32_t kBrakingEntries = 237; // whole speeds 0-236
constexpr int32_t kBrakingMargin = 20;   // speed units added to the speed braked from

// 16.16 distances to stop from each whole speed, piecewise linear through six knots.
extern const int32_t (&gBrakingTable)[kBrakingEntries];

void BuildBrakingTable();
// The distance to slow from speed a (with the margin) to speed b; both table indexes are kept
// within the table.
int32_t BrakingDistance(int32_t a, int32_t b);

// The ground-plane distance between two points, 16.16.
int32_t GroundDistance(const int32_t* a, const int32_t* b);

// New Best and Over targets and target speeds for a section.
void SetTargetPoints(DriverRecord* record, const CarBody* body, int32_t section);
void UpdateBestAngle(DriverRecord* record, const CarBody* body);
void UpdateOverAngle(DriverRecord* record, const CarBody* body);
void UpdateLeftPointAngle(DriverRecord* record, const CarBody* body, int32_t section);
void UpdateRightPointAngle(DriverRecord* record, const CarBody* body, int32_t section);
// Half the angle from the car's heading to the car ahead's position, halved toward zero.
int32_t HalfAngleToLeader(const DriverRecord* record, const CarBody* body);
// The angles from the car's front corners to the chosen corners of car other.
void UpdatePassAngles(DriverRecord* record, const CarBody* body, int32_t other);
// The corners of car other aimed past, by the way it faces.
void ChooseCarCorners(DriverRecord* record, int32_t other);
// Whether the Best and Over lines are clear past the car ahead on either side.
void UpdateLineClearFlags(DriverRecord* record, const CarBody* body, int32_t brakingGap);
// HEAD_LPAST or HEAD_RPAST; the target unchanged during the start period.
uint8_t ChoosePassSide(const DriverRecord* record, uint8_t target);
// The new target against the car ahead (ahead is its record).
uint8_t DecideTarget(DriverRecord* record, CarBody* body, const DriverRecord* ahead, int32_t brakingGap);
// 1 when the driver must brake for the car ahead.
int32_t ShouldBrakeForCar(DriverRecord* record, const DriverRecord* ahead, int32_t brakingGap);
// The light signal of a driver held up behind a slow car.
void FlashHeadlights(DriverRecord* record, CarBody* body);

// The control inputs a computer driver's state gives, before they reach the car.
struct DriverInputs {
    int32_t Left, Right, Accel, Brake;
};

// The four control inputs of a computer-driven car for this tick.
void DriveComputerCar(CarDrivetrain* drivetrain, CarBody* body, DriverRecord* record);
void ControlSpeed(DriverInputs* out, const CarDrivetrain* drivetrain, const CarBody* body,
                  DriverRecord* record);
void ControlSteering(DriverInputs* out, const CarDrivetrain* drivetrain, const CarBody* body,
                     DriverRecord* record);

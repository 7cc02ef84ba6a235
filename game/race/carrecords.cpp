#include "game/race/carrecords.h"

#include "game/engine/maths/fixed.h"

CarBody gCarBody[kCarRows];
CarDrivetrain gCarDrivetrain[kCarRows];
CarBody* gpCarBody;
CarDrivetrain* gpCarDrivetrain;
int32_t gGravity[3];

void SetCurrentCar(CarBody* body, CarDrivetrain* drivetrain) {
    gpCarBody = body;
    gpCarDrivetrain = drivetrain;
}

// Not built yet: the car is not turned, lifted onto the ground or geared for its speed; it only
// stands at (x, z) in first gear, rolling at speed along the heading.
void PlaceCarOnTrack(SceneNode*, CarBody* body, CarDrivetrain* drivetrain, int32_t speed, int16_t heading,
                     int32_t x, int32_t z) {
    SetCurrentCar(body, drivetrain);
    body->vPosition[0] = x;
    body->vPosition[2] = z;
    body->vVelocity[0] = MulFixed(CosOf(heading), speed);
    body->vVelocity[1] = 0;
    body->vVelocity[2] = MulFixed(SinOf(heading), speed);
    body->vAngularVelocity[0] = body->vAngularVelocity[1] = body->vAngularVelocity[2] = 0;
    drivetrain->nThrottle = 0;
    drivetrain->nRevs = 0;
    drivetrain->Gear = 1;
    for (int32_t& spin : drivetrain->anWheelSpin) spin = MulFixed(speed, 4 << 16);
}

void ApplyCarGrip(CarDrivetrain* drivetrain, int32_t grip) {
    for (int32_t& g : drivetrain->anGrip) g = grip;
}

// The per-car records of a race. Every car index has a CarBody (the rigid body:
// box size, pose, velocities, the eight corners, contacts, the forces of the tick, its simulation
// state) and a CarDrivetrain (engine, gearbox, brakes, tyre grip, the filtered inputs and what the
// physics derives from them), in two static tables of 16 rows that each race rebuilds for its cars.
// Values are 16.16 unless a field says otherwise; body axes are x forward, y up, z sideways, and the
// rows vForward, vUp, vSide are their world directions. The physics works on a current car that each
// step (and the placement) sets before its sub-steps run.
//
// Corners 0-3 are the wheels (0 and 1 front, 2 and 3 rear, even ones on the +z side), 4-7 the roof
// above them; a wheel index is always the corner index.
#pragma once
#include <cstdint>

struct SceneNode;

constexpr int32_t kCarRows = 16;
constexpr int32_t kCarCorners = 8;
constexpr int32_t kCarWheels = 4;
constexpr int32_t kCarTypes = 10;
constexpr int32_t kGearSlots = 8;  // neutral, 1-6, reverse
constexpr int32_t kShiftSlots = 7; // [0] unused, gears 1-6
constexpr int32_t kGearNeutral = 0;
constexpr int32_t kGearTop = 6;
constexpr int32_t kGearReverse = 7;
constexpr int32_t kStartDepth = -0x7D000000; // -32000.0: a placed car is lifted from here
constexpr int32_t kStartGrip = 0x1EB8;       // 0.12

enum SurfaceKind : uint8_t {
    SURFACE_ROAD = 0,
    SURFACE_KERB = 1,
    SURFACE_GRASS = 2,
    SURFACE_GRAVEL = 3,
};

enum GearboxMode : int32_t {
    GEARBOX_AUTOMATIC = 0,
    GEARBOX_MANUAL = 1,
    GEARBOX_AUTO_REVERSE = 2, // automatic; holding the brake at a standstill in first engages reverse
};

enum InputKind : int32_t {
    DIGITAL = 0,
    ANALOG = 1,
};

// How fully a car is simulated (its State).
enum CarSimState : int32_t {
    FULL = 0,
    RED = 1,
    CRASHED = 2,
    CRASHED_AND_HIT = 3,
    REMOVED = 4,
};

struct CarBody {
    SceneNode* pRootNode;    // its LocalMatrix gives the start orientation
    SceneNode* pTagNode;     // node 300 of the high-detail model
    SceneNode* pModelHigh;   // 17 damageable parts
    SceneNode* pModelMedium; // 11 of them
    SceneNode* pModelLow;    // part 709
    int32_t nBodyLength, nBodyHeight, nBodyWidth;
    int32_t nHalfLength, nHalfHeight, nHalfWidth;
    int32_t nInvLength, nInvHeight, nInvWidth;
    int32_t nRadius;   // root of the sum of the squared halves
    int32_t nLoadMass; // mass + 120.0: what the body forces act on
    int32_t nInvLoadMass;
    int32_t anInvInertia[3];                // raw 1, 2, 1 about forward, up, side
    int32_t avCornerOffset[kCarCorners][3]; // body coordinates
    int32_t vGroundUp[3];                   // the ground normal along the body axes; y near 1.0: upright
    int32_t vPosition[3];                   // centre of the box, world
    int32_t vVelocity[3];                   // world, per tick
    int32_t vPrevVelocity[3];
    int32_t nSpeed;                   // |vVelocity|
    int32_t vAngularVelocity[3];      // body frame, radians per tick
    int32_t avCorner[kCarCorners][3]; // world
    int32_t vForward[3], vUp[3], vSide[3];
    int32_t vPrevForward[3];
    int32_t* pMatrix;   // Matrix
    int32_t Matrix[16]; // rows 0-2 the orientation rows, row 3 the position written by placement
    int32_t anGroundHeight[kCarCorners];
    int32_t vGroundNormal[3];   // unit, y never negative
    int32_t vImpulse[3];        // world, the collisions' and landing's push, used by the next integration
    int32_t vAngularImpulse[3]; // body frame
    int32_t avBoxPoint[kCarCorners][3]; // this car's points in the other car's frame
    int32_t vPrevPosition[3];
    int32_t vFrontCentre[3], vRearCentre[3]; // (+L/6, 0, 0), (-L/6, 0, 0)
    int32_t vCollisionUp[3];                 // (0, 1.0, 0)
    int32_t vImpactPoint[3];                 // body frame
    int32_t anCompression[kCarCorners];      // how far each wheel had sunk before the lift of the tick
    int32_t avCornerSupport[kCarCorners][3];
    int32_t avCornerForce[kCarCorners][3];
    int32_t avCornerVelocity[kCarCorners][3];
    int32_t vForce[3];
    int32_t nLoadShare;
    int32_t nEngineTorque;
    int32_t anWheelTorque[kCarWheels];
    int32_t vWheelSide[3], vWheelHeading[3]; // the steered front wheels, world
    int16_t nHitFeel;
    int32_t State;      // CarSimState
    uint8_t bySeenMask; // bit v: viewport v saw this crashed car in the last frame
    int32_t bSceneryHitA, bSceneryHitB;
    int32_t bHeadlights;
    int32_t bBrakeLamp;
    int32_t bCollideWalls;
    uint8_t byHitDirection; // 0, or the impact direction + 1 waiting for the force-feedback kick
    int8_t nCarIndex;
    int8_t nCarType;                 // 0-9
    uint8_t abAirborne[kCarCorners]; // more than 0.1 above the ground
    int8_t nContacts;
    uint8_t bAllAirborne;
    int8_t anContact[kCarCorners]; // in the order found, corner 7 first
    int8_t nTouched;
    int8_t anTouched[15];
    int8_t nFeedbackCooldown;
    int8_t nFeedbackSlot; // -1 none
};

struct CarDrivetrain {
    int32_t nMass;
    int32_t nInvMass;
    int32_t nEngineDrag; // per revs squared
    int32_t nPower;      // drive torque at full throttle
    int32_t nBasePower;
    int32_t nThrottleRate; // per step
    int32_t nThrottleRateBase;
    int32_t nFrontDrive; // share of the drive on the front wheels
    int32_t nRevLimit;
    int32_t nRevScale; // revs x this: the fraction of full revs shown
    int32_t nInvTopSpeed;
    int32_t nTopWheelSpeed;
    int32_t nBrakePower;
    int32_t nFrontBrake;
    int32_t nBrakeRate;
    int32_t nBrakeRateBase;
    int32_t nHoldBrake; // per axle while the start hold is on
    int32_t nCentringRate;
    int32_t nCentringRateBase;
    int32_t anUpshift[kShiftSlots];   // by gear 1-6: fraction of nRevLimit at which the box shifts up
    int32_t anDownshift[kShiftSlots]; // by gear 1-6: fraction at or below which it shifts down
    int32_t anRatio[kGearSlots];      // by Gear
    int32_t anInvRatio[kGearSlots];   // 0 for neutral
    int32_t nCornerGrip;
    int32_t anGrip[8];               // grip, grip shape, slide, slide shape; front and rear each
    int32_t anWheelSpin[kCarWheels]; // a freely rolling wheel turns at 4 x its ground speed
    int32_t nDriveTorque;
    int32_t nThrottle;
    int32_t nRevs;
    int32_t nPrevRevs;
    int32_t nFreeRevTorque;
    int32_t nBrakeTorque;
    int32_t nBrakeRamp;
    int32_t Left, Right;
    int32_t Accel, Brake;
    int32_t bStartHold;
    int8_t nGearInput;      // 1 up, -1 down, 0 none
    int32_t nSteerPosition; // -1.0 to 1.0, positive left
    int32_t anCornerGrip[kCarCorners];
    int32_t anGripLimit[kCarWheels];
    int32_t anSlideLimit[kCarWheels];
    int32_t vFrontHeadingFlat[3], vRearHeadingFlat[3], vFrontSideFlat[3], vRearSideFlat[3];
    int32_t anLongSlip[kCarWheels];
    int32_t anLatSlip[kCarWheels];
    int32_t vRedHeading[3];
    int32_t vMoveFront[3], vMoveSide[3], vMoveRear[3]; // wheel points onto the tyre patches
    uint16_t SurfaceCache[kCarCorners];                // per-corner triangle of the surface lookup
    int16_t nSteerAngle;                               // 4096 a turn, positive right
    int16_t nSteerLock;
    int16_t nLeanRoll, nLeanPitch; // -20 to 20
    int32_t nGearbox;              // GearboxMode
    int32_t abOnKerb[kCarWheels];
    int32_t abWasOnKerb[kCarWheels];
    int32_t bUpsideDown, bOnSide, bOnEnd;
    int32_t bWheelPointsMoved;
    int32_t bCanDrive;
    int32_t anWheelMarkA[kCarWheels], anWheelMarkB[kCarWheels];
    int32_t bReverseByBrake;
    int32_t bShiftPending;
    int32_t Steering, Power, BrakeKind; // InputKind
    int32_t bRighting;
    int32_t bKerbRumble, bSurfaceRumble;
    uint8_t abySurface[kCarCorners]; // SurfaceKind
    int8_t Gear;                     // 0 neutral, 1-6, 7 reverse
    uint8_t nUpsideDownTicks, nOnSideTicks, nOnEndTicks;
    int8_t nTargetGear;
    uint8_t bySteerFeel; // bit 0: lock shrinks with speed; bit 1: digital ramp slows near full lock
};

// The values a car type writes at set-up.
struct CarTypeValues {
    int32_t nMass, nPower, nFrontDrive;
    int32_t nBodyLength, nBodyHeight, nBodyWidth;
    int32_t nBrakePower, nFrontBrake;
};
extern const CarTypeValues kCarTypeTable[kCarTypes];

extern CarBody gCarBody[kCarRows];
extern CarDrivetrain gCarDrivetrain[kCarRows];
// The current car of the physics.
extern CarBody* const& gpCarBody;
extern CarDrivetrain* const& gpCarDrivetrain;
extern const int32_t (&gGravity)[3]; // (0, -0.5, 0) once a car is set up

void SetCurrentCar(CarBody* body, CarDrivetrain* drivetrain);
// Gravity straight down, down its y (negative).
void SetCarGravity(int32_t down);
// Every car's records as the program starts with them, all zero: the set-up clears only some fields.
void ClearCarRecords();
// The bodies' scene nodes are forgotten with the race heap they live in.
void ForgetCarNodes();
// The current car goes back to row 0, as the car loader leaves it.
void ResetDrivetrainList();

// The eight world corners from Matrix, the halves and vPosition.
void UpdateCarCorners(CarBody* body);
// Moves the four wheel corners by the drivetrain's tyre-patch offsets (vMoveFront, vMoveSide,
// vMoveRear): onto the patches with onto 1, back where UpdateCarCorners put them with 0.
void ShiftWheelPoints(CarBody* body, const CarDrivetrain* drivetrain, int32_t onto);
void ApplyCarGrip(CarDrivetrain* drivetrain, int32_t grip);
// The automatic gearbox's cost: power x 0.99.
void ReduceAutoGearboxFactor(CarDrivetrain* drivetrain);
// A gear change another machine reports for its car (a link-up race); a car outside 0-15 is ignored.
void SetCarGear(int32_t car, int8_t gear, int32_t reverseByBrake);

// A car's motion as another machine reports it: the orientation values are Matrix's rows 0-2 value by
// value (k at row k / 3, column k % 3).
struct ReportedCarMotion {
    int32_t vPosition[3], vVelocity[3], vAngularVelocity[3];
    int32_t anOrientation[9];
    int16_t nLeanRoll, nLeanPitch, nSteerAngle;
    int32_t nRevs, nThrottle;
};
// Puts the car where the motion says, its corners with it; a car outside 0-15 is ignored.
void ApplyReportedCarMotion(int32_t car, const ReportedCarMotion& motion);
// The controls another machine reports for its car.
struct ReportedCarControls {
    int32_t Left, Right, Accel, Brake;
    int32_t bStartHold;
    int32_t Steering, Power, BrakeKind; // InputKind
};
void ApplyReportedCarControls(int32_t car, const ReportedCarControls& controls);
// Holds the car's orientation values within -1.0..1.0, as they travel to the other machines.
void ClampCarOrientation(int32_t car);
// What the presentation decides for a car's lamps and the flags of its tyre marks, which the
// computer drivers read; a car or wheel out of range is ignored.
void SetCarBrakeLamp(int32_t car, int32_t on);
void SetCarHeadlights(int32_t car, int32_t on);
void SetWheelMarkFlags(int32_t car, int32_t wheel, int32_t marking, int32_t wasMarking);

/*
 * Stores the car records and provides the operations that write them from outside the physics
 * step. The two tables run in parallel, so one row index names the same car in both, and the
 * current-car pointers pick one such pair. The world corners are derived data: UpdateCarCorners
 * rebuilds them from the pose, ShiftWheelPoints then offsets the wheel corners, and a pose written
 * without that rebuild leaves them stale. Functions that take a car index ignore one out of range;
 * those that take a pointer do not check it.
 */
#include "game/race/state/carrecords.h"

#include "game/engine/maths/fixed.h"
#include "game/race/state/carvector.h"

CarBody gCarBody[kCarRows];             // loose: the shared car rows every room of the race writes
CarDrivetrain gCarDrivetrain[kCarRows]; // loose: as gCarBody

namespace {
// The physics' current car and the gravity the set-up gives it; for the whole program.
struct CurrentCar {
    CarBody* body = &gCarBody[0];
    CarDrivetrain* drivetrain = &gCarDrivetrain[0];
    int32_t gravity[3]{};
};
CurrentCar sCurrent;
} // namespace
// Bound to the pointer member, not to the row it points at, so it follows each SetCurrentCar while
// its users cannot reseat it.
constinit CarBody* const& gpCarBody = sCurrent.body; // the physics writes the current car through it
constinit CarDrivetrain* const& gpCarDrivetrain = sCurrent.drivetrain;
constinit const int32_t (&gGravity)[3] = sCurrent.gravity;

// Indexed by car type, values in 16.16. In the first row 0x3CA0000 is a mass of 970.0 and a front
// drive of 0x10000, 1.0, puts the whole drive on the front wheels; the 0 in the last row puts none
// there.
const CarTypeValues kCarTypeTable[kCarTypes] = {
    {0x3CA0000, 0x68F5, 0x10000, 0x4AF5C, 0x1428F, 0x1D9DB, 0x9999, 0x9999}, // Kesta Ardent
    {0x44C0000, 0x5EB8, 0xA666, 0x48000, 0x1428F, 0x203D7, 0x8CCC, 0x8CCC},  // Orla R4
    {0x3E80000, 0x5EB8, 0x10000, 0x49062, 0x1428F, 0x1DD2F, 0xCCCC, 0xCCCC}, // Merrick Vanta
    {0x3E80000, 0x6666, 0x10000, 0x4926E, 0x1428F, 0x1F9DB, 0xD999, 0xA666}, // Halde H40
    {0x3E80000, 0x5C28, 0x10000, 0x4C49B, 0x1428F, 0x1EB43, 0x7333, 0xE666}, // Rovel Merida
    {0x3E80000, 0x5EB8, 0x10000, 0x48831, 0x1428F, 0x1CA7E, 0x5999, 0x8CCC}, // Takari Paloma
    {0x3E80000, 0x5C28, 0x10000, 0x48AC0, 0x1428F, 0x1F9DB, 0x9999, 0xA666}, // Corvais 512
    {0x3E80000, 0x6666, 0x10000, 0x49126, 0x1428F, 0x1EC08, 0x8000, 0xA666}, // Delaune Lucenta
    {0x7D00000, 0x5999, 0x8000, 0x42872, 0x22ED9, 0x23C28, 0x6666, 0x8000},  // special heavy vehicle
    {0x3E80000, 0x8000, 0, 0x5C6A7, 0x183D7, 0x2553F, 0x9999, 0x9999},       // special, no cockpit
};

void SetCurrentCar(CarBody* body, CarDrivetrain* drivetrain) {
    sCurrent.body = body;
    sCurrent.drivetrain = drivetrain;
}

void SetCarGravity(int32_t down) {
    sCurrent.gravity[0] = sCurrent.gravity[2] = 0;
    sCurrent.gravity[1] = down;
}

void ResetDrivetrainList() {
    SetCurrentCar(&gCarBody[0], &gCarDrivetrain[0]);
}

// Zero is not the idle value of every field: pMatrix becomes null and nFeedbackSlot 0, where -1
// means none.
void ClearCarRecords() {
    for (CarBody& b : gCarBody) b = CarBody{};
    for (CarDrivetrain& d : gCarDrivetrain) d = CarDrivetrain{};
}

void ForgetCarNodes() {
    for (CarBody& b : gCarBody)
        b.pRootNode = b.pTagNode = b.pModelHigh = b.pModelMedium = b.pModelLow = nullptr;
}

// Subtracts the shifts to go onto the patches and adds them to come back. The sums wrap, so the
// way back is exact, but only if the three vMove vectors have not changed in between. Calling it
// twice with the same direction moves the points twice.
void ShiftWheelPoints(CarBody* body, const CarDrivetrain* drivetrain, int32_t onto) {
    CarBody& b = *body;
    const CarDrivetrain& d = *drivetrain;
    // Front wheels back and in, rear wheels forward and in (even corners on the +z side).
    int32_t shift[kCarWheels][3];
    VecAdd(shift[0], d.vMoveFront, d.vMoveSide);
    VecSub(shift[1], d.vMoveFront, d.vMoveSide);
    VecSub(shift[2], d.vMoveSide, d.vMoveRear);
    VecAdd(shift[3], d.vMoveRear, d.vMoveSide);
    VecSet(shift[3], WrapNeg(shift[3][0]), WrapNeg(shift[3][1]), WrapNeg(shift[3][2]));
    for (int32_t w = 0; w < kCarWheels; ++w) {
        if (onto)
            VecSub(b.avCorner[w], b.avCorner[w], shift[w]);
        else
            VecAdd(b.avCorner[w], b.avCorner[w], shift[w]);
    }
}

void UpdateCarCorners(CarBody* body) {
    CarBody& b = *body;
    int32_t a[3], u[3], c[3];
    VecScale(a, &b.Matrix[0], b.nHalfLength);
    VecScale(u, &b.Matrix[4], b.nHalfHeight);
    VecScale(c, &b.Matrix[8], b.nHalfWidth);
    int32_t ab[3], nab[3];
    VecAdd(ab, a, u);
    VecSub(nab, u, a);
    VecAdd(b.avCorner[4], ab, c);
    VecSub(b.avCorner[5], ab, c);
    VecAdd(b.avCorner[6], nab, c);
    VecSub(b.avCorner[7], nab, c);
    const int32_t opposite[4][2] = {{0, 7}, {1, 6}, {2, 5}, {3, 4}};
    // The box is symmetric about its centre, so a floor corner is the negated roof corner
    // diagonally across: corner 7 is u - a - c, and corner 0 is a - u + c. This holds only before
    // vPosition is added.
    for (const auto& pair : opposite)
        for (int32_t k = 0; k < 3; ++k) b.avCorner[pair[0]][k] = WrapNeg(b.avCorner[pair[1]][k]);
    for (auto& corner : b.avCorner) VecAdd(corner, corner, b.vPosition);
}

void ApplyCarGrip(CarDrivetrain* drivetrain, int32_t grip) {
    for (int32_t& g : drivetrain->anGrip) g = grip;
}

void ReduceAutoGearboxFactor(CarDrivetrain* drivetrain) {
    // 0xFD70 is 64880 / 65536, about 0.99. The result also becomes the base power, so repeated
    // calls compound: 1.0 becomes 0.99, then 0.98.
    drivetrain->nPower = MulFixed(drivetrain->nPower, 0xFD70);
    drivetrain->nBasePower = drivetrain->nPower;
}

void SetCarGear(int32_t car, int8_t gear, int32_t reverseByBrake) {
    if (car < 0 || car >= kCarRows) return;
    gCarDrivetrain[car].Gear = gear;
    gCarDrivetrain[car].bReverseByBrake = reverseByBrake ? 1 : 0;
}

namespace {
bool IsCarRow(int32_t car) {
    return car >= 0 && car < kCarRows;
}
} // namespace

void ApplyReportedCarMotion(int32_t car, const ReportedCarMotion& m) {
    if (!IsCarRow(car)) return;
    CarBody& b = gCarBody[car];
    CarDrivetrain& d = gCarDrivetrain[car];
    for (int32_t i = 0; i < 3; ++i) b.vPosition[i] = m.vPosition[i];
    // Matrix has four values to a row and the report three: k = 5 is row 1, column 2, and lands in
    // Matrix[6].
    for (int32_t k = 0; k < 9; ++k) b.Matrix[4 * (k / 3) + k % 3] = m.anOrientation[k];
    // Has to follow the position and orientation, which it reads together with the half sizes
    // already in the row.
    UpdateCarCorners(&b);
    for (int32_t i = 0; i < 3; ++i) {
        b.vVelocity[i] = m.vVelocity[i];
        b.vAngularVelocity[i] = m.vAngularVelocity[i];
    }
    d.nLeanRoll = m.nLeanRoll;
    d.nLeanPitch = m.nLeanPitch;
    d.nSteerAngle = m.nSteerAngle;
    d.nRevs = m.nRevs;
    d.nThrottle = m.nThrottle;
}

// The gear is not among these values; it arrives separately through SetCarGear.
void ApplyReportedCarControls(int32_t car, const ReportedCarControls& c) {
    if (!IsCarRow(car)) return;
    CarDrivetrain& d = gCarDrivetrain[car];
    d.Left = c.Left;
    d.Right = c.Right;
    d.Accel = c.Accel;
    d.Brake = c.Brake;
    d.bStartHold = c.bStartHold;
    d.Steering = c.Steering;
    d.Power = c.Power;
    d.BrakeKind = c.BrakeKind;
}

void ClampCarOrientation(int32_t car) {
    if (!IsCarRow(car)) return;
    for (int32_t k = 0; k < 9; ++k) {
        int32_t& v = gCarBody[car].Matrix[4 * (k / 3) + k % 3];
        // Each value is limited by itself, 0x10003 becoming 0x10000; the rows are not brought back
        // to unit length.
        v = v < -FIXED_ONE ? -FIXED_ONE : v > FIXED_ONE ? FIXED_ONE : v;
    }
}

void SetCarBrakeLamp(int32_t car, int32_t on) {
    if (IsCarRow(car)) gCarBody[car].bBrakeLamp = on;
}

void SetCarHeadlights(int32_t car, int32_t on) {
    if (IsCarRow(car)) gCarBody[car].bHeadlights = on;
}

void SetWheelMarkFlags(int32_t car, int32_t wheel, int32_t marking, int32_t wasMarking) {
    if (!IsCarRow(car) || wheel < 0 || wheel >= kCarWheels) return;
    gCarDrivetrain[car].anWheelMarkA[wheel] = marking;
    gCarDrivetrain[car].anWheelMarkB[wheel] = wasMarking;
}

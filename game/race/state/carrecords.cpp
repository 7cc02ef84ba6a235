#include "game/race/state/carrecords.h"

#include <cmath>

#include "game/engine/core/gameinfo.h"
#include "game/engine/render/scene.h"
#include "game/race/car/carload.h"
#include "game/race/state/carvector.h"
#include "game/race/car/groundcontact.h"
#include "game/race/session/raceload.h"
#include "game/race/state/racehooks.h"
#include "game/race/track/surface.h"

CarBody gCarBody[kCarRows];
CarDrivetrain gCarDrivetrain[kCarRows];
CarBody* gpCarBody = &gCarBody[0];
CarDrivetrain* gpCarDrivetrain = &gCarDrivetrain[0];
int32_t gGravity[3];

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

namespace {

constexpr int32_t kLoadExtra = 0x780000; // 120.0
constexpr int32_t kGravityY = -0x8000;   // -0.5 per tick squared
constexpr int32_t kUpshift = 0xFAE1;     // 0.98
constexpr int32_t kDownshift[kShiftSlots] = {0, 0x8000, 0x8000, 0xA8F5, 0xA8F5, 0xA8F5, 0xA8F5};
constexpr int32_t kRatios[kGearSlots] = {0, 0x2BD70, 0x20F5C, 0x1A3D7, 0x14F5C, 0x11EB8, 0x10000, -0x2E147};
// Signs of the body box's corners along x, y, z.
constexpr int32_t kCornerSign[kCarCorners][3] = {{1, -1, 1}, {1, -1, -1}, {-1, -1, 1}, {-1, -1, -1},
                                                 {1, 1, 1},  {1, 1, -1},  {-1, 1, 1},  {-1, 1, -1}};

// The node's local rows 0-2 as 16.16 unit vectors; no node keeps the rows as they are.
void ReadNodeRows(const SceneNode* node, CarBody& b) {
    if (!node) return;
    int32_t* rows[3] = {b.vForward, b.vUp, b.vSide};
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 3; ++k)
            rows[r][k] = static_cast<int32_t>(std::lround(double{node->LocalMatrix[4 * r + k]} * 65536.0));
}

void WriteMatrixRows(CarBody& b) {
    const int32_t* rows[3] = {b.vForward, b.vUp, b.vSide};
    for (int32_t r = 0; r < 3; ++r) VecCopy(&b.Matrix[4 * r], rows[r]);
}

int32_t PlayerGearbox(int32_t car) {
    const int32_t row = car >= 0 && car < kRaceCarSlots ? gCarPlayer[car] : -1;
    if (row == -1) return GEARBOX_AUTO_REVERSE;
    if (gpGameInfo->nGameMode == LINK_UP) return LinkUp().GetPlayerGearbox(row);
    return row >= 0 && row < kPlayerRows ? gpGameInfo->aCarChoice[row].nGearbox : GEARBOX_AUTOMATIC;
}

} // namespace

void SetCurrentCar(CarBody* body, CarDrivetrain* drivetrain) {
    gpCarBody = body;
    gpCarDrivetrain = drivetrain;
}

void ResetDrivetrainList() {
    SetCurrentCar(&gCarBody[0], &gCarDrivetrain[0]);
}

void ClearCarRecords() {
    for (CarBody& b : gCarBody) b = CarBody{};
    for (CarDrivetrain& d : gCarDrivetrain) d = CarDrivetrain{};
}

void ForgetCarNodes() {
    for (CarBody& b : gCarBody)
        b.pRootNode = b.pTagNode = b.pModelHigh = b.pModelMedium = b.pModelLow = nullptr;
}

void SetUpCarPhysics(CarBody* body, CarDrivetrain* drivetrain, SceneNode* root, SceneNode* high,
                     SceneNode* medium, SceneNode* low, SceneNode* tag, int32_t type, const int32_t* position,
                     int32_t car) {
    CarBody& b = *body;
    CarDrivetrain& d = *drivetrain;
    b.pRootNode = root, b.pTagNode = tag, b.pModelHigh = high, b.pModelMedium = medium, b.pModelLow = low;
    b.nCarIndex = static_cast<int8_t>(car);
    b.nCarType = static_cast<int8_t>(type);
    SetCurrentCar(body, drivetrain);
    VecCopy(b.vPosition, position);

    d.nThrottle = d.nRevs = d.nBrakeTorque = d.nBrakeRamp = 0;
    VecSet(b.vVelocity, 0, 0, 0);
    d.nSteerAngle = 0;
    d.nSteerPosition = 0;
    d.bShiftPending = 0;
    b.nSpeed = 0;
    VecSet(b.vAngularVelocity, 0, 0, 0);
    d.Gear = 1;

    b.pMatrix = b.Matrix;
    ReadNodeRows(root, b);
    WriteMatrixRows(b);

    if (type >= 0 && type < kCarTypes) {
        const CarTypeValues& t = kCarTypeTable[type];
        d.nMass = t.nMass, d.nPower = t.nPower, d.nFrontDrive = t.nFrontDrive;
        b.nBodyLength = t.nBodyLength, b.nBodyHeight = t.nBodyHeight, b.nBodyWidth = t.nBodyWidth;
        d.nBrakePower = t.nBrakePower, d.nFrontBrake = t.nFrontBrake;
    }

    for (int32_t g = 1; g < kShiftSlots; ++g) d.anUpshift[g] = kUpshift, d.anDownshift[g] = kDownshift[g];
    d.anUpshift[0] = d.anDownshift[0] = 0;
    for (int32_t g = 0; g < kGearSlots; ++g) d.anRatio[g] = kRatios[g];
    d.nEngineDrag = 0x83;
    d.nThrottleRateBase = d.nBrakeRateBase = 0xCCC;
    d.nThrottleRate = d.nBrakeRate = 0xCCC;
    d.nRevLimit = 0x9851E;
    d.nRevScale = 0x1AE4;
    d.nHoldBrake = 0x50000;
    d.nCentringRateBase = d.nCentringRate = 0x3333;
    d.nSteerLock = 398;
    d.bySteerFeel = 3;
    d.nLeanRoll = d.nLeanPitch = 0;
    d.nBasePower = d.nPower;
    d.bReverseByBrake = 0;

    d.nGearbox = PlayerGearbox(car);

    d.anInvRatio[0] = 0;
    for (int32_t g = 1; g < kGearSlots; ++g) d.anInvRatio[g] = ReciprocalFixed(d.anRatio[g]);
    d.nInvTopSpeed = ReciprocalFixed(MulFixed(d.nRevLimit, d.anInvRatio[kGearTop]) >> 2);
    d.nTopWheelSpeed = MulFixed(d.nRevLimit, d.anInvRatio[kGearTop]);

    ApplyCarGrip(drivetrain, kStartGrip);

    b.nHalfLength = b.nBodyLength >> 1, b.nHalfHeight = b.nBodyHeight >> 1, b.nHalfWidth = b.nBodyWidth >> 1;
    const int32_t halves[3] = {b.nHalfLength, b.nHalfHeight, b.nHalfWidth};
    b.nRadius = VecLength(halves);
    b.anInvInertia[0] = 1, b.anInvInertia[1] = 2, b.anInvInertia[2] = 1;
    d.nInvMass = ReciprocalFixed(d.nMass);
    b.nLoadMass = WrapAdd(d.nMass, kLoadExtra);
    b.nInvLoadMass = ReciprocalFixed(b.nLoadMass);
    b.nInvLength = ReciprocalFixed(b.nBodyLength);
    b.nInvHeight = ReciprocalFixed(b.nBodyHeight);
    b.nInvWidth = ReciprocalFixed(b.nBodyWidth);
    for (int32_t c = 0; c < kCarCorners; ++c)
        for (int32_t k = 0; k < 3; ++k) b.avCornerOffset[c][k] = kCornerSign[c][k] * halves[k];
    VecSet(b.vFrontCentre, b.nHalfLength / 3, 0, 0);
    VecSet(b.vRearCentre, b.nHalfLength / -3, 0, 0);
    VecSet(b.vCollisionUp, 0, FIXED_ONE, 0);
    for (int32_t& g : d.anCornerGrip) g = 0;
    d.nCornerGrip = 0;
    for (int32_t& s : d.anWheelSpin) s = 0;

    UpdateCarCorners(body);
    for (uint16_t& cache : d.SurfaceCache) cache = 0;
    UpdateCarGroundHeights(body, drivetrain);

    VecSet(gGravity, 0, kGravityY, 0);

    FindContacts();
    if (b.nContacts > 0) ComputeGroundNormal();

    VecSet(b.vImpulse, 0, 0, 0);
    VecSet(b.vAngularImpulse, 0, 0, 0);
    b.bCollideWalls = 1;
    VecSet(b.vGroundUp, 0, FIXED_ONE, 0);
    for (int32_t w = 0; w < kCarWheels; ++w) {
        d.anLongSlip[w] = d.anLatSlip[w] = 0;
        d.anWheelMarkA[w] = d.anWheelMarkB[w] = 0;
        d.abOnKerb[w] = d.abWasOnKerb[w] = 0;
    }
    d.bUpsideDown = d.bOnSide = d.bOnEnd = 0;
    d.nUpsideDownTicks = d.nOnSideTicks = d.nOnEndTicks = 0;
    b.bSceneryHitA = b.bSceneryHitB = 0;
    b.bBrakeLamp = 0;
    d.bKerbRumble = d.bSurfaceRumble = 0;
    b.nHitFeel = 0;
    b.byHitDirection = 0;
    b.nFeedbackCooldown = 0;
    b.bySeenMask = 15;
}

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
    for (const auto& pair : opposite)
        for (int32_t k = 0; k < 3; ++k) b.avCorner[pair[0]][k] = WrapNeg(b.avCorner[pair[1]][k]);
    for (auto& corner : b.avCorner) VecAdd(corner, corner, b.vPosition);
}

void PlaceCarOnTrack(SceneNode* root, CarBody* body, CarDrivetrain* drivetrain, int32_t speed,
                     int16_t heading, int32_t x, int32_t z) {
    CarBody& b = *body;
    CarDrivetrain& d = *drivetrain;
    SetCurrentCar(body, drivetrain);
    const int16_t angles[3] = {0, heading, 0};
    const int32_t start[3] = {x, kStartDepth, z};
    SetNodeOrientation(root, angles);
    SetNodePosition(root, start);
    VecCopy(b.vPosition, start);

    ReadNodeRows(root, b);
    WriteMatrixRows(b);
    VecCopy(&b.Matrix[12], b.vPosition);
    UpdateCarCorners(body);

    for (int32_t w = 0; w < kCarWheels; ++w) {
        b.abAirborne[w] = 0;
        b.anContact[w] = static_cast<int8_t>(w);
    }
    b.nContacts = kCarWheels;
    b.bAllAirborne = 0;
    UpdateCarGroundHeights(body, drivetrain);
    ComputeGroundNormal();

    const int32_t* n = b.vGroundNormal;
    VecCopy(b.vUp, n);
    VecRemoveAlong(b.vForward, b.vForward, n);
    NormaliseFixed(b.vForward, b.vForward);
    VecCross(b.vSide, b.vForward, b.vUp);
    NormaliseFixed(b.vSide, b.vSide);
    WriteMatrixRows(b);
    UpdateCarCorners(body);
    UpdateCarGroundHeights(body, drivetrain);
    LiftOntoGround();

    int32_t along[3];
    VecRemoveAlong(along, b.vForward, n);
    NormaliseFixed(along, along);
    VecScale(b.vVelocity, along, speed);
    VecSet(b.vAngularVelocity, 0, 0, 0);
    d.nThrottle = 0;
    d.nRevs = 0;
    d.Gear = 1;
    const int32_t spin = static_cast<int32_t>(static_cast<uint32_t>(speed) * 4u);
    for (int32_t& s : d.anWheelSpin) s = spin;

    for (int32_t g = 1; g <= 5; ++g) {
        const int32_t e = MulFixed(d.anWheelSpin[0], d.anRatio[g]);
        const int32_t f = DivFixed(e, d.nRevLimit);
        if (d.anDownshift[g] <= f && f <= d.anUpshift[g]) {
            d.Gear = static_cast<int8_t>(g);
            d.nRevs = e;
            break;
        }
    }

    d.nBrakeTorque = d.nBrakeRamp = 0;
    d.nSteerAngle = 0;
    d.nSteerPosition = 0;
    d.bShiftPending = 0;
    VecSet(b.vGroundUp, 0, FIXED_ONE, 0);
}

void ApplyCarGrip(CarDrivetrain* drivetrain, int32_t grip) {
    for (int32_t& g : drivetrain->anGrip) g = grip;
}

void ReduceAutoGearboxFactor(CarDrivetrain* drivetrain) {
    drivetrain->nPower = MulFixed(drivetrain->nPower, 0xFD70);
    drivetrain->nBasePower = drivetrain->nPower;
}

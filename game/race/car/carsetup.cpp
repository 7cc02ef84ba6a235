/*
 * Fills a car's body and drivetrain records with starting values and stands the car on the road.
 * Set-up copies the node's axes and the type's dimensions, and its helpers then derive inverse
 * masses, halves and corner offsets from them. Placement works on records already set up: it takes
 * the ground under the wheels, tilts the axes to it, lifts the car and picks a gear from the
 * ratios set-up stored. Both select the current car first, because the contact and gravity calls
 * take no car argument.
 */
#include "game/race/car/carsetup.h"

#include <cmath>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scene.h"
#include "game/race/car/groundcontact.h"
#include "game/race/state/carvector.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/track/surface.h"

namespace {

constexpr int32_t kLoadExtra = 0x780000; // 120.0
constexpr int32_t kGravityY = -0x8000;   // -0.5 per tick squared
constexpr int32_t kUpshift = 0xFAE1;     // 0.98
// Shift points are shares of the rev limit, indexed by gear. Each floor lies below the revs an
// upshift lands on: leaving gear 2 at 0.98 lands in gear 3 at 0.98 x 1.64 / 2.06 = 0.78, above its
// floor of 0.66, so the box does not shift straight back.
constexpr int32_t kDownshift[kShiftSlots] = {0, 0x8000, 0x8000, 0xA8F5, 0xA8F5, 0xA8F5, 0xA8F5};
constexpr int32_t kRatios[kGearSlots] = {0, 0x2BD70, 0x20F5C, 0x1A3D7, 0x14F5C, 0x11EB8, 0x10000, -0x2E147};
// Signs of the body box's corners along x, y, z.
constexpr int32_t kCornerSign[kCarCorners][3] = {{1, -1, 1}, {1, -1, -1}, {-1, -1, 1}, {-1, -1, -1},
                                                 {1, 1, 1},  {1, 1, -1},  {-1, 1, 1},  {-1, 1, -1}};

// The node's local rows 0-2 as 16.16 unit vectors; no node keeps the rows as they are.
void ReadNodeRows(const SceneNode* node, CarBody& b) {
    if (!node) return;
    int32_t* rows[3] = {b.vForward, b.vUp, b.vSide};
    // Rounds to the nearest 1/65536 instead of cutting toward zero, so positive and negative
    // components are treated alike.
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 3; ++k)
            rows[r][k] = static_cast<int32_t>(std::lround(double{node->LocalMatrix[4 * r + k]} * 65536.0));
}

// Puts the axes back in the order ReadNodeRows took them. It has to run again after a change to
// the axes, and it leaves the position at Matrix[12] to the caller.
void WriteMatrixRows(CarBody& b) {
    const int32_t* rows[3] = {b.vForward, b.vUp, b.vSide};
    for (int32_t r = 0; r < 3; ++r) VecCopy(&b.Matrix[4 * r], rows[r]);
}

// A computer's car has row -1 and gets the box that needs no gear input. Link games ask the
// roster; otherwise the local choice counts, and a row outside the local table falls back to
// automatic.
int32_t PlayerGearbox(int32_t car) {
    const int32_t row = car >= 0 && car < kRaceCarSlots ? gRace.carPlayer[car] : -1;
    if (row == -1) return GEARBOX_AUTO_REVERSE;
    if (gpGameInfo->nGameMode == LINK_UP) return LinkRoster().GetPlayerGearbox(row);
    return row >= 0 && row < kPlayerRows ? gpGameInfo->aCarChoice[row].nGearbox : GEARBOX_AUTOMATIC;
}

} // namespace

namespace {

// The gearbox, rates, limits and steering every car starts with, and the player's gearbox choice.
void SetDrivetrainDefaults(CarDrivetrain& d, int32_t car) {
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

    // Slot 0 has ratio 0 and therefore no reciprocal, so it is set by hand and the loop starts at
    // 1.
    d.anInvRatio[0] = 0;
    for (int32_t g = 1; g < kGearSlots; ++g) d.anInvRatio[g] = ReciprocalFixed(d.anRatio[g]);
    // Wheel speed runs at four times road speed (see the spin in PlaceCarOnTrack), hence the shift
    // by 2. With a top ratio of 1.0, the limit of 9.52 is a road speed of 2.38, stored as about
    // 0.42.
    d.nInvTopSpeed = ReciprocalFixed(MulFixed(d.nRevLimit, d.anInvRatio[kGearTop]) >> 2);
    d.nTopWheelSpeed = MulFixed(d.nRevLimit, d.anInvRatio[kGearTop]);
}

// The body's halves, radius, corners and inverse sizes and masses from its type's dimensions.
void SetBodyGeometry(CarBody& b, CarDrivetrain& d) {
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
    // Corners 0-3 have a y sign of -1 and form the underside of the box; corners 4-7 are the roof.
    for (int32_t c = 0; c < kCarCorners; ++c)
        for (int32_t k = 0; k < 3; ++k) b.avCornerOffset[c][k] = kCornerSign[c][k] * halves[k];
    // Division by 3 and by -3 both cut toward zero, so the two points stay exactly opposite each
    // other.
    VecSet(b.vFrontCentre, b.nHalfLength / 3, 0, 0);
    VecSet(b.vRearCentre, b.nHalfLength / -3, 0, 0);
    VecSet(b.vCollisionUp, 0, FIXED_ONE, 0);
    for (int32_t& g : d.anCornerGrip) g = 0;
    d.nCornerGrip = 0;
    for (int32_t& s : d.anWheelSpin) s = 0;
}

// No impulse, contact, slip, kerb, tumble, hit or feedback state left from another car or race.
void ClearContactState(CarBody& b, CarDrivetrain& d) {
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
    b.nFeedbackSlot = -1; // the player's pad is bound to the player's car after the set-up
    b.bySeenMask = 15;
}

} // namespace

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

    // Has to precede the helpers below: nBasePower is copied from nPower, and the masses and
    // halves are computed from these fields.
    if (type >= 0 && type < kCarTypes) {
        const CarTypeValues& t = kCarTypeTable[type];
        d.nMass = t.nMass, d.nPower = t.nPower, d.nFrontDrive = t.nFrontDrive;
        b.nBodyLength = t.nBodyLength, b.nBodyHeight = t.nBodyHeight, b.nBodyWidth = t.nBodyWidth;
        d.nBrakePower = t.nBrakePower, d.nFrontBrake = t.nFrontBrake;
    }

    SetDrivetrainDefaults(d, car);

    ApplyCarGrip(drivetrain, kStartGrip);

    SetBodyGeometry(b, d);

    UpdateCarCorners(body);
    // Emptied before the height lookup, so that no entry from an earlier race is left in this
    // record.
    for (uint16_t& cache : d.SurfaceCache) cache = 0;
    UpdateCarGroundHeights(body, drivetrain);

    SetCarGravity(kGravityY);

    FindContacts();
    // Without a contact there is nothing to take a normal from, so the stored one stays.
    if (b.nContacts > 0) ComputeGroundNormal();

    ClearContactState(b, d);
}

void PlaceCarOnTrack(SceneNode* root, CarBody* body, CarDrivetrain* drivetrain, int32_t speed,
                     int16_t heading, int32_t x, int32_t z) {
    CarBody& b = *body;
    CarDrivetrain& d = *drivetrain;
    SetCurrentCar(body, drivetrain);
    const int16_t angles[3] = {0, heading, 0};
    // The height is provisional; the car gets its final one from LiftOntoGround.
    const int32_t start[3] = {x, kStartDepth, z};
    SetNodeOrientation(root, angles);
    SetNodePosition(root, start);
    VecCopy(b.vPosition, start);

    ReadNodeRows(root, b);
    WriteMatrixRows(b);
    VecCopy(&b.Matrix[12], b.vPosition);
    UpdateCarCorners(body);

    // Lists all wheels as touching before the car is down, so that the normal is taken from the
    // ground under the whole car.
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
    // The ground normal is now the up axis. Taking its share out of forward leaves the heading
    // lying along the slope but shorter than 1, so it is normalised before the cross product gives
    // a side axis at right angles to both.
    VecRemoveAlong(b.vForward, b.vForward, n);
    NormaliseFixed(b.vForward, b.vForward);
    VecCross(b.vSide, b.vForward, b.vUp);
    NormaliseFixed(b.vSide, b.vSide);
    WriteMatrixRows(b);
    // Corners and heights still belong to the untilted axes, so both are taken again before the
    // lift.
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
    // Multiplied as unsigned because signed overflow is undefined.
    const int32_t spin = static_cast<int32_t>(static_cast<uint32_t>(speed) * 4u);
    for (int32_t& s : d.anWheelSpin) s = spin;

    // Takes the lowest gear whose revs fall between its shift points. At speed 1.0 the spin is
    // 4.0: gear 1 gives 10.96, or 1.15 of the limit, which is too high; gear 2 gives 8.24, or
    // 0.87, and is chosen. At rest no gear reaches its floor, so gear 1 with zero revs stands.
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

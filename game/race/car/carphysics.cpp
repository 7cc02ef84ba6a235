/*
 * Advances the race's cars by one step in 16.16 fixed point. StepCarPhysics sends computer cars in
 * the RED state to StepReducedCar and lists human and FULL cars for StepFullCars, which takes the
 * list through a fixed order of passes: controls, ground load, wheel forces, scraping,
 * integration, revs, walls. The helpers work on gpCarBody and gpCarDrivetrain, so SetCurrentCar
 * must have chosen the car first. Corner forces are gathered before IntegrateCar turns them into
 * velocity, position and orientation, whose forward, up and side vectors become the rows of
 * Matrix.
 */
#include "game/race/car/carphysics.h"

#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/input/forcefeedback.h"
#include "game/engine/maths/matrices.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/car/controlfilter.h"
#include "game/race/state/drivers.h"
#include "game/race/car/drivetrain.h"
#include "game/race/state/racestate.h"
#include "game/race/car/reducedstep.h"
#include "game/race/car/walls.h"

namespace {

constexpr int32_t kStillSpeed = 0xCCC;        // 0.05
constexpr int32_t kEndKick = 0x2666;          // 0.15 radians a tick
constexpr int32_t kRightingSpin = 0xCCC;      // 0.05
constexpr int32_t kRightedUp = 0xB334;        // 0.7
constexpr int32_t kDriveMinUp = 0x107;        // 0.004
constexpr int32_t kTan30 = 0x93CD;            // 0.5773
constexpr int32_t kTan50 = 0x13116;           // 1.1918
constexpr int32_t kSupportExtra = 0x1E0000;   // 30.0
constexpr int32_t kGroundForceShare = 0x199A; // 0.1
constexpr int32_t kAccelScale = 0x3333;       // 0.2
constexpr int32_t kRollTorque = 0x640000;     // 100.0
constexpr int32_t kPitchTorque = 0x320000;    // 50.0
constexpr int32_t kRadiansToAngle = 651;      // 4096 / 2 pi in 16.16
constexpr int32_t kDeadBand = 10;
constexpr int16_t kLeanLimit = 20;
constexpr int32_t kSteerFeelPerUnit = 50;    // device units per 1.0 of road force
constexpr int32_t kSteerFeelMax = 10000;     // the device's full force
constexpr int32_t kSteerFeelMicros = 100000; // outlasts the longest step, so the push never lapses
constexpr int32_t kSteerFeelSide = 100;

// The most negative value has no positive counterpart and wraps back to itself, the one case with
// a negative result.
int32_t Abs(int32_t v) {
    return v < 0 ? WrapNeg(v) : v;
}

// Leans toward the torque's side beyond the threshold, else back toward 0; ±limit itself stays.
int16_t Lean(int16_t lean, int32_t torque, int32_t threshold, int16_t step) {
    // The steps in use, 4 and 2, divide the limit of 20 evenly, so the lean lands exactly on the
    // limit and on 0. With torque 120.0 against a threshold of 100.0 and step 4, it goes from 0 to
    // -20 in five calls.
    if (torque > threshold) return lean > -kLeanLimit ? static_cast<int16_t>(lean - step) : lean;
    if (torque < WrapNeg(threshold)) return lean < kLeanLimit ? static_cast<int16_t>(lean + step) : lean;
    if (lean > -kLeanLimit && lean < 0) return static_cast<int16_t>(lean + step);
    if (lean > 0 && lean < kLeanLimit) return static_cast<int16_t>(lean - step);
    return lean;
}

// Turns each of two rows about the unit axis by angle (sine table), right-handed, and normalises them.
void TurnRows(const int32_t* axis, int32_t angle, int32_t* first, int32_t* second) {
    const int32_t k = CosOf(angle), q = SinOf(angle);
    const int32_t rest = WrapSub(FIXED_ONE, k);
    int32_t m[16] = {};
    // The (1 - cos) share of the axis products; the next loop adds the cosine on the diagonal,
    // elements 0, 5 and 10.
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) m[4 * i + j] = MulFixed(rest, MulFixed(axis[i], axis[j]));
    for (int32_t i = 0; i < 3; ++i) m[5 * i] = WrapAdd(m[5 * i], k);
    const int32_t qx = MulFixed(q, axis[0]), qy = MulFixed(q, axis[1]), qz = MulFixed(q, axis[2]);
    // Row vectors: v' = v M = k v + (1 - k) u (u . v) + q (u x v).
    m[1] = WrapAdd(m[1], qz), m[4] = WrapSub(m[4], qz);
    m[2] = WrapSub(m[2], qy), m[8] = WrapAdd(m[8], qy);
    m[6] = WrapAdd(m[6], qx), m[9] = WrapSub(m[9], qx);
    m[15] = FIXED_ONE;
    for (int32_t* row : {first, second}) {
        VectorTimesMatrix(row, row, m);
        // Rounding changes a row's length slightly at each turn, so it is brought back to 1 before
        // the error can build up.
        NormaliseFixed(row, row);
    }
}

void CheckCanDrive() {
    CarBody& b = *gpCarBody;
    CarDrivetrain& d = *gpCarDrivetrain;
    d.bCanDrive = 1;
    int32_t g[3];
    // The ground normal in the car's own axes: g[0] forward, g[1] up, g[2] sideways.
    MatrixTimesVector(g, b.vGroundNormal, b.Matrix);
    const int32_t up = Abs(g[1]);
    // The slope may reach 30 degrees lengthways and 50 sideways. With an up part of 0.8, a forward
    // part of 0.6 exceeds 0.46 and stops the drive, while a side part of 0.6 stays below 0.95.
    if (g[1] < kDriveMinUp || Abs(g[0]) > MulFixed(up, kTan30) || Abs(g[2]) > MulFixed(up, kTan50))
        d.bCanDrive = 0;
}

// The steering wheel's push for a human player's pad, once a step, as soon as the tyre forces are
// known (pass 5): L is the sum of the road forces on the two steered wheels along their flat side
// direction (positive toward the car's left, the way Left steers), |L| x 50 device units per 1.0,
// at most the device's 10000 (both front tyres at their dry-road grip give about 200.0). The force
// comes from the side the road pushes the wheels to, so it turns the wheel back toward the centre:
// direction (-100, 0) for a push to the left, (100, 0) to the right. A wheel in the air, on ground
// it cannot drive on, or rolling straight gets no road force, so such a car's wheel is not pushed.
void SetSteeringFeel(const CarBody& b, const CarDrivetrain& d) {
    int64_t lateral = 0;
    for (int32_t w = 0; w < 2; ++w) lateral += VecDot(b.avCornerForce[w], d.vFrontSideFlat);
    // Multiplied in 64 bits before the shift, so the fraction still counts and a large sum cannot
    // overflow: 100.0 gives 5000. A sum of 0 is sent too, with magnitude 0.
    const int64_t size = (lateral < 0 ? -lateral : lateral) * kSteerFeelPerUnit >> 16;
    const int32_t magnitude = size > kSteerFeelMax ? kSteerFeelMax : static_cast<int32_t>(size);
    SetConstantForce(b.nFeedbackSlot, lateral < 0 ? kSteerFeelSide : -kSteerFeelSide, 0, magnitude,
                     kSteerFeelMicros);
}

// out -= v x k, the product rounded as it stands (adding v x -k would round it the other way).
void SubScaled(int32_t* out, const int32_t* v, int32_t k) {
    for (int32_t i = 0; i < 3; ++i) out[i] = WrapSub(out[i], MulFixed(v[i], k));
}

void SteeredWheelDirections() {
    CarBody& b = *gpCarBody;
    const int32_t a = gpCarDrivetrain->nSteerAngle;
    // Given in the car's axes, so angle 0 yields the car's forward direction. The side direction
    // is then crossed from this heading and turns with the wheels.
    const int32_t heading[3] = {CosOf(a), 0, WrapNeg(SinOf(a))};
    VectorTimesMatrix(b.vWheelHeading, heading, b.Matrix);
    VecCross(b.vWheelSide, b.vWheelHeading, b.vUp);
}

} // namespace

// Works from the base rates each time, so repeated calls do not compound: a base of 0.2 at delta
// 0.5 gives 0.1.
void ScaleCarRates(CarBody*, CarDrivetrain* drivetrain) {
    CarDrivetrain& d = *drivetrain;
    d.nThrottleRate = MulFixed(d.nThrottleRateBase, gFrameClock.delta);
    d.nBrakeRate = MulFixed(d.nBrakeRateBase, gFrameClock.delta);
    d.nCentringRate = MulFixed(d.nCentringRateBase, gFrameClock.delta);
}

// The unscaled rates, the same as ScaleCarRates gives at a delta of 1.0.
void CopyCarRates(CarBody*, CarDrivetrain* drivetrain) {
    CarDrivetrain& d = *drivetrain;
    d.nThrottleRate = d.nThrottleRateBase;
    d.nBrakeRate = d.nBrakeRateBase;
    d.nCentringRate = d.nCentringRateBase;
}

// An upside-down human car is turned into the roll-back assist on a tick on which no FULL car moves.
void StepCarPhysics() {
    const GameInfo* info = gpGameInfo;
    if (info->bCatchUp && (info->nLocalPlayers > 1 || info->nGameMode == LINK_UP) && gRace.startPeriod == 0)
        ApplyCatchUp();
    int16_t list[kCarRows];
    int16_t count = 0;
    // Held within 0 and kCarRows, the size of the list below.
    const int32_t cars = gRace.raceData.nCars < 0          ? 0
                         : gRace.raceData.nCars > kCarRows ? kCarRows
                                                           : gRace.raceData.nCars;
    for (int32_t i = 0; i < cars; ++i) {
        // Cars 1 and 2 of a time trial are the ghost slots, posed from their recordings alone.
        if (info->nGameMode == TIME_TRIAL && i != 0) continue;
        CarBody& b = gCarBody[i];
        CarDrivetrain& d = gCarDrivetrain[i];
        // In a demo race player 0's car counts as human although it has no player row, so it gets
        // the full step whatever its State.
        const int32_t human =
            gDriverRecord[i].nPlayerRow != -1 || (gRace.raceData.bDemoRace && gRace.playerCar[0] == i);
        if (!human && b.State == RED) {
            StepReducedCar(&d, &b);
            continue;
        }
        if (!human && b.State != FULL) continue;
        // Flag and tick count are cleared before leaving, so the next step does not stop here
        // again and lists the car with bRighting set, which IntegrateCar acts on.
        if (human && d.bUpsideDown) {
            d.bRighting = 1;
            d.bUpsideDown = 0;
            d.nUpsideDownTicks = 0;
            return;
        }
        if (human && d.bOnSide) {
            d.bRighting = 1;
            d.bOnSide = 0;
            d.nOnSideTicks = 0;
        } else if (d.bOnEnd) {
            // A car standing on its end is tipped over by a spin about its side axis, its sense
            // taken from the side vector. Unlike the two cases above, this also covers computer
            // cars in the FULL state.
            b.vAngularVelocity[2] = b.vSide[0] < 0 ? kEndKick : -kEndKick;
            d.bOnEnd = 0;
            d.nOnEndTicks = 0;
        }
        list[count++] = static_cast<int16_t>(i);
    }
    StepFullCars(gCarDrivetrain, gCarBody, list, count);
}

void StepFullCars(CarDrivetrain* drivetrains, CarBody* bodies, const int16_t* list, int16_t count) {
    // Runs one pass over the listed cars, last to first, making each the current car. A pass ends
    // for the whole list before the next begins, so no listed car is integrated while another's
    // forces are still being worked out. An empty list does nothing.
    auto each = [&](auto pass) {
        for (int32_t e = count - 1; e >= 0; --e) {
            SetCurrentCar(&bodies[list[e]], &drivetrains[list[e]]);
            pass(*gpCarBody, *gpCarDrivetrain);
        }
    };
    each([](CarBody& b, CarDrivetrain& d) {
        ScaleCarRates(&b, &d);
        d.nPrevRevs = d.nRevs;
        if (d.bWheelPointsMoved) ShiftWheelPoints(&b, &d, 0);
        VecCopy(b.vPrevPosition, b.vPosition);
    });
    each([](CarBody& b, CarDrivetrain& d) {
        // Below 0.05 the steering input is dropped before the filter sees it. nSpeed is still the
        // value of the previous step.
        if (Abs(b.nSpeed) < kStillSpeed) d.Left = d.Right = 0;
        FilterCarControls(&d, &b);
    });
    each([](CarBody&, CarDrivetrain&) { CheckCanDrive(); });
    // Starts the step's forces afresh: the corners are cleared before later passes write to them,
    // and vForce begins as half the load mass, downward.
    each([](CarBody& b, CarDrivetrain&) {
        UpdateCornerVelocities();
        for (int32_t c = 0; c < kCarCorners; ++c) {
            VecSet(b.avCornerSupport[c], 0, 0, 0);
            VecSet(b.avCornerForce[c], 0, 0, 0);
        }
        VecSet(b.vForce, 0, WrapNeg(MulFixed(b.nLoadMass, 0x8000)), 0);
        if (b.nContacts != 0) DistributeGroundLoad();
        SteeredWheelDirections();
    });
    each([](CarBody& b, CarDrivetrain& d) {
        DriveWheels();
        // The cast and modulo keep the index within 0 and kCarRows - 1, whatever nCarIndex holds.
        const int32_t car = static_cast<uint8_t>(b.nCarIndex) % kCarRows;
        if (b.nFeedbackSlot != -1 && gDriverRecord[car].nPlayerRow != -1) SetSteeringFeel(b, d);
    });
    each([](CarBody&, CarDrivetrain&) { ScrapeBodyCorners(); });
    each([](CarBody&, CarDrivetrain&) { IntegrateCar(); });
    // IntegrateCar has used the impulses by now, so clearing them makes each act once. An impulse
    // added after this pass is kept for the next step.
    each([](CarBody& b, CarDrivetrain&) {
        UpdateRevs();
        VecSet(b.vImpulse, 0, 0, 0);
        VecSet(b.vAngularImpulse, 0, 0, 0);
    });
    // Walls come last, so they meet the car at the position this step has given it.
    each([](CarBody& b, CarDrivetrain& d) {
        if (b.bCollideWalls) CollideCarWithWalls(&b, &d);
    });
}

// The speed due to spin is found in the car's axes, turned into world axes by Matrix and added to
// the velocity of the body.
void UpdateCornerVelocities() {
    CarBody& b = *gpCarBody;
    for (int32_t c = 0; c < kCarCorners; ++c) {
        int32_t spin[3];
        VecCross(spin, b.vAngularVelocity, b.avCornerOffset[c]);
        VectorTimesMatrix(b.avCornerVelocity[c], spin, b.Matrix);
        VecAdd(b.avCornerVelocity[c], b.avCornerVelocity[c], b.vVelocity);
    }
}

void DistributeGroundLoad() {
    CarBody& b = *gpCarBody;
    CarDrivetrain& d = *gpCarDrivetrain;
    const int32_t n = b.nContacts;
    if (n < 1) return;
    // An equal share for each contact: a load mass of 1200 on three contacts gives 400. The return
    // above keeps a count of 0 out of the division.
    b.nLoadShare = n == 4   ? b.nLoadMass >> 2
                   : n == 2 ? b.nLoadMass >> 1
                   : n == 1 ? b.nLoadMass
                            : b.nLoadMass / n;
    const int32_t* normal = b.vGroundNormal;
    // The dot product is negative when gravity points into the ground, so the sign is turned to
    // make the load positive.
    const int32_t load = WrapNeg(MulFixed(WrapAdd(b.nLoadShare, kSupportExtra), VecDot(normal, gGravity)));
    for (int32_t e = n - 1; e >= 0; --e) {
        const int32_t c = b.anContact[e];
        // IntegrateCar uses the support for torque only, not for the net force. With four contacts
        // it stays zero, so the evenly shared load does not tip the car.
        if (n != 4) VecAddScaled(b.avCornerSupport[c], normal, load);
        const uint8_t s = d.abySurface[c];
        // Wheels that can drive get a grip and a slide limit, from entries 0 and 4 in front and 1
        // and 5 behind. Other corners, and wheels while bCanDrive is 0, get the single limit that
        // ScrapeBodyCorners applies.
        if (c < kCarWheels && d.bCanDrive) {
            const int32_t front = c < 2;
            d.anGripLimit[c] = MulFixed(load, WrapAdd(gDrivetrain.surfaceGrip[s], d.anGrip[front ? 0 : 1]));
            d.anSlideLimit[c] = MulFixed(load, WrapAdd(gDrivetrain.surfaceSlide[s], d.anGrip[front ? 4 : 5]));
        } else {
            d.anCornerGrip[c] =
                MulFixed(load, WrapAdd(d.nCornerGrip, MulFixed(gDrivetrain.surfaceSlide[s],
                                                               gDrivetrain.surfaceSlideShape[s])));
        }
    }
    VecAddScaled(b.vForce, normal, VecDot(normal, b.vForce));
    VecScale(b.vForce, b.vForce, kGroundForceShare);
}

void ScrapeBodyCorners() {
    CarBody& b = *gpCarBody;
    const CarDrivetrain& d = *gpCarDrivetrain;
    for (int32_t c = kCarCorners - 1; c >= 0; --c) {
        // Leaves out corners in the air and wheels that can drive, whose forces belong to
        // DriveWheels.
        if (b.abAirborne[c] || (c < kCarWheels && d.bCanDrive)) continue;
        int32_t v[3], dir[3];
        VecRemoveAlong(v, b.avCornerVelocity[c], b.vGroundNormal);
        const int32_t q = VecDot(v, v);
        NormaliseFixed(dir, v);
        // Friction against the sliding direction, growing with the square of the speed: at 2.0 the
        // square is 4.0, so the force equals the load share, unless the corner's grip limit is
        // smaller.
        int32_t f = WrapNeg(MulFixed(q, b.nLoadShare) >> 2);
        const int32_t limit = d.anCornerGrip[c];
        if (f < WrapNeg(limit)) f = WrapNeg(limit);
        if (f > limit) f = limit;
        VecAddScaled(b.avCornerForce[c], dir, f);
    }
}

void IntegrateCar() {
    CarBody& b = *gpCarBody;
    CarDrivetrain& d = *gpCarDrivetrain;
    const int32_t delta = gFrameClock.delta;
    int32_t force[3], torque[3] = {0, 0, 0};
    VecCopy(force, b.vForce);
    if (b.nContacts < 1) {
        d.nLeanRoll = d.nLeanPitch = 0;
    } else {
        for (int32_t e = b.nContacts - 1; e >= 0; --e) {
            const int32_t c = b.anContact[e];
            int32_t f[3], l[3], arm[3];
            VecAdd(f, b.avCornerSupport[c], b.avCornerForce[c]);
            VecAdd(force, force, b.avCornerForce[c]);
            MatrixTimesVector(l, f, b.Matrix);
            // Force x offset is the reverse of the usual order and gives the torque with its sign
            // turned; subtracting the spin from vAngularVelocity below makes up for that.
            VecCross(arm, l, b.avCornerOffset[c]);
            VecAdd(torque, torque, arm);
        }
        d.nLeanRoll = Lean(d.nLeanRoll, torque[0], kRollTorque, 4);
        d.nLeanPitch = Lean(d.nLeanPitch, torque[2], kPitchTorque, 2);
    }
    // Scaled by the mass to stand beside the torques, while vImpulse is added after the division
    // by mass. The scaling is done in place, so it must happen only once before the impulse is
    // cleared.
    VecScale(b.vAngularImpulse, b.vAngularImpulse, b.nLoadMass);

    // Drag grows with the square of the speed, as the velocity is multiplied by its own length.
    // Both are still the values from before this step.
    SubScaled(force, b.vVelocity, MulFixed(Abs(b.nSpeed), kAirDrag));

    int32_t accel[3], spin[3];
    for (int32_t i = 0; i < 3; ++i) {
        accel[i] = MulFixed(WrapAdd(MulFixed(force[i], b.nInvLoadMass), b.vImpulse[i]), kAccelScale);
        spin[i] = MulFixed(WrapAdd(torque[i], b.vAngularImpulse[i]), b.anInvInertia[i]);
    }
    VecCopy(b.vPrevVelocity, b.vVelocity);
    VecCopy(b.vPrevForward, b.vForward);

    int32_t dv[3];
    VecScale(dv, accel, delta);
    VecAdd(b.vVelocity, b.vVelocity, dv);
    b.nSpeed = VecLength(b.vVelocity);
    SubScaled(b.vAngularVelocity, spin, delta);

    int32_t dp[3];
    VecScale(dp, b.vVelocity, delta);
    // Taking back half the gain makes the car travel at the mean of its old and new velocity: from
    // 10.0 to 11.0 at delta 1.0 it moves 10.5.
    SubScaled(dp, dv, delta / 2);

    // The assist rolls the car about its forward axis at a fixed rate, overriding the spin from
    // torque, until vGroundUp's height reaches 0.7.
    if (d.bRighting) {
        if (b.vGroundUp[1] < kRightedUp)
            b.vAngularVelocity[0] = b.vSide[1] < 0 ? -kRightingSpin : kRightingSpin;
        else
            d.bRighting = 0;
    }

    int16_t angles[3];
    // Radians become sine-table units, 4096 to the circle: a spin of 0.15 at delta 1.0 gives 97,
    // about 8.5 degrees.
    for (int32_t i = 0; i < 3; ++i)
        angles[i] =
            static_cast<int16_t>((int64_t{MulFixed(b.vAngularVelocity[i], delta)} * kRadiansToAngle) >> 16);
    // Turns under 10 units, about 0.9 degrees, are dropped so a car on the ground does not
    // tremble: roll only on four contacts, yaw only without steering input. Below speed 0.05 the
    // position holds too. The velocities themselves are kept, so a growing spin still gets
    // through.
    if (b.nContacts == 4 && Abs(angles[0]) < kDeadBand) angles[0] = 0;
    if (b.nContacts > 0) {
        if (Abs(angles[1]) < kDeadBand && d.Left == 0 && d.Right == 0) angles[1] = 0;
        if (Abs(angles[2]) < kDeadBand) angles[2] = 0;
        if (b.nSpeed < kStillSpeed) VecSet(dp, 0, 0, 0);
    }

    VecAdd(b.vPosition, b.vPosition, dp);
    TurnCarBody(angles);
    // Matrix is refreshed only after the turn, and the corners after Matrix, so that both match
    // the new pose when the wall pass runs.
    VecCopy(&b.Matrix[0], b.vForward);
    VecCopy(&b.Matrix[4], b.vUp);
    VecCopy(&b.Matrix[8], b.vSide);
    UpdateCarCorners(&b);
}

// Turns by yaw, pitch and roll in that order, each about the axis as the earlier turns left it, so
// changing the order changes the result. The axis itself stays put while the other two vectors
// turn; a zero angle is skipped and adds no rounding.
void TurnCarBody(const int16_t* angles) {
    CarBody& b = *gpCarBody;
    int32_t axis[3];
    if (angles[1]) {
        VecCopy(axis, b.vUp);
        TurnRows(axis, angles[1], b.vForward, b.vSide);
    }
    if (angles[2]) {
        VecCopy(axis, b.vSide);
        TurnRows(axis, angles[2], b.vForward, b.vUp);
    }
    if (angles[0]) {
        VecCopy(axis, b.vForward);
        TurnRows(axis, angles[0], b.vUp, b.vSide);
    }
}

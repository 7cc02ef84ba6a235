/*
 * Moves a quiet computer car with little work and poses wrecks at rest. StepReducedCar makes its
 * two records current in s, then filters the controls, drives, moves and tests the walls;
 * ReducedDrive and ReducedMove read s and cannot run before it is set. ReducedMove leaves the new
 * direction in vRedHeading, and SettleReducedCar later turns it into a pose on the ground.
 * SettleCrashedCar works on its arguments alone and stops the car before posing it.
 */
#include "game/race/car/reducedstep.h"

#include "game/engine/core/frameclock.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/scenenode.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/car/controlfilter.h"
#include "game/race/track/surface.h"
#include "game/race/car/walls.h"

namespace {

constexpr int32_t kDriveFactor = 0x20C4; // 0.128
constexpr int32_t kCoastDrag = 0x6E9;    // 0.027
constexpr int32_t kBrakeFactor = 0x30A3; // 0.19
constexpr int32_t kSpeedDrag = 0x49B;    // 0.018
constexpr int32_t kTopGearCap = FIXED_ONE;
constexpr int32_t kTurnFactor = 0x5999;   // 0.35
constexpr int32_t kWheelGain = 0x11113;   // 1.0667
constexpr int32_t kMaxWheelStep = 0xA3D7; // 0.64 a tick
constexpr int32_t kWreckDrop = 0xCCCC;    // 0.8: the upper side of a wreck on its side
constexpr uint8_t kShadedGround = 0x80;

namespace {
// The reduced step's own current car, apart from the full step's.
struct ReducedStepState {
    CarBody* pRedBody{};
    CarDrivetrain* pRedDrivetrain{};
};
ReducedStepState s;
} // namespace

int32_t Abs(int32_t v) {
    return v < 0 ? WrapNeg(v) : v;
}
// A gear outside the table reads as neutral, which keeps the ratio index in range.
int32_t GearSlot(int32_t gear) {
    return gear >= 0 && gear < kGearSlots ? gear : kGearNeutral;
}

void WriteRows(CarBody& b) {
    VecCopy(&b.Matrix[0], b.vForward);
    VecCopy(&b.Matrix[4], b.vUp);
    VecCopy(&b.Matrix[8], b.vSide);
}

// The ground under the car's centre: its height, light level and normal (kept on a kerb).
int32_t GroundUnderCentre(CarBody& b, CarDrivetrain& d, int32_t* normal, uint8_t* code) {
    uint16_t surface = 0;
    const int32_t h = SurfaceHeightAt(b.vPosition, normal, &surface, &d.SurfaceCache[0]);
    if (b.pRootNode) b.pRootNode->byLightLevel = (surface & kShadedGround) ? 15 : 255;
    *code = static_cast<uint8_t>(surface & 0x7F);
    // On a kerb the car keeps its last ground normal, so the pose does not tilt with it; the
    // caller's normal still holds the kerb's own.
    if (*code != SURFACE_KERB) VecCopy(b.vGroundNormal, normal);
    return h;
}

} // namespace

void ReducedDrive() {
    CarBody& b = *s.pRedBody;
    CarDrivetrain& d = *s.pRedDrivetrain;
    const int32_t gear = GearSlot(d.Gear);
    // Wheel speed is four times the car's speed here, and the shift at the end undoes it. A speed
    // of 0.5 gives 2.0; the largest step makes it 2.64, or 0.66, so a tick's torque changes the
    // speed by at most 0.16.
    int32_t w = WrapAdd(WrapAdd(b.nSpeed, b.nSpeed), WrapAdd(b.nSpeed, b.nSpeed));
    int32_t f = d.nDriveTorque != 0 ? MulFixed(d.nDriveTorque, kDriveFactor) : -kCoastDrag;
    // Brakes act only on a turning wheel, so they cannot set a standing car in motion.
    if (w != 0) f = WrapSub(f, MulFixed(d.nBrakeTorque, kBrakeFactor));
    f = MulFixed(MulFixed(WrapSub(f, MulFixed(b.nSpeed, kSpeedDrag)), d.anRatio[gear]), kWheelGain);
    int32_t dw = f / 4;
    dw = dw > kMaxWheelStep ? kMaxWheelStep : dw < -kMaxWheelStep ? -kMaxWheelStep : dw;
    w = WrapAdd(w, dw);
    if (gear == kGearTop) {
        // The rev limit times the inverse ratio is the wheel speed at which top gear reaches the
        // limit.
        const int32_t cap = MulFixed(MulFixed(d.nRevLimit, d.anInvRatio[kGearTop]), kTopGearCap);
        if (Abs(w) > Abs(cap)) w = cap;
    }
    if (d.nRevs < 0)
        d.nRevs = 0;
    else if (d.nRevs > d.nRevLimit)
        d.nRevs = d.nRevLimit;
    // A wheel turning against its gear is stopped. This also holds a standing car still: without
    // torque the coast drag would otherwise roll it backwards out of 0.
    if ((gear == kGearReverse && w > 0) || (gear >= 1 && gear <= kGearTop && w < 0)) w = 0;
    // During a shift the revs keep the clamped value from above; otherwise they follow the wheels.
    if (!d.bShiftPending) d.nRevs = MulFixed(w, d.anRatio[gear]);
    for (int32_t& spin : d.anWheelSpin) spin = w;
    b.nSpeed = w >> 2;
}

void ReducedMove() {
    CarBody& b = *s.pRedBody;
    CarDrivetrain& d = *s.pRedDrivetrain;
    // The matrix rows are forward, up and side, so this is the steered wheels' direction in the
    // car's own axes.
    const int32_t wheel[3] = {CosOf(d.nSteerAngle), 0, WrapNeg(SinOf(d.nSteerAngle))};
    int32_t h[3];
    VectorTimesMatrix(h, wheel, b.Matrix);
    const int32_t half = b.nSpeed / 2;
    int32_t hv[3];
    VecScale(hv, h, half);
    VecCopy(b.vVelocity, hv);
    VecAddScaled(b.vVelocity, b.vForward, half);
    int32_t heading[3];
    VecCopy(heading, b.vForward);
    // The turn grows with speed and is nil at rest. At speed 0.5 and 30 degrees of steering, the
    // wheel half adds 0.076 ahead and 0.044 sideways, a turn of about 2.3 degrees. vForward itself
    // waits for SettleReducedCar.
    VecAddScaled(heading, hv, kTurnFactor);
    NormaliseFixed(d.vRedHeading, heading);
    int32_t step[3];
    VecScale(step, b.vVelocity, gFrameClock.delta);
    VecAdd(b.vPosition, b.vPosition, step);
    for (auto& corner : b.avCorner) VecAdd(corner, corner, step);
}

void StepReducedCar(CarDrivetrain* drivetrain, CarBody* body) {
    s.pRedBody = body;
    s.pRedDrivetrain = drivetrain;
    // Must be saved before ReducedMove changes the position.
    VecCopy(body->vPrevPosition, body->vPosition);
    FilterCarControls(drivetrain, body);
    ReducedDrive();
    ReducedMove();
    VecSet(body->vImpulse, 0, 0, 0);
    VecSet(body->vAngularImpulse, 0, 0, 0);
    CollideCarWithWalls(body, drivetrain);
}

void SettleReducedCar(CarDrivetrain* drivetrain, CarBody* body) {
    CarBody& b = *body;
    CarDrivetrain& d = *drivetrain;
    int32_t n[3];
    uint8_t code = 0;
    b.vPosition[1] = WrapAdd(GroundUnderCentre(b, d, n, &code), b.nHalfHeight);
    int32_t level[3];
    // Uses the normal that GroundUnderCentre has just refreshed, so the height lookup has to come
    // first.
    VecRemoveAlong(level, d.vRedHeading, b.vGroundNormal);
    NormaliseFixed(b.vForward, level);
    VecCopy(b.vUp, b.vGroundNormal);
    int32_t side[3];
    VecCross(side, b.vForward, b.vUp);
    NormaliseFixed(b.vSide, side);
    WriteRows(b);
    UpdateCarCorners(body);
    d.abySurface[0] = code;
}

void SettleCrashedCar(CarDrivetrain* drivetrain, CarBody* body) {
    CarBody& b = *body;
    CarDrivetrain& d = *drivetrain;
    VecSet(b.vImpulse, 0, 0, 0);
    VecSet(b.vAngularImpulse, 0, 0, 0);
    d.nSteerAngle = 0;
    for (int32_t& spin : d.anWheelSpin) spin = 0;
    VecSet(b.vVelocity, 0, 0, 0);
    VecSet(b.vAngularVelocity, 0, 0, 0);
    VecCopy(b.vPrevPosition, b.vPosition);
    CollideCarWithWalls(body, drivetrain);

    int32_t n[3];
    uint8_t code = 0;
    const int32_t h = GroundUnderCentre(b, d, n, &code);
    int32_t v[3];
    // The roof pose wins when both flags are set. With neither, the car keeps its position and
    // axes.
    if (d.bUpsideDown) {
        b.vPosition[1] = WrapAdd(h, b.nHalfHeight);
        VecSet(b.vUp, WrapNeg(b.vGroundNormal[0]), WrapNeg(b.vGroundNormal[1]), WrapNeg(b.vGroundNormal[2]));
        VecRemoveAlong(v, b.vForward, n);
        NormaliseFixed(b.vForward, v);
        VecCross(v, b.vForward, b.vUp);
        NormaliseFixed(b.vSide, v);
    } else if (d.bOnSide) {
        b.vPosition[1] = WrapAdd(h, b.nHalfWidth);
        // The side axis snaps to whichever way along the ground normal it already leans, so the
        // wreck does not flip over; a level one goes downward.
        if (b.vSide[1] <= 0)
            VecSet(b.vSide, WrapNeg(b.vGroundNormal[0]), WrapNeg(b.vGroundNormal[1]),
                   WrapNeg(b.vGroundNormal[2]));
        else
            VecCopy(b.vSide, b.vGroundNormal);
        VecRemoveAlong(v, b.vForward, b.vSide);
        NormaliseFixed(b.vForward, v);
        VecCross(v, b.vSide, b.vForward);
        NormaliseFixed(b.vUp, v);
    }
    WriteRows(b);
    UpdateCarCorners(body);
    // Follows UpdateCarCorners, which would otherwise overwrite it. Every second corner, even ones
    // when the side axis points up and odd ones otherwise, is lowered by 0.8 along the ground
    // normal.
    if (d.bOnSide && !d.bUpsideDown) {
        const int32_t first = b.vSide[1] > 0 ? 0 : 1;
        for (int32_t c = first; c < kCarCorners; c += 2)
            VecAddScaled(b.avCorner[c], b.vGroundNormal, -kWreckDrop);
    }
    d.abySurface[0] = code;
}

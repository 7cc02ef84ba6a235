/*
 * Turns the current car's gear, throttle and brake state into engine torque, wheel torques, wheel
 * spins and the road's force at each corner, then reads the engine speed back from the spins.
 * DriveWheels sets the torques and ends in TyreForces, which steps each wheel's spin and then its
 * road force. UpdateRevs belongs after them: it reads the new spins and leaves the rev cut for the
 * next DriveWheels. They work on gpCarBody and gpCarDrivetrain, which must point at the same car,
 * and take the contacts, corner velocities and wheel limits as inputs.
 */
#include "game/race/car/drivetrain.h"

#include "game/engine/core/frameclock.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"

namespace {

constexpr int32_t One = 0x10000;
constexpr int32_t kEngineBrake = 0x1999;  // axle brake share of engine braking
constexpr int32_t kSpinDamp = 0xF000;     // 0.9375
constexpr int32_t kSpinGain = 0x11113;    // 1.0667
constexpr int32_t kSlopeShare = 0x199A;   // 0.1
constexpr int32_t kSlipShare = 0x4000;    // 0.25
constexpr int32_t kEllipseFrom = 0x6666;  // 0.4: below it the other force alone sets the limit
constexpr int32_t kCutFrom = 0xCCCC;      // 0.8
constexpr int32_t kCutScale = 0x51EB;     // 0.32
constexpr int32_t kFreeRevGain = 0x50000; // 5.0

struct GripPreset {
    int32_t grip[kSurfaceKinds];
    int32_t slide[kSurfaceKinds];
};
// Preset 0 repeats the initial values of DrivetrainShared, so the two must change together. The
// first surface's grip goes 0.16, 0.15, 0.14 as the preset rises.
constexpr GripPreset kGripPreset[kGripPresets] = {
    {{0x28F5, 0x28F5, 0x1EB8, 0x3333}, {0x28F5, 0x28F5, 0x1999, 0x23D7}},
    {{0x2666, 0x2666, 0x1C29, 0x30A4}, {0x2666, 0x2666, 0x170A, 0x2148}},
    {{0x23D7, 0x23D7, 0x199A, 0x2E15}, {0x23D7, 0x23D7, 0x147B, 0x1EB9}},
};
constexpr int32_t kGripShape[kSurfaceKinds] = {0x40000, 0x40000, 0x18000, 0x40000};
constexpr int32_t kSlideShape[kSurfaceKinds] = {0x41999, 0x3CCCC, 0x18000, 0x40000};

int32_t Abs(int32_t v) {
    return v < 0 ? WrapNeg(v) : v;
}
// The shift is done unsigned so that a large value wraps instead of overflowing a signed integer.
int32_t Times4(int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) << 2);
}
int32_t Square(int32_t v) {
    return MulFixed(v, v);
}
int32_t RevDrag(const CarDrivetrain& d) {
    return MulFixed(d.nEngineDrag, Square(d.nRevs));
}
// The cast comes before the remainder, so a negative car index still gives a row of 0 or more: -1
// becomes 255 first.
int32_t CarRow(const CarBody& b) {
    return static_cast<int32_t>(static_cast<uint8_t>(b.nCarIndex) % kCarRows);
}
// Angle 0-1024 whose tangent is a / b for a, b >= 0 (b of 0 is a right angle).
int32_t AtanOf(int32_t a, int32_t b) {
    if (b == 0) return ANGLE_QUARTER;
    // The smaller value is divided by the larger, so the table needs only ratios from 0 to 1.0; a
    // steeper angle is the right angle less its mirror image.
    if (a <= b) return gAtanTable[static_cast<uint32_t>(MulFixed(DivFixed(a, b), ATAN_TABLE_SIZE - 1)) & 511];
    return ANGLE_QUARTER -
           gAtanTable[static_cast<uint32_t>(MulFixed(DivFixed(b, a), ATAN_TABLE_SIZE - 1)) & 511];
}
// The ellipse of a tyre whose force along its heading holds shape times more than across it,
// scaled to the limit, at the direction of the force (Fl, Fa).
int32_t EllipseLimit(int32_t limit, int32_t shape, int32_t fl, int32_t fa) {
    // With fl at 0 the angle is 0 and the limit is multiplied by shape; with fa at 0 it is a right
    // angle and the limit stays as it is. Between them, shape 4.0 and equal forces give cosine
    // 0.243 and sine 0.970, so c and s are both about 0.970 and the result is about 1.37 times the
    // limit.
    const int32_t angle = AtanOf(MulFixed(Abs(fl), shape), Abs(fa));
    const int32_t c = MulFixed(shape, CosOf(angle));
    const int32_t s = SinOf(angle);
    return MulFixed(limit, FixedSqrt(static_cast<uint32_t>(WrapAdd(Square(c), Square(s)))));
}
// v in the ground plane, unit length; answers 0 when nothing is left of it.
int32_t Flatten(int32_t* out, const int32_t* v, const int32_t* n) {
    int32_t flat[3];
    VecRemoveAlong(flat, v, n);
    NormaliseFixed(out, flat);
    return out[0] != 0 || out[1] != 0 || out[2] != 0;
}
// Zero differs from neither sign, so a free wheel at rest may start turning either way.
int32_t SignDiffers(int32_t a, int32_t b) {
    return (a > 0 && b < 0) || (a < 0 && b > 0);
}

} // namespace

namespace {
// The surfaces' grip by the chosen preset, the cars' rev cuts and the slope pull; set by their calls,
// kept between races.
struct DrivetrainState {
    DrivetrainShared shared;
    // The slope pull of the last wheel the tyre forces looked at.
    int32_t slopePull[3]{};
};
DrivetrainState dt;
} // namespace
constinit const DrivetrainShared& gDrivetrain = dt.shared;

void SetSurfaceGripShape(int32_t surface, int32_t shape) {
    if (surface >= 0 && surface < kSurfaceKinds) dt.shared.surfaceGripShape[surface] = shape;
}

void SetRevCut(int32_t car, int32_t cut, int32_t torque) {
    if (car < 0 || car >= 16) return;
    dt.shared.revCut[car] = cut;
    dt.shared.revCutTorque[car] = torque;
}

// The shapes are the same in each preset, but writing them again undoes SetSurfaceGripShape. Loss
// and drag are not part of a preset and keep their values.
void SetGripPreset(int32_t preset) {
    if (preset < 0 || preset >= kGripPresets) return;
    for (int32_t s = 0; s < kSurfaceKinds; ++s) {
        dt.shared.surfaceGrip[s] = kGripPreset[preset].grip[s];
        dt.shared.surfaceSlide[s] = kGripPreset[preset].slide[s];
        dt.shared.surfaceGripShape[s] = kGripShape[s];
        dt.shared.surfaceSlideShape[s] = kSlideShape[s];
    }
}

void DriveWheels() {
    CarBody& b = *gpCarBody;
    CarDrivetrain& d = *gpCarDrivetrain;
    const int32_t row = CarRow(b);
    const int32_t inGear = d.Gear != kGearNeutral;
    d.nFreeRevTorque = 0;
    // A rev cut outranks throttle, gear and clutch: its torque is applied negated, so it brakes
    // the engine.
    if (dt.shared.revCut[row]) {
        b.nEngineTorque = WrapNeg(dt.shared.revCutTorque[row]);
    } else if (d.nRevs < d.nRevLimit) {
        if (!inGear || !d.bShiftPending) {
            b.nEngineTorque = WrapSub(d.nDriveTorque, RevDrag(d));
            d.nFreeRevTorque = d.nDriveTorque;
        } else {
            // The clutch is out: the revs rise by the drag amount.
            b.nEngineTorque = RevDrag(d);
        }
    } else if (inGear && !d.bStartHold) {
        b.nEngineTorque = 0;
    } else {
        // A free engine at the limit stays there while the throttle is held; once it is released,
        // the drag makes the torque negative and UpdateRevs lowers the revs.
        b.nEngineTorque = d.Accel != 0 ? 0 : WrapNeg(RevDrag(d));
        d.nRevs = d.nRevLimit;
    }
    if (inGear && d.Gear <= kGearReverse && !d.bShiftPending && !d.bStartHold) {
        const int32_t t = MulFixed(b.nEngineTorque, d.anRatio[d.Gear]);
        // Each front wheel gets half the front share, each rear wheel half of the rest. With t of
        // 2.0 and nFrontDrive of 0.25, the fronts get 0.25 each and the rears 1.0 - 0.25 = 0.75
        // each.
        const int32_t front = MulFixed(t, d.nFrontDrive) / 2;
        b.anWheelTorque[0] = b.anWheelTorque[1] = front;
        b.anWheelTorque[2] = b.anWheelTorque[3] = WrapSub(t / 2, front);
    } else {
        for (int32_t& t : b.anWheelTorque) t = 0;
    }
    TyreForces();
}

namespace {

// What the wheels of one car's step share: the gear's ratio, the brakes, the headings flattened on
// the ground and the step's factors.
struct TyreStep {
    int32_t ratio, frontBrake, rearBrake;
    int32_t frontValid, rearValid;
    int32_t k, k2, k3;
    int32_t drivePending;
};

TyreStep BeginTyreStep(CarBody& b, CarDrivetrain& d) {
    TyreStep t{};
    const int32_t gear = static_cast<uint8_t>(d.Gear) < kGearSlots ? d.Gear : kGearNeutral;
    t.ratio = d.anRatio[gear];
    // A start hold puts the same brake on both axles. Coasting in gear with neither pedal pressed
    // brakes lightly, split by nFrontBrake: 0.6 gives 0.06 at the front and 0.04 at the rear.
    if (d.bStartHold) {
        t.frontBrake = t.rearBrake = d.nHoldBrake;
    } else if (d.Accel == 0 && d.Brake == 0 && gear != kGearNeutral) {
        t.frontBrake = MulFixed(d.nFrontBrake, kEngineBrake);
        t.rearBrake = MulFixed(WrapSub(One, d.nFrontBrake), kEngineBrake);
    } else {
        t.frontBrake = MulFixed(d.nBrakeTorque, d.nFrontBrake);
        t.rearBrake = MulFixed(d.nBrakeTorque, WrapSub(One, d.nFrontBrake));
    }
    const int32_t* n = b.vGroundNormal;
    t.frontValid = Flatten(d.vFrontHeadingFlat, b.vWheelHeading, n);
    t.rearValid = Flatten(d.vRearHeadingFlat, b.vForward, n);
    Flatten(d.vFrontSideFlat, b.vWheelSide, n);
    Flatten(d.vRearSideFlat, b.vSide, n);
    t.k = MulFixed(b.nLoadShare, gFrameClock.deltaInverse);
    // kSpinDamp times kSpinGain is about 1.0 and delta cancels its inverse, so an unclamped road
    // torque on a surface without loss would by itself bring the spin to rolling speed in one
    // step.
    t.k2 = MulFixed(gFrameClock.deltaInverse, kSpinDamp);
    t.k3 = MulFixed(gFrameClock.delta, kSpinGain);
    t.drivePending = gear == kGearNeutral || d.bShiftPending;
    return t;
}

// One wheel's spin: on the road the brake works against it and the road pulls it toward the rolling
// speed; a driven wheel never spins against its gear, a free one never through zero.
void StepWheelSpin(CarBody& b, CarDrivetrain& d, const TyreStep& t, int32_t w, int32_t touching, int32_t u) {
    const int32_t front = w < 2;
    const int32_t valid = front ? t.frontValid : t.rearValid;
    const int32_t e = dt.shared.surfaceLoss[d.abySurface[w] & 3];
    if (touching) {
        const int32_t brake = front ? t.frontBrake : t.rearBrake;
        if (d.anWheelSpin[w] > 0)
            b.anWheelTorque[w] = WrapSub(b.anWheelTorque[w], brake);
        else if (d.anWheelSpin[w] < 0)
            b.anWheelTorque[w] = WrapAdd(b.anWheelTorque[w], brake);
        if (valid) {
            // Spin is kept at four times the road speed: a wheel rolling freely at 2.0 spins at
            // 8.0. The pull is multiplied by 4 for the clamp and shifted back after it, so the
            // road's torque is at most a quarter of the slide limit.
            int32_t r = Times4(MulFixed(WrapSub(Times4(u), d.anWheelSpin[w]), t.k2));
            const int32_t limit = d.anSlideLimit[w];
            if (r > limit) r = limit;
            if (r < WrapNeg(limit)) r = WrapNeg(limit);
            if (e != 0) r = MulFixed(r, WrapSub(One, e));
            b.anWheelTorque[w] = WrapAdd(b.anWheelTorque[w], r >> 2);
        }
    }
    const int32_t old = d.anWheelSpin[w];
    d.anWheelSpin[w] = WrapAdd(old, MulFixed(b.anWheelTorque[w], t.k3));
    const int32_t driven =
        !t.drivePending && !(front && d.nFrontDrive == 0) && !(!front && d.nFrontDrive == One);
    // A driven wheel is held to the sign of its ratio, so one still turning the other way when a
    // gear engages stops at once. A free wheel is compared with its spin before the step, which
    // keeps a strong brake from reversing it.
    if (driven ? SignDiffers(d.anWheelSpin[w], t.ratio) : SignDiffers(d.anWheelSpin[w], old))
        d.anWheelSpin[w] = 0;
}

// A touching wheel's force on the road: its long and lateral slips and the slope's pull, held by the
// grip or let go to the slide limit, less the surface's drag.
void WheelRoadForce(CarBody& b, CarDrivetrain& d, const TyreStep& t, int32_t w, int32_t u) {
    const int32_t front = w < 2;
    const int32_t* h = front ? d.vFrontHeadingFlat : d.vRearHeadingFlat;
    const int32_t* side = front ? d.vFrontSideFlat : d.vRearSideFlat;
    const int32_t valid = front ? t.frontValid : t.rearValid;
    const int32_t surface = d.abySurface[w] & 3;
    const int32_t e = dt.shared.surfaceLoss[surface];
    const int32_t k = t.k;
    int32_t g[3];
    VecScale(g, gGravity, b.nLoadShare);
    VecRemoveAlong(g, g, b.vGroundNormal);
    VecScale(dt.slopePull, g, kSlopeShare);

    int32_t fl = 0, p = 0;
    if (valid) {
        const int32_t s = WrapSub(Times4(u), d.anWheelSpin[w]);
        d.anLongSlip[w] = s;
        if (Abs(s) < One) {
            p = WrapNeg(VecDot(h, dt.slopePull));
            const int32_t r = MulFixed(u, k);
            // Where the wheel already moves the way p pushes, p gives up that much: 0.3 against an
            // r of 0.1 leaves 0.2, and an r of 0.5 leaves 0.
            if ((p > 0 && r > 0) || (p < 0 && r < 0)) p = Abs(r) < Abs(p) ? WrapSub(p, r) : 0;
            // Without brake torque the hold stays only if it pushes the way the gear drives; with
            // a ratio of 0 the car is left to roll.
            if (d.nBrakeTorque == 0 && (t.ratio == 0 || (t.ratio > 0 && p < 0) || (t.ratio < 0 && p > 0)))
                p = 0;
        }
        // The quarter brings the slip from spin units back to road speed, and k turns it into the
        // force that would cancel it within the step.
        fl = WrapNeg(MulFixed(MulFixed(s, kSlipShare), k));
        if (e != 0) fl = MulFixed(fl, WrapSub(One, e));
    }
    const int32_t v = VecDot(side, b.avCornerVelocity[w]);
    d.anLatSlip[w] = v;
    const int32_t q = Abs(v) < One ? WrapNeg(VecDot(side, dt.slopePull)) : 0;
    int32_t fa = WrapNeg(MulFixed(v, k));
    fl = WrapAdd(fl, p);
    fa = WrapAdd(fa, q);

    int32_t dir[3];
    for (int32_t i = 0; i < 3; ++i) dir[i] = WrapAdd(MulFixed(h[i], fl), MulFixed(side[i], fa));
    NormaliseFixed(dir, dir);
    const int32_t big = Abs(fl) > Abs(fa) ? Abs(fl) : Abs(fa);
    int32_t m;
    // Dividing by the larger component keeps both squares at most 1.0, where squaring a large
    // force directly would overflow 16.16.
    if (big <= One)
        m = WrapAdd(Square(fl), Square(fa));
    else
        m = MulFixed(big, WrapAdd(Square(DivFixed(fl, big)), Square(DivFixed(fa, big))));

    const int32_t g1 = WrapAdd(dt.shared.surfaceGripShape[surface], d.anGrip[front ? 2 : 3]);
    const int32_t g2 = WrapAdd(dt.shared.surfaceSlideShape[surface], d.anGrip[front ? 6 : 7]);
    int32_t hold, slide;
    if (Abs(fl) < kEllipseFrom) {
        hold = MulFixed(d.anGripLimit[w], g1);
        slide = MulFixed(d.anSlideLimit[w], g2);
    } else if (Abs(fa) < kEllipseFrom) {
        hold = d.anGripLimit[w];
        slide = d.anSlideLimit[w];
    } else {
        hold = EllipseLimit(d.anGripLimit[w], g1, fl, fa);
        slide = EllipseLimit(d.anSlideLimit[w], g2, fl, fa);
    }
    // Past the hold limit the wheel slides and the force becomes the slide limit. A wheel that
    // holds reports no slip, except on a surface with loss, where that share of it remains: 1.0
    // becomes 0.8 at a loss of 0.8.
    if (hold < m) {
        m = slide;
    } else if (e == 0) {
        d.anLongSlip[w] = d.anLatSlip[w] = 0;
    } else {
        d.anLongSlip[w] = MulFixed(d.anLongSlip[w], e);
        d.anLatSlip[w] = MulFixed(d.anLatSlip[w], e);
    }
    VecScale(b.avCornerForce[w], dir, m);

    const int32_t drag = dt.shared.surfaceDrag[surface];
    // Added after the grip test, so the tyre's limits do not bound it. A drag of 0.1 works against
    // a fortieth of the speed along the heading.
    if (drag != 0 && valid) {
        const int32_t along = VecDot(b.avCornerVelocity[w], h) >> 2;
        if (along != 0) VecAddScaled(b.avCornerForce[w], h, WrapNeg(MulFixed(along, MulFixed(k, drag))));
    }
}

} // namespace

void TyreForces() {
    CarBody& b = *gpCarBody;
    CarDrivetrain& d = *gpCarDrivetrain;
    const TyreStep t = BeginTyreStep(b, d);
    for (int32_t w = kCarWheels - 1; w >= 0; --w) {
        const int32_t front = w < 2;
        const int32_t* h = front ? d.vFrontHeadingFlat : d.vRearHeadingFlat;
        const int32_t valid = front ? t.frontValid : t.rearValid;
        const int32_t touching = b.abAirborne[w] == 0 && d.bCanDrive;
        const int32_t u = valid ? VecDot(h, b.avCornerVelocity[w]) : 0;
        // The spin steps first because the road force takes its slip from the new spin. A wheel
        // off the road still spins under its drive torque.
        StepWheelSpin(b, d, t, w, touching, u);
        if (touching) WheelRoadForce(b, d, t, w, u);
    }
}

void UpdateRevs() {
    CarBody& b = *gpCarBody;
    CarDrivetrain& d = *gpCarDrivetrain;
    const int32_t row = CarRow(b);
    const int32_t gear = static_cast<uint8_t>(d.Gear) < kGearSlots ? d.Gear : kGearNeutral;
    int32_t delta;
    if (gear == kGearNeutral || d.bShiftPending || d.bStartHold) {
        // Out of gear the revs follow the torque by a fixed gain per call, whatever the step's
        // length: a torque of 0.1 adds 0.5.
        delta = MulFixed(b.nEngineTorque, kFreeRevGain);
    } else {
        const int32_t r = d.anRatio[gear];
        const int32_t front = WrapAdd(MulFixed(d.anWheelSpin[0], r), MulFixed(d.anWheelSpin[1], r)) >> 1;
        const int32_t rear = WrapAdd(MulFixed(d.anWheelSpin[2], r), MulFixed(d.anWheelSpin[3], r)) >> 1;
        // Blends the axles' mean speeds by the front drive share: front 2.0, rear 4.0 and a share
        // of 0.25 give -2.0 * 0.25 + 4.0 = 3.5.
        const int32_t target = WrapAdd(MulFixed(WrapSub(front, rear), d.nFrontDrive), rear);
        delta = WrapSub(target, d.nRevs);
    }
    d.nRevs = WrapAdd(d.nRevs, delta);
    if (d.nRevs < 0) {
        d.nRevs = 0;
        dt.shared.revCut[row] = 0;
    } else if (d.nRevs <= d.nRevLimit) {
        dt.shared.revCut[row] = 0;
    } else {
        const int32_t over = WrapSub(d.nRevs, d.nRevLimit);
        d.nRevs = d.nRevLimit;
        // An overshoot of up to 0.8 is only clamped to the limit. Beyond that the cut grows with
        // it, up to 0.32: an overshoot of 1.3 gives 0.5 * 0.32 = 0.16.
        dt.shared.revCut[row] = over > kCutFrom;
        if (dt.shared.revCut[row]) {
            const int32_t cut = WrapSub(over, kCutFrom);
            dt.shared.revCutTorque[row] = MulFixed(cut < One ? cut : One, kCutScale);
        }
    }
}

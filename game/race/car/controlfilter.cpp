/*
 * Turns one car's controls into a gear, a steering angle, a drive torque and a brake torque.
 * FilterCarControls points the shared state at the car and then works in a fixed order: gears,
 * steering, throttle, brake. Gears come first because the auto-reverse box sets bReverseByBrake,
 * which decides whether the brake slows the car or drives it backwards. The brake follows the
 * throttle because an analogue brake in reverse replaces the drive torque. InitSteeringFeel must
 * have filled the feel rows before a player steers, or the rates and gains are zero.
 */
#include "game/race/car/controlfilter.h"

#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/car/viewhooks.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/state/drivers.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/race/state/racestate.h"

namespace {
// A player's steering feel, 16.16.
struct SteerFeel {
    int32_t rate{};       // digital steering speed per tick
    int32_t gain{};       // analogue steering gain
    int32_t kick{};       // where a digital press jumps to at once
    int32_t lockCut{};    // the largest share of the lock taken away at speed
    int32_t speedScale{}; // 1 / the speed at which the cut would reach 1.0
};
// The players' steering feel, set from the settings, and the car being filtered; kept between races.
struct ControlFilterState {
    SteerFeel feel[kSteerFeelRows]{}; // per player row
    // The car being filtered.
    CarDrivetrain* pDrive{};
    CarBody* pBody{};
    int32_t player{}; // its player row, -1 for a computer
    int32_t row{};    // the feel row: the player row, or row 0 for a car no player drives
    int32_t lock{};   // 16.16 angle units
};
// The helpers take their car from this one instance, so they work only after FilterCarControls has
// set it, and two cars cannot be filtered at the same time.
ControlFilterState st;
} // namespace

namespace {

constexpr int32_t kSlowSpeed = 0xA3D;   // 0.04: below this the brake may engage reverse
constexpr int32_t kSteerSlew = 90;      // analogue wheel travel per step, angle units
constexpr int32_t kSpeedScale = 0x9696; // 1 / 1.7
constexpr int32_t kLockCut = 0xB333;    // 0.7

// By sensitivity 1 to 3.
constexpr SteerFeel kSteerFeel[3] = {
    {0x1333, FIXED_ONE, 0x3333, kLockCut, kSpeedScale},
    {0x170A, FIXED_ONE + FIXED_ONE / 2, 0x4CCC, kLockCut, kSpeedScale},
    {0x1AE1, 2 * FIXED_ONE, 0x7333, kLockCut, kSpeedScale},
};

// WrapNeg keeps the lowest int32 value from overflowing; that one value stays negative.
int32_t Abs(int32_t v) {
    return v < 0 ? WrapNeg(v) : v;
}
// The integer part of a 16.16 value, toward zero.
int32_t WholePart(int32_t v) {
    // A bare shift rounds down, which would make -1.5 into -2. Negating first gives -1, so left
    // and right steer by equal amounts.
    return v < 0 ? -(WrapNeg(v) >> 16) : v >> 16;
}
int32_t GearSlot(int32_t gear) {
    // Keeps Gear a valid index into the ratio table, whatever target was requested.
    return gear >= 0 && gear < kGearSlots ? gear : kGearNeutral;
}
// Maps a ramp of 0 to 1.0 onto 0 to 1024, a quarter turn at 4096 a turn. The result rises fast and
// then flattens: a ramp of 0.5 already gives about 0.71.
int32_t Sine90(int32_t ramp) {
    return gSinTable[static_cast<uint32_t>(ramp >> 6) & ANGLE_MASK];
}

// Only notes the wish. ChangeGears carries it out on the car's next call, and a later request in
// the same call replaces this one.
void RequestGear(int32_t gear) {
    st.pDrive->bShiftPending = 1;
    st.pDrive->nTargetGear = static_cast<int8_t>(gear);
}

// Steps 1 and 2 of the automatic box: up by revs, else down by revs.
void ShiftByRevs() {
    // With the set-up's limit of 9.52, gear 3 goes up at 9.33 revs and down at 6.28. Neutral and
    // reverse match neither range, so revs never move the car out of them.
    CarDrivetrain& d = *st.pDrive;
    const int32_t g = d.Gear;
    if (g >= 1 && g <= 5 && d.nRevs >= MulFixed(d.anUpshift[g], d.nRevLimit))
        RequestGear(g + 1);
    else if (g >= 2 && g <= kGearTop && d.nRevs <= MulFixed(d.anDownshift[g], d.nRevLimit))
        RequestGear(g - 1);
}

void AutoGearbox() {
    ShiftByRevs();
    // Gear input of either sign swaps first and reverse and overrides a shift just requested by
    // revs; in other gears it does nothing.
    if (st.pDrive->nGearInput == 0) return;
    if (st.pDrive->Gear == kGearReverse)
        RequestGear(1);
    else if (st.pDrive->Gear == 1)
        RequestGear(kGearReverse);
}

void ManualGearbox() {
    const int32_t g = st.pDrive->Gear;
    if (st.pDrive->nGearInput > 0) {
        if (g < kGearTop)
            RequestGear(g + 1);
        else if (g == kGearReverse)
            RequestGear(1);
    } else if (st.pDrive->nGearInput < 0 && g < kGearReverse) {
        // Reverse sits below first in this order: from gear 2 the step leads to 1, from 1 or
        // neutral to reverse.
        RequestGear(g - 1 < 1 ? kGearReverse : g - 1);
    }
}

void AutoReverseGearbox() {
    CarDrivetrain& d = *st.pDrive;
    ShiftByRevs();
    // Holding the brake when almost stopped in first selects reverse. The flag changes here, one
    // call before Gear does, so the ramps treat the brake as a throttle from this call on.
    if (d.Brake != 0 && d.Gear == 1 && Abs(st.pBody->nSpeed) < kSlowSpeed) {
        RequestGear(kGearReverse);
        d.bReverseByBrake = 1;
        return;
    }
    // The brake must be released too: with both pedals held in reverse, the brake goes on driving
    // the car backwards.
    if (d.Accel != 0 && d.Gear == kGearReverse && d.Brake == 0) {
        RequestGear(1);
        d.bReverseByBrake = 0;
    }
}

int32_t IsHumanCar() {
    const int32_t car = st.pBody->nCarIndex;
    return car >= 0 && car < kDriverRows && gDriverRecord[car].Control == HUMAN;
}

void SpeedLock() {
    const int32_t lock = st.pDrive->nSteerLock * FIXED_ONE;
    if ((st.pDrive->bySteerFeel & 1) && IsHumanCar()) {
        // Uses speed along the car's nose, so sideways sliding does not reduce the lock. At 0.85
        // the cut is 0.85 / 1.7 = 0.5 and a lock of 398 becomes 199; from 1.19 upwards the cut
        // stays at 0.7, leaving about 119.
        const int32_t v = Abs(VecDot(st.pBody->vForward, st.pBody->vVelocity));
        int32_t f = MulFixed(v, st.feel[st.row].speedScale);
        if (f > st.feel[st.row].lockCut) f = st.feel[st.row].lockCut;
        st.lock = MulFixed(FIXED_ONE - f, lock);
    } else {
        st.lock = lock;
    }
}

void AnalogSteering() {
    CarDrivetrain& d = *st.pDrive;
    const int32_t dir = WrapSub(d.Right, d.Left);
    // A computer's input scales the full lock directly, with no gain, speed cut or limit on wheel
    // travel.
    if (!IsHumanCar()) {
        d.nSteerAngle = static_cast<int16_t>(dir == 0 ? 0 : (int64_t{d.nSteerLock} * dir) >> 16);
        return;
    }
    SpeedLock();
    int32_t t = MulFixed(dir, st.feel[st.row].gain);
    t = t < -FIXED_ONE ? -FIXED_ONE : t > FIXED_ONE ? FIXED_ONE : t;
    const int32_t target = t == 0 ? 0 : WholePart(MulFixed(st.lock, t));
    // The wheel follows the target by at most 90 units a call and lands on it exactly once within
    // reach. From 0 to 398 it passes 90, 180, 270 and 360 and arrives on the fifth call.
    int32_t e = d.nSteerAngle - target;
    if (e > 2048) e = ANGLE_TURN - e;
    if (e >= kSteerSlew + 1)
        d.nSteerAngle = static_cast<int16_t>(d.nSteerAngle - kSteerSlew);
    else if (e < -kSteerSlew)
        d.nSteerAngle = static_cast<int16_t>(d.nSteerAngle + kSteerSlew);
    else
        d.nSteerAngle = static_cast<int16_t>(target);
}

int32_t SteerStep() {
    const CarDrivetrain& d = *st.pDrive;
    if (d.Left == 0 && d.Right == 0) return 0;
    int32_t r = MulFixed(st.feel[st.row].rate, gFrameClock.delta);
    // Slows the wheel as it nears full lock, by the square of the distance left: full rate at the
    // centre, a quarter at 0.5, nothing at 1.0.
    if (d.bySteerFeel & 2) {
        const int32_t a = Abs(d.nSteerPosition) - FIXED_ONE;
        r = MulFixed(r, MulFixed(a, a));
    }
    return d.Right != 0 ? -r : r;
}

void DigitalSteering() {
    CarDrivetrain& d = *st.pDrive;
    SpeedLock();
    const int32_t k = SteerStep();
    // Positions run from -1.0 (right) to 1.0 (left), and the centring step always points against
    // the current side. It applies when no key is held or when the key steers back through the
    // centre.
    const int32_t g = MulFixed(st.lock, d.nSteerPosition) >= 0 ? -d.nCentringRate : d.nCentringRate;
    const int32_t leftTurnsBack = d.Left != 0 && g > 0;
    if ((d.Left == 0 && d.Right == 0) || leftTurnsBack || (d.Right != 0 && !leftTurnsBack && g < 0)) {
        const int32_t t = WrapAdd(g, k);
        // Snaps to 0 when the step would reach or pass the centre, which prevents swinging about
        // it. With a rate of 0.2, a released wheel at 0.5 goes to 0.3, 0.1 and 0.
        d.nSteerPosition = Abs(t) < Abs(d.nSteerPosition) ? WrapAdd(d.nSteerPosition, t) : 0;
    }
    const int32_t kick = st.feel[st.row].kick;
    // A press ends at least kick away from the centre on its own side, in one call: at sensitivity
    // 1, pressing right from 0.5 left gives -0.2. With both keys held, right wins.
    if (d.Right != 0) {
        d.nSteerPosition = WrapAdd(d.nSteerPosition, k);
        if (d.nSteerPosition < -FIXED_ONE)
            d.nSteerPosition = -FIXED_ONE;
        else if (d.nSteerPosition > -kick)
            d.nSteerPosition = -kick;
    } else if (d.Left != 0) {
        d.nSteerPosition = WrapAdd(d.nSteerPosition, k);
        if (d.nSteerPosition > FIXED_ONE)
            d.nSteerPosition = FIXED_ONE;
        else if (d.nSteerPosition < kick)
            d.nSteerPosition = kick;
    }
    // The sign flips because positions are positive to the left, while angles, as in
    // AnalogSteering, are positive to the right.
    d.nSteerAngle = static_cast<int16_t>(-WholePart(MulFixed(st.lock, d.nSteerPosition)));
}

void ThrottleRamp() {
    CarDrivetrain& d = *st.pDrive;
    if (d.Accel != 0 || (d.bReverseByBrake && d.Brake != 0)) {
        // At the set-up rate of just under 0.05, full throttle takes 21 calls from zero; release
        // runs three times as fast and takes 7.
        d.nThrottle = WrapAdd(d.nThrottle, d.nThrottleRate);
        if (d.nThrottle > FIXED_ONE) {
            d.nThrottle = FIXED_ONE;
            d.nDriveTorque = d.nPower;
            return;
        }
    } else {
        d.nThrottle = WrapSub(d.nThrottle, 3 * d.nThrottleRate);
        if (d.nThrottle < 0) {
            d.nThrottle = 0;
            d.nDriveTorque = 0;
            return;
        }
    }
    d.nDriveTorque = MulFixed(d.nPower, Sine90(d.nThrottle));
}

void BrakeRamp() {
    CarDrivetrain& d = *st.pDrive;
    // Letting go drops the brake at once, without a ramp down. While the brake serves as reverse
    // throttle it must not slow the car as well.
    if (d.Brake == 0 || d.bReverseByBrake) {
        d.nBrakeRamp = 0;
        d.nBrakeTorque = 0;
        return;
    }
    d.nBrakeRamp = WrapAdd(d.nBrakeRamp, d.nBrakeRate);
    if (d.nBrakeRamp > FIXED_ONE) {
        d.nBrakeRamp = FIXED_ONE;
        d.nBrakeTorque = d.nBrakePower;
    } else {
        d.nBrakeTorque = MulFixed(d.nBrakePower, Sine90(d.nBrakeRamp));
    }
}

void ChangeGears() {
    CarDrivetrain& d = *st.pDrive;
    // A call either chooses a gear or carries out the earlier choice, never both, so a shift takes
    // two calls and no new one is chosen while it is pending.
    if (!d.bShiftPending) {
        if (d.nGearbox == GEARBOX_AUTOMATIC)
            AutoGearbox();
        else if (d.nGearbox == GEARBOX_MANUAL && d.nGearInput != 0)
            ManualGearbox();
        else if (d.nGearbox == GEARBOX_AUTO_REVERSE)
            AutoReverseGearbox();
        return;
    }
    d.bShiftPending = 0;
    d.Gear = static_cast<int8_t>(GearSlot(d.nTargetGear));
    if (st.pBody->nCarIndex == gRace.playerCar[0]) ViewService().StartGearHandMove();
    // Only the car of player row 0 reports its gear, together with the flag that tells the other
    // side how the brake acts.
    if (gpGameInfo->nGameMode == LINK_UP && st.player == 0)
        LinkMessages().SendGearChange(d.Gear, d.bReverseByBrake);
}

} // namespace

void InitSteeringFeel() {
    const int32_t link = gpGameInfo->nGameMode == LINK_UP;
    int32_t n = GetHumanPlayerCount();
    if (n > kSteerFeelRows) n = kSteerFeelRows;
    // Rows past the player count keep the feel of an earlier race.
    for (int32_t p = 0; p < n; ++p) {
        int32_t s = link              ? LinkRoster().GetPlayerSensitivity(p)
                    : p < kPlayerRows ? gpGameInfo->aControlConfig[p].nSensitivity
                                      : 1;
        // A sensitivity from a damaged configuration or a peer falls back to the lowest row.
        if (s < 1 || s > 3) s = 1;
        st.feel[p] = kSteerFeel[s - 1];
    }
}

void FilterCarControls(CarDrivetrain* drivetrain, CarBody* body) {
    st.pDrive = drivetrain;
    st.pBody = body;
    CarDrivetrain& d = *drivetrain;
    const int32_t car = body->nCarIndex;
    st.player = car >= 0 && car < kRaceCarSlots ? gRace.carPlayer[car] : -1;
    // A computer's car that steers digitally therefore borrows the rate and kick of player row 0.
    st.row = st.player >= 0 && st.player < kSteerFeelRows ? st.player : 0;

    ChangeGears();

    if (d.Steering == ANALOG)
        AnalogSteering();
    else
        DigitalSteering();

    // An analogue pedal scales the power linearly, with no ramp or sine curve: half travel gives
    // half the torque.
    if (d.Power == DIGITAL)
        ThrottleRamp();
    else
        d.nDriveTorque = d.Accel == 0 ? 0 : MulFixed(d.nPower, d.Accel);

    if (d.BrakeKind == DIGITAL) {
        BrakeRamp();
    } else if (d.Brake == 0) {
        d.nBrakeTorque = 0;
    } else if (d.bReverseByBrake) {
        d.nDriveTorque = MulFixed(d.nPower, d.Brake);
        d.nBrakeTorque = 0;
    } else {
        d.nBrakeTorque = MulFixed(d.nBrakePower, d.Brake);
    }
}

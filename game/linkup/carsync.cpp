/*
 * Keeps cars alike on linked machines by packing their controls, motion and damage into messages
 * and applying those that arrive. SendControls sends two words when they have changed,
 * SendCarState sends a car's motion to the rows that are due, and SendCarDamage sends the panels
 * of marked cars. Control and orientation values travel as a flag bit and a 16-bit magnitude less
 * one; a zero clears the flag and leaves the old number bits standing. The packers therefore
 * update words that must already hold something. The last control words and the damage marks live
 * in sSync, which ResetCarSync clears.
 */
#include "game/linkup/carsync.h"

#include <cstdint>
#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/linkup/linklayer.h"
#include "game/linkup/netrace.h"
#include "game/linkup/roster.h"
#include "game/race/car/damage.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "platform/bytes.h"
#include "platform/win32.h"

namespace {

constexpr uint32_t kLow16 = 0xFFFFu;
constexpr uint32_t kKindAndFlagBits = kCtlStartHold | (3u << kCtlShiftShift) | kCtlPowerKind | kCtlBrakeKind |
                                      kCtlSteeringKind | kCtlHuman | kCtlBackOverLine;
// What a change of alone is not worth a message: the steering sign, the kinds and the driver flags.
constexpr uint32_t kUnsentBits = kCtlSteerNegative | 0xFF000000u;
constexpr uint32_t kRevsMask = 0xFFFFFu;
constexpr uint32_t kThrottleFlag = 1u << 20;
constexpr uint32_t kAngleMask = 0xFFFu;
constexpr int32_t kThrottleShift = 12;
constexpr uint32_t kThrottleField = kLow16 << kThrottleShift;
// The two leans take six bits each, 16 to 21 and 22 to 27, above the 16 bits of the ninth
// orientation value in the same word.
constexpr int32_t kLeanAShift = 16, kLeanBShift = 22;
constexpr uint32_t kLeanBits = 0x3Fu;
constexpr uint32_t kDamageSize = 2 + kPanelSlots;

// The control words are those compared by SendControls; a damage mark of 1 means the car's panels
// wait for SendCarDamage.
struct CarSync {
    uint32_t aLastSentControls[2];
    uint8_t aDamageMarks[kDamageCars];
};
CarSync sSync;

// RowCar's cars are cars of every table here.
static_assert(kNetCars <= kDamageCars && kNetCars <= kCarRows);

bool ValidCar(int32_t car) {
    return car >= 0 && car < kDamageCars && car < kCarRows;
}

bool ValidRow(int32_t row) {
    return row >= 0 && row < kRosterRows;
}

uint32_t Bit(int32_t on, uint32_t bit) {
    // Only the lowest bit of a field counts, so a value of 2 would be sent as off.
    return (on & 1) ? bit : 0u;
}

// The orientation rows of the car's matrix, value k row by row.
int32_t OrientationValue(const CarBody& b, int32_t k) {
    // The matrix has a stride of four with three values used in each row: k = 5 is row 1, column
    // 2, entry 6.
    return b.Matrix[4 * (k / 3) + k % 3];
}

int32_t ClampFixed(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : v;
}

int32_t SignExtend6(uint32_t bits) {
    const int32_t v = static_cast<int32_t>(bits & kLeanBits);
    // Six bits hold -32 to 31: a lean of -5 is sent as 59, and 59 - 64 gives -5 again.
    return v >= 32 ? v - 64 : v;
}

int64_t Abs64(int64_t v) {
    return v < 0 ? -v : v;
}

} // namespace

// Fills a local copy first, so a message that is too short answers 0 and leaves *out as it was.
// The order of the fields must match WriteCarStateBody exactly.
int32_t ReadCarStateBody(const uint8_t* bytes, uint32_t size, CarStateBody* out) {
    ByteReader r(bytes, size);
    CarStateBody b{};
    for (int32_t& v : b.aPosition) r.I32(v);
    for (int32_t& v : b.aVelocity) r.I32(v);
    for (int32_t& v : b.aAngularVelocity) r.I32(v);
    r.U32(b.nOrientationFlags);
    for (uint16_t& v : b.aOrientation) r.U16(v);
    r.U32(b.nOrientation8AndLean);
    r.U32(b.nRevsAndThrottleFlag);
    r.U32(b.nSteeringAndThrottle);
    r.U32(b.aControls[0]);
    r.U32(b.aControls[1]);
    if (!r.ok()) return 0;
    *out = b;
    return 1;
}

void WriteCarStateBody(const CarStateBody& b, uint8_t out[kCarStateBodySize]) {
    ByteWriter w;
    for (int32_t v : b.aPosition) w.I32(v);
    for (int32_t v : b.aVelocity) w.I32(v);
    for (int32_t v : b.aAngularVelocity) w.I32(v);
    w.U32(b.nOrientationFlags);
    for (uint16_t v : b.aOrientation) w.U16(v);
    w.U32(b.nOrientation8AndLean);
    w.U32(b.nRevsAndThrottleFlag);
    w.U32(b.nSteeringAndThrottle);
    w.U32(b.aControls[0]);
    w.U32(b.aControls[1]);
    // Copies a fixed size, so the fields written above must add up to kCarStateBodySize.
    std::memcpy(out, w.out.data(), kCarStateBodySize);
}

// Updates the two words in place. The low half of word 0 is steering, its high half is the
// accelerator, and the low half of word 1 is the brake, with the flags above it. Each holds 1 to
// 65536 as 0 to 65535. The caller has to pass initialised words, because the number of an unused
// control is kept.
void PackCarControls(const CarDrivetrain* drivetrain, uint32_t packed[2]) {
    // Compared as addresses: a pointer outside the table has no car index.
    const uintptr_t at = reinterpret_cast<uintptr_t>(drivetrain);
    const uintptr_t first = reinterpret_cast<uintptr_t>(&gCarDrivetrain[0]);
    if (!drivetrain || !packed || at < first || at >= first + sizeof gCarDrivetrain) return;
    // An address inside a record, rather than at its start, belongs to no car index and is refused
    // as well.
    if ((at - first) % sizeof(CarDrivetrain) != 0) return;
    const int32_t car = static_cast<int32_t>((at - first) / sizeof(CarDrivetrain));
    const CarDrivetrain& d = gCarDrivetrain[car];
    uint32_t w0 = packed[0], w1 = packed[1];
    int32_t v = 0;
    // Left wins when both sides are set. Left at 300 gives the steer flag, no right flag and 299
    // in word 0, which UnpackCarControls turns back into 300.
    if (d.Left != 0) {
        w1 = (w1 | kCtlSteer) & ~kCtlSteerRight;
        v = d.Left;
    } else if (d.Right != 0) {
        w1 |= kCtlSteer | kCtlSteerRight;
        v = d.Right;
    } else {
        w1 &= ~kCtlSteer;
    }
    if (v != 0) {
        // Negating as unsigned keeps the lowest 32-bit integer, which has no positive counterpart,
        // from overflowing.
        const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        w1 = v < 0 ? w1 | kCtlSteerNegative : w1 & ~kCtlSteerNegative;
        w0 = (w0 & ~kLow16) | ((magnitude - 1) & kLow16);
    }
    if (d.Accel > 0) {
        w1 |= kCtlAccel;
        w0 = (w0 & kLow16) | ((static_cast<uint32_t>(d.Accel - 1) & kLow16) << 16);
    } else {
        w1 &= ~kCtlAccel;
    }
    if (d.Brake > 0) {
        w1 = (w1 & ~kLow16) | kCtlBrake | (static_cast<uint32_t>(d.Brake - 1) & kLow16);
    } else {
        w1 &= ~kCtlBrake;
    }
    const DriverRecord& r = gDriverRecord[car];
    const uint32_t kinds =
        Bit(d.bStartHold, kCtlStartHold) | ((static_cast<uint32_t>(d.nGearInput) & 3u) << kCtlShiftShift) |
        Bit(d.Power, kCtlPowerKind) | Bit(d.BrakeKind, kCtlBrakeKind) | Bit(d.Steering, kCtlSteeringKind) |
        Bit(r.Control, kCtlHuman) | Bit(r.bBackOverLine, kCtlBackOverLine);
    w1 = (w1 & ~kKindAndFlagBits) | kinds;
    packed[0] = w0;
    packed[1] = w1;
}

// Undoes PackCarControls. Number bits count only when their flag is set, so old bits left by the
// packer do no harm. Everything goes into one record, which is applied before the driver's kind is
// set.
void UnpackCarControls(int32_t car, const uint32_t packed[2]) {
    if (!ValidCar(car) || !packed) return;
    ReportedCarControls d{};
    const uint32_t w0 = packed[0], w1 = packed[1];
    if (w1 & kCtlSteer) {
        int32_t v = static_cast<int32_t>(w0 & kLow16) + 1;
        if (w1 & kCtlSteerNegative) v = -v;
        d.Left = (w1 & kCtlSteerRight) ? 0 : v;
        d.Right = (w1 & kCtlSteerRight) ? v : 0;
    }
    d.Accel = (w1 & kCtlAccel) ? static_cast<int32_t>(w0 >> 16) + 1 : 0;
    d.Brake = (w1 & kCtlBrake) ? static_cast<int32_t>(w1 & kLow16) + 1 : 0;
    d.bStartHold = (w1 & kCtlStartHold) ? 1 : 0;
    d.Steering = (w1 & kCtlSteeringKind) ? 1 : 0;
    d.Power = (w1 & kCtlPowerKind) ? 1 : 0;
    d.BrakeKind = (w1 & kCtlBrakeKind) ? 1 : 0;
    ApplyReportedCarControls(car, d);
    SetDriverControl(car, (w1 & kCtlHuman) ? HUMAN : COMPUTER, (w1 & kCtlBackOverLine) ? 1 : 0);
}

int32_t EqualControls(const uint32_t a[2], const uint32_t b[2]) {
    // Word 0 counts in full, word 1 without the unsent bits. Steering that goes from 300 to -300
    // on the same side changes only the sign bit, so it counts as equal.
    return a[0] == b[0] && ((a[1] ^ b[1]) & ~kUnsentBits) == 0;
}

void SendControls(const uint32_t packed[2]) {
    if (!IsLinkSessionJoined() || GetLocalDpid() == 0 || GetRacePaused()) return;
    const int32_t changed = !EqualControls(sSync.aLastSentControls, packed);
    // The words are stored on each call that gets this far, sent or not, so the next comparison is
    // with the previous call and not with the last message.
    sSync.aLastSentControls[0] = packed[0];
    sSync.aLastSentControls[1] = packed[1];
    if (!changed || !AllPeersAnswered()) return;
    uint8_t* m = NetMessageBuffer(NET_CONTROLS);
    StoreU32(m + 4, packed[0]);
    StoreU32(m + 8, packed[1]);
    // Starts at row 1 because row 0 is this machine's own player.
    for (int32_t row = 1; row < GetPlayerCount(); ++row)
        if (IsPlayerActiveHuman(row)) SendNetMessage(NET_CONTROLS, static_cast<DPID>(GetPlayerDpid(row)));
}

// Bit k of the flags marks a value that is not zero and bit 9 + k a negative one. A value of -300
// at k = 3 sets bits 3 and 12 and stores 299. The clamp bounds the magnitude before it is cut to
// 16 bits. The ninth value shares its word with the leans, so only the low half is replaced.
void PackOrientation(const CarBody* body, CarStateBody* out) {
    uint32_t flags = 0;
    for (int32_t k = 0; k < kOrientationValues; ++k) {
        const int32_t value = ClampFixed(OrientationValue(*body, k), -FIXED_ONE, FIXED_ONE);
        if (value == 0) continue; // its half keeps what it held
        flags |= 1u << k;
        if (value < 0) flags |= 1u << (9 + k);
        const uint32_t half = (static_cast<uint32_t>(value < 0 ? -value : value) - 1) & kLow16;
        if (k < 8)
            out->aOrientation[k] = static_cast<uint16_t>(half);
        else
            out->nOrientation8AndLean = (out->nOrientation8AndLean & ~kLow16) | half;
    }
    out->nOrientationFlags = flags;
}

void UnpackOrientation(const CarStateBody& in, int32_t values[kOrientationValues]) {
    for (int32_t k = 0; k < kOrientationValues; ++k) {
        int32_t value = 0;
        if (in.nOrientationFlags & (1u << k)) {
            const uint32_t half = k < 8 ? in.aOrientation[k] : in.nOrientation8AndLean & kLow16;
            value = static_cast<int32_t>(half) + 1;
            if (in.nOrientationFlags & (1u << (9 + k))) value = -value;
        }
        values[k] = value;
    }
}

// The body is both input and output: orientation halves, control numbers and the throttle field
// keep their old bits where the new value is zero.
void PackCarState(int32_t car, CarStateBody* body) {
    if (!ValidCar(car) || !body) return;
    ClampCarOrientation(car);
    const CarBody& b = gCarBody[car];
    const CarDrivetrain& d = gCarDrivetrain[car];
    for (int32_t i = 0; i < 3; ++i) {
        body->aPosition[i] = b.vPosition[i];
        body->aVelocity[i] = b.vVelocity[i];
        body->aAngularVelocity[i] = b.vAngularVelocity[i];
    }
    const uint32_t lean = ((static_cast<uint32_t>(d.nLeanRoll) & kLeanBits) << kLeanAShift) |
                          ((static_cast<uint32_t>(d.nLeanPitch) & kLeanBits) << kLeanBShift);
    // Clears just the twelve lean bits, so this step and PackOrientation can each write their part
    // of the word without harming the other.
    body->nOrientation8AndLean = (body->nOrientation8AndLean & ~(0xFFFu << kLeanAShift)) | lean;
    PackOrientation(&b, body);
    uint32_t steer = (body->nSteeringAndThrottle & kThrottleField) |
                     (static_cast<uint32_t>(static_cast<uint16_t>(d.nSteerAngle)) & kAngleMask);
    uint32_t revs = static_cast<uint32_t>(d.nRevs) & kRevsMask;
    // Unlike the controls, the throttle is sent as it is, not less one. Throttle 0x8000 with
    // steering angle 0x123 gives the word 0x08000123, plus the flag in the revs word.
    if (d.nThrottle > 0) {
        revs |= kThrottleFlag;
        steer = (steer & ~kThrottleField) | ((static_cast<uint32_t>(d.nThrottle) & kLow16) << kThrottleShift);
    }
    body->nRevsAndThrottleFlag = revs;
    body->nSteeringAndThrottle = steer;
    PackCarControls(&gCarDrivetrain[car], body->aControls);
}

// The position is eased in, while velocity, spin, orientation, revs, throttle and steering angle
// are taken as reported. All of it is gathered first and applied in one call.
void ApplyCarState(int32_t car, const CarStateBody& in) {
    if (!ValidCar(car)) return;
    const CarBody& b = gCarBody[car];
    ReportedCarMotion d{};
    // Both sides unbounded: every difference and the blend in 64 bits.
    const int64_t dx = int64_t{in.aPosition[0]} - b.vPosition[0];
    const int64_t dz = int64_t{in.aPosition[2]} - b.vPosition[2];
    // Only x and z decide, so a difference in height alone never causes a jump.
    if (Abs64(dx) > kSnapDistance || Abs64(dz) > kSnapDistance) {
        for (int32_t i = 0; i < 3; ++i) d.vPosition[i] = in.aPosition[i];
    } else {
        // Moves a third of the way to the report: own 900 and reported 1200 give (1200 + 1800) / 3
        // = 1000. Repeated reports close the gap without a visible jump.
        for (int32_t i = 0; i < 3; ++i)
            d.vPosition[i] =
                static_cast<int32_t>((int64_t{in.aPosition[i]} + 2 * int64_t{b.vPosition[i]}) / 3);
    }
    // Six bits decode to -32..31; the car's lean never leaves -20..20.
    d.nLeanRoll = static_cast<int16_t>(
        ClampFixed(SignExtend6(in.nOrientation8AndLean >> kLeanAShift), -kLeanLimit, kLeanLimit));
    d.nLeanPitch = static_cast<int16_t>(
        ClampFixed(SignExtend6(in.nOrientation8AndLean >> kLeanBShift), -kLeanLimit, kLeanLimit));
    UnpackOrientation(in, d.anOrientation);
    d.nSteerAngle = static_cast<int16_t>(in.nSteeringAndThrottle & kAngleMask);
    for (int32_t i = 0; i < 3; ++i) {
        d.vVelocity[i] = in.aVelocity[i];
        d.vAngularVelocity[i] = in.aAngularVelocity[i];
    }
    d.nRevs = static_cast<int32_t>(in.nRevsAndThrottleFlag & kRevsMask);
    d.nThrottle = (in.nRevsAndThrottleFlag & kThrottleFlag)
                      ? static_cast<int32_t>((in.nSteeringAndThrottle & kThrottleField) >> kThrottleShift)
                      : 0;
    ApplyReportedCarMotion(car, d);
    // A car with no player row has -1 here; the local row's controls are its own.
    const int32_t row = car < kRaceCarSlots ? gRace.carPlayer[car] : -1;
    if (car != gRace.playerCar[0] && row > 0 && row < kRosterRows) StoreCarControls(in.aControls, row);
}

// Sends one car's motion under its owner's player id at byte 4, with the body from byte 8. A car
// without a player row is not sent. With stamp 0 the receivers' send records stay untouched, so
// sending one computer car does not mark a row as served before the next.
void SendCarState(int32_t car, int32_t stamp) {
    if (!IsLinkSessionJoined() || GetLocalDpid() == 0 || IsHostLost() || !ValidCar(car)) return;
    const int32_t owner = car < kRaceCarSlots ? gRace.carPlayer[car] : -1;
    if (!ValidRow(owner)) return;
    uint8_t* m = NetMessageBuffer(NET_CAR_STATE);
    CarStateBody body{};
    ReadCarStateBody(m + 8, kCarStateBodySize, &body); // what the buffer held: absent fields keep it
    PackCarState(car, &body);
    WriteCarStateBody(body, m + 8);
    StoreU32(m + 4, static_cast<uint32_t>(GetPlayerDpid(owner)));
    for (int32_t row = 1; row < GetPlayerCount(); ++row) {
        if (!IsCarStateDue(row)) continue;
        SendNetMessage(NET_CAR_STATE, static_cast<DPID>(GetPlayerDpid(row)));
        if (stamp) StampCarStateSent(row);
    }
}

void SendLocalCarState() {
    SendCarState(RowCar(0), 1);
}

void SendComputerCarStates() {
    // Only the host speaks for rows that are not active humans; otherwise several machines would
    // send motion for the same car.
    if (!gpGameInfo || !gpGameInfo->bLinkHost) return;
    for (int32_t row = 0; row < GetPlayerCount(); ++row)
        if (!IsPlayerActiveHuman(row)) SendCarState(RowCar(row), 0);
}

void MarkCarDamageChanged(int32_t car) {
    if (ValidCar(car)) sSync.aDamageMarks[car] = 1;
}

int32_t IsCarDamageMarked(int32_t car) {
    return ValidCar(car) ? sSync.aDamageMarks[car] : 0;
}

// Sends one message for each marked car, with the car at byte 1 and its panels from byte 2. The
// panel table is indexed by slot first and car second, so the values are collected one at a time.
// Marking a car several times between calls still gives one message.
void SendCarDamage() {
    uint8_t* m = NetMessageBuffer(NET_DAMAGE);
    for (int32_t car = 0; car < kDamageCars; ++car) {
        if (!sSync.aDamageMarks[car]) continue;
        m[1] = static_cast<uint8_t>(car);
        for (int32_t j = 0; j < kPanelSlots; ++j) m[2 + j] = gDamageRows.panelDamage[j][car];
        SendNetMessage(NET_DAMAGE, 0);
    }
    for (uint8_t& mark : sSync.aDamageMarks) mark = 0;
}

// Takes no size, so the caller must make sure that all 19 bytes are there: two of header and 17
// panels. A refused message answers 0; otherwise the answer is that of TakeReportedDamage.
int32_t ApplyCarDamage(const uint8_t* m, int32_t senderRow) {
    static_assert(kDamageSize == 19);
    if (!m || !ValidRow(senderRow)) return 0;
    const int32_t car = m[1];
    // Only a car's own machine sends its damage.
    if (!ValidCar(car) || car != RowCar(senderRow)) return 0;
    return TakeReportedDamage(car, m + 2);
}

// Afterwards the stored control words are zero, so the first SendControls compares with zeros, and
// damage marked but not yet sent is dropped.
void ResetCarSync() {
    sSync = CarSync{};
}

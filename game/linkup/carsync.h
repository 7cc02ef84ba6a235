// A car packed for the wire and unpacked on the other machines: the full state of NET_CAR_STATE,
// the packed controls of NET_CONTROLS (also at the end of every car state) and the damage panels of
// NET_DAMAGE. Every machine simulates every car; a received state pulls the car towards the
// sender's, snapping only when it has drifted far.
#pragma once
#include <cstddef>
#include <cstdint>

struct CarBody;
struct CarDrivetrain;

// Word 1 of the packed controls (word 0: bits 0-15 steering magnitude - 1, 16-31 Accel - 1; word 1
// bits 0-15 Brake - 1).
constexpr uint32_t kCtlAccel = 1u << 16;
constexpr uint32_t kCtlBrake = 1u << 17;
constexpr uint32_t kCtlSteer = 1u << 18;
constexpr uint32_t kCtlSteerNegative = 1u << 19;
constexpr uint32_t kCtlStartHold = 1u << 20;
constexpr uint32_t kCtlSteerRight = 1u << 21;
constexpr int32_t kCtlShiftShift = 22; // two bits, not applied by the receiver
constexpr uint32_t kCtlPowerKind = 1u << 24;
constexpr uint32_t kCtlBrakeKind = 1u << 25;
constexpr uint32_t kCtlSteeringKind = 1u << 26;
constexpr uint32_t kCtlHuman = 1u << 27;
constexpr uint32_t kCtlBackOverLine = 1u << 28;

struct PackedControls {
    uint32_t aWord[2];
};
static_assert(sizeof(PackedControls) == 8);

constexpr uint32_t kCarStateBodySize = 76;
constexpr int32_t kOrientationValues = 9;
constexpr int32_t kLeanLimit = 20;
constexpr int32_t kSnapDistance = 4 << 16; // 4.0 in x or z

// The 76-byte body of a car state, as it travels (offsets within the body; the message adds 8).
struct CarStateBody {
    int32_t aPosition[3];
    int32_t aVelocity[3];
    int32_t aAngularVelocity[3];
    uint32_t nOrientationFlags;    // bits 0-8 present, 9-17 negative
    uint16_t aOrientation[8];      // values 0-7, magnitude - 1
    uint32_t nOrientation8AndLean; // bits 0-15 value 8, 16-21 lean A, 22-27 lean B
    uint32_t nRevsAndThrottleFlag; // bits 0-19 revs, bit 20 throttle above 0
    uint32_t nSteeringAndThrottle; // bits 0-11 steering angle, 12-27 throttle low 16 bits
    uint32_t aControls[2];
};
static_assert(sizeof(CarStateBody) == kCarStateBodySize);
static_assert(offsetof(CarStateBody, aPosition) == 0 && offsetof(CarStateBody, aVelocity) == 12);
static_assert(offsetof(CarStateBody, aAngularVelocity) == 24 &&
              offsetof(CarStateBody, nOrientationFlags) == 36);
static_assert(offsetof(CarStateBody, aOrientation) == 40 &&
              offsetof(CarStateBody, nOrientation8AndLean) == 56);
static_assert(offsetof(CarStateBody, nRevsAndThrottleFlag) == 60 &&
              offsetof(CarStateBody, nSteeringAndThrottle) == 64);
static_assert(offsetof(CarStateBody, aControls) == 68);

// 1 read, 0 when fewer than 76 bytes are there.
int32_t ReadCarStateBody(const uint8_t* bytes, uint32_t size, CarStateBody* out);
void WriteCarStateBody(const CarStateBody& body, uint8_t out[kCarStateBodySize]);

// The car is the drivetrain's place in gCarDrivetrain; nothing is packed for any other pointer.
// Only the fields of the layout change: an absent value keeps its old 16 bits.
void PackCarControls(const CarDrivetrain* drivetrain, uint32_t packed[2]);
void UnpackCarControls(int32_t car, const uint32_t packed[2]);
// Equal but for the steering sign, the input kinds and the driver flags.
int32_t EqualControls(const uint32_t a[2], const uint32_t b[2]);
// The local row's controls to every active remote human, when they changed and once every peer
// answered the start.
void SendControls(const uint32_t packed[2]);

void PackOrientation(const CarBody* body, CarStateBody* out); // each value held within -1.0..1.0
void UnpackOrientation(const CarStateBody& in, int32_t values[kOrientationValues]);
void PackCarState(int32_t car, CarStateBody* body); // clamps the car's own orientation first
void ApplyCarState(int32_t car, const CarStateBody& body);
void SendCarState(int32_t car, int32_t stamp);
void SendLocalCarState();
void SendComputerCarStates(); // the host's, before its own car in the same tick

void MarkCarDamageChanged(int32_t car);
int32_t IsCarDamageMarked(int32_t car);
void SendCarDamage();
// A NET_DAMAGE message (19 bytes) from the sender's row: 1 applied, 0 dropped whole.
int32_t ApplyCarDamage(const uint8_t* message, int32_t senderRow);

// The last sent controls and the damage marks; from the race link's reset.
void ResetCarSync();

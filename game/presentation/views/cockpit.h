// The cockpit of the first player's car in the in-car view: the dashboard, the steering wheel that
// follows the steering, the driver's arms with one hand that travels to the gear lever and back, and
// the windscreen wiper. Its parts hang under the car's root node; their poses are kept here in 16.16
// and copied into the nodes while the first player looks from the driver's seat. The set-up also
// chooses the tyre grip of the weather.
#pragma once
#include <cstdint>

struct CarBody;
struct CarDrivetrain;
struct SceneNode;

constexpr int32_t kNoCockpitCarType = 8;
constexpr int32_t kLeverRestCarType = 9; // its gear hand rests on the lever
constexpr int32_t kCockpitLayoutA = 0, kCockpitLayoutB = 1;
constexpr int32_t kWiperRestAngle = 113;
constexpr int32_t kWiperTopAngle = 2048;
constexpr int32_t kWiperStormPause = 30;
constexpr int32_t kGearHandRest = 5;
constexpr int32_t kGearHandStep = 0x1999;  // 0.1 a tick
constexpr int32_t kArmScale = 0x18000;     // 1.5
constexpr int32_t kWideArmScale = 0x1B333; // 1.7 more with the wide-wiper toggle
constexpr int32_t kNoCockpitCheat = 1;
constexpr int32_t kWideWiperCheat = 10;

struct CockpitLayout {
    int32_t vWheelCentre[3];
    int32_t vAnchorA[3]; // where arm A reaches from
    int32_t vAnchorB[3];
    int32_t vLever[3];
    int32_t nRimRadius;  // where the hands hold the rim
    int32_t bGearArmIsA; // 0: arm B changes gear
};

struct WiperSetup {
    int32_t bSingleBlade;
    int32_t bMirrored;
    int32_t nBlade1Z, nBlade2Z;
};

// Three rows and a position, as a node's local matrix takes them.
struct PartPose {
    int32_t avRow[3][3];
    int32_t vPosition[3];
};

struct CockpitArm {
    SceneNode* pNode;
    PartPose Pose;
    int32_t vGrip[3];
    int32_t vAnchor[3];
};

enum GearHandState : int32_t {
    GEAR_HAND_ON_WHEEL = 0,
    GEAR_HAND_TO_LEVER = 1,
    GEAR_HAND_BACK = 2,
    GEAR_HAND_AT_LEVER = 3,
};

struct GearHand {
    int32_t State; // GearHandState
    int32_t vHand[3];
    int32_t vStep[3];
    int32_t nFrames;
    int32_t nCounter;
};

enum WiperState : int32_t {
    WIPER_PARKED = 0,
    WIPER_UP = 1,
    WIPER_DOWN = 2,
    WIPER_PAUSE = 3,
};

struct CockpitWiper {
    int32_t State; // WiperState
    int16_t nAngle, nSpeed;
    int32_t nStep;
    int32_t nLower, nUpper; // where the blade stops gathering speed and starts losing it
    int32_t nPause;
    int32_t bStopRequest;
    int32_t bSingleBlade, bMirrored;
    int32_t avRow[2][3]; // the blades' first two rows
};

struct Cockpit {
    int32_t bLoaded; // 0: no cockpit this race, every operation returns at once
    int32_t nCarType;
    SceneNode* pDashboard;
    SceneNode* pWheel;
    SceneNode* pPivot;
    SceneNode* apBlade[2];
    CockpitArm aArm[2]; // A, B
    PartPose WheelPose;
    int16_t nWheelAngle;
    int16_t nHandOffset;
    int32_t vWheelCentre[3];
    int32_t vLever[3];
    int32_t nRimRadius;
    int32_t bGearArmIsA;
    GearHand Hand;
    CockpitWiper Wiper;
};
extern const Cockpit& gCockpit;
// By car index: the wheel's turn per unit of steering, 16.16.
extern const int32_t (&gSteeringScale)[16];

void InitCockpitLayouts();
void InitCockpitPlacement();
void InitSteeringWheelScales(CarDrivetrain* drivetrains);
// The cockpit pack of the first player's chosen car, or none; always sets the weather's grip.
void LoadCockpit(CarBody* bodies);
void SetCockpitVisible(int32_t on);
void UpdateCockpit(CarDrivetrain* drivetrain, int32_t car);
void UpdateWiper();
void StartGearHandMove();
// The update and the gear move pose the parts and the hand; a test that starts from a pose or a hand
// of its own puts it here.
void SetCockpitArmPose(int32_t arm, const PartPose& pose);
void SetGearHandPoint(const int32_t (&point)[3]);
// 1 starts the wiper, 0 parks it at the end of its stroke or pause.
void SetWiperRunning(int32_t on);
// The poses into the part nodes, while the first player is in the in-car view.
void ApplyCockpitPoses();
// Forgets the parts with the race heap they live in.
void ResetCockpit();

// The cockpit's pack by car type, or null.
const char* CockpitPackName(int32_t carType);
// The grip preset the weather asks for: 1 storm, 2 rain or snow, 0 otherwise.
int32_t WeatherGripPreset();
// An arm's rows: from the anchor toward the target, turned by theta about that line, scaled.
void AimArmRows(int32_t (*rows)[3], const int32_t* anchor, const int32_t* target, int32_t theta);

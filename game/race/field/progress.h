// Race progress: once per race tick, before any car gets its controls, every car's place on the
// circuit (the AI-line sections around it, lap crossings, split points, the running lap clock of the
// players), the pit lane, the distance round the lap, the order of the cars on the road and their
// race positions, which cars touch, the players' driving warnings and the decision ticks; then the
// computer drivers' decisions. Also the hand-over of a car between its player and its computer
// driver and the computer cars' grip bonus. Speeds are forward speed x 100, distances and speeds
// 16.16, angles 4096 a turn; only the first nCars rows of each table take part.
#pragma once
#include <cstdint>

struct CarBody;
struct DriverRecord;

// What race progress calls of race control above it: the line crossings, and the results of a race
// that a sixth warning settles. Race control registers the table (RegisterRaceControl) before a
// race ticks; the pointers of a registered table are never null.
struct RaceProgressHooks {
    void (*OnLapCompleted)(DriverRecord* record);
    void (*RecordSplitTime)(int32_t car, int32_t split);
    void (*ComputeRaceResults)();
    void (*AwardPoints)();
    void (*SortStandings)();
};
void SetRaceProgressHooks(const RaceProgressHooks* hooks);
// The registered table; fatal when progress calls up before race control registered.
const RaceProgressHooks& RaceControlHooks();

constexpr uint8_t kPitExitTicks = 150;      // the pit-exit notice
constexpr int32_t kPlayerSlideGrip = 0xCCC; // 0.05, the one grip value a player's car keeps
constexpr int32_t kMaxWarnings = 6;         // the sixth warning puts the driver out
constexpr uint32_t kTimedOutLapMs = 3599000;
constexpr int32_t kWrongWayDegrees = 120;

// Penalty points by the new warning count.
extern const uint8_t gPenaltyTable[kMaxWarnings + 1];

// One tick for all cars.
void UpdateRaceProgress();
// 1 when the car faces more than 120 degrees away from the track's direction; the angle is kept
// in the record's FaceAngle.
int32_t IsFacingWrongWay(const CarBody* body, DriverRecord* record);
// One warning for a player's car; the sixth settles the race.
void AddDrivingWarning(DriverRecord* record);
// The computer driver takes the car; a human's input kinds and gearbox are saved for its return.
void GiveCarToComputer(int32_t car);
// A car with a player row goes back to its player with the saved input kinds and gearbox.
void GiveCarToPlayer(int32_t car);
void ResetPlayerGrip(int32_t car);
// full 1: the whole grip bonus; 0: a small loss that grows with the race position.
void SetAiGrip(int32_t car, int32_t full);
// The grip bonus grows back towards its target.
void RecoverAiGrip(int32_t car);
// Keeps the road order and the race positions of the car and the one ahead of it on the road.
void UpdateRoadOrder(int32_t car);
// b, directly ahead of a on the road, falls behind it.
void SwapRoadOrder(int32_t a, int32_t b);

// The race tick: one step of the race world (controls from players and computer drivers, the
// physics once for all cars, trackside objects, contacts and per-car updates, the link-up sends),
// and around it the start lights with the link-up start handshake, the end of a demonstration race,
// the race counters and the catch-up aid of multi-player races.
#pragma once
#include <cstdint>

constexpr int32_t kLightStepSeconds = 3;    // each start light
constexpr int32_t kDemoSegmentSeconds = 30; // a demonstration race ends after three
constexpr int32_t kDemoSegments = 3;
constexpr int32_t kCatchUpStep = 0x28F;          // most a catch-up value moves per call, about 0.01
constexpr int32_t kCatchUpFar = 0x640000;        // 100.0: beyond it a car counts as far behind
constexpr int32_t kCatchUpFarSquare = 0x9C40000; // 2500.0
constexpr int32_t kCatchUpGripGain = 0x1999;
constexpr int32_t kCatchUpBoostGain = 0x1EB8;
constexpr int32_t kCatchUpSlideBonus = 0x0CCC; // added to the front slide grip

extern int32_t gCarCollisionsOn;   // car-to-car contacts are resolved
extern int32_t gQualifyingSession; // this session is a rolling-start qualifying
extern int32_t gRaceTimingOn;      // the session's timing has started
extern int32_t gLinkStartPending;  // not every peer has answered the start handshake
extern uint8_t gDemoSegments;      // 30-second periods of a demonstration race

// Per human player row: the catch-up base (always 0), current boost and current grip, 16.16.
extern int32_t gCatchUpBase[8];
extern int32_t gCatchUpBoost[8];
extern int32_t gCatchUpGrip[8];

// Answers 1.
int32_t RaceTick();
// Contacts and per-car updates after the physics.
void RunPostPhysics();
// first: the lights phase has just been entered.
void StepStartLights(int32_t first);
// Every race start: the finish and demonstration counters, the handshake wait, phase timer 2.
void ResetRaceCounters();
// The session's human players: the roster's in a link-up race, else the local ones.
int32_t GetHumanPlayerCount();
// Whether a link-up roster row is still an active human; always 1 outside link-up play.
int32_t IsPlayerActive(int32_t row);
// The player row driving the car, or -1.
int32_t FindPlayerOfCar(int32_t car);
void ResetCatchUp();
// Pulls every trailing human's grip towards a bonus that grows with the distance to the leader.
void ApplyCatchUp();

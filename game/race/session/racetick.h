// The race tick: one step of the race world (controls from players and computer drivers, the
// physics once for all cars, trackside objects, contacts and per-car updates, the link-up sends),
// and around it the start lights with the link-up start handshake, the end of a demonstration race,
// and the race counters.
#pragma once
#include <cstdint>

constexpr int32_t kLightStepSeconds = 3;    // each start light
constexpr int32_t kDemoSegmentSeconds = 30; // a demonstration race ends after three
constexpr int32_t kDemoSegments = 3;

extern const int32_t& gLinkStartPending; // not every peer has answered the start handshake

// Answers 1.
int32_t RaceTick();
// Contacts and per-car updates after the physics.
void RunPostPhysics();
// first: the lights phase has just been entered.
void StepStartLights(int32_t first);
// Every race start: the finish and demonstration counters, the handshake wait, phase timer 2.
void ResetRaceCounters();

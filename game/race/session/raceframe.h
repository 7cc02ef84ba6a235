// The race frame and the phase machine. While a race is on the main tick calls RunRaceFrame once a
// tick: its first call loads the race, every call applies a requested phase change, runs one update
// step and the current phase's draw handler, and the leave, reload and restart requests end in it.
// Handlers never switch the phase themselves: they request one, and it becomes current at the start
// of the next frame. The race clock is sampled at fixed points only, so a frame sees one value.
#pragma once
#include <cstdint>

#include "game/race/session/phases.h"
#include "game/race/state/racestate.h"

extern const RacePhaseHandler (&gRacePhaseUpdate)[kRacePhaseSlots];
extern const RacePhaseHandler (&gRacePhaseDraw)[kRacePhaseSlots];

extern const int32_t& gDemoViewStep; // the demonstration's camera cycle, 0-5

// Answers 0.
int32_t RunRaceFrame();
// One update step: input, clock, pause menu, the phase's update handler, sounds.
void UpdateRaceFrame();
// Every time a race is started: the race is not loaded yet and the handler tables are filled.
void InitRacePhases();
void FillRacePhaseTables();

// Per-race bookkeeping after every load and at a session restart.
void ResetPhaseFlags();
// Run by the race frame when the pause menu asked for it: the same race, from its start phase.
void RestartSession();

// The focus callbacks of a race: 1, and the texture rebuild's answer.
int32_t OnRaceDeactivate();
int32_t OnRaceActivate();

// The race phases: an update handler (once per update step) and a draw handler (once per frame) for
// each of the 19 phases, the entry bookkeeping they share and the session restart.
#pragma once
#include <cstdint>

#include "game/race/raceframe.h"

// The handlers of a phase 1-19; null for 0 and anything outside.
RacePhaseHandler GetPhaseUpdateHandler(int32_t phase);
RacePhaseHandler GetPhaseDrawHandler(int32_t phase);

// Arms every phase's first-frame flag and turns the results to their first page.
void ArmPhaseEntryFlags();
// Arms one phase's first-frame flag.
void ArmPhaseEntry(int32_t phase);
// 1 while phase's entry work has not run since the flags were last armed.
int32_t IsPhaseEntryPending(int32_t phase);

// The results page shown, 1 or 2.
extern uint8_t gResultPage;

// Run by the race frame when the pause menu asked for it: the same race, from its start phase.
void RestartSession();
// Starts the race clock of a session and requests RACE_ON (the INIT_TIMER update handler).
void StartRaceTiming();
// The standing-start set-up that leads into TRAFFIC_LIGHTS; the race loader calls it too.
void BeginRaceStart();

void UpdateChampIntro();
void DrawChampIntro();
void UpdateTeamIntro();
void DrawTeamIntro();
void UpdateRoundIntro();
void DrawRoundIntro();
void UpdateRollStart();
void DrawRollStart();
void DrawInitTimer();
void UpdateRaceOn();
void DrawRaceOn();
void UpdateEndQualify();
void DrawEndQualify();
void UpdateShowQualRes();
void DrawShowQualRes();
void UpdateTrafficLights();
void DrawTrafficLights();
void UpdateEndRace();
void DrawEndRace();
void UpdateShowRaceRes();
void DrawShowRaceRes();
void UpdateShowChampRes();
void DrawShowChampRes();
void UpdateAfterRace();
void DrawAfterRace();
void UpdateNextMeeting();
void DrawNextMeeting();
void UpdateRoundEnd();
void DrawRoundEnd();
void UpdateStageResults();
void DrawStageResults();
void UpdateStageFailed();
void DrawStageFailed();
void UpdateChampFinale();
void DrawChampFinale();
void UpdateLeaveAfterFail();
void DrawLeaveAfterFail();
// Each human player's wins and points of a multi-player race, cleared at every load.
extern int32_t gPlayerRaceWins[8];
extern int32_t gPlayerRacePoints[8];
void ResetPlayerTallies();

// The race phases: an update handler (once per update step) and a draw handler (once per frame) for
// each of the 19 phases, the entry bookkeeping they share, the session set-ups they trigger, the
// round advance of a championship, the stage rewards, the stage screen and the finale, and the
// session restart. Handlers never switch the phase: they request one.
// Each handler's entry work runs on its first call after its first-frame flag was armed.
// Commentary: a phase keeps whether the commentary it asked for started; speech counts as done once
// the stream is no longer busy, or, with none started, once the phase has run 5.0 s.
#pragma once
#include <cstdint>

#include "game/race/state/racestate.h"

typedef void (*RacePhaseHandler)();

// The handlers of a phase 1-19; null for 0 and anything outside.
RacePhaseHandler GetPhaseUpdateHandler(int32_t phase);
RacePhaseHandler GetPhaseDrawHandler(int32_t phase);

// Arms every phase's first-frame flag and clears the session's entry work: the results on their
// first page, no commentary playing.
void ArmPhaseEntryFlags();
// Arms one phase's first-frame flag.
void ArmPhaseEntry(int32_t phase);
// 1 while phase's entry work has not run since the flags were last armed.
int32_t IsPhaseEntryPending(int32_t phase);

// The results page shown, 1 or 2.
extern const uint8_t& gResultPage;
// The race scene's view effects (tyre marks, glows) are queued.
extern const int32_t& gViewEffectsOn;
// 1 when the last phase commentary started, 0 when nothing plays.
extern const int32_t& gPhaseCommentary;
// The name of the picture the stage screen shows, "" before one was loaded.
extern const char* const& gStagePictureName;

// The grid's session set-ups with RACE_ON's entry armed and the view effects on: every session the
// race starts goes through these.
void StartQualifyingSession(int32_t circuit);
void StartStandingStart(int32_t circuit);
// The standing-start set-up that leads into TRAFFIC_LIGHTS; the race loader calls it too.
void BeginRaceStart();
// The commentary of a race start in a championship.
void PlayStartCommentary();
// Wins and accumulated finishing times of the session's human players.
void AddRaceTallies();
// The reward level of the stage that ended with nChampRace 7, 13, 19 or 25, from its podium counts.
void SetStageReward();
// After AFTER_RACE: the race-over menu outside a championship; else the next session, the stage
// failure or the championship results.
void AdvanceRound();
// The trackside camera that shows a circuit's start; 0 when the track has fewer cameras.
int32_t ChooseStartCamera(int32_t circuit);
// The stage screen shows none of the cars past the first two: their textures are released.
void HideOtherCars();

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

// Each human player's wins and accumulated finishing times (hundredths), cleared at every load.
extern const int32_t (&gPlayerRaceWins)[8];
extern const int32_t (&gPlayerRaceTime)[8];
// Player row 0-7's wins and accumulated time, as a championship's races left them.
void SetPlayerTally(int32_t row, int32_t wins, int32_t time);
// The race's begin: the tallies cleared, the view effects off, no stage picture.
void BeginPhaseRace();

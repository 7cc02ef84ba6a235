#include "game/race/phases.h"

#include <array>

#include "game/engine/core/gameinfo.h"
#include "game/race/grid.h"
#include "game/race/raceframe.h"
#include "game/race/racehooks.h"
#include "game/race/raceload.h"
#include "game/race/racetick.h"

uint8_t gResultPage = 1;

namespace {

struct PhaseHandlers {
    RacePhaseHandler pUpdate;
    RacePhaseHandler pDraw;
};

// In phase order; row 0 is no phase.
constexpr std::array<PhaseHandlers, kRacePhaseSlots> kPhaseHandlers = {{
    {nullptr, nullptr},
    {UpdateChampIntro, DrawChampIntro},
    {UpdateTeamIntro, DrawTeamIntro},
    {UpdateRoundIntro, DrawRoundIntro},
    {UpdateRollStart, DrawRollStart},
    {StartRaceTiming, DrawInitTimer},
    {UpdateRaceOn, DrawRaceOn},
    {UpdateEndQualify, DrawEndQualify},
    {UpdateShowQualRes, DrawShowQualRes},
    {UpdateTrafficLights, DrawTrafficLights},
    {UpdateEndRace, DrawEndRace},
    {UpdateShowRaceRes, DrawShowRaceRes},
    {UpdateShowChampRes, DrawShowChampRes},
    {UpdateAfterRace, DrawAfterRace},
    {UpdateNextMeeting, DrawNextMeeting},
    {UpdateRoundEnd, DrawRoundEnd},
    {UpdateStageResults, DrawStageResults},
    {UpdateStageFailed, DrawStageFailed},
    {UpdateChampFinale, DrawChampFinale},
    {UpdateLeaveAfterFail, DrawLeaveAfterFail},
}};

std::array<int32_t, kRacePhaseSlots> gEntryPending;

// The entry work of a phase runs once per arming: 1 the first time, 0 after.
int32_t TakeEntry(int32_t phase) {
    int32_t pending = gEntryPending[phase];
    gEntryPending[phase] = 0;
    return pending;
}

void DrawRaceView() {
    Presentation().DrawRaceFrame();
}

} // namespace

RacePhaseHandler GetPhaseUpdateHandler(int32_t phase) {
    if (phase <= PHASE_NONE || phase >= kRacePhaseSlots) return nullptr;
    return kPhaseHandlers[phase].pUpdate;
}

RacePhaseHandler GetPhaseDrawHandler(int32_t phase) {
    if (phase <= PHASE_NONE || phase >= kRacePhaseSlots) return nullptr;
    return kPhaseHandlers[phase].pDraw;
}

void ArmPhaseEntryFlags() {
    gEntryPending.fill(1);
    gResultPage = 1;
}

int32_t IsPhaseEntryPending(int32_t phase) {
    if (phase <= PHASE_NONE || phase >= kRacePhaseSlots) return 0;
    return gEntryPending[phase];
}

// Not built yet: the session's grid is not set up again; only the start phase and the pause menu.
void RestartSession() {
    SetRestartRequested(0);
    GameInfo* info = gpGameInfo;
    int16_t phase = ROLL_START;
    if (info->bNoQualify && info->nGameMode != TIME_TRIAL) {
        info->ChampInfo.nRound = RACE_1;
        phase = TRAFFIC_LIGHTS;
        if (info->nGameMode == LINK_UP) LinkUp().InitNetRace(0);
    } else {
        info->ChampInfo.nRound = QUAL_1;
    }
    info->ChampInfo.nState = phase;
    Presentation().ResetPauseMenu();
    ResetPhaseFlags();
}

// Not built yet: no lap timing and no launch grip; the race is simply on.
void StartRaceTiming() {
    SetRaceStartTime(gRaceClock);
    RequestRacePhase(RACE_ON);
    gEntryPending[END_QUALIFY] = 1;
    gEntryPending[RACE_ON] = 1;
    SetRaceDataState(PLAY);
}

// Not built yet: the phases below do none of their entry work, commentary or transitions; the
// driving phases run the race tick and every phase draws the race view.
void UpdateChampIntro() {
    TakeEntry(CHAMP_INTRO);
}
void DrawChampIntro() {
    DrawRaceView();
}
void UpdateTeamIntro() {
    TakeEntry(TEAM_INTRO);
}
void DrawTeamIntro() {
    DrawRaceView();
}
void UpdateRoundIntro() {
    TakeEntry(ROUND_INTRO);
}
void DrawRoundIntro() {
    DrawRaceView();
}
void UpdateRollStart() {
    TakeEntry(ROLL_START);
    RaceTick();
}
void DrawRollStart() {
    DrawRaceView();
}
void DrawInitTimer() {
    DrawRaceView();
}
void UpdateRaceOn() {
    TakeEntry(RACE_ON);
    RaceTick();
}
void DrawRaceOn() {
    DrawRaceView();
}
void UpdateEndQualify() {
    TakeEntry(END_QUALIFY);
    RaceTick();
}
void DrawEndQualify() {
    DrawRaceView();
}
void UpdateShowQualRes() {
    TakeEntry(SHOW_QUAL_RES);
}
void DrawShowQualRes() {
    DrawRaceView();
}
void UpdateTrafficLights() {
    StepStartLights(TakeEntry(TRAFFIC_LIGHTS));
    RaceTick();
}
void DrawTrafficLights() {
    DrawRaceView();
}
void UpdateEndRace() {
    TakeEntry(END_RACE);
    RaceTick();
}
void DrawEndRace() {
    DrawRaceView();
}
void UpdateShowRaceRes() {}
void DrawShowRaceRes() {}
void UpdateShowChampRes() {
    TakeEntry(SHOW_CHAMP_RES);
}
void DrawShowChampRes() {
    DrawRaceView();
}
void UpdateAfterRace() {
    TakeEntry(AFTER_RACE);
}
void DrawAfterRace() {
    DrawRaceView();
}
// The next meeting is loaded by the race frame's reload path.
void UpdateNextMeeting() {
    if (!TakeEntry(NEXT_MEETING)) return;
    Presentation().StopLoopSound();
    RequestReloadRace();
}
void DrawNextMeeting() {}
void UpdateRoundEnd() {
    TakeEntry(ROUND_END);
}
void DrawRoundEnd() {
    DrawRaceView();
}
void UpdateStageResults() {
    TakeEntry(STAGE_RESULTS);
}
void DrawStageResults() {
    DrawRaceView();
}
void UpdateStageFailed() {
    TakeEntry(STAGE_FAILED);
}
void DrawStageFailed() {
    DrawRaceView();
}
void UpdateChampFinale() {
    TakeEntry(CHAMP_FINALE);
}
void DrawChampFinale() {
    DrawRaceView();
}
void UpdateLeaveAfterFail() {
    TakeEntry(LEAVE_AFTER_FAIL);
}
void DrawLeaveAfterFail() {
    DrawRaceView();
}

// Not built yet: no projection scaling, sounds or timers; the cars stand on the grid and the lights
// phase is requested.
void BeginRaceStart() {
    SetUpStandingStart(gpGameInfo->nTrack);
    SetRaceDataState(PLAY);
    RequestRacePhase(TRAFFIC_LIGHTS);
}

int32_t gPlayerRaceWins[8];
int32_t gPlayerRacePoints[8];

void ResetPlayerTallies() {
    for (int32_t p = 0; p < 8; ++p) gPlayerRaceWins[p] = gPlayerRacePoints[p] = 0;
}

#include "game/race/phases.h"

#include <array>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/race/carload.h"
#include "game/race/carrecords.h"
#include "game/race/drivers.h"
#include "game/race/grid.h"
#include "game/race/playercontrols.h"
#include "game/race/progress.h"
#include "game/race/raceframe.h"
#include "game/race/racehooks.h"
#include "game/race/raceload.h"
#include "game/race/racetick.h"

uint8_t gResultPage = 1;

namespace {
constexpr int32_t kLaunchGripRange = 0x147A; // 0.08
constexpr int32_t kRaceStartPeriod = 360;
} // namespace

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

void ArmPhaseEntry(int32_t phase) {
    if (phase > PHASE_NONE && phase < kRacePhaseSlots) gEntryPending[phase] = 1;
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

// R below 60 % of the rev limit M gives nothing, 60-70 % a bonus up to 0.08, above 70 % a penalty
// up to 0.08 at the limit.
namespace {
int32_t LaunchGripFor(int32_t revs, int32_t revLimit) {
    const int32_t q = revLimit / 100;
    if (q <= 0 || revs < 60 * q) return 0;
    if (revs <= 70 * q) return MulFixed(DivFixed(revs - 60 * q, 10 * q), kLaunchGripRange);
    return -MulFixed(DivFixed(revs - 70 * q, revLimit - 70 * q), kLaunchGripRange);
}
} // namespace

void StartRaceTiming() {
    GameInfo* info = gpGameInfo;
    gStartPeriod = 0;
    SetRaceStartTime(gRaceClock);
    const int16_t round = info->ChampInfo.nRound;
    const bool raceRound = (round == RACE_1 || round == RACE_2) && info->nGameMode != TIME_TRIAL;
    int32_t players = info->nLocalPlayers;
    if (players > kLocalPlayers) players = kLocalPlayers;
    for (int32_t p = players - 1; p >= 0; --p) {
        const int32_t car = gPlayerCar[p];
        if (car < 0 || car >= kDriverRows) continue;
        gDriverRecord[car].nLapStart = gRaceClock;
        if (raceRound) {
            const CarDrivetrain& d = gCarDrivetrain[car];
            gLaunchGrip[p] = LaunchGripFor(d.nRevs, d.nRevLimit);
        }
    }
    gStartPeriod = kRaceStartPeriod;
    RequestRacePhase(RACE_ON);
    gEntryPending[END_QUALIFY] = 1;
    gEntryPending[RACE_ON] = 1;
    SetRaceDataState(PLAY);
}

// Not built yet: no projection scaling, sounds or timers; the cars stand on the grid and the lights
// phase is requested.
void BeginRaceStart() {
    gEntryPending[END_RACE] = 1;
    SetUpStandingStart(gpGameInfo->nTrack);
    gEntryPending[END_QUALIFY] = 0;
    SetRaceDataState(PLAY);
    RequestRacePhase(TRAFFIC_LIGHTS);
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
// Not built yet: the entry does no timers, sounds or projection; it hands the cars over and lets
// them go.
void UpdateRaceOn() {
    if (TakeEntry(RACE_ON) && !gQualifyingSession) {
        GameInfo* info = gpGameInfo;
        const int32_t players = GetHumanPlayerCount();
        for (int32_t row = 0; row < players && row < kPlayerCarRows && !gRaceData.bDemoRace; ++row) {
            const int32_t car = gPlayerCar[row];
            if (car < 0 || car >= kDriverRows) continue;
            if (info->nGameMode == LINK_UP && !IsPlayerActive(row)) continue;
            GiveCarToPlayer(car);
            gCarDrivetrain[car].Left = gCarDrivetrain[car].Right = 0;
        }
        ReleaseCarsAtStart(0);
    }
    if (gStartPeriod > 0) --gStartPeriod;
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
// Not built yet: the entry does no sounds, projection or commentary.
void UpdateTrafficLights() {
    const int32_t first = TakeEntry(TRAFFIC_LIGHTS);
    if (first) {
        GameInfo* info = gpGameInfo;
        if (info->ChampInfo.nRound == QUAL_1) info->ChampInfo.nRound = RACE_1;
        if (info->ChampInfo.nRound == QUAL_2) info->ChampInfo.nRound = RACE_2;
        BeginRaceStart();
    }
    StepStartLights(first);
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

int32_t gPlayerRaceWins[8];
int32_t gPlayerRacePoints[8];

void ResetPlayerTallies() {
    for (int32_t p = 0; p < 8; ++p) gPlayerRaceWins[p] = gPlayerRacePoints[p] = 0;
}

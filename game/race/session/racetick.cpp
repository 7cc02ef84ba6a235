/*
 * Advances the race world one step at a time and runs the start lights that lead up to race
 * timing. RaceTick gathers input, lets ControlCar choose player or computer control for each car,
 * steps the physics, and leaves contacts, per-car updates and cameras to RunPostPhysics. A paused
 * link-up race skips the physics and what follows from it, yet may still send its state.
 * StepStartLights holds a link-up race's lights at zero until the peers have answered; the pending
 * flag it waits on also holds back RaceTick's sends. ResetRaceCounters raises that flag and clears
 * the demonstration count for a new race.
 */
#include "game/race/session/racetick.h"

#include "game/engine/core/gameinfo.h"
#include "game/engine/input/controls.h"
#include "game/engine/maths/fixed.h"
#include "game/race/field/carcollide.h"
#include "game/race/car/carphysics.h"
#include "game/race/state/carrecords.h"
#include "game/race/field/driver.h"
#include "game/race/state/drivers.h"
#include "game/race/car/ghost.h"
#include "game/race/field/playercontrols.h"
#include "game/race/field/progress.h"
#include "game/race/session/racecontrol.h"
#include "game/race/car/viewhooks.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/session/linknoticehooks.h"
#include "game/race/track/effecthooks.h"
#include "game/race/track/soundhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/car/simstates.h"
#include "game/race/track/trackside.h"
#include "game/race/car/walls.h"
#include "game/race/session/testing.h"

namespace {
// The race's start handshake and the demonstration's periods; every race start resets them
// (ResetRaceCounters).
struct RaceTickState {
    int32_t linkStartPending = 0;
    uint8_t demoSegments = 0; // 30-second periods of a demonstration race
};
RaceTickState s;
} // namespace
// A read-only view of the flag: other files change it through SetLinkStartPending. constinit binds
// the reference before any dynamic initialiser could read it.
constinit const int32_t& gLinkStartPending = s.linkStartPending;

namespace {

constexpr int32_t kChampFinaleSpeed = 0x320000; // 50.0

bool IsLinkUp() {
    return gpGameInfo->nGameMode == LINK_UP;
}

// Clamps the count to 0..kCarRows, so loops over the car arrays stay in bounds whatever the race
// data holds.
int32_t RaceCars() {
    int32_t n = gRace.raceData.nCars;
    return n < 0 ? 0 : n > kCarRows ? kCarRows : n;
}

int32_t LocalPlayers() {
    int32_t n = gpGameInfo->nLocalPlayers;
    return n < 0 ? 0 : n > kLocalPlayers ? kLocalPlayers : n;
}

bool IsCar(int32_t car) {
    return car >= 0 && car < kCarRows;
}

// interrupted is 0 when the periods ran out and 1 when input ended the race.
void LeaveDemoRace(int32_t interrupted) {
    RequestLeaveRace();
    RequestRacePhase(LEAVE_AFTER_FAIL);
    gpGameInfo->bDemoInterrupted = interrupted;
}

// A demonstration race ends after three 30-second periods, or at once on any input.
void CheckDemoEnd() {
    // The timer restarts for each period, so three periods make about 90 seconds. If input arrives
    // on the tick that ends the last one, the check below runs second and the race counts as
    // interrupted.
    if (GetPhaseTimerSeconds(3) > kDemoSegmentSeconds * FIXED_ONE) {
        StartPhaseTimer(3);
        if (++s.demoSegments >= kDemoSegments) LeaveDemoRace(0);
    }
    if (GetAllControlsHeld() || CheckSkipInput()) LeaveDemoRace(1);
}

// The player's controls reach the car only while controls apply; in a link-up race the local row's
// have already been applied.
void ApplyRowControls(CarDrivetrain* d, int32_t row, int32_t applyControls) {
    if (row < 0 || !applyControls) return;
    if (IsLinkUp() && row == 0) return;
    ApplyPlayerInput(d, row);
}

// Gives one car its controls for this tick. A human car takes its player's input only while the
// race state is PLAY; in any other state it falls through to the computer driver, which then
// drives it like the rest.
void ControlCar(int32_t i, int16_t phase, int32_t applyControls) {
    GameInfo* info = gpGameInfo;
    DriverRecord& r = gDriverRecord[i];
    CarDrivetrain& d = gCarDrivetrain[i];
    if (phase == ROLL_START) ApplyRowControls(&d, r.nPlayerRow, applyControls);
    if (r.Control == HUMAN && gRace.raceData.nState == PLAY) {
        ApplyRowControls(&d, r.nPlayerRow, applyControls);
        return;
    }
    // Set before DriveComputerCar runs for this car, so cars 0 and 1 already have their finale
    // target and speed when their turn comes.
    if (phase == CHAMP_FINALE) {
        for (int32_t k = 0; k < 2; ++k) {
            gDriverRecord[k].Target = HEAD_BEST;
            gDriverRecord[k].TargetSpeed = kChampFinaleSpeed;
            gDriverRecord[k].bOvertaking = 0;
        }
    }
    // In a time trial the computer drives only car 0, or a car that is in the pit lane.
    const bool driven = info->nGameMode != TIME_TRIAL || i == 0 || r.bInPitLane;
    if (driven) DriveComputerCar(&d, &gCarBody[i], &r);
    // In the pit lane the computer has just replaced the controls RaceTick packed from the
    // player's input, so the stored row is packed again with the ones really used.
    if (IsLinkUp() && i == gRace.playerCar[0] && r.bInPitLane) {
        uint32_t packed[2] = {};
        LinkMessages().LoadCarControls(packed, 0);
        LinkMessages().PackCarControls(&d, packed);
        LinkMessages().StoreCarControls(packed, 0);
    }
}

} // namespace

int32_t RaceTick() {
    GameInfo* info = gpGameInfo;
    const ViewServiceHooks& p = ViewService();
    const int16_t phase = info->ChampInfo.nState;
    const bool link = IsLinkUp();
    // Sampled before PollNetRace, so one answer holds for the whole tick even if the poll brings
    // in a pause. Outside a link-up race it is 0.
    const int32_t paused = link && LinkMessages().IsAnyPlayerPaused();
    CountRaceTick();
    int32_t applyControls = 1;
    if (link) LinkMessages().PollNetRace();
    const bool overhead = gRace.raceData.bDemoRace || info->abCheat[0];
    for (int32_t i = 0; i < LocalPlayers(); ++i) {
        if (phase == ROLL_START || phase == CHAMP_FINALE) break;
        if (overhead && p.GetPlayerView(i) == VIEW_HIGH_CHASE) continue;
        p.FollowCarHeading(i);
    }
    if (link) {
        // The local player's input is applied here, ahead of ControlCar, which skips row 0 in a
        // link-up race so that it is not applied twice.
        if (paused)
            applyControls = 0;
        else if (IsCar(gRace.playerCar[0])) {
            CarDrivetrain& d = gCarDrivetrain[gRace.playerCar[0]];
            ApplyPlayerInput(&d, 0);
            // The row's stored controls go to the peers when they changed.
            uint32_t packed[2] = {};
            LinkMessages().LoadCarControls(packed, 0);
            LinkMessages().PackCarControls(&d, packed);
            LinkMessages().StoreCarControls(packed, 0);
        }
    }
    if (!((info->nGameMode == TIME_TRIAL && gRace.qualifyingSession) || phase == CHAMP_FINALE))
        UpdateCarSimStates();
    // Cleared before the physics and contacts run, so that events of the previous tick do not
    // linger into this one.
    ClearCollisionEvents();
    if (gRace.raceData.bDemoRace) CheckDemoEnd();
    if (!paused) UpdateRaceProgress();
    InRaceHotKeys(0);
    if (info->nGameMode == TIME_TRIAL && !gRace.secondUpdate) UpdateGhostLap();
    // Runs during a pause too: players' input is then held back by applyControls, and the physics
    // below does not run.
    for (int32_t i = RaceCars() - 1; i >= 0; --i) ControlCar(i, phase, applyControls);
    if (!paused) {
        StepCarPhysics();
        StepTrackObjects();
        const int32_t car = gRace.playerCar[0];
        if (p.GetPlayerView(0) == VIEW_IN_CAR && IsCar(car)) {
            p.UpdateCockpit(&gCarDrivetrain[car], car);
            p.UpdateWiper();
        }
        RunPostPhysics();
    }
    // Nothing is sent until the start handshake is complete, nor in the end phase. Only the host
    // sends the computer cars; each machine sends its own car and the objects.
    if (link && phase != END_RACE && !gLinkStartPending) {
        LinkMessages().TickSendCounters();
        if (info->bLinkHost) LinkMessages().SendComputerCarStates();
        LinkMessages().SendLocalCarState();
        LinkMessages().SendObjectStates();
    }
    return 1;
}

void RunPostPhysics() {
    const bool timeTrial = gpGameInfo->nGameMode == TIME_TRIAL;
    const int32_t cars = RaceCars();
    if (gRace.carCollisionsOn) CollideCars(gCarBody, cars);
    const StrikeableProps props = PropsToStrike();
    // In a time trial only the first car is tested against the props, just as only car 0 is
    // updated below.
    CollideCarWithProps(gCarBody, props.tumbling, props.tipping, props.knockable, timeTrial ? 1 : cars,
                        props.tumblingCount, props.tippingCount, props.knockableCount);
    if (timeTrial)
        UpdateCarByState(0);
    else
        for (int32_t i = 0; i < cars; ++i) UpdateCarByState(i);
    const ViewServiceHooks& p = ViewService();
    EffectService().UpdateRaceEffects();
    // The cameras step last, after contacts and UpdateCarByState have had their effect on the
    // bodies.
    for (int32_t i = 0; i < LocalPlayers(); ++i) {
        const int32_t car = gRace.playerCar[i];
        if (IsCar(car)) p.StepInCarCamera(&gCarBody[car], i, p.GetPlayerView(i) == VIEW_IN_CAR);
    }
}

void StepStartLights(int32_t first) {
    const SoundServiceHooks& p = SoundService();
    const LinkMessageHooks& l = LinkMessages();
    if (first) {
        s.linkStartPending = 1;
        l.StartRaceEndTimer();
        StartPhaseTimer(2);
    }
    // Only a link-up race with no light lit waits here; each path that has not completed the
    // handshake returns before the light timer is looked at.
    if (IsLinkUp() && GetTrafficLightState() == 0 && gLinkStartPending) {
        if (!first) l.SendStartHandshake();
        if (l.AllPeersAnswered()) {
            s.linkStartPending = 0;
            l.StartLinkStats();
            l.ArmLinkRecords();
            // Restarts the interval so that the first light comes a full step after the last
            // answer, not after the time spent waiting.
            StartPhaseTimer(2);
        } else {
            if (l.IsHostLost()) {
                l.UpdateRaceEndTimer();
                // With the host gone there is nobody left to complete the handshake, so the race
                // is left once the wait runs out.
                if (l.IsRaceEndWaitOver()) RequestLeaveRace();
            } else if (LinkNotices().DrawPlayersStillRacing(nullptr) || gpGameInfo->bLinkHost) {
                l.UpdateRaceEndTimer();
                LinkNotices().DrawRaceEndCountdown();
                if (l.IsRaceEndWaitOver()) {
                    if (gpGameInfo->bLinkHost) {
                        // Once the wait is over the host drops the silent players and tries again
                        // on the next call. A client marks the host lost and starts a second wait.
                        l.DropSilentPlayers();
                        l.ArmLinkRecords();
                    } else {
                        l.SetHostLost();
                        l.StartRaceEndTimer();
                    }
                }
            }
            return;
        }
    }
    if (GetPhaseTimerSeconds(2) <= kLightStepSeconds * FIXED_ONE) return;
    // One light per step of more than 3 seconds: state 2 gives the first beep, and state 3, some 9
    // seconds after the start, gives the second and starts race timing.
    const int32_t state = GetTrafficLightState() + 1;
    SetTrafficLightState(state);
    if (state == 2) p.PlayStartBeep(0);
    if (state == 3) {
        p.PlayStartBeep(1);
        SetRaceTimingOn(1);
        StartRaceTiming();
        StartPhaseTimer(1);
    }
    StartPhaseTimer(2);
}

void ResetRaceCounters() {
    StartPhaseTimer(2);
    ClearFinishCounts();
    // Resets the flag to 0 as well, so it must come before the line that raises it.
    s = RaceTickState{};
    s.linkStartPending = 1; // every peer answers the new start
}

void SetLinkStartPending(int32_t pending) {
    s.linkStartPending = pending;
}

/*
 * Turns each local player's drivetrain and driver record into engine pitch, speed, gear and lap,
 * and hands the results to the HUD. InitEngineSounds puts both pitches of every player at idle,
 * and UpdatePlayerInstruments then moves them on each call, so it is meant to run once per frame.
 * The budget for positional engines is simply stored and returned.
 */
#include "game/presentation/enginesounds.h"

#include "game/engine/core/gameinfo.h"
#include "game/presentation/hud.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"

namespace {

constexpr int32_t kIdleRpm = 2000;
constexpr int32_t kTopRpm = 8500;
constexpr int32_t kRpmSpan = 6500;
constexpr int32_t kTopSpeed = 260;
constexpr int32_t kShownRpmStep = 500; // per frame

// Per local player: the engine's pitch and the one the HUD shows, which follows it.
int32_t gEnginePitch[kLocalPlayers][2];

// In any other phase the instruments read idle revs, no speed and gear 0.
bool RacingPhase(int32_t phase) {
    return phase == ROLL_START || phase == RACE_ON || phase == END_QUALIFY || phase == TRAFFIC_LIGHTS ||
           phase == END_RACE;
}

} // namespace

// No engine voice is started.
void InitEngineSounds() {
    SetEnginePitchTrackers(kIdleRpm);
}
void SilenceEngineSounds(int32_t factor) {}
void ResumeEngineSounds() {}
void UpdatePositionalEngines() {}

void UpdatePlayerInstruments() {
    const GameInfo* info = gpGameInfo;
    const int32_t phase = info->ChampInfo.nState;
    const int16_t round = info->ChampInfo.nRound;
    const bool qualifying = round == QUAL_1 || round == QUAL_2;
    int32_t players = info->nLocalPlayers;
    // Held to the rows of the pitch table, with at least one player served.
    players = players < 1 ? 1 : players > kLocalPlayers ? kLocalPlayers : players;
    for (int32_t p = 0; p < players; ++p) {
        const int32_t car = gPlayerCar[p];
        // A player without a valid car is skipped, so their pitch and HUD values stay as they
        // were.
        if (car < 0 || car >= kDriverRows) continue;
        const CarDrivetrain& d = gCarDrivetrain[car];
        const DriverRecord& r = gDriverRecord[car];
        // Both factors are 16.16; their product may pass 32 bits on a wild drivetrain.
        const int64_t fraction = (int64_t{d.nRevs} * d.nRevScale) >> 16;
        // A fraction of 0x8000 gives 2000 + 3250 = 5250; 1.0 reaches the top of 8500.
        int64_t rpm = kIdleRpm + ((fraction * kRpmSpan) >> 16);
        rpm = rpm < kIdleRpm ? kIdleRpm : rpm > kTopRpm ? kTopRpm : rpm;
        int32_t speed = r.Speed >> 16;
        if (speed > kTopSpeed) speed = kTopSpeed;
        int32_t gear = d.Gear;
        if (!RacingPhase(phase)) {
            rpm = kIdleRpm;
            speed = gear = 0;
        } else if (phase == TRAFFIC_LIGHTS) {
            // On the grid the revs are cut to four fifths and the speed is made up from them: 8500
            // becomes 6800 and shows 168, while idle falls to 1600, is raised back to 2000 and
            // shows 120.
            rpm = rpm / 5 * 4;
            if (rpm < kIdleRpm) rpm = kIdleRpm;
            speed = static_cast<int32_t>(rpm / 100 + 100);
            if (speed > kTopSpeed) speed = kTopSpeed;
            gear = 1;
        }
        gEnginePitch[p][0] = static_cast<int32_t>(rpm);
        // After the finish the first pitch still follows the revs, but the HUD keeps the last
        // values it was given.
        if (phase == END_RACE) continue;
        int32_t& shown = gEnginePitch[p][1];
        // From 2000 toward 5250 the needle climbs in steps of 500 to 5000, then lands on 5250 at
        // the seventh call.
        if (shown < rpm - kShownRpmStep)
            shown += kShownRpmStep;
        else if (shown > rpm + kShownRpmStep)
            shown -= kShownRpmStep;
        else
            shown = static_cast<int32_t>(rpm);
        int32_t lap = r.Lap;
        // The lap is capped so that crossing the line after the last lap does not show one too
        // many; a time trial outside qualifying has no cap.
        if (qualifying) {
            if (lap > kQualifyingLaps) lap = kQualifyingLaps;
        } else if (info->nGameMode != TIME_TRIAL && lap > gRaceData.nRaceLaps) {
            lap = gRaceData.nRaceLaps;
        }
        SetHudValue(HUD_SPEED, speed, p);
        SetHudValue(HUD_RPM, shown, p);
        SetHudValue(HUD_GEAR, gear, p);
        SetHudValue(HUD_LAP, lap, p);
        SetHudValue(HUD_POSITION, r.nShownPos, p);
        SetHudValue(HUD_TIME_CAR, car, p);
        // Without a best lap time, -1 is passed in place of the car.
        SetHudValue(HUD_BEST_CAR, r.nBestLapTime ? car : -1, p);
    }
}

// Setting both together leaves the shown pitch no gap to sweep across.
void SetEnginePitchTrackers(int32_t pitch) {
    for (auto& player : gEnginePitch) player[0] = player[1] = pitch;
}

// One set of engine voices serves every view, so there is nothing to choose again.
void RequestEngineReselect(int32_t, int32_t) {}

namespace {
int32_t gPositionalBudget;
} // namespace
void SetPositionalEngineBudget(int32_t budget) {
    gPositionalBudget = budget;
}
int32_t GetPositionalEngineBudget() {
    return gPositionalBudget;
}
// No positional engine voice plays yet.
void StopPositionalEngines() {}

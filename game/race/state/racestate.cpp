#include "game/race/state/racestate.h"

#include <cstdio>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/maths/fixed.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/race/state/testing.h"
#include "platform/extensions.h"

namespace {

constexpr RaceDetailLimits kLowDetail = {150 << 16, 25 << 16, 400 << 16, 0, 5, 0};

// The players' catch-up: each player row's base, boost and grip, from the set-up's grip on.
struct CatchUp {
    int32_t base[8]{};
    int32_t boost[8]{};
    int32_t grip[8] = {kStartGrip, kStartGrip, kStartGrip, kStartGrip,
                       kStartGrip, kStartGrip, kStartGrip, kStartGrip};
};

// What the whole race shares, reset by assignment at every race start.
struct RaceShared {
    RaceData raceData{};
    int32_t startPeriod = 0;
    int32_t raceViewFactor = kRaceViewFactor;
    int32_t resultsPaged = 0;
    int8_t playerCar[kPlayerCarRows]{};
    int8_t carPlayer[kRaceCarSlots]{};
    int32_t carCollisionsOn = 0;
    int32_t qualifyingSession = 0;
    int32_t raceTimingOn = 0;
    int32_t carsReleased = 0;
    int16_t requestedState = PHASE_NONE;
    int32_t leaveRace = 0;
    int32_t reloadRace = 0;
    int32_t restartRequested = 0;
    int32_t secondUpdate = 0;
    std::array<int32_t, kRacePhaseSlots> entryPending{};
    uint32_t raceClock = 0;
    uint32_t raceStartTime = 0;
    uint32_t phaseTimers[kPhaseTimers]{};
    int32_t launchGrip[4]{};
    CatchUp catchUp{};
    RaceDetailLimits detail = kLowDetail;
    void* openPackBuffer = nullptr; // goes with the race heap
    char packFault[96]{};
    int32_t racePaused = 0;
    int32_t weatherSunny = 0;
    int16_t trafficLightState = 0;
};
RaceShared s;
// The race loop's own flag outlives each race's reset: the loop sets it before it loads the race.
struct RaceLoopState {
    int32_t raceLoaded = 0;
};
RaceLoopState sLoop;

} // namespace
constinit const RaceData& gRaceData = s.raceData;
constinit const int32_t& gStartPeriod = s.startPeriod;
constinit const int32_t& gRaceViewFactor = s.raceViewFactor;
constinit const int32_t& gResultsPaged = s.resultsPaged;
constinit const int8_t (&gPlayerCar)[kPlayerCarRows] = s.playerCar;
constinit const int8_t (&gCarPlayer)[kRaceCarSlots] = s.carPlayer;
constinit const int32_t& gCarCollisionsOn = s.carCollisionsOn;
constinit const int32_t& gQualifyingSession = s.qualifyingSession;
constinit const int32_t& gRaceTimingOn = s.raceTimingOn;
constinit const int32_t& gCarsReleased = s.carsReleased;
constinit const int16_t& gRequestedState = s.requestedState;
constinit const int32_t& gRaceLoaded = sLoop.raceLoaded;
constinit const int32_t& gLeaveRace = s.leaveRace;
constinit const int32_t& gReloadRace = s.reloadRace;
constinit const int32_t& gRestartRequested = s.restartRequested;
constinit const int32_t& gSecondUpdate = s.secondUpdate;
constinit const std::array<int32_t, kRacePhaseSlots>& gEntryPending = s.entryPending;
constinit const uint32_t& gRaceClock = s.raceClock;
constinit const uint32_t& gRaceStartTime = s.raceStartTime;
constinit const uint32_t (&gPhaseTimers)[kPhaseTimers] = s.phaseTimers;
constinit const int32_t (&gLaunchGrip)[4] = s.launchGrip;
constinit const int32_t (&gCatchUpBase)[8] = s.catchUp.base;
constinit const int32_t (&gCatchUpBoost)[8] = s.catchUp.boost;
constinit const int32_t (&gCatchUpGrip)[8] = s.catchUp.grip;

namespace {

static_assert(sizeof s.launchGrip / sizeof s.launchGrip[0] == kPlayerRows);

constexpr int32_t kLaunchGripRange = 0x147A; // 0.08

bool IsLinkUp() {
    return gpGameInfo->nGameMode == LINK_UP;
}

int32_t RaceCars() {
    int32_t n = gRaceData.nCars;
    return n < 0 ? 0 : n > kCarRows ? kCarRows : n;
}

bool IsCar(int32_t car) {
    return car >= 0 && car < kCarRows;
}

// R below 60 % of the rev limit M gives nothing, 60-70 % a bonus up to 0.08, above 70 % a penalty
// up to 0.08 at the limit.
int32_t LaunchGripFor(int32_t revs, int32_t revLimit) {
    const int32_t q = revLimit / 100;
    if (q <= 0 || revs < 60 * q) return 0;
    if (revs <= 70 * q) return MulFixed(DivFixed(revs - 60 * q, 10 * q), kLaunchGripRange);
    return -MulFixed(DivFixed(revs - 70 * q, revLimit - 70 * q), kLaunchGripRange);
}

// Moves value towards target by at most the catch-up step.
int32_t StepTowards(int32_t value, int32_t target) {
    if (value < target) return target - value > kCatchUpStep ? value + kCatchUpStep : target;
    return value - target > kCatchUpStep ? value - kCatchUpStep : target;
}

} // namespace

void SetRaceData(const RaceData& data) {
    s.raceData = data;
}
void SetRaceDataState(int16_t state) {
    s.raceData.nState = state;
}
void SetRaceLaps(int32_t laps) {
    s.raceData.nRaceLaps = static_cast<int16_t>(laps);
}
void SetRaceCars(int32_t cars) {
    s.raceData.nCars = static_cast<int16_t>(cars);
}
void SetDemoRace(int32_t on) {
    s.raceData.bDemoRace = on;
}
void SetStartPeriod(int32_t frames) {
    s.startPeriod = frames;
}
void CountDownStartPeriod() {
    if (s.startPeriod > 0) --s.startPeriod;
}
void SetResultsPaged(int32_t on) {
    s.resultsPaged = on ? 1 : 0;
}
void SetPlayerCar(int32_t row, int32_t car) {
    if (row >= 0 && row < kPlayerCarRows) s.playerCar[row] = static_cast<int8_t>(car);
}
void SetCarPlayer(int32_t car, int32_t row) {
    if (car >= 0 && car < kRaceCarSlots) s.carPlayer[car] = static_cast<int8_t>(row);
}
void SetAllPlayerCars(int32_t car) {
    for (int8_t& c : s.playerCar) c = static_cast<int8_t>(car);
}
void SetAllCarPlayers(int32_t row) {
    for (int8_t& r : s.carPlayer) r = static_cast<int8_t>(row);
}
void SetCarCollisionsOn(int32_t on) {
    s.carCollisionsOn = on ? 1 : 0;
}
void SetQualifyingSession(int32_t on) {
    s.qualifyingSession = on ? 1 : 0;
}
void SetRaceTimingOn(int32_t on) {
    s.raceTimingOn = on ? 1 : 0;
}
void SetCarsReleased(int32_t on) {
    s.carsReleased = on ? 1 : 0;
}
void SetLaunchGrip(int32_t player, int32_t grip) {
    if (player >= 0 && player < kPlayerRows) s.launchGrip[player] = grip;
}

void SetRaceWeather(int16_t weather) {
    s.raceData.nRaceWeather = weather;
    s.weatherSunny = weather == WEATHER_SUNNY;
}
int32_t GetWeatherSunny() {
    return s.weatherSunny;
}
void ClearWeatherSunny() {
    s.weatherSunny = 0;
}
int32_t GetWeatherWet() {
    return gRaceData.nRaceWeather == WEATHER_RAIN || gRaceData.nRaceWeather == WEATHER_STORM;
}
int32_t GetWeatherSnow() {
    return gRaceData.nRaceWeather == WEATHER_SNOW;
}
int32_t GetWeatherStorm() {
    return gRaceData.nRaceWeather == WEATHER_STORM;
}

int32_t GetTrafficLightState() {
    return s.trafficLightState;
}
void SetTrafficLightState(int32_t state) {
    s.trafficLightState = static_cast<int16_t>(state);
}
int32_t GetRacePaused() {
    return s.racePaused;
}
void SetRacePaused(int32_t on) {
    s.racePaused = on;
}

void SetDetailLevel() {
    switch (gpGameInfo->nDetail) {
    case 0:
    case 1:
        s.detail = kLowDetail;
        break;
    case 2:
        s.detail = {200 << 16, 196 << 16, 784 << 16, 1, 5, 1};
        break;
    case 3:
        s.detail = {250 << 16, 400 << 16, 1600 << 16, 4, 5, 1};
        break;
    default:
        break;
    }
}

void SetDetailSky(int32_t on) {
    s.detail.bSky = on ? 1 : 0;
}

void SetRaceFarDistance(int32_t distance) {
    s.detail.nFarDistance = distance;
}

const RaceDetailLimits& GetRaceDetailLimits() {
    return s.detail;
}

void* OpenRacePack(const char* name, int32_t streamed) {
    s.openPackBuffer = OpenPack(name, PATH_CD, streamed);
    if (!s.openPackBuffer) {
        std::snprintf(s.packFault, sizeof s.packFault, "%s is missing or damaged", name);
        ReportFatal(s.packFault);
    }
    return s.openPackBuffer;
}

void* NextRacePackItem(const char* name) {
    void* item = NextPackEntry();
    if (!item) {
        std::snprintf(s.packFault, sizeof s.packFault, "%s has too few items", name);
        CloseRacePack(); // the message box must not leave the pack's file open behind it
        ReportFatal(s.packFault);
    }
    return item;
}

void CloseRacePack() {
    ClosePack();
    if (s.openPackBuffer) FreeMemory(s.openPackBuffer);
    s.openPackBuffer = nullptr;
}

void RequestRacePhase(int16_t phase) {
    s.requestedState = phase;
}
void SetRacePhaseAtOnce(int16_t phase) {
    s.requestedState = phase;
    EnterRequestedRacePhase();
}
void EnterRequestedRacePhase() {
    gpGameInfo->ChampInfo.nState = s.requestedState;
}
void RequestLeaveRace() {
    s.leaveRace = 1;
}
void ClearLeaveRace() {
    s.leaveRace = 0;
}
void RequestReloadRace() {
    s.reloadRace = 1;
}
void ClearReloadRace() {
    s.reloadRace = 0;
}
void SetRaceLoaded(int32_t on) {
    sLoop.raceLoaded = on ? 1 : 0;
}
void SetRestartRequested(int32_t on) {
    s.restartRequested = on ? 1 : 0;
}
void SetSecondUpdate(int32_t on) {
    s.secondUpdate = on ? 1 : 0;
}
void SetPhaseEntryPending(int32_t phase, int32_t on) {
    if (phase > PHASE_NONE && phase < kRacePhaseSlots) s.entryPending[phase] = on ? 1 : 0;
}
void SetAllPhaseEntriesPending(int32_t on) {
    s.entryPending.fill(on ? 1 : 0);
}

void StartPhaseTimer(int32_t n) {
    if (n >= 0 && n < kPhaseTimers) s.phaseTimers[n] = s.raceClock;
}

int32_t GetPhaseTimerSeconds(int32_t n) {
    if (n < 0 || n >= kPhaseTimers) return 0;
    uint32_t start = s.phaseTimers[n];
    if (s.raceClock <= start) return 0;
    uint32_t sixteenths = ((s.raceClock - start) * 16u) / 1000u;
    return static_cast<int32_t>(sixteenths << 12);
}

void SampleRaceClock() {
    s.raceClock = static_cast<uint32_t>(crt::clock());
}
void SetRaceClock(uint32_t ms) {
    s.raceClock = ms;
}
void SetRaceStartTime(uint32_t ms) {
    s.raceStartTime = ms;
}
void ShiftRaceStartAndPhaseTimers(uint32_t span) {
    for (uint32_t& start : s.phaseTimers) start += span;
    s.raceStartTime += span;
}
void StartRaceTiming() {
    GameInfo* info = gpGameInfo;
    s.startPeriod = 0;
    SetRaceStartTime(gRaceClock);
    const int16_t round = info->ChampInfo.nRound;
    const bool raceRound = (round == RACE_1 || round == RACE_2) && info->nGameMode != TIME_TRIAL;
    int32_t players = info->nLocalPlayers;
    if (players > kLocalPlayers) players = kLocalPlayers;
    // A race's first lap runs from the start for every car, not from the grid under the lights: the
    // computer cars' first lap would count the wait for the lights.
    if (raceRound)
        for (int32_t car = 0; car < gRaceData.nCars && car < kDriverRows; ++car)
            gDriverRecord[car].nLapStart = gRaceClock;
    for (int32_t p = players - 1; p >= 0; --p) {
        const int32_t car = gPlayerCar[p];
        if (car < 0 || car >= kDriverRows) continue;
        gDriverRecord[car].nLapStart = gRaceClock;
        if (raceRound) {
            const CarDrivetrain& d = gCarDrivetrain[car];
            s.launchGrip[p] = LaunchGripFor(d.nRevs, d.nRevLimit);
        }
    }
    s.startPeriod = kRaceStartPeriod;
    RequestRacePhase(RACE_ON);
    s.entryPending[END_QUALIFY] = 1;
    s.entryPending[RACE_ON] = 1;
    SetRaceDataState(PLAY);
}

int32_t GetHumanPlayerCount() {
    return IsLinkUp() ? LinkRoster().GetPlayerCount() : gpGameInfo->nLocalPlayers;
}

int32_t IsPlayerActive(int32_t row) {
    return IsLinkUp() ? LinkRoster().IsPlayerActiveHuman(row) : 1;
}

int32_t FindPlayerOfCar(int32_t car) {
    const int32_t players = GetHumanPlayerCount();
    for (int32_t row = 0; row < players && row < kPlayerCarRows; ++row)
        if (gPlayerCar[row] == car) return row;
    return -1;
}

// The current grip starts at the set-up grip, so a reset leaves no bonus behind.
void ResetCatchUp() {
    s.catchUp = CatchUp{};
}

void ApplyCatchUp() {
    const int32_t cars = RaceCars();
    int32_t leader = -1;
    for (int32_t i = 0; i < cars && leader < 0; ++i)
        if (gDriverRecord[i].nCurrentPos == 1) leader = i;
    if (leader < 0) return; // no reference this call
    const int32_t* reference = gCarBody[leader].vPosition;
    const int32_t players = GetHumanPlayerCount();
    for (int32_t j = 0; j < players && j < kPlayerCarRows; ++j) {
        const int32_t f = gPlayerCar[j];
        if (!IsCar(f)) continue;
        CarDrivetrain& d = gCarDrivetrain[f];
        int32_t gripTarget = kStartGrip;
        int32_t boostTarget = gCatchUpBase[j];
        if (gDriverRecord[f].nCurrentPos != 1) {
            int32_t s = 0;
            bool far = false;
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t delta = static_cast<int32_t>(static_cast<uint32_t>(reference[c]) -
                                                           static_cast<uint32_t>(gCarBody[f].vPosition[c]));
                if (delta > kCatchUpFar || delta < -kCatchUpFar) far = true;
                s = static_cast<int32_t>(static_cast<uint32_t>(s) +
                                         static_cast<uint32_t>(MulFixed(delta, delta)));
            }
            if (far) s = kCatchUpFarSquare;
            int64_t k = int64_t{s} * 26 / 65536;
            if (k > FIXED_ONE) k = FIXED_ONE;
            gripTarget = kStartGrip + MulFixed(static_cast<int32_t>(k), kCatchUpGripGain);
            boostTarget = gCatchUpBase[j] + MulFixed(static_cast<int32_t>(k), kCatchUpBoostGain);
        }
        s.catchUp.grip[j] = StepTowards(s.catchUp.grip[j], gripTarget);
        s.catchUp.boost[j] = StepTowards(s.catchUp.boost[j], boostTarget);
        ApplyCarGrip(&d, gCatchUpBoost[j]);
        d.anGrip[4] += kCatchUpSlideBonus;
    }
}

void ResetRaceSharedState() {
    s = RaceShared{};
}

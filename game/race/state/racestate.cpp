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
#include "game/race/state/racehooks.h"
#include "platform/extensions.h"

namespace {
RaceData sRaceData;
int32_t sStartPeriod;
int32_t sRaceViewFactor = kRaceViewFactor;
int32_t sResultsPaged;
int8_t sPlayerCar[kPlayerCarRows];
int8_t sCarPlayer[kRaceCarSlots];
int32_t sCarCollisionsOn;
int32_t sQualifyingSession;
int32_t sRaceTimingOn;
int32_t sCarsReleased;
int16_t sRequestedState;
int32_t sRaceLoaded;
int32_t sLeaveRace;
int32_t sReloadRace;
int32_t sRestartRequested;
int32_t sSecondUpdate;
std::array<int32_t, kRacePhaseSlots> sEntryPending;
uint32_t sRaceClock;
uint32_t sRaceStartTime;
uint32_t sPhaseTimers[kPhaseTimers];
int32_t sLaunchGrip[4];
int32_t sCatchUpBase[8];
int32_t sCatchUpBoost[8];
int32_t sCatchUpGrip[8];
} // namespace
constinit const RaceData& gRaceData = sRaceData;
constinit const int32_t& gStartPeriod = sStartPeriod;
constinit const int32_t& gRaceViewFactor = sRaceViewFactor;
constinit const int32_t& gResultsPaged = sResultsPaged;
constinit const int8_t (&gPlayerCar)[kPlayerCarRows] = sPlayerCar;
constinit const int8_t (&gCarPlayer)[kRaceCarSlots] = sCarPlayer;
constinit const int32_t& gCarCollisionsOn = sCarCollisionsOn;
constinit const int32_t& gQualifyingSession = sQualifyingSession;
constinit const int32_t& gRaceTimingOn = sRaceTimingOn;
constinit const int32_t& gCarsReleased = sCarsReleased;
constinit const int16_t& gRequestedState = sRequestedState;
constinit const int32_t& gRaceLoaded = sRaceLoaded;
constinit const int32_t& gLeaveRace = sLeaveRace;
constinit const int32_t& gReloadRace = sReloadRace;
constinit const int32_t& gRestartRequested = sRestartRequested;
constinit const int32_t& gSecondUpdate = sSecondUpdate;
constinit const std::array<int32_t, kRacePhaseSlots>& gEntryPending = sEntryPending;
constinit const uint32_t& gRaceClock = sRaceClock;
constinit const uint32_t& gRaceStartTime = sRaceStartTime;
constinit const uint32_t (&gPhaseTimers)[kPhaseTimers] = sPhaseTimers;
constinit const int32_t (&gLaunchGrip)[4] = sLaunchGrip;
constinit const int32_t (&gCatchUpBase)[8] = sCatchUpBase;
constinit const int32_t (&gCatchUpBoost)[8] = sCatchUpBoost;
constinit const int32_t (&gCatchUpGrip)[8] = sCatchUpGrip;

namespace {

static_assert(sizeof sLaunchGrip / sizeof sLaunchGrip[0] == kPlayerRows);

constexpr int32_t kLaunchGripRange = 0x147A; // 0.08
constexpr RaceDetailLimits kLowDetail = {150 << 16, 25 << 16, 400 << 16, 0, 5, 0};

RaceDetailLimits gDetail = kLowDetail;
void* gOpenPackBuffer;
char gPackFault[96];
int32_t gRacePaused;
int32_t gWeatherSunny;
int16_t gTrafficLightState;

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
    sRaceData = data;
}
void SetRaceDataState(int16_t state) {
    sRaceData.nState = state;
}
void SetRaceLaps(int32_t laps) {
    sRaceData.nRaceLaps = static_cast<int16_t>(laps);
}
void SetRaceCars(int32_t cars) {
    sRaceData.nCars = static_cast<int16_t>(cars);
}
void SetDemoRace(int32_t on) {
    sRaceData.bDemoRace = on;
}
void SetStartPeriod(int32_t frames) {
    sStartPeriod = frames;
}
void CountDownStartPeriod() {
    if (sStartPeriod > 0) --sStartPeriod;
}
void SetResultsPaged(int32_t on) {
    sResultsPaged = on ? 1 : 0;
}
void SetPlayerCar(int32_t row, int32_t car) {
    if (row >= 0 && row < kPlayerCarRows) sPlayerCar[row] = static_cast<int8_t>(car);
}
void SetCarPlayer(int32_t car, int32_t row) {
    if (car >= 0 && car < kRaceCarSlots) sCarPlayer[car] = static_cast<int8_t>(row);
}
void SetAllPlayerCars(int32_t car) {
    for (int8_t& c : sPlayerCar) c = static_cast<int8_t>(car);
}
void SetAllCarPlayers(int32_t row) {
    for (int8_t& r : sCarPlayer) r = static_cast<int8_t>(row);
}
void SetCarCollisionsOn(int32_t on) {
    sCarCollisionsOn = on ? 1 : 0;
}
void SetQualifyingSession(int32_t on) {
    sQualifyingSession = on ? 1 : 0;
}
void SetRaceTimingOn(int32_t on) {
    sRaceTimingOn = on ? 1 : 0;
}
void SetCarsReleased(int32_t on) {
    sCarsReleased = on ? 1 : 0;
}
void SetLaunchGrip(int32_t player, int32_t grip) {
    if (player >= 0 && player < kPlayerRows) sLaunchGrip[player] = grip;
}

void SetRaceWeather(int16_t weather) {
    sRaceData.nRaceWeather = weather;
    gWeatherSunny = weather == WEATHER_SUNNY;
}
int32_t GetWeatherSunny() {
    return gWeatherSunny;
}
void ClearWeatherSunny() {
    gWeatherSunny = 0;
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
    return gTrafficLightState;
}
void SetTrafficLightState(int32_t state) {
    gTrafficLightState = static_cast<int16_t>(state);
}
int32_t GetRacePaused() {
    return gRacePaused;
}
void SetRacePaused(int32_t on) {
    gRacePaused = on;
}

void SetDetailLevel() {
    switch (gpGameInfo->nDetail) {
    case 0:
    case 1:
        gDetail = kLowDetail;
        break;
    case 2:
        gDetail = {200 << 16, 196 << 16, 784 << 16, 1, 5, 1};
        break;
    case 3:
        gDetail = {250 << 16, 400 << 16, 1600 << 16, 4, 5, 1};
        break;
    default:
        break;
    }
}

void SetDetailSky(int32_t on) {
    gDetail.bSky = on ? 1 : 0;
}

void SetRaceFarDistance(int32_t distance) {
    gDetail.nFarDistance = distance;
}

const RaceDetailLimits& GetRaceDetailLimits() {
    return gDetail;
}

void* OpenRacePack(const char* name, int32_t streamed) {
    gOpenPackBuffer = OpenPack(name, PATH_CD, streamed);
    if (!gOpenPackBuffer) {
        std::snprintf(gPackFault, sizeof gPackFault, "%s is missing or damaged", name);
        ReportFatal(gPackFault);
    }
    return gOpenPackBuffer;
}

void* NextRacePackItem(const char* name) {
    void* item = NextPackEntry();
    if (!item) {
        std::snprintf(gPackFault, sizeof gPackFault, "%s has too few items", name);
        CloseRacePack(); // the message box must not leave the pack's file open behind it
        ReportFatal(gPackFault);
    }
    return item;
}

void CloseRacePack() {
    ClosePack();
    if (gOpenPackBuffer) FreeMemory(gOpenPackBuffer);
    gOpenPackBuffer = nullptr;
}

void RequestRacePhase(int16_t phase) {
    sRequestedState = phase;
}
void SetRacePhaseAtOnce(int16_t phase) {
    sRequestedState = phase;
    gpGameInfo->ChampInfo.nState = phase;
}
void RequestLeaveRace() {
    sLeaveRace = 1;
}
void ClearLeaveRace() {
    sLeaveRace = 0;
}
void RequestReloadRace() {
    sReloadRace = 1;
}
void ClearReloadRace() {
    sReloadRace = 0;
}
void SetRaceLoaded(int32_t on) {
    sRaceLoaded = on ? 1 : 0;
}
void SetRestartRequested(int32_t on) {
    sRestartRequested = on ? 1 : 0;
}
void SetSecondUpdate(int32_t on) {
    sSecondUpdate = on ? 1 : 0;
}
void SetPhaseEntryPending(int32_t phase, int32_t on) {
    if (phase > PHASE_NONE && phase < kRacePhaseSlots) sEntryPending[phase] = on ? 1 : 0;
}
void SetAllPhaseEntriesPending(int32_t on) {
    sEntryPending.fill(on ? 1 : 0);
}

void StartPhaseTimer(int32_t n) {
    if (n >= 0 && n < kPhaseTimers) sPhaseTimers[n] = sRaceClock;
}

int32_t GetPhaseTimerSeconds(int32_t n) {
    if (n < 0 || n >= kPhaseTimers) return 0;
    uint32_t start = sPhaseTimers[n];
    if (sRaceClock <= start) return 0;
    uint32_t sixteenths = ((sRaceClock - start) * 16u) / 1000u;
    return static_cast<int32_t>(sixteenths << 12);
}

void SampleRaceClock() {
    sRaceClock = static_cast<uint32_t>(crt::clock());
}
void SetRaceClock(uint32_t ms) {
    sRaceClock = ms;
}
void SetRaceStartTime(uint32_t ms) {
    sRaceStartTime = ms;
}
void ShiftRaceStartAndPhaseTimers(uint32_t span) {
    for (uint32_t& start : sPhaseTimers) start += span;
    sRaceStartTime += span;
}
void StartRaceTiming() {
    GameInfo* info = gpGameInfo;
    sStartPeriod = 0;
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
            sLaunchGrip[p] = LaunchGripFor(d.nRevs, d.nRevLimit);
        }
    }
    sStartPeriod = kRaceStartPeriod;
    RequestRacePhase(RACE_ON);
    sEntryPending[END_QUALIFY] = 1;
    sEntryPending[RACE_ON] = 1;
    SetRaceDataState(PLAY);
}

int32_t GetHumanPlayerCount() {
    return IsLinkUp() ? LinkUp().GetPlayerCount() : gpGameInfo->nLocalPlayers;
}

int32_t IsPlayerActive(int32_t row) {
    return IsLinkUp() ? LinkUp().IsPlayerActiveHuman(row) : 1;
}

int32_t FindPlayerOfCar(int32_t car) {
    const int32_t players = GetHumanPlayerCount();
    for (int32_t row = 0; row < players && row < kPlayerCarRows; ++row)
        if (gPlayerCar[row] == car) return row;
    return -1;
}

// The current grip starts at the set-up grip, so a reset leaves no bonus behind.
void ResetCatchUp() {
    for (int32_t j = 0; j < kPlayerCarRows; ++j) {
        sCatchUpBase[j] = 0;
        sCatchUpBoost[j] = 0;
        sCatchUpGrip[j] = kStartGrip;
    }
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
        sCatchUpGrip[j] = StepTowards(sCatchUpGrip[j], gripTarget);
        sCatchUpBoost[j] = StepTowards(sCatchUpBoost[j], boostTarget);
        ApplyCarGrip(&d, gCatchUpBoost[j]);
        d.anGrip[4] += kCatchUpSlideBonus;
    }
}

void ResetRaceSharedState() {
    sRaceData = RaceData{};
    sStartPeriod = 0;
    sRaceViewFactor = kRaceViewFactor;
    sResultsPaged = 0;
    for (int8_t& car : sPlayerCar) car = 0;
    for (int8_t& row : sCarPlayer) row = 0;
    sCarCollisionsOn = sQualifyingSession = sRaceTimingOn = sCarsReleased = 0;
    sRequestedState = PHASE_NONE;
    sLeaveRace = sReloadRace = sRestartRequested = sSecondUpdate = 0;
    sEntryPending.fill(0);
    sRaceClock = sRaceStartTime = 0;
    for (uint32_t& start : sPhaseTimers) start = 0;
    for (int32_t& grip : sLaunchGrip) grip = 0;
    for (int32_t j = 0; j < kPlayerCarRows; ++j) sCatchUpBase[j] = sCatchUpBoost[j] = sCatchUpGrip[j] = 0;
    gDetail = kLowDetail;
    gOpenPackBuffer = nullptr; // a pack's buffer went with the race heap
    gPackFault[0] = '\0';
    gRacePaused = 0;
    gWeatherSunny = 0;
    gTrafficLightState = 0;
}

/*
 * Owns the state that a whole race shares and is the place where it is changed. Other code reads
 * it through the const references gRace and gRaceLoaded and writes it through the setters here,
 * which drop bad indices and turn most flags into 0 or 1. A race begins with ResetRaceSharedState,
 * after which weather, detail, cars and phases are filled in. During the race the clock is sampled
 * into raceClock, from which the phase timers and lap starts are taken. StartRaceTiming opens the
 * driving phase, and ApplyCatchUp adjusts the players' cars by their distance from the leader.
 */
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

// The distances are 16.16 fixed point, so 150 << 16 is 150.0.
constexpr RaceDetailLimits kLowDetail = {150 << 16, 25 << 16, 400 << 16, 0, 5, 0};

// What the whole race holds, reset by assignment at every race start.
struct RaceRecord {
    RaceShared shared;
    RaceDetailLimits detail = kLowDetail;
    void* openPackBuffer = nullptr; // goes with the race heap
    // The fault text lives here so that it does not depend on the pack's buffer, which is freed
    // before the report in NextRacePackItem.
    char packFault[96]{};
    int32_t racePaused = 0;
    int32_t weatherSunny = 0;
    int16_t trafficLightState = 0;
};
struct RaceStateRecord {
    RaceRecord race;
    // The race loop's own flag outlives each race's reset: the loop sets it before it loads the race.
    int32_t raceLoaded = 0;
};
RaceStateRecord s;

} // namespace
// Bound at compile time, so they are usable even from other files' static initialisers. They stay
// valid over a race reset because the record is assigned in place and never moves.
constinit const RaceShared& gRace = s.race.shared;
constinit const int32_t& gRaceLoaded = s.raceLoaded;

namespace {

// Ties the array's length to the bound that SetLaunchGrip checks, so changing one without the
// other does not compile.
static_assert(sizeof s.race.shared.launchGrip / sizeof s.race.shared.launchGrip[0] == kPlayerRows);

constexpr int32_t kLaunchGripRange = 0x147A; // 0.08

bool IsLinkUp() {
    return gpGameInfo->nGameMode == LINK_UP;
}

// Clamped to 0..kCarRows so that loops over the car tables stay inside them whatever nCars holds.
int32_t RaceCars() {
    int32_t n = gRace.raceData.nCars;
    return n < 0 ? 0 : n > kCarRows ? kCarRows : n;
}

bool IsCar(int32_t car) {
    return car >= 0 && car < kCarRows;
}

// R below 60 % of the rev limit M gives nothing, 60-70 % a bonus up to 0.08, above 70 % a penalty
// up to 0.08 at the limit.
int32_t LaunchGripFor(int32_t revs, int32_t revLimit) {
    // With a limit of 8000, q is 80: 4800 revs give 0, 5600 the full +0.08, 6400 about -0.027 and
    // 8000 -0.08. The bonus therefore drops to nothing just past 70 %. A limit below 100 makes q 0
    // and returns early, which also keeps the divisions from a zero divisor.
    const int32_t q = revLimit / 100;
    if (q <= 0 || revs < 60 * q) return 0;
    if (revs <= 70 * q) return MulFixed(DivFixed(revs - 60 * q, 10 * q), kLaunchGripRange);
    return -MulFixed(DivFixed(revs - 70 * q, revLimit - 70 * q), kLaunchGripRange);
}

// Moves value towards target by at most the catch-up step.
int32_t StepTowards(int32_t value, int32_t target) {
    // Once the gap is no larger than the step the result is the target itself, so the value
    // settles there instead of swinging around it.
    if (value < target) return target - value > kCatchUpStep ? value + kCatchUpStep : target;
    return value - target > kCatchUpStep ? value - kCatchUpStep : target;
}

} // namespace

void SetRaceData(const RaceData& data) {
    s.race.shared.raceData = data;
}
void SetRaceDataState(int16_t state) {
    s.race.shared.raceData.nState = state;
}
void SetRaceLaps(int32_t laps) {
    s.race.shared.raceData.nRaceLaps = static_cast<int16_t>(laps);
}
void SetRaceCars(int32_t cars) {
    s.race.shared.raceData.nCars = static_cast<int16_t>(cars);
}
void SetDemoRace(int32_t on) {
    s.race.shared.raceData.bDemoRace = on;
}
void SetStartPeriod(int32_t frames) {
    s.race.shared.startPeriod = frames;
}
void CountDownStartPeriod() {
    if (s.race.shared.startPeriod > 0) --s.race.shared.startPeriod;
}
void SetResultsPaged(int32_t on) {
    s.race.shared.resultsPaged = on ? 1 : 0;
}
// Writes only the row-to-car direction. SetCarPlayer keeps the reverse map, so a new pairing takes
// both calls.
void SetPlayerCar(int32_t row, int32_t car) {
    if (row >= 0 && row < kPlayerCarRows) s.race.shared.playerCar[row] = static_cast<int8_t>(car);
}
void SetCarPlayer(int32_t car, int32_t row) {
    if (car >= 0 && car < kRaceCarSlots) s.race.shared.carPlayer[car] = static_cast<int8_t>(row);
}
void SetAllPlayerCars(int32_t car) {
    for (int8_t& c : s.race.shared.playerCar) c = static_cast<int8_t>(car);
}
void SetAllCarPlayers(int32_t row) {
    for (int8_t& r : s.race.shared.carPlayer) r = static_cast<int8_t>(row);
}
void SetCarCollisionsOn(int32_t on) {
    s.race.shared.carCollisionsOn = on ? 1 : 0;
}
void SetQualifyingSession(int32_t on) {
    s.race.shared.qualifyingSession = on ? 1 : 0;
}
void SetRaceTimingOn(int32_t on) {
    s.race.shared.raceTimingOn = on ? 1 : 0;
}
void SetCarsReleased(int32_t on) {
    s.race.shared.carsReleased = on ? 1 : 0;
}
void SetLaunchGrip(int32_t player, int32_t grip) {
    if (player >= 0 && player < kPlayerRows) s.race.shared.launchGrip[player] = grip;
}

// The sunny flag is a separate copy that ClearWeatherSunny can switch off while nRaceWeather stays
// sunny; rain, snow and storm are worked out from nRaceWeather at each call.
void SetRaceWeather(int16_t weather) {
    s.race.shared.raceData.nRaceWeather = weather;
    s.race.weatherSunny = weather == WEATHER_SUNNY;
}
int32_t GetWeatherSunny() {
    return s.race.weatherSunny;
}
void ClearWeatherSunny() {
    s.race.weatherSunny = 0;
}
// A storm counts as wet too, so this and GetWeatherStorm can both be true.
int32_t GetWeatherWet() {
    return gRace.raceData.nRaceWeather == WEATHER_RAIN || gRace.raceData.nRaceWeather == WEATHER_STORM;
}
int32_t GetWeatherSnow() {
    return gRace.raceData.nRaceWeather == WEATHER_SNOW;
}
int32_t GetWeatherStorm() {
    return gRace.raceData.nRaceWeather == WEATHER_STORM;
}

int32_t GetTrafficLightState() {
    return s.race.trafficLightState;
}
void SetTrafficLightState(int32_t state) {
    s.race.trafficLightState = static_cast<int16_t>(state);
}
int32_t GetRacePaused() {
    return s.race.racePaused;
}
void SetRacePaused(int32_t on) {
    s.race.racePaused = on;
}

// Replaces all the limits at once, so SetDetailSky and SetRaceFarDistance have to come after it to
// have an effect. A level outside 0-3 leaves the current limits alone.
void SetDetailLevel() {
    switch (gpGameInfo->nDetail) {
    case 0:
    case 1:
        s.race.detail = kLowDetail;
        break;
    case 2:
        s.race.detail = {200 << 16, 196 << 16, 784 << 16, 1, 5, 1};
        break;
    case 3:
        s.race.detail = {250 << 16, 400 << 16, 1600 << 16, 4, 5, 1};
        break;
    default:
        break;
    }
}

void SetDetailSky(int32_t on) {
    s.race.detail.bSky = on ? 1 : 0;
}

void SetRaceFarDistance(int32_t distance) {
    s.race.detail.nFarDistance = distance;
}

const RaceDetailLimits& GetRaceDetailLimits() {
    return s.race.detail;
}

// There is room for one open pack: close it before opening another, or the first buffer's address
// is lost.
void* OpenRacePack(const char* name, int32_t streamed) {
    s.race.openPackBuffer = OpenPack(name, PATH_CD, streamed);
    if (!s.race.openPackBuffer) {
        std::snprintf(s.race.packFault, sizeof s.race.packFault, "%s is missing or damaged", name);
        ReportFatal(s.race.packFault);
    }
    return s.race.openPackBuffer;
}

void* NextRacePackItem(const char* name) {
    void* item = NextPackEntry();
    if (!item) {
        std::snprintf(s.race.packFault, sizeof s.race.packFault, "%s has too few items", name);
        CloseRacePack(); // the message box must not leave the pack's file open behind it
        ReportFatal(s.race.packFault);
    }
    return item;
}

void CloseRacePack() {
    ClosePack();
    if (s.race.openPackBuffer) FreeMemory(s.race.openPackBuffer);
    // Cleared so that a second close does not free the buffer again.
    s.race.openPackBuffer = nullptr;
}

// Only notes the phase; the game sees it in ChampInfo once EnterRequestedRacePhase runs. Of
// several requests before that, the last one counts.
void RequestRacePhase(int16_t phase) {
    s.race.shared.requestedState = phase;
}
void SetRacePhaseAtOnce(int16_t phase) {
    s.race.shared.requestedState = phase;
    EnterRequestedRacePhase();
}
void EnterRequestedRacePhase() {
    gpGameInfo->ChampInfo.nState = s.race.shared.requestedState;
}
void RequestLeaveRace() {
    s.race.shared.leaveRace = 1;
}
void ClearLeaveRace() {
    s.race.shared.leaveRace = 0;
}
void RequestReloadRace() {
    s.race.shared.reloadRace = 1;
}
void ClearReloadRace() {
    s.race.shared.reloadRace = 0;
}
void SetRaceLoaded(int32_t on) {
    s.raceLoaded = on ? 1 : 0;
}
void SetRestartRequested(int32_t on) {
    s.race.shared.restartRequested = on ? 1 : 0;
}
void SetSecondUpdate(int32_t on) {
    s.race.shared.secondUpdate = on ? 1 : 0;
}
// PHASE_NONE and phases beyond the table are ignored here, while SetAllPhaseEntriesPending fills
// every slot.
void SetPhaseEntryPending(int32_t phase, int32_t on) {
    if (phase > PHASE_NONE && phase < kRacePhaseSlots) s.race.shared.entryPending[phase] = on ? 1 : 0;
}
void SetAllPhaseEntriesPending(int32_t on) {
    s.race.shared.entryPending.fill(on ? 1 : 0);
}

// Starts from the sampled clock, so timers started between two samples share the same start.
void StartPhaseTimer(int32_t n) {
    if (n >= 0 && n < kPhaseTimers) s.race.shared.phaseTimers[n] = s.race.shared.raceClock;
}

int32_t GetPhaseTimerSeconds(int32_t n) {
    if (n < 0 || n >= kPhaseTimers) return 0;
    uint32_t start = s.race.shared.phaseTimers[n];
    if (s.race.shared.raceClock <= start) return 0;
    // Whole sixteenths of a second, shifted by 12 into 16.16: 2540 ms gives 40 sixteenths, which
    // is 2.5. The check above returns 0 for a start that lies ahead of the clock, where the
    // unsigned subtraction would wrap to a huge time.
    uint32_t sixteenths = ((s.race.shared.raceClock - start) * 16u) / 1000u;
    return static_cast<int32_t>(sixteenths << 12);
}

void SampleRaceClock() {
    s.race.shared.raceClock = static_cast<uint32_t>(crt::clock());
}
void SetRaceClock(uint32_t ms) {
    s.race.shared.raceClock = ms;
}
void SetRaceStartTime(uint32_t ms) {
    s.race.shared.raceStartTime = ms;
}
// Moving the starts forward leaves the span out of the elapsed times: a timer started at 10000 and
// shifted by 3000 reads 2 seconds at clock 15000, not 5. The drivers' lap starts are not moved
// here.
void ShiftRaceStartAndPhaseTimers(uint32_t span) {
    for (uint32_t& start : s.race.shared.phaseTimers) start += span;
    s.race.shared.raceStartTime += span;
}
// Takes the time from raceClock, so the clock must be sampled first. The new phase is only
// requested here, while the data state changes to PLAY at once.
void StartRaceTiming() {
    GameInfo* info = gpGameInfo;
    s.race.shared.startPeriod = 0;
    SetRaceStartTime(gRace.raceClock);
    const int16_t round = info->ChampInfo.nRound;
    const bool raceRound = (round == RACE_1 || round == RACE_2) && info->nGameMode != TIME_TRIAL;
    int32_t players = info->nLocalPlayers;
    if (players > kLocalPlayers) players = kLocalPlayers;
    // A race's first lap runs from the start for every car, not from the grid under the lights: the
    // computer cars' first lap would count the wait for the lights.
    if (raceRound)
        for (int32_t car = 0; car < gRace.raceData.nCars && car < kDriverRows; ++car)
            gDriverRecord[car].nLapStart = gRace.raceClock;
    // Covers rounds that are not races as well, where only the local players' laps start now.
    // Launch grip is judged from the revs at this very moment, and outside a race round the old
    // value stays.
    for (int32_t p = players - 1; p >= 0; --p) {
        const int32_t car = gRace.playerCar[p];
        if (car < 0 || car >= kDriverRows) continue;
        gDriverRecord[car].nLapStart = gRace.raceClock;
        if (raceRound) {
            const CarDrivetrain& d = gCarDrivetrain[car];
            s.race.shared.launchGrip[p] = LaunchGripFor(d.nRevs, d.nRevLimit);
        }
    }
    s.race.shared.startPeriod = kRaceStartPeriod;
    RequestRacePhase(RACE_ON);
    // Arms the entry work of both phases, so that each is seen as newly entered.
    s.race.shared.entryPending[END_QUALIFY] = 1;
    s.race.shared.entryPending[RACE_ON] = 1;
    SetRaceDataState(PLAY);
}

int32_t GetHumanPlayerCount() {
    return IsLinkUp() ? LinkRoster().GetPlayerCount() : gpGameInfo->nLocalPlayers;
}

int32_t IsPlayerActive(int32_t row) {
    return IsLinkUp() ? LinkRoster().IsPlayerActiveHuman(row) : 1;
}

// Gives the lowest row that drives the car, or -1 when no human player does.
int32_t FindPlayerOfCar(int32_t car) {
    const int32_t players = GetHumanPlayerCount();
    for (int32_t row = 0; row < players && row < kPlayerCarRows; ++row)
        if (gRace.playerCar[row] == car) return row;
    return -1;
}

// The current grip starts at the set-up grip, so a reset leaves no bonus behind.
void ResetCatchUp() {
    s.race.shared.catchUp = CatchUp{};
}

// Pulls players behind the leader along with extra grip and boost that grow with the square of the
// distance. Targets are approached by one step per call, so the help builds up and fades
// gradually, and a player who takes the lead drifts back to the start grip and base boost.
void ApplyCatchUp() {
    const int32_t cars = RaceCars();
    int32_t leader = -1;
    for (int32_t i = 0; i < cars && leader < 0; ++i)
        if (gDriverRecord[i].nCurrentPos == 1) leader = i;
    if (leader < 0) return; // no reference this call
    const int32_t* reference = gCarBody[leader].vPosition;
    const int32_t players = GetHumanPlayerCount();
    for (int32_t j = 0; j < players && j < kPlayerCarRows; ++j) {
        const int32_t f = gRace.playerCar[j];
        if (!IsCar(f)) continue;
        CarDrivetrain& d = gCarDrivetrain[f];
        int32_t gripTarget = kStartGrip;
        int32_t boostTarget = gRace.catchUp.base[j];
        if (gDriverRecord[f].nCurrentPos != 1) {
            // This local s hides the file's record s until the block ends, so the record is
            // written only after it.
            int32_t s = 0;
            bool far = false;
            for (int32_t c = 0; c < 3; ++c) {
                // Subtracting as unsigned lets far-apart positions wrap instead of overflowing a
                // signed value.
                const int32_t delta = static_cast<int32_t>(static_cast<uint32_t>(reference[c]) -
                                                           static_cast<uint32_t>(gCarBody[f].vPosition[c]));
                if (delta > kCatchUpFar || delta < -kCatchUpFar) far = true;
                s = static_cast<int32_t>(static_cast<uint32_t>(s) +
                                         static_cast<uint32_t>(MulFixed(delta, delta)));
            }
            // Beyond the far limit on any axis the summed squares may have wrapped, so a fixed
            // square takes their place.
            if (far) s = kCatchUpFarSquare;
            // A squared distance of 625.0 gives 16250, about a quarter of the full help, and from
            // roughly 2521.0 the fraction is capped at one. The product needs 64 bits: 2500.0
            // times 26 already exceeds 32.
            int64_t k = int64_t{s} * 26 / 65536;
            if (k > FIXED_ONE) k = FIXED_ONE;
            gripTarget = kStartGrip + MulFixed(static_cast<int32_t>(k), kCatchUpGripGain);
            boostTarget = gRace.catchUp.base[j] + MulFixed(static_cast<int32_t>(k), kCatchUpBoostGain);
        }
        s.race.shared.catchUp.grip[j] = StepTowards(s.race.shared.catchUp.grip[j], gripTarget);
        s.race.shared.catchUp.boost[j] = StepTowards(s.race.shared.catchUp.boost[j], boostTarget);
        ApplyCarGrip(&d, gRace.catchUp.boost[j]);
        d.anGrip[4] += kCatchUpSlideBonus;
    }
}

// Puts the detail back to low and forgets the pack buffer without freeing it, so close any pack
// before this and choose the detail level after it.
void ResetRaceSharedState() {
    s.race = RaceRecord{};
}

// The race's shared state: the summary record of the race (RaceData), the player/car map, the
// session flags, the detail limits, the race's packs, the phase requests with the race clock and
// the phase timers, the roster queries, the catch-up aid, and the weather, start lights and pause
// that the race steps and the presentation reads. Every room of the race and the modules above
// read these; the header hands every value out const, and the rest of the game and the tests
// change them only through the setters and requests here. The race frame turns a requested phase
// into the current one at the start of its next frame.
#pragma once
#include <array>
#include <cstdint>

#include "game/race/state/carrecords.h"

// RaceData.nRaceWeather
enum WeatherState : int16_t {
    WEATHER_SUNNY = 1,
    WEATHER_CLOUDY = 2,
    WEATHER_RAIN = 3,
    WEATHER_SNOW = 4,
    WEATHER_STORM = 5,
};

// RaceData.nState
enum RaceDataState : int16_t {
    PLAY = 0,
    WATCH = 1,
    POINTS = 2,
};

// ChampInfo.nRound
enum RaceRound : int16_t {
    QUAL_1 = 1,
    RACE_1 = 2,
    QUAL_2 = 3,
    RACE_2 = 4,
    DRIVE = 5,
};

// ChampInfo.nState: 0 is no phase.
enum RacePhase : int16_t {
    PHASE_NONE = 0,
    CHAMP_INTRO = 1,
    TEAM_INTRO = 2,
    ROUND_INTRO = 3,
    ROLL_START = 4,
    INIT_TIMER = 5,
    RACE_ON = 6,
    END_QUALIFY = 7,
    SHOW_QUAL_RES = 8,
    TRAFFIC_LIGHTS = 9,
    END_RACE = 10,
    SHOW_RACE_RES = 11,
    SHOW_CHAMP_RES = 12,
    AFTER_RACE = 13,
    NEXT_MEETING = 14,
    ROUND_END = 15,
    STAGE_RESULTS = 16,
    STAGE_FAILED = 17,
    CHAMP_FINALE = 18,
    LEAVE_AFTER_FAIL = 19,
};
constexpr int32_t kRacePhaseSlots = 20; // indexed by phase; entry 0 stays empty
constexpr int32_t kPhaseTimers = 5;

constexpr int32_t kRaceCarRows = 16;
constexpr int32_t kRaceCarSlots = 16;
constexpr int32_t kPlayerCarRows = 8;
constexpr int32_t kLocalPlayers = 4;        // players at one machine, each in a view of their own
constexpr int32_t kRaceStartPeriod = 360;   // frames of the start period once the timing starts
constexpr int32_t kQualifyingLaps = 3;      // the timed laps of a qualifying session
constexpr int32_t kRaceViewFactor = 0xB333; // 0.7

struct RaceData {
    int16_t nState; // RaceDataState
    int16_t nRaceLaps;
    int16_t nCars; // every per-car table still has 16 rows
    int32_t bDemoRace;
    int16_t nRaceWeather; // 1 sunny, 2 cloudy, 3 rain, 4 snow, 5 storm; set by the weather choice
};

// Draw distances and car-detail limits of the detail level (16.16 distances).
struct RaceDetailLimits {
    int32_t nFarDistance;
    int32_t nNearCarDistance2;
    int32_t nFarCarDistance2;
    int32_t nHighDetailCars;
    int32_t nCarDetailLimit; // always 5
    int32_t bSky;
};

// Per human player row: the catch-up base (always 0), current boost and current grip, 16.16. The
// current grip starts at the set-up grip, so a reset leaves no bonus behind.
struct CatchUp {
    int32_t base[8]{};
    int32_t boost[8]{};
    int32_t grip[8] = {kStartGrip, kStartGrip, kStartGrip, kStartGrip,
                       kStartGrip, kStartGrip, kStartGrip, kStartGrip};
};

// What the race's rooms and the modules above read of the race; every race start resets it whole.
struct RaceShared {
    RaceData raceData{};
    int32_t startPeriod = 0;                  // frames left of the race-start period
    int32_t raceViewFactor = kRaceViewFactor; // the projection's view factor, 16.16
    int32_t resultsPaged = 0;                 // results come in two pages
    int8_t playerCar[kPlayerCarRows]{};       // the car index of each human player, or roster row
    int8_t carPlayer[kRaceCarSlots]{};        // the player row driving each car, -1 a computer
    // Session flags, 0 or 1.
    int32_t carCollisionsOn = 0;   // car-to-car contacts are resolved
    int32_t qualifyingSession = 0; // this session is a rolling-start qualifying
    int32_t raceTimingOn = 0;      // the session's timing has started
    int32_t carsReleased = 0;      // the cars have left the start hold
    // The phase wanted from the next frame on (RequestRacePhase writes it).
    int16_t requestedState = PHASE_NONE;
    // Requests of the race frame, 0 or 1.
    int32_t leaveRace = 0;        // leave to the front end at the next frame
    int32_t reloadRace = 0;       // tear down and load the next meeting without the front end
    int32_t restartRequested = 0; // restart the current session
    int32_t secondUpdate = 0;     // the update step now running is the frame's second
    // The phases' first-frame flags of their update handlers: 1 until the entry work has run.
    std::array<int32_t, kRacePhaseSlots> entryPending{};
    // Milliseconds of the runtime's clock, sampled once per update step and on focus changes.
    uint32_t raceClock = 0;
    uint32_t raceStartTime = 0;
    uint32_t phaseTimers[kPhaseTimers]{}; // start times; timer 0 restarts at every phase change
    // Per local player: the 16.16 start-launch bonus or penalty, set when the timing starts.
    int32_t launchGrip[4]{};
    CatchUp catchUp{};
};
// The race's rooms and the modules above read the race here and change it only through the calls
// below; the race frame's requests, the race clock with the phase timers and the phases' entry flags
// among it.
extern const RaceShared& gRace;

// The race's summary a field at a time (the race's load and its phases).
void SetRaceLaps(int32_t laps);
void SetRaceCars(int32_t cars);
void SetDemoRace(int32_t on);
void SetRaceDataState(int16_t state);
void SetStartPeriod(int32_t frames);
void CountDownStartPeriod(); // one frame less, down to 0
void SetResultsPaged(int32_t on);
// The player/car map; a row or car outside its table is ignored. The second pair fills a whole table.
void SetPlayerCar(int32_t row, int32_t car);
void SetCarPlayer(int32_t car, int32_t row);
void SetAllPlayerCars(int32_t car);
void SetAllCarPlayers(int32_t row);
void SetCarCollisionsOn(int32_t on);
void SetQualifyingSession(int32_t on);
void SetRaceTimingOn(int32_t on);
void SetCarsReleased(int32_t on);
// The weather's choice at load (a WeatherState); the sunny flag follows it until the race clears it
// (no sun in a time trial or split screen).
void SetRaceWeather(int16_t weather);
int32_t GetWeatherSunny();
void ClearWeatherSunny();
int32_t GetWeatherWet(); // rain or storm
int32_t GetWeatherSnow();
int32_t GetWeatherStorm();
// The start lights: 0 none, 1 gantry, 2 first lamps, 3 second lamps, 4 gone. The start phase
// moves them on; the race view takes them from 3 to 4 once they have shown long enough.
int32_t GetTrafficLightState();
void SetTrafficLightState(int32_t state);
// The race is frozen while the pause menu is open (the pause menu sets it).
int32_t GetRacePaused();
void SetRacePaused(int32_t on);

// The limits of the game's detail setting (0-3); the sky is drawn only where the device asks for it.
void SetDetailLevel();
void SetDetailSky(int32_t on);
// The far distance in force until the next detail level is set (the weather shortens it in split screen).
void SetRaceFarDistance(int32_t distance);
const RaceDetailLimits& GetRaceDetailLimits();

// The race's packs, each fatal when it cannot be read: the data buffer (the caller frees it).
void* OpenRacePack(const char* name, int32_t streamed);
// The next item of the open pack; fatal when the pack has no more.
void* NextRacePackItem(const char* name);
// Closes the pack and frees a streamed pack's buffer.
void CloseRacePack();

// This run of the race loop has loaded the race, 0 or 1: the loop's own flag, which outlives the
// race's reset.
extern const int32_t& gRaceLoaded;

// The ways the race's modules and the presentation move the race on.
void RequestRacePhase(int16_t phase);
// Requests the phase and makes it the current one at once, without the frame's change of phase (no
// trace line, phase timer 0 runs on): what closing the pause menu, a session's restart and the load
// put back.
void SetRacePhaseAtOnce(int16_t phase);
// Makes the requested phase the current one (the championship state): the frame's change of phase.
void EnterRequestedRacePhase();
void RequestLeaveRace();
void ClearLeaveRace();
void RequestReloadRace();
void ClearReloadRace();
void SetRaceLoaded(int32_t on);
void SetRestartRequested(int32_t on);
void SetSecondUpdate(int32_t on);
// A phase's entry flag (phases outside 1-19 are ignored); the second sets every phase's.
void SetPhaseEntryPending(int32_t phase, int32_t on);
void SetAllPhaseEntriesPending(int32_t on);

void StartPhaseTimer(int32_t n);
// 16.16 seconds in steps of 1/16 s since timer n started; 0 while the clock is not past the start.
int32_t GetPhaseTimerSeconds(int32_t n);
// Race clock := the millisecond clock now.
void SampleRaceClock();
void SetRaceStartTime(uint32_t ms);
// Moves the race's start time and every phase timer on by span milliseconds (a pause's length).
void ShiftRaceStartAndPhaseTimers(uint32_t span);

void SetLaunchGrip(int32_t player, int32_t grip); // a player outside 0-3 is ignored
// Starts the race clock of a session and requests RACE_ON (the INIT_TIMER update handler).
void StartRaceTiming();

// The session's human players: the roster's in a link-up race, else the local ones.
int32_t GetHumanPlayerCount();
// Whether a link-up roster row is still an active human; always 1 outside link-up play.
int32_t IsPlayerActive(int32_t row);
// The player row driving the car, or -1.
int32_t FindPlayerOfCar(int32_t car);

constexpr int32_t kCatchUpStep = 0x28F;          // most a catch-up value moves per call, about 0.01
constexpr int32_t kCatchUpFar = 0x640000;        // 100.0: beyond it a car counts as far behind
constexpr int32_t kCatchUpFarSquare = 0x9C40000; // 2500.0
constexpr int32_t kCatchUpGripGain = 0x1999;
constexpr int32_t kCatchUpBoostGain = 0x1EB8;
constexpr int32_t kCatchUpSlideBonus = 0x0CCC; // added to the front slide grip

void ResetCatchUp();
// Pulls every trailing human's grip towards a bonus that grows with the distance to the leader.
void ApplyCatchUp();

// What this module holds goes back to the state before any race: no race data, no players, the
// session flags off, no requests, the clock and timers at 0, no pack open, the first detail level,
// no weather chosen, no start lights, not paused.
// The race frame's loaded flag stays: the frame sets it before the load runs.
void ResetRaceSharedState();

// The race frame and the phase machine. While a race is on the main tick calls RunRaceFrame once a
// tick: its first call loads the race, every call applies a requested phase change, runs one update
// step and the current phase's draw handler, and the leave, reload and restart requests end in it.
// Handlers never switch the phase themselves: they request one, and it becomes current at the start
// of the next frame. The race clock is sampled at fixed points only, so a frame sees one value.
#pragma once
#include <cstdint>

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

typedef void (*RacePhaseHandler)();

extern RacePhaseHandler gRacePhaseUpdate[kRacePhaseSlots];
extern RacePhaseHandler gRacePhaseDraw[kRacePhaseSlots];

// The phase wanted from the next frame on (RequestRacePhase writes it).
extern int16_t gRequestedState;

// Race flags, 0 or 1.
extern int32_t gRaceLoaded;       // this run of the race loop has loaded the race
extern int32_t gLeaveRace;        // leave to the front end at the next frame
extern int32_t gReloadRace;       // tear down and load the next meeting without the front end
extern int32_t gRestartRequested; // restart the current session
extern int32_t gSecondUpdate;     // the update step now running is the frame's second

// Milliseconds of the runtime's clock, sampled once per update step and on focus changes.
extern uint32_t gRaceClock;
extern uint32_t gRaceStartTime;
extern uint32_t gPhaseTimers[kPhaseTimers]; // start times; timer 0 restarts at every phase change
extern int32_t gDemoViewStep;               // the demonstration's camera cycle, 0-5

// Answers 0.
int32_t RunRaceFrame();
// One update step: input, clock, pause menu, the phase's update handler, sounds.
void UpdateRaceFrame();
// Every time a race is started: the race is not loaded yet and the handler tables are filled.
void InitRacePhases();
void FillRacePhaseTables();

void StartPhaseTimer(int32_t n);
// 16.16 seconds in steps of 1/16 s since timer n started; 0 while the clock is not past the start.
int32_t GetPhaseTimerSeconds(int32_t n);
// Per-race bookkeeping after every load and at a session restart.
void ResetPhaseFlags();

// The focus callbacks of a race: 1, and the texture rebuild's answer.
int32_t OnRaceDeactivate();
int32_t OnRaceActivate();

// The ways other race modules and the presentation move the race on.
void RequestRacePhase(int16_t phase);
void RequestLeaveRace();
void RequestReloadRace();
void SetRestartRequested(int32_t on);
void SetSecondUpdate(int32_t on);
// Race clock := the millisecond clock now.
void SampleRaceClock();
void SetRaceStartTime(uint32_t ms);
// A pause outside link-up play moves the race's timers on by the paused span: the five phase timers
// and the race start time (the cars' lap and split stamps are not kept yet).
void ShiftRaceTimers(uint32_t span);
// The race loader installs the activate callback (OnRaceActivate) once the race owns the display.
void InstallRaceActivateHandler();

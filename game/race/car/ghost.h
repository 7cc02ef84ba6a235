// The best-lap ghost of time trials. Every frame of a lap records car 0's pose with the time since the
// lap began (platform counter units, paused time left out); a lap better than the best so far becomes
// the ghost, replayed from the next lap on as a car put between the two samples around the lap time.
// The best lap of each circuit is kept between sessions in a file under the installation folder's
// vxsaves folder: loaded with the race, saved when the player quits with a better lap. The file is
// outside input: ReadGhostLap checks it whole before anything of it is used.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kGhostSamples = 3600;
constexpr uint32_t kNoGhostBest = 999999; // ms: no stored lap
constexpr int32_t kGhostNameSize = 16;
constexpr int32_t kGhostSplits = 3;
constexpr size_t kGhostHeaderSize = 20;
constexpr size_t kGhostSampleSize = 28;
constexpr size_t kGhostTrailerSize = 3; // circuit, make, weather; the name follows
// The largest file that is read: a full lap and the whole name buffer.
constexpr size_t kGhostFileLimit =
    kGhostHeaderSize + kGhostSampleSize * kGhostSamples + kGhostTrailerSize + kGhostNameSize;

// 28 bytes on disk: the car's forward and up rows, each 16.16 value shifted right by 2.
struct GhostSample {
    int16_t anForward[3];
    int16_t anUp[3];
    int32_t vPosition[3];
    uint32_t nTime; // counter units since the lap began
};
static_assert(sizeof(GhostSample) == kGhostSampleSize);

// A ghost file's contents once checked.
struct GhostLapFile {
    int32_t nSamples; // 0 to kGhostSamples
    uint32_t nBestMs;
    int32_t anSplit[kGhostSplits]; // HUD references of the whole lap and split points 1, 2; hundredths
    GhostSample aSample[kGhostSamples];
    uint8_t byCircuit;
    uint8_t byMake;
    uint8_t byWeather;
    char szName[kGhostNameSize]; // terminated
};

// Checks a ghost file of size bytes and fills out. Answers null, or the fault (out is then not valid).
const char* ReadGhostLap(const void* bytes, size_t size, GhostLapFile* out);

// The stored lap's best and the HUD's split references (saved with the ghost), as the last load and
// the HUD left them: for the whole program.
struct GhostStored {
    uint32_t storedBest = kNoGhostBest; // ms, the file's best
    int32_t ghostSplits[kGhostSplits]{};
};
// A time trial's run, from its start: the ghost raced and the time spent paused. The session restart
// keeps it: the ghost raced stays the best lap so far.
struct GhostRun {
    int32_t swapped = 0;    // the first buffer holds the ghost, the second records: a better lap swaps
    int32_t ghostCount = 0; // samples in the ghost buffer
    uint32_t ghostBest = kNoGhostBest; // ms, this session's best
    int32_t ghostSlot = 2;             // the car that shows the ghost: 1 from the file, 2 from this session
    int32_t firstGhostLap = 0;
    uint32_t pauseStartCount = 0, pausedCount = 0;
};
// One lap's recording and replay, from the line; none before a run's first line.
struct GhostLap {
    int32_t recordIndex = 0; // the last recorded sample
    int32_t replayIndex = 0, replayNext = 0;
    int32_t replayOn = 0, recordOn = 0, lapStartPending = 0;
    uint32_t lapStartCount = 0;
};
// What the ghost shows the rest of the game, a record a lifetime; written only here.
struct GhostShared {
    GhostStored stored;
    GhostRun run;
    GhostLap lap;
};
extern const GhostShared& gGhost;
// The run's buffer being recorded and the ghost's, one of the two lap buffers each.
const GhostSample* GetGhostRecordBuffer();
const GhostSample* GetGhostReplayBuffer();

// The file of nTrack under the installation folder, the folder made when missing (fatal when it
// cannot be). Answers the path, or "" for a circuit without a ghost file.
const char* GetGhostLapPath();
void LoadGhostLap();
// Only when this session's best beats the stored one; a file that cannot be written is skipped
// silently and the old one kept. Answers 1 when a file was written.
int32_t SaveGhostLap();
void StartGhostLap();
// A lap of the time trial ended in lapMs.
void OnGhostLapCompleted(uint32_t lapMs);
// The timing starts at the line: recording and playing begin.
void RestartGhostLap();
// Once per frame in a time trial: records the player's lap and plays the ghost's.
void UpdateGhostLap();
void PauseGhostTimer();
void ResumeGhostTimer();
// Car 0's best lap shows the session's best.
void ShowStoredBestTime();
// The HUD keeps these as the ghost's split references; RestoreGhostSplits hands them back to it.
void SetGhostSplits(const int32_t splits[kGhostSplits]);
void RestoreGhostSplits();
const char* GetGhostDriverName();
int32_t GetGhostMake();

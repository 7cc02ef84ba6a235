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

// Module state, written only here.
extern const GhostSample* const& gpRecordBuffer;
extern const GhostSample* const& gpGhostBuffer;
extern const int32_t& gGhostCount;  // samples in the ghost buffer
extern const int32_t& gRecordIndex; // the last recorded sample
extern const int32_t &gReplayIndex, &gReplayNext;
extern const uint32_t& gGhostBest;  // ms, this session's best
extern const uint32_t& gStoredBest; // ms, the file's best
extern const int32_t &gReplayOn, &gRecordOn, &gLapStartPending, &gFirstGhostLap;
extern const int32_t& gGhostSlot; // the car that shows the ghost: 1 from the file, 2 from this session
extern const uint32_t &gLapStartCount, &gPauseStartCount, &gPausedCount;
// The HUD's three split references as it last set them; saved with the ghost.
extern const int32_t (&gGhostSplits)[kGhostSplits];
// The file's best as a load leaves it, and which car shows the ghost and whether it is replayed, as
// a start and the laps leave them.
void SetStoredGhostBest(uint32_t ms);
void SetGhostReplay(int32_t slot, int32_t on);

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

/*
 * Records car 0's pose frame by frame into one lap buffer while replaying the best lap from the
 * other, and moves that lap to and from a binary file. LoadGhostLap fills the replay buffer and
 * StartGhostLap takes up its count and best time, so loading has to come first. RestartGhostLap
 * then opens a lap, UpdateGhostLap advances it, and OnGhostLapCompleted swaps the buffers when the
 * lap was better, without copying samples. SaveGhostLap writes the replay buffer out. The state
 * they share sits in sGhost and sBuffers, which gGhost and the getters expose read-only.
 */
#include "game/race/car/ghost.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/visgrid.h"
#include "game/race/car/carmakes.h"
#include "game/race/car/hudhooks.h"
#include "game/race/car/testing.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "platform/bytes.h"
#include "platform/win32.h"

namespace {

constexpr const char* kGhostFolder = "vxsaves";
constexpr const char* kGhostNames[] = {"\\hartleig.lap", "\\calderwi.lap", "\\braxholm.lap", "\\tallow.lap",
                                       "\\wybern.lap",   "\\harshort.lap", "\\tolly.lap",    "\\ballanto.lap",
                                       "\\pellingt.lap", "\\mossgrit.lap"};
constexpr int32_t kGhostNameCount = static_cast<int32_t>(sizeof kGhostNames / sizeof kGhostNames[0]);
constexpr int32_t kPlayerNameChars = 9; // the name field of the game state holds 9 and a terminator

// The two lap buffers, swapped by a better lap; for the whole program.
struct GhostBuffers {
    GhostSample a[kGhostSamples]{};
    GhostSample b[kGhostSamples]{};
};
GhostBuffers sBuffers;
// What the others read, and the stored lap as the last load left it (for the whole program, a load
// fills it).
struct GhostState {
    GhostShared shared;
    GhostLapFile loaded{}; // the file being read; the samples go on into the ghost buffer
    // Kept apart from run.ghostCount, which a better lap overwrites; StartGhostLap copies it
    // there.
    int32_t storedCount = 0;
    int32_t ghostMake = 0;
    char ghostName[kGhostNameSize]{};
    char path[kFullPathSize]{};
    char fault[96]{};
};
GhostState sGhost;

// With swapped at 0 the recording goes to a and the ghost is in b; GetGhostReplayBuffer must stay
// the exact opposite, or a lap would record over the ghost being replayed.
GhostSample* RecordBuffer() {
    return sGhost.shared.run.swapped ? sBuffers.b : sBuffers.a;
}

// The format has to take one long long. The answer points into sGhost.fault, so the next call
// overwrites it.
const char* Fault(const char* text, long long value) {
    std::snprintf(sGhost.fault, sizeof sGhost.fault, text, value);
    return sGhost.fault;
}

// Keeps the low 32 bits of the counter. Differences stay right as long as the interval is under
// 2^32 counts, which is about 429 seconds at 10 MHz.
uint32_t CounterNow() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<uint32_t>(count.QuadPart);
}

int32_t Wrap(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

void RecordSample(int32_t index, uint32_t t) {
    // An index outside the buffer is dropped without a sign to the caller.
    if (index < 0 || index >= kGhostSamples) return;
    const CarBody& b = gCarBody[0];
    GhostSample& s = RecordBuffer()[index];
    for (int32_t k = 0; k < 3; ++k) {
        // The shift makes a 16.16 unit row fit 16 bits: 1.0 is 65536, too large for int16_t, and
        // becomes 16384. The side row is not stored, since PutGhostCar rebuilds it from these two.
        s.anForward[k] = static_cast<int16_t>(b.Matrix[k] >> 2);
        s.anUp[k] = static_cast<int16_t>(b.Matrix[4 + k] >> 2);
        s.vPosition[k] = b.vPosition[k];
    }
    s.nTime = t;
}

// The lap-time fraction between two samples in 16.16; equal or falling times give 0.
int32_t SampleFraction(const GhostSample& a, const GhostSample& b, uint32_t t) {
    // Taken in 64 bits so that a falling pair of times comes out negative instead of as a huge
    // unsigned span. With a at 1000, b at 3000 and t at 1500 the result is 500 / 2000 * 65536 =
    // 16384, a quarter of the way.
    const int64_t span = int64_t{b.nTime} - a.nTime;
    if (span <= 0) return 0;
    const double f = static_cast<double>(int64_t{t} - a.nTime) / static_cast<double>(span) * 65536.0;
    if (f <= 0.0) return 0;
    return f >= 65536.0 ? 0x10000 : static_cast<int32_t>(f);
}

// Linear blend with f from 0 to 0x10000, both ends exact: from 100 to 200 at 0x8000 gives 150. The
// product is formed in 64 bits, because a position difference times f would overflow 32.
int32_t Between(int32_t from, int32_t to, int32_t f) {
    return Wrap(int64_t{from} + ((int64_t{to} - from) * f >> 16));
}

// The ghost car put between samples a and b at lap time t; b null: at a as it is.
void PutGhostCar(const GhostSample& a, const GhostSample* b, uint32_t t) {
    // A slot outside the car table leaves the cars as they are.
    if (sGhost.shared.run.ghostSlot < 0 || sGhost.shared.run.ghostSlot >= kCarRows) return;
    CarBody& car = gCarBody[sGhost.shared.run.ghostSlot];
    const int32_t f = b ? SampleFraction(a, *b, t) : 0;
    const GhostSample& to = b ? *b : a;
    int32_t forward[3], up[3], side[3], position[3];
    for (int32_t k = 0; k < 3; ++k) {
        // The factor 4 undoes the shift of RecordSample; the two low bits lost there stay lost.
        forward[k] = Between(4 * a.anForward[k], 4 * to.anForward[k], f);
        up[k] = Between(4 * a.anUp[k], 4 * to.anUp[k], f);
        position[k] = Between(a.vPosition[k], to.vPosition[k], f);
    }
    VecCross(side, forward, up);
    VecCopy(car.vForward, forward);
    VecCopy(car.vUp, up);
    VecCopy(car.vSide, side);
    // The body keeps its pose twice, as separate vectors and as matrix rows four values apart,
    // with the position in the last row. Both are written so that they agree.
    VecCopy(&car.Matrix[0], forward);
    VecCopy(&car.Matrix[4], up);
    VecCopy(&car.Matrix[8], side);
    VecCopy(&car.Matrix[12], position);
    VecCopy(car.vPosition, position);
    SceneNode* root = car.pRootNode;
    // A car without a scene node still has its body moved; what follows concerns the drawn node.
    if (!root) return;
    const int32_t* rows[3] = {forward, up, side};
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 3; ++k)
            root->LocalMatrix[4 * r + k] = static_cast<float>(rows[r][k]) / 65536.0f;
    SetNodePosition(root, position); // marks it and its ancestors dirty, no longer inheriting
    UpdateNodeCell(root);
}

// A lap from the line: recording, and the ghost replayed when replay says so.
void BeginLap(int32_t replay) {
    // Fields not named here go back to zero, recordIndex and replayIndex among them. The clock is
    // not read yet: lapStartPending makes the next UpdateGhostLap take its own time as the lap's
    // zero.
    sGhost.shared.lap = GhostLap{.replayNext = 1, .replayOn = replay, .recordOn = 1, .lapStartPending = 1};
}

// The folder exists afterwards, or the game ends; the current directory is as it was.
void MakeGhostFolder(const char* folder) {
    char current[kFullPathSize];
    const DWORD kept = GetCurrentDirectoryA(sizeof current, current);
    // Changing into the folder is the test for its existence, which is why the current directory
    // has to be put back afterwards.
    if (SetCurrentDirectoryA(folder)) {
        // GetCurrentDirectoryA answers 0 on failure and the needed size when the buffer is too
        // small; in both cases the buffer holds no path to go back to.
        if (kept && kept < sizeof current) SetCurrentDirectoryA(current);
        return;
    }
    if (!CreateDirectoryA(folder, nullptr)) ReportFatal("Cannot create vxsaves directory");
    if (kept && kept < sizeof current) SetCurrentDirectoryA(current);
}

// The whole file when it can be opened and read, at most kGhostFileLimit bytes; -1 when not.
int64_t ReadGhostFile(const char* path, uint8_t* buffer) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    DWORD read = 0;
    // A longer file is cut at the limit. That does no harm to a valid lap, as ReadGhostLap looks
    // at nothing after the name's terminator. An empty file gives 0, not -1, and is then refused
    // for its missing header.
    const BOOL ok = ReadFile(file, buffer, static_cast<DWORD>(kGhostFileLimit), &read, nullptr);
    CloseHandle(file);
    return ok ? int64_t{read} : -1;
}

} // namespace

// Bound at compile time, so static initialisers in other files can use it whatever order they run
// in.
constinit const GhostShared& gGhost = sGhost.shared;

// Takes the fields in the order SaveGhostLap writes them; a change to one needs the same change in
// the other. The circuit is passed on unchecked, and LoadGhostLap compares it with the track.
const char* ReadGhostLap(const void* bytes, size_t size, GhostLapFile* out) {
    ByteReader r(bytes, size);
    int32_t n = 0, best = 0;
    if (!r.I32(n) || !r.I32(best)) return "Ghost lap: no header";
    // The count is bounded before it sizes anything: it limits the loop that writes into aSample.
    if (n < 0 || n > kGhostSamples) return Fault("Ghost lap: %lld samples", n);
    const size_t samples = kGhostSampleSize * static_cast<size_t>(n);
    // The last 1 is the terminator of an empty name. A file with 100 samples needs at least 20 +
    // 2800 + 3 + 1 = 2824 bytes.
    if (size < kGhostHeaderSize + samples + kGhostTrailerSize + 1)
        return Fault("Ghost lap: %lld bytes are too few for its samples", static_cast<long long>(size));
    out->nSamples = n;
    out->nBestMs = static_cast<uint32_t>(best);
    for (int32_t& split : out->anSplit) r.I32(split);
    for (int32_t i = 0; i < n; ++i) {
        GhostSample& s = out->aSample[i];
        for (int16_t& v : s.anForward) r.I16(v);
        for (int16_t& v : s.anUp) r.I16(v);
        for (int32_t& v : s.vPosition) r.I32(v);
        r.U32(s.nTime);
    }
    r.U8(out->byCircuit), r.U8(out->byMake), r.U8(out->byWeather);
    if (out->byMake >= kCarMakes) return Fault("Ghost lap: car make %lld", out->byMake);
    // The terminator must lie within both the bytes left and the 16 of szName, so a name has at
    // most 15 characters.
    const size_t room = r.left() < size_t{kGhostNameSize} ? r.left() : size_t{kGhostNameSize};
    const void* end = std::memchr(r.here(), 0, room);
    if (!end) return "Ghost lap: the driver's name is not terminated";
    std::memset(out->szName, 0, sizeof out->szName);
    // Copies the characters without their terminator; the cleared field supplies it.
    std::memcpy(out->szName, r.here(), static_cast<size_t>(static_cast<const uint8_t*>(end) - r.here()));
    return r.ok() ? nullptr : "Ghost lap: cut short";
}

// Creates the folder even when the track has no file name. No separator is put between the
// installation path and the folder name, so the path must end with its own. The answer is a shared
// buffer that the next call overwrites.
const char* GetGhostLapPath() {
    const int32_t track = gpGameInfo->nTrack;
    char folder[kFullPathSize];
    std::snprintf(folder, sizeof folder, "%s%s", GetHardDrivePath(), kGhostFolder);
    MakeGhostFolder(folder);
    if (track < 0 || track >= kGhostNameCount) {
        sGhost.path[0] = 0;
        return sGhost.path;
    }
    std::snprintf(sGhost.path, sizeof sGhost.path, "%s%s", folder, kGhostNames[track]);
    return sGhost.path;
}

void LoadGhostLap() {
    GameInfo* info = gpGameInfo;
    const char* path = GetGhostLapPath();
    uint8_t* buffer = static_cast<uint8_t*>(AllocMemory(static_cast<uint32_t>(kGhostFileLimit)));
    // A failed allocation, a track without a path and an unreadable file all end up as -1 and are
    // treated alike.
    const int64_t size = buffer && path[0] ? ReadGhostFile(path, buffer) : -1;
    // A refused file counts as none, so that the next better lap replaces it.
    const char* fault =
        size < 0 ? "missing" : ReadGhostLap(buffer, static_cast<size_t>(size), &sGhost.loaded);
    if (buffer) FreeMemory(buffer);
    if (fault) {
        // With the best back at kNoGhostBest, a session lap under 999999 ms can be saved. The
        // sample buffers, make and driver name keep what they had.
        sGhost.shared.stored.storedBest = kNoGhostBest;
        sGhost.storedCount = 0;
        info->bGhost = 0;
        return;
    }
    sGhost.storedCount = sGhost.loaded.nSamples;
    sGhost.shared.stored.storedBest = sGhost.loaded.nBestMs;
    std::memcpy(sGhost.shared.stored.ghostSplits, sGhost.loaded.anSplit,
                sizeof sGhost.shared.stored.ghostSplits);
    // Cleared before the copy because b is the replay buffer only while swapped is 0.
    sGhost.shared.run.swapped = 0;
    std::memcpy(sBuffers.b, sGhost.loaded.aSample,
                sizeof(GhostSample) * static_cast<size_t>(sGhost.storedCount));
    // A lap of another circuit switches the ghost off, but its best time remains as the one
    // SaveGhostLap has to beat. A matching lap does not switch bGhost on; that stays as it was
    // set.
    if (sGhost.loaded.byCircuit != info->nTrack) info->bGhost = 0;
    sGhost.ghostMake = sGhost.loaded.byMake;
    std::memcpy(sGhost.ghostName, sGhost.loaded.szName, sizeof sGhost.ghostName);
}

int32_t SaveGhostLap() {
    // Strictly better: a run that only equals the stored time writes nothing, and neither does one
    // with no lap at all, where both sides are 999999.
    if (!(sGhost.shared.run.ghostBest < sGhost.shared.stored.storedBest)) return 0;
    const GameInfo* info = gpGameInfo;
    const char* path = GetGhostLapPath();
    if (!path[0]) return 0;
    const int32_t count = sGhost.shared.run.ghostCount < 0               ? 0
                          : sGhost.shared.run.ghostCount > kGhostSamples ? kGhostSamples
                                                                         : sGhost.shared.run.ghostCount;
    ByteWriter w;
    w.I32(count);
    w.U32(sGhost.shared.run.ghostBest);
    for (int32_t split : sGhost.shared.stored.ghostSplits) w.I32(split);
    for (int32_t i = 0; i < count; ++i) {
        const GhostSample& s = GetGhostReplayBuffer()[i];
        for (int16_t v : s.anForward) w.I16(v);
        for (int16_t v : s.anUp) w.I16(v);
        for (int32_t v : s.vPosition) w.I32(v);
        w.U32(s.nTime);
    }
    w.U8(static_cast<uint8_t>(info->nTrack));
    w.U8(static_cast<uint8_t>(info->aCarChoice[0].nCar));
    w.U8(static_cast<uint8_t>(gRace.raceData.nRaceWeather));
    const char* name = info->aszPlayerName[0];
    // At most 9 characters and the zero below, which fits the 16 bytes ReadGhostLap allows for the
    // name.
    w.Bytes(name, strnlen(name, kPlayerNameChars));
    w.U8(0);
    return KdSaveFileQuietly(path, PATH_AS_GIVEN, w.out.data(), static_cast<uint32_t>(w.size()));
}

void StartGhostLap() {
    // Also sets swapped to 0, so the replay buffer is again b, where LoadGhostLap put the file's
    // lap. With the lap cleared, UpdateGhostLap neither records nor replays until a lap is begun.
    sGhost.shared.run = {};
    sGhost.shared.lap = {};
    SetCarCollisionsOn(0);
    if (gpGameInfo->bGhost) {
        sGhost.shared.run.ghostBest = sGhost.shared.stored.storedBest;
        sGhost.shared.run.ghostCount = sGhost.storedCount;
        // Reads run.ghostBest, so it has to come after that is set.
        ShowStoredBestTime();
        sGhost.shared.run.ghostSlot = 1;
    } else {
        sGhost.shared.run.ghostCount = kGhostSamples;
        sGhost.shared.run.ghostBest = kNoGhostBest;
        sGhost.shared.run.ghostSlot = 2;
    }
    sGhost.shared.run.firstGhostLap = 1;
}

// The session restart takes this too, not the start's set-up: the ghost raced stays the best lap so
// far, where starting over would put back buffers that a better lap has already recorded over.
void RestartGhostLap() {
    // The condition covers both tests: a file ghost or a lap count past 1 turns the replay on,
    // otherwise it stays as it was. Buffers and best time are untouched.
    BeginLap(gpGameInfo->bGhost || gDriverRecord[0].Lap > 1 ? 1 : sGhost.shared.lap.replayOn);
}

// The first call after StartGhostLap is not compared, whatever lapMs says; without a file ghost it
// also leaves the replay setting alone. Later calls replace the ghost when strictly faster. After
// a slower lap the buffers stay put and the next lap records over the slow one.
void OnGhostLapCompleted(uint32_t lapMs) {
    if (sGhost.shared.run.firstGhostLap) {
        sGhost.shared.run.firstGhostLap = 0;
        if (!gpGameInfo->bGhost) {
            BeginLap(sGhost.shared.lap.replayOn);
            return;
        }
    } else if (lapMs < sGhost.shared.run.ghostBest) {
        sGhost.shared.run.ghostBest = lapMs;
        sGhost.shared.run.ghostSlot = 2;
        sGhost.shared.run.swapped = !sGhost.shared.run.swapped;
        // The last recorded sample stays out, as it always has in the files.
        sGhost.shared.run.ghostCount = sGhost.shared.lap.recordIndex;
    }
    BeginLap(1);
}

void UpdateGhostLap() {
    // Taking off the paused counts makes the lap clock go on from where it stood at the pause.
    const uint32_t now = CounterNow() - sGhost.shared.run.pausedCount;
    // A replay needs two samples to stand between.
    if (sGhost.shared.lap.replayIndex >= sGhost.shared.run.ghostCount - 1) sGhost.shared.lap.replayOn = 0;
    // The first frame of a lap only sets time zero and sample 0; elapsed time is measured from the
    // next frame on.
    if (sGhost.shared.lap.lapStartPending) {
        sGhost.shared.lap.lapStartPending = 0;
        sGhost.shared.lap.lapStartCount = now;
        if (sGhost.shared.lap.replayOn) PutGhostCar(GetGhostReplayBuffer()[0], nullptr, 0);
        if (sGhost.shared.lap.recordOn) RecordSample(0, 0);
        return;
    }
    // Counter differences are plain modulo 2^32: a count that wraps within a lap stays exact.
    const uint32_t t = now - sGhost.shared.lap.lapStartCount;
    if (sGhost.shared.lap.replayOn) {
        // Moves on to the first sample not older than t, skipping several after a slow frame. With
        // samples at 0, 10, 20, 30 and more, t = 25 stops at replayNext 3, and the car is put
        // halfway between samples 2 and 3. replayOn is tested first so that the end of the ghost
        // stops the search; the car then stays where it was last put.
        while (sGhost.shared.lap.replayOn && GetGhostReplayBuffer()[sGhost.shared.lap.replayNext].nTime < t) {
            ++sGhost.shared.lap.replayNext;
            if (sGhost.shared.lap.replayNext >= sGhost.shared.run.ghostCount - 1)
                sGhost.shared.lap.replayOn = 0;
        }
        sGhost.shared.lap.replayIndex = sGhost.shared.lap.replayNext - 1;
        if (sGhost.shared.lap.replayOn)
            PutGhostCar(GetGhostReplayBuffer()[sGhost.shared.lap.replayIndex],
                        &GetGhostReplayBuffer()[sGhost.shared.lap.replayNext], t);
    }
    if (sGhost.shared.lap.recordOn) {
        // One sample per call. Index 3599 is the last; a longer lap keeps its first 3600 samples
        // and records no more.
        if (sGhost.shared.lap.recordIndex + 1 < kGhostSamples) {
            ++sGhost.shared.lap.recordIndex;
            RecordSample(sGhost.shared.lap.recordIndex, t);
        }
        if (sGhost.shared.lap.recordIndex + 1 >= kGhostSamples) sGhost.shared.lap.recordOn = 0;
    }
}

// Must be paired with ResumeGhostTimer. Until that runs, the clock of UpdateGhostLap still
// advances, and a second pause in between would move the starting point.
void PauseGhostTimer() {
    sGhost.shared.run.pauseStartCount = CounterNow();
}

void ResumeGhostTimer() {
    // Adds up over several pauses: one from count 1000 to 1600 adds 600.
    sGhost.shared.run.pausedCount += CounterNow() - sGhost.shared.run.pauseStartCount;
}

// Shows run.ghostBest, split into minutes, seconds and hundredths: 83456 ms becomes 1, 23 and 45,
// the last digit cut and not rounded.
void ShowStoredBestTime() {
    DriverRecord& r = gDriverRecord[0];
    r.nBestLapTime = sGhost.shared.run.ghostBest;
    r.anBestLap[0] = static_cast<int16_t>(sGhost.shared.run.ghostBest / 1000 / 60);
    r.anBestLap[1] = static_cast<int16_t>(sGhost.shared.run.ghostBest / 1000 % 60);
    r.anBestLap[2] = static_cast<int16_t>(sGhost.shared.run.ghostBest % 1000 / 10);
}

// Copies three values. SaveGhostLap writes them to the file with the lap.
void SetGhostSplits(const int32_t splits[kGhostSplits]) {
    std::memcpy(sGhost.shared.stored.ghostSplits, splits, sizeof sGhost.shared.stored.ghostSplits);
}

void RestoreGhostSplits() {
    HudService().RestoreGhostSplits();
}

const GhostSample* GetGhostRecordBuffer() {
    return RecordBuffer();
}

// The answer changes with a swap, so a pointer must not be kept across OnGhostLapCompleted,
// StartGhostLap or LoadGhostLap.
const GhostSample* GetGhostReplayBuffer() {
    return sGhost.shared.run.swapped ? sBuffers.a : sBuffers.b;
}

// The name from the last file that was accepted; a refused load leaves it unchanged.
const char* GetGhostDriverName() {
    return sGhost.ghostName;
}

int32_t GetGhostMake() {
    return sGhost.ghostMake;
}

// Moves the time SaveGhostLap has to beat, and the best a run with a file ghost starts from; the
// samples are not touched.
void SetStoredGhostBest(uint32_t ms) {
    sGhost.shared.stored.storedBest = ms;
}

// Leaves the replay position alone. UpdateGhostLap turns the replay off again if the ghost is
// already at its end.
void SetGhostReplay(int32_t slot, int32_t on) {
    sGhost.shared.run.ghostSlot = slot;
    sGhost.shared.lap.replayOn = on;
}

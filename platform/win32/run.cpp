#include "platform/win32/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <poll.h>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/core.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/runlimits.h"
#include "platform/win32/testing.h"

namespace {

// Counts keys and joystick events together, from the script and the live input. Events already
// taken still count, since they stay in their tables.
constexpr size_t kMaxScriptEvents = 65536;
constexpr size_t kMaxLineLength = 256;
// Turns clock time into frame numbers before the first presented frame: 1.5 seconds is frame 45.
constexpr uint64_t kScriptFramesPerSecond = 30;

struct KeyEvent {
    uint32_t frame;
    int32_t virtualKey;
    int32_t down;
};

// Most fields have no initializer and start at zero only because gRun has static storage. A new
// field that needs another start value must set it here and in PlatformTestResetRun.
struct Run {
    int loaded;
    int hasSeconds;
    uint64_t secondsCounts;
    int hasFrames;
    uint32_t frameLimit;
    int held; // PLATFORM_HOLD: the run lasts until standard input ends
    int inputEnded;
    int readySaid;
    uint32_t framesPresented;
    std::vector<KeyEvent> keys;
    // Entries before this index have been taken; those from it on stay sorted by frame. Later
    // insertions must therefore go at or after it.
    size_t nextKey;
    std::vector<PlatformJoystickEvent> joysticks;
    size_t nextJoystick;
    int rejectedLines;
    int live = -1; // PLATFORM_INPUT_LIVE: a FIFO of "+N" lines, read without waiting
    // The start of a line whose newline has not come yet, kept between calls because a read may
    // end in the middle of a line.
    std::string liveLine;
    int liveLines;
    void (*frameHook)(uint32_t frame);
    uint32_t hookedFrame;
};
Run gRun;

void Trace(const char* what, int line) {
    char text[128];
    std::snprintf(text, sizeof text, "input script: line %d %s\n", line, what);
    OutputDebugStringA(text);
}

// The whole word must be a number within the range, and out is untouched on failure. On overflow
// strtoll answers its extreme value, which lies outside the ranges used here.
int ParseNumber(const char* word, long long low, long long high, long long* out) {
    if (!word || !*word) return 0;
    char* end = nullptr;
    long long v = std::strtoll(word, &end, 10);
    if (!end || *end || v < low || v > high) return 0;
    *out = v;
    return 1;
}

int ParseUpDown(const char* word, int32_t* down) {
    if (!word) return 0;
    if (strcasecmp(word, "DOWN") == 0)
        *down = 1;
    else if (strcasecmp(word, "UP") == 0)
        *down = 0;
    else
        return 0;
    return 1;
}

// One line of the script into the run's tables; 0 when it does not read. A live line's first word is
// "+N", N frames after liveBase.
int ParseLine(char* line, Run& run, int64_t liveBase = -1) {
    char* words[8] = {};
    int count = 0;
    char* save = nullptr;
    // strtok_r cuts the line in place, so the words point into the caller's buffer and the buffer
    // must be writable.
    for (char* w = strtok_r(line, " \t\r\n", &save); w; w = strtok_r(nullptr, " \t\r\n", &save)) {
        if (count == 8) return 0;
        words[count++] = w;
    }
    long long frame = 0;
    if (count < 2) return 0;
    if (liveBase >= 0) {
        // The upper bound shrinks by liveBase so that the sum still fits 32 bits. With liveBase
        // 100, "+5" becomes frame 105.
        if (words[0][0] != '+' || !ParseNumber(words[0] + 1, 0, 0xFFFFFFFFll - liveBase, &frame)) return 0;
        frame += liveBase;
    } else if (!ParseNumber(words[0], 0, 0xFFFFFFFFll, &frame)) {
        return 0;
    }
    if (strcasecmp(words[1], "key") == 0) {
        KeyEvent k{uint32_t(frame), 0, 0};
        if (count != 4 || !ParseUpDown(words[2], &k.down)) return 0;
        k.virtualKey = KeyboardCodeOfName(words[3]);
        if (k.virtualKey <= 0) return 0;
        // An event is added only once its whole line has been read, so a rejected line leaves both
        // tables as they were. TakeLiveLine relies on this.
        run.keys.push_back(k);
        return 1;
    }
    if (strcasecmp(words[1], "joy") == 0 && count >= 4) {
        PlatformJoystickEvent j{};
        long long n = 0, a = 0, b = 0;
        j.frame = uint32_t(frame);
        // The range 0 to 15 also keeps the shift by the joystick number in
        // PlatformScriptedJoysticks within its 32-bit mask.
        if (!ParseNumber(words[2], 0, 15, &n)) return 0;
        j.joystick = int32_t(n);
        if (strcasecmp(words[3], "axis") == 0 && count == 6 &&
            ParseNumber(words[4], -2147483648ll, 2147483647ll, &a) &&
            ParseNumber(words[5], -2147483648ll, 2147483647ll, &b)) {
            j.x = int32_t(a);
            j.y = int32_t(b);
        } else if (strcasecmp(words[3], "button") == 0 && count == 6 && ParseNumber(words[4], 0, 31, &a) &&
                   ParseUpDown(words[5], &j.down)) {
            j.isButton = 1;
            j.button = int32_t(a);
        } else {
            return 0;
        }
        run.joysticks.push_back(j);
        return 1;
    }
    return 0;
}

void LoadScript(Run& run, const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f) {
        OutputDebugStringA("input script: cannot be opened\n");
        return;
    }
    char line[kMaxLineLength + 2];
    int number = 0;
    while (std::fgets(line, sizeof line, f)) {
        number++;
        size_t n = std::strlen(line);
        // The buffer takes 257 characters and the terminator. A line of 256 characters plus its
        // newline passes; a full buffer without a newline means a longer line.
        if (n == sizeof line - 1 && line[n - 1] != '\n') {
            // Too long to be an event: skip the rest of it.
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
            run.rejectedLines++;
            Trace("is too long", number);
            continue;
        }
        const char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        if (*p == '#' || *p == '\n' || *p == '\r' || !*p) continue;
        if (run.keys.size() + run.joysticks.size() >= kMaxScriptEvents) {
            run.rejectedLines++;
            Trace("is past the script's limit", number);
            continue;
        }
        if (!ParseLine(line, run)) {
            run.rejectedLines++;
            Trace("does not read", number);
        }
    }
    std::fclose(f);
    auto byFrame = [](const auto& a, const auto& b) { return a.frame < b.frame; };
    // The sort must be stable: a DOWN and an UP written for the same frame have to arrive in the
    // order of the script.
    std::stable_sort(run.keys.begin(), run.keys.end(), byFrame);
    std::stable_sort(run.joysticks.begin(), run.joysticks.end(), byFrame);
}

// A positive decimal number of seconds ("10", "2.5") in counts; 0 when it does not read.
int ParseSeconds(const char* text, uint64_t* counts) {
    char* end = nullptr;
    double s = std::strtod(text, &end);
    // Written as !(s >= 0) so that NaN, which fails every comparison, is refused too; the upper
    // bound refuses infinity.
    if (!end || end == text || *end || !(s >= 0) || s > 1e9) return 0;
    *counts = static_cast<uint64_t>(s * double(kPlatformCounterFrequency));
    return 1;
}

Run& TheRun() {
    if (gRun.loaded) return gRun;
    // Set before the loading, so a call that came back here meanwhile would get the state as it
    // stands instead of loading again.
    gRun.loaded = 1;
    if (const char* s = std::getenv("PLATFORM_SECONDS"); s && *s) {
        gRun.hasSeconds = ParseSeconds(s, &gRun.secondsCounts);
        if (!gRun.hasSeconds) OutputDebugStringA("PLATFORM_SECONDS does not read as seconds\n");
    }
    if (const char* s = std::getenv("PLATFORM_FRAMES"); s && *s) {
        long long n = 0;
        gRun.hasFrames = ParseNumber(s, 0, 0xFFFFFFFFll, &n);
        gRun.frameLimit = uint32_t(n);
        if (!gRun.hasFrames) OutputDebugStringA("PLATFORM_FRAMES does not read as a frame count\n");
    }
    if (const char* s = std::getenv("PLATFORM_INPUT"); s && *s) LoadScript(gRun, s);
    if (const char* s = std::getenv("PLATFORM_INPUT_LIVE"); s && *s) {
        // O_NONBLOCK lets a FIFO open before it has a writer, and makes later reads return at once
        // instead of stalling the caller.
        gRun.live = open(s, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (gRun.live < 0) OutputDebugStringA("live input: cannot be opened\n");
    }
    if (const char* s = std::getenv("PLATFORM_HOLD"); s && *s) {
        gRun.held = std::strcmp(s, "1") == 0;
        if (!gRun.held) OutputDebugStringA("PLATFORM_HOLD reads only as 1\n");
    }
    return gRun;
}

// Without waiting: 1 once standard input has ended (its writer closed it, or it cannot be read).
// Whatever arrives before the end is read and dropped.
int StandardInputEnded(Run& run) {
    while (!run.inputEnded) {
        pollfd p{0, POLLIN, 0};
        int ready = poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) break;
        char drop[64];
        // A failed poll or an invalid descriptor counts as the end, as does a read of zero bytes.
        // inputEnded then stays set until the reset.
        ssize_t n = ready < 0 || (p.revents & POLLNVAL) ? 0 : read(0, drop, sizeof drop);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) run.inputEnded = 1;
    }
    return run.inputEnded;
}

uint64_t InputFrameNow(const Run& run) {
    // The count changes its meaning at the first presented frame and may drop: after two seconds
    // without a frame it is 60, then 1. An event for frame 61 then waits for the 61st presented
    // frame.
    if (run.framesPresented > 0) return run.framesPresented;
    return PlatformClockPeek() * kScriptFramesPerSecond / kPlatformCounterFrequency;
}

// Takes one arrived live line into the tables, after the events still to come of its frame.
void TakeLiveLine(Run& run, std::string& text) {
    // Counted before the checks, so the line numbers in the trace include blank lines and
    // comments.
    run.liveLines++;
    const size_t keys = run.keys.size(), joysticks = run.joysticks.size();
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '#' || !*p || *p == '\r') return;
    if (text.size() > kMaxLineLength) {
        run.rejectedLines++;
        Trace("of the live input is too long", run.liveLines);
        return;
    }
    if (keys + joysticks >= kMaxScriptEvents) {
        run.rejectedLines++;
        Trace("of the live input is past the script's limit", run.liveLines);
        return;
    }
    if (!ParseLine(text.data(), run, int64_t(InputFrameNow(run)))) {
        run.rejectedLines++;
        Trace("of the live input does not read", run.liveLines);
        return;
    }
    // ParseLine appended the event at the end; this moves it to its place behind those of the same
    // frame. With 5, 8, 12 still to come, a new 8 goes before the 12. The search begins at the
    // cursor, so the event never lands among those already taken.
    auto place = [](auto& events, size_t next) {
        auto e = events.back();
        events.pop_back();
        auto at = std::upper_bound(events.begin() + ptrdiff_t(next), events.end(), e,
                                   [](const auto& a, const auto& b) { return a.frame < b.frame; });
        events.insert(at, e);
    };
    if (run.keys.size() > keys) place(run.keys, run.nextKey);
    if (run.joysticks.size() > joysticks) place(run.joysticks, run.nextJoystick);
}

// Reads what the live input holds now, whole lines into the tables. A writer that closes the FIFO
// ends nothing: the next one may open it again.
void ReadLiveInput(Run& run) {
    if (run.live < 0) return;
    char chunk[512];
    // At most 64 reads of 512 bytes in one call, so a writer that never pauses cannot hold the
    // program here.
    for (int i = 0; i < 64; i++) {
        ssize_t n = read(run.live, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t k = 0; k < n; k++) {
            if (chunk[k] != '\n') {
                // An overlong line is kept only as far as to know it is too long.
                if (run.liveLine.size() <= kMaxLineLength) run.liveLine += chunk[k];
                continue;
            }
            TakeLiveLine(run, run.liveLine);
            run.liveLine.clear();
        }
    }
}

} // namespace

void PlatformFramePresented() {
    TheRun().framesPresented++;
}
uint32_t PlatformFramesPresented() {
    return TheRun().framesPresented;
}

int PlatformTakeJoystickEvent(PlatformJoystickEvent* event) {
    Run& run = TheRun();
    ReadLiveInput(run);
    if (!event || run.nextJoystick >= run.joysticks.size()) return 0;
    if (run.joysticks[run.nextJoystick].frame > InputFrameNow(run)) return 0;
    *event = run.joysticks[run.nextJoystick++];
    return 1;
}

uint32_t PlatformScriptedJoysticks() {
    uint32_t mask = 0;
    // Covers the whole table, events already taken included. Joysticks 0 and 2 give the mask 5.
    for (const PlatformJoystickEvent& j : TheRun().joysticks) mask |= 1u << j.joystick;
    return mask;
}

int PlatformRunLimitReached() {
    Run& run = TheRun();
    if (run.hasFrames && run.framesPresented >= run.frameLimit) return 1;
    if (run.hasSeconds && PlatformClockPeek() >= run.secondsCounts) return 1;
    // Asked only for a held run, since the check swallows whatever waits on standard input.
    if (run.held && StandardInputEnded(run)) return 1;
    return 0;
}

void PlatformRunWindowLocked() {
    Run& run = TheRun();
    if (!run.held || run.readySaid) return;
    // Set before the write, so a failed write is reported once and not tried again.
    run.readySaid = 1;
    static const char kReady[] = "ready\n";
    if (write(1, kReady, sizeof kReady - 1) != ssize_t(sizeof kReady - 1))
        OutputDebugStringA("PLATFORM_HOLD: ready cannot be said\n");
}

int PlatformTakeScriptedKey(int* virtualKey, int* down) {
    Run& run = TheRun();
    ReadLiveInput(run);
    // Runs before the cursor is looked at, so a key the hook adds can be returned by this same
    // call. hookedFrame is stored first, which keeps a hook that calls back here from being called
    // again for the same frame.
    if (run.frameHook && run.framesPresented > 0 && run.framesPresented != run.hookedFrame) {
        run.hookedFrame = run.framesPresented;
        run.frameHook(run.framesPresented);
    }
    if (run.nextKey >= run.keys.size()) return 0;
    // Taken only after the hook has run, because an insertion may move the vector's storage and
    // leave an earlier reference dangling.
    const KeyEvent& k = run.keys[run.nextKey];
    if (k.frame > InputFrameNow(run)) return 0;
    *virtualKey = k.virtualKey;
    *down = k.down;
    run.nextKey++;
    return 1;
}

int PlatformNextRunDeadline(uint64_t* counts) {
    Run& run = TheRun();
    int found = 0;
    uint64_t best = 0;
    uint64_t now = PlatformClockPeek();
    auto consider = [&](uint64_t t) {
        if (t <= now) return; // already due: nothing to wait for
        if (!found || t < best) best = t;
        found = 1;
    };
    // Only limits with a clock reading can be considered. The frame limit and the end of standard
    // input have none, so a caller that sleeps until this deadline must watch them otherwise.
    if (run.hasSeconds) consider(run.secondsCounts);
    // Scripted frames have a time only until the display presents frames.
    if (run.framesPresented == 0) {
        auto frameTime = [](uint64_t frame) {
            // Rounds up, so that InputFrameNow has reached the frame at that reading. At 1000
            // counts a second frame 1 falls at 34, since 33 * 30 / 1000 is still 0.
            return (frame * kPlatformCounterFrequency + kScriptFramesPerSecond - 1) / kScriptFramesPerSecond;
        };
        if (run.nextKey < run.keys.size()) consider(frameTime(run.keys[run.nextKey].frame));
        if (run.nextJoystick < run.joysticks.size())
            consider(frameTime(run.joysticks[run.nextJoystick].frame));
    }
    if (found) *counts = best;
    return found;
}

void PlatformTestResetRun() {
    gRun.keys.clear();
    gRun.joysticks.clear();
    gRun.keys.shrink_to_fit();
    gRun.joysticks.shrink_to_fit();
    // Makes the next TheRun read the environment again.
    gRun.loaded = 0;
    gRun.hasSeconds = gRun.hasFrames = 0;
    gRun.secondsCounts = 0;
    gRun.frameLimit = 0;
    gRun.held = gRun.inputEnded = gRun.readySaid = 0;
    gRun.framesPresented = 0;
    gRun.nextKey = gRun.nextJoystick = 0;
    gRun.rejectedLines = 0;
    // Closed before the field is overwritten, or the descriptor would leak with each reset.
    if (gRun.live >= 0) close(gRun.live);
    gRun.live = -1;
    gRun.liveLine.clear();
    gRun.liveLines = 0;
    gRun.frameHook = nullptr;
    gRun.hookedFrame = 0;
}

void PlatformTestScriptCounts(int* keys, int* joysticks, int* rejected) {
    Run& run = TheRun();
    if (keys) *keys = int(run.keys.size());
    if (joysticks) *joysticks = int(run.joysticks.size());
    if (rejected) *rejected = run.rejectedLines;
}

void PlatformTestSetFrameInputHook(void (*hook)(uint32_t frame)) {
    Run& run = TheRun();
    run.frameHook = hook;
    // Treats the current frame as already hooked, so the first call comes with the next presented
    // frame.
    run.hookedFrame = run.framesPresented;
}

void PlatformTestAddScriptedKey(int virtualKey, int down) {
    Run& run = TheRun();
    // After every event due by now, as a script naming this frame would have it.
    const uint64_t now = InputFrameNow(run);
    // Starts at the cursor and stops at the first event later than now, which keeps the rest of
    // the table sorted.
    auto at = std::find_if(run.keys.begin() + ptrdiff_t(run.nextKey), run.keys.end(),
                           [&](const KeyEvent& k) { return k.frame > now; });
    run.keys.insert(at, KeyEvent{uint32_t(now), int32_t(virtualKey), down ? 1 : 0});
}

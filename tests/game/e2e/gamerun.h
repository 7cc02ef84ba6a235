// The real program run as a child process for the end-to-end tests: a private sandbox with the sample
// disc, the run with its exit code, standard error and trace, and the shots it writes.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <zlib.h>

#include "tests/fixtures/child_process.h"
#include "tools/makedisc/disc.h"

namespace e2e {

namespace fs = std::filesystem;

struct GameRun {
    int exitCode;
    std::string err;
    std::string log;
};

// A private folder per test: state, run-time folder, disc and logs.
struct Sandbox {
    fs::path root;
    // The folder is the running case's name, or the one given (work done outside any case).
    explicit Sandbox(std::string name = {}) {
        if (name.empty()) {
            const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
            name = std::string(info->test_suite_name()) + "." + info->name();
        }
        // BREVANOX_E2E_DIR keeps a run's folders apart from another's of the same case.
        const char* under = std::getenv("BREVANOX_E2E_DIR");
        root = (under && *under ? fs::path(under) : fs::path(BREVANOX_BUILD_DIR) / "e2e") / name;
        fs::remove_all(root);
        fs::create_directories(root / "state");
        fs::create_directories(root / "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        EXPECT_EQ(MakeDisc((root / "disc").string()), 1);
    }
    std::string Install() const { return (root / "disc" / "install").string() + "/"; }
    std::string Cd() const { return (root / "disc" / "cd").string() + "/"; }
};

// The FNV-1a checksum of a shot's pixels.
inline uint32_t ShotChecksum(const std::vector<uint8_t>& rgb) {
    uint32_t h = 2166136261u;
    for (uint8_t b : rgb) h = (h ^ b) * 16777619u;
    return h;
}

// The shot PLATFORM_SHOTS keeps of a frame.
inline fs::path ShotPath(const fs::path& shots, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", frame);
    return shots / name;
}

inline int32_t Int32At(const std::string& s, size_t at) {
    return int32_t(uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
                   uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24);
}

// One key press of a script: down at the frame, up two frames later.
struct Press {
    int frame;
    const char* key;
};

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Child {
    pid_t pid = -1;
    fs::path errPath, logPath;
    int hold = -1; // a held run's standard input, written by nobody: closing it ends the run
};

// Standard input and output are /dev/null unless the caller hands descriptors for them. A wrapper (a
// command and its words, looked up in PATH) runs the program in its stead, as `ip netns exec NS` does.
inline Child Start(const Sandbox& box, const std::string& name, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv, int input = -1, int output = -1,
                   const std::string& programName = "brevanox",
                   const std::vector<std::string>& wrapper = {}) {
    Child child;
    child.errPath = box.root / (name + ".err");
    child.logPath = box.root / (name + ".log");
    std::vector<std::string> env = {
        "PLATFORM_VIDEO=null",
        "PLATFORM_AUDIO=null",
        "PLATFORM_CLOCK=virtual",
        "PLATFORM_MSGBOX=ok",
        "XDG_STATE_HOME=" + (box.root / "state").string(),
        "XDG_RUNTIME_DIR=" + (box.root / "runtime").string(),
        "PLATFORM_LOG=" + child.logPath.string(),
        "ASAN_OPTIONS=detect_leaks=1",
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1",
    };
    if (const char* threads = std::getenv("PLATFORM_THREADS"))
        env.push_back(std::string("PLATFORM_THREADS=") + threads);
    for (const std::string& e : extraEnv) {
        std::string key = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& have) { return have.rfind(key, 0) == 0; });
        env.push_back(e);
    }
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    ::child::Spawn s;
    for (const std::string& w : wrapper) s.argv.push_back(w);
    s.argv.push_back(std::string(BREVANOX_BUILD_DIR) + "/bin/" + programName);
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.env = env;
    s.in = input;
    s.out = output;
    s.errPath = child.errPath.string();
    s.search = !wrapper.empty();
    child.pid = ::child::Start(s);
    EXPECT_GT(child.pid, 0) << s.argv[0];
    return child;
}

// Starts the program held open (PLATFORM_HOLD) and waits for its "ready": its window then holds the
// single-instance lock. pid stays -1 when it never says so.
inline Child StartHeld(const Sandbox& box, const std::string& name, const std::vector<std::string>& args,
                       std::vector<std::string> extraEnv) {
    int toChild[2], fromChild[2];
    if (!::child::Pipe(toChild)) return Child{};
    if (!::child::Pipe(fromChild)) {
        close(toChild[0]), close(toChild[1]);
        return Child{};
    }
    extraEnv.push_back("PLATFORM_HOLD=1");
    Child child = Start(box, name, args, extraEnv, toChild[0], fromChild[1]);
    close(toChild[0]);
    close(fromChild[1]);
    child.hold = toChild[1];
    char ready[6] = {};
    size_t got = 0;
    for (ssize_t n; got < sizeof ready && (n = read(fromChild[0], ready + got, sizeof ready - got)) > 0;)
        got += size_t(n);
    close(fromChild[0]);
    if (got != sizeof ready || std::string(ready, sizeof ready) != "ready\n") {
        close(child.hold);
        child.hold = -1;
        ::child::Wait(child.pid);
        child.pid = -1;
    }
    return child;
}

inline GameRun Finish(Child child) {
    if (child.hold >= 0) close(child.hold);
    GameRun run{::child::Wait(child.pid), "", ""};
    run.err = ReadAll(child.errPath);
    run.log = ReadAll(child.logPath);
    return run;
}

// What a run that had to be killed was doing: the last lines of its trace that are not sound or key
// noise, and where its main thread stood (when gdb is there to ask).
inline std::string HangReport(const Child& child) {
    std::string report = "\nits trace ended:\n";
    std::vector<std::string> tail;
    std::istringstream in(ReadAll(child.logPath));
    auto noise = [](const std::string& line) {
        for (const char* n : {"sound: ", "WM_KEYUP", "WM_SYSKEYUP", "Clean-up level", "NUMLOCK"})
            if (line.rfind(n, 0) == 0) return true;
        return line.rfind("dplay ", 0) == 0 && line.find(": Send ") != std::string::npos;
    };
    for (std::string line; std::getline(in, line);)
        if (!noise(line)) tail.push_back(line);
    for (size_t i = tail.size() > 24 ? tail.size() - 24 : 0; i < tail.size(); i++)
        report += "  " + tail[i] + "\n";
    const fs::path stack = child.logPath.string() + ".stack";
    const std::string ask = "timeout 20 gdb -p " + std::to_string(child.pid) +
                            " -batch -nx -ex 'thread 1' -ex 'bt 16' >" + stack.string() + " 2>/dev/null";
    if (std::system(("command -v gdb >/dev/null && " + ask).c_str()) == 0) {
        report += "its main thread:\n";
        std::istringstream frames(ReadAll(stack));
        std::string last;
        for (std::string line; std::getline(frames, line);)
            if (line.rfind('#', 0) == 0 && line != last) report += "  " + (last = line).substr(0, 160) + "\n";
    }
    return report;
}

// Finish for a run that may hang: killed once timeoutMs have passed (on a machine not overloaded).
inline GameRun FinishWithin(Child child, int timeoutMs) {
    timeoutMs = ::child::Budget(timeoutMs);
    if (child.hold >= 0) close(child.hold);
    child.hold = -1;
    GameRun run{::child::Wait(child.pid, timeoutMs), "", ""};
    if (run.exitCode < 0 && ::child::Running(child.pid)) {
        ADD_FAILURE() << child.logPath << ": killed after " << timeoutMs << " ms" << HangReport(child);
        run.exitCode = ::child::Kill(child.pid);
    }
    run.err = ReadAll(child.errPath);
    run.log = ReadAll(child.logPath);
    return run;
}

inline GameRun RunGame(const Sandbox& box, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {}) {
    return Finish(Start(box, "game", args, env));
}

// The race runner on the sandbox's disc, started and finished apart so that two can run at once;
// its standard output (the results) comes back in out.
struct RaceRun : GameRun {
    std::string out;
};
// disc names another disc folder than the sandbox's own.
inline Child StartRacerun(const Sandbox& box, const std::string& name,
                          const std::vector<std::string>& options, const std::vector<std::string>& env = {},
                          const fs::path& disc = {}) {
    const fs::path outPath = box.root / (name + ".out");
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> args = {box.Install(), box.Cd(), "4"};
    if (!disc.empty()) args = {(disc / "install").string() + "/", (disc / "cd").string() + "/", "4"};
    args.insert(args.end(), options.begin(), options.end());
    Child child = Start(box, name, args, env, -1, out, "racerun");
    if (out >= 0) close(out);
    return child;
}
inline RaceRun FinishRacerun(Child child) {
    fs::path outPath = child.errPath;
    outPath.replace_extension(".out");
    RaceRun run;
    static_cast<GameRun&>(run) = Finish(child);
    run.out = ReadAll(outPath);
    return run;
}

inline uint32_t BigEndian32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
           uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}

// The RGB rows of an 8-bit truecolour PNG without interlacing, as the platform writes its shots.
inline bool DecodeShot(const std::string& png, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgb) {
    if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    std::string idat;
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t len = BigEndian32(png, at);
        if (at + 12 + len > png.size()) return false;
        std::string type = png.substr(at + 4, 4);
        if (type == "IHDR") {
            width = BigEndian32(png, at + 8);
            height = BigEndian32(png, at + 12);
            if (png[at + 16] != 8 || png[at + 17] != 2) return false;
        } else if (type == "IDAT") {
            idat += png.substr(at + 8, len);
        }
        at += 12 + len;
    }
    std::vector<uint8_t> raw(size_t(width * 3 + 1) * height);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK)
        return false;
    rgb.clear();
    for (uint32_t y = 0; y < height; y++) {
        if (raw[y * (width * 3 + 1)] != 0) return false; // the shots use no row filters
        auto row = raw.begin() + y * (width * 3 + 1) + 1;
        rgb.insert(rgb.end(), row, row + width * 3);
    }
    return true;
}

// A shot of a run, decoded.
struct Shot {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

inline Shot ReadShot(const fs::path& path) {
    Shot s;
    EXPECT_TRUE(DecodeShot(ReadAll(path), s.width, s.height, s.rgb)) << path;
    return s;
}

// The "screen N" lines of a run's log, in order.
inline std::vector<std::string> ScreenPath(const std::string& log) {
    std::vector<std::string> path;
    for (size_t at = log.find("screen "); at != std::string::npos; at = log.find("screen ", at + 1))
        path.push_back(log.substr(at, log.find('\n', at) - at));
    return path;
}

// A shot to keep for looking at, copied into the build folder's shots/.
inline void Keep(const fs::path& shot, const std::string& name) {
    const fs::path folder = fs::path(BREVANOX_BUILD_DIR) / "shots";
    fs::create_directories(folder);
    fs::copy_file(shot, folder / (name + ".png"), fs::copy_options::overwrite_existing);
}

// One machine of a link-up run: its own installation folder (a copy of the disc's), state and run-time
// folders, and a FIFO of live input (PLATFORM_INPUT_LIVE); the CD folder is the sandbox's. It runs on
// the real clock (the link's time-outs are wall-clock), headless, its provider on a free port of
// 127.0.0.1 unless its environment names another address. A machine still running as it goes out of
// scope (a test that failed midway) is killed and reaped.
struct Machine {
    std::string name;
    fs::path root;
    int live = -1; // held open for writing (and reading, so it never ends) while the machine runs
    Child child;
    std::vector<std::string> wrapper; // runs the program, e.g. in a network namespace
    std::string Install() const { return (root / "install").string() + "/"; }
    std::string Log() const { return ReadAll(child.logPath); }

    Machine() = default;
    Machine(Machine&& other) noexcept
        : name(std::move(other.name)), root(std::move(other.root)), live(std::exchange(other.live, -1)),
          child(other.child), wrapper(std::move(other.wrapper)) {
        other.child.pid = -1;
        other.child.hold = -1;
    }
    // What this machine held goes with other, to be killed and closed as it goes out of scope.
    Machine& operator=(Machine&& other) noexcept {
        std::swap(name, other.name);
        std::swap(root, other.root);
        std::swap(live, other.live);
        std::swap(child, other.child);
        std::swap(wrapper, other.wrapper);
        return *this;
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine() {
        ::child::Kill(child.pid);
        if (child.hold >= 0) close(child.hold);
        if (live >= 0) close(live);
    }
};

// config: the BREVANOX.CFG the machine starts with (none when empty).
inline Machine MakeMachine(const Sandbox& box, const std::string& name, const std::string& config) {
    Machine m;
    m.name = name;
    m.root = box.root / name;
    fs::create_directories(m.root / "state");
    fs::create_directories(m.root / "runtime");
    fs::permissions(m.root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy(box.root / "disc" / "install", m.root / "install", fs::copy_options::recursive);
    if (!config.empty()) {
        std::ofstream out(m.root / "install" / "BREVANOX.CFG", std::ios::binary | std::ios::trunc);
        out << config;
    }
    const fs::path fifo = m.root / "input";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
    m.live = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(m.live, 0) << fifo;
    return m;
}

// Starts the game on the machine, ended by the game itself after seconds at the latest (more on an
// overloaded machine: its steps' bounds grow alike); leading words
// go before the game's own (driverecord's drive file).
inline void StartMachine(const Sandbox& box, Machine& m, int seconds, std::vector<std::string> env = {},
                         const std::string& programName = "brevanox",
                         const std::vector<std::string>& leading = {}) {
    std::vector<std::string> base = {
        "PLATFORM_CLOCK=real",
        "PLATFORM_DPLAY_PORT=0",
        "XDG_STATE_HOME=" + (m.root / "state").string(),
        "XDG_RUNTIME_DIR=" + (m.root / "runtime").string(),
        "PLATFORM_INPUT_LIVE=" + (m.root / "input").string(),
        "PLATFORM_SECONDS=" + std::to_string(::child::Budget(seconds)),
    };
    env.insert(env.begin(), base.begin(), base.end());
    std::vector<std::string> args = leading;
    args.insert(args.end(), {m.Install(), box.Cd(), "4"});
    m.child = Start(box, m.name, args, env, -1, -1, programName, m.wrapper);
}

// A script's Space twice, 30 frames apart, from frame first and again every 300 frames (10 s) before
// frame until: once the after-race list stands it gives way to the race-over menu as a player skips
// it. A press that falls in the race reads no skip, so a race that runs longer takes a later pair.
inline std::string SkipTheList(int first, int until) {
    std::string script;
    for (int at = first; at < until; at += 300)
        for (int press : {at, at + 30})
            script +=
                std::to_string(press) + " key DOWN SPACE\n" + std::to_string(press + 2) + " key UP SPACE\n";
    return script;
}

// Key presses into the machine's live input, after frames: down, and up two frames later.
inline void Keys(const Machine& m, const std::vector<std::string>& keys, int after = 0, int apart = 8) {
    std::string text;
    for (size_t i = 0; i < keys.size(); i++) {
        const int at = after + int(i) * apart;
        text += "+" + std::to_string(at) + " key DOWN " + keys[i] + "\n";
        text += "+" + std::to_string(at + 2) + " key UP " + keys[i] + "\n";
    }
    EXPECT_EQ(write(m.live, text.data(), text.size()), ssize_t(text.size())) << m.name;
}
inline void Live(const Machine& m, const std::string& lines) {
    EXPECT_EQ(write(m.live, lines.data(), lines.size()), ssize_t(lines.size())) << m.name;
}

// Waits until the machine's trace holds text at or after from; its position past the text, or npos
// when the machine ended or timeoutMs passed first (on a machine not overloaded).
inline size_t WaitFor(const Machine& m, const std::string& text, int timeoutMs, size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(::child::Budget(timeoutMs));
    for (;;) {
        const std::string log = m.Log();
        const size_t at = from <= log.size() ? log.find(text, from) : std::string::npos;
        if (at != std::string::npos) return at + text.size();
        if (std::chrono::steady_clock::now() > end) break;
        if (::child::Ended(m.child.pid)) {
            // Ended: one last look.
            const std::string last = m.Log();
            const size_t there = from <= last.size() ? last.find(text, from) : std::string::npos;
            if (there != std::string::npos) return there + text.size();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    const std::string log = m.Log();
    const size_t tail = log.size() > 4000 ? log.rfind('\n', log.size() - 4000) : std::string::npos;
    ADD_FAILURE() << m.name << " never traced \"" << text << "\" after byte " << from << " (load "
                  << ::child::LoadFactor() << " a core); its trace ends:\n"
                  << (tail == std::string::npos ? log : log.substr(tail + 1));
    return std::string::npos;
}

// The port its provider listens on at the address, once it has opened one.
inline std::string MachinePort(const Machine& m, int timeoutMs, const std::string& address = "127.0.0.1") {
    const std::string said = "dplay: listening on " + address + ":";
    const size_t at = WaitFor(m, said, timeoutMs);
    if (at == std::string::npos) return "";
    const std::string log = m.Log();
    return log.substr(at, log.find('\n', at) - at);
}

inline GameRun FinishMachine(Machine& m, int timeoutMs) {
    GameRun run = FinishWithin(m.child, timeoutMs);
    m.child.pid = -1;
    if (m.live >= 0) close(m.live);
    m.live = -1;
    return run;
}

} // namespace e2e

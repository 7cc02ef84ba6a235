// The real program, started headless: its exit codes, its message boxes and its trace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "tools/makedisc/disc.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char kStartupBox[] = "[Run-Time Error!] You cannot run the Brevanox.exe program directly !\n"
                           "Please try running Setup.exe instead.\n";

struct GameRun {
    int exitCode;
    std::string err;
    std::string log;
};

// A private folder per test: state, run-time folder, disc and logs.
struct Sandbox {
    fs::path root;
    Sandbox() {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(BREVANOX_BUILD_DIR) / "e2e" /
               (std::string(info->test_suite_name()) + "." + info->name());
        fs::remove_all(root);
        fs::create_directories(root / "state");
        fs::create_directories(root / "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        EXPECT_EQ(MakeDisc((root / "disc").string()), 1);
    }
    std::string Install() const { return (root / "disc" / "install").string() + "/"; }
    std::string Cd() const { return (root / "disc" / "cd").string() + "/"; }
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Child {
    pid_t pid = -1;
    fs::path errPath, logPath;
};

Child Start(const Sandbox& box, const std::string& name, const std::vector<std::string>& args,
            const std::vector<std::string>& extraEnv) {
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
    for (const std::string& e : extraEnv) {
        std::string key = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& have) { return have.rfind(key, 0) == 0; });
        env.push_back(e);
    }
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    std::string program = std::string(BREVANOX_BUILD_DIR) + "/bin/brevanox";
    std::vector<char*> argv = {program.data()};
    std::vector<std::string> argsCopy = args;
    for (std::string& a : argsCopy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int rc = posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << program;
    return child;
}

GameRun Finish(const Child& child) {
    GameRun run{-1, "", ""};
    int status = 0;
    if (child.pid > 0 && waitpid(child.pid, &status, 0) == child.pid)
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = ReadAll(child.errPath);
    run.log = ReadAll(child.logPath);
    return run;
}

GameRun RunGame(const Sandbox& box, const std::vector<std::string>& args,
                const std::vector<std::string>& env = {}) {
    return Finish(Start(box, "game", args, env));
}

} // namespace

TEST(GameStart, WrongWordCountsEndWithTheStartupBox) {
    Sandbox box;
    const std::vector<std::vector<std::string>> kLines = {
        {},
        {box.Install(), box.Cd()},
        {box.Install(), box.Cd(), "4", "extra"},
        {box.Install(), box.Cd(), std::string(260, 'x')},
    };
    for (const auto& line : kLines) {
        GameRun run = RunGame(box, line, {"PLATFORM_SECONDS=5"});
        EXPECT_EQ(run.exitCode, 1) << line.size() << " words";
        EXPECT_EQ(run.err, kStartupBox) << line.size() << " words";
    }
}

TEST(GameStart, ThreeWordsRunUntilTheLimitAndUnwindNewestFirst) {
    Sandbox box;
    GameRun run = RunGame(box, {box.Install(), box.Cd(), "4"}, {"PLATFORM_SECONDS=3"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("[Run-Time"), std::string::npos) << run.err;
    // Heap, command-line words and window were pushed in that order.
    EXPECT_NE(run.log.find("Clean-up level 2\nClean-up level 1\nClean-up level 0\n"), std::string::npos)
        << run.log;
}

TEST(GameStart, FoldersWithBlanksStayOneWordEach) {
    Sandbox box;
    fs::create_directories(box.root / "my install");
    GameRun run = RunGame(box, {(box.root / "my install").string(), box.Cd(), "1"}, {"PLATFORM_SECONDS=1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// The first instance holds its window's lock in the run-time folder from the moment its window exists.
bool WaitForWindowLock(const Sandbox& box) {
    for (int i = 0; i < 200; i++) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(box.root / "runtime" / "brevanox", ec))
            if (entry.path().extension() == ".lock") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(GameStart, SecondInstanceEndsAtOnce) {
    Sandbox box;
    Child first =
        Start(box, "first", {box.Install(), box.Cd(), "4"}, {"PLATFORM_SECONDS=5", "PLATFORM_CLOCK=real"});
    ASSERT_TRUE(WaitForWindowLock(box));
    GameRun second = Finish(Start(box, "second", {box.Install(), box.Cd(), "4"}, {"PLATFORM_SECONDS=5"}));
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.log, "") << "no heap, no window: nothing to unwind";
    GameRun run = Finish(first);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.log.find("Clean-up level 0\n"), std::string::npos) << run.log;
}

namespace {

uint32_t BigEndian32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
           uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}

// The RGB rows of an 8-bit truecolour PNG without interlacing, as the platform writes its shots.
bool DecodeShot(const std::string& png, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgb) {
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

} // namespace

// The first screen of a start is the language page; until its page is drawn it shows its own
// placeholder colour, palette index 156, in one of the eight colour schemes of the disc.
TEST(GameStart, HeadlessRunWritesWhatTheFrontEndShows) {
    Sandbox box;
    fs::path shots = box.root / "shots";
    fs::create_directories(shots);
    GameRun run =
        RunGame(box, {box.Install(), box.Cd(), "4"},
                {"PLATFORM_FRAMES=31", "PLATFORM_SHOT_EVERY=30", "PLATFORM_SHOTS=" + shots.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(DecodeShot(ReadAll(shots / "frame-000030.png"), width, height, rgb));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    bool schemeColour = false;
    for (const char* scheme : {"ORLA", "DELAUNE", "KESTA", "HALDE", "ROVEL", "TAKARI", "CORVIAS", "VANTA"}) {
        std::string pal =
            ReadAll(box.root / "disc" / "cd" / "FE" / "IMAGES" / (std::string(scheme) + ".PAL"));
        ASSERT_GE(pal.size(), 24u + 256 * 4);
        const char* entry = pal.data() + 24 + 156 * 4;
        if (uint8_t(entry[0]) == rgb[0] && uint8_t(entry[1]) == rgb[1] && uint8_t(entry[2]) == rgb[2])
            schemeColour = true;
    }
    EXPECT_TRUE(schemeColour);
    size_t same = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        same += rgb[i] == rgb[0] && rgb[i + 1] == rgb[1] && rgb[i + 2] == rgb[2];
    EXPECT_EQ(same, size_t(width) * height);
}

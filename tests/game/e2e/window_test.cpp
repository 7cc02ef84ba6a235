// The game in a real X window: on an Xvfb server of its own, with the SDL video backend, the game's
// window opens under its title, the screen shows the frame the platform presented (read back from
// the server and compared with the shot the platform wrote of it), and a key sent through the server
// reaches the game's window procedure; the window's close button ends the game. Skipped, never
// failed, when Xvfb cannot start.
#include <gtest/gtest.h>

#include <poll.h>

#include <array>
#include <cstdio>
#include <set>
#include <sstream>

#include "tests/game/e2e/gamerun.h"

using namespace e2e;

bool AskXWindowToClose(const std::string& display, const std::string& window); // xclose.cpp

namespace {

// A command's standard output, or "" when it cannot run.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
        pclose(p);
    }
    return out;
}

bool OnPath(const char* program) {
    return !Output(std::string("command -v ") + program + " 2>/dev/null").empty();
}

// An X server of our own on a display number it picks itself; stopped with the test.
struct XServer {
    pid_t pid = -1;
    std::string display; // ":N", empty when it did not start
    std::string why;     // why it did not

    explicit XServer(const fs::path& log) {
        if (!OnPath("Xvfb")) {
            why = "Xvfb is not installed (scripts/deps.sh installs it)";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            why = "no pipe for Xvfb's display number";
            return;
        }
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd,          "-screen",
                                         "0",    "640x480x24", "-nolisten", "tcp"};
        ::child::Spawn spawn;
        spawn.argv = args;
        spawn.env = ::child::EnvironmentWith({});
        spawn.errPath = log.string();
        spawn.search = true;
        pid = ::child::Start(spawn);
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            why = "Xvfb could not be started";
            return;
        }
        // The server writes its display number once it takes connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            why = "Xvfb did not start: " + ReadAll(log);
            return;
        }
        display = ":" + number;
    }
    ~XServer() {
        if (pid > 0) kill(pid, SIGTERM);
        ::child::WaitOrKill(pid, 10000);
    }
};

// The screen's pixels as RGB rows, read back from the server (an XWD image of the root window).
bool ReadScreen(const std::string& display, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgb) {
    const std::string xwd = Output("DISPLAY=" + display + " xwd -root -silent 2>/dev/null");
    if (xwd.size() < 100) return false;
    std::array<uint32_t, 25> h{};
    for (size_t i = 0; i < h.size(); ++i) h[i] = BigEndian32(xwd, 4 * i);
    const uint32_t headerSize = h[0], byteOrder = h[7], bitsPerPixel = h[11], bytesPerLine = h[12];
    const uint32_t masks[3] = {h[14], h[15], h[16]}, colours = h[19];
    width = h[4], height = h[5];
    const size_t pixels = size_t(headerSize) + size_t(colours) * 12;
    if (bitsPerPixel != 32 || pixels + size_t(bytesPerLine) * height > xwd.size()) return false;
    rgb.clear();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(xwd.data()) + pixels +
                                     size_t(y) * bytesPerLine + 4 * x;
            const uint32_t v = byteOrder == 0
                                   ? uint32_t(b[0]) | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24
                                   : uint32_t(b[3]) | b[2] << 8 | b[1] << 16 | uint32_t(b[0]) << 24;
            for (uint32_t m : masks) rgb.push_back(uint8_t((v & m) / (m & -m)));
        }
    return true;
}

} // namespace

TEST(RealWindow, ShowsThePresentedFrameAndTakesKeysThroughTheServer) {
    Sandbox box;
    XServer x(box.root / "xvfb.log");
    if (x.display.empty()) GTEST_SKIP() << x.why;
    for (const char* tool : {"xdotool", "xwd"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    const fs::path shots = box.root / "shots";
    // SDL's system libraries keep some allocations to the end; the game's own are still checked.
    const fs::path suppressions = box.root / "lsan.supp";
    std::ofstream(suppressions) << "leak:libdbus\nleak:libX11\nleak:libSDL2\n";
    // Held open until the checks are done: the close button ends it, or else the end of its input.
    Child game = StartHeld(box, "game", {box.Install(), box.Cd(), "4"},
                           {"PLATFORM_VIDEO=sdl", "DISPLAY=" + x.display, "PLATFORM_CLOCK=real",
                            "PLATFORM_SHOTS=" + shots.string(), "PLATFORM_SHOT_EVERY=5",
                            "LSAN_OPTIONS=suppressions=" + suppressions.string()});
    ASSERT_GT(game.pid, 0) << "the game never said ready: " << ReadAll(game.errPath);

    // The window opens under the game's title (the first of them: the display may make it again).
    auto findWindow = [&] {
        std::string found =
            Output("DISPLAY=" + x.display + " xdotool search --name '^Vexaline$' 2>/dev/null");
        return found.substr(0, found.find('\n'));
    };
    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i) {
        window = findWindow();
        if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(window.empty()) << "no window titled Vexaline";

    // What the server shows is one of the frames the platform presented.
    bool shown = false;
    std::string tried;
    for (int attempt = 0; attempt < 40 && !shown; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        uint32_t sw = 0, sh = 0;
        std::vector<uint8_t> screen;
        if (!ReadScreen(x.display, sw, sh, screen)) continue;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(shots, ec)) {
            uint32_t w = 0, h = 0;
            std::vector<uint8_t> frame;
            if (!DecodeShot(ReadAll(e.path()), w, h, frame)) continue; // a shot still being written
            if (w == sw && h == sh && frame == screen) shown = true;
        }
        tried = std::to_string(sw) + "x" + std::to_string(sh);
    }
    EXPECT_TRUE(shown) << "the screen (" << tried << ") matches no shot the platform wrote";

    // A key typed at the server reaches the game as its key messages.
    // Typed as a keyboard would (XTEST) into the window holding the input focus.
    window = findWindow();
    ASSERT_FALSE(window.empty()) << "the window closed before the key";
    const std::string typed =
        Output("DISPLAY=" + x.display + " xdotool windowfocus " + window + " key Escape 2>&1");
    auto logHas = [&](const std::string& line) {
        return ReadAll(game.logPath).find(line) != std::string::npos;
    };
    for (int i = 0; i < 100 && !logHas("WM_KEYUP 0x1B to \"Vexaline\"\n"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // The close button (the window manager's close request) ends the game the clean way, its
    // input still open.
    ASSERT_TRUE(::child::Running(game.pid)) << "the game ended before its window was closed";
    ASSERT_TRUE(AskXWindowToClose(x.display, window));
    const int closedWith = ::child::Wait(game.pid, ::child::Budget(20000));
    const bool closed = closedWith >= 0;
    EXPECT_TRUE(closed) << "the game did not end when its window was closed";
    if (closed) game.pid = -1; // already reaped; otherwise the end of its input ends it
    GameRun run = Finish(game);
    if (closed) run.exitCode = closedWith;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.log.find("WM_KEYDOWN 0x1B to \"Vexaline\"\n"), std::string::npos) << typed << run.log;
    EXPECT_NE(run.log.find("WM_KEYUP 0x1B to \"Vexaline\"\n"), std::string::npos) << run.log;
}

// The race runner in a real window: the race runs from the grid to its results on the server, in a
// 320x240 window (no pixel of it is looked at; a quarter of the drawing under the sanitizers). Space
// twice once the after-race list of the one-lap race of seed 5 stands (from frame 1688) skips the list
// as a player does, 40 s of drawing sooner.
TEST(RealWindow, TheRaceRunnerRunsARaceToItsResults) {
    Sandbox box;
    XServer x(box.root / "xvfb.log");
    if (x.display.empty()) GTEST_SKIP() << x.why;
    const fs::path suppressions = box.root / "lsan.supp";
    std::ofstream(suppressions) << "leak:libdbus\nleak:libX11\nleak:libSDL2\n";
    const fs::path skip = box.root / "skip.txt";
    std::ofstream(skip) << SkipTheList(1790, 600 * 30);
    const RaceRun run = FinishRacerun(StartRacerun(
        box, "race", {"--laps", "1", "--seed", "5", "--resolution", "0"},
        {"PLATFORM_VIDEO=sdl", "DISPLAY=" + x.display, "PLATFORM_SECONDS=600",
         "PLATFORM_INPUT=" + skip.string(), "LSAN_OPTIONS=suppressions=" + suppressions.string()}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    size_t rows = 0;
    for (size_t at = run.out.find('\n'); at != std::string::npos; at = run.out.find('\n', at + 1)) ++rows;
    EXPECT_EQ(rows, 17u) << run.out; // the heading and sixteen places
}

// The menus in a real window, the keys typed at the server and the platform's real clock: from the
// language page through the race menus and the name entry to the garage, then back page by page to
// the main menu and QUIT. Each key waits for the screen before it in the trace and for its page to
// stand.
TEST(RealWindow, TheMenusToTheGarageAndBackToQuitByKeysTypedAtTheServer) {
    Sandbox box;
    XServer x(box.root / "xvfb.log");
    if (x.display.empty()) GTEST_SKIP() << x.why;
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
    const fs::path suppressions = box.root / "lsan.supp";
    std::ofstream(suppressions) << "leak:libdbus\nleak:libX11\nleak:libSDL2\n";
    Child game = StartHeld(box, "game", {box.Install(), box.Cd(), "4"},
                           {"PLATFORM_VIDEO=sdl", "DISPLAY=" + x.display, "PLATFORM_CLOCK=real",
                            "LSAN_OPTIONS=suppressions=" + suppressions.string()});
    ASSERT_GT(game.pid, 0) << "the game never said ready: " << ReadAll(game.errPath);
    auto window = [&] {
        std::string found =
            Output("DISPLAY=" + x.display + " xdotool search --name '^Vexaline$' 2>/dev/null");
        return found.substr(0, found.find('\n'));
    };
    // Each key held for a few frames, as a hand would: the menus read the keys held at each frame.
    auto type = [&](const std::string& keys) {
        const std::string w = window();
        if (w.empty()) return;
        std::string command = "DISPLAY=" + x.display + " xdotool windowfocus " + w;
        std::istringstream in(keys);
        for (std::string key; in >> key;)
            command += " keydown " + key + " sleep 0.2 keyup " + key + " sleep 0.2";
        Output(command + " 2>&1");
    };
    auto reached = [&](const std::string& line) {
        return ReadAll(game.logPath).find(line + "\n") != std::string::npos;
    };
    auto await = [&](const std::string& line, int ms) {
        ms = ::child::Budget(ms);
        for (int i = 0; i < ms / 50 && !reached(line); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return reached(line);
    };
    // The films and the title give way to a key; the language page comes after them.
    for (int i = 0; i < 120 && !reached("screen 0 -> 35"); ++i) {
        type("space");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // Each key goes once its page stands: sent again while the next screen does not come.
    struct Step {
        const char* keys;
        const char* next;
    };
    const Step kSteps[] = {
        {"Return", "screen 36 -> 2"},  // ENGLISH
        {"Return", "screen 2 -> 11"},  // START RACE
        {"Return", "screen 12 -> 13"}, // SINGLE RACE
        {"Return", "screen 13 -> 27"}, // CONTINUE
        {"Return", "screen 27 -> 5"},  // MEDIUM
        {"Return", "screen 5 -> 4"},   // the name, typed below
        {"Escape", "screen 4 -> 5"},   // the garage, and back
        {"Escape", "screen 5 -> 27"},  // the name entry
        {"Escape", "screen 27 -> 13"}, // the difficulty
        {"Escape", "screen 13 -> 11"}, // the race options
        {"Escape", "screen 11 -> 2"},  // the race menu
    };
    ASSERT_TRUE(await("screen 0 -> 35", 1000)) << ReadAll(game.logPath);
    for (const Step& s : kSteps) {
        if (std::string(s.next) == "screen 5 -> 4") type("z e d");
        for (int attempt = 0; attempt < 8 && !reached(s.next); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            type(s.keys);
            await(s.next, 3000);
        }
        ASSERT_TRUE(reached(s.next)) << s.next << " never came\n" << ReadAll(game.logPath);
    }
    // QUIT, the main menu's last item, once the page stands.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    type("Down Down Down Return");
    const int quitWith = ::child::Wait(game.pid, ::child::Budget(30000));
    const bool quit = quitWith >= 0;
    EXPECT_TRUE(quit) << "QUIT did not end the game";
    if (quit) game.pid = -1;
    GameRun run = Finish(game);
    if (quit) run.exitCode = quitWith;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(
        ScreenPath(run.log),
        (std::vector<std::string>{"screen 0 -> 35", "screen 35 -> 36", "screen 36 -> 2", "screen 2 -> 11",
                                  "screen 11 -> 12", "screen 12 -> 13", "screen 13 -> 27", "screen 27 -> 5",
                                  "screen 5 -> 4", "screen 4 -> 5", "screen 5 -> 27", "screen 27 -> 13",
                                  "screen 13 -> 11", "screen 11 -> 2", "screen 2 -> 52"}))
        << run.log;
}

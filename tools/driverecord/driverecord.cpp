// driverecord: the game itself, run as the program runs (the same three words, the same environment,
// the same input script), with a steering loop that drives the player's car through the race as it
// goes: once a presented frame it holds Up from the start lights and presses Left or Right so that the
// car aims at the circuit's centre line 25 units ahead. After the finish it lets the results stand a
// while and skips them (Space), answers the race-over menu with its quit (Down, Return) and chooses
// QUIT on the main menu once that stands again. Every key it presses is written to the drive file, in
// frames of this run, with two shots worth keeping (the car racing on the back straight, the results
// standing); added to the input script of another run of the same frames it drives the same race and
// leaves the same way.
//
//   driverecord DRIVE-FILE HARD-DRIVE-FOLDER CD-FOLDER RENDER-MODE
//
// DRIVERECORD_LIFT=RADIANS lets go of Up while the car is off its aim by more than that, for races on
// the real clock, where a frame's steering may come late (the link-up runs between machines).
//
// Exit code: the game's, or 3 when the run never got as far as QUIT (the file is then left alone).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/app/shell.h"
#include "game/engine/core/gameinfo.h"
#include "game/frontend/frontend.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/race/track/ailine.h"
#include "platform/testing.h"
#include "platform/win32.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

namespace {

constexpr double kLookAhead = 25.0;     // whole units along the centre line
constexpr double kSteerDeadBand = 0.02; // radians either side of the aim that leave the wheel alone
constexpr double kUnit = 65536.0;
constexpr double kLiftSpeed = 0.8; // whole units a tick, above which DRIVERECORD_LIFT lets go of Up
constexpr int32_t kRaceOverPage = 3;
constexpr int32_t kMainMenu = 2;

// Keys pressed a number of frames after a moment of the run, each let go two frames later.
struct Tap {
    uint32_t after;
    int key;
    const char* name;
};
constexpr Tap kResultsTaps[] = {{150, VK_SPACE, "SPACE"}}; // once the sixteen rows stand
constexpr Tap kRaceOverTaps[] = {{20, VK_DOWN, "DOWN"}, {40, VK_RETURN, "RETURN"}};
constexpr Tap kMainMenuTaps[] = {
    {10, VK_DOWN, "DOWN"}, {20, VK_DOWN, "DOWN"}, {30, VK_DOWN, "DOWN"}, {40, VK_RETURN, "RETURN"}};

enum Stage {
    DRIVING,
    AWAITING_RESULTS,
    SKIPPING_RESULTS,
    AWAITING_RACE_OVER,
    LEAVING_RACE,
    AWAITING_MAIN_MENU,
    QUITTING
};

struct Scheduled {
    uint32_t frame;
    int key;
    int down;
};

struct Recorder {
    std::string drivePath;
    uint32_t shotEvery = 30;
    std::vector<std::string> lines;
    std::vector<std::string> shots;
    std::vector<Scheduled> due; // in frame order
    int up = 0, steer = 0;      // held keys: steer -1 Left, 1 Right
    double lift = 0;            // the aim error that lets go of Up (0: never)
    Stage stage = DRIVING;
    int written = 0;
};
Recorder gRec;

std::string KeyLine(uint32_t frame, const char* name, int down) {
    return std::to_string(frame) + " key " + (down ? "DOWN " : "UP ") + name;
}

void Press(uint32_t frame, int key, const char* name, int down) {
    PlatformTestAddScriptedKey(key, down);
    gRec.lines.push_back(KeyLine(frame, name, down));
}

void SetSteer(uint32_t frame, int steer) {
    if (steer == gRec.steer) return;
    if (gRec.steer) Press(frame, gRec.steer < 0 ? VK_LEFT : VK_RIGHT, gRec.steer < 0 ? "LEFT" : "RIGHT", 0);
    if (steer) Press(frame, steer < 0 ? VK_LEFT : VK_RIGHT, steer < 0 ? "LEFT" : "RIGHT", 1);
    gRec.steer = steer;
}

// The taps go into the drive at once: the program may end before the last of them is due.
template <size_t N> void Schedule(uint32_t from, const Tap (&taps)[N]) {
    for (const Tap& t : taps)
        for (int down = 1; down >= 0; --down) {
            const uint32_t at = from + t.after + (down ? 0 : 2);
            gRec.due.push_back({at, t.key, down});
            gRec.lines.push_back(KeyLine(at, t.name, down));
        }
}

// Presses what is due now; 1 once nothing is left.
int PressDue(uint32_t frame) {
    size_t taken = 0;
    for (; taken < gRec.due.size() && gRec.due[taken].frame <= frame; ++taken)
        PlatformTestAddScriptedKey(gRec.due[taken].key, gRec.due[taken].down);
    gRec.due.erase(gRec.due.begin(), gRec.due.begin() + ptrdiff_t(taken));
    return gRec.due.empty();
}

void KeepShot(const char* name, uint32_t frame) {
    gRec.shots.push_back(std::string("# shot ") + name + " " + std::to_string(frame));
}

struct Point {
    double x, z;
};

Point CentreOf(int32_t section) {
    const AiLinePoint& s = gBoundLines.aiLine[section];
    return {(double(s.vLeftPoint[0]) + s.vRightPoint[0]) / (2 * kUnit),
            (double(s.vLeftPoint[2]) + s.vRightPoint[2]) / (2 * kUnit)};
}

// The point of the closed centre line kLookAhead ahead of the one nearest to p.
Point AimPoint(Point p) {
    const int32_t n = gBoundLines.aiLineCount;
    int32_t best = 0;
    double bestDistance = 1e30, bestT = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Point a = CentreOf(i), b = CentreOf((i + 1) % n);
        const double dx = b.x - a.x, dz = b.z - a.z, length2 = dx * dx + dz * dz;
        double t = length2 > 0 ? ((p.x - a.x) * dx + (p.z - a.z) * dz) / length2 : 0;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const double ex = a.x + t * dx - p.x, ez = a.z + t * dz - p.z, d = ex * ex + ez * ez;
        if (d < bestDistance) bestDistance = d, best = i, bestT = t;
    }
    double left = kLookAhead;
    for (int32_t i = best, steps = 0; steps <= n; i = (i + 1) % n, ++steps) {
        const Point a = CentreOf(i), b = CentreOf((i + 1) % n);
        const double length = std::hypot(b.x - a.x, b.z - a.z);
        const double from = i == best ? bestT * length : 0;
        if (length - from >= left) {
            const double t = length > 0 ? (from + left) / length : 0;
            return {a.x + t * (b.x - a.x), a.z + t * (b.z - a.z)};
        }
        left -= length - from;
    }
    return CentreOf(best);
}

void WriteDrive() {
    FILE* f = std::fopen(gRec.drivePath.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "driverecord: %s cannot be written\n", gRec.drivePath.c_str());
        return;
    }
    std::fputs(
        "# The player's car driven round one lap of the sample oval on keyboard set 0 (Up held, Left and\n"
        "# Right pressed and let go), the results skipped, the race-over menu's quit and the main menu's\n"
        "# QUIT, in presented frames of the single race started from the menus by singlerace_test.cpp,\n"
        "# and the shots it keeps. Written by scripts/record-drive.sh (tools/driverecord: a steering\n"
        "# loop that aims the car at the oval's centre line 25 units ahead); it holds only while the\n"
        "# race runs as it did then: a change to the simulation, the race's loading, the random numbers\n"
        "# or the menus' timing that breaks it records it again knowingly.\n",
        f);
    for (const std::string& line : gRec.shots) std::fprintf(f, "%s\n", line.c_str());
    for (const std::string& line : gRec.lines) std::fprintf(f, "%s\n", line.c_str());
    gRec.written = std::fclose(f) == 0;
}

// One frame of the race: 1 once the player's car has finished.
int Drive(uint32_t frame) {
    if (!gRaceLoaded || !gpGameInfo) return 0;
    const int32_t car = gRace.playerCar[0];
    if (car < 0 || car >= kRaceCarRows || gBoundLines.aiLineCount < 2) return 0;
    const int16_t phase = gpGameInfo->ChampInfo.nState;
    if (gDriverRecord[car].bFinished || phase >= END_RACE) {
        SetSteer(frame, 0);
        if (gRec.up) Press(frame, VK_UP, "UP", 0);
        gRec.up = 0;
        std::fprintf(stderr, "driverecord: the player's car finished at frame %u\n", frame);
        return 1;
    }
    if (phase != TRAFFIC_LIGHTS && phase != RACE_ON) return 0;
    if (!gRec.up && (phase != RACE_ON || gRec.lift <= 0)) {
        Press(frame, VK_UP, "UP", 1);
        gRec.up = 1;
    }
    if (phase != RACE_ON) return 0;

    const CarBody& body = gCarBody[car];
    const Point p{body.vPosition[0] / kUnit, body.vPosition[2] / kUnit};
    // The back straight's first half, the first time round.
    if (gRec.shots.empty() && p.z > 0 && p.x < 100 && p.x > 0 && frame % gRec.shotEvery == 0)
        KeepShot("racing", frame);
    const Point aim = AimPoint(p);
    const double fx = body.vForward[0] / kUnit, fz = body.vForward[2] / kUnit;
    const double dx = aim.x - p.x, dz = aim.z - p.z;
    // Left of the forward direction is (-fz, fx) on the ground.
    const double error = std::atan2(fx * dz - fz * dx, fx * dx + fz * dz);
    SetSteer(frame, error > kSteerDeadBand ? -1 : error < -kSteerDeadBand ? 1 : 0);
    // (Only at speed: the grid's slots start off the line, and a standing car turns no nearer to it.)
    const bool lift = std::fabs(error) > gRec.lift && body.nSpeed > kLiftSpeed * kUnit;
    if (gRec.lift > 0 && lift == (gRec.up != 0)) {
        gRec.up = !gRec.up;
        Press(frame, VK_UP, "UP", gRec.up);
    }
    if (frame % 50 == 0)
        std::fprintf(stderr, "driverecord: frame %u at (%.1f, %.1f), %.3f off the aim\n", frame, p.x, p.z,
                     error);
    return 0;
}

void OnFrame(uint32_t frame) {
    switch (gRec.stage) {
    case DRIVING:
        if (Drive(frame)) gRec.stage = AWAITING_RESULTS;
        break;
    case AWAITING_RESULTS:
        if (gRaceLoaded && gpGameInfo->ChampInfo.nState == AFTER_RACE) {
            Schedule(frame, kResultsTaps);
            const uint32_t skip = frame + kResultsTaps[0].after;
            KeepShot("results", (skip - 1) / gRec.shotEvery * gRec.shotEvery);
            gRec.stage = SKIPPING_RESULTS;
        }
        break;
    case SKIPPING_RESULTS:
        if (PressDue(frame)) gRec.stage = AWAITING_RACE_OVER;
        break;
    case AWAITING_RACE_OVER:
        if (gShell.inRace && GetRacePaused() && GetPausePage() == kRaceOverPage) {
            Schedule(frame, kRaceOverTaps);
            gRec.stage = LEAVING_RACE;
        }
        break;
    case LEAVING_RACE:
        if (PressDue(frame)) gRec.stage = AWAITING_MAIN_MENU;
        break;
    case AWAITING_MAIN_MENU:
        if (!gShell.inRace && gShell.screens.current == kMainMenu && gMenuPageReady) {
            Schedule(frame, kMainMenuTaps);
            WriteDrive();
            gRec.stage = QUITTING;
        }
        break;
    case QUITTING:
        PressDue(frame);
        break;
    }
}

void AppendWord(std::string& line, const char* word) {
    if (!line.empty()) line += ' ';
    const bool quote = !*word || std::string(word).find_first_of(" \t") != std::string::npos;
    line += quote ? std::string("\"") + word + "\"" : std::string(word);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: driverecord DRIVE-FILE HARD-DRIVE-FOLDER CD-FOLDER RENDER-MODE\n");
        return 64;
    }
    gRec.drivePath = argv[1];
    if (const char* every = std::getenv("PLATFORM_SHOT_EVERY"); every && std::atoi(every) > 0)
        gRec.shotEvery = uint32_t(std::atoi(every));
    if (const char* lift = std::getenv("DRIVERECORD_LIFT")) gRec.lift = std::atof(lift);
    // The command line as the program's entry point makes it.
    std::string words;
    for (int i = 2; i < argc; i++) AppendWord(words, argv[i]);
    std::string full;
    AppendWord(full, argv[0]);
    full += ' ' + words;
    PlatformSetCommandLine(full.c_str());
    PlatformTestSetFrameInputHook(OnFrame);
    static int instanceTag;
    const int code = WinMain(reinterpret_cast<HINSTANCE>(&instanceTag), nullptr, words.data(), 1);
    if (!gRec.written) {
        std::fprintf(stderr, "driverecord: the run never got to QUIT; the drive is not written\n");
        return 3;
    }
    return code;
}

// racerun: one single race on the sample disc, from the grid to the results, without the front end.
// It starts the engine as the program does (heap, folders, window, controls, sound, language), leaves
// the game state as the start-race screen would for one local player, enters the race as the shell
// does and runs race frames through the shell's main tick. When the race-over menu opens it answers
// the menu's quit, so the race leaves by its own path back to the front end, prints the results and
// ends with 0; 2 when the run ended before the results (the platform's run limit, or a quit), 130
// after Ctrl+C. The race ends when the player's car finishes: the cars still on the road then are
// listed with the times the results give them, reckoned from the player's (as the results page shows
// them), and with the laps they completed; a retired car is "out" and one disqualified "dq", as there.
// A race left through the pause menu's quit asks "race again?" on the same page: the runner answers
// it "no" as well, lists the cars by their places on the road then, without times ("-"), and ends
// with 2. The players' names are the configuration's ("PLAYER 1" for a player who has none, as
// the front end names one); the configuration itself is the player's and is never written. With
// --autopilot 0 the player's car is left to the controls (PLATFORM_INPUT).
//
//   racerun HARD-DRIVE-FOLDER CD-FOLDER RENDER-MODE [--circuit N] [--laps N] [--weather N]
//           [--detail N] [--seed N] [--autopilot 0|1] [--resolution 0|1|2]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/app/shell.h"
#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/display/vgapalette.h"
#include "game/engine/input/controls.h"
#include "game/engine/sound/sound.h"
#include "game/frontend/frontend.h"
#include "game/frontend/rewards.h"
#include "game/frontend/startup.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/race/track/aibin.h"
#include "game/race/state/drivers.h"
#include "game/race/session/racecontrol.h"
#include "game/race/state/racestate.h"
#include "platform/win32.h"
#include "tools/racerun/racesetup.h"

namespace {

constexpr int kRaceAgainPage = 3; // the race-over menu is this page too

struct Options {
    std::string words[3];
    RaceRunSettings race;
    int autopilot = 1;
};

int Usage(const char* why) {
    std::fprintf(
        stderr,
        "racerun: %s\nusage: racerun HARD-DRIVE-FOLDER CD-FOLDER RENDER-MODE [--circuit N] [--laps N] "
        "[--weather N] [--detail N] [--seed N] [--autopilot 0|1] [--resolution 0|1|2]\n"
        "the race ends when the player's car finishes; --autopilot 0 leaves that car to the controls\n",
        why);
    return 64;
}

// A whole number from lo to hi, else 0.
int ReadNumber(const char* text, long lo, long hi, long* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || end == text || *end || v < lo || v > hi) return 0;
    *value = v;
    return 1;
}

const char* ParseOptions(int argc, char** argv, Options* o) {
    int words = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--", 2) != 0) {
            if (words == 3) return "more than three words";
            o->words[words++] = a;
            continue;
        }
        if (i + 1 >= argc) return "an option without its value";
        long v = 0;
        const char* text = argv[++i];
        struct {
            const char* name;
            long lo, hi;
        } const kinds[] = {{"--circuit", 0, 9},   {"--laps", 1, 99},         {"--weather", 0, 5},
                           {"--detail", 0, 3},    {"--seed", 0, 0x7FFFFFFF}, {"--autopilot", 0, 1},
                           {"--resolution", 0, 2}};
        int known = 0;
        for (const auto& k : kinds) {
            if (std::strcmp(a, k.name) != 0) continue;
            known = 1;
            if (!ReadNumber(text, k.lo, k.hi, &v)) return "an option's value is out of range";
        }
        if (!known) return "an unknown option";
        if (!std::strcmp(a, "--circuit")) o->race.nTrack = int32_t(v);
        if (!std::strcmp(a, "--laps")) o->race.nLaps = int32_t(v);
        if (!std::strcmp(a, "--weather")) o->race.nWeather = int32_t(v);
        if (!std::strcmp(a, "--detail")) o->race.nDetail = int32_t(v);
        if (!std::strcmp(a, "--seed")) o->race.nSeed = unsigned(v);
        if (!std::strcmp(a, "--autopilot")) o->autopilot = int(v);
        if (!std::strcmp(a, "--resolution")) o->race.nResolution = int32_t(v);
    }
    return words == 3 ? nullptr : "three words are needed";
}

// The command line the program would get: the three words, each quoted when it holds a blank.
std::string CommandLine(const Options& o) {
    std::string line;
    for (const std::string& w : o.words) {
        if (!line.empty()) line += ' ';
        const bool quote = w.empty() || w.find_first_of(" \t") != std::string::npos;
        line += quote ? "\"" + w + "\"" : w;
    }
    return line;
}

// The places as the race left them: the results once computed, else the cars by their place on the
// road, so a race left early shows where each car stood and not the empty results.
void PrintPlaces(int results) {
    std::printf("place car driver                 time      best lap  laps\n");
    const int32_t cars = gRace.raceData.nCars < 0                ? 0
                         : gRace.raceData.nCars > kRacePositions ? kRacePositions
                                                                 : gRace.raceData.nCars;
    int32_t order[kRacePositions];
    for (int32_t place = 0; place < cars; ++place) {
        order[place] = results ? gRaceOrder.finishOrder[place] : -1;
        for (int32_t car = 0; !results && car < cars; ++car)
            if (gDriverRecord[car].nCurrentPos == place + 1) order[place] = car;
    }
    for (int32_t place = 0; place < cars; ++place) {
        const int32_t car = order[place];
        if (car < 0 || car >= kDriverRows) continue;
        const DriverRecord& r = gDriverRecord[car];
        const int32_t entry = r.nAiEntry;
        char name[kDriverNameSize + 1] = {};
        if (entry >= 0 && entry < kAiBlockDrivers)
            std::memcpy(name, gAiBin.drivers[entry].szName, kDriverNameSize);
        // Laps completed: a placed car has run them all; one still out when the race ended is on Lap.
        const int32_t laps = r.bFinished ? gRace.raceData.nRaceLaps : r.Lap > 0 ? r.Lap - 1 : 0;
        char time[kRunnerTimeSize];
        RunnerTimeText(time, r, results);
        // No best lap before a car's first lap is done.
        char best[32] = "-";
        if (r.anBestLap[0] || r.anBestLap[1] || r.anBestLap[2])
            std::snprintf(best, sizeof best, "%d:%02d.%02d", r.anBestLap[0], r.anBestLap[1], r.anBestLap[2]);
        std::printf("%5d %3d %-22s %-9s %-9s %4d\n", place + 1, car, name, time, best, laps);
    }
    std::fflush(stdout);
}

// How the race's ticks ended.
enum RaceEnd {
    RACE_CUT,     // before the results: the run limit, a close or a quit
    RACE_RESULTS, // the race-over menu answered, the results printed
    RACE_LEFT,    // the pause menu's quit answered, the places printed as they stood
};

// The race-again page, opened by the race-over menu or by the pause menu's quit while the race is on.
int RaceAgainAsked() {
    return GetRacePaused() && GetPausePage() == kRaceAgainPage;
}

// The race's ticks, with the window's messages between them, until the race or the program ends. The
// race-again question is answered "no" whichever way it came, as nobody is there to answer it.
RaceEnd RunRace(const Options& o) {
    RaceEnd end = RACE_CUT;
    int answered = 0;
    while (!gShell.quitRequested && gShell.inRace) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, nullptr, 0, 0)) break;
            DispatchMessageA(&msg);
        }
        if (!gShell.appActive) {
            WaitMessage();
            if (!GetMessageA(&msg, nullptr, 0, 0)) break;
            DispatchMessageA(&msg);
            continue;
        }
        RunMainTick();
        if (o.autopilot) RunAutopilot();
        if (!answered && RaceAgainAsked()) {
            answered = 1;
            const int over = gpGameInfo->ChampInfo.nState >= END_RACE;
            PrintPlaces(over);
            end = over ? RACE_RESULTS : RACE_LEFT;
            ConfirmPauseQuit();
        }
    }
    return end;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (const char* why = ParseOptions(argc, argv, &o)) return Usage(why);
    const std::string line = CommandLine(o);
    PlatformSetCommandLine((std::string(argv[0]) + ' ' + line).c_str());

    static int instanceTag;
    if (FindWindowA(kGameTitle, kGameTitle)) return Usage("the game is already running");
    InstallSubsystemHooks();
    InitMemoryHeap(ChooseHeapSize(GetPhysicalMemoryMB()) * kHeapSizeScale);
    SaveStartupDac();
    CheckStartupArguments(line.c_str());
    if (!OpenGameWindow(reinterpret_cast<HINSTANCE>(&instanceTag), MainWndProc)) return 1;

    // The game state the start-race screen leaves, then what the front end's start-up does before
    // any race: the keys are bound from the settings. The race is the runner's own: only the players'
    // names come from the player's configuration, which the start of the race leaves unwritten.
    KeepConfigFile("racerun");
    static GameInfo saved;
    LoadConfigFile(&saved);
    PrepareRace(gpGameInfo, o.race);
    if (saved.dwMagic == kGameInfoMagic)
        std::memcpy(gpGameInfo->aszPlayerName, saved.aszPlayerName, sizeof saved.aszPlayerName);
    for (int32_t p = 0; p < kPlayerRows; ++p)
        if (!gpGameInfo->aszPlayerName[p][0])
            DefaultPlayerName(gpGameInfo->aszPlayerName[p], int32_t(sizeof gpGameInfo->aszPlayerName[p]), p);
    StartControlDevices();
    ApplyControlSettings(gpGameInfo);
    StartSoundSystem();
    StartRaceScreen(gpGameInfo);
    SetInRace(1); // the shell's answer to the start-race screen

    const RaceEnd end = RunRace(o);

    SetShuttingDown();
    UnwindAllCleanups();
    if (end == RACE_LEFT)
        std::fprintf(stderr, "racerun: the race was left before its results\n");
    else if (end == RACE_CUT)
        std::fprintf(stderr, "racerun: the race ended before its results\n");
    if (PlatformCloseRequest() == 2) return 130;
    return end == RACE_RESULTS ? 0 : 2;
}

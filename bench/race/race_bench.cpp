// The race at its own load on the sample disc: a single race of sixteen computer-driven cars on
// circuit 0, loaded and released as the program does it.
// - Simulation: race ticks at one tick (1/25 s) each once the race is on, counted in simulated
//   seconds per wall second, with the simulation states the race gives the cars (the player's car
//   and a few around it FULL, the rest RED) and with every car FULL.
// - Frame: one whole race frame at 640x480 without frame pacing (the update, the 3D frame through the
//   own vertex pipeline and the stand-in's rasteriser, the presentation), seen from the player's chase
//   camera at the back of the grid with the field ahead, with the start lights' gantry and first lamps
//   queued and a race message chosen: on the hardware and the software device, and in each render mode
//   on the hardware machine (mode 1 takes the software device and 8 bits on it). Goal for every frame the
//   presentation draws: at most 3 ms on the hardware device and 3.5 ms on the software device, on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <time.h>

#include "game/app/shell.h"
#include "game/engine/core/cleanup.h"
#include "game/engine/core/cmdline.h"
#include "game/engine/core/files.h"
#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scenenode.h"
#include "game/frontend/frontend.h"
#include "game/presentation/effects/flyers.h"
#include "game/race/car/carload.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/field/progress.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceframe.h"
#include "game/race/car/viewhooks.h"
#include "game/race/session/shellhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/session/racetick.h"
#include "game/race/car/simstates.h"
#include "game/race/car/testing.h"
#include "platform/extensions.h"
#include "platform/testing.h"
#include "tools/makedisc/disc.h"

namespace {

constexpr int kTicksPerSecond = 25;

// The sample disc once per run, under the build tree, removed at exit (the path outlives every
// static, so the removal still has it).
const std::string& DiscRoot() {
    static const std::string* root = [] {
        const std::filesystem::path state = std::filesystem::path(BREVANOX_BUILD_DIR) / "state";
        std::filesystem::create_directories(state);
        auto* pattern = new std::string((state / "bench-race-XXXXXX").string());
        if (!mkdtemp(pattern->data()) || !MakeDisc(*pattern)) std::abort();
        setenv("PLATFORM_C_DRIVE", pattern->c_str(), 1);
        return pattern;
    }();
    static const bool removed = std::atexit([] { std::filesystem::remove_all(*root); }) == 0;
    (void)removed;
    return *root;
}

// A machine with one display driver, a 3D card or not, and the race loaded into its first frame in
// the render mode.
void LoadRaceOn(int hardware, int width, int height, int32_t laps, int mode = 0, int32_t circuit = 0,
                int32_t weather = 1) {
    DiscRoot();
    PlatformDDrawReset();
    ResetDisplayModule();
    PlatformD3DReset();
    PlatformD3DSetTrace(0); // the game keeps no trace
    InitMemoryHeap(16u << 20);
    FreeCommandTokens();
    SplitCommandLine(("c:\\game c:\\cd " + std::to_string(mode)).c_str());
    PlatformTestClockSetVirtual(1, 0);
    SetHardDrivePath("c:\\install");
    SetCdPath("c:\\cd");
    PlatformDisplayMachine m = PlatformDDrawDefaultMachine();
    m.nDrivers = 0;
    PlatformAddDisplayDriver(m, "Driver 0", "drv", 1, 2u << 20, 0);
    m.aDrivers[0].bHardware3D = hardware;
    PlatformAddDisplayMode(m.aDrivers[0], 640, 480, 8, {60});
    PlatformAddDisplayMode(m.aDrivers[0], width, height, 16, {60});
    PlatformDDrawConfigure(m);
    BuildTrigTables();
    InstallSubsystemHooks();
    GameInfo* info = gpGameInfo;
    info->dwMagic = 0;
    SetDefaultGameInfo(info);
    info->nGameMode = SINGLE_RACE;
    info->nTrack = circuit;
    info->nLaps = laps;
    info->nLocalPlayers = 1;
    info->nWeather = weather;
    info->nDetail = 3;
    info->bNoQualify = 1;
    info->nResolution = 2;
    crt::srand(1);
    ResetRaceTickCount();
    // As every front-end start leaves it: with the flag still set from the last load, the screen
    // would only clear it and the race would run on without loading.
    SetMenuPageReady(0);
    StartRaceScreen(info);
    SetInRace(1);
}

// Frames as the harness runs them: the player's car goes back to its computer driver after each.
void Frame() {
    RunRaceFrame();
    const int32_t car = gRace.playerCar[0];
    if (car >= 0 && car < kDriverRows && gDriverRecord[car].Control == HUMAN) GiveCarToComputer(car);
}

// As the harness leaves a race: back to the front end, and everything the race opened is let go
// before the next load.
void LeaveRace() {
    ReturnToFrontEnd();
    UnwindAllCleanups();
    PlatformD3DReset();
    ResetDisplayModule();
    PlatformDDrawReset();
    PlatformTestClockSetVirtual(0, 0);
}

// The cars drawn in the player's view in the last frame.
int32_t CarsInView() {
    int32_t seen = 0;
    for (int32_t car = 0; car < gRace.raceData.nCars; ++car) {
        bool drawn = false;
        for (const SceneNode* level : gCarLoader.carNodes[car].apDetail)
            drawn |= level && (level->byViewMask & 1);
        seen += drawn;
    }
    return seen;
}

// Simulated seconds of race ticks once the race is on; range(0) 1 makes every car FULL.
void BM_RaceTicks(benchmark::State& state) {
    const bool allFull = state.range(0) != 0;
    LoadRaceOn(1, 320, 240, 99);
    for (int i = 0; i < 2000 && gpGameInfo->ChampInfo.nState != RACE_ON; ++i) Frame();
    if (gpGameInfo->ChampInfo.nState != RACE_ON) state.SkipWithError("the race never started");
    if (allFull) SetFullCarLimit(kCarRows);
    int64_t seconds = 0;
    int32_t full = 0;
    for (auto _ : state) {
        for (int t = 0; t < kTicksPerSecond; ++t) {
            SetFrameStep(FIXED_ONE, FIXED_ONE);
            if (allFull)
                for (int32_t car = 0; car < gRace.raceData.nCars; ++car)
                    if (gCarBody[car].State == RED) gCarBody[car].State = FULL;
            RaceTick();
            const int32_t player = gRace.playerCar[0];
            if (gDriverRecord[player].Control == HUMAN) GiveCarToComputer(player);
        }
        ++seconds;
    }
    for (int32_t car = 0; car < gRace.raceData.nCars; ++car) full += gCarBody[car].State == FULL;
    state.counters["sim_s/s"] = benchmark::Counter(double(seconds), benchmark::Counter::kIsRate);
    state.counters["full_cars"] = full;
    LeaveRace();
}
BENCHMARK(BM_RaceTicks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The processor time of every thread of the process, in ms.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Whole race frames at 640x480 from the back of the grid; range(0) 1 the hardware device, range(1)
// the render mode, range(2) the rasteriser's threads (0: every processor, at most 8), timed by the
// clock on the wall; cpu_ms is the processor time of all the threads a frame.
void BM_RaceFrame(benchmark::State& state) {
    LoadRaceOn(int(state.range(0)), 640, 480, 3, int(state.range(1)));
    const int all = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    PlatformD3DSetThreads(state.range(2) ? int(state.range(2)) : all);
    for (int i = 0; i < 3; ++i) Frame(); // the load, then the grid under the lights
    // No pacing: the frame is only its work. The clock moves only by its own readings, so the cars
    // stay on the grid under the lights for as long as the benchmark runs.
    Shell().SetFramePeriod(0, 1);
    ViewService().SetPlayerView(0, VIEW_CHASE);
    const int32_t player = gRace.playerCar[0];
    if (gDriverRecord[player].nGridPos != gRace.raceData.nCars - 1)
        state.SkipWithError("the player is not last");
    // The frame as a player sees it at the start: the gantry with its first lamps and a race message.
    const double cpu = ProcessCpuMs();
    for (auto _ : state) {
        SetTrafficLightState(2);
        gDriverRecord[player].nTimingMsgTicks = kNoticeTicks;
        Frame();
    }
    state.counters["cpu_ms"] = (ProcessCpuMs() - cpu) / double(std::max<int64_t>(state.iterations(), 1));
    const int32_t seen = CarsInView();
    // A frame that draws nothing costs nothing: it would only lower the figure.
    if (seen == 0) state.SkipWithError("no car in view");
    state.counters["cars_in_view"] = seen;
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    PlatformD3DSetThreads(0);
    LeaveRace();
}
BENCHMARK(BM_RaceFrame)
    ->ArgNames({"hardware", "mode", "threads"})
    ->Args({1, 0, 1})
    ->Args({0, 0, 1})
    ->Args({1, 1, 1})
    ->Args({1, 2, 1})
    ->Args({1, 3, 1})
    ->Args({1, 4, 1})
    ->Args({1, 1, 0})
    ->Args({1, 4, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The whole frame of BM_RaceFrame with circuit 0's first flyer stepped into view over the far end of
// the straight; range(0) 1 the hardware device, range(1) the weather (3 rain: circuit 0 keeps its
// flyers). The frame draws whatever effects and weather the race effects update has built.
void BM_RaceFrameWithFlyPasts(benchmark::State& state) {
    LoadRaceOn(int(state.range(0)), 640, 480, 3, 0, 0, int32_t(state.range(1)));
    for (int i = 0; i < 3; ++i) Frame();
    Shell().SetFramePeriod(0, 1);
    ViewService().SetPlayerView(0, VIEW_CHASE);
    const int32_t player = gRace.playerCar[0];
    for (int i = 0; i < 200; ++i) UpdateFlyers();
    for (auto _ : state) {
        SetTrafficLightState(2);
        gDriverRecord[player].nTimingMsgTicks = kNoticeTicks;
        Frame();
    }
    const FlyerList& flyers = GetFlyers();
    const int32_t flyerSeen =
        flyers.nCount && flyers.aFlyer[0].pNode ? flyers.aFlyer[0].pNode->byViewMask & 1 : 0;
    if (CarsInView() == 0 || !flyerSeen) state.SkipWithError("the cars or the flyer are not in view");
    state.counters["flyers"] = flyers.nCount;
    state.counters["flyer_in_view"] = flyerSeen;
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    LeaveRace();
}
BENCHMARK(BM_RaceFrameWithFlyPasts)
    ->ArgNames({"hardware", "weather"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 3})
    ->Args({0, 3})
    ->Unit(benchmark::kMillisecond);

// A second of the fly-pasts' own ticks on circuit 1: two straight flyers and the path flyer.
void BM_FlyPastTicks(benchmark::State& state) {
    LoadRaceOn(1, 320, 240, 3, 0, 1, 1);
    for (int i = 0; i < 3; ++i) Frame();
    for (auto _ : state)
        for (int t = 0; t < kTicksPerSecond; ++t) {
            UpdateFlyers();
            if (IsPathFlyerActive()) UpdatePathFlyer();
        }
    state.counters["path_flyer"] = IsPathFlyerActive();
    LeaveRace();
}
BENCHMARK(BM_FlyPastTicks)->Unit(benchmark::kMicrosecond);

} // namespace

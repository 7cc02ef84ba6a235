// The game's frame wait under the real clock: frames paced at 30 a second by WaitFrame, which polls
// the counter and the message queue until the frame period has passed. Reports the processor time
// the waiting takes (cpu_percent, of one core) and the frame rate it holds (frames_per_second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "game/app/shell.h"

namespace {

double Seconds(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// range(0) frames of an idle screen: no work between the waits, so all the time is the wait's.
void PacedFrames(benchmark::State& state) {
    setenv("PLATFORM_CLOCK", "real", 1);
    setenv("PLATFORM_VIDEO", "null", 1);
    const int64_t frames = state.range(0);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID), wallStart = Seconds(CLOCK_MONOTONIC);
        SetFramePeriod(2, 60);
        for (int64_t i = 0; i < frames; i++) WaitFrame();
        cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        wall += Seconds(CLOCK_MONOTONIC) - wallStart;
    }
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["frames_per_second"] = wall > 0 ? double(frames) * double(state.iterations()) / wall : 0;
}
// 300 frames: ten seconds of pacing.
BENCHMARK(PacedFrames)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

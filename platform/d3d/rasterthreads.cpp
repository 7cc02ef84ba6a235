#include "platform/d3d/rasterthreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A draw smaller than this (the triangles' bounding boxes, in pixels) costs less than waking the
// workers.
constexpr double kThreadedPixels = 16384.0;
constexpr int kBandsPerThread = 4;
constexpr int kMinBandRows = 8;
// How long an idle thread watches for the next draw before it sleeps: the draws of a frame come
// close together.
constexpr int kSpins = 1 << 11;

struct Job {
    const RasterTarget* target;
    const RasterState* state;
    const RasterTriangleVertices* triangles;
    const std::array<float, 2>* rows; // each triangle's top and bottom y
    int count;
    int bandRows, bands;
};

struct Pool {
    std::mutex dispatch; // one draw at a time
    std::mutex mutex;    // with wake: sleeping workers
    std::condition_variable wake;
    std::vector<std::thread> workers;
    const Job* job = nullptr; // published by generation
    std::atomic<uint64_t> generation{0};
    std::atomic<int> nextBand{0};
    std::atomic<int> helpers{0}; // workers that draw, the first ones; the others only answer
    std::atomic<int> busy{0};    // workers not yet done with the job: every one answers every job
};

Pool& P() {
    // Left to the end of the process: its threads sleep or watch until then.
    static Pool* pool = new Pool();
    return *pool;
}

std::atomic<int> gChosenThreads{0};

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

int EnvironmentThreads() {
    static const int count = [] {
        if (const char* text = std::getenv("PLATFORM_THREADS"); text && *text) {
            const int n = std::atoi(text);
            if (n >= 1) return std::min(n, kMaxRasterThreads);
        }
        // Every draw waits for every worker to answer, and a worker the system is slow to wake
        // holds the draw up: on a busy machine the race frame took several times as long on eight
        // threads, so more than one is taken only where PLATFORM_THREADS asks.
        return 1;
    }();
    return count;
}

void DrawBands(const Job& job, std::atomic<int>& next) {
    for (int band; (band = next.fetch_add(1, std::memory_order_relaxed)) < job.bands;) {
        const int32_t y0 = band * job.bandRows, y1 = y0 + job.bandRows;
        RasterState s = *job.state;
        s.nClipY0 = std::max(s.nClipY0, y0);
        s.nClipY1 = std::min(s.nClipY1, y1);
        if (s.nClipY0 >= s.nClipY1) continue;
        const float top = float(s.nClipY0), bottom = float(s.nClipY1);
        for (int i = 0; i < job.count; i++) {
            // Rows ceil(top) to ceil(bottom) - 1 are filled: none of them in the band.
            if (job.rows[i][1] <= top || job.rows[i][0] > bottom - 1.f) continue;
            const RasterTriangleVertices& t = job.triangles[i];
            RasterTriangle(*job.target, s, t[0], t[1], t[2]);
        }
    }
}

void Work(int index, uint64_t seen) {
    Pool& p = P();
    for (;;) {
        uint64_t now;
        for (int spins = 0; (now = p.generation.load(std::memory_order_acquire)) == seen;) {
            if (++spins < kSpins) {
                Pause();
                continue;
            }
            std::unique_lock<std::mutex> lock(p.mutex);
            p.wake.wait(lock, [&] { return p.generation.load(std::memory_order_acquire) != seen; });
        }
        seen = now;
        if (index < p.helpers.load(std::memory_order_relaxed)) DrawBands(*p.job, p.nextBand);
        p.busy.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void Run(const Job& job, int helpers) {
    Pool& p = P();
    while (int(p.workers.size()) < helpers) {
        p.workers.emplace_back(Work, int(p.workers.size()), p.generation.load(std::memory_order_relaxed));
        p.workers.back().detach();
    }
    p.job = &job;
    p.nextBand.store(0, std::memory_order_relaxed);
    p.helpers.store(helpers, std::memory_order_relaxed);
    p.busy.store(int(p.workers.size()), std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.generation.fetch_add(1, std::memory_order_release);
    }
    p.wake.notify_all();
    DrawBands(job, p.nextBand);
    for (int spins = 0; p.busy.load(std::memory_order_acquire) != 0; spins++) {
        if (spins < kSpins)
            Pause();
        else
            std::this_thread::yield();
    }
}

} // namespace

int RasterThreadCount() {
    const int chosen = gChosenThreads.load(std::memory_order_relaxed);
    return chosen > 0 ? chosen : EnvironmentThreads();
}

void SetRasterThreadCount(int count) {
    gChosenThreads.store(std::clamp(count, 0, kMaxRasterThreads), std::memory_order_relaxed);
}

void RasterTriangles(const RasterTarget& target, const RasterState& state,
                     const RasterTriangleVertices* triangles, int count) {
    const int threads = RasterThreadCount();
    thread_local std::vector<std::array<float, 2>> rows;
    double pixels = 0.0;
    if (threads > 1 && count > 0) {
        rows.resize(size_t(count));
        const double width = target.nWidth, height = target.nHeight;
        for (int i = 0; i < count; i++) {
            const RasterTriangleVertices& t = triangles[i];
            const float top = std::min({t[0].y, t[1].y, t[2].y}), bottom = std::max({t[0].y, t[1].y, t[2].y});
            const float left = std::min({t[0].x, t[1].x, t[2].x}), right = std::max({t[0].x, t[1].x, t[2].x});
            rows[size_t(i)] = {top, bottom};
            // NaN and huge coordinates fall to the clamps; RasterTriangle refuses those triangles.
            const double w = std::clamp(double(right), 0.0, width) - std::clamp(double(left), 0.0, width);
            const double h = std::clamp(double(bottom), 0.0, height) - std::clamp(double(top), 0.0, height);
            if (w > 0.0 && h > 0.0) pixels += w * h;
        }
    }
    if (threads <= 1 || pixels < kThreadedPixels || target.nHeight <= 0) {
        for (int i = 0; i < count; i++)
            RasterTriangle(target, state, triangles[i][0], triangles[i][1], triangles[i][2]);
        return;
    }
    Job job{};
    job.target = &target;
    job.state = &state;
    job.triangles = triangles;
    job.rows = rows.data();
    job.count = count;
    const int bands = threads * kBandsPerThread;
    job.bandRows = std::max(kMinBandRows, (target.nHeight + bands - 1) / bands);
    job.bands = (target.nHeight + job.bandRows - 1) / job.bandRows;
    std::lock_guard<std::mutex> lock(P().dispatch);
    Run(job, threads - 1);
}

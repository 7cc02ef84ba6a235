#include "platform/d3d/rasterthreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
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

// A draw cut into bands: draw(work, band) draws one band whole.
struct Job {
    void (*draw)(const void* work, int band);
    const void* work;
    int bands;
};

struct TrianglesWork {
    const RasterTarget* target;
    const RasterState* state;
    const RasterTriangleVertices* triangles;
    const std::array<float, 2>* rows; // each triangle's top and bottom y
    int count;
    int bandRows;
};

struct ListWork {
    const RasterList* list;
    const std::array<uint16_t, 2>* bands; // each command's first and last band
    int bandRows;
};

// The draw's ticket in one word: its generation (32 bits), its band count and the next band to take
// (16 bits each). A band is taken by moving the ticket on, so a worker that wakes late to a draw
// already done takes nothing of the next one, and the draw waits only for the bands, never for a
// worker that has not looked yet.
constexpr uint64_t Ticket(uint64_t generation, uint64_t bands, uint64_t next) {
    return generation << 32 | bands << 16 | next;
}
constexpr uint32_t GenerationOf(uint64_t ticket) {
    return uint32_t(ticket >> 32);
}
constexpr int BandsOf(uint64_t ticket) {
    return int(ticket >> 16 & 0xFFFF);
}
constexpr int NextOf(uint64_t ticket) {
    return int(ticket & 0xFFFF);
}

struct Pool {
    std::mutex dispatch; // one draw at a time
    std::mutex mutex;    // with wake: sleeping workers
    std::condition_variable wake;
    std::vector<std::thread> workers;
    std::atomic<const Job*> job{nullptr}; // set before the ticket that names it
    std::atomic<uint64_t> ticket{0};
    std::atomic<int> done{0};     // bands of the current draw finished
    std::atomic<int> sleepers{0}; // workers asleep on wake, or about to be
    std::atomic<int> helpers{0};  // workers that draw, the first ones: the thread count less one
    std::atomic<bool> quit{false};
    bool forkWatched = false;
};

Pool& P() {
    // Left to the end of the process: its threads sleep or watch until then (or a fork).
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
        return std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxRasterThreads);
    }();
    return count;
}

// Bands of at least kMinBandRows rows, kBandsPerThread a thread.
int BandRows(int height, int threads) {
    const int bands = threads * kBandsPerThread;
    return std::max(kMinBandRows, (height + bands - 1) / bands);
}

void DrawTrianglesBand(const void* work, int band) {
    const TrianglesWork& job = *static_cast<const TrianglesWork*>(work);
    const int32_t y0 = band * job.bandRows, y1 = y0 + job.bandRows;
    RasterState s = *job.state;
    s.nClipY0 = std::max(s.nClipY0, y0);
    s.nClipY1 = std::min(s.nClipY1, y1);
    if (s.nClipY0 >= s.nClipY1) return;
    const float top = float(s.nClipY0), bottom = float(s.nClipY1);
    for (int i = 0; i < job.count; i++) {
        // Rows ceil(top) to ceil(bottom) - 1 are filled: none of them in the band.
        if (job.rows[i][1] <= top || job.rows[i][0] > bottom - 1.f) continue;
        const RasterTriangleVertices& t = job.triangles[i];
        RasterTriangle(*job.target, s, t[0], t[1], t[2]);
    }
}

// Every command of the list that may touch the band, in order, clipped to the band's rows.
void DrawListBand(const void* work, int band) {
    const ListWork& job = *static_cast<const ListWork*>(work);
    const RasterList& list = *job.list;
    const int32_t y0 = band * job.bandRows, y1 = y0 + job.bandRows;
    RasterState s{};
    int current = -1;
    bool empty = true;
    for (int i = 0; i < list.nCommands; i++) {
        if (band < job.bands[size_t(i)][0] || band > job.bands[size_t(i)][1]) continue;
        const RasterCommand& c = list.commands[size_t(i)];
        if (c.nState != current) {
            current = c.nState;
            s = list.states[size_t(current)];
            s.nClipY0 = std::max(s.nClipY0, y0);
            s.nClipY1 = std::min(s.nClipY1, y1);
            empty = s.nClipY0 >= s.nClipY1;
        }
        if (empty) continue;
        if (c.bLine)
            RasterLine(list.target, s, c.v[0], c.v[1]);
        else
            RasterTriangle(list.target, s, c.v[0], c.v[1], c.v[2]);
    }
}

// Takes and draws the bands of draw `generation` until none is left.
void DrawBands(Pool& p, uint32_t generation) {
    uint64_t t = p.ticket.load(std::memory_order_acquire);
    for (;;) {
        if (GenerationOf(t) != generation || NextOf(t) >= BandsOf(t)) return;
        if (!p.ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        // The band taken is not done, so the draw, and the job it names, are still there.
        const Job& job = *p.job.load(std::memory_order_acquire);
        job.draw(job.work, NextOf(t));
        p.done.fetch_add(1, std::memory_order_acq_rel);
        t = p.ticket.load(std::memory_order_acquire);
    }
}

void Work(int index) {
    Pool& p = P();
    uint32_t seen = GenerationOf(p.ticket.load(std::memory_order_acquire));
    for (;;) {
        uint32_t now;
        for (int spins = 0; (now = GenerationOf(p.ticket.load(std::memory_order_acquire))) == seen;) {
            if (p.quit.load(std::memory_order_acquire)) return;
            if (++spins < kSpins) {
                Pause();
                continue;
            }
            std::unique_lock<std::mutex> lock(p.mutex);
            p.sleepers.fetch_add(1, std::memory_order_seq_cst);
            p.wake.wait(lock, [&] {
                return GenerationOf(p.ticket.load(std::memory_order_seq_cst)) != seen ||
                       p.quit.load(std::memory_order_seq_cst);
            });
            p.sleepers.fetch_sub(1, std::memory_order_relaxed);
            spins = 0;
        }
        seen = now;
        if (index < p.helpers.load(std::memory_order_relaxed)) DrawBands(p, now);
    }
}

// A child of fork() has only the forking thread, yet a sanitizer's or the library's books would
// still name the workers: they are ended before a fork (after any draw under way) and made again at
// the next draw.
void BeforeFork() {
    Pool& p = P();
    p.dispatch.lock();
    p.quit.store(true, std::memory_order_seq_cst);
    { std::lock_guard<std::mutex> lock(p.mutex); }
    p.wake.notify_all();
    for (std::thread& worker : p.workers) worker.join();
    p.workers.clear();
    p.quit.store(false, std::memory_order_relaxed);
}

void AfterFork() {
    P().dispatch.unlock();
}

void Run(const Job& job, int helpers) {
    Pool& p = P();
    if (!p.forkWatched) {
        pthread_atfork(BeforeFork, AfterFork, AfterFork);
        p.forkWatched = true;
    }
    while (int(p.workers.size()) < helpers) p.workers.emplace_back(Work, int(p.workers.size()));
    // Every band of the last draw is done, so no worker holds its ticket or its job.
    const uint32_t generation = GenerationOf(p.ticket.load(std::memory_order_relaxed)) + 1;
    p.job.store(&job, std::memory_order_relaxed);
    p.done.store(0, std::memory_order_relaxed);
    p.helpers.store(helpers, std::memory_order_relaxed);
    p.ticket.store(Ticket(generation, uint64_t(job.bands), 0), std::memory_order_seq_cst);
    // A worker counts itself asleep before it looks at the ticket a last time: it either sees this
    // draw or is counted here.
    if (p.sleepers.load(std::memory_order_seq_cst) > 0) {
        { std::lock_guard<std::mutex> lock(p.mutex); }
        p.wake.notify_all();
    }
    DrawBands(p, generation);
    for (int spins = 0; p.done.load(std::memory_order_acquire) != job.bands; spins++) {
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
    TrianglesWork work{};
    work.target = &target;
    work.state = &state;
    work.triangles = triangles;
    work.rows = rows.data();
    work.count = count;
    work.bandRows = BandRows(target.nHeight, threads);
    const Job job{DrawTrianglesBand, &work, (target.nHeight + work.bandRows - 1) / work.bandRows};
    std::lock_guard<std::mutex> lock(P().dispatch);
    Run(job, threads - 1);
}

void BeginRasterList(RasterList& list, const RasterTarget& target) {
    list.target = target;
    list.nCommands = list.nStates = list.nPalettes = 0;
    list.pixels = 0.0;
}

int RasterListState(RasterList& list, const RasterState& state, const void* source) {
    if (list.nStates >= kMaxListStates) return 0;
    const size_t i = size_t(list.nStates);
    RasterState& s = list.states[i];
    s = state;
    list.textureSources[i] = nullptr;
    if (state.pTexture) {
        RasterTexture& t = list.textures[i];
        t = *state.pTexture;
        if (t.pPalette) {
            // Palettised textures mostly share one palette: the last one copied is kept.
            const std::array<uint32_t, 256>* last =
                list.nPalettes ? &list.palettes[size_t(list.nPalettes - 1)] : nullptr;
            if (!last || !std::equal(last->begin(), last->end(), t.pPalette)) {
                if (list.nPalettes >= kMaxListPalettes) return 0;
                std::copy_n(t.pPalette, 256, list.palettes[size_t(list.nPalettes)].begin());
                last = &list.palettes[size_t(list.nPalettes++)];
            }
            t.pPalette = last->data();
        }
        s.pTexture = &t;
        list.textureSources[i] = source;
    }
    list.nStates++;
    return 1;
}

namespace {

int AddCommand(RasterList& list, const RasterVertex* v, int line) {
    if (list.nCommands >= kMaxListCommands || list.nStates == 0) return 0;
    RasterCommand& c = list.commands[size_t(list.nCommands++)];
    const int n = line ? 2 : 3;
    float top = v[0].y, bottom = v[0].y, left = v[0].x, right = v[0].x;
    for (int k = 0; k < n; k++) {
        c.v[k] = v[k];
        top = std::min(top, v[k].y), bottom = std::max(bottom, v[k].y);
        left = std::min(left, v[k].x), right = std::max(right, v[k].x);
    }
    if (line) {
        // A line's pixels are its rounded steps, and a point is drawn one pixel wide.
        top -= 1.f, bottom += 1.f, left -= 1.f, right += 1.f;
        c.v[2] = v[1];
    }
    c.top = top, c.bottom = bottom;
    c.nState = uint16_t(list.nStates - 1);
    c.bLine = uint16_t(line);
    const double width = list.target.nWidth, height = list.target.nHeight;
    const double w = std::clamp(double(right), 0.0, width) - std::clamp(double(left), 0.0, width);
    const double h = std::clamp(double(bottom), 0.0, height) - std::clamp(double(top), 0.0, height);
    if (w > 0.0 && h > 0.0) list.pixels += w * h;
    return 1;
}

} // namespace

int RasterListTriangle(RasterList& list, const RasterVertex& v0, const RasterVertex& v1,
                       const RasterVertex& v2) {
    const RasterVertex v[3] = {v0, v1, v2};
    return AddCommand(list, v, 0);
}

int RasterListLine(RasterList& list, const RasterVertex& v0, const RasterVertex& v1) {
    const RasterVertex v[2] = {v0, v1};
    return AddCommand(list, v, 1);
}

int RasterListReads(const RasterList& list, const void* source) {
    for (int i = 0; i < list.nStates; i++)
        if (list.textureSources[size_t(i)] == source) return 1;
    return 0;
}

void DrawRasterList(RasterList& list) {
    const int threads = RasterThreadCount(), height = list.target.nHeight;
    if (list.nCommands == 0 || height <= 0) {
        BeginRasterList(list, list.target);
        return;
    }
    const bool threaded = threads > 1 && list.pixels >= kThreadedPixels;
    ListWork work{};
    work.list = &list;
    work.bandRows = threaded ? BandRows(height, threads) : height;
    const int bands = (height + work.bandRows - 1) / work.bandRows;
    thread_local std::vector<std::array<uint16_t, 2>> spans;
    spans.resize(size_t(list.nCommands));
    for (int i = 0; i < list.nCommands; i++) {
        const RasterCommand& c = list.commands[size_t(i)];
        // A row past either end by one, and NaN anywhere, only costs a look in a band more.
        int first = 0, last = bands - 1;
        if (c.top >= 0.f && c.top < float(height)) first = (int(c.top) - 1) / work.bandRows;
        if (c.bottom >= 0.f && c.bottom < float(height)) last = (int(c.bottom) + 1) / work.bandRows;
        if (c.top >= float(height) || c.bottom < 0.f) first = 1, last = 0; // draws nothing
        spans[size_t(i)] = {uint16_t(std::max(first, 0)), uint16_t(std::min(last, bands - 1))};
    }
    work.bands = spans.data();
    if (!threaded) {
        DrawListBand(&work, 0);
    } else {
        const Job job{DrawListBand, &work, bands};
        std::lock_guard<std::mutex> lock(P().dispatch);
        Run(job, threads - 1);
    }
    BeginRasterList(list, list.target);
}

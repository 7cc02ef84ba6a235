#include "platform/d3d/rasterthreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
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
constexpr float kEarlyWeight = 0.25f;
// How long an idle thread watches for the next draw before it sleeps: the draws of a frame come
// close together.
constexpr int kSpins = 1 << 11;
constexpr int kYields = 64;
// A worker with nothing to draw in the open list looks again this often before it dozes: the
// recorder wakes it when it hands on more, but a wake is a system call on the recording thread and
// a worker woken late leaves more to draw once the recording ends. About one hand-on's time apart.
constexpr int kStreamSpins = 1 << 11;
constexpr int kStreamYields = 4;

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

static_assert(kMaxListBands >= kMaxRasterThreads * kBandsPerThread);
static_assert(kMaxListCommands <= 65536); // bins hold 16-bit indices
// The recorder hands its commands to the workers this often.
constexpr int kPublishEvery = 64;
// How far ahead of its writes the recorder asks for the list's lines.
constexpr int kPrefetchVertices = 16, kPrefetchCommands = 32, kPrefetchEntries = 64;

// A band of the list being drawn as it is recorded: held by one thread at a time (busy), which draws
// the entries of its bin from those done to those published.
struct alignas(64) StreamBand {
    std::atomic<int> published{0};
    std::atomic<int> done{0};
    std::atomic<int> busy{0};
    std::atomic<uint64_t> ticks{0}; // spent drawing it, by its holders in turn
    uint64_t ticksAtClose = 0;
};

struct Stream {
    std::atomic<bool> open{false};
    std::atomic<int> inside{0};       // workers looking at it
    std::atomic<int> dozing{0};       // workers asleep in it, or about to be
    const RasterList* list = nullptr; // set before it opens, read only to draw
    int nBands = 0;
    std::array<StreamBand, kMaxListBands> bands;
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
    // The open list's stream and the last one's, in turn: a worker still leaving the last list
    // (preempted on its way out) holds up only the list after next.
    std::array<Stream, 2> streams;
    std::atomic<Stream*> current{&streams[0]};
    int nextStream = 1;
};

Pool& P() {
    // Left to the end of the process: its threads sleep or watch until then (or a fork).
    static Pool* pool = new Pool();
    return *pool;
}

std::atomic<int> gChosenThreads{0};

// A cheap clock for the bands' costs.
inline uint64_t Ticks() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_ia32_rdtsc();
#else
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

#if defined(__x86_64__) || defined(__i386__)
bool HasPrefetchW() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & bit_PRFCHW);
}
const bool gPrefetchW = HasPrefetchW();
#endif

// Asks for a line about to be written, taken from other processors' caches already.
inline void PrefetchW(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    if (gPrefetchW) asm volatile("prefetchw (%0)" ::"r"(p));
#else
    __builtin_prefetch(p, 1);
#endif
}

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

// Entries from to to of a band's bin, in order, clipped to the band's rows.
void DrawBin(const RasterList& list, int band, int from, int to) {
    const int32_t y0 = list.bandTop[size_t(band)], y1 = list.bandTop[size_t(band + 1)];
    const auto& bin = list.bins[size_t(band)];
    RasterState s{};
    int current = -1;
    bool empty = true;
    for (int k = from; k < to; k++) {
        const RasterCommand& c = list.commands[bin[size_t(k)]];
        const RasterVertex* v = list.vertices.data();
        if (c.nState != current) {
            current = c.nState;
            s = list.states[size_t(current)];
            s.nClipY0 = std::max(s.nClipY0, y0);
            s.nClipY1 = std::min(s.nClipY1, y1);
            empty = s.nClipY0 >= s.nClipY1;
        }
        if (empty) continue;
        if (c.bLine)
            RasterLine(list.target, s, v[c.v[0]], v[c.v[1]]);
        else
            RasterTriangle(list.target, s, v[c.v[0]], v[c.v[1]], v[c.v[2]]);
    }
}

// Takes each band that is free and has entries published beyond those done, from band `start` on,
// and draws them; 1 when it drew anything.
int DrainStream(Stream& st, int start) {
    const int bands = st.nBands;
    int drew = 0;
    for (int k = 0; k < bands; k++) {
        StreamBand& band = st.bands[size_t((start + k) % bands)];
        if (band.done.load(std::memory_order_relaxed) >= band.published.load(std::memory_order_relaxed) ||
            band.busy.load(std::memory_order_relaxed))
            continue;
        int free = 0;
        if (!band.busy.compare_exchange_strong(free, 1, std::memory_order_acquire)) continue;
        const int from = band.done.load(std::memory_order_relaxed);
        const int to = band.published.load(std::memory_order_acquire);
        // A list all drawn may be let go while a worker still looks: it is read only here.
        if (from < to) {
            const uint64_t began = Ticks();
            DrawBin(*st.list, (start + k) % bands, from, to);
            band.ticks.store(band.ticks.load(std::memory_order_relaxed) + Ticks() - began,
                             std::memory_order_relaxed);
            band.done.store(to, std::memory_order_release);
            drew = 1;
        }
        band.busy.store(0, std::memory_order_release);
    }
    return drew;
}

// 1 when a band is free and has entries published beyond those done.
int HasWork(const Stream& st) {
    for (int b = 0; b < st.nBands; b++) {
        const StreamBand& band = st.bands[size_t(b)];
        if (band.done.load(std::memory_order_relaxed) < band.published.load(std::memory_order_relaxed) &&
            !band.busy.load(std::memory_order_relaxed))
            return 1;
    }
    return 0;
}

// Wakes the workers dozing in the stream, after what they wait for was stored.
void WakeDozing(Pool& p, const Stream& st) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (st.dozing.load(std::memory_order_relaxed) == 0) return;
    { std::lock_guard<std::mutex> lock(p.mutex); }
    p.wake.notify_all();
}

// A worker draws in the open list until it is closed.
void WorkOnStream(Pool& p, int index) {
    Stream& st = *p.current.load(std::memory_order_acquire);
    // Counted before it looks: the thread that opens this stream again either sees it inside or it
    // sees the list closed (or the new one open).
    st.inside.fetch_add(1, std::memory_order_seq_cst);
    for (int idle = 0; st.open.load(std::memory_order_seq_cst) && !p.quit.load(std::memory_order_relaxed);) {
        if (DrainStream(st, index)) {
            idle = 0;
        } else if (++idle < kStreamSpins) {
            Pause();
        } else if (idle < kStreamSpins + kStreamYields) {
            std::this_thread::yield();
        } else {
            // A frame that records nothing for a while (a long scene of other work) keeps its
            // workers dozing, not spinning, until the recorder hands on more or closes the list.
            std::unique_lock<std::mutex> lock(p.mutex);
            st.dozing.fetch_add(1, std::memory_order_seq_cst);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (!HasWork(st) && st.open.load(std::memory_order_seq_cst))
                p.wake.wait_for(lock, std::chrono::milliseconds(2));
            st.dozing.fetch_sub(1, std::memory_order_relaxed);
            idle = 0;
        }
    }
    st.inside.fetch_sub(1, std::memory_order_release);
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
    pthread_setname_np(pthread_self(), "raster");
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
        if (index >= p.helpers.load(std::memory_order_relaxed)) continue;
        DrawBands(p, now);
        WorkOnStream(p, index);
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

void MakeWorkers(Pool& p, int helpers) {
    if (!p.forkWatched) {
        pthread_atfork(BeforeFork, AfterFork, AfterFork);
        p.forkWatched = true;
    }
    while (int(p.workers.size()) < helpers) p.workers.emplace_back(Work, int(p.workers.size()));
}

// A new generation of the ticket, which every worker watches, for a draw of `bands` bands (none: the
// open list).
uint32_t Announce(Pool& p, int bands, int helpers) {
    const uint32_t generation = GenerationOf(p.ticket.load(std::memory_order_relaxed)) + 1;
    p.done.store(0, std::memory_order_relaxed);
    p.helpers.store(helpers, std::memory_order_relaxed);
    p.ticket.store(Ticket(generation, uint64_t(bands), 0), std::memory_order_seq_cst);
    // A worker counts itself asleep before it looks at the ticket a last time: it either sees this
    // draw or is counted here.
    if (p.sleepers.load(std::memory_order_seq_cst) > 0) {
        { std::lock_guard<std::mutex> lock(p.mutex); }
        p.wake.notify_all();
    }
    return generation;
}

void Run(const Job& job, int helpers) {
    Pool& p = P();
    MakeWorkers(p, helpers);
    // Every band of the last draw is done, so no worker holds its ticket or its job.
    p.job.store(&job, std::memory_order_relaxed);
    const uint32_t generation = Announce(p, job.bands, helpers);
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

namespace {

// Where the last streamed list of a height spent its drawing time, row by row (smoothed over the
// lists), for cutting the next one's bands.
struct BandCosts {
    int nHeight = 0;
    std::array<float, kMaxListRows> rows{};
};

BandCosts& Costs() {
    static BandCosts* costs = new BandCosts();
    return *costs;
}

// Bands of even cost by the last lists' rows, at least kMinBandRows each; even bands for a new height.
void CutBands(RasterList& list, int height, int threads) {
    const BandCosts& c = Costs();
    const int bands =
        threads > 1 && height <= kMaxListRows ? std::min(threads * kBandsPerThread, kMaxListBands) : 1;
    double total = 0.0;
    if (bands > 1 && c.nHeight == height)
        for (int r = 0; r < height; r++) total += c.rows[size_t(r)];
    int n = 0;
    list.bandTop[0] = 0;
    if (bands > 1 && total > 0.0) {
        double sum = 0.0;
        int top = 0;
        for (int r = 0; r < height && n + 1 < bands; r++) {
            sum += c.rows[size_t(r)];
            if (r + 1 - top >= kMinBandRows && height - (r + 1) >= kMinBandRows &&
                sum >= total * double(n + 1) / double(bands)) {
                top = r + 1;
                list.bandTop[size_t(++n)] = top;
            }
        }
    } else if (bands > 1) {
        const int rows = BandRows(height, threads);
        for (int top = rows; top < height; top += rows) list.bandTop[size_t(++n)] = top;
    }
    list.nBands = n + 1;
    list.bandTop[size_t(list.nBands)] = height;
    for (int b = 0; b < list.nBands; b++)
        for (int r = list.bandTop[size_t(b)]; r < std::min(list.bandTop[size_t(b + 1)], kMaxListRows); r++)
            list.bandOfRow[size_t(r)] = uint8_t(b);
}

// Keeps where the list drawn on threads spent its time, spread evenly over each band's rows.
void MeasureBands(const RasterList& list, const Stream& st) {
    BandCosts& c = Costs();
    const int height = list.bandTop[size_t(list.nBands)];
    if (list.nBands < 2) return;
    const bool same = c.nHeight == height;
    c.nHeight = height;
    for (int b = 0; b < list.nBands; b++) {
        const int top = list.bandTop[size_t(b)], end = list.bandTop[size_t(b + 1)];
        // What is left to draw once the recording ends holds the frame up: it weighs most.
        const StreamBand& band = st.bands[size_t(b)];
        const uint64_t all = band.ticks.load(std::memory_order_relaxed);
        const float perRow =
            (float(all - band.ticksAtClose) + kEarlyWeight * float(band.ticksAtClose)) / float(end - top);
        for (int r = top; r < end; r++) {
            float& row = c.rows[size_t(r)];
            // A short list after a long one moves the profile only as much as it cost.
            row = same ? 0.5f * row + perRow : perRow;
        }
    }
}

// The band of a row, rows past either end in the first or last.
inline int BandOf(const RasterList& list, int row) {
    return list
        .bandOfRow[size_t(std::clamp(row, 0, std::min(list.bandTop[size_t(list.nBands)], kMaxListRows) - 1))];
}

void EmptyList(RasterList& list) {
    list.nCommands = list.nVertices = list.nStates = list.nPalettes = 0;
    std::fill_n(list.binCounts.begin(), list.nBands, 0);
}

// Hands the workers every command recorded so far.
void Publish(RasterList& list) {
    Pool& p = P();
    Stream& st = *p.current.load(std::memory_order_relaxed);
    for (int b = 0; b < list.nBands; b++) {
        std::atomic<int>& published = st.bands[size_t(b)].published;
        if (published.load(std::memory_order_relaxed) != list.binCounts[size_t(b)])
            published.store(list.binCounts[size_t(b)], std::memory_order_release);
    }
    WakeDozing(p, st);
}

void AddCommand(RasterList& list, const int32_t* v, int line) {
    const int index = list.nCommands++;
    PrefetchW(list.commands.data() + std::min(index + kPrefetchCommands, kMaxListCommands - 1));
    RasterCommand& c = list.commands[size_t(index)];
    const RasterVertex* vertices = list.vertices.data();
    float top = vertices[v[0]].y, bottom = top;
    for (int k = 1; k < (line ? 2 : 3); k++)
        top = std::min(top, vertices[v[k]].y), bottom = std::max(bottom, vertices[v[k]].y);
    c.v[0] = v[0], c.v[1] = v[1], c.v[2] = line ? v[1] : v[2];
    if (line) top -= 1.f, bottom += 1.f; // a line's pixels are its rounded steps
    c.nState = uint16_t(list.nStates - 1);
    c.bLine = uint16_t(line);
    // The bands of its rows, a row past either end by one; NaN in all of them (it draws nothing).
    const RasterState& s = list.states[size_t(c.nState)];
    int from = std::max(s.nClipY0, 0), to = std::max(s.nClipY1, 1) - 1;
    if (top >= float(s.nClipY1) || bottom < float(s.nClipY0)) return;
    if (top > float(s.nClipY0)) from = std::max(from, int(top) - 1);
    if (bottom < float(s.nClipY1)) to = std::min(to, int(bottom) + 1);
    const int first = BandOf(list, from), last = BandOf(list, to);
    for (int b = first; b <= last; b++) {
        const int k = list.binCounts[size_t(b)]++;
        PrefetchW(list.bins[size_t(b)].data() + std::min(k + kPrefetchEntries, kMaxListCommands - 1));
        list.bins[size_t(b)][size_t(k)] = uint16_t(index);
    }
    if (list.bStreamed && list.nCommands % kPublishEvery == 0) Publish(list);
}

} // namespace

void BeginRasterList(RasterList& list, const RasterTarget& target) {
    // The workers may be drawing it still.
    if (list.bStreamed) DrawRasterList(list);
    const int threads = RasterThreadCount(), height = std::max(target.nHeight, 1);
    list.target = target;
    CutBands(list, height, threads);
    EmptyList(list);
    list.bStreamed = threads > 1;
    if (!list.bStreamed) return;
    Pool& p = P();
    std::lock_guard<std::mutex> lock(p.dispatch);
    MakeWorkers(p, threads - 1);
    // The list before last was closed, all drawn; a worker may still be on its way out.
    Stream& st = p.streams[size_t(p.nextStream)];
    p.nextStream ^= 1;
    for (int spins = 0; st.inside.load(std::memory_order_seq_cst) != 0; spins++) {
        if (spins < kSpins)
            Pause();
        else
            std::this_thread::yield();
    }
    for (StreamBand& band : st.bands) {
        band.published.store(0, std::memory_order_relaxed);
        band.done.store(0, std::memory_order_relaxed);
        band.busy.store(0, std::memory_order_relaxed);
        band.ticks.store(0, std::memory_order_relaxed);
    }
    st.list = &list;
    st.nBands = list.nBands;
    p.current.store(&st, std::memory_order_seq_cst);
    st.open.store(true, std::memory_order_seq_cst);
    Announce(p, 0, threads - 1);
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

int RasterListRoom(const RasterList& list, int vertices, int commands) {
    return list.nStates > 0 && list.nVertices + vertices <= kMaxListVertices &&
           list.nCommands + commands <= kMaxListCommands;
}

int RasterListVertex(RasterList& list, const RasterVertex& v) {
    const int i = list.nVertices++;
    // The workers read the last list's vertices: each line written is taken back from their caches,
    // so it is asked for well before it is written.
    PrefetchW(list.vertices.data() + std::min(i + kPrefetchVertices, kMaxListVertices - 1));
    list.vertices[size_t(i)] = v;
    return i;
}

void RasterListTriangle(RasterList& list, int v0, int v1, int v2) {
    // Back faces never reach the bands: each band would only find them culled again.
    const RasterVertex* vertices = list.vertices.data();
    if (RasterTriangleDropped(list.states[size_t(list.nStates - 1)], vertices[v0], vertices[v1],
                              vertices[v2]))
        return;
    const int32_t v[3] = {v0, v1, v2};
    AddCommand(list, v, 0);
}

void RasterListLine(RasterList& list, int v0, int v1) {
    const int32_t v[2] = {v0, v1};
    AddCommand(list, v, 1);
}

int RasterListReads(const RasterList& list, const void* source) {
    for (int i = 0; i < list.nStates; i++)
        if (list.textureSources[size_t(i)] == source) return 1;
    return 0;
}

void DrawRasterList(RasterList& list) {
    if (!list.bStreamed) {
        for (int b = 0; b < list.nBands; b++) DrawBin(list, b, 0, list.binCounts[size_t(b)]);
        EmptyList(list);
        return;
    }
    Pool& p = P();
    Stream& st = *p.current.load(std::memory_order_relaxed);
    for (int b = 0; b < list.nBands; b++)
        st.bands[size_t(b)].ticksAtClose = st.bands[size_t(b)].ticks.load(std::memory_order_relaxed);
    Publish(list);
    // Drawn alongside the workers until every band is done, then closed once no worker looks at it.
    for (int spins = 0;; spins++) {
        bool finished = true;
        for (int b = 0; b < list.nBands && finished; b++)
            finished = st.bands[size_t(b)].done.load(std::memory_order_acquire) >= list.binCounts[size_t(b)];
        if (finished) break;
        if (DrainStream(st, 0))
            spins = 0;
        else if (spins < kSpins)
            Pause();
        else
            std::this_thread::yield(); // a worker holding a band may wait for this processor
    }
    MeasureBands(list, st);
    // Workers still looking find nothing to draw; the next list waits for them to leave.
    st.open.store(false, std::memory_order_seq_cst);
    WakeDozing(p, st);
    list.bStreamed = 0;
    EmptyList(list);
}

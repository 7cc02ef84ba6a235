// The rasteriser on threads: a draw of many pixels is cut into bands of the target's rows, and a pool
// of worker threads takes the bands, each band drawn whole by one thread with the triangles in the
// order given. A pixel lies in one band, and a triangle's rows do not depend on where its fill starts,
// so every pixel is the one a single thread draws, whatever the number of threads.
#pragma once
#include <array>
#include <cstdint>

#include "platform/d3d/raster.h"

constexpr int kMaxRasterThreads = 8;

using RasterTriangleVertices = std::array<RasterVertex, 3>;

// PLATFORM_THREADS (1 to 8), else the processors, at most 8; one keeps every draw on the calling
// thread.
int RasterThreadCount();
// A test's or a benchmark's choice, 1 to 8; 0 goes back to the environment's.
void SetRasterThreadCount(int count);

// RasterTriangle for each triangle in turn, the same pixels on any number of threads.
void RasterTriangles(const RasterTarget& target, const RasterState& state,
                     const RasterTriangleVertices* triangles, int count);

// A frame's drawing into one target, recorded in the order given with a copy of the state each
// command needs (its texture description and palette among it) and drawn band by band of the
// target's rows: each band by one thread at a time, with its commands in order, so each pixel is the
// one drawing the commands one by one on one thread makes. The bands are cut where the last list of
// the same height cost the same time to draw. On more than one thread the workers draw
// what was recorded while the recording goes on; what a command reads and writes (the target, its Z
// buffer, the texels) must not change until the list is drawn.
constexpr int kMaxListCommands = 32768;
constexpr int kMaxListVertices = 65536;
constexpr int kMaxListStates = 4096;
constexpr int kMaxListPalettes = 256;
constexpr int kMaxListBands = 32;
constexpr int kMaxListRows = 4096; // a taller target is drawn in one band

struct RasterCommand {
    int32_t v[3];    // indices in the list's vertices; a line takes the first two
    uint16_t nState; // index in the list's states
    uint16_t bLine;
};

struct RasterList {
    // Read by the workers all the time: kept off the line of the counts the recorder moves.
    RasterTarget target;
    int nBands;
    int bStreamed;                                  // workers draw it as it grows
    std::array<int32_t, kMaxListBands + 1> bandTop; // each band's first row, then the height
    std::array<uint8_t, kMaxListRows> bandOfRow;
    alignas(64) int nCommands;
    int nVertices, nStates, nPalettes;
    std::array<RasterCommand, kMaxListCommands> commands;
    std::array<RasterVertex, kMaxListVertices> vertices;
    std::array<RasterState, kMaxListStates> states;
    std::array<RasterTexture, kMaxListStates> textures;     // each state's own
    std::array<const void*, kMaxListStates> textureSources; // whose texels each one reads
    std::array<std::array<uint32_t, 256>, kMaxListPalettes> palettes;
    // Each band's commands, in order.
    std::array<int, kMaxListBands> binCounts;
    std::array<std::array<uint16_t, kMaxListCommands>, kMaxListBands> bins;
};

// Empties the list and sets the target its commands draw into; on more than one thread the workers
// start on it. Every begun list is drawn (DrawRasterList) before another is begun.
void BeginRasterList(RasterList& list, const RasterTarget& target);
// The state of the commands that follow, with its texture (and a palettised texture's palette)
// copied; source names the texels for RasterListReads. 0 when the list is full.
int RasterListState(RasterList& list, const RasterState& state, const void* source);
// 1 when so many more vertices and commands fit.
int RasterListRoom(const RasterList& list, int vertices, int commands);
// A vertex the commands after it may name, and its index; only where RasterListRoom said it fits.
int RasterListVertex(RasterList& list, const RasterVertex& v);
// A triangle or a line (RasterTriangle, RasterLine) of the list's vertices in the last state; only
// where RasterListRoom said it fits.
void RasterListTriangle(RasterList& list, int v0, int v1, int v2);
void RasterListLine(RasterList& list, int v0, int v1);
// 1 when a command of the list reads the texels of source.
int RasterListReads(const RasterList& list, const void* source);
// Draws what is left of the list, waits for the workers to let it go and empties it.
void DrawRasterList(RasterList& list);

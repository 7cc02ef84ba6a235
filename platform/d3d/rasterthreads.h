// The rasteriser on threads: a draw of many pixels is cut into bands of the target's rows, and a pool
// of worker threads takes the bands, each band drawn whole by one thread with the triangles in the
// order given. A pixel lies in one band, and a triangle's rows do not depend on where its fill starts,
// so every pixel is the one a single thread draws, whatever the number of threads.
#pragma once
#include <array>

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

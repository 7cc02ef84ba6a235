// The track's collision surface: the drivable ground as a triangle soup with a surface code per
// triangle, indexed by a grid of 256-unit cells that split four by four down to 1-unit cells where
// the ground is detailed. It answers how high the ground is under a point, with which normal and
// code. The item is checked whole when it is bound and then read in place, so it must stay in memory
// (the KEEP pack does) until the next bind. Every caller owns the triangle index its queries start
// from (a cache), 0 at the start of a race.
#pragma once
#include <cstddef>
#include <cstdint>

struct CarBody;
struct CarDrivetrain;

constexpr int32_t kSurfaceLevels = 5;
constexpr uint16_t kSplitCell = 0xFFFF;
constexpr uint16_t kShadedGround = 0x80; // darkens a car standing on it
constexpr int32_t kBumpCount = 15;

// On-disk records, little-endian; the arrays are read through these layouts.
struct SurfaceCell {
    uint16_t nFirst;  // kSplitCell, or the leaf's triangle count (signed; 0 or less: none)
    uint16_t nSecond; // the first child in the next level's table, or the leaf's first list index
};
struct SurfaceVertex {
    int32_t x, y, z;
};
struct SurfaceTriangle {
    uint16_t a, b, c;
    uint16_t nCode; // SurfaceKind, | kShadedGround
};
static_assert(sizeof(SurfaceCell) == 4);
static_assert(sizeof(SurfaceVertex) == 12);
static_assert(sizeof(SurfaceTriangle) == 8);
constexpr size_t kSurfaceHeaderSize = 20;

extern const int32_t gBumpTable[kBumpCount];
// The bump table starts again at its first entry, as every race does.
void ResetBumpCycle();

// Checks the item of size bytes whole (every vertex within 16384 units in x and z) and binds it.
// Answers null, or the fault and binds nothing.
const char* ReadCollisionSurface(const void* item, size_t size);
// As ReadCollisionSurface; a bad item is fatal, naming the open pack. Answers 1.
int32_t BindCollisionSurface(const void* item, size_t size);
// Forgets the item. Its memory belongs to the KEEP pack, which goes with that pack's release.
void FreeCollisionSurface();

int32_t GetSurfaceTriangleCount();
SurfaceTriangle GetSurfaceTriangle(int32_t triangle); // zeros outside the list
SurfaceVertex GetSurfaceVertex(int32_t vertex);       // zeros outside the list

// Whether the triangle contains the point in the ground plane (y ignored), edges included.
int32_t PointInTriangle(const int32_t* point, int32_t triangle);
// 1 and the triangle in *cache when a triangle of the point's leaf contains it; else 0, *cache kept.
// A point outside the grid finds nothing.
int32_t FindSurfaceTriangle(const int32_t* point, uint16_t* cache);
// The ground height under the point's x and z, with the unit normal and the code of the triangle used.
// When no triangle contains the point the cached one's plane is extended under it. A cache beyond the
// triangle list counts as triangle 0; with nothing bound the ground is flat at 0.
int32_t SurfaceHeightAt(const int32_t* point, int32_t* normal, uint16_t* code, uint16_t* cache);
// The ground height, SurfaceKind and shading under each of the car's eight world corners, each from
// the car's own triangle cache for that corner; grass and gravel shake a car faster than 0.5 through
// the shared bump table, and shaded corners darken the car's root node.
void UpdateCarGroundHeights(CarBody* body, CarDrivetrain* drivetrain);

// Circuit data for the sample disc and for test fixtures: the AI line with its walls and Hold Speed
// bytes, the pit line, the grid slots and the collision surface, each encoded as the race reads it,
// and the sample oval built from them (a start straight, two bends with kerbs and gravel, walls a
// few units outside both edges) with its track model, which draws the walls as barriers.
// Little-endian, 16.16 unless said.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/kd3dwriter.h"

using Point3 = std::array<int32_t, 3>;

struct CircuitSection {
    Point3 left{}, best{}, over{}, right{};
    uint8_t startBest = 96, startOver = 160;
    int32_t bestSpeed = 0, overSpeed = 0; // whole units
};

enum : int8_t {
    BARRIER_KIND_SOFT = 0,
    BARRIER_KIND_HARD = 1,
    BARRIER_KIND_BOUNDARY = 2, // a car through it is captured and led back
    BARRIER_KIND_GUIDE = 3,    // a recovering car slides along it
};

struct CircuitBarrier {
    Point3 start{}, end{};
    int8_t kind = BARRIER_KIND_HARD;
};

struct GridSlotRecord {
    int32_t x = 0, z = 0, x2 = 0, z2 = 0; // the slot's line across the lane, left end first
    int16_t heading = 0;                  // forward is (cos h, 0, -sin h)
};

// The collision surface as stored: every table as it lies in the item.
struct SurfaceImage {
    int32_t originX = 0, originZ = 0;
    std::array<std::vector<std::array<uint16_t, 2>>, 5> cells; // {first word, second word}
    std::vector<Point3> vertices;
    std::vector<std::array<uint16_t, 4>> triangles; // a, b, c, code
    std::vector<uint16_t> indices;
    uint16_t width = 0;
};

// Boundary and guide rings: the race links each run of them joined end to start into one ring.
// Appends the members from each point to the next, member k of kinds[k].
void AppendBarrierRing(std::vector<CircuitBarrier>& out, const std::vector<Point3>& points,
                       const std::vector<int8_t>& kinds);
// Null when every run of ring members is joined end to start throughout, holds a boundary, and each
// member has its free side (a boundary's left, a guide's right, along its run) toward the nearest
// point of the racing line; else what is wrong.
const char* CheckBarrierRings(const std::vector<CircuitBarrier>& barriers,
                              const std::vector<CircuitSection>& sections);

std::vector<uint8_t> EncodeAiLineData(const std::vector<CircuitSection>& sections,
                                      const std::vector<CircuitBarrier>& barriers,
                                      const std::vector<uint8_t>& hold);
std::vector<uint8_t> EncodePitLine(const std::vector<CircuitSection>& points);
std::vector<uint8_t> EncodeGridSlots(const std::vector<GridSlotRecord>& slots); // 32 slots, the rest zero
std::vector<uint8_t> EncodeCollisionSurface(const SurfaceImage& surface);

// Files the triangles in a grid of width x rows 256-unit cells from the origin: each leaf lists every
// triangle whose box overlaps the cell's inside, and a cell overlapping more than leafLimit triangles
// splits four by four, down to 1-unit cells.
SurfaceImage BuildSurfaceImage(int32_t originX, int32_t originZ, uint16_t width, uint16_t rows,
                               std::vector<Point3> vertices, std::vector<std::array<uint16_t, 4>> triangles,
                               int32_t leafLimit);

// The Best Speeds: as fast as every computer driver of the sample disc rounds the oval inside the
// road band.
struct OvalParams {
    int32_t straightSpeed = 250;
    int32_t bendSpeed = 160; // also taken from 30 units before each bend
};

struct SampleCircuit {
    std::vector<CircuitSection> sections;
    std::vector<CircuitBarrier> barriers;
    std::vector<uint8_t> hold;
    std::vector<CircuitSection> pit;
    std::vector<GridSlotRecord> slots; // the race grid, 16 slots
    SurfaceImage surface;
    Kd3dModel track;
    int32_t cellColumns = 0, cellRows = 0; // the track model's 64-unit cells, row 0 at the largest z
    std::vector<std::array<int32_t, 2>> cellCentres;
};

// The two colours of the barriers drawn along the oval's walls (upright stripes): magentas that
// nothing else on the disc shows.
constexpr uint32_t kSampleWallColours[2] = {0xD030D0, 0x982098};

// Whole units: a start straight from the start line at (0, -125) along +x, bends of radius 125 about
// (200, 0) and (-200, 0), travelled with the oval's inside on the left. The ground rises gently along
// x and z (y = x / 64 + z / 128).
SampleCircuit BuildSampleOval(const OvalParams& params = {});
int32_t SampleOvalHeight(int32_t x, int32_t z); // 16.16 in, 16.16 out

// Trackside objects of the FREE pack, each object a top-level node standing on the oval's ground at a
// place (whole units; the heading turns a board's long axis from +x toward +z, radians): cones with
// their centre half their height up, tipping signs and knockable boards standing on their base, and
// animated objects whose child node 1 shows up to three looks. The sample places: cones along the
// start straight, signs and boards in the first bend, animated objects beyond the outer wall.
struct TracksidePlace {
    double x, z, heading;
};
Kd3dModel SampleConeModel(const std::vector<TracksidePlace>& at);
Kd3dModel SampleSignModel(const std::vector<TracksidePlace>& at);
Kd3dModel SampleBoardModel(const std::vector<TracksidePlace>& at);
Kd3dModel SampleAnimatedModel(const std::vector<TracksidePlace>& at, int32_t looks);
// The horizon pack's first two models: the straight flyers (two under the top node, the second with
// four lamp children, and a child of id 999 between them; with flyers 1 only the first and the child
// of id 999) and the path flyer (its first four children lamps).
Kd3dModel SampleFlyerModel(int32_t flyers = 2);
Kd3dModel SamplePathFlyerModel();
std::vector<TracksidePlace> SampleConePlaces();
std::vector<TracksidePlace> SampleSignPlaces();
std::vector<TracksidePlace> SampleBoardPlaces();
std::vector<TracksidePlace> SampleAnimatedPlaces();

// The KEEP pack's four items, the FREE pack's twelve (the detail 0-2 AI line, the track, two scenery
// models, the TV cameras, three detail variants, four object models) and the HOR pack's nine (flyer,
// path flyer, seven skies). Each circuit's flyer model has one flyer for each route the game gives
// the circuit's fly-pasts: circuit 8 has one, the others two.
std::vector<BfpItem> CircuitKeepItems(const SampleCircuit& circuit);
std::vector<BfpItem> CircuitFreeItems(const SampleCircuit& circuit);
std::vector<BfpItem> CircuitHorizonItems(int32_t circuit = 0);

// The KEEP, FREE and HOR packs of every circuit (HARL... to MOSS...) in the CD folder: the oval each time.
int WriteSampleCircuit(const std::string& root);

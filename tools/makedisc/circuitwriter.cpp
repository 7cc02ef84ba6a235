#include "tools/makedisc/circuitwriter.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/bytes.h"
#include "tools/makedisc/bmpwriter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfStraight = 200, kRadius = 125, kHalfWidth = 7, kWallOffset = 10;
constexpr double kKerbEdge = 8.5, kGravelEdge = 16, kOverOffset = 3;
constexpr int32_t kSections = 144;
constexpr int32_t kGroundStep = 4;                // units between surface vertices
constexpr int32_t kGroundX = 352, kGroundZ = 160; // the ground's half extents, whole 64-unit cells
constexpr int32_t kQuadsPerCell = 8;

int32_t Fixed(double units) {
    return static_cast<int32_t>(std::lround(units * 65536.0));
}
Point3 At(double x, double z) {
    const int32_t fx = Fixed(x), fz = Fixed(z);
    return {fx, 0, fz};
}
// A line point as an editor leaves it, half a unit above the ground; the race puts it on the ground.
Point3 Above(double x, double z) {
    Point3 p = At(x, z);
    p[1] = SampleOvalHeight(p[0], p[2]) + 0x8000;
    return p;
}

void PutPoint(ByteWriter& w, const Point3& p) {
    for (int32_t v : p) w.I32(v);
}

void PutSection(ByteWriter& w, const CircuitSection& s) {
    PutPoint(w, s.left), PutPoint(w, s.best), PutPoint(w, s.over), PutPoint(w, s.right);
    w.U8(s.startBest), w.U8(0), w.I16(0);
    w.I32(s.bestSpeed), w.I32(s.overSpeed);
    w.U8(s.startOver), w.U8(0), w.I16(0);
}

// A place on the oval's centre line by distance s from the start line: position and forward.
struct Place {
    double x, z, fx, fz;
    int bend;
};
constexpr double kBendLength = kPi * kRadius;
constexpr double kLapLength = 4 * kHalfStraight + 2 * kBendLength;

Place OnCentreLine(double s, double offset = 0) {
    s = std::fmod(s, kLapLength);
    Place p{};
    const double r = kRadius - offset; // offset toward the left, the inside
    if (s < kHalfStraight) {
        p = {s, -kRadius, 1, 0, 0};
    } else if (s < kHalfStraight + kBendLength) {
        const double a = (s - kHalfStraight) / kRadius;
        return {kHalfStraight + r * std::sin(a), -r * std::cos(a), std::cos(a), std::sin(a), 1};
    } else if (s < 3 * kHalfStraight + kBendLength) {
        p = {kHalfStraight - (s - kHalfStraight - kBendLength), kRadius, -1, 0, 0};
    } else if (s < 3 * kHalfStraight + 2 * kBendLength) {
        const double a = (s - 3 * kHalfStraight - kBendLength) / kRadius;
        return {-kHalfStraight - r * std::sin(a), r * std::cos(a), -std::cos(a), -std::sin(a), 1};
    } else {
        p = {-kHalfStraight + (s - 3 * kHalfStraight - 2 * kBendLength), -kRadius, 1, 0, 0};
    }
    p.x += -p.fz * offset, p.z += p.fx * offset;
    return p;
}

// Signed distance outward from the centre line, and whether the place lies beside a bend.
double Outward(double x, double z, int* bend) {
    *bend = std::fabs(x) > kHalfStraight;
    if (*bend) {
        const double cx = x > 0 ? kHalfStraight : -kHalfStraight;
        return std::hypot(x - cx, z) - kRadius;
    }
    return std::fabs(z) - kRadius;
}

uint16_t GroundCode(double x, double z) {
    int bend;
    const double d = Outward(x, z, &bend);
    if (std::fabs(d) <= kHalfWidth) return 0;
    if (bend && std::fabs(d) <= kKerbEdge) return 1;
    if (bend && d > 0 && d <= kGravelEdge) return 3;
    return 2;
}

// One closed wall around the oval at offset units left of the centre line, its straights in pieces
// of 40 units and its bends in 12 chords, every chord steep enough either way for its line terms.
void AddWall(std::vector<CircuitBarrier>& out, double offset) {
    std::vector<Point3> corners;
    const double r = kRadius - offset;
    for (int k = 0; k < 5; ++k) corners.push_back(At(40.0 * k, -r));
    for (int k = 0; k < 12; ++k) {
        const double a = kPi * k / 12;
        corners.push_back(At(kHalfStraight + r * std::sin(a), -r * std::cos(a)));
    }
    for (int k = 0; k < 10; ++k) corners.push_back(At(kHalfStraight - 40.0 * k, r));
    for (int k = 0; k < 12; ++k) {
        const double a = kPi * k / 12;
        corners.push_back(At(-kHalfStraight - r * std::sin(a), r * std::cos(a)));
    }
    for (int k = 0; k < 5; ++k) corners.push_back(At(-kHalfStraight + 40.0 * k, -r));
    for (size_t k = 0; k < corners.size(); ++k)
        out.push_back({corners[k], corners[(k + 1) % corners.size()], 1});
}

// A gap in the outer wall of the first bend, in the chord from 45 to 60 degrees round it. A car that
// runs off through it meets a boundary 1.5 units outside the wall line, as wide as the gap; guides
// from its ends run out 30 units, closing in by 3, so that a recovering car is led back through the
// gap and not behind the walls beside it.
void AddRunOffGap(std::vector<CircuitBarrier>& out) {
    const double r = kRadius + kWallOffset;
    const double a0 = kPi / 4, a1 = kPi / 3;
    const double x0 = kHalfStraight + r * std::sin(a0), z0 = -r * std::cos(a0);
    const double x1 = kHalfStraight + r * std::sin(a1), z1 = -r * std::cos(a1);
    const Point3 from = At(x0, z0), to = At(x1, z1);
    const auto chord = std::find_if(out.begin(), out.end(), [&](const CircuitBarrier& b) {
        return b.kind == BARRIER_KIND_HARD && b.start == from && b.end == to;
    });
    if (chord == out.end()) return;
    const double length = std::hypot(x1 - x0, z1 - z0);
    const double ux = (x1 - x0) / length, uz = (z1 - z0) / length; // along the travel
    const double ox = uz, oz = -ux;                                // outward, away from the road
    auto along = [&](double t, double out_, double side) {
        return At(x0 + ux * (t * length + side) + ox * out_, z0 + uz * (t * length + side) + oz * out_);
    };
    const Point3 gapStart = along(0.3, 0, 0), gapEnd = along(0.7, 0, 0);
    *chord = {from, gapStart, BARRIER_KIND_HARD};
    out.insert(chord + 1, {gapEnd, to, BARRIER_KIND_HARD});
    constexpr double kOut = 1.5, kRunOut = 30, kCloseIn = 3;
    AppendBarrierRing(out,
                      {along(0.3, kOut + kRunOut, kCloseIn), along(0.3, kOut, 0), along(0.7, kOut, 0),
                       along(0.7, kOut + kRunOut, -kCloseIn)},
                      {BARRIER_KIND_GUIDE, BARRIER_KIND_BOUNDARY, BARRIER_KIND_GUIDE});
}

// The track's pictures share one colour table, as the race's palettized textures share the track's
// texture palette (filled from the first picture loaded). Entry 0 is black, which no picture shows:
// textures are keyed on entry 0.
constexpr uint32_t kTrackColours[] = {0x000000,
                                      0x505050,
                                      0x707070,
                                      0xE02020,
                                      0xF0F0F0,
                                      0x207020,
                                      0x30A030,
                                      0xB09060,
                                      0xC0A070,
                                      kSampleWallColours[0],
                                      kSampleWallColours[1]};

uint32_t TrackColour(uint32_t rgb) {
    const auto at = std::find(std::begin(kTrackColours), std::end(kTrackColours), rgb);
    return at == std::end(kTrackColours) ? 0 : uint32_t(at - std::begin(kTrackColours));
}

// A checker of two track colours, stripes squares a side.
std::vector<uint8_t> Picture(uint32_t a, uint32_t b, int stripes) {
    const uint32_t index[2] = {TrackColour(a), TrackColour(b)};
    return EncodeBmp(
        MakeBmpPicture(32, 32, 8, {std::begin(kTrackColours), std::end(kTrackColours)}, [&](int x, int y) {
            return index[((x / (32 / stripes)) + (y / (32 / stripes))) & 1];
        }));
}

// The barriers drawn along the walls: a band of kWallHeight on the ground in upright stripes of the
// wall colours, each wall segment in pieces of at most kWallPiece, every piece filed in the track
// cell under its middle.
constexpr double kWallHeight = 1.2, kWallPiece = 8;
constexpr int16_t kWallTexture = 4; // after the four ground kinds

std::vector<uint8_t> WallPicture() {
    const uint32_t index[2] = {TrackColour(kSampleWallColours[0]), TrackColour(kSampleWallColours[1])};
    return EncodeBmp(MakeBmpPicture(32, 32, 8, {std::begin(kTrackColours), std::end(kTrackColours)},
                                    [&](int x, int) { return index[x / 8 & 1]; }));
}

struct WallPiece {
    double x0, z0, x1, z1;
};

std::vector<std::vector<WallPiece>> WallPiecesByCell(const std::vector<CircuitBarrier>& barriers,
                                                     int32_t columns, int32_t rows) {
    std::vector<std::vector<WallPiece>> cells(size_t(columns) * size_t(rows));
    for (const CircuitBarrier& b : barriers) {
        // Boundaries and guides only catch and lead back a car that ran off: nothing stands there.
        if (b.kind != BARRIER_KIND_HARD && b.kind != BARRIER_KIND_SOFT) continue;
        const double x0 = b.start[0] / 65536.0, z0 = b.start[2] / 65536.0;
        const double dx = b.end[0] / 65536.0 - x0, dz = b.end[2] / 65536.0 - z0;
        const int n = std::max(1, int(std::ceil(std::hypot(dx, dz) / kWallPiece)));
        for (int k = 0; k < n; ++k) {
            const double a = double(k) / n, e = double(k + 1) / n;
            const WallPiece p{x0 + dx * a, z0 + dz * a, x0 + dx * e, z0 + dz * e};
            const int32_t column = int32_t(std::floor(((p.x0 + p.x1) / 2 + kGroundX) / 64));
            const int32_t row = int32_t(std::floor((kGroundZ - (p.z0 + p.z1) / 2) / 64));
            if (column < 0 || column >= columns || row < 0 || row >= rows) continue;
            cells[size_t(row) * size_t(columns) + size_t(column)].push_back(p);
        }
    }
    return cells;
}

// Both sides of each piece, each with its own vertices and normal, so that a wall is lit and seen
// from the road and from behind alike. Faces go as the ground's do: (0, 2, 1), (0, 3, 2) faces the
// normal (dz, 0, -dx) of a piece from (x0, z0) to (x1, z1).
void AddWallFaces(Kd3dMesh& mesh, const std::vector<WallPiece>& pieces, int32_t cx, int32_t cz) {
    for (const WallPiece& p : pieces) {
        const double dx = p.x1 - p.x0, dz = p.z1 - p.z0, length = std::hypot(dx, dz);
        for (int side = 0; side < 2; ++side) {
            const double sign = side ? -1 : 1;
            const int16_t base = int16_t(mesh.vertices.size());
            const int corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}; // along, up
            for (const auto& k : corner) {
                const int32_t x = Fixed(p.x0 + dx * k[0]), z = Fixed(p.z0 + dz * k[0]);
                Kd3dVertex v;
                v.x = x - (cx << 16), v.z = z - (cz << 16);
                v.y = SampleOvalHeight(x, z) + (k[1] ? Fixed(kWallHeight) : 0);
                v.u = k[0] ? 0x10000 : 0, v.v = k[1] ? -0x4000 : 0;
                v.nx = Fixed(sign * dz / length), v.ny = 0, v.nz = Fixed(sign * -dx / length);
                mesh.vertices.push_back(v);
            }
            const int16_t order[2][6] = {{0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}};
            for (int t = 0; t < 2; ++t) {
                Kd3dFace f;
                f.texture = kWallTexture;
                f.a = int16_t(base + order[side][3 * t]);
                f.b = int16_t(base + order[side][3 * t + 1]);
                f.c = int16_t(base + order[side][3 * t + 2]);
                mesh.faces.push_back(f);
            }
        }
    }
}

struct Box {
    int64_t x0, x1, z0, z1;
};

struct Filing {
    SurfaceImage& image;
    const std::vector<Box>& boxes;
    int32_t leafLimit;

    // Fills entry `at` of the level's table for the square cell from (x0, z0) of side `size`.
    void File(int32_t level, size_t at, int64_t x0, int64_t z0, int64_t size,
              const std::vector<uint16_t>& from) {
        std::vector<uint16_t> inside;
        for (uint16_t t : from) {
            const Box& b = boxes[t];
            if (b.x0 < x0 + size && b.x1 > x0 && b.z0 < z0 + size && b.z1 > z0) inside.push_back(t);
        }
        if (int32_t(inside.size()) > leafLimit && level < 4) {
            auto& next = image.cells[size_t(level) + 1];
            const size_t first = next.size();
            next.resize(first + 16);
            image.cells[size_t(level)][at] = {0xFFFF, uint16_t(first)};
            const int64_t quarter = size / 4;
            for (int cz = 0; cz < 4; ++cz)
                for (int cx = 0; cx < 4; ++cx)
                    File(level + 1, first + size_t(cx + 4 * cz), x0 + cx * quarter, z0 + cz * quarter,
                         quarter, inside);
            return;
        }
        image.cells[size_t(level)][at] = {uint16_t(inside.size()), uint16_t(image.indices.size())};
        image.indices.insert(image.indices.end(), inside.begin(), inside.end());
    }
};

} // namespace

int32_t SampleOvalHeight(int32_t x, int32_t z) {
    return (x >> 6) + (z >> 7);
}

void AppendBarrierRing(std::vector<CircuitBarrier>& out, const std::vector<Point3>& points,
                       const std::vector<int8_t>& kinds) {
    for (size_t k = 0; k + 1 < points.size() && k < kinds.size(); ++k)
        out.push_back({points[k], points[k + 1], kinds[k]});
}

const char* CheckBarrierRings(const std::vector<CircuitBarrier>& barriers,
                              const std::vector<CircuitSection>& sections) {
    auto ringKind = [](int8_t kind) { return kind == BARRIER_KIND_BOUNDARY || kind == BARRIER_KIND_GUIDE; };
    size_t k = 0;
    while (k < barriers.size()) {
        if (!ringKind(barriers[k].kind)) {
            ++k;
            continue;
        }
        int boundaries = 0;
        for (size_t first = k; k < barriers.size() && ringKind(barriers[k].kind); ++k) {
            const CircuitBarrier& b = barriers[k];
            if (k > first && b.start != barriers[k - 1].end)
                return "a ring breaks: a member does not start where the last ended";
            boundaries += b.kind == BARRIER_KIND_BOUNDARY;
            // A boundary's free side is the left of its run, a guide's the right; the road's nearest
            // point of the racing line must lie on it.
            const double sx = b.start[0] / 65536.0, sz = b.start[2] / 65536.0;
            const double dx = b.end[0] / 65536.0 - sx, dz = b.end[2] / 65536.0 - sz;
            const double mx = sx + dx / 2, mz = sz + dz / 2;
            double nearest = 1e30, rx = 0, rz = 0;
            for (size_t i = 0; i < sections.size(); ++i) {
                const Point3 &p = sections[i].best, &q = sections[(i + 1) % sections.size()].best;
                const double px = p[0] / 65536.0, pz = p[2] / 65536.0;
                const double qx = q[0] / 65536.0 - px, qz = q[2] / 65536.0 - pz;
                const double span = qx * qx + qz * qz;
                const double t =
                    span > 0 ? std::clamp(((mx - px) * qx + (mz - pz) * qz) / span, 0.0, 1.0) : 0;
                const double fx = px + t * qx - mx, fz = pz + t * qz - mz;
                const double d = std::hypot(fx, fz);
                if (d < nearest) nearest = d, rx = fx, rz = fz;
            }
            const double left = -dz * rx + dx * rz;
            if (b.kind == BARRIER_KIND_BOUNDARY ? left <= 0 : left >= 0)
                return "a ring member has its free side away from the road";
        }
        if (!boundaries) return "a ring has no boundary: a captured car would be let go at once";
    }
    return nullptr;
}

std::vector<uint8_t> EncodeAiLineData(const std::vector<CircuitSection>& sections,
                                      const std::vector<CircuitBarrier>& barriers,
                                      const std::vector<uint8_t>& hold) {
    ByteWriter w;
    w.I32(int32_t(sections.size()));
    for (const CircuitSection& s : sections) PutSection(w, s);
    w.I32(int32_t(barriers.size()));
    for (const CircuitBarrier& b : barriers) {
        PutPoint(w, b.start), PutPoint(w, b.end);
        w.Zeros(85 - 24);
        w.U8(uint8_t(b.kind));
        w.Zeros(2);
    }
    for (size_t i = 0; i < sections.size(); ++i) w.U8(i < hold.size() ? hold[i] : 0);
    return w.out;
}

std::vector<uint8_t> EncodePitLine(const std::vector<CircuitSection>& points) {
    ByteWriter w;
    w.I32(int32_t(points.size()));
    for (const CircuitSection& s : points) PutSection(w, s);
    return w.out;
}

std::vector<uint8_t> EncodeGridSlots(const std::vector<GridSlotRecord>& slots) {
    ByteWriter w;
    for (size_t i = 0; i < 32; ++i) {
        const GridSlotRecord s = i < slots.size() ? slots[i] : GridSlotRecord{};
        w.I32(s.x), w.I32(s.z), w.I32(s.x2), w.I32(s.z2), w.I16(s.heading), w.U16(0);
    }
    return w.out;
}

std::vector<uint8_t> EncodeCollisionSurface(const SurfaceImage& s) {
    ByteWriter w;
    w.I32(s.originX), w.I32(s.originZ);
    for (const auto& level : s.cells) w.U16(uint16_t(level.size()));
    w.U16(0);
    for (const auto& level : s.cells)
        for (const auto& cell : level) w.U16(cell[0]), w.U16(cell[1]);
    w.U32(uint32_t(s.vertices.size()));
    for (const Point3& v : s.vertices) PutPoint(w, v);
    w.U32(uint32_t(s.triangles.size()));
    for (const auto& t : s.triangles)
        for (uint16_t v : t) w.U16(v);
    w.U16(uint16_t(s.indices.size()));
    for (uint16_t i : s.indices) w.U16(i);
    w.U16(s.width);
    return w.out;
}

SurfaceImage BuildSurfaceImage(int32_t originX, int32_t originZ, uint16_t width, uint16_t rows,
                               std::vector<Point3> vertices, std::vector<std::array<uint16_t, 4>> triangles,
                               int32_t leafLimit) {
    SurfaceImage image;
    image.originX = originX, image.originZ = originZ, image.width = width;
    image.vertices = std::move(vertices);
    image.triangles = std::move(triangles);
    std::vector<Box> boxes;
    std::vector<uint16_t> all;
    for (const auto& t : image.triangles) {
        const Point3 &a = image.vertices[t[0]], &b = image.vertices[t[1]], &c = image.vertices[t[2]];
        boxes.push_back({std::min({a[0], b[0], c[0]}), std::max({a[0], b[0], c[0]}),
                         std::min({a[2], b[2], c[2]}), std::max({a[2], b[2], c[2]})});
        all.push_back(uint16_t(all.size()));
    }
    image.cells[0].resize(size_t(width) * rows);
    Filing filing{image, boxes, leafLimit};
    constexpr int64_t kCell = int64_t(256) << 16;
    for (int32_t j = 0; j < rows; ++j)
        for (int32_t i = 0; i < width; ++i)
            filing.File(0, size_t(j * width + i), originX + i * kCell, originZ + j * kCell, kCell, all);
    return image;
}

namespace {

// The sections of the racing line, its walls with the run-off gap and the hold flags.
void AddOvalLine(SampleCircuit& c, const OvalParams& params) {
    const double spacing = kLapLength / kSections;
    for (int32_t i = 0; i < kSections; ++i) {
        const double s = i * spacing;
        const Place p = OnCentreLine(s);
        const double lx = -p.fz, lz = p.fx; // the travel direction's left
        CircuitSection section;
        section.left = Above(p.x + kHalfWidth * lx, p.z + kHalfWidth * lz);
        section.right = Above(p.x - kHalfWidth * lx, p.z - kHalfWidth * lz);
        section.best = Above(p.x, p.z);
        section.over = Above(p.x - kOverOffset * lx, p.z - kOverOffset * lz);
        const int slow = p.bend || OnCentreLine(s + 30).bend;
        section.bestSpeed = section.overSpeed = slow ? params.bendSpeed : params.straightSpeed;
        c.sections.push_back(section);
    }
    c.hold.assign(kSections, 0);
    AddWall(c.barriers, kWallOffset);
    AddWall(c.barriers, -kWallOffset);
    AddRunOffGap(c.barriers);
}

// The pit line lies far outside the outer wall, so that no car is ever captured by it.
std::vector<CircuitSection> OvalPitLine() {
    std::vector<CircuitSection> pit;
    for (int32_t k = 0; k < 8; ++k) {
        CircuitSection p;
        const double x = -35.0 + 10 * k, z = -400;
        p.left = Above(x, z + 3.5), p.right = Above(x, z - 3.5), p.best = p.over = Above(x, z);
        p.bestSpeed = p.overSpeed = 80;
        pit.push_back(p);
    }
    return pit;
}

// A standing start: two staggered files behind the start line, the car 2.5 behind each slot's middle.
std::vector<GridSlotRecord> OvalGridSlots() {
    std::vector<GridSlotRecord> slots;
    for (int32_t k = 0; k < 16; ++k) {
        const double x = -5.0 - 6 * k + 2.5, z = -kRadius + (k & 1 ? -2.5 : 2.5);
        GridSlotRecord slot;
        slot.x = Fixed(x), slot.z = Fixed(z + 2), slot.x2 = Fixed(x), slot.z2 = Fixed(z - 2);
        slots.push_back(slot);
    }
    return slots;
}

// The ground: a regular mesh over the track cells, two triangles a square.
SurfaceImage OvalGround() {
    const int32_t columns = 2 * kGroundX / kGroundStep + 1, lines = 2 * kGroundZ / kGroundStep + 1;
    std::vector<Point3> vertices;
    for (int32_t j = 0; j < lines; ++j)
        for (int32_t i = 0; i < columns; ++i) {
            const int32_t x = (i * kGroundStep - kGroundX) << 16, z = (j * kGroundStep - kGroundZ) << 16;
            vertices.push_back({x, SampleOvalHeight(x, z), z});
        }
    std::vector<std::array<uint16_t, 4>> triangles;
    for (int32_t j = 0; j + 1 < lines; ++j)
        for (int32_t i = 0; i + 1 < columns; ++i) {
            const uint16_t a = uint16_t(j * columns + i), b = uint16_t(a + columns), cc = uint16_t(a + 1),
                           d = uint16_t(b + 1);
            const double x = i * kGroundStep - kGroundX, z = j * kGroundStep - kGroundZ;
            const double third = kGroundStep / 3.0;
            triangles.push_back({a, b, cc, GroundCode(x + third, z + third)});
            triangles.push_back({d, cc, b, GroundCode(x + 2 * third, z + 2 * third)});
        }
    return BuildSurfaceImage(-384 << 16, -256 << 16, 3, 2, std::move(vertices), std::move(triangles), 32);
}

// The mesh of the 64-unit track cell centred on (cx, cz): one material group per ground kind, the
// quads in kind order, each with its own vertices; then the cell's wall faces.
Kd3dMesh OvalCellMesh(const std::string& name, int32_t cx, int32_t cz, const std::vector<WallPiece>& walls) {
    const double len = std::sqrt(1 + 1.0 / 4096 + 1.0 / 16384);
    const int32_t nx = Fixed(-1.0 / 64 / len), ny = Fixed(1 / len), nz = Fixed(-1.0 / 128 / len);
    constexpr int32_t quad = 64 / kQuadsPerCell;
    Kd3dMesh mesh;
    mesh.name = name;
    for (uint16_t kind = 0; kind < 4; ++kind)
        for (int32_t qz = 0; qz < kQuadsPerCell; ++qz)
            for (int32_t qx = 0; qx < kQuadsPerCell; ++qx) {
                const int32_t x0 = -32 + quad * qx, z0 = -32 + quad * qz;
                if (GroundCode(cx + x0 + quad / 2.0, cz + z0 + quad / 2.0) != kind) continue;
                const int16_t base = int16_t(mesh.vertices.size());
                const int32_t corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (const auto& k : corner) {
                    Kd3dVertex v;
                    v.x = (x0 + k[0] * quad) << 16, v.z = (z0 + k[1] * quad) << 16;
                    v.y = SampleOvalHeight((cx << 16) + v.x, (cz << 16) + v.z);
                    v.u = k[0] ? 0x10000 : 0, v.v = k[1] ? 0 : -0x10000;
                    v.nx = nx, v.ny = ny, v.nz = nz;
                    mesh.vertices.push_back(v);
                }
                Kd3dFace f;
                f.texture = int16_t(kind);
                f.a = base, f.b = int16_t(base + 2), f.c = int16_t(base + 1);
                mesh.faces.push_back(f);
                f.a = base, f.b = int16_t(base + 3), f.c = int16_t(base + 2);
                mesh.faces.push_back(f);
            }
    AddWallFaces(mesh, walls, cx, cz);
    return mesh;
}

// The track model: node 0 the root, then one node per 64-unit cell, rows from the largest z down.
void BuildOvalTrackModel(SampleCircuit& c) {
    Kd3dModel& m = c.track;
    m.textures.push_back({"ROAD", Picture(0x505050, 0x707070, 2)});
    m.textures.push_back({"KERB", Picture(0xE02020, 0xF0F0F0, 4)});
    m.textures.push_back({"GRASS", Picture(0x207020, 0x30A030, 4)});
    m.textures.push_back({"GRAVEL", Picture(0xB09060, 0xC0A070, 8)});
    m.textures.push_back({"WALL", WallPicture()});
    m.nodes.push_back(Kd3dNode{});
    c.cellColumns = 2 * kGroundX / 64, c.cellRows = 2 * kGroundZ / 64;
    const std::vector<std::vector<WallPiece>> walls = WallPiecesByCell(c.barriers, c.cellColumns, c.cellRows);
    for (int32_t r = 0; r < c.cellRows; ++r)
        for (int32_t col = 0; col < c.cellColumns; ++col) {
            const int32_t cx = -kGroundX + 32 + 64 * col, cz = kGroundZ - 32 - 64 * r;
            c.cellCentres.push_back({cx, cz});
            const int32_t cell = r * c.cellColumns + col;
            Kd3dNode n;
            n.matrix = Kd3dTranslation(cx << 16, 0, cz << 16);
            n.slots = {uint16_t(m.meshes.size())};
            m.meshes.push_back(OvalCellMesh("CELL" + std::to_string(cell), cx, cz, walls[size_t(cell)]));
            m.nodes.push_back(n);
        }
}

} // namespace

SampleCircuit BuildSampleOval(const OvalParams& params) {
    SampleCircuit c;
    AddOvalLine(c, params);
    c.pit = OvalPitLine();
    c.slots = OvalGridSlots();
    c.surface = OvalGround();
    BuildOvalTrackModel(c);
    return c;
}

namespace {

// A box mesh moved off its centre by (dx, dy, dz).
Kd3dMesh ShiftedBox(const char* name, int32_t hx, int32_t hy, int32_t hz, int32_t dx, int32_t dy, int32_t dz,
                    uint32_t rgb) {
    Kd3dMesh mesh;
    mesh.name = name;
    AddKd3dBox(mesh, hx, hy, hz, -1, rgb);
    for (Kd3dVertex& v : mesh.vertices) v.x += dx, v.y += dy, v.z += dz;
    return mesh;
}

// A top-level node standing on the oval's ground at the place, lifted by lift.
Kd3dNode Standing(const TracksidePlace& at, int32_t lift) {
    Kd3dNode n;
    const int32_t x = Fixed(at.x), z = Fixed(at.z);
    n.matrix = Kd3dTranslation(x, SampleOvalHeight(x, z) + lift, z);
    return n;
}

} // namespace

Kd3dModel SampleConeModel(const std::vector<TracksidePlace>& at) {
    Kd3dModel m;
    m.meshes.push_back(ShiftedBox("CONE", 0x5999, 0x75C2, 0x5999, 0, 0, 0, 0xFF8000));
    for (const TracksidePlace& p : at) {
        Kd3dNode n = Standing(p, 0x75C2); // the cone's centre, half its height up
        n.slots = {0};
        m.nodes.push_back(n);
    }
    return m;
}

Kd3dModel SampleSignModel(const std::vector<TracksidePlace>& at) {
    Kd3dModel m;
    m.meshes.push_back(ShiftedBox("SIGN", 0x8000, 0x4333, 0x1000, 0, 0x4333, 0, 0xF0D020));
    for (const TracksidePlace& p : at) {
        Kd3dNode n = Standing(p, 0);
        n.slots = {0};
        m.nodes.push_back(n);
    }
    return m;
}

Kd3dModel SampleBoardModel(const std::vector<TracksidePlace>& at) {
    Kd3dModel m;
    // Along its own x the board's length, its face along y, its top 2.0 up along -z.
    m.meshes.push_back(ShiftedBox("BOARD", 0x10000, 0xCCC, 0x10000, 0, 0, -0x10000, 0xF0F0F0));
    for (const TracksidePlace& p : at) {
        Kd3dNode n = Standing(p, 0);
        const double c = std::cos(p.heading), s = std::sin(p.heading);
        const std::array<int32_t, 9> rows = {Fixed(c), 0, Fixed(s), Fixed(-s), 0, Fixed(c), 0, -0x10000, 0};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) n.matrix[size_t(4 * r + k)] = rows[size_t(3 * r + k)];
        n.slots = {0};
        m.nodes.push_back(n);
    }
    return m;
}

Kd3dModel SampleAnimatedModel(const std::vector<TracksidePlace>& at, int32_t looks) {
    Kd3dModel m;
    const uint32_t colours[3] = {0xE02020, 0x20E020, 0x2020E0};
    for (int32_t k = 0; k < 3; ++k)
        m.meshes.push_back(ShiftedBox(("LOOK" + std::to_string(k)).c_str(), 0x8000, 0x8000, 0x8000, 0,
                                      0x28000, 0, colours[k]));
    for (const TracksidePlace& p : at) {
        m.nodes.push_back(Standing(p, 0));
        Kd3dNode look;
        look.parent = int16_t(m.nodes.size() - 1);
        look.flags = 1;
        for (int32_t k = 0; k < looks && k < 3; ++k) look.slots.push_back(uint16_t(k));
        m.nodes.push_back(look);
    }
    return m;
}

std::vector<TracksidePlace> SampleConePlaces() {
    // Along the start straight: on both files' lines, then at both edges.
    std::vector<TracksidePlace> at;
    for (int k = 0; k < 5; ++k) at.push_back({20.0 + 30 * k, -kRadius + (k & 1 ? -2.5 : 2.5), 0});
    for (int k = 0; k < 4; ++k) at.push_back({35.0 + 40 * k, -kRadius + (k & 1 ? -6.0 : 6.0), 0});
    return at;
}

std::vector<TracksidePlace> SampleSignPlaces() {
    // In the first bend: one on the line, the others at the outside edge.
    std::vector<TracksidePlace> at;
    for (int k = 0; k < 4; ++k) {
        const double a = kPi * (0.1 + 0.15 * k), r = kRadius + (k == 1 ? -1.0 : 6.0);
        at.push_back({kHalfStraight + r * std::sin(a), -r * std::cos(a), a});
    }
    return at;
}

std::vector<TracksidePlace> SampleBoardPlaces() {
    // In the first bend, along it: one on the line, the others at the inside edge.
    std::vector<TracksidePlace> at;
    for (int k = 0; k < 4; ++k) {
        const double a = kPi * (0.17 + 0.15 * k), r = kRadius - (k == 2 ? -1.0 : 6.0);
        at.push_back({kHalfStraight + r * std::sin(a), -r * std::cos(a), a});
    }
    return at;
}

std::vector<TracksidePlace> SampleAnimatedPlaces() {
    // Beyond the outer wall of the start straight.
    std::vector<TracksidePlace> at;
    for (int k = 0; k < 4; ++k) at.push_back({-150.0 + 100 * k, -kRadius - 15, 0});
    return at;
}

std::vector<BfpItem> CircuitKeepItems(const SampleCircuit& c) {
    return {{"SURFACE", EncodeCollisionSurface(c.surface)},
            {"AILINE", EncodeAiLineData(c.sections, c.barriers, c.hold)},
            {"PITLINE", EncodePitLine(c.pit)},
            {"GRID", EncodeGridSlots(c.slots)}};
}

std::vector<BfpItem> CircuitFreeItems(const SampleCircuit& c) {
    // Scenery stands outside the oval's walls; the trackside objects stand on and beside the road.
    std::vector<BfpItem> items = {
        {"AILINE", EncodeAiLineData(c.sections, c.barriers, c.hold)},
        {"TRACK.Q3M", EncodeKd3d(c.track)},
        {"SCENA.Q3M", EncodeKd3d(SampleSceneryModel({{-200, -175}, {200, -175}}, 0x206020, 0))},
        {"SCENB.Q3M", EncodeKd3d(SampleSceneryModel({{0, 175}}, 0x806040, 0))}};
    // Trackside TV cameras: a group of 36 camera nodes around the oval.
    Kd3dModel cameras;
    cameras.nodes.push_back(Kd3dNode{});
    for (int i = 0; i < 36; ++i) {
        Kd3dNode n;
        n.parent = 0;
        n.flags = uint32_t(i + 1);
        n.matrix =
            Kd3dTranslation((-300 + 600 * (i % 6) / 5) << 16, 10 << 16, (-180 + 360 * (i / 6) / 5) << 16);
        cameras.nodes.push_back(n);
    }
    items.push_back({"TVCAMS.Q3M", EncodeKd3d(cameras)});
    const uint32_t variants[3] = {0x40A040, 0x308030, 0x206020};
    for (int v = 0; v < 3; ++v)
        items.push_back({"DETAIL" + std::to_string(v) + ".Q3M",
                         EncodeKd3d(SampleSceneryModel({{-350, 0}, {350, 0}, {0, -200}}, variants[v], 0))});
    items.push_back({"TUMBLE.Q3M", EncodeKd3d(SampleConeModel(SampleConePlaces()))});
    items.push_back({"TIP.Q3M", EncodeKd3d(SampleSignModel(SampleSignPlaces()))});
    items.push_back({"KNOCK.Q3M", EncodeKd3d(SampleBoardModel(SampleBoardPlaces()))});
    items.push_back({"ANIM.Q3M", EncodeKd3d(SampleAnimatedModel(SampleAnimatedPlaces(), 3))});
    return items;
}

namespace {

// A box added to the mesh, moved off its centre by (dx, dy, dz).
void AddShiftedBox(Kd3dMesh& mesh, int32_t hx, int32_t hy, int32_t hz, int32_t dx, int32_t dy, int32_t dz,
                   uint32_t rgb) {
    const size_t first = mesh.vertices.size();
    AddKd3dBox(mesh, hx, hy, hz, -1, rgb);
    for (size_t i = first; i < mesh.vertices.size(); ++i)
        mesh.vertices[i].x += dx, mesh.vertices[i].y += dy, mesh.vertices[i].z += dz;
}

Kd3dNode ChildNode(int16_t parent, uint32_t id, std::vector<uint16_t> slots, int32_t x, int32_t y,
                   int32_t z) {
    Kd3dNode n;
    n.parent = parent;
    n.flags = id;
    n.slots = std::move(slots);
    n.matrix = Kd3dTranslation(x, y, z);
    return n;
}

// Four lamps under the parent along its y axis, below it (its z axis points down).
void AddLamps(Kd3dModel& m, int16_t parent, uint16_t mesh, const int32_t (&at)[4][3]) {
    for (const auto& p : at) m.nodes.push_back(ChildNode(parent, 0, {mesh}, p[0], p[1], p[2]));
}

} // namespace

// The straight flyers, laid out for the rows the race gives them: x across, nose along -y, the top
// along -z. The top node holds two planes, the second with four lamps under its fuselage, and
// a node of id 999 between them that stays scenery.
Kd3dModel SampleFlyerModel(int32_t flyers) {
    Kd3dModel m;
    Kd3dMesh plane;
    plane.name = "FLYPLANE";
    AddShiftedBox(plane, 0x13333, 0x60000, 0x13333, 0, 0, 0, 0xE8E8F0);             // fuselage
    AddShiftedBox(plane, 0x50000, 0x18000, 0x4000, 0, -0x8000, 0, 0x3050C0);        // wings
    AddShiftedBox(plane, 0x4000, 0x10000, 0x18000, 0, 0x50000, -0x24000, 0xC02020); // fin
    m.meshes.push_back(plane);
    Kd3dMesh lamp;
    lamp.name = "FLYLAMP";
    AddKd3dBox(lamp, 0x8000, 0x8000, 0x8000, -1, 0xFFE040);
    m.meshes.push_back(lamp);
    Kd3dMesh marker;
    marker.name = "FLYMARK";
    AddKd3dBox(marker, 0x8000, 0x8000, 0x8000, -1, 0x20FF20);
    m.meshes.push_back(marker);
    m.nodes.push_back(ChildNode(-1, 0, {}, 0, 0, 0));
    m.nodes.push_back(ChildNode(0, 0, {0}, 0, 0, 0));
    m.nodes.push_back(ChildNode(0, 999, {2}, 0, -0x320000, 0));
    if (flyers < 2) return m;
    m.nodes.push_back(ChildNode(0, 0, {0}, 0, 0, 0));
    const int32_t lamps[4][3] = {
        {0, -0x48000, 0x1A000}, {0, -0x18000, 0x1A000}, {0, 0x18000, 0x1A000}, {0, 0x48000, 0x1A000}};
    AddLamps(m, 3, 1, lamps);
    return m;
}

// The path flyer, laid out as the straight flyers: a cabin, its rotor on top and its tail behind,
// the first four children its lamps at the cabin's corners.
Kd3dModel SamplePathFlyerModel() {
    Kd3dModel m;
    Kd3dMesh craft;
    craft.name = "PATHCRAFT";
    AddShiftedBox(craft, 0x18000, 0x30000, 0x14000, 0, 0, 0, 0xF0A020);           // cabin
    AddShiftedBox(craft, 0x6000, 0x30000, 0x6000, 0, 0x50000, -0x8000, 0xF0A020); // tail boom
    AddShiftedBox(craft, 0x38000, 0x38000, 0x1000, 0, 0, -0x1C000, 0x404040);     // rotor
    AddShiftedBox(craft, 0x2000, 0x38000, 0x2000, 0x14000, 0, 0x1A000, 0x202020); // skids
    AddShiftedBox(craft, 0x2000, 0x38000, 0x2000, -0x14000, 0, 0x1A000, 0x202020);
    m.meshes.push_back(craft);
    Kd3dMesh lamp;
    lamp.name = "PATHLAMP";
    AddKd3dBox(lamp, 0x8000, 0x8000, 0x8000, -1, 0xFF2020);
    m.meshes.push_back(lamp);
    m.nodes.push_back(ChildNode(-1, 0, {0}, 0, 0, 0));
    const int32_t lamps[4][3] = {{0x1C000, -0x30000, 0x14000},
                                 {0x1C000, 0x30000, 0x14000},
                                 {-0x1C000, 0x30000, 0x14000},
                                 {-0x1C000, -0x30000, 0x14000}};
    AddLamps(m, 0, 1, lamps);
    return m;
}

std::vector<BfpItem> CircuitHorizonItems(int32_t circuit) {
    const int32_t flyers = circuit == 8 ? 1 : 2;
    std::vector<BfpItem> items = {{"FLYER.Q3M", EncodeKd3d(SampleFlyerModel(flyers))},
                                  {"PATHFLY.Q3M", EncodeKd3d(SamplePathFlyerModel())}};
    for (int i = 0; i < 7; ++i)
        items.push_back({"SKY" + std::to_string(i) + ".Q3M", EncodeKd3d(SampleSkyVariant(i))});
    return items;
}

int WriteSampleCircuit(const std::string& root) {
    // The oval stands in for every circuit, under each circuit's prefix.
    const SampleCircuit c = BuildSampleOval();
    if (CheckBarrierRings(c.barriers, c.sections)) return 0;
    const std::vector<BfpItem> keep = CircuitKeepItems(c), free = CircuitFreeItems(c);
    const char* const prefixes[] = {"HARL", "CALD", "BRAX", "TALL", "WYBE",
                                    "HARS", "TOLL", "BALL", "PELL", "MOSS"};
    for (int32_t circuit = 0; circuit < 10; ++circuit) {
        const std::string base = std::string("cd/DATA/") + prefixes[circuit];
        if (!WriteBfpPack(root, base + "KEEP.BFP", keep) || !WriteBfpPack(root, base + "FREE.BFP", free) ||
            !WriteBfpPack(root, base + "HOR.BFP", CircuitHorizonItems(circuit)))
            return 0;
    }
    return 1;
}

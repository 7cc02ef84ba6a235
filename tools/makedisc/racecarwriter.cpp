#include "tools/makedisc/racecarwriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/bmpwriter.h"
#include "tools/makedisc/fontwriter.h"
#include "tools/makedisc/glyphmasks.h"
#include "tools/makedisc/teamcolours.h"

// Set 3 is the second car of team 2, in its team's colours; sets 9 and 10 are the special vehicles.
const CarTeamColours kCarTeamColours[kCarModelSets] = {
    {kTeamColours[0].body, kTeamColours[0].trim}, {kTeamColours[1].body, kTeamColours[1].trim},
    {kTeamColours[2].body, kTeamColours[2].trim}, {kTeamColours[2].body, 0x181818},
    {kTeamColours[3].body, kTeamColours[3].trim}, {kTeamColours[4].body, kTeamColours[4].trim},
    {kTeamColours[5].body, kTeamColours[5].trim}, {kTeamColours[6].body, kTeamColours[6].trim},
    {kTeamColours[7].body, kTeamColours[7].trim}, {kTeamColours[8].body, kTeamColours[8].trim},
    {kTeamColours[9].body, kTeamColours[9].trim},
};

namespace {

struct P3 {
    double x, y, z;
};
P3 operator+(P3 a, P3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
P3 operator-(P3 a, P3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
P3 operator*(P3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
P3 Cross(P3 a, P3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(P3 a, P3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
P3 Mirror(P3 p) {
    return {p.x, p.y, -p.z};
}
int32_t Fixed(double v) {
    return int32_t(std::lround(v * 65536.0));
}

// The sixteen colours of a set's swatch texture.
enum Shade : int {
    BODY,
    BODY_DENT,
    BODY_BROKEN,
    TRIM,
    TRIM_DENT,
    TRIM_BROKEN,
    GLASS,
    GLASS_CRACKED,
    BLACK,
    BARE,
    TYRE,
    SIDEWALL,
    HUB,
    HEAD_LENS,
    REAR_LENS,
    DARK_LENS,
};
constexpr int kShades = 16;

uint32_t Scaled(uint32_t rgb, int percent) {
    const auto c = [&](int shift) {
        return uint32_t(std::min(255u, ((rgb >> shift) & 255) * percent / 100));
    };
    return c(16) << 16 | c(8) << 8 | c(0);
}

std::vector<uint32_t> ShadeColours(const CarTeamColours& team) {
    return {team.body,
            Scaled(team.body, 78),
            Scaled(team.body, 55),
            team.trim,
            Scaled(team.trim, 78),
            Scaled(team.trim, 55),
            0x304258,
            0xB8C4CC,
            0x1C1C1E,
            0x80807C,
            0x18181A,
            0x303034,
            0xA8ACB4,
            0xE8E8D8,
            0x901818,
            0x281010};
}

// A car's textures share one texture palette on a palettized device, filled from the first of them
// loaded, and its key is index 0: every picture of a set's three models uses this one palette, black
// at 0 and drawn only where nothing shows, then the sixteen shades and the number plate's two
// colours. The fixed colours keep their places in every set: "num<n>" pictures are shared by name.
constexpr uint32_t kKey = 0, kFirstShade = 1, kPlateCream = 17, kPlateInk = 18;
std::vector<uint32_t> CarPalette(const CarTeamColours& team) {
    std::vector<uint32_t> palette{0x000000};
    for (uint32_t rgb : ShadeColours(team)) palette.push_back(rgb);
    palette.insert(palette.end(), {0xF2EEDC, 0x101010});
    return palette;
}

// The swatch: cells of 4 x 4 texels in an 8 x 8 grid, mirrored both ways so a cell reads the same
// whichever way the renderer runs u and v.
constexpr int kSwatchSide = 32, kSwatchCells = 8;
int ShadeOfCell(int cx, int cy) {
    return std::min(cx, kSwatchCells - 1 - cx) * 4 + std::min(cy, kSwatchCells - 1 - cy);
}
std::vector<uint8_t> SwatchPicture(const CarTeamColours& team) {
    return EncodeBmp(MakeBmpPicture(kSwatchSide, kSwatchSide, 8, CarPalette(team), [](int x, int y) {
        const int cell = kSwatchSide / kSwatchCells;
        return kFirstShade + uint32_t(ShadeOfCell(x / cell, y / cell));
    }));
}

// A cream plate with the race number in near-black, 32 x 32 (no neutral white: see the team colours).
std::vector<uint8_t> NumberPicture(const CarTeamColours& team, int number) {
    const std::string digits = std::to_string(number);
    constexpr int kScale = 2, kSide = 32;
    int width = 0;
    for (char c : digits)
        if (const GlyphMask* g = FindGlyphMask(c)) width += (GlyphMaskWidth(*g) + 1) * kScale;
    const int left = (kSide - width + kScale) / 2, top = (kSide - kGlyphMaskRows * kScale) / 2;
    return EncodeBmp(MakeBmpPicture(kSide, kSide, 8, CarPalette(team), [&](int x, int y) {
        if (y < top || y >= top + kGlyphMaskRows * kScale) return kPlateCream;
        int pen = left;
        for (char c : digits) {
            const GlyphMask* g = FindGlyphMask(c);
            if (!g) continue;
            const int w = GlyphMaskWidth(*g);
            if (x >= pen && x < pen + w * kScale)
                return g->rows[(y - top) / kScale][(x - pen) / kScale] == '#' ? kPlateInk : kPlateCream;
            pen += (w + 1) * kScale;
        }
        return kPlateCream;
    }));
}

// The strip textures "ListA" and "ListB": a 128 x 16 name strip per make, make m's from row 16m, all
// keyed out until the car loader copies a driver's name in (its strips are keyed round the letters
// too), so a car without a name shows its glass.
constexpr int kStripSide = 128, kStripRows = 16;
std::vector<uint8_t> ListPicture(const CarTeamColours& team) {
    return EncodeBmp(
        MakeBmpPicture(kStripSide, kStripSide, 8, CarPalette(team), [](int, int) { return kKey; }));
}

// Faces are gathered by shade and written shade by shade: a mesh's material groups are runs of faces
// over runs of vertices of their own. A run of one texture is one group, so the faces of a mesh
// alternate between the two copies of the swatch every kRunFaces faces, keeping each group within
// what the renderer transforms and clips at once.
constexpr size_t kRunFaces = 90;

struct Face {
    P3 p[3];
    double u[3], v[3];
    P3 normal;
    int16_t texture; // -1: the swatch
    int shade;
};

struct Builder {
    std::vector<Face> faces;
    int16_t swatchA = 0, swatchB = 1;
    int detail = 0; // the level of detail, for the stations panels follow

    // One triangle facing away from inside; the winding follows: seen from its front a triangle
    // runs the way the ground's quads run seen from above.
    void Tri(P3 a, P3 b, P3 c, P3 outward, int shade, int16_t texture = -1, const double* uv = nullptr) {
        P3 n = Cross(b - a, c - a);
        const double length = std::sqrt(Dot(n, n));
        if (length < 1e-7) return;
        n = n * (1 / length);
        Face f{};
        f.texture = texture;
        f.shade = shade;
        double u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
        if (uv)
            for (int k = 0; k < 3; ++k) u[k] = uv[2 * k], v[k] = uv[2 * k + 1];
        if (Dot(n, outward) < 0) {
            std::swap(b, c);
            std::swap(u[1], u[2]);
            std::swap(v[1], v[2]);
            n = n * -1;
        }
        f.p[0] = a, f.p[1] = b, f.p[2] = c;
        for (int k = 0; k < 3; ++k) f.u[k] = u[k], f.v[k] = v[k];
        f.normal = n;
        faces.push_back(f);
    }
    // a b c d around the quad.
    void Quad(P3 a, P3 b, P3 c, P3 d, P3 outward, int shade) {
        Tri(a, b, c, outward, shade);
        Tri(a, c, d, outward, shade);
    }
    // A textured quad: a at the picture's (0, 0), b at (1, 0), c at (1, 1), d at (0, 1).
    void Decal(P3 a, P3 b, P3 c, P3 d, P3 outward, int16_t texture) {
        const double first[6] = {0, 0, 1, 0, 1, -1}, second[6] = {0, 0, 1, -1, 0, -1};
        Tri(a, b, c, outward, 0, texture, first);
        Tri(a, c, d, outward, 0, texture, second);
    }
    // Both sides: the quad as given on the positive side and mirrored onto the negative one.
    void Pair(P3 a, P3 b, P3 c, P3 d, P3 outward, int shade) {
        Quad(a, b, c, d, outward, shade);
        Quad(Mirror(a), Mirror(b), Mirror(c), Mirror(d), Mirror(outward), shade);
    }

    Kd3dMesh Mesh(const std::string& name) const {
        Kd3dMesh mesh;
        mesh.name = name;
        std::vector<const Face*> order;
        for (int shade = 0; shade < kShades; ++shade)
            for (const Face& f : faces)
                if (f.texture < 0 && f.shade == shade) order.push_back(&f);
        for (const Face& f : faces)
            if (f.texture >= 0) order.push_back(&f);
        size_t inRun = 0;
        int16_t swatch = swatchA;
        // Within a run the faces share equal vertices (a quad's two triangles, four corners); a
        // run's vertices are its own, as its group needs them.
        std::map<std::array<int32_t, 8>, int16_t> shared;
        int16_t runTexture = -2;
        for (const Face* f : order) {
            if (f->texture < 0 && ++inRun > kRunFaces) {
                inRun = 1;
                swatch = swatch == swatchA ? swatchB : swatchA;
            }
            const int16_t texture = f->texture < 0 ? swatch : f->texture;
            if (texture != runTexture) shared.clear(), runTexture = texture;
            const int cx = f->shade / 4, cy = f->shade % 4;
            int16_t index[3];
            for (int k = 0; k < 3; ++k) {
                Kd3dVertex v;
                v.x = Fixed(f->p[k].x), v.y = Fixed(f->p[k].y), v.z = Fixed(f->p[k].z);
                if (f->texture < 0) {
                    v.u = Fixed((cx + 0.5) / kSwatchCells), v.v = Fixed(-(cy + 0.5) / kSwatchCells);
                } else {
                    v.u = Fixed(f->u[k]), v.v = Fixed(f->v[k]);
                }
                v.nx = Fixed(f->normal.x), v.ny = Fixed(f->normal.y), v.nz = Fixed(f->normal.z);
                const std::array<int32_t, 8> key = {v.x, v.y, v.z, v.u, v.v, v.nx, v.ny, v.nz};
                const auto found = shared.find(key);
                if (found != shared.end()) {
                    index[k] = found->second;
                    continue;
                }
                index[k] = int16_t(mesh.vertices.size());
                shared[key] = index[k];
                mesh.vertices.push_back(v);
            }
            Kd3dFace out;
            out.a = index[0], out.b = index[1], out.c = index[2];
            out.texture = texture;
            mesh.faces.push_back(out);
        }
        return mesh;
    }
};

// The body, in the model's frame: x forward, y up, z across; the ground lies at y = -0.63.
constexpr double kGround = -0.63;
constexpr double kWheelRadius = 0.31, kWheelHalfWidth = 0.10;
constexpr double kFrontAxle = 2.3425 - 1.2, kRearAxle = -2.3425 + 0.9, kWheelTrack = 0.925 - 0.2;
constexpr double kArchRadius = 0.38;
constexpr double kWheelCentre = kGround + kWheelRadius;

struct Knot {
    double x, v;
};
double Along(const std::vector<Knot>& knots, double x) {
    if (x >= knots.front().x) return knots.front().v;
    for (size_t i = 1; i < knots.size(); ++i)
        if (x >= knots[i].x) {
            const Knot &a = knots[i - 1], &b = knots[i];
            return b.v + (a.v - b.v) * (x - b.x) / (a.x - b.x);
        }
    return knots.back().v;
}

// Half the width in plan: the nose and tail round off at the corners where the lamps sit.
const std::vector<Knot> kPlanWidth = {{2.20, 0.30},  {2.10, 0.50},  {2.03, 0.66},  {1.95, 0.84}, {1.75, 0.88},
                                      {-1.90, 0.88}, {-2.06, 0.80}, {-2.19, 0.69}, {-2.24, 0.50}};
const std::vector<Knot> kFloor = {
    {2.20, -0.36}, {1.90, -0.45}, {1.60, -0.47}, {-1.85, -0.47}, {-2.24, -0.38}};
const std::vector<Knot> kBelt = {{2.20, 0.02}, {0.95, 0.14}, {-1.60, 0.21}, {-2.24, 0.23}};
constexpr double kScreenBase = 0.95, kRoofFront = 0.25, kRoofRear = -0.85, kBackLightBase = -1.60;
constexpr double kRoofTop = 0.63, kRoofTopRear = 0.61;

// How far the cabin stands at x: 0 over the bonnet and boot, 1 under the roof.
double Cabin(double x) {
    if (x >= kScreenBase || x <= kBackLightBase) return 0;
    if (x > kRoofFront) return (kScreenBase - x) / (kScreenBase - kRoofFront);
    if (x < kRoofRear) return (x - kBackLightBase) / (kRoofRear - kBackLightBase);
    return 1;
}
double Top(double x) {
    const double bonnet = Along(kBelt, x) + 0.05;
    const double roof = kRoofTopRear + (kRoofTop - kRoofTopRear) * (x - kRoofRear) / (kRoofFront - kRoofRear);
    const double t = Cabin(x);
    return bonnet + (std::clamp(roof, kRoofTopRear, kRoofTop) - bonnet) * t;
}
// The sill's height, up over the wheels in arches; 0 in arch when not over a wheel.
double Arch(double x) {
    for (double axle : {kFrontAxle, kRearAxle}) {
        const double dx = std::fabs(x - axle);
        if (dx <= kArchRadius + 1e-9)
            return kWheelCentre + std::sqrt(std::max(0.0, kArchRadius * kArchRadius - dx * dx));
    }
    return -1e9;
}

// The section at x on the positive side, from under the sill to the middle of the top.
constexpr int kSectionPoints = 7;
struct Section {
    double x;
    P3 q[kSectionPoints];
    double cabin;
};
Section SectionAt(double x) {
    const double w = Along(kPlanWidth, x), floor = Along(kFloor, x), belt = Along(kBelt, x);
    const double arch = Arch(x);
    const bool inArch = arch > -1e8;
    const double sill = inArch ? std::max(arch, floor + 0.04) : floor + 0.04;
    const double crease = std::max(belt - 0.22, sill + 0.005);
    const double t = Cabin(x), top = Top(x);
    const double glassTop = belt + (top - 0.07 - belt) * t;
    Section s{x, {}, t};
    s.q[0] = inArch ? P3{x, sill - 0.01, w - 0.36} : P3{x, floor, w - 0.05};
    s.q[1] = {x, sill, w};
    s.q[2] = {x, crease, w};
    s.q[3] = {x, belt, w - 0.03};
    s.q[4] = {x, glassTop, w - 0.03 - 0.10 * t};
    s.q[5] = {x, top - 0.01 - 0.02 * t, w - 0.12 - 0.08 * t};
    s.q[6] = {x, top, 0};
    return s;
}

// What the top between two sections is: glass over the windscreen and the back light.
bool GlassTop(double mid) {
    return (mid < kScreenBase && mid > kRoofFront) || (mid < kRoofRear && mid > kBackLightBase);
}

constexpr double kHighStations[] = {2.20,  2.10,   2.03,  1.95,   1.62,   1.534, 1.522, 1.40,  1.142,  0.95,
                                    0.762, 0.750,  0.50,  0.25,   0.0,    -0.30, -0.60, -0.85, -1.050, -1.062,
                                    -1.25, -1.442, -1.60, -1.822, -1.834, -1.95, -2.06, -2.19, -2.24};
constexpr double kMediumStations[] = {2.20,  2.03,   1.95,   1.534, 1.522,  1.142,  0.95,
                                      0.762, 0.750,  0.25,   -0.85, -1.050, -1.062, -1.442,
                                      -1.60, -1.822, -1.834, -2.10, -2.24};
constexpr double kLowStations[] = {2.20, 1.95, 0.95, 0.25, -0.85, -1.60, -2.24};

struct Stations {
    const double* x;
    size_t count;
};
Stations StationsOf(int level) {
    if (level == 0) return {kHighStations, std::size(kHighStations)};
    if (level == 1) return {kMediumStations, std::size(kMediumStations)};
    return {kLowStations, std::size(kLowStations)};
}

void AddHull(Builder& b, int level) {
    const Stations stations = StationsOf(level);
    std::vector<Section> sections;
    for (size_t i = 0; i < stations.count; ++i) {
        Section s = SectionAt(stations.x[i]);
        if (level == 2) {
            // Without the arches' stations the sill runs straight, the wheels standing below it,
            // and nothing goes under it.
            s.q[1].y = Along(kFloor, s.x) + 0.04;
            s.q[2].y = std::max(s.q[2].y, s.q[1].y + 0.005);
            s.q[0] = s.q[1];
        }
        sections.push_back(s);
    }
    for (size_t i = 0; i + 1 < sections.size(); ++i) {
        const Section &a = sections[i], &c = sections[i + 1];
        const double mid = (a.x + c.x) / 2;
        const bool glassSide = a.cabin > 0.01 && c.cabin > 0.01;
        const int shades[kSectionPoints - 1] = {
            BLACK, TRIM, BODY, glassSide ? GLASS : BODY, BODY, GlassTop(mid) ? GLASS : BODY};
        for (int k = 0; k + 1 < kSectionPoints; ++k) {
            const P3 centre = {mid, -0.1, 0};
            const P3 out = (a.q[k] + a.q[k + 1]) * 0.5 - centre;
            // The band under the sill faces down, into the road or the wheel.
            const P3 outward = k == 0 ? P3{0, -1, 0.3} : P3{0, out.y, out.z};
            b.Pair(a.q[k], a.q[k + 1], c.q[k + 1], c.q[k], outward, shades[k]);
        }
    }
    // The nose and the tail close the body: the grille below the nose's crease, paint elsewhere.
    for (int end = 0; end < 2; ++end) {
        const Section& s = end == 0 ? sections.front() : sections.back();
        const P3 outward = {end == 0 ? 1.0 : -1.0, 0, 0};
        for (int k = 0; k + 1 < kSectionPoints; ++k)
            b.Quad(s.q[k], s.q[k + 1], Mirror(s.q[k + 1]), Mirror(s.q[k]), outward,
                   k == 0 || (k == 1 && end == 0) ? BLACK : BODY);
    }
}

// A wheel: a tyre round the z axis with a hub on both faces, spokes in two shades so that a turn
// shows; sidewall rings only with rings.
void AddWheel(Builder& b, P3 at, int segments, bool rings) {
    const double pi = 3.14159265358979;
    for (int i = 0; i < segments; ++i) {
        const double a0 = 2 * pi * i / segments, a1 = 2 * pi * (i + 1) / segments;
        const P3 r0 = {std::cos(a0), std::sin(a0), 0}, r1 = {std::cos(a1), std::sin(a1), 0};
        const P3 side = {0, 0, kWheelHalfWidth};
        const P3 o0 = at + r0 * kWheelRadius, o1 = at + r1 * kWheelRadius;
        b.Quad(o0 + side, o1 + side, o1 - side, o0 - side, (r0 + r1) * 0.5, TYRE);
        const double hub = rings ? 0.62 : 1.0;
        for (double face : {1.0, -1.0}) {
            const P3 s = side * face, out = {0, 0, face};
            const P3 h0 = at + r0 * (kWheelRadius * hub), h1 = at + r1 * (kWheelRadius * hub);
            if (rings) b.Quad(o0 + s, o1 + s, h1 + s, h0 + s, out, SIDEWALL);
            b.Tri(at + s, h0 + s, h1 + s, out, i % 2 ? HUB : rings ? BARE : SIDEWALL);
        }
    }
}

// The lamps' points of the first make, as the game places its lamps: the headlamp on the positive
// side, the rear lamp on the negative side.
constexpr double kHeadLamp[4][3] = {
    {2.173, -0.022, 0.376}, {2.221, -0.114, 0.327}, {2.049, -0.018, 0.664}, {2.100, -0.113, 0.665}};
constexpr double kRearLamp[6][3] = {{-2.259, 0.139, -0.578}, {-2.266, 0.078, -0.573},
                                    {-2.242, 0.140, -0.704}, {-2.249, 0.078, -0.707},
                                    {-2.142, 0.140, -0.764}, {-2.146, 0.078, -0.778}};

// A small steady wobble for the dented states, the same on every run.
P3 Dent(P3 p, int level, int salt) {
    if (level == 0) return p;
    const double amount = level == 1 ? 0.015 : 0.035;
    const double s = std::sin(p.x * 12.9898 + p.y * 78.233 + p.z * 37.719 + salt) * 43758.5453;
    const double f = s - std::floor(s) - 0.5;
    return {p.x, p.y + f * amount, p.z + f * amount * (p.z >= 0 ? -1 : 1)};
}

int DamagedShade(int shade, int level) {
    if (level == 0) return shade;
    if (shade == GLASS) return level >= 2 ? GLASS_CRACKED : GLASS;
    if (shade == HEAD_LENS || shade == REAR_LENS) return level >= 2 ? DARK_LENS : shade;
    if (level == 3) return BARE;
    if (shade == BODY) return level == 1 ? BODY_DENT : BODY_BROKEN;
    if (shade == TRIM) return level == 1 ? TRIM_DENT : TRIM_BROKEN;
    return shade;
}

// A panel laid over the body: the bands from..to of the sections between x0 and x1, raised off
// the body by lift along the band's outward direction; side 1 the positive side, -1 the negative,
// 0 both halves of a top.
void AddPanel(Builder& b, double x0, double x1, int from, int to, double lift, int side, int shade, int level,
              int salt) {
    std::vector<double> xs = {x0};
    const Stations stations = StationsOf(b.detail);
    for (size_t i = 0; i < stations.count; ++i)
        if (stations.x[i] < x0 - 0.01 && stations.x[i] > x1 + 0.01) xs.push_back(stations.x[i]);
    xs.push_back(x1);
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const Section a = SectionAt(xs[i]), c = SectionAt(xs[i + 1]);
        for (int k = from; k < to; ++k) {
            P3 p[4] = {a.q[k], a.q[k + 1], c.q[k + 1], c.q[k]};
            const P3 centre = {(a.x + c.x) / 2, -0.1, 0};
            const P3 mid = (p[0] + p[2]) * 0.5 - centre;
            P3 out = {0, mid.y, mid.z};
            const double l = std::sqrt(Dot(out, out));
            out = out * (1 / l);
            for (P3& q : p) q = Dent(q + out * lift, level, salt);
            const int s = DamagedShade(shade, level);
            if (side >= 0) b.Quad(p[0], p[1], p[2], p[3], out, s);
            if (side <= 0) b.Quad(Mirror(p[0]), Mirror(p[1]), Mirror(p[2]), Mirror(p[3]), Mirror(out), s);
        }
    }
}

void AddBox(Builder& b, P3 lo, P3 hi, int shade, int level, int salt) {
    const P3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                     {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
    P3 d[8];
    for (int i = 0; i < 8; ++i) d[i] = Dent(c[i], level, salt);
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 2, 6, 4},
                             {1, 5, 7, 3}, {2, 3, 7, 6}, {0, 4, 5, 1}};
    const P3 centre = (lo + hi) * 0.5;
    for (const auto& q : quads) {
        const P3 out = (c[q[0]] + c[q[2]]) * 0.5 - centre;
        b.Quad(d[q[0]], d[q[1]], d[q[2]], d[q[3]], out, DamagedShade(shade, level));
    }
}

// A lens a little inside the game's lamp triangles, so a lit lamp draws over it.
void AddLens(Builder& b, const double (*points)[3], int count, bool mirror, int shade, int level) {
    P3 p[6];
    for (int i = 0; i < count; ++i) {
        p[i] = {points[i][0], points[i][1], points[i][2]};
        p[i].x += p[i].x > 0 ? -0.012 : 0.012;
        if (mirror) p[i] = Mirror(p[i]);
    }
    const P3 out = {p[0].x > 0 ? 1.0 : -1.0, 0, 0};
    const int s = DamagedShade(shade, level);
    for (int i = 0; i + 3 < count; i += 2) b.Quad(p[i], p[i + 1], p[i + 3], p[i + 2], out, s);
}

// The number plate's decal on the bonnet and on both rear doors.
void AddNumbers(Builder& b, int id, int16_t texture, int level) {
    if (texture < 0 || level >= 2) return;
    // Each reads upright from outside: on the bonnet to a driver behind, its top towards the nose;
    // on a side, left to right as that side is seen (the positive side towards the tail).
    if (id == 9) {
        const double y0 = Top(1.75) + 0.02, y1 = Top(1.35) + 0.02;
        b.Decal({1.75, y0, 0.22}, {1.75, y0, -0.22}, {1.35, y1, -0.22}, {1.35, y1, 0.22}, {0, 1, 0}, texture);
        return;
    }
    const double z = 0.88 + 0.02, x0 = -0.80, x1 = -0.40, y0 = -0.20, y1 = 0.10;
    if (id == 16)
        b.Decal({x1, y1, z}, {x0, y1, z}, {x0, y0, z}, {x1, y0, z}, {0, 0, 1}, texture);
    else
        b.Decal({x0, y1, -z}, {x1, y1, -z}, {x1, y0, -z}, {x0, y0, -z}, {0, 0, -1}, texture);
}

// The driver's name strip: across the top of the back light, read from behind, and low on both
// rear side windows, read from outside; make's rows of a strip texture.
void AddNameStrip(Builder& b, int id, int16_t texture, int make, int level) {
    if (texture < 0 || make < 0 || level >= 2) return;
    // The car loader copies make m's strip into the texture's rows 16m on, counted from its first
    // row in memory, which the renderer reads at v = row / 128, a model's v being that less one.
    // Half a texel in from the rows' edges, so that no neighbouring make's row shows at a border.
    const double u0 = 0.5 / kStripSide, u1 = (kStripSide - 0.5) / kStripSide;
    const double v0 = (kStripRows * make + 0.5) / kStripSide - 1,
                 v1 = (kStripRows * make + kStripRows - 0.5) / kStripSide - 1;
    // One piece: a at the piece's upper left as read, b upper right, c lower right, d lower left;
    // fa and fb how far along the strip its left and right edges lie.
    const auto piece = [&](P3 a, P3 bb, P3 c, P3 d, double fa, double fb, P3 outward) {
        const double ua = u0 + (u1 - u0) * fa, ub = u0 + (u1 - u0) * fb;
        const double first[6] = {ua, v0, ub, v0, ub, v1}, second[6] = {ua, v0, ub, v1, ua, v1};
        b.Tri(a, bb, c, outward, 0, texture, first);
        b.Tri(a, c, d, outward, 0, texture, second);
    };
    if (id == 21) {
        // A little under the roof's edge, low enough not to stand above it seen from the front, 1.28
        // across and a little taller than the strip, as the chase camera sees it aslant; the glass
        // rises a little to its middle, so the strip runs in two halves that meet there. Seen from
        // behind the positive side is the left.
        const double x0 = kRoofRear - 0.06, x1 = x0 - 0.25, half = 0.64, lift = 0.022;
        const auto at = [&](double x, double z) {
            const Section s = SectionAt(x);
            const double f = std::fabs(z) / s.q[5].z;
            return P3{x, s.q[6].y + (s.q[5].y - s.q[6].y) * f + lift, z};
        };
        const P3 outward = {-0.4, 1, 0};
        piece(at(x0, half), at(x0, 0), at(x1, 0), at(x1, half), 0, 0.5, outward);
        piece(at(x0, 0), at(x0, -half), at(x1, -half), at(x1, 0), 0.5, 1, outward);
        return;
    }
    // Over the waist of the rear side window, 0.8 long, in pieces at the level's stations so that
    // it keeps to the glass where the glass leans in; on the positive side it reads towards the
    // tail, on the negative side towards the nose.
    const double x0 = -0.25, x1 = -1.05, y0 = 0.22, y1 = 0.32, lift = 0.02;
    const double side = id == 16 ? 1 : -1;
    const auto at = [&](double x, double y) {
        const Section s = SectionAt(x);
        const double f = (y - s.q[3].y) / (s.q[4].y - s.q[3].y);
        return P3{x, y, side * (s.q[3].z + (s.q[4].z - s.q[3].z) * f + lift)};
    };
    std::vector<double> xs = {x0};
    const Stations stations = StationsOf(b.detail);
    for (size_t i = 0; i < stations.count; ++i)
        if (stations.x[i] < x0 - 0.01 && stations.x[i] > x1 + 0.01) xs.push_back(stations.x[i]);
    xs.push_back(x1);
    const P3 outward = {0, 0.27, side * 0.96};
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const double xa = xs[i], xb = xs[i + 1];
        const double fa = (xa - x0) / (x1 - x0), fb = (xb - x0) / (x1 - x0);
        if (side > 0)
            piece(at(xa, y1), at(xb, y1), at(xb, y0), at(xa, y0), fa, fb, outward);
        else
            piece(at(xb, y1), at(xa, y1), at(xa, y0), at(xb, y0), 1 - fb, 1 - fa, outward);
    }
}

// The strip textures a set's parts 15, 16 and 21 show its name with, and the make whose rows they
// take: indices into the model's textures, -1 for none.
struct NameStrips {
    int16_t part15 = -1, part16 = -1, part21 = -1;
    int make = -1;
    int16_t Of(int id) const { return id == 15 ? part15 : id == 16 ? part16 : id == 21 ? part21 : -1; }
};

// The parts the damage swaps, by their node ids, at one damage level.
void AddPart(Builder& b, int id, int level, int16_t number, const NameStrips& strips) {
    const double lift = 0.012;
    switch (id) {
    case 5:
    case 6: // front wings
        AddPanel(b, 1.90, kScreenBase, 2, 3, lift, id == 5 ? 1 : -1, BODY, level, id);
        break;
    case 15:
    case 16: // rear doors and quarters
        AddPanel(b, -0.30, -1.85, 2, 3, lift, id == 16 ? 1 : -1, BODY, level, id);
        AddNumbers(b, id, number, level);
        AddNameStrip(b, id, strips.Of(id), strips.make, level);
        break;
    case 8: // front bumper
        AddBox(b, {2.10, -0.40, -0.78}, {2.26, -0.27, 0.78}, TRIM, level, id);
        break;
    case 12: // rear bumper
        AddBox(b, {-2.30, -0.37, -0.74}, {-2.16, -0.24, 0.74}, TRIM, level, id);
        break;
    case 9: // bonnet
        AddPanel(b, 2.12, kScreenBase + 0.02, 5, 6, lift, 0, BODY, level, id);
        AddNumbers(b, id, number, level);
        break;
    case 13: // boot lid
        AddPanel(b, kBackLightBase - 0.02, -2.18, 5, 6, lift, 0, BODY, level, id);
        break;
    case 17: // windscreen
        AddPanel(b, kScreenBase - 0.02, kRoofFront + 0.02, 5, 6, lift, 0, GLASS, level, id);
        break;
    case 21: // back light
        AddPanel(b, kRoofRear - 0.02, kBackLightBase + 0.02, 5, 6, lift, 0, GLASS, level, id);
        AddNameStrip(b, id, strips.Of(id), strips.make, level);
        break;
    case 20: // roof panel, in the trim colour
        AddPanel(b, kRoofFront - 0.03, kRoofRear + 0.03, 5, 6, lift, 0, TRIM, level, id);
        break;
    case 22:
    case 23: { // mirrors
        const double side = id == 22 ? 1 : -1;
        const double z0 = 0.80 * side, z1 = 1.00 * side;
        AddBox(b, {0.62, 0.20, std::min(z0, z1)}, {0.74, 0.30, std::max(z0, z1)}, BODY, level, id);
        break;
    }
    case 24:
    case 25:
        AddLens(b, kHeadLamp, 4, id == 25, HEAD_LENS, level);
        break;
    case 10:
    case 11:
        AddLens(b, kRearLamp, 6, id == 10, REAR_LENS, level);
        break;
    default:
        break;
    }
}

Kd3dNode NodeWith(int16_t parent, uint32_t id, std::vector<uint16_t> slots, P3 at = {0, 0, 0}) {
    Kd3dNode n;
    n.parent = parent;
    n.flags = id;
    n.slots = std::move(slots);
    n.matrix = Kd3dTranslation(Fixed(at.x), Fixed(at.y), Fixed(at.z));
    return n;
}

// The four wheels' places in the game's order: front positive side, front negative, rear positive,
// rear negative.
constexpr double kWheelAt[4][2] = {{kFrontAxle, kWheelTrack},
                                   {kFrontAxle, -kWheelTrack},
                                   {kRearAxle, kWheelTrack},
                                   {kRearAxle, -kWheelTrack}};

// The first car number of each set's team, on its bonnet and doors; 0 for none.
constexpr int kSetNumbers[kCarModelSets] = {10, 1, 5, 6, 3, 9, 4, 12, 2, 0, 0};
constexpr int kNumberTextures[] = {10, 20, 1, 7, 3, 11, 9, 15, 4, 23, 12, 14, 2, 22, 5, 6};

// The make whose rows of the strip textures each set's name strips take: set 3 is team 2's second
// car, on make 2's rows; the special vehicles carry no name.
constexpr int kSetStripMake[kCarModelSets] = {0, 1, 2, 2, 3, 4, 5, 6, 7, -1, -1};

// Which strip texture each part shows. A team's second car is a clone of the first; the pair's swap
// gives the first car ListA in part 15 and the second car ListB in parts 16 and 21, and leaves the
// second car's part 15 as the model has it: so part 15 carries ListB and the others ListA. Team 2's
// cars swap nothing: set 2 shows ListA throughout, set 3 ListB, whose make-2 rows no other car takes.
NameStrips NameStripsOf(int set, int16_t listA, int16_t listB) {
    NameStrips s;
    s.make = kSetStripMake[set];
    if (s.make < 0) return s;
    s.part15 = set == 2 ? listA : listB;
    s.part16 = s.part21 = set == 3 ? listB : listA;
    return s;
}

} // namespace

Kd3dModel SampleRaceCarModel(int32_t level, int32_t set) {
    static const char kLevel[3] = {'H', 'M', 'L'};
    level = std::clamp(level, 0, 2);
    set = std::clamp(set, 0, kCarModelSets - 1);
    const std::string tag = std::to_string(set) + kLevel[level];
    const CarTeamColours& team = kCarTeamColours[set];
    Kd3dModel m;
    // Names differ by set and level: a texture already loaded under the name would be shared.
    m.textures.push_back({"CAR" + tag + "A", SwatchPicture(team)});
    m.textures.push_back({"CAR" + tag + "B", SwatchPicture(team)});
    int16_t number = -1;
    NameStrips strips;
    if (level == 0) {
        for (int n : kNumberTextures) {
            if (n == kSetNumbers[set]) number = int16_t(m.textures.size());
            m.textures.push_back({"num" + std::to_string(n), NumberPicture(team, n)});
        }
        const int16_t listA = int16_t(m.textures.size());
        m.textures.push_back({"ListA", ListPicture(team)});
        m.textures.push_back({"ListB", ListPicture(team)});
        strips = NameStripsOf(set, listA, int16_t(listA + 1));
    }

    Builder body;
    AddHull(body, level);
    if (level == 2)
        for (const auto& w : kWheelAt) AddWheel(body, {w[0], kWheelCentre, w[1]}, 6, false);
    m.meshes.push_back(body.Mesh(tag + "BODY"));

    if (level < 2) {
        Builder wheel;
        AddWheel(wheel, {0, 0, 0}, level == 0 ? 8 : 6, level == 0);
        m.meshes.push_back(wheel.Mesh(tag + "WHEEL"));
    }

    // The top node, the body (node 300 at high detail, leaning as the car rolls and pitches, the
    // lamps placed in its frame) and the wheels below the top.
    m.nodes.push_back(NodeWith(-1, 0, {}));
    m.nodes.push_back(NodeWith(0, level == 0 ? 300 : 0, {0}));
    if (level < 2)
        for (uint32_t w = 1; w <= 4; ++w)
            m.nodes.push_back(NodeWith(0, w, {1}, {kWheelAt[w - 1][0], kWheelCentre, kWheelAt[w - 1][1]}));

    // The panels under the body, each with its four states: whole, dented, broken and gone.
    static const std::vector<uint32_t> kHighParts = {5,  6,  8,  9,  12, 15, 16, 17, 21,
                                                     22, 23, 13, 20, 24, 25, 10, 11};
    static const std::vector<uint32_t> kMediumParts = {5, 6, 8, 9, 12, 15, 16, 17, 21, 13, 20};
    const std::vector<uint32_t> parts = level == 0   ? kHighParts
                                        : level == 1 ? kMediumParts
                                                     : std::vector<uint32_t>{709};
    for (uint32_t id : parts) {
        // Broken and gone off show the same bare panel: one mesh in both slots.
        std::vector<uint16_t> slots;
        for (int damage = 0; damage < 3; ++damage) {
            Builder part;
            part.detail = level;
            AddPart(part, id == 709 ? 9 : int(id), damage == 2 ? 3 : damage, number, strips);
            slots.push_back(uint16_t(m.meshes.size()));
            m.meshes.push_back(part.Mesh(tag + "P" + std::to_string(id) + char('A' + damage)));
        }
        slots.insert(slots.begin() + 2, slots[2]);
        m.nodes.push_back(NodeWith(1, id, slots));
    }
    return m;
}

int WriteSampleCarPack(const std::string& root) {
    std::vector<BfpItem> cars{{"PLATEFNT", EncodeFontFile(SampleFont(14))}};
    static const char* const kFiles[3] = {"CAR.Q3M", "MCAR.Q3M", "LCAR.Q3M"};
    for (int set = 0; set < kCarModelSets; ++set)
        for (int level = 0; level < 3; ++level)
            cars.push_back({kFiles[level], EncodeKd3d(SampleRaceCarModel(level, set))});
    return WriteBfpPack(root, "cd/DATA/ALLCARS.BFP", cars);
}

/*
 * Builds the car interior models out of coloured boxes and writes them, five to a pack, into nine
 * pack files. Each part function fills one mesh through AddSolid, and OneMesh wraps that mesh as a
 * model with a single node. CockpitPackItems encodes the models in part order, and
 * WriteCockpitPacks repeats this for each car file, where only the file name and the drive side
 * differ.
 */
#include "tools/makedisc/cockpitwriter.h"

#include <cmath>

namespace {

struct Vec {
    double x, y, z;
};

Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(double s, Vec a) {
    return {s * a.x, s * a.y, s * a.z};
}

// Converts to 16.16 fixed point, rounding to the nearest step: 0.285 gives 18677.76 and so 18678.
// Magnitudes must stay below 32768 to fit.
int32_t Fixed(double v) {
    return int32_t(std::lround(v * 65536.0));
}

// A box around the centre with half-extent vectors u, v and w; each face has its own normal and is
// wound both ways, so it shows from inside the car as from outside.
void AddSolid(Kd3dMesh& mesh, Vec centre, Vec u, Vec v, Vec w, uint32_t rgb) {
    // The three vectors must be perpendicular to each other, because a face takes its normal from
    // the axis it sits on.
    const Vec axes[3] = {u, v, w};
    for (int i = 0; i < 3; ++i)
        for (double s : {1.0, -1.0}) {
            // Stepping round the axes gives the two that span the face: for v (i = 1) they are w
            // and u.
            const Vec a = axes[i], b = axes[(i + 1) % 3], c = axes[(i + 2) % 3];
            const Vec face = centre + s * a;
            // A zero half-extent would divide by zero here, so even a flat part needs some
            // thickness.
            const double length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
            const Vec n = (s / length) * a;
            // Taken before the face's own corners go in. A box adds 24 vertices, so 16-bit indices
            // allow at most 1365 boxes in a mesh.
            const int16_t base = int16_t(mesh.vertices.size());
            const double corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& k : corner) {
                const Vec p = face + (k[0] * b + k[1] * c);
                Kd3dVertex vertex;
                vertex.x = Fixed(p.x), vertex.y = Fixed(p.y), vertex.z = Fixed(p.z);
                vertex.nx = Fixed(n.x), vertex.ny = Fixed(n.y), vertex.nz = Fixed(n.z);
                mesh.vertices.push_back(vertex);
            }
            Kd3dFace f;
            f.red = uint8_t(rgb >> 16), f.green = uint8_t(rgb >> 8), f.blue = uint8_t(rgb);
            const int16_t tris[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
            for (const auto& t : tris) {
                f.a = int16_t(base + t[0]), f.b = int16_t(base + t[1]), f.c = int16_t(base + t[2]);
                mesh.faces.push_back(f);
            }
        }
}

// An axis-aligned box of the car's frame in the dashboard model's frame, which the game turns a
// quarter about x and moves by (-0.1, 0.05, 0): car (x, y, z) is model (x + 0.1, z, 0.05 - y).
void AddDashBox(Kd3dMesh& mesh, Vec centre, Vec half, uint32_t rgb) {
    // The y and z half-extents trade places with the axes: the dashboard body at (1.07, -0.1, 0)
    // lands at (1.17, 0, 0.15) and spans 1.1 each way along model y.
    const Vec c = {centre.x + 0.1, centre.z, 0.05 - centre.y};
    AddSolid(mesh, c, {half.x, 0, 0}, {0, half.z, 0}, {0, 0, half.y}, rgb);
}

Kd3dModel OneMesh(Kd3dMesh mesh) {
    Kd3dModel m;
    m.meshes.push_back(std::move(mesh));
    Kd3dNode root;
    root.slots = {0};
    m.nodes.push_back(root);
    return m;
}

Kd3dModel Arm(const char* name) {
    Kd3dMesh mesh;
    mesh.name = name;
    // The sleeve ends at x = -0.08 and the thicker glove starts at -0.085, so the joint is hidden
    // inside the glove.
    AddSolid(mesh, {-0.37, 0, 0}, {0.29, 0, 0}, {0, 0.036, 0}, {0, 0, 0.036}, 0x2850C8);  // sleeve
    AddSolid(mesh, {-0.03, 0, 0}, {0.055, 0, 0}, {0, 0.042, 0}, {0, 0, 0.042}, 0xE8C090); // glove
    return OneMesh(mesh);
}

Kd3dModel Dashboard(int32_t driveSide) {
    Kd3dMesh mesh;
    mesh.name = "PANELDSH";
    // Any nonzero drive side counts as +z and puts the two dials at z = 0.3 and 0.5.
    const double side = driveSide ? 0.4 : -0.4;
    AddDashBox(mesh, {1.07, -0.1, 0}, {0.22, 0.3, 1.1}, 0x4A4E5A);
    for (double dz : {-0.1, 0.1}) {
        // Each layer reaches further toward -x than the one behind, or it would be hidden: the
        // body's face is at 0.85, the bezel's at 0.844, the dial's at 0.839 and the needle's at
        // 0.835.
        AddDashBox(mesh, {0.848, 0.05, side + dz}, {0.004, 0.065, 0.065}, 0x101010); // bezel
        AddDashBox(mesh, {0.842, 0.05, side + dz}, {0.003, 0.052, 0.052}, 0xF0F0F0); // dial
        AddDashBox(mesh, {0.837, 0.07, side + dz}, {0.002, 0.03, 0.005}, 0xE02020);  // needle
    }
    return OneMesh(mesh);
}

Kd3dModel WiperBlade() {
    Kd3dMesh mesh;
    mesh.name = "WIPEBLAD";
    AddSolid(mesh, {-0.27, 0, 0.004}, {0.27, 0, 0}, {0, 0.008, 0}, {0, 0, 0.006}, 0x202020);
    AddSolid(mesh, {-0.36, 0, 0}, {0.2, 0, 0}, {0, 0.014, 0}, {0, 0, 0.01}, 0x0A0A0A);
    return OneMesh(mesh);
}

Kd3dModel SteeringWheel() {
    Kd3dMesh mesh;
    mesh.name = "STEERWHL";
    constexpr int kSegments = 18;
    constexpr double kRim = 0.285, kPi = 3.14159265358979;
    // Half the chord of one segment, lengthened by 8 per cent so that neighbouring boxes overlap
    // along the rim's centre line.
    const double half = kRim * std::sin(kPi / kSegments) * 1.08;
    for (int i = 0; i < kSegments; ++i) {
        const double t = 2 * kPi * i / kSegments;
        const Vec radial = {0, std::cos(t), std::sin(t)};
        const Vec tangent = {0, -std::sin(t), std::cos(t)};
        // The top of the rim is marked, so that its turn shows.
        AddSolid(mesh, kRim * radial, half * tangent, 0.02 * radial, {0.02, 0, 0},
                 i == 0 ? 0xE0C020 : 0x262626);
    }
    // The spokes run from 0.03 to 0.27, starting inside the hub (0.06) and ending inside the rim,
    // whose inner edge is at about 0.265.
    AddSolid(mesh, {0, 0, 0.15}, {0.012, 0, 0}, {0, 0.02, 0}, {0, 0, 0.12}, 0x9898A0);
    AddSolid(mesh, {0, 0, -0.15}, {0.012, 0, 0}, {0, 0.02, 0}, {0, 0, 0.12}, 0x9898A0);
    AddSolid(mesh, {0, -0.15, 0}, {0.012, 0, 0}, {0, 0.12, 0}, {0, 0, 0.02}, 0x9898A0);
    AddSolid(mesh, {-0.01, 0, 0}, {0.02, 0, 0}, {0, 0.06, 0}, {0, 0, 0.06}, 0xB02020);
    return OneMesh(mesh);
}

} // namespace

Kd3dModel SampleCockpitModel(int32_t part, int32_t driveSide) {
    switch (part) {
    case COCKPIT_ARM_A:
        return Arm("ARMA");
    case COCKPIT_ARM_B:
        return Arm("ARMB");
    case COCKPIT_DASHBOARD:
        return Dashboard(driveSide);
    case COCKPIT_WIPER_BLADE:
        return WiperBlade();
    // Part numbers outside the enum also give the wheel.
    default:
        return SteeringWheel();
    }
}

std::vector<BfpItem> CockpitPackItems(int32_t driveSide) {
    // Indexed by part number, so the order must follow CockpitModelPart.
    static const char* const kNames[kCockpitModelParts] = {"ARM1.Q3M", "ARM2.Q3M", "DASH.Q3M", "WIPER.Q3M",
                                                           "WHEEL.Q3M"};
    std::vector<BfpItem> items;
    for (int32_t part = 0; part < kCockpitModelParts; ++part)
        items.push_back({kNames[part], EncodeKd3d(SampleCockpitModel(part, driveSide))});
    return items;
}

int WriteCockpitPacks(const std::string& root) {
    struct Pack {
        const char* file;
        int32_t driveSide;
    };
    static const Pack kPacks[] = {
        {"KESTDASX.BFP", 0}, {"ORLADASX.BFP", 1}, {"VANTDASX.BFP", 1},
        {"HALDDASX.BFP", 0}, {"ROVEDASX.BFP", 1}, {"TAKADASX.BFP", 0},
        {"C512DASX.BFP", 0}, {"DELDASX.BFP", 1},  {"DRANDASX.BFP", 0},
    };
    // The first pack that fails ends the run, and the later ones are not tried.
    for (const Pack& p : kPacks)
        if (!WriteBfpPack(root, std::string("cd/DATA/") + p.file, CockpitPackItems(p.driveSide))) return 0;
    return 1;
}

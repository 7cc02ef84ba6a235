#include "tools/makedisc/kd3dwriter.h"

#include <cmath>
#include <cstring>

#include "platform/bytes.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/bmpwriter.h"

namespace {

std::vector<uint8_t> Picture(uint32_t a, uint32_t b, int stripes) {
    return EncodeBmp(MakeBmpPicture(32, 32, 8, {a, b}, [&](int x, int y) {
        return uint32_t(((x / (32 / stripes)) + (y / (32 / stripes))) & 1);
    }));
}

} // namespace

std::vector<uint8_t> EncodeKd3d(const Kd3dModel& model) {
    ByteWriter out;
    out.Bytes("KD3D", 4);
    out.U32(uint32_t(model.version));
    out.U32(0);
    out.U16(uint16_t(model.nodes.size()));
    out.U16(uint16_t(model.meshes.size()));
    out.U16(uint16_t(model.textures.size()));
    out.U16(0);
    out.Zeros(12); // the three block offsets, set below
    out.PutU32At(kKd3dTextureOffsetField, uint32_t(out.size()));
    for (const Kd3dTexture& t : model.textures) {
        out.Text(t.name.c_str(), 12);
        out.U32(uint32_t(t.bmp.size()));
        out.Append(t.bmp);
    }
    out.PutU32At(kKd3dNodeOffsetField, uint32_t(out.size()));
    for (const Kd3dNode& n : model.nodes) {
        out.U32(uint32_t(80 + 2 * n.slots.size() + n.recordSizeDelta));
        out.U16(uint16_t(n.parent));
        out.U16(0);
        for (int32_t m : n.matrix) out.I32(m);
        out.U32(n.flags);
        out.U8(uint8_t(n.slots.size()));
        out.Zeros(3);
        for (uint16_t s : n.slots) out.U16(s);
    }
    out.PutU32At(kKd3dMeshOffsetField, uint32_t(out.size()));
    for (const Kd3dMesh& m : model.meshes) {
        out.Text(m.name.c_str(), 12);
        out.U32(uint32_t(48 + 32 * m.vertices.size() + 24 * m.faces.size() + m.recordSizeDelta));
        out.U16(uint16_t(m.vertices.size()));
        out.U16(uint16_t(m.faces.size()));
        out.Zeros(28);
        for (const Kd3dVertex& v : m.vertices)
            for (int32_t f : {v.x, v.y, v.z, v.u, v.v, v.nx, v.ny, v.nz}) out.I32(f);
        for (const Kd3dFace& f : m.faces) {
            out.U16(0);
            out.U16(uint16_t(f.a)), out.U16(uint16_t(f.b)), out.U16(uint16_t(f.c));
            out.U16(uint16_t(f.texture));
            for (uint8_t c : {f.red, f.green, f.blue, f.alpha}) out.U8(c);
            out.Zeros(9);
            out.U8(f.flags);
        }
    }
    return out.out;
}

std::array<int32_t, 16> Kd3dTranslation(int32_t x, int32_t y, int32_t z) {
    return {0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, 0x10000, 0, x, y, z, 0x10000};
}

void AddKd3dQuad(Kd3dMesh& mesh, int32_t x, int32_t z, int32_t half, int16_t texture, uint32_t rgb) {
    const int16_t base = int16_t(mesh.vertices.size());
    const int32_t corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corner) {
        Kd3dVertex v;
        v.x = x + c[0] * half, v.z = z + c[1] * half;
        v.u = c[0] > 0 ? 0x10000 : 0, v.v = c[1] > 0 ? 0 : -0x10000;
        mesh.vertices.push_back(v);
    }
    Kd3dFace f;
    f.texture = texture;
    f.red = uint8_t(rgb >> 16), f.green = uint8_t(rgb >> 8), f.blue = uint8_t(rgb);
    f.a = base, f.b = int16_t(base + 2), f.c = int16_t(base + 1);
    mesh.faces.push_back(f);
    f.a = base, f.b = int16_t(base + 3), f.c = int16_t(base + 2);
    mesh.faces.push_back(f);
}

void AddKd3dBox(Kd3dMesh& mesh, int32_t hx, int32_t hy, int32_t hz, int16_t texture, uint32_t rgb) {
    const int16_t base = int16_t(mesh.vertices.size());
    for (int i = 0; i < 8; ++i) {
        Kd3dVertex v;
        v.x = i & 1 ? hx : -hx, v.y = i & 2 ? hy : -hy, v.z = i & 4 ? hz : -hz;
        v.u = i & 1 ? 0x10000 : 0, v.v = i & 2 ? 0 : -0x10000;
        v.nx = i & 1 ? 0xB505 : -0xB505, v.ny = i & 2 ? 0x93CD : -0x93CD, v.nz = 0;
        mesh.vertices.push_back(v);
    }
    const int16_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 2, 6, 4},
                                 {1, 5, 7, 3}, {2, 3, 7, 6}, {0, 4, 5, 1}};
    for (const auto& q : quads) {
        Kd3dFace f;
        f.texture = texture;
        f.red = uint8_t(rgb >> 16), f.green = uint8_t(rgb >> 8), f.blue = uint8_t(rgb);
        f.a = int16_t(base + q[0]), f.b = int16_t(base + q[1]), f.c = int16_t(base + q[2]);
        mesh.faces.push_back(f);
        f.b = int16_t(base + q[2]), f.c = int16_t(base + q[3]);
        mesh.faces.push_back(f);
    }
}

Kd3dModel SampleCarModel(int32_t level) {
    static const char* const kNames[3][2] = {
        {"KESTA", "KWHEEL"}, {"MKESTA", "MKWHEEL"}, {"LKESTA", "LKWHEEL"}};
    Kd3dModel m;
    m.textures.push_back({"KESTBODY", Picture(0xC02020, 0xF0F0F0, level == 0 ? 8 : 4)});
    Kd3dMesh body;
    body.name = kNames[level][0];
    AddKd3dBox(body, 0x10000, 0x8000, 0x20000, 0, 0);
    m.meshes.push_back(body);
    Kd3dMesh wheel;
    wheel.name = kNames[level][1];
    AddKd3dBox(wheel, 0x2000, 0x4000, 0x4000, -1, 0x202020);
    m.meshes.push_back(wheel);
    Kd3dNode root;
    root.flags = 1;
    root.slots = {0};
    m.nodes.push_back(root);
    // Four wheels under the body, ids 2-5; the low level keeps only two.
    const int32_t at[4][2] = {
        {-0x10000, 0x18000}, {0x10000, 0x18000}, {-0x10000, -0x18000}, {0x10000, -0x18000}};
    const int wheels = level == 2 ? 2 : 4;
    for (int i = 0; i < wheels; ++i) {
        Kd3dNode w;
        w.parent = 0;
        w.matrix = Kd3dTranslation(at[i][0], -0x6000, at[i][1]);
        w.flags = uint32_t(2 + i);
        w.slots = {1};
        m.nodes.push_back(w);
    }
    return m;
}

Kd3dModel SampleTrackModel(int32_t columns, int32_t rows) {
    Kd3dModel m;
    m.textures.push_back({"ROAD", Picture(0x505050, 0x707070, 2)});
    m.textures.push_back({"GRASS", Picture(0x207020, 0x30A030, 4)});
    Kd3dNode root;
    m.nodes.push_back(root);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t x = c * 64, z = (rows - 1 - r) * 64;
            Kd3dMesh mesh;
            mesh.name = "CELL" + std::to_string(r * columns + c);
            // The middle column is road, the rest grass; each cell's quad is in model space around the
            // cell's node.
            const int16_t texture = c == columns / 2 ? 0 : 1;
            AddKd3dQuad(mesh, 0, 0, 32 << 16, texture, 0);
            if (c == 0) mesh.faces[0].flags = 0x80;
            Kd3dNode n;
            n.matrix = Kd3dTranslation(x << 16, 0, z << 16);
            n.slots = {uint16_t(m.meshes.size())};
            m.meshes.push_back(mesh);
            m.nodes.push_back(n);
        }
    return m;
}

namespace {

// One side of the sky box cut into n x n cells from corner o along the edges a and b (16.16), every
// cell drawn from both faces so that it shows from inside whichever way it is wound.
void AddSkySide(Kd3dMesh& mesh, const int64_t* o, const int64_t* a, const int64_t* b, int n,
                int16_t texture) {
    const int16_t base = int16_t(mesh.vertices.size());
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            Kd3dVertex v;
            v.x = int32_t(o[0] + a[0] * i / n + b[0] * j / n);
            v.y = int32_t(o[1] + a[1] * i / n + b[1] * j / n);
            v.z = int32_t(o[2] + a[2] * i / n + b[2] * j / n);
            v.u = 0x10000 * i / n, v.v = -0x10000 * j / n;
            mesh.vertices.push_back(v);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int16_t p = int16_t(base + j * (n + 1) + i), q = int16_t(p + 1), r = int16_t(p + n + 1),
                          t = int16_t(r + 1);
            const int16_t tris[4][3] = {{p, q, t}, {p, t, r}, {p, t, q}, {p, r, t}};
            for (const auto& tri : tris) {
                Kd3dFace f;
                f.a = tri[0], f.b = tri[1], f.c = tri[2], f.texture = texture;
                mesh.faces.push_back(f);
            }
        }
}

} // namespace

namespace {

// A sky box 2000 units across and 400 high around the eye, its sides in small cells so that the cells
// behind the eye drop out alone; the sides alternate the two copies of the side texture from first
// on, the top and the floor take the third.
Kd3dMesh SkyDomeMesh(const std::string& name, int16_t first) {
    Kd3dMesh dome;
    dome.name = name;
    const int64_t w = int64_t(1000) << 16, h = int64_t(200) << 16;
    const int64_t sides[6][3][3] = {
        {{-w, -h, w}, {2 * w, 0, 0}, {0, 2 * h, 0}},  {{w, -h, -w}, {-2 * w, 0, 0}, {0, 2 * h, 0}},
        {{-w, -h, -w}, {0, 0, 2 * w}, {0, 2 * h, 0}}, {{w, -h, w}, {0, 0, -2 * w}, {0, 2 * h, 0}},
        {{-w, h, -w}, {2 * w, 0, 0}, {0, 0, 2 * w}},  {{-w, -h, -w}, {2 * w, 0, 0}, {0, 0, 2 * w}},
    };
    for (int k = 0; k < 6; ++k)
        AddSkySide(dome, sides[k][0], sides[k][1], sides[k][2], 6, int16_t(first + (k < 4 ? k & 1 : 2)));
    return dome;
}

// The side of a sky: the horizon's colour up to the eye's height, then shading smoothly up to the
// zenith's colour at the top edge, where the top takes over in that colour.
constexpr int kSkyShades = 64;
std::vector<uint8_t> SkySidePicture(uint32_t zenith, uint32_t horizon) {
    std::vector<uint32_t> palette;
    for (int i = 0; i < kSkyShades; ++i) {
        const double t = double(i) / (kSkyShades - 1), e = t * t * (3 - 2 * t);
        const auto mix = [&](int shift) {
            const double a = (horizon >> shift) & 255, b = (zenith >> shift) & 255;
            return uint32_t(std::lround(a + (b - a) * e));
        };
        palette.push_back(mix(16) << 16 | mix(8) << 8 | mix(0));
    }
    // Rows from the top: row 0 meets the top, the middle row the eye's height.
    return EncodeBmp(MakeBmpPicture(kSkyShades, kSkyShades, 8, palette, [](int, int y) {
        const int half = kSkyShades / 2;
        return uint32_t(y >= half ? 0 : (kSkyShades - 1) * (half - 1 - y) / (half - 1));
    }));
}

// The sky is drawn from the children of the model's top node, one mesh each.
Kd3dModel SkyModel(const std::vector<std::array<uint32_t, 2>>& colours, const std::string& tag) {
    Kd3dModel m;
    Kd3dNode top;
    top.flags = 1u << 24;
    m.nodes.push_back(top);
    for (size_t i = 0; i < colours.size(); ++i) {
        const std::array<uint32_t, 2>& c = colours[i];
        const std::string name = tag + (i ? "L" : "");
        const int16_t first = int16_t(m.textures.size());
        m.textures.push_back({"SKY" + name, SkySidePicture(c[0], c[1])});
        m.textures.push_back({"SKYB" + name, SkySidePicture(c[0], c[1])});
        m.textures.push_back({"SKYTOP" + name, Picture(c[0], c[0], 1)});
        m.meshes.push_back(SkyDomeMesh("SKYDOME" + name, first));
        Kd3dNode n;
        n.parent = 0;
        n.flags = 1u << 24;
        n.slots = {uint16_t(i)};
        m.nodes.push_back(n);
    }
    return m;
}

} // namespace

Kd3dModel SampleSkyModel() {
    return SkyModel({{0x4060C0, 0x90B0F0}}, "");
}

const uint32_t kSkyVariantColours[8][2] = {
    {0x58B0F0, 0x90D0FF}, // sunny
    {0x6878A0, 0x98A8C8}, // cloudy
    {0xB8B0A0, 0xD8D0C0}, // cloudy, paler and warmer
    {0x5A6A5A, 0x7A8A7A}, // rain or snow
    {0x202838, 0x383850}, // storm
    {0xE07030, 0xF0B060}, // special sky A
    {0x106040, 0x40D090}, // special sky B
    {0xD8D8FF, 0xF8F8FF}, // the storm's lit sky
};

Kd3dModel SampleSkyVariant(int32_t variant) {
    const auto colours = [](int32_t v) {
        const uint32_t* c = kSkyVariantColours[v];
        return std::array<uint32_t, 2>{c[0], c[1]};
    };
    const int32_t v = variant >= 0 && variant < 7 ? variant : 0;
    if (v == 4) return SkyModel({colours(4), colours(7)}, "4");
    return SkyModel({colours(v)}, std::to_string(v));
}

namespace {

Kd3dNode NodeWith(int16_t parent, uint32_t id, std::vector<uint16_t> slots, int32_t x = 0, int32_t y = 0,
                  int32_t z = 0) {
    Kd3dNode n;
    n.parent = parent;
    n.flags = id;
    n.slots = std::move(slots);
    n.matrix = Kd3dTranslation(x, y, z);
    return n;
}

} // namespace

Kd3dModel SampleSceneryModel(const std::vector<std::array<int32_t, 2>>& at, uint32_t rgb, int32_t id) {
    Kd3dModel m;
    Kd3dMesh box;
    box.name = "SCENBOX";
    AddKd3dBox(box, 0x18000, 0x30000, 0x18000, -1, rgb);
    m.meshes.push_back(box);
    for (size_t i = 0; i < at.size(); ++i)
        m.nodes.push_back(
            NodeWith(-1, i == 0 && id ? uint32_t(id) : 0, {0}, at[i][0] << 16, 0x30000, at[i][1] << 16));
    return m;
}

namespace {

// Each circuit's outline: a radius that swells k times around the loop by the share a, turned by phase
// (in 4096ths of a turn), and its two road colours.
struct PreviewShape {
    int32_t k, a, phase;
    uint32_t colourA, colourB;
};
constexpr PreviewShape kPreviewShapes[10] = {
    {2, 35, 0, 0xC03030, 0xF08080},    {3, 25, 300, 0x3050D0, 0x90A8F0}, {4, 20, 0, 0x30A040, 0x90E0A0},
    {1, 30, 1024, 0xD0A020, 0xF0E090}, {5, 15, 200, 0x9040C0, 0xD0A0F0}, {2, 20, 1024, 0xC06020, 0xF0B080},
    {3, 40, 0, 0x20A0A0, 0x90E0E0},    {2, 50, 500, 0x806040, 0xC0A080}, {4, 35, 700, 0xC03090, 0xF090D0},
    {6, 12, 0, 0x404040, 0xA0A0A0},
};
constexpr int32_t kPreviewRadius = 45, kPreviewTiles = 40, kPreviewTileHalf = 0x38000;

} // namespace

Kd3dModel SampleTrackPreview(int32_t track) {
    const PreviewShape& s = kPreviewShapes[track >= 0 && track < 10 ? track : 0];
    Kd3dModel m;
    m.textures.push_back({"ROAD" + std::to_string(track), Picture(s.colourA, s.colourB, 2)});
    Kd3dMesh mesh;
    mesh.name = "LILTRAK" + std::to_string(track);
    // The start tile comes last: a mesh's groups are runs of faces over runs of vertices.
    for (int32_t n = 1; n <= kPreviewTiles; ++n) {
        const int32_t i = n % kPreviewTiles;
        const double pi = 3.14159265358979, turn = 2 * pi * i / kPreviewTiles;
        const double r = kPreviewRadius * (1 + s.a / 100.0 * std::cos(s.k * turn + s.phase * 2 * pi / 4096));
        const int32_t x = int32_t(r * std::cos(turn) * 65536), z = int32_t(r * std::sin(turn) * 65536);
        // The start tile is a plain white face; the rest show the road's texture.
        AddKd3dQuad(mesh, x, z, kPreviewTileHalf, i == 0 ? int16_t(-1) : int16_t(0), 0xFFFFFF);
        for (size_t v = mesh.vertices.size() - 4; v < mesh.vertices.size(); ++v)
            mesh.vertices[v].ny = -0x10000;
        // Both faces once more the other way round, so the outline shows from either side.
        for (size_t f = mesh.faces.size() - 2, end = mesh.faces.size(); f < end; ++f) {
            Kd3dFace back = mesh.faces[f];
            std::swap(back.b, back.c);
            mesh.faces.push_back(back);
        }
    }
    m.meshes.push_back(mesh);
    Kd3dNode root;
    root.slots = {0};
    m.nodes.push_back(root);
    return m;
}

std::vector<BfpItem> TrackPreviewItems() {
    std::vector<BfpItem> items;
    for (int32_t track = 0; track < 10; ++track)
        items.push_back({"TRACK" + std::to_string(track) + ".Q3M", EncodeKd3d(SampleTrackPreview(track))});
    return items;
}

int WriteSampleModels(const std::string& root) {
    return WriteBfpPack(root, "cd/DATA/LILTRAX.BFP", TrackPreviewItems());
}

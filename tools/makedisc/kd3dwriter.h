// KD3D model images for the sample disc and for test fixtures: a 32-byte header, the texture list
// (12-byte name, size, BMP), node records (size, parent, 16.16 matrix, flags, mesh slots) and mesh
// records (name, size, counts, 32-byte vertices, 24-byte faces), little-endian.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/makedisc/bfpwriter.h"

struct Kd3dVertex {
    int32_t x = 0, y = 0, z = 0; // 16.16
    int32_t u = 0, v = 0;        // as stored
    int32_t nx = 0, ny = 0x10000, nz = 0;
};

struct Kd3dFace {
    int16_t a = 0, b = 0, c = 0;
    int16_t texture = -1; // -1 for a colour face
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    uint8_t flags = 0;
};

struct Kd3dMesh {
    std::string name; // up to 12 characters
    std::vector<Kd3dVertex> vertices;
    std::vector<Kd3dFace> faces;
    int32_t recordSizeDelta = 0; // added to the record size written, for refused-model fixtures
};

struct Kd3dNode {
    int16_t parent = -1;
    std::array<int32_t, 16> matrix{0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, 0x10000};
    uint32_t flags = 0;
    std::vector<uint16_t> slots; // 0xFFFF empty
    int32_t recordSizeDelta = 0;
};

struct Kd3dTexture {
    std::string name;
    std::vector<uint8_t> bmp;
};

struct Kd3dModel {
    std::vector<Kd3dTexture> textures;
    std::vector<Kd3dNode> nodes;
    std::vector<Kd3dMesh> meshes;
    int32_t version = 100;
};

std::vector<uint8_t> EncodeKd3d(const Kd3dModel& model);

// Header fields, for fixtures that spoil one.
constexpr size_t kKd3dNodeOffsetField = 20, kKd3dMeshOffsetField = 24, kKd3dTextureOffsetField = 28;

// A translation matrix (16.16).
std::array<int32_t, 16> Kd3dTranslation(int32_t x, int32_t y, int32_t z);
// A flat quad of two faces in the x-z plane, centred on (x, z), side 2 half, one texture or colour.
void AddKd3dQuad(Kd3dMesh& mesh, int32_t x, int32_t z, int32_t half, int16_t texture, uint32_t rgb);
// A box of six quads around the origin.
void AddKd3dBox(Kd3dMesh& mesh, int32_t hx, int32_t hy, int32_t hz, int16_t texture, uint32_t rgb);

// The sample models: a car at detail level 0 (high), 1 or 2 (low); a track of columns x rows cells
// 64 units apart whose node 0 is the root; a sky dome.
Kd3dModel SampleCarModel(int32_t level);
Kd3dModel SampleTrackModel(int32_t columns, int32_t rows);
Kd3dModel SampleSkyModel();
// The horizon pack's seven skies, each in its own colours (the zenith's, the horizon's):
// 0 sunny, 1 and 2 cloudy, 3 rain or snow, 4 storm (the normal sky its top node's first child, the
// lit sky, row 7, the next sibling), 5 and 6 the special skies.
extern const uint32_t kSkyVariantColours[8][2];
Kd3dModel SampleSkyVariant(int32_t variant);
// A few boxes standing at the points (whole units), each a top-level node; id is the first node's id
// when not 0 (999 keeps a model from being taken as trackside objects).
Kd3dModel SampleSceneryModel(const std::vector<std::array<int32_t, 2>>& at, uint32_t rgb, int32_t id);

// The track choice's preview of circuit 0-9: a flat outline of road tiles around the circuit's own
// shape, in its own two colours, with a white start tile; every tile is seen from both sides.
Kd3dModel SampleTrackPreview(int32_t track);
// DATA\LILTRAX.BFP's items, the ten previews in track order.
std::vector<BfpItem> TrackPreviewItems();

// DATA\LILTRAX.BFP; the car pack has a writer of its own (racecarwriter), the circuit writer
// writes the track's packs.
int WriteSampleModels(const std::string& root);

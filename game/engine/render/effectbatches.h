// Effect batches: camera-facing textured quads (billboards), dark translucent effect quads on given
// world points with an optional fan-shaped rim, and plain coloured triangles in world space or in a
// node's coordinates. The race presentation queues them during a frame; the scene drawing draws and
// empties each queue once per view, as Direct3D lit vertices that the device transforms. Full queues
// drop what does not fit.
#pragma once
#include <cstdint>

#include "platform/d3d.h"

struct SceneNode;
struct TextureEntry;
struct MaterialSlot;

constexpr int32_t kBillboardQuads = 128; // a call is refused when the count would reach it
constexpr int32_t kEffectQuads = 16;
constexpr int32_t kEffectQuadVertices = 15;
constexpr int32_t kBatchVertices = 1024;
constexpr int32_t kNodeTriangles = 128;
constexpr int32_t kColourRuns = 128;
constexpr uint32_t kEffectSpecular = 0xFF000000;
constexpr int32_t kEffectQuadLift = 4000; // 16.16, without Z compare ALWAYS

// An effect's point in world space (16.16): the point in the node's coordinates made world by the
// node's world matrix, or the point itself without a node.
void EffectPointInWorld(int32_t* out, const int32_t* point, const SceneNode* node);

// Billboard batch modes.
constexpr int32_t BILLBOARD_UPRIGHT = 1;
constexpr int32_t BILLBOARD_SCREEN = 2;
constexpr int32_t BILLBOARD_ADDITIVE = 4;

// The caller's billboard record; elements are linked through pNext.
struct BillboardElement {
    int32_t Centre[3]; // 16.16; in pNode's coordinates when it is set
    int32_t First[3];  // f1, f2, f3
    int32_t Second[3]; // g1, g2, g3
    SceneNode* pNode;
    BillboardElement* pNext;
    int32_t nUnused;
    uint8_t abyColour[2]; // additive: grey level; otherwise alpha, then grey level
};

// The caller's effect quad, copied whole: eleven 16.16 world points and the kind (0 quad only,
// 1 with a six-point rim, 2 with a ten-point rim).
struct EffectQuadRecord {
    int32_t aPoint[11][3];
    int32_t nKind;
};
static_assert(sizeof(EffectQuadRecord) == 136);

void InitBillboards();
int32_t ResetBillboards(); // answers 0
// Refused whole (nothing queued) when the quad count plus n would reach 128, or n is not positive.
void QueueBillboards(BillboardElement* first, int32_t n, TextureEntry* texture, int32_t mode);
void DrawBillboards(SceneNode* camera);
// The quads queued for the view so far, so that a caller can hand over only what still fits.
int32_t GetBillboardQuadCount();

void LoadEffectQuadTexture();
int32_t ResetEffectQuads(); // answers 1
void QueueEffectQuad(const EffectQuadRecord* record);
void DrawEffectQuads();

void InitTriangleBatches();
int32_t ResetTriangleBatches(); // answers 1
// colour: red, green, blue, alpha bytes. Dropped when the vertex list, or on the software device the
// colour runs, cannot take it.
void QueueColouredTriangle(const int32_t* p0, const int32_t* p1, const int32_t* p2, const uint8_t* colour);
// Dropped when 128 are queued; mirror stores p0, p2, p1 with every z negated.
void QueueTexturedTriangle(SceneNode* node, const int32_t* p0, const int32_t* p1, const int32_t* p2,
                           const uint8_t* colour, int32_t mirror);
void DrawTriangleBatches();

// For the tests: the queues' contents and the vertices of the effect quads last drawn.
int32_t GetEffectQuadCount();
int32_t GetBatchVertexCount();
int32_t GetNodeTriangleCount();
// Node triangle i as queued (its points after the mirror); 0 past the count.
int32_t GetNodeTriangle(int32_t i, SceneNode** node, int32_t (*points)[3], uint8_t* colour);
const D3DLVERTEX* GetEffectQuadVertices(int32_t record);
TextureEntry* GetEffectQuadTexture();

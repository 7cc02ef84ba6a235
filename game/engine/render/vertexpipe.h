// The game's own vertex pipeline: in a race every mesh is lit with one directional light and the
// ambient colour, transformed with the world-view-projection matrix, sorted against the view's sides,
// split at the near plane and handed to Direct3D as transformed-and-lit vertices, one indexed triangle
// list per material group. Also the mesh drawing routines built on it: static meshes, mesh nodes and
// the sky.
#pragma once
#include <cstdint>

#include "game/engine/render/meshpools.h"
#include "game/engine/render/render3d.h"
#include "platform/d3d.h"

constexpr int32_t kTLVertexBufferSize = 1000;
constexpr int32_t kClipIndexBufferSize = 1000;

// Outcode bits, in the lowest byte of a MeshVertex's dwTransformFlags.
constexpr uint8_t kOutBehind = 1; // W not above 0.25
constexpr uint8_t kOutLeft = 2;   // X < -W
constexpr uint8_t kOutRight = 4;  // X > W
constexpr uint8_t kOutBelow = 8;  // Y < -W
constexpr uint8_t kOutAbove = 16; // Y > W
constexpr uint8_t kOutSides = kOutLeft | kOutRight | kOutBelow | kOutAbove;

constexpr int32_t kBehindThreshold = 16384; // 0.25 in 16.16
constexpr float kSkyDepth = 0.99999f;

// Scratch of one group's draw: its transformed vertices followed by those clipping adds, and the
// clipped index list; and the screen mapping of the view being drawn. Kept for the process.
struct VertexPipeState {
    D3DTLVERTEX tlVertices[kTLVertexBufferSize]{};
    uint16_t clipIndices[kClipIndexBufferSize]{};
    float screenHalfWidth = 0.0f, screenHalfHeight = 0.0f;
    float screenOriginX = 0.0f, screenOriginY = 0.0f;
};
extern const VertexPipeState& gVertexPipe;

void SetScreenMapping(const ViewRecord& view);

inline uint8_t OutcodeOf(const MeshVertex& v) {
    return static_cast<uint8_t>(v.dwTransformFlags & 0xFF);
}

void LightVertices(MeshVertex* vertices, const uint8_t* colour, int32_t count);
// Answers 1 when at least one vertex is behind, else 0.
int32_t TransformVertices(D3DTLVERTEX* out, MeshVertex* vertices, int32_t count);
// out holds the transformed vertices at the positions of vertices; new vertices go at vertexCount and
// after, up to kTLVertexBufferSize, and outIndices takes at most kClipIndexBufferSize indices: a
// triangle that would not fit, or that names a vertex past vertexCount, is left out.
void ClipTrianglesNear(D3DTLVERTEX* out, const MeshVertex* vertices, uint16_t* outIndices,
                       const uint16_t* indices, uint32_t& indexCount, int32_t& vertexCount);

void DrawStaticMesh(const MeshRecord& mesh);
void DrawMeshNode(const MeshHeader& header);
void DrawSkyMesh(const MeshHeader& header);

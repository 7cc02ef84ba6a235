// The 3D line list: coloured segments queued by any part of the game during a frame and drawn once per
// view as one line list of lit vertices that Direct3D transforms; on the software device, which takes
// line colours from the material, in runs of equal colour with one material change per run.
#pragma once
#include <cstdint>

#include "game/engine/render/materials.h"
#include "platform/d3d.h"

struct SceneNode;
struct CameraRecord;

constexpr int32_t kLine3DSlots = 256;

struct Line3D {
    int32_t Start[3]; // 16.16
    int32_t End[3];   // 16.16
    SceneNode* pNode; // null: world coordinates; else placed with the node's WorldMatrix
    uint8_t byRed, byGreen, byBlue, byAlpha;
};

// The segments queued since the list last emptied; the reset and every draw empty it.
struct LineListState {
    Line3D lines[kLine3DSlots]{};
    int32_t count = 0;
    D3DLVERTEX vertices[2 * kLine3DSlots]{};
    uint8_t runColour[kLine3DSlots][4]{};
    int32_t runVertices[kLine3DSlots]{};
    int32_t runCount = 0;
    int32_t runLength = 0;
    uint8_t lastColour[4]{};
};

// Made afresh by InitLineList3D; the reset leaves it. A slot that cannot be had keeps the old one.
struct LineMaterial {
    MaterialSlot* slot = nullptr;
    D3DMATERIAL desc{};
};

struct LineList3D {
    LineListState queued{};
    LineMaterial material{};
};
extern const LineList3D& gLineList;

void InitLineList3D();
// colour: red, green, blue, alpha. Dropped when the list is full.
void QueueLine3D(const int32_t* start, const int32_t* end, const uint8_t* colour, SceneNode* node);
void DrawLines3D(CameraRecord* camera);
int32_t ResetLineList3D();
// Forgets the material slot without releasing it, for a device that went with its slots.
void ForgetLineMaterial();

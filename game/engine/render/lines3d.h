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

extern const Line3D (&gLines3D)[kLine3DSlots];
extern const int32_t& gLine3DCount;
extern const int32_t (&gLineRunVertices)[kLine3DSlots];
extern const int32_t& gLineRunCount;
extern const MaterialSlot* const& gpLineMaterial;

void InitLineList3D();
// colour: red, green, blue, alpha. Dropped when the list is full.
void QueueLine3D(const int32_t* start, const int32_t* end, const uint8_t* colour, SceneNode* node);
void DrawLines3D(CameraRecord* camera);
int32_t ResetLineList3D();
// Forgets the material slot without releasing it, for a device that went with its slots.
void ForgetLineMaterial();

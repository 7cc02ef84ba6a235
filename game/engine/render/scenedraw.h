// Scene drawing: the passes of one view, from the sky behind everything through the far objects, the
// ground of the visible track cells, the race presentation's ground effects and each cell's scenery
// and nodes, to the deferred scenery, the effect batches, the 3D lines and the cockpit last.
#pragma once
#include <cstdint>

#include "game/engine/render/renderpass.h"

struct SceneNode;
struct ViewRecord;
struct MeshRecord;

constexpr int32_t kDeferredMeshes = 1000; // of each kind, per view

struct DeferredList {
    MeshRecord* apMesh[kDeferredMeshes];
    int32_t nCount;
};

// Kept for the process; the deferred lists empty at each view's start.
struct SceneDrawState {
    SceneNode* pCockpitNode = nullptr; // set by the cockpit loader through SetCockpitNode
    int32_t cockpitLast = 0;           // 1: the cockpit is drawn after everything else in every view
    DeferredList deferredPlain{};
    DeferredList deferredFence{};
};
extern const SceneDrawState& gSceneDraw;

// Pass 0, no cockpit, the deferred lists empty: as at the program's start.
void ResetSceneDraw();
void SetCockpitNode(SceneNode* node);
void SetCockpitLast(int32_t on);

// view is not used.
void DrawScene(SceneNode* camera, ViewRecord* view, int32_t viewIndex);
// The node's own view mask is not tested; its subtree's are.
void DrawNode(SceneNode* node, int32_t viewIndex);
void DrawNodeList(SceneNode* first, int32_t viewIndex);

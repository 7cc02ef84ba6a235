// Scene drawing: the passes of one view, from the sky behind everything through the far objects, the
// ground of the visible track cells, the race presentation's ground effects and each cell's scenery
// and nodes, to the deferred scenery, the effect batches, the 3D lines and the cockpit last; and the
// render states of the four render passes.
#pragma once
#include <cstdint>

struct SceneNode;
struct ViewRecord;
struct MeshRecord;

constexpr uint32_t kRenderPassOpaque = 0;
constexpr uint32_t kRenderPassColourKeyed = 1;
constexpr uint32_t kRenderPassTranslucent = 2;
constexpr uint32_t kRenderPassAdditive = 3;

constexpr int32_t kDeferredMeshes = 1000; // of each kind, per view

struct DeferredList {
    MeshRecord* apMesh[kDeferredMeshes];
    int32_t nCount;
};

extern int32_t& gRenderPass;
extern SceneNode*& gpCockpitNode; // set by the cockpit loader through SetCockpitNode
extern int32_t& gCockpitLast;     // 1: the cockpit is drawn after everything else in every view
extern const DeferredList& gDeferredPlain;
extern const DeferredList& gDeferredFence;

void SetCockpitNode(SceneNode* node);
void SetCockpitLast(int32_t on);

// Answers 1, or 0 for a pass above 3, which is remembered but changes no state.
int32_t SetRenderPass(uint32_t pass);

// view is not used.
void DrawScene(SceneNode* camera, ViewRecord* view, int32_t viewIndex);
// The node's own view mask is not tested; its subtree's are.
void DrawNode(SceneNode* node, int32_t viewIndex);
void DrawNodeList(SceneNode* first, int32_t viewIndex);

// The scene graph: one tree of SceneNodes under the renderer's scene root, in a table of 4096 nodes.
// Nodes carry a pose relative to their parent (base and local matrices), the world matrix the marking
// pass computes and the draw matrix the renderer draws with. Matrices are float[16] with row vectors
// (rows 0-2 the axes, row 3 the translation); positions come in as 16.16 vectors and enter matrices
// as value / 65536; angles are 4096 a turn, as a triple about x, y and z.
#pragma once
#include <cstdint>

#include "game/engine/render/scenenode.h"

struct NodeTable {
    SceneNode* apNode[kNodeSlots];
    int32_t nCount;
};

// What the scene does with the content of light nodes, registered by the lights module when it makes a
// light node: give a moved light its new place, and release every light with the scene.
struct LightNodeHooks {
    void (*pPlace)(void* light, const float* worldMatrix);
    void (*pReleaseAll)();
};
void SetLightNodeHooks(const LightNodeHooks& hooks);

// The node table empties node by node in ReleaseScene; the light hooks are set once at start.
struct SceneGraphState {
    NodeTable nodes{};
    int32_t fullSceneMark = 0;
    LightNodeHooks lightHooks{};
};
extern const SceneGraphState& gScene;

// Node lifetime and structure
SceneNode* CreateSceneRoot();
// A group node appended as the parent's last child, or a new root; null when the table is full.
SceneNode* CreateNode(SceneNode* parent);
void SetNodeContent(SceneNode* node, int32_t kind, void* content);
// The node and its subtree become the new parent's first child; 0 when nothing changed.
int32_t ReparentNode(SceneNode* node, SceneNode* newParent);
// Deep copy appended as the last child of the node's own parent.
SceneNode* CloneSubtree(SceneNode* node);
// One node copied as the scene root's first child, at its world pose, filed first in the cell.
SceneNode* CloneIntoCell(SceneNode* node, int16_t cell);
// The node becomes a box group enclosing the mesh corners below it; null when no box could be had.
BoxRecord* MakeBoxGroup(SceneNode* node);
// Preorder search of first, its siblings and all their descendants.
SceneNode* FindNode(SceneNode* first, int32_t id);
int32_t DestroyNode(SceneNode* node);
int32_t ReleaseScene();
// Releases the texture entries the meshes of the node and of every node below it draw with.
void ReleaseSubtreeTextures(SceneNode* node);

// Moving and turning. Each marks the node and its ancestors dirty and clears bInheritWorld, except the
// SetNodeRotation family, which leaves flags alone.
void SetNodePosition(SceneNode* node, const int32_t* position);
void MoveNode(SceneNode* node, const int32_t* offset);
void MoveNodeForward(SceneNode* node, int32_t distance);  // along the local z axis
void MoveNodeSideways(SceneNode* node, int32_t distance); // along the local x axis
void PlaceNode(SceneNode* node, const int32_t* offset, const int16_t* angles);
void SetNodeOrientation(SceneNode* node, const int16_t* angles);
void TurnNode(SceneNode* node, const int16_t* angles);
void TurnAndMoveNode(SceneNode* node, const int32_t* offset, const int16_t* angles);
void SetNodeRotationX(SceneNode* node, int32_t angle);
void SetNodeRotationY(SceneNode* node, int32_t angle);
void SetNodeRotationZ(SceneNode* node, int32_t angle);
// A 16.16 rotation about a unit axis, turning in the same sense as the node rotations.
void MakeAxisRotation(int32_t* out, const int32_t* axis, int32_t angle);

// Meshes of a mesh node
void SetNodeMeshIndex(SceneNode* node, int32_t index);
int32_t GetNodeMeshCount(SceneNode* node); // -1 without content
int32_t GetNodeMeshIndex(SceneNode* node); // -1 without content

// Per-frame passes
void ForceFullSceneMark();
void MarkVisibleNodes(SceneNode* first, int32_t view, int32_t cameraPathMode);
void UpdateWorldMatrices(SceneNode* first);
int32_t IsNodeCellVisible(const SceneNode* node);
void SetViewFromCamera(SceneNode* camera);

// A camera node (id 999) with a new camera record; existing null makes and places a new node.
SceneNode* CreateCameraNode(const int32_t* offset, const int16_t* angles, SceneNode* existing,
                            SceneNode* parent);

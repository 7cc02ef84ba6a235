// The records of the scene graph: a node with its links, pose matrices, cell filing and view flags, and
// the box of a box group. The scene graph (scene.h) makes and moves them; the grid, the lights and the
// drawing read them.
#pragma once
#include <cstdint>

struct MeshHeader;

enum NodeKind : int32_t {
    NODE_MESH = 0,      // content: MeshHeader
    NODE_LIGHT = 1,     // content: LightSlot
    NODE_CAMERA = 2,    // content: CameraRecord
    NODE_GROUP = 3,     // no content
    NODE_BOX_GROUP = 4, // content: BoxRecord
};

constexpr int32_t kSceneRootId = 1000;
constexpr int32_t kCameraNodeId = 999;
constexpr int32_t kNodeSlots = 4096;

struct SceneNode {
    SceneNode* pNext;      // next sibling
    SceneNode* pChild;     // first child
    SceneNode* pParent;    // null for a root
    void* pContent;        // by nKind
    int16_t anAngle[3];    // kept only for light and camera nodes
    int32_t nId;           // 24-bit model id, 1000 for the root, 999 for cameras
    float BaseMatrix[16];  // rest pose relative to the parent
    float LocalMatrix[16]; // current pose relative to the parent
    float WorldMatrix[16];
    float DrawMatrix[16];
    SceneNode* pCellNext; // next node of the same track cell
    int16_t nCell;        // -1 when in no cell
    int16_t anNearCell[3];
    int32_t bDirty;        // this node's or a descendant's matrix changed since the last draw pass
    int8_t nDrawClass;     // 1-4, 3 by default
    int32_t bInheritWorld; // world and draw matrices are the parent's
    uint8_t byViewMask;    // bit v: drawn in view v
    int32_t nKind;
    uint8_t byViewTemplate; // copied into byViewMask when visible; 0 switches the subtree off
    uint8_t byUserTag;
    uint8_t byLightLevel; // scales light 0 while the node is drawn
    int32_t bCameraPath;  // on a camera node and its ancestors while a view is prepared
};

struct BoxRecord {
    float Corners[4][3]; // (min x, 0, min z), (max x, 0, min z), (max x, 0, max z), (min x, 0, max z)
};

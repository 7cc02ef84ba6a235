/*
 * Builds, poses and releases a tree of nodes held in one fixed table, and works out per frame
 * where they stand and which views show them. Pose calls change LocalMatrix and raise bDirty up to
 * the root. MarkVisibleNodes then walks down from parents to children, turning dirty local
 * matrices into world matrices and setting the view masks. UpdateWorldMatrices must follow it,
 * since it copies world into draw matrices and clears the dirty flags. Light work goes through
 * registered hooks, and ReleaseScene frees the nodes before the pools their content points to.
 */
#include "game/engine/render/scene.h"

#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/core/heap.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/render3d.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/render/textures.h"
#include "game/engine/render/visgrid.h"

namespace {

// The module's record; what others read is its shared part, in the header.
struct SceneModule {
    SceneGraphState shared{};
};
SceneModule sScene;

} // namespace
constinit const SceneGraphState& gScene = sScene.shared;

namespace {

constexpr float kFixedToFloat = 1.0f / 65536.0f;

// A range test, so it relies on the node kinds being numbered without gaps from NODE_MESH to
// NODE_BOX_GROUP.
bool KnownKind(const SceneNode* node) {
    return node->nKind >= NODE_MESH && node->nKind <= NODE_BOX_GROUP;
}

// Flags run up to the root here; they spread down to children in ComputeWorldMatrix, which also
// looks at the parent's flag.
void MarkDirtyUpwards(SceneNode* node) {
    for (; node; node = node->pParent) node->bDirty = 1;
}

float SinFloat(int32_t angle) {
    return static_cast<float>(SinOf(angle)) * kFixedToFloat;
}
float CosFloat(int32_t angle) {
    return static_cast<float>(CosOf(angle)) * kFixedToFloat;
}

// r' = r cos t + (n x r) sin t + n (n . r)(1 - cos t), n a unit row.
void TurnRow(float* r, const float* n, int32_t angle) {
    const float s = SinFloat(angle), c = CosFloat(angle);
    const float cross[3] = {n[1] * r[2] - n[2] * r[1], n[2] * r[0] - n[0] * r[2], n[0] * r[1] - n[1] * r[0]};
    const float along = (n[0] * r[0] + n[1] * r[1] + n[2] * r[2]) * (1.0f - c);
    for (int k = 0; k < 3; ++k) r[k] = r[k] * c + cross[k] * s + n[k] * along;
}

// Turns the local axes by (ax, ay, az): Y first, then the current Z, then the current X.
void TurnLocalAxes(SceneNode* node, const int32_t* offset, const int16_t* angles) {
    // These point into LocalMatrix, so a turn written through one is seen by the next turn. The
    // row turned about stays fixed while the other two move, which keeps the three at right
    // angles.
    float* x = node->LocalMatrix;
    float* y = node->LocalMatrix + 4;
    float* z = node->LocalMatrix + 8;
    if (angles) {
        if (angles[1] != 0) {
            TurnRow(x, y, angles[1]);
            TurnRow(z, y, angles[1]);
        }
        if (angles[2] != 0) {
            TurnRow(x, z, angles[2]);
            TurnRow(y, z, angles[2]);
        }
        if (angles[0] != 0) {
            TurnRow(y, x, angles[0]);
            TurnRow(z, x, angles[0]);
        }
    }
    // The offset is added as it stands, along the parent's axes, not along the axes just turned.
    if (offset)
        for (int k = 0; k < 3; ++k)
            node->LocalMatrix[12 + k] += static_cast<float>(offset[k]) * kFixedToFloat;
    MarkDirtyUpwards(node);
}

// A node that inherits takes its parent's world matrix whole, and its own local matrix would be
// ignored. The flag is therefore dropped as soon as the node gets a pose of its own.
void PoseChanged(SceneNode* node) {
    node->bInheritWorld = 0;
    MarkDirtyUpwards(node);
}

// Writes the three axes only; the fourth column and the translation row keep their values.
void SetRotationRows(SceneNode* node, const float (&rows)[9]) {
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) node->LocalMatrix[4 * r + k] = rows[3 * r + k];
}

// The lowest empty slot is taken, so slots of destroyed nodes are used again and table order is
// not creation order. -1 means full.
int32_t FirstFreeNodeSlot() {
    for (int32_t i = 0; i < kNodeSlots; ++i)
        if (!sScene.shared.nodes.apNode[i]) return i;
    return -1;
}

void AppendChild(SceneNode* parent, SceneNode* node) {
    node->pParent = parent;
    if (!parent->pChild) {
        parent->pChild = node;
        return;
    }
    SceneNode* last = parent->pChild;
    while (last->pNext) last = last->pNext;
    last->pNext = node;
}

// Copies of lights, cameras and boxes would share records the scene frees once; they become groups.
// A mesh copy whose header cannot be had becomes a group too rather than share the original's.
void CopyContent(SceneNode* copy) {
    // The header is duplicated so that the copy can choose its drawn mesh alone; the mesh records
    // behind apMesh stay shared.
    if (copy->nKind == NODE_MESH && copy->pContent) {
        MeshHeader* header = AllocMeshHeader();
        if (header) {
            std::memcpy(header, copy->pContent, sizeof(MeshHeader));
            copy->pContent = header;
            return;
        }
    }
    copy->nKind = NODE_GROUP;
    copy->pContent = nullptr;
}

// One node copied under parent (or as a root), its children after it. A copy is not filed in any
// cell: the cell lists hold the original. Where the table fills part-way, the copy stops there.
SceneNode* CloneInto(const SceneNode* source, SceneNode* parent) {
    // The node is created first, so it already has its slot and its place in the parent's chain
    // before the source is copied over it.
    SceneNode* copy = CreateNode(parent);
    if (!copy) return nullptr;
    // The copy of the whole record overwrites the links with the source's, so the copy's own pNext
    // is saved here and put back below.
    SceneNode* next = copy->pNext;
    std::memcpy(copy, source, sizeof(SceneNode));
    copy->pNext = next;
    copy->pChild = nullptr;
    copy->pParent = parent;
    copy->nCell = -1;
    copy->pCellNext = nullptr;
    CopyContent(copy);
    for (const SceneNode* child = source->pChild; child; child = child->pNext)
        if (!CloneInto(child, copy)) break;
    return copy;
}

// Climbs from node to the root, so the cost is the depth of the tree; a node counts as inside its
// own subtree.
bool IsInSubtree(const SceneNode* node, const SceneNode* top) {
    for (; node; node = node->pParent)
        if (node == top) return true;
    return false;
}

// Takes in first, its siblings and their descendants. Corners are read as stored in the meshes,
// without applying the node matrices between them, and height is ignored.
void GrowBoxBelow(const SceneNode* first, float& minX, float& maxX, float& minZ, float& maxZ) {
    for (const SceneNode* node = first; node; node = node->pNext) {
        if (node->nKind == NODE_MESH && node->pContent) {
            const MeshHeader* header = static_cast<const MeshHeader*>(node->pContent);
            // byCount is capped at the size of apMesh, so the loop stays within the table.
            const int count = header->byCount < kMeshAlternatives ? header->byCount : kMeshAlternatives;
            for (int m = 0; m < count; ++m) {
                const MeshRecord* mesh = header->apMesh[m];
                if (!mesh) continue;
                for (const float* corner : mesh->Object.Corners) {
                    if (corner[0] > maxX) maxX = corner[0];
                    if (corner[0] < minX) minX = corner[0];
                    if (corner[2] > maxZ) maxZ = corner[2];
                    if (corner[2] < minZ) minZ = corner[2];
                }
            }
        }
        GrowBoxBelow(node->pChild, minX, maxX, minZ, maxZ);
    }
}

// The first entry of the texture table drawn with the handle goes, with its texture surface.
// An untextured group (handle 0) names no texture.
void ReleaseTextureOfHandle(uint32_t handle) {
    if (!handle) return;
    for (int32_t i = 0; i < kMaxTextures; i++) {
        TextureEntry* entry = TextureEntryAt(i);
        if (!entry || entry->hTexture != handle) continue;
        // The texture surface goes first and its pointer is cleared before ReleaseTexture gets the
        // entry.
        if (entry->pTexture) ReleaseSurface(entry->pTextureSurface);
        entry->pTextureSurface = nullptr;
        ReleaseTexture(entry);
        return;
    }
}

void ReleaseMeshTextures(const SceneNode* node) {
    if (node->nKind != NODE_MESH || !node->pContent) return;
    const MeshHeader* header = static_cast<const MeshHeader*>(node->pContent);
    const int count = header->byCount < kMeshAlternatives ? header->byCount : kMeshAlternatives;
    for (int m = 0; m < count; ++m) {
        const MeshRecord* mesh = header->apMesh[m];
        if (!mesh) continue;
        const uint32_t groups =
            mesh->Object.nGroups < uint32_t(kMeshGroups) ? mesh->Object.nGroups : kMeshGroups;
        for (uint32_t g = 0; g < groups; ++g) ReleaseTextureOfHandle(mesh->Object.aGroup[g].hTexture);
    }
}

// Unlike ReleaseMeshTextures this follows pNext as well, so it must be started on a first child,
// not on the node whose subtree is meant.
void ReleaseTexturesBelow(const SceneNode* first) {
    for (const SceneNode* node = first; node; node = node->pNext) {
        ReleaseMeshTextures(node);
        ReleaseTexturesBelow(node->pChild);
    }
}

// The parent must exist and must have been handled earlier in the same pass, since its world
// matrix and dirty flag are read here.
void ComputeWorldMatrix(SceneNode* node) {
    SceneNode* parent = node->pParent;
    if (!KnownKind(node) || (!node->bDirty && !parent->bDirty)) return;
    // Directly under the root the local matrix is the world matrix, so a pose given to the root
    // itself moves nothing. This test comes before the inherit flag, which has no effect there.
    if (parent->nId == kSceneRootId)
        std::memcpy(node->WorldMatrix, node->LocalMatrix, sizeof node->WorldMatrix);
    else if (node->bInheritWorld)
        std::memcpy(node->WorldMatrix, parent->WorldMatrix, sizeof node->WorldMatrix);
    else
        MultiplyMatrixFloat(node->WorldMatrix, node->LocalMatrix, parent->WorldMatrix);
    // A node that is filed in a cell may have crossed into another; nodes with cell -1 stay
    // unfiled.
    if (node->nCell != -1 && node->nId != kSceneRootId) UpdateNodeCell(node);
    // A node recomputed just because its parent was dirty becomes dirty too, so its own children
    // follow when the walk reaches them.
    MarkDirtyUpwards(node);
}

// An inheriting node copies its parent's draw matrix, so the parent must be brought up to date
// first.
void UpdateDrawMatrix(SceneNode* node) {
    if (!node->bDirty) return;
    switch (node->nKind) {
    case NODE_MESH:
    case NODE_GROUP:
    case NODE_BOX_GROUP:
        if (node->bInheritWorld && node->pParent)
            std::memcpy(node->DrawMatrix, node->pParent->DrawMatrix, sizeof node->DrawMatrix);
        else
            std::memcpy(node->DrawMatrix, node->WorldMatrix, sizeof node->DrawMatrix);
        node->bDirty = 0;
        break;
    case NODE_LIGHT:
        if (node->pContent && sScene.shared.lightHooks.pPlace)
            sScene.shared.lightHooks.pPlace(node->pContent, node->WorldMatrix);
        node->bDirty = 0;
        break;
    default: // cameras stay dirty, so the view is rebuilt every time
        break;
    }
}

} // namespace

// Both hooks are replaced together. Either may be null, as each is tested before it is called.
void SetLightNodeHooks(const LightNodeHooks& hooks) {
    sScene.shared.lightHooks = hooks;
}

SceneNode* CreateSceneRoot() {
    SceneNode* root = CreateNode(nullptr);
    if (root) root->nId = kSceneRootId;
    // When no node could be had this sets a null root, and the clean-up is registered all the
    // same.
    SetSceneRoot(root);
    PushCleanup(ReleaseScene);
    return root;
}

SceneNode* CreateNode(SceneNode* parent) {
    // The slot is looked for before memory is asked for, so a full table costs no allocation.
    const int32_t slot = FirstFreeNodeSlot();
    if (slot < 0) return nullptr;
    SceneNode* node = static_cast<SceneNode*>(AllocMemory(sizeof(SceneNode)));
    if (!node) return nullptr;
    node->nKind = NODE_GROUP;
    // 15 sets bits 0 to 3, so a new node shows in views 0 to 3; view 4 would need bit 16. The
    // template is the lasting choice, and the marking pass copies it to the mask or clears the
    // mask.
    node->byViewTemplate = 15;
    node->byViewMask = 15;
    node->bDirty = 1;
    node->byLightLevel = 255;
    node->nDrawClass = 3;
    node->nCell = -1;
    SetIdentityFloat(node->BaseMatrix);
    SetIdentityFloat(node->LocalMatrix);
    SetIdentityFloat(node->WorldMatrix);
    if (parent) AppendChild(parent, node);
    sScene.shared.nodes.apNode[slot] = node;
    ++sScene.shared.nodes.nCount;
    return node;
}

// The former content pointer is replaced without being released.
void SetNodeContent(SceneNode* node, int32_t kind, void* content) {
    if (!node) return;
    node->nKind = kind;
    node->pContent = content;
}

// The local matrix is kept, so the same pose is now read relative to the new parent. A node
// without a parent cannot be moved.
int32_t ReparentNode(SceneNode* node, SceneNode* newParent) {
    if (!node || !newParent || newParent == node->pParent) return 0;
    SceneNode* parent = node->pParent;
    if (!parent) return 0;
    // A node under its own subtree would leave the tree as a loop.
    if (IsInSubtree(newParent, node)) return 0;
    // Walking the address of the link lets one assignment unhook the node, whether it is the first
    // child or a later one.
    SceneNode** link = &parent->pChild;
    while (*link && *link != node) link = &(*link)->pNext;
    if (!*link) return 0;
    *link = node->pNext;
    node->pParent = newParent;
    node->pNext = newParent->pChild;
    newParent->pChild = node;
    return 1;
}

SceneNode* CloneSubtree(SceneNode* node) {
    if (!node) return nullptr;
    return CloneInto(node, node->pParent);
}

SceneNode* CloneIntoCell(SceneNode* node, int16_t cell) {
    if (!node) return nullptr;
    SceneNode* copy = CreateNode(nullptr);
    if (!copy) return nullptr;
    std::memcpy(copy, node, sizeof(SceneNode));
    copy->pChild = nullptr;
    copy->pNext = nullptr;
    copy->pParent = nullptr;
    copy->pCellNext = nullptr;
    copy->nCell = -1;
    CopyContent(copy);
    // Without a scene root the copy stays a parentless node in the table.
    if (SceneNode* root = GetSceneRoot()) {
        copy->pParent = root;
        copy->pNext = root->pChild;
        root->pChild = copy;
    }
    // Under the root local equals world, so the source's world pose becomes the copy's local one.
    // Children are not copied.
    std::memcpy(copy->LocalMatrix, copy->WorldMatrix, sizeof copy->LocalMatrix);
    // A cell outside the table leaves the copy unfiled.
    FileNodeInCell(copy, cell);
    return copy;
}

BoxRecord* MakeBoxGroup(SceneNode* node) {
    if (!node) return nullptr;
    // The bounds start reversed so that the first corner replaces both: x = 120 is above -40000
    // and below 40000, giving minX = maxX = 120. The search starts at the children, so a mesh on
    // the node itself does not count.
    float minX = 40000.0f, minZ = 40000.0f, maxX = -40000.0f, maxZ = -40000.0f;
    GrowBoxBelow(node->pChild, minX, maxX, minZ, maxZ);
    BoxRecord* box = static_cast<BoxRecord*>(AllocMemory(sizeof(BoxRecord)));
    if (!box) return nullptr;
    // The corners run round the rectangle, at height 0.
    const float corners[4][3] = {{minX, 0, minZ}, {maxX, 0, minZ}, {maxX, 0, maxZ}, {minX, 0, maxZ}};
    std::memcpy(box->Corners, corners, sizeof box->Corners);
    node->pContent = box;
    node->nKind = NODE_BOX_GROUP;
    return box;
}

// A node is tested before its children, and its whole subtree before its next sibling, so the
// first match in that order wins where ids repeat.
SceneNode* FindNode(SceneNode* first, int32_t id) {
    for (SceneNode* node = first; node; node = node->pNext) {
        if (node->nId == id) return node;
        if (SceneNode* found = FindNode(node->pChild, id)) return found;
    }
    return nullptr;
}

// The pointer is compared with the table before it is read, so destroying a node twice does
// nothing the second time unless its address is in use again. Links from the parent, siblings and
// cell list are not touched, and children are not destroyed. It answers 1 in every case.
int32_t DestroyNode(SceneNode* node) {
    if (!node) return 1;
    int32_t found = 0;
    for (SceneNode*& entry : sScene.shared.nodes.apNode) {
        if (entry != node) continue;
        entry = nullptr;
        found = 1;
    }
    if (!found) return 1;
    // A box belongs to its node alone. Mesh headers and camera records are released in bulk by
    // ReleaseScene.
    if (node->nKind == NODE_BOX_GROUP) FreeMemory(node->pContent);
    FreeMemory(node);
    --sScene.shared.nodes.nCount;
    return 1;
}

int32_t ReleaseScene() {
    // Empty slots pass through DestroyNode as null, and the loop ends early once the count reaches
    // 0.
    for (int32_t i = 0; i < kNodeSlots && sScene.shared.nodes.nCount > 0; ++i)
        DestroyNode(sScene.shared.nodes.apNode[i]);
    sScene.shared.nodes.nCount = 0;
    // The renderer must not draw from a root that is gone.
    SetSceneRoot(nullptr);
    ReleaseCameraRecords();
    if (sScene.shared.lightHooks.pReleaseAll) sScene.shared.lightHooks.pReleaseAll();
    ReleaseMeshHeaders();
    ReleaseStaticMeshes();
    ResetGrid();
    ClearTrackCells();
    return 1;
}

void ReleaseSubtreeTextures(SceneNode* node) {
    if (!node) return;
    // The node is handled apart from its children because ReleaseTexturesBelow would also take its
    // siblings.
    ReleaseMeshTextures(node);
    ReleaseTexturesBelow(node->pChild);
}

// 16.16 input is scaled on the way in: 98304 becomes 1.5. The world matrix follows at the next
// marking pass.
void SetNodePosition(SceneNode* node, const int32_t* position) {
    if (!node || !position) return;
    for (int k = 0; k < 3; ++k) node->LocalMatrix[12 + k] = static_cast<float>(position[k]) * kFixedToFloat;
    PoseChanged(node);
}

void MoveNode(SceneNode* node, const int32_t* offset) {
    if (!node || !offset) return;
    for (int k = 0; k < 3; ++k) node->LocalMatrix[12 + k] += static_cast<float>(offset[k]) * kFixedToFloat;
    PoseChanged(node);
}

void MoveNodeForward(SceneNode* node, int32_t distance) {
    if (!node) return;
    const float d = static_cast<float>(distance) * kFixedToFloat;
    // Row 2 is the local z axis in the parent's space: with that row at (0, 0, 1), a distance of
    // 131072 adds 2.0 to z.
    for (int k = 0; k < 3; ++k) node->LocalMatrix[12 + k] += d * node->LocalMatrix[8 + k];
    PoseChanged(node);
}

void MoveNodeSideways(SceneNode* node, int32_t distance) {
    if (!node) return;
    const float d = static_cast<float>(distance) * kFixedToFloat;
    for (int k = 0; k < 3; ++k) node->LocalMatrix[12 + k] += d * node->LocalMatrix[k];
    PoseChanged(node);
}

// Starts again from the base matrix, translation included, so the same arguments give the same
// pose however often it is called. TurnNode, in contrast, adds to the current pose.
void PlaceNode(SceneNode* node, const int32_t* offset, const int16_t* angles) {
    if (!node || !KnownKind(node)) return;
    std::memcpy(node->LocalMatrix, node->BaseMatrix, sizeof node->LocalMatrix);
    TurnLocalAxes(node, offset, angles);
    PoseChanged(node);
}

void SetNodeOrientation(SceneNode* node, const int16_t* angles) {
    if (!node || !KnownKind(node)) return;
    // The three axes come back from the base matrix while the translation stays where the node has
    // been moved to. Null angles leave the base orientation.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) node->LocalMatrix[4 * r + k] = node->BaseMatrix[4 * r + k];
    if (angles && (node->nKind == NODE_LIGHT || node->nKind == NODE_CAMERA))
        for (int k = 0; k < 3; ++k) node->anAngle[k] = angles[k];
    TurnLocalAxes(node, nullptr, angles);
    PoseChanged(node);
}

void TurnNode(SceneNode* node, const int16_t* angles) {
    TurnAndMoveNode(node, nullptr, angles);
}

void TurnAndMoveNode(SceneNode* node, const int32_t* offset, const int16_t* angles) {
    if (!node || !KnownKind(node)) return;
    if (angles && node->nKind == NODE_LIGHT)
        for (int k = 0; k < 3; ++k)
            node->anAngle[k] = static_cast<int16_t>(static_cast<uint16_t>(node->anAngle[k]) + angles[k]);
    TurnLocalAxes(node, offset, angles);
    PoseChanged(node);
}

void SetNodeRotationX(SceneNode* node, int32_t angle) {
    if (!node) return;
    const float s = SinFloat(angle), c = CosFloat(angle);
    SetRotationRows(node, {1, 0, 0, 0, c, s, 0, -s, c});
}

// The axes are replaced, not turned further, and the base matrix plays no part. A quarter turn
// gives x = (0, 0, -1) and z = (1, 0, 0), as TurnRow does about y.
void SetNodeRotationY(SceneNode* node, int32_t angle) {
    if (!node) return;
    const float s = SinFloat(angle), c = CosFloat(angle);
    SetRotationRows(node, {c, 0, -s, 0, 1, 0, s, 0, c});
}

void SetNodeRotationZ(SceneNode* node, int32_t angle) {
    if (!node) return;
    const float s = SinFloat(angle), c = CosFloat(angle);
    SetRotationRows(node, {c, s, 0, -s, c, 0, 0, 0, 1});
}

void MakeAxisRotation(int32_t* out, const int32_t* axis, int32_t angle) {
    if (!out || !axis) return;
    const int32_t x = axis[0], y = axis[1], z = axis[2];
    const int32_t s = SinOf(angle), c = CosOf(angle);
    const int32_t k = FIXED_ONE - c;
    // The sums wrap: a caller's axis that is not a unit vector must not overflow.
    auto diag = [&](int32_t v) {
        return WrapAdd(MulFixed(v, v), MulFixed(WrapSub(FIXED_ONE, MulFixed(v, v)), c));
    };
    const int32_t xyk = MulFixed(MulFixed(x, y), k);
    const int32_t xzk = MulFixed(MulFixed(x, z), k);
    const int32_t yzk = MulFixed(MulFixed(y, z), k);
    const int32_t xs = MulFixed(x, s), ys = MulFixed(y, s), zs = MulFixed(z, s);
    // For the axis (0, 65536, 0) and a quarter turn, ys = 65536 and c = 0, so the first row is (0,
    // 0, -65536) and the third (65536, 0, 0). The result is built here before it is copied, so out
    // may overlap axis.
    const int32_t m[16] = {
        diag(x),
        WrapAdd(xyk, zs),
        WrapSub(xzk, ys),
        0, //
        WrapSub(xyk, zs),
        diag(y),
        WrapAdd(yzk, xs),
        0, //
        WrapAdd(xzk, ys),
        WrapSub(yzk, xs),
        diag(z),
        0, //
        0,
        0,
        0,
        FIXED_ONE,
    };
    std::memcpy(out, m, sizeof m);
}

void SetNodeMeshIndex(SceneNode* node, int32_t index) {
    if (!node || node->nKind != NODE_MESH || !node->pContent) return;
    MeshHeader* header = static_cast<MeshHeader*>(node->pContent);
    // An index past the node's meshes would hide it silently: the drawn mesh stays as it was.
    if (index < 0 || index >= header->byCount) return;
    header->byDrawn = static_cast<uint8_t>(index);
}

int32_t GetNodeMeshCount(SceneNode* node) {
    if (!node || node->nKind != NODE_MESH || !node->pContent) return -1;
    return static_cast<MeshHeader*>(node->pContent)->byCount;
}

int32_t GetNodeMeshIndex(SceneNode* node) {
    if (!node || node->nKind != NODE_MESH || !node->pContent) return -1;
    return static_cast<MeshHeader*>(node->pContent)->byDrawn;
}

// The request holds until the next MarkVisibleNodes has run; IsNodeCellVisible also answers 1
// while it stands.
void ForceFullSceneMark() {
    sScene.shared.fullSceneMark = 1;
}

namespace {

// A node not taken, or in a hidden cell, gets mask 0 and its subtree is passed over, leaving the
// masks below as they were. Drawing through the tree stops at the zero mask.
void MarkSiblings(SceneNode* first, int32_t view, int32_t cameraPathMode) {
    for (SceneNode* node = first; node; node = node->pNext) {
        // In camera path mode the nodes flagged beforehand are taken, and the flag is used up by
        // this visit.
        const bool taken = cameraPathMode ? node->bCameraPath != 0
                                          : (sScene.shared.fullSceneMark || node->byViewTemplate != 0);
        if (!taken) {
            node->byViewMask = 0;
            continue;
        }
        // This must come before the visibility test, because it can move the node to another cell.
        if (node->pParent) ComputeWorldMatrix(node);
        node->bCameraPath = 0;
        if (!cameraPathMode && !sScene.shared.fullSceneMark && !IsNodeCellVisible(node)) {
            node->byViewMask = 0;
            continue;
        }
        MarkSiblings(node->pChild, view, cameraPathMode);
        node->byViewMask = node->byViewTemplate;
    }
}

} // namespace

void MarkVisibleNodes(SceneNode* first, int32_t view, int32_t cameraPathMode) {
    MarkSiblings(first, view, cameraPathMode);
    // Cleared after the whole walk, since the recursion reads it at every level.
    sScene.shared.fullSceneMark = 0;
}

void UpdateWorldMatrices(SceneNode* first) {
    for (SceneNode* node = first; node; node = node->pNext) {
        UpdateDrawMatrix(node);
        // Children of a node in a hidden cell are not visited and keep their dirty flags for a
        // later pass.
        if (IsNodeCellVisible(node)) UpdateWorldMatrices(node->pChild);
    }
}

int32_t IsNodeCellVisible(const SceneNode* node) {
    if (!node) return 0;
    // A negative cell means the node is filed nowhere, so no cell can hide it.
    if (sScene.shared.fullSceneMark || node->nCell < 0) return 1;
    return IsCellVisible(node->nCell);
}

void SetViewFromCamera(SceneNode* camera) {
    if (!camera || !camera->bDirty) return;
    SetViewFromCameraMatrix(camera->WorldMatrix);
}

// An existing node keeps its pose: offset and angles apply to a newly made one.
SceneNode* CreateCameraNode(const int32_t* offset, const int16_t* angles, SceneNode* existing,
                            SceneNode* parent) {
    SceneNode* node = existing ? existing : CreateNode(parent);
    if (!node) return nullptr;
    node->nId = kCameraNodeId;
    CameraRecord* record = AllocCameraRecord();
    if (!record) return nullptr;
    SetNodeContent(node, NODE_CAMERA, record);
    if (!existing) PlaceNode(node, offset, angles);
    return node;
}

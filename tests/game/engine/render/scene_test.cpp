// The scene graph: tree operations with their links, world matrices of a small hierarchy worked by
// hand, dirty flags, view masks and the two per-view passes, and the limits of the node table.
#include "game/engine/render/scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/engine/core/cleanup.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/core/heap.h"
#include "game/engine/render/lights.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/visgrid.h"

namespace {

// 1.0 in 16.16 fixed point, the unit in which the scene functions take positions and distances.
// The matrices themselves hold floats.
constexpr int32_t One = 0x10000;
constexpr float kNotComputed = 7.0f; // planted in WorldMatrix[15], which every computation makes 1

// Gives each test a heap and a scene that holds only its root.
struct SceneFixture : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        InitMemoryHeap(8 << 20);
        // Measured before the root is made, so the release test can ask for exactly this figure
        // once the whole scene is gone.
        heapBefore = GetHeapBytesUsed();
        root = CreateSceneRoot();
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        // CreateSceneRoot pushed the release of the scene as a clean-up, so unwinding frees the
        // nodes a test made.
        UnwindAllCleanups();
        ResetGrid(); // the cells a test marked visible
    }

    // n empty cells at the origin, added as the track conversion adds them.
    static std::vector<TrackCell*> LayCells(int32_t n) {
        // Starts from an empty grid so that the numbering begins at 0: LayCells(4) makes cells 0
        // to 3, and 4 is the first number outside.
        ClearTrackCells();
        std::vector<TrackCell*> cells;
        for (int32_t i = 0; i < n; ++i) cells.push_back(AddTrackCell(0, 0));
        return cells;
    }

    // A settled scene: every world and draw matrix current and every dirty flag clear.
    void Settle() {
        // The full mark lets the pass reach switched-off nodes and hidden cells too.
        // MarkVisibleNodes computes the world matrices and UpdateWorldMatrices then refreshes the
        // draw matrices and clears the flags, so the order matters. A camera node stays dirty even
        // so.
        ForceFullSceneMark();
        MarkVisibleNodes(root, 0, 0);
        UpdateWorldMatrices(root);
    }

    uint32_t heapBefore = 0;
    SceneNode* root = nullptr;
};

void ExpectRow(const float* m, int row, float x, float y, float z, const std::string& what) {
    // Four floats to a row: rows 0 to 2 are the x, y and z axes and row 3 is the position. The
    // fourth column is not looked at.
    EXPECT_NEAR(m[4 * row], x, 1e-5f) << what << " row " << row;
    EXPECT_NEAR(m[4 * row + 1], y, 1e-5f) << what << " row " << row;
    EXPECT_NEAR(m[4 * row + 2], z, 1e-5f) << what << " row " << row;
}

void ExpectSameMatrix(const float* a, const float* b, const std::string& what) {
    // Exact, without a tolerance: for matrices that should be copies or come from the same
    // computation.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(a[k], b[k]) << what << " [" << k << "]";
}

// The two Direct3D objects the scene talks to, recording what they are told. The game library does
// not link the Direct3D stand-in, so these stand in for a light and a device here.
struct RecordingLight : IDirect3DLight {
    int nSetLight = 0, nReleases = 0;
    D3DLIGHT Last{};
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    // Only counts. The object is a local of the test, so nothing may be deleted here however often
    // it is released.
    ULONG Release() override { return ++nReleases, 0; }
    // The comma expression counts the call, keeps a copy of the description and returns S_OK.
    HRESULT SetLight(D3DLIGHT* light) override { return ++nSetLight, Last = *light, S_OK; }
    HRESULT GetLight(D3DLIGHT* light) override { return *light = Last, S_OK; }
};

// Records view transforms only. Other transforms succeed without a trace, and the drawing and
// state calls answer E_NOTIMPL.
struct RecordingDevice : IDirect3DDevice2 {
    int nViewTransforms = 0;
    D3DMATRIX View{};
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) override {
        if (state == D3DTRANSFORMSTATE_VIEW) ++nViewTransforms, View = *m;
        return S_OK;
    }
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetCaps(D3DDEVICEDESC*, D3DDEVICEDESC*) override { return E_NOTIMPL; }
    HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK, void*) override { return E_NOTIMPL; }
    HRESULT AddViewport(IDirect3DViewport2*) override { return E_NOTIMPL; }
    HRESULT DeleteViewport(IDirect3DViewport2*) override { return E_NOTIMPL; }
    HRESULT SetCurrentViewport(IDirect3DViewport2*) override { return E_NOTIMPL; }
    HRESULT GetCurrentViewport(IDirect3DViewport2**) override { return E_NOTIMPL; }
    HRESULT BeginScene() override { return E_NOTIMPL; }
    HRESULT EndScene() override { return E_NOTIMPL; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return E_NOTIMPL; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return E_NOTIMPL; }
    HRESULT SetLightState(D3DLIGHTSTATETYPE, DWORD) override { return E_NOTIMPL; }
    HRESULT GetLightState(D3DLIGHTSTATETYPE, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return E_NOTIMPL; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, D3DVERTEXTYPE, void*, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, D3DVERTEXTYPE, void*, DWORD, WORD*, DWORD,
                                 DWORD) override {
        return E_NOTIMPL;
    }
};

// Names the nodes of a scenario and writes the tree as "R(A(C),B)", checking every parent link on
// the way: a child whose pParent is wrong is written with a '!'.
struct NamedTree {
    // Two maps for two directions: the steps name nodes by letter, while writing the tree needs
    // the name of a node.
    std::map<std::string, SceneNode*> byName;
    std::map<const SceneNode*, std::string> names;

    void Name(SceneNode* node, const std::string& name) {
        byName[name] = node;
        names[node] = name;
    }
    // Names a copy and its subtree after the source's names with a ' added.
    void NameCopy(const SceneNode* source, SceneNode* copy) {
        // Source and copy are walked side by side, which relies on the copy having its children in
        // the same order. The walk stops at the shorter list, so a copy cut short leaves the rest
        // unnamed.
        Name(copy, names[source] + "'");
        const SceneNode* s = source->pChild;
        SceneNode* c = copy->pChild;
        for (; s && c; s = s->pNext, c = c->pNext) NameCopy(s, c);
    }
    // Preorder, with brackets only around children. A node that was never named is written as "?",
    // so an unexpected one shows up in the string.
    std::string Write(const SceneNode* node) const {
        auto it = names.find(node);
        std::string out = it == names.end() ? "?" : it->second;
        if (!node->pChild) return out;
        out += "(";
        for (const SceneNode* child = node->pChild; child; child = child->pNext) {
            if (child != node->pChild) out += ",";
            if (child->pParent != node) out += "!";
            out += Write(child);
        }
        return out + ")";
    }
};

} // namespace

// Runs the steps one after another on the same tree and compares it as text after each change.
// CreateNode adds at the end of the child list, as in R(A,B), while ReparentNode puts the node
// first, as when C lands before D under B.
TEST_F(SceneFixture, TreeOperationsKeepTheLinks) {
    enum Op { Create, Reparent, Clone, Find };
    struct Step {
        Op op;
        const char* a; // the node created, moved, copied, or whose id is searched for
        const char* b; // the parent to create under or move to; for Find the node expected
        // For Reparent the return value expected, for Find whether a node should be found. Create
        // and Clone do not read it.
        int32_t result;
        const char* tree;
    };
    // Ids: the letter's code, so a copy answers to its source's id.
    const Step kSteps[] = {
        {Create, "A", "R", 1, "R(A)"},
        {Create, "B", "R", 1, "R(A,B)"},
        {Create, "C", "A", 1, "R(A(C),B)"},
        {Create, "D", "A", 1, "R(A(C,D),B)"},
        {Reparent, "D", "B", 1, "R(A(C),B(D))"},
        {Reparent, "D", "B", 0, "R(A(C),B(D))"}, // already its parent
        {Reparent, "A", "C", 0, "R(A(C),B(D))"}, // under its own child: refused
        {Reparent, "C", "B", 1, "R(A,B(C,D))"},  // first child of the new parent
        {Reparent, "B", "A", 1, "R(A(B(C,D)))"}, // a whole subtree
        {Clone, "B", "", 1, "R(A(B(C,D),B'(C',D')))"},
        {Find, "C", "C", 1, ""}, // the first in preorder, not the copy
        {Find, "B", "B", 1, ""},
        {Create, "E", "B'", 1, "R(A(B(C,D),B'(C',D',E)))"},
        {Clone, "E", "", 1, "R(A(B(C,D),B'(C',D',E,E')))"},
        {Find, "Z", "", 0, ""},
    };
    NamedTree t;
    t.Name(root, "R");
    for (const Step& s : kSteps) {
        SCOPED_TRACE(std::string(s.a) + " " + s.b);
        if (s.op == Create) {
            SceneNode* node = CreateNode(t.byName.at(s.b));
            ASSERT_NE(node, nullptr);
            // The id is the letter itself. A copy takes it over, so B and B' share one id and
            // FindNode has to settle for the first in preorder.
            node->nId = s.a[0];
            t.Name(node, s.a);
        } else if (s.op == Reparent) {
            EXPECT_EQ(ReparentNode(t.byName.at(s.a), t.byName.at(s.b)), s.result);
        } else if (s.op == Clone) {
            SceneNode* source = t.byName.at(s.a);
            SceneNode* copy = CloneSubtree(source);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->nId, source->nId);
            t.NameCopy(source, copy);
        } else {
            SceneNode* found = FindNode(root, s.a[0]);
            if (s.result)
                EXPECT_EQ(found, t.byName.at(s.b));
            else
                EXPECT_EQ(found, nullptr);
            // A search changes nothing and its row has no tree text, so the comparison below is
            // skipped.
            continue;
        }
        EXPECT_EQ(t.Write(root), s.tree);
        // The root must not gain a sibling, whatever is moved or copied beneath it.
        EXPECT_EQ(root->pNext, nullptr);
    }
    EXPECT_EQ(gScene.nodes.nCount, 1 + 4 + 3 + 2); // R, A-D, three copies, E and its copy

    // A node missing from its parent's list, and a root, are not moved.
    const std::string before = t.Write(root);
    // The parent link is set by hand without entering the node in A's child list. ReparentNode
    // looks for the node there, does not find it and must return 0 with the link untouched.
    SceneNode* stray = CreateNode(nullptr);
    stray->pParent = t.byName.at("A");
    EXPECT_EQ(ReparentNode(stray, root), 0);
    EXPECT_EQ(stray->pParent, t.byName.at("A"));
    EXPECT_EQ(ReparentNode(CreateNode(nullptr), root), 0);
    EXPECT_EQ(t.Write(root), before);
}

TEST_F(SceneFixture, CreatedNodesStartAsGroupsWithTheirDefaults) {
    SceneNode* node = CreateNode(root);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(root->nId, kSceneRootId);
    EXPECT_EQ(GetSceneRoot(), root);
    EXPECT_EQ(node->nKind, NODE_GROUP);
    EXPECT_EQ(node->pContent, nullptr);
    // 15 sets all four low bits of template and mask, so a new node is switched on until a test or
    // the marking says otherwise.
    EXPECT_EQ(node->byViewTemplate, 15);
    EXPECT_EQ(node->byViewMask, 15);
    // New nodes start dirty, so the first marking that reaches them computes their world matrix.
    EXPECT_EQ(node->bDirty, 1);
    EXPECT_EQ(node->byLightLevel, 255);
    EXPECT_EQ(node->nDrawClass, 3);
    // -1 means filed in no cell; IsNodeCellVisible counts such a node as visible.
    EXPECT_EQ(node->nCell, -1);
    EXPECT_EQ(node->nId, 0);
    // The OR is 0 only if all three fields are 0.
    EXPECT_EQ(node->bInheritWorld | node->bCameraPath | node->byUserTag, 0);
    float identity[16];
    SetIdentityFloat(identity);
    ExpectSameMatrix(node->BaseMatrix, identity, "base");
    ExpectSameMatrix(node->LocalMatrix, identity, "local");
    ExpectSameMatrix(node->WorldMatrix, identity, "world");
    // Unlike the other three matrices the draw matrix starts as zeros. It has no meaning until
    // UpdateWorldMatrices has run.
    for (float v : node->DrawMatrix) EXPECT_EQ(v, 0.0f);
}

TEST_F(SceneFixture, NodeTableLimitAndSlotReuse) {
    // The root already has a slot, so it goes first and an index in this vector matches the slot
    // in the table.
    std::vector<SceneNode*> nodes{root};
    while (SceneNode* node = CreateNode(nullptr)) nodes.push_back(node);
    ASSERT_EQ(nodes.size(), size_t(kNodeSlots));
    EXPECT_EQ(gScene.nodes.nCount, kNodeSlots);
    // Read with the table full, to show that the refused creation below keeps no memory.
    const uint32_t used = GetHeapBytesUsed();
    EXPECT_EQ(CreateNode(root), nullptr);
    EXPECT_EQ(root->pChild, nullptr); // the failed creation linked nothing
    EXPECT_EQ(GetHeapBytesUsed(), used);

    // A slot in the middle of the table, so that its reuse differs from adding at the end.
    SceneNode* freed = nodes[1234];
    EXPECT_EQ(DestroyNode(freed), 1);
    EXPECT_EQ(gScene.nodes.apNode[1234], nullptr);
    EXPECT_EQ(gScene.nodes.nCount, kNodeSlots - 1);
    EXPECT_EQ(DestroyNode(freed), 1); // no longer in the table: nothing changes
    EXPECT_EQ(gScene.nodes.nCount, kNodeSlots - 1);
    // The hole is the only free slot, so the new node must land in it, after which the table is
    // full again.
    SceneNode* again = CreateNode(root);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(gScene.nodes.apNode[1234], again);
    EXPECT_EQ(CreateNode(root), nullptr);
}

TEST_F(SceneFixture, CloneStopsWhereTheTableFills) {
    SceneNode* a = CreateNode(root);
    SceneNode* b = CreateNode(a);
    CreateNode(b);
    CreateNode(a);
    while (gScene.nodes.nCount < kNodeSlots - 2) ASSERT_NE(CreateNode(nullptr), nullptr);
    // Copying goes parent first, then down the first child. With two slots left a and b are
    // copied, and b's child and a's second child find no room. The caller still gets the partial
    // copy.
    SceneNode* copy = CloneSubtree(a); // room for a and its first child only
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(gScene.nodes.nCount, kNodeSlots);
    ASSERT_NE(copy->pChild, nullptr);
    EXPECT_EQ(copy->pChild->pChild, nullptr);
    EXPECT_EQ(copy->pChild->pNext, nullptr);
    // With no slot left not even the top node can be copied, and the result is null.
    EXPECT_EQ(CloneSubtree(a), nullptr);
}

// Shows which fields a copy shares with its source and which it gets anew or not at all.
TEST_F(SceneFixture, CloneContentAndCellFields) {
    MeshHeader* header = AllocMeshHeader();
    ASSERT_NE(header, nullptr);
    MeshRecord mesh{};
    header->apMesh[0] = &mesh;
    header->byCount = 1;
    header->byDrawn = 0;
    header->bDash = 1;

    SceneNode* meshNode = CreateNode(root);
    SetNodeContent(meshNode, NODE_MESH, header);
    // No Direct3D light is needed: the test only asks whether the pointer to this slot reaches the
    // copy.
    LightSlot light{};
    SceneNode* lightNode = CreateNode(root);
    SetNodeContent(lightNode, NODE_LIGHT, &light);
    SceneNode* camera = CreateCameraNode(nullptr, nullptr, nullptr, root);
    ASSERT_NE(camera, nullptr);
    SceneNode* box = CreateNode(root);
    ASSERT_NE(MakeBoxGroup(box), nullptr);

    SceneNode* meshCopy = CloneSubtree(meshNode);
    ASSERT_NE(meshCopy, nullptr);
    EXPECT_EQ(meshCopy->nKind, NODE_MESH);
    ASSERT_NE(meshCopy->pContent, nullptr);
    EXPECT_NE(meshCopy->pContent, header); // its own header, the same meshes
    EXPECT_EQ(std::memcmp(meshCopy->pContent, header, sizeof(MeshHeader)), 0);
    // The source's header and the copy's, which is what makes the drawn mesh a choice of each
    // node.
    EXPECT_EQ(gMeshPools.headers.nCount, 2);
    SetNodeMeshIndex(meshCopy, 2);
    EXPECT_EQ(header->byDrawn, 0);

    // For these kinds the copy becomes an empty group and the record stays with the source alone,
    // so one light, camera or box never hangs from two nodes.
    for (SceneNode* source : {lightNode, camera, box}) {
        SceneNode* copy = CloneSubtree(source);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->nKind, NODE_GROUP) << source->nKind;
        EXPECT_EQ(copy->pContent, nullptr) << source->nKind;
    }

    // A filed node's copy stays out of the cell: the cell's list holds the original only.
    std::vector<TrackCell*> cells = LayCells(4);
    SceneNode* filed = CreateNode(root);
    SceneNode* other = CreateNode(root);
    // The node is filed by hand: its cell number, its link to the next node and the head of the
    // cell's list. A copy that took over pCellNext would lead into that list without being part of
    // it.
    filed->nCell = 2;
    filed->pCellNext = other;
    cells[2]->pNodeList = filed;
    SceneNode* filedCopy = CloneSubtree(filed);
    ASSERT_NE(filedCopy, nullptr);
    EXPECT_EQ(filedCopy->nCell, -1);
    EXPECT_EQ(filedCopy->pCellNext, nullptr);
    EXPECT_EQ(gTrackGrid.build.cells[2].pNodeList, filed);
    EXPECT_EQ(filed->pCellNext, other);
}

// A copy under the root can stand where its source stood only if it takes the source's world
// matrix as its local one.
TEST_F(SceneFixture, CloneIntoCellFilesACopyAtItsWorldPose) {
    std::vector<TrackCell*> cells = LayCells(4);
    SceneNode* parent = CreateNode(root);
    const int32_t at[3] = {5 * One, 0, 0};
    SetNodePosition(parent, at);
    SceneNode* node = CreateNode(parent);
    // A child below the source, to show that only the node itself is copied and not its subtree.
    CreateNode(node);
    const int32_t by[3] = {0, One, 0};
    SetNodePosition(node, by);
    // The world matrix has to be current before it is copied. The parent at x 5 and the node at y
    // 1 give (5, 1, 0).
    Settle();
    SceneNode* already = CreateNode(nullptr);
    // Cell 3 already has a node in its list. The copy goes in front and must link to it, or the
    // node would be lost from the cell.
    cells[3]->pNodeList = already;

    SceneNode* copy = CloneIntoCell(node, 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(root->pChild, copy);
    EXPECT_EQ(copy->pNext, parent);
    EXPECT_EQ(copy->pParent, root);
    EXPECT_EQ(copy->pChild, nullptr);
    ExpectRow(copy->LocalMatrix, 3, 5, 1, 0, "local from world");
    EXPECT_EQ(copy->nCell, 3);
    EXPECT_EQ(gTrackGrid.build.cells[3].pNodeList, copy);
    EXPECT_EQ(copy->pCellNext, already);

    // The cells are 0 to 3, so 4 is refused. The copy is still made, only not filed.
    SceneNode* outside = CloneIntoCell(node, 4); // past the cell count
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->nCell, -1);
    EXPECT_EQ(gTrackGrid.build.cells[3].pNodeList, copy);
}

// Follows a chain of three nodes through both passes, then moves the top and turns the middle one
// to show that the lowest, itself untouched, follows.
TEST_F(SceneFixture, WorldMatricesOfAThreeLevelHierarchy) {
    // a: a quarter turn about y at (10, 0, 0); b at (0, 0, 5) in a; c at (1, 2, 3) in b.
    // By hand: a's axes are x (0, 0, -1), y (0, 1, 0), z (1, 0, 0); b stands at 5 z + (10, 0, 0) =
    // (15, 0, 0) with a's axes; c at 1 x + 2 y + 3 z + (15, 0, 0) = (18, 2, -1).
    SceneNode* a = CreateNode(root);
    SceneNode* b = CreateNode(a);
    SceneNode* c = CreateNode(b);
    const int32_t aAt[3] = {10 * One, 0, 0}, bAt[3] = {0, 0, 5 * One}, cAt[3] = {One, 2 * One, 3 * One};
    // Angles count 4096 to the full turn, so 1024 is a quarter and 2048 a half.
    const int16_t quarterY[3] = {0, 1024, 0};
    PlaceNode(a, aAt, quarterY);
    SetNodePosition(b, bAt);
    SetNodePosition(c, cAt);
    // The marking pass alone brings the world matrices up to date. The draw matrix follows only
    // with UpdateWorldMatrices below.
    MarkVisibleNodes(root, 0, 0);
    ExpectRow(a->WorldMatrix, 0, 0, 0, -1, "a");
    ExpectRow(a->WorldMatrix, 2, 1, 0, 0, "a");
    ExpectRow(a->WorldMatrix, 3, 10, 0, 0, "a");
    ExpectRow(b->WorldMatrix, 0, 0, 0, -1, "b");
    ExpectRow(b->WorldMatrix, 3, 15, 0, 0, "b");
    ExpectRow(c->WorldMatrix, 3, 18, 2, -1, "c");
    UpdateWorldMatrices(root);
    ExpectSameMatrix(c->DrawMatrix, c->WorldMatrix, "c draw");

    // Moving a by (0, 0, 4) and turning b a quarter about its y: b's x becomes a's old -z, so
    // b's axes are x (-1, 0, 0), z (0, 0, -1); c at 1 x + 2 y + 3 z + (15, 0, 4) = (14, 2, 1).
    const int32_t aBy[3] = {0, 0, 4 * One};
    MoveNode(a, aBy);
    // The turn is about b's own y axis and leaves its position in a alone, so b stands at (15, 0,
    // 4) from a's move only.
    TurnNode(b, quarterY);
    MarkVisibleNodes(root, 0, 0);
    ExpectRow(b->WorldMatrix, 0, -1, 0, 0, "b turned");
    ExpectRow(b->WorldMatrix, 2, 0, 0, -1, "b turned");
    ExpectRow(b->WorldMatrix, 3, 15, 0, 4, "b turned");
    ExpectRow(c->WorldMatrix, 3, 14, 2, 1, "c after");
    UpdateWorldMatrices(root);
    ExpectRow(c->DrawMatrix, 3, 14, 2, 1, "c draw after");
}

// Shows the two ways past the matrix product: a node that inherits takes its parent's world
// unchanged, and a child of the root takes its own local.
TEST_F(SceneFixture, InheritedWorldIsExactAndRootChildrenTakeTheirLocal) {
    SceneNode* top = CreateNode(root);
    SceneNode* inherits = CreateNode(top);
    const int16_t turn[3] = {100, 200, 300};
    // One / 3 is 21845, not an exact third, and the angles are uneven too, so an extra
    // multiplication would show up in the exact comparison.
    const int32_t at[3] = {3 * One, -7 * One, One / 3};
    PlaceNode(top, at, turn);
    inherits->bInheritWorld = 1;
    // Filled with numbers that form no sensible pose. If the local matrix were used at all, the
    // world matrix would differ from the parent's.
    for (int k = 0; k < 16; ++k) inherits->LocalMatrix[k] = float(k + 1); // ignored while inherited
    top->bInheritWorld = 1; // a child of the root takes its local all the same
    Settle();
    ExpectSameMatrix(top->WorldMatrix, top->LocalMatrix, "root child");
    ExpectSameMatrix(inherits->WorldMatrix, top->WorldMatrix, "inherited world");
    ExpectSameMatrix(inherits->DrawMatrix, top->DrawMatrix, "inherited draw");

    // A move ends the inheritance.
    const int32_t by[3] = {0, One, 0};
    MoveNode(inherits, by);
    EXPECT_EQ(inherits->bInheritWorld, 0);
    Settle();
    float expected[16];
    // Local times the parent's world, in that order, since points are row vectors. The same
    // function is used, so the result can be compared exactly.
    MultiplyMatrixFloat(expected, inherits->LocalMatrix, top->WorldMatrix);
    ExpectSameMatrix(inherits->WorldMatrix, expected, "own world");
}

// The turns of one call are applied y first, then z, then x, each about the axes as the turns
// before have left them.
TEST_F(SceneFixture, TurnsAreAboutTheCurrentAxesInTheOrderYZX) {
    struct Case {
        int16_t angles[3];
        float x[3], y[3], z[3]; // by hand, turning rows with r' = r c + (n x r) s + n (n . r)(1 - c)
    };
    // Row four traced: the turn about y takes x to (0, 0, -1) and z to (1, 0, 0). The turn about
    // the new x then moves y to where z was, (1, 0, 0), and z to the opposite of y, (0, -1, 0).
    const Case kCases[] = {
        {{0, 1024, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {{0, 0, 1024}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {{1024, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1024, 1024, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}}, // y first; x first would differ
        {{0, 1024, 1024}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   // z about y's new z
        {{0, 2048, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    };
    for (const Case& c : kCases) {
        // A new node for each row, since TurnNode adds to the current pose and would pile the rows
        // up.
        SceneNode* node = CreateNode(root);
        TurnNode(node, c.angles);
        const std::string what = std::to_string(c.angles[0]) + "," + std::to_string(c.angles[1]) + "," +
                                 std::to_string(c.angles[2]);
        ExpectRow(node->LocalMatrix, 0, c.x[0], c.x[1], c.x[2], what);
        ExpectRow(node->LocalMatrix, 1, c.y[0], c.y[1], c.y[2], what);
        ExpectRow(node->LocalMatrix, 2, c.z[0], c.z[1], c.z[2], what);
    }
}

// Three routes to the same rotation are compared: TurnNode on a fresh node, the setter for one
// axis, and the fixed-point matrix about a unit axis.
TEST_F(SceneFixture, SingleAxisTurnsMatchTheRotationSettersAndMakeAxisRotation) {
    struct Axis {
        int index;
        void (*set)(SceneNode*, int32_t);
    };
    const Axis kAxes[] = {{0, SetNodeRotationX}, {1, SetNodeRotationY}, {2, SetNodeRotationZ}};
    // Includes a negative angle, a half turn, and 4095, one step short of the full turn.
    const int32_t kAngles[] = {1024, 300, -700, 4095, 2048};
    for (const Axis& axis : kAxes) {
        for (int32_t angle : kAngles) {
            const std::string what = std::to_string(axis.index) + " " + std::to_string(angle);
            SceneNode* turned = CreateNode(root);
            SceneNode* set = CreateNode(root);
            int16_t angles[3] = {0, 0, 0};
            angles[axis.index] = static_cast<int16_t>(angle);
            TurnNode(turned, angles);
            axis.set(set, angle);
            int32_t unit[3] = {0, 0, 0};
            unit[axis.index] = One;
            int32_t fixed[16];
            MakeAxisRotation(fixed, unit, angle);
            for (int r = 0; r < 3; ++r) {
                for (int k = 0; k < 3; ++k) {
                    // TurnNode may differ by a little over one 16.16 step, 1/65536 or about
                    // 1.5e-5, whereas the setter must equal the fixed-point matrix exactly.
                    EXPECT_NEAR(turned->LocalMatrix[4 * r + k], set->LocalMatrix[4 * r + k], 2e-5f) << what;
                    EXPECT_EQ(float(fixed[4 * r + k]) / 65536.0f, set->LocalMatrix[4 * r + k]) << what;
                }
                EXPECT_EQ(fixed[4 * r + 3], 0) << what;
            }
            // A pure rotation: no translation, and 1.0 in the last corner.
            EXPECT_EQ(fixed[12] | fixed[13] | fixed[14], 0);
            EXPECT_EQ(fixed[15], One);
        }
    }
}

TEST_F(SceneFixture, MakeAxisRotationTurnsAboutAnArbitraryAxis) {
    // About (1, 1, 0) / sqrt 2 by a quarter turn: x goes to (1/2, 1/2, -1/sqrt 2), worked by hand
    // from the rows with c 0, s 1, k 1.
    const int32_t h = 46341; // 65536 / sqrt 2
    const int32_t axis[3] = {h, h, 0};
    // Row 0 is the image of x, from element 0; row 1 starts at 4 and row 2 at 8. The tolerance of
    // 2 units allows for rounding in the fixed-point products.
    int32_t m[16];
    MakeAxisRotation(m, axis, 1024);
    EXPECT_NEAR(m[0], One / 2, 2);
    EXPECT_NEAR(m[1], One / 2, 2);
    EXPECT_NEAR(m[2], -h, 2);
    EXPECT_NEAR(m[4], One / 2, 2);
    EXPECT_NEAR(m[5], One / 2, 2);
    EXPECT_NEAR(m[6], h, 2);
    EXPECT_NEAR(m[8], h, 2);
    EXPECT_NEAR(m[9], -h, 2);
    EXPECT_NEAR(m[10], 0, 2);
}

// Each row applies one operation to a settled node with a turned pose, then checks its position,
// the dirty flags up to the root and the inheritance flag.
TEST_F(SceneFixture, PoseOperationsAndTheirFlags) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they fit a plain function pointer.
        void (*run)(SceneNode*);
        bool dirty, inheritCleared;
        float at[3]; // local translation after, from (1, 2, 3) with the axes turned a quarter about y
    };
    // Forward is along the node's own z, here (1, 0, 0), so two units take (1, 2, 3) to (3, 2, 3).
    // Sideways is along its x, (0, 0, -1), and gives (1, 2, 1). MoveNode adds in the parent's
    // axes.
    const Case kCases[] = {
        {"SetNodeRotationY", [](SceneNode* n) { SetNodeRotationY(n, 512); }, false, false, {1, 2, 3}},
        {"TurnNode zero",
         [](SceneNode* n) {
             const int16_t zero[3] = {0, 0, 0};
             TurnNode(n, zero);
         },
         true,
         true,
         {1, 2, 3}},
        {"SetNodePosition",
         [](SceneNode* n) {
             const int32_t p[3] = {-One, 0, One / 2};
             SetNodePosition(n, p);
         },
         true,
         true,
         {-1, 0, 0.5f}},
        {"MoveNode",
         [](SceneNode* n) {
             const int32_t d[3] = {One, One, One};
             MoveNode(n, d);
         },
         true,
         true,
         {2, 3, 4}},
        {"MoveNodeForward", [](SceneNode* n) { MoveNodeForward(n, 2 * One); }, true, true, {3, 2, 3}},
        {"MoveNodeSideways", [](SceneNode* n) { MoveNodeSideways(n, 2 * One); }, true, true, {1, 2, 1}},
        {"TurnAndMoveNode",
         [](SceneNode* n) {
             const int32_t d[3] = {0, One, 0};
             const int16_t a[3] = {0, 0, 0};
             TurnAndMoveNode(n, d, a);
         },
         true,
         true,
         {1, 3, 3}},
    };
    for (const Case& c : kCases) {
        SceneNode* parent = CreateNode(root);
        SceneNode* node = CreateNode(parent);
        // Setting a rotation alone neither marks the node dirty nor ends inheritance, as the first
        // row checks.
        SetNodeRotationY(node, 1024); // x (0, 0, -1), z (1, 0, 0)
        node->LocalMatrix[12] = 1, node->LocalMatrix[13] = 2, node->LocalMatrix[14] = 3;
        float before[16];
        std::memcpy(before, node->LocalMatrix, sizeof before);
        // Clears the three dirty flags, so a flag found set afterwards comes from the operation.
        Settle();
        // Set after settling, as the state each operation has to clear or keep.
        node->bInheritWorld = 1;
        c.run(node);
        EXPECT_EQ(node->bDirty, c.dirty) << c.name;
        // A change is flagged on every ancestor too, because the marking pass works down from the
        // root and needs a dirty parent to reach the node.
        EXPECT_EQ(parent->bDirty, c.dirty) << c.name;
        EXPECT_EQ(root->bDirty, c.dirty) << c.name;
        EXPECT_EQ(node->bInheritWorld, c.inheritCleared ? 0 : 1) << c.name;
        ExpectRow(node->LocalMatrix, 3, c.at[0], c.at[1], c.at[2], c.name);
        // A turn by zero still counts as a change for the flags but must not disturb a single bit
        // of the matrix.
        if (std::string(c.name) == "TurnNode zero") ExpectSameMatrix(node->LocalMatrix, before, c.name);
    }
}

// The base pose is the starting point for these two calls, so the current local rotation is
// replaced rather than added to.
TEST_F(SceneFixture, PlaceAndOrientStartFromTheBasePose) {
    SceneNode* node = CreateNode(root);
    SetNodeRotationZ(node, 1024);
    std::memcpy(node->BaseMatrix, node->LocalMatrix, sizeof node->BaseMatrix);
    node->BaseMatrix[12] = 4; // base stands at (4, 0, 0) with x (0, 1, 0), y (-1, 0, 0)
    // The local rotation is reset to show that the result comes from the base matrix. The z of 9
    // tells whether the translation is kept.
    SetIdentityFloat(node->LocalMatrix);
    node->LocalMatrix[14] = 9;
    const int16_t quarterY[3] = {0, 1024, 0};

    // The base rotation turned about its own y (-1, 0, 0): x goes to (0, 0, -1), z to (0, 1, 0).
    SetNodeOrientation(node, quarterY); // the translation stays
    ExpectRow(node->LocalMatrix, 0, 0, 0, -1, "orient");
    ExpectRow(node->LocalMatrix, 2, 0, 1, 0, "orient");
    ExpectRow(node->LocalMatrix, 3, 0, 0, 9, "orient");
    EXPECT_EQ(node->anAngle[1], 0); // only lights and cameras keep their angles

    const int32_t offset[3] = {0, 0, 2 * One};
    // PlaceNode sets the position as well: base (4, 0, 0) plus the offset (0, 0, 2) gives (4, 0,
    // 2), and the 9 is gone.
    PlaceNode(node, offset, quarterY);
    ExpectRow(node->LocalMatrix, 0, 0, 0, -1, "place");
    ExpectRow(node->LocalMatrix, 2, 0, 1, 0, "place");
    ExpectRow(node->LocalMatrix, 3, 4, 0, 2, "place");

    SceneNode* light = CreateNode(root);
    LightSlot slot{};
    SetNodeContent(light, NODE_LIGHT, &slot);
    // 10 + 32767 = 32777 does not fit in 16 bits and becomes -32759. For an angle this is
    // harmless, since 65536 is a whole number of 4096-step turns.
    const int16_t set[3] = {10, 20, 30}, add[3] = {32767, -5, 1};
    SetNodeOrientation(light, set);
    TurnNode(light, add);
    EXPECT_EQ(light->anAngle[0], int16_t(10 + 32767 - 65536)); // wraps
    EXPECT_EQ(light->anAngle[1], 15);
    EXPECT_EQ(light->anAngle[2], 31);

    SceneNode* odd = CreateNode(root);
    odd->nKind = 7; // outside the kinds: orientation operations leave it alone
    // The flag is cleared by hand because a new node starts dirty, which would hide a change made
    // by the calls below.
    odd->bDirty = 0;
    root->bDirty = 0;
    PlaceNode(odd, offset, quarterY);
    TurnNode(odd, quarterY);
    EXPECT_EQ(odd->bDirty, 0);
    EXPECT_EQ(odd->LocalMatrix[14], 0.0f);
}

// Plants a marker in each world matrix, makes one change, runs the marking pass and lists the
// nodes whose marker is gone.
TEST_F(SceneFixture, OnlyDirtyNodesAndTheChildrenOfDirtyParentsAreRecomputed) {
    // R(A(B,C),D(E)) and a separate root S(T).
    SceneNode* a = CreateNode(root);
    SceneNode* b = CreateNode(a);
    SceneNode* c = CreateNode(a);
    SceneNode* d = CreateNode(root);
    SceneNode* e = CreateNode(d);
    SceneNode* s = CreateNode(nullptr);
    SceneNode* t = CreateNode(s);
    // The order matches the letters in names, so n[1] in a row is B and n[4] is E. S is left out,
    // as the only node whose matrix is not watched.
    SceneNode* all[] = {a, b, c, d, e, t};
    const char* names = "ABCDET";
    struct Case {
        const char* what;
        // Gets the array above, so that a row can move a node by its index.
        void (*change)(SceneNode** all);
        int32_t cameraPathMode;
        const char* recomputed;
    };
    // Moving E flags D and the root as well, and every child of a dirty parent is recomputed,
    // hence all five letters. With A switched off the pass does not go below it, so C's own move
    // has to wait, while D and E are recomputed under the dirty root.
    const Case kCases[] = {
        {"nothing moved", [](SceneNode**) {}, 0, ""},
        {"rotation only", [](SceneNode** n) { SetNodeRotationY(n[1], 300); }, 0, ""},
        {"E moved", [](SceneNode** n) { MoveNodeForward(n[4], One); }, 0, "ABCDE"},
        {"E moved, camera path D-E",
         [](SceneNode** n) {
             MoveNodeForward(n[4], One);
             n[3]->bCameraPath = n[4]->bCameraPath = 1;
             GetSceneRoot()->bCameraPath = 1;
         },
         1, "DE"},
        {"C moved under a switched-off A",
         [](SceneNode** n) {
             MoveNodeForward(n[2], One);
             n[0]->byViewTemplate = 0;
         },
         0, "DE"},
        {"T moved in the other tree", [](SceneNode** n) { MoveNodeForward(n[5], One); }, 0, ""},
    };
    for (const Case& k : kCases) {
        // Undoes the row that switches A off, before settling brings the whole tree up to date
        // again.
        a->byViewTemplate = 15;
        Settle();
        for (SceneNode* n : all) n->WorldMatrix[15] = kNotComputed;
        k.change(all);
        MarkVisibleNodes(root, 0, k.cameraPathMode);
        std::string recomputed;
        for (int i = 0; i < 6; ++i)
            if (all[i]->WorldMatrix[15] != kNotComputed) recomputed += names[i];
        EXPECT_EQ(recomputed, k.recomputed) << k.what;
        // The markers are taken out, since a matrix with 7 in its corner would spoil the products
        // of the next row.
        for (SceneNode* n : all) n->WorldMatrix[15] = 1.0f;
        // The second tree is never reached by a pass that starts at root, so its flags have to be
        // cleared by hand.
        s->bDirty = t->bDirty = 0;
    }
}

// The draw pass copies world to draw matrices for dirty nodes and clears their flags, with one
// exception for cameras.
TEST_F(SceneFixture, DrawPassRefreshesOnlyDirtyNodesAndLeavesCamerasDirty) {
    SceneNode* group = CreateNode(root);
    SceneNode* inherits = CreateNode(group);
    inherits->bInheritWorld = 1;
    SceneNode* camera = CreateCameraNode(nullptr, nullptr, nullptr, group);
    ASSERT_NE(camera, nullptr);
    const int32_t at[3] = {0, 3 * One, 0};
    SetNodePosition(group, at);
    MarkVisibleNodes(root, 0, 0);
    UpdateWorldMatrices(root);
    EXPECT_EQ(group->bDirty, 0);
    EXPECT_EQ(inherits->bDirty, 0);
    // A camera keeps its flag because SetViewFromCamera skips a clean camera. Were it cleared
    // here, the view would stop following the camera.
    EXPECT_EQ(camera->bDirty, 1);
    ExpectSameMatrix(group->DrawMatrix, group->WorldMatrix, "group");
    ExpectSameMatrix(inherits->DrawMatrix, group->DrawMatrix, "inherited");

    group->DrawMatrix[0] = 5.0f; // a clean node keeps its draw matrix
    UpdateWorldMatrices(root);
    EXPECT_EQ(group->DrawMatrix[0], 5.0f);
}

// Goes through the three modes on one tree: the full mark, the camera path and the normal pass by
// template and visibility.
TEST_F(SceneFixture, ViewMasksAndTheMarkingModes) {
    // R(A(B),C(D(Cam)),E(F)) with E switched off.
    SceneNode* a = CreateNode(root);
    SceneNode* b = CreateNode(a);
    SceneNode* c = CreateNode(root);
    SceneNode* d = CreateNode(c);
    SceneNode* cam = CreateCameraNode(nullptr, nullptr, nullptr, d);
    SceneNode* e = CreateNode(root);
    SceneNode* f = CreateNode(e);
    ASSERT_NE(cam, nullptr);
    // 5 is binary 101, a value neither empty nor full, so that a mask copied from the template can
    // be told from a default 15.
    a->byViewTemplate = 5;
    e->byViewTemplate = 0;
    const int32_t at[3] = {One, 0, 0};
    SetNodePosition(f, at);
    Settle(); // the full mark takes E and F although E is off
    // The full mark visits a switched-off node and what lies below it, but the mask still comes
    // from the template.
    EXPECT_EQ(e->byViewMask, 0);
    EXPECT_EQ(f->byViewMask, 15);
    ExpectRow(f->WorldMatrix, 3, 1, 0, 0, "f under the full mark");

    // Camera path: only R, C, D and the camera are taken; every other node met gets mask 0.
    for (SceneNode* n = cam; n; n = n->pParent) n->bCameraPath = 1;
    // The last argument selects the camera path. A node met without the flag gets mask 0 and its
    // children are not visited, so B keeps the 15 it had.
    MarkVisibleNodes(root, 2, 1);
    EXPECT_EQ(root->byViewMask, 15);
    EXPECT_EQ(c->byViewMask, 15);
    EXPECT_EQ(d->byViewMask, 15);
    EXPECT_EQ(cam->byViewMask, 15);
    EXPECT_EQ(a->byViewMask, 0);
    EXPECT_EQ(e->byViewMask, 0);
    EXPECT_EQ(b->byViewMask, 15); // below a node not taken: not visited
    // The path flags are used up by the pass and have to be set again before the next one.
    for (SceneNode* n = cam; n; n = n->pParent) EXPECT_EQ(n->bCameraPath, 0);

    // Normal marking: the template decides; E's subtree keeps its masks and its matrices.
    SetNodePosition(f, at);
    // F is dirty after the move, so a visit would overwrite this number. It survives only if E's
    // subtree is left out.
    f->WorldMatrix[13] = 42.0f;
    MarkVisibleNodes(root, 2, 0);
    EXPECT_EQ(a->byViewMask, 5);
    EXPECT_EQ(b->byViewMask, 15);
    EXPECT_EQ(e->byViewMask, 0);
    EXPECT_EQ(f->byViewMask, 15);
    EXPECT_EQ(f->WorldMatrix[13], 42.0f);
}

TEST_F(SceneFixture, AFullMarkIsUsedUpByACameraPathPass) {
    SceneNode* off = CreateNode(root);
    SceneNode* below = CreateNode(off);
    off->byViewTemplate = 0;
    // 9 is an arbitrary mask that no template here would give. While it stays, the node has not
    // been visited.
    below->byViewMask = 9;
    ForceFullSceneMark();
    EXPECT_EQ(gScene.fullSceneMark, 1);
    // Takes no node at all and still clears the request, so a full mark has to be asked for
    // directly before the pass it is meant for.
    MarkVisibleNodes(root, 0, 1); // nothing on the camera path
    EXPECT_EQ(gScene.fullSceneMark, 0);
    MarkVisibleNodes(root, 0, 0);
    EXPECT_EQ(off->byViewMask, 0);
    EXPECT_EQ(below->byViewMask, 9); // not visited: the full mark had no effect
}

TEST_F(SceneFixture, NodesInCellsTheViewCannotSeeAreSkipped) {
    LayCells(4);
    SceneNode* seen = CreateNode(root);
    SceneNode* hidden = CreateNode(root);
    SceneNode* unfiled = CreateNode(root);
    SceneNode* underHidden = CreateNode(hidden);
    // The cell numbers are set directly and no cell's list is filled, since the visibility
    // question goes by the node's own number.
    seen->nCell = 2;
    hidden->nCell = 1;
    Settle();
    const int32_t at[3] = {0, 0, One};
    SetNodePosition(underHidden, at);
    // A mask that differs from the template's 15, to show whether the pass comes by.
    underHidden->byViewMask = 3;

    EXPECT_EQ(IsNodeCellVisible(hidden), 1); // nothing marked yet: every cell counts as visible
    // With the first cell marked the rule turns round: only marked cells count from now on, so
    // cell 1 drops out. A node in no cell stays visible.
    MarkCellVisible(2);
    MarkCellVisible(9); // past the cell count: ignored
    EXPECT_EQ(IsNodeCellVisible(seen), 1);
    EXPECT_EQ(IsNodeCellVisible(hidden), 0);
    EXPECT_EQ(IsNodeCellVisible(unfiled), 1);

    MarkVisibleNodes(root, 0, 0);
    EXPECT_EQ(seen->byViewMask, 15);
    EXPECT_EQ(unfiled->byViewMask, 15);
    // The skipped node itself is met and gets mask 0, while the node below it keeps its old mask
    // and matrix.
    EXPECT_EQ(hidden->byViewMask, 0);
    EXPECT_EQ(underHidden->byViewMask, 3);
    EXPECT_EQ(underHidden->WorldMatrix[14], 0.0f); // not visited
    UpdateWorldMatrices(root);
    // The flag has to outlast the passes that skip the node. It is what brings the matrix up to
    // date when the cell is seen again.
    EXPECT_EQ(underHidden->bDirty, 1);

    ForceFullSceneMark(); // every cell counts until the next marking
    EXPECT_EQ(IsNodeCellVisible(hidden), 1);
    MarkVisibleNodes(root, 0, 0);
    EXPECT_EQ(underHidden->WorldMatrix[14], 1.0f);
    // The full mark is used up, and the earlier marking of cell 2 alone applies again.
    EXPECT_EQ(IsNodeCellVisible(hidden), 0);
}

// A light below a moving carrier is given to Direct3D in the draw pass, with its position taken
// from its world matrix if it is a point light and left alone if it is directional.
TEST_F(SceneFixture, AMovingPointLightCarriesItsPosition) {
    struct Case {
        D3DLIGHTTYPE type;
        bool follows;
    };
    const Case kCases[] = {{D3DLIGHT_POINT, true}, {D3DLIGHT_DIRECTIONAL, false}};
    for (const Case& c : kCases) {
        SceneNode* carrier = CreateNode(root);
        const int32_t from[3] = {One, 0, 0};
        SceneNode* lightNode = CreateLightNode(c.type == D3DLIGHT_POINT ? LIGHT_POINT : LIGHT_DIRECTIONAL,
                                               One, One, One, from, nullptr, carrier);
        ASSERT_NE(lightNode, nullptr);
        RecordingLight light;
        LightSlot& slot = *static_cast<LightSlot*>(lightNode->pContent);
        slot.pLight = &light; // the scene's fixture has no Direct3D to make one
        // A value that differs from the world position, so both outcomes can be told apart: a
        // point light overwrites it and a directional one keeps it.
        slot.Desc.dvPosition = {-1.0f, 0.0f, 0.0f};
        const int32_t at[3] = {0, 2 * One, 0}, by[3] = {3 * One, 0, -One};
        // The light at (0, 2, 0) in a carrier moved by (3, 0, -1) stands at (3, 2, -1) in the
        // world.
        SetNodePosition(lightNode, at);
        MoveNode(carrier, by);
        MarkVisibleNodes(root, 0, 0);
        EXPECT_EQ(light.nSetLight, 0); // only the draw pass hands it over
        UpdateWorldMatrices(root);
        EXPECT_EQ(lightNode->bDirty, 0);
        EXPECT_EQ(light.nSetLight, 1);
        const D3DVECTOR expected = c.follows ? D3DVECTOR{3, 2, -1} : D3DVECTOR{-1, 0, 0};
        EXPECT_EQ(slot.Desc.dvPosition.x, expected.x);
        EXPECT_EQ(slot.Desc.dvPosition.y, expected.y);
        EXPECT_EQ(slot.Desc.dvPosition.z, expected.z);
        EXPECT_EQ(light.Last.dvPosition.x, expected.x);
        EXPECT_EQ(light.Last.dltType, c.type);
        UpdateWorldMatrices(root); // a clean light is not told again
        EXPECT_EQ(light.nSetLight, 1);
        // The node lets go of the slot before it is released. Both must happen inside the loop,
        // because the recorder is a local and clean-up at the end of the test would call Release
        // on an object that no longer exists.
        SetNodeContent(lightNode, NODE_GROUP, nullptr);
        ReleaseLight(&slot);
    }
}

// Places a camera behind and above a turned car and checks the view matrix by what it does to
// points, then the cases where the view is kept or replaced.
TEST_F(SceneFixture, TheViewIsTheInverseOfTheCameraWorld) {
    SceneNode* car = CreateNode(root);
    const int32_t at[3] = {10 * One, 0, 0}, camAt[3] = {0, 2 * One, -5 * One};
    const int16_t quarterY[3] = {0, 1024, 0};
    PlaceNode(car, at, quarterY);
    SceneNode* cam = CreateCameraNode(camAt, nullptr, nullptr, car);
    ASSERT_NE(cam, nullptr);
    RecordingDevice device;
    // The renderer borrows a local object here. The pointer is set back to null before the test
    // ends.
    gpRender3DState->pDevice2 = &device;
    EXPECT_EQ(cam->nId, kCameraNodeId);
    EXPECT_EQ(cam->nKind, NODE_CAMERA);
    // The camera-path pass takes flagged nodes only, so each ancestor needs the flag or the pass
    // would stop above the camera and leave its world matrix old.
    for (SceneNode* n = cam; n; n = n->pParent) n->bCameraPath = 1;
    MarkVisibleNodes(root, 0, 1);
    SetViewFromCamera(cam);
    // The camera stands at -5 z + 2 y + (10, 0, 0) = (5, 2, 0) of the car's axes: the view maps it
    // to the origin, and the point one unit ahead of it along its z to (0, 0, 1).
    const float camera[3] = {5, 2, 0}, ahead[3] = {6, 2, 0};
    float out[3];
    TransformPointFloat(out, camera, gpRender3DState->ViewMatrix);
    EXPECT_NEAR(out[0], 0, 1e-5f);
    EXPECT_NEAR(out[1], 0, 1e-5f);
    EXPECT_NEAR(out[2], 0, 1e-5f);
    TransformPointFloat(out, ahead, gpRender3DState->ViewMatrix);
    EXPECT_NEAR(out[2], 1, 1e-5f);
    ExpectSameMatrix(gViewMatrix, gpRender3DState->ViewMatrix, "loaded view");
    // Loading the view counts as one call to the device, and the engine's copy, the kept matrix
    // and the device's must agree exactly.
    EXPECT_EQ(device.nViewTransforms, 1);
    ExpectSameMatrix(&device.View.m[0][0], gpRender3DState->ViewMatrix, "device view");

    // A clean camera leaves the view alone; a singular one gives the identity.
    cam->bDirty = 0;
    // A planted value that an update would overwrite. It stays because the camera is clean, and
    // the device is not called either.
    gpRender3DState->ViewMatrix[0] = 9.0f;
    SetViewFromCamera(cam);
    EXPECT_EQ(gpRender3DState->ViewMatrix[0], 9.0f);
    EXPECT_EQ(device.nViewTransforms, 1);
    // An all-zero matrix has no inverse. The view falls back to the identity and is still handed
    // to the device, which makes the second call.
    std::memset(cam->WorldMatrix, 0, sizeof cam->WorldMatrix);
    cam->bDirty = 1;
    SetViewFromCamera(cam);
    float identity[16];
    SetIdentityFloat(identity);
    ExpectSameMatrix(gpRender3DState->ViewMatrix, identity, "singular");
    gpRender3DState->pDevice2 = nullptr;
    SetViewFromCamera(cam); // without a device the view is still kept
    // Still two, the first view and the singular one: neither the clean camera nor the call
    // without a device added any.
    EXPECT_EQ(device.nViewTransforms, 2);
}

TEST_F(SceneFixture, CameraNodesAndTheCameraTable) {
    SceneNode* first = CreateCameraNode(nullptr, nullptr, nullptr, root);
    ASSERT_NE(first, nullptr);
    CameraRecord* record = static_cast<CameraRecord*>(first->pContent);
    EXPECT_EQ(gMeshPools.cameras.nCount, 1);
    // An existing node gets a new record each time; the old one stays in the table.
    const int32_t at[3] = {One, 0, 0};
    first->LocalMatrix[12] = 0;
    // With a node as third argument that node is reused and returned, and the position is not
    // applied to it.
    EXPECT_EQ(CreateCameraNode(at, nullptr, first, nullptr), first);
    EXPECT_NE(first->pContent, record);
    EXPECT_EQ(first->LocalMatrix[12], 0.0f); // an existing node is not placed
    EXPECT_EQ(gMeshPools.cameras.nCount, 2);
    // Reusing one node fills the table of records without using up nodes, as each call takes
    // another slot.
    while (gMeshPools.cameras.nCount < kCameraSlots)
        ASSERT_NE(CreateCameraNode(at, nullptr, first, nullptr), nullptr);

    SceneNode* plain = CreateNode(root);
    EXPECT_EQ(CreateCameraNode(at, nullptr, plain, nullptr), nullptr);
    // On a full table the call returns null after the id has been set, but the kind and content of
    // the node stay as they were.
    EXPECT_EQ(plain->nId, kCameraNodeId);
    EXPECT_EQ(plain->nKind, NODE_GROUP);
    EXPECT_EQ(gMeshPools.cameras.nCount, kCameraSlots);
}

TEST_F(SceneFixture, MeshIndexOfAMeshNode) {
    MeshHeader* header = AllocMeshHeader();
    // Three meshes make 0 to 2 the valid indices.
    header->byCount = 3;
    SceneNode* node = CreateNode(root);
    SceneNode* group = CreateNode(root);
    SetNodeContent(node, NODE_MESH, header);
    SetNodeMeshIndex(node, 2);
    EXPECT_EQ(header->byDrawn, 2);
    EXPECT_EQ(GetNodeMeshIndex(node), 2);
    EXPECT_EQ(GetNodeMeshCount(node), 3);
    // An index the node has no mesh for is refused: the drawn mesh stays.
    for (int32_t index : {3, 4, 0x100, 0x102, -1}) {
        SetNodeMeshIndex(node, index);
        EXPECT_EQ(GetNodeMeshIndex(node), 2) << index;
    }
    SetNodeMeshIndex(node, 0);
    EXPECT_EQ(GetNodeMeshIndex(node), 0);
    SetNodeMeshIndex(node, 2);
    // A null node and a node without meshes are ignored, and asking a group for its count gives
    // -1.
    SetNodeMeshIndex(nullptr, 1);
    SetNodeMeshIndex(group, 1);
    EXPECT_EQ(GetNodeMeshCount(group), -1);
    EXPECT_EQ(header->byDrawn, 2);
}

// The box is the smallest rectangle in x and z around the corners of the meshes below the node,
// not counting the node's own mesh.
TEST_F(SceneFixture, BoxGroupsEncloseTheMeshCornersBelow) {
    SceneNode* car = CreateNode(root);
    SceneNode* empty = CreateNode(root);
    // With no mesh below, the search limits stay at their start: the minima at 40000 and the
    // maxima at -40000, so that a first real corner would replace both.
    const BoxRecord* none = MakeBoxGroup(empty);
    ASSERT_NE(none, nullptr);
    const float kSentinels[4][3] = {
        {40000, 0, 40000}, {-40000, 0, 40000}, {-40000, 0, -40000}, {40000, 0, -40000}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(none->Corners[i][k], kSentinels[i][k]);
    EXPECT_EQ(empty->nKind, NODE_BOX_GROUP);
    EXPECT_EQ(empty->pContent, none);

    // Two meshes on the body and one on a wheel below it; the car's own mesh does not count.
    MeshRecord body{}, damaged{}, wheel{}, own{};
    // Writes the corners in the order the box uses: least x and z, greatest x, greatest x and z,
    // greatest z.
    auto corners = [](MeshRecord& m, float minX, float maxX, float minZ, float maxZ) {
        const float c[4][3] = {{minX, 0, minZ}, {maxX, 0, minZ}, {maxX, 0, maxZ}, {minX, 0, maxZ}};
        std::memcpy(m.Object.Corners, c, sizeof c);
    };
    corners(body, -2, 2, -1, 1);
    corners(damaged, -2.5f, 1, -1, 0.5f);
    corners(wheel, 1, 3, -1.5f, -0.5f);
    // Far larger than the others, so the expected box would be plainly wrong if the car's own mesh
    // were counted.
    corners(own, -100, 100, -100, 100);
    MeshHeader* bodyHeader = AllocMeshHeader();
    bodyHeader->apMesh[0] = &body, bodyHeader->apMesh[1] = &damaged, bodyHeader->byCount = 2;
    MeshHeader* wheelHeader = AllocMeshHeader();
    wheelHeader->apMesh[0] = &wheel, wheelHeader->byCount = 200; // a count past four reads four at most
    MeshHeader* ownHeader = AllocMeshHeader();
    ownHeader->apMesh[0] = &own, ownHeader->byCount = 1;
    SetNodeContent(car, NODE_MESH, ownHeader);
    SceneNode* bodyNode = CreateNode(car);
    SetNodeContent(bodyNode, NODE_MESH, bodyHeader);
    // The wheel hangs two levels below the body with an empty group between, so the search has to
    // go through nodes that have no mesh.
    SceneNode* wheelNode = CreateNode(CreateNode(bodyNode));
    SetNodeContent(wheelNode, NODE_MESH, wheelHeader);
    const BoxRecord* box = MakeBoxGroup(car);
    ASSERT_NE(box, nullptr);
    // Each limit comes from the mesh that reaches furthest: least x -2.5 from the damaged body,
    // greatest x 3 and least z -1.5 from the wheel, greatest z 1 from the body.
    const float kBox[4][3] = {{-2.5f, 0, -1.5f}, {3, 0, -1.5f}, {3, 0, 1}, {-2.5f, 0, 1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(box->Corners[i][k], kBox[i][k]);
    EXPECT_EQ(car->nKind, NODE_BOX_GROUP);
}

// Makes a record of each kind the scene owns, unwinds a single clean-up entry and checks that
// tables, cells and heap are back to where they started.
TEST_F(SceneFixture, ReleaseSceneGivesEveryRecordBack) {
    SceneNode* a = CreateNode(root);
    SetNodeContent(a, NODE_MESH, AllocMeshHeader());
    MakeBoxGroup(CreateNode(a));
    CreateCameraNode(nullptr, nullptr, nullptr, root);
    StaticMesh* scenery = AllocStaticMesh();
    ASSERT_NE(scenery, nullptr);
    // The vertex and index arrays are separate allocations. The release has to free them along
    // with the mesh, or the heap figure at the end would not match.
    scenery->pMesh->Static.pVerts = static_cast<MeshVertex*>(AllocMemory(10 * sizeof(MeshVertex)));
    scenery->pMesh->Static.pIndices = static_cast<uint16_t*>(AllocMemory(30 * sizeof(uint16_t)));
    RecordingLight light;
    const int32_t from[3] = {One, 0, 0};
    SceneNode* lightNode = CreateLightNode(LIGHT_POINT, One, One, One, from, nullptr, root);
    ASSERT_NE(lightNode, nullptr);
    // The recorder is plugged in so that the test can count releases. Exactly one is expected.
    static_cast<LightSlot*>(lightNode->pContent)->pLight = &light;
    ASSERT_EQ(gLightTable.count, 1);
    for (int i = 0; i < 5; ++i) ASSERT_NE(AddTrackCell(0, 0), nullptr);
    // Filed in the last of the five cells, so the release must also empty a cell's list and not
    // only reset the count.
    ASSERT_EQ(FileNodeInCell(a, 4), 1);

    const int32_t level = GetCleanupCount() - 1; // CreateSceneRoot pushed the release last
    UnwindCleanups(level);
    EXPECT_EQ(gScene.nodes.nCount, 0);
    EXPECT_EQ(gMeshPools.headers.nCount, 0);
    EXPECT_EQ(gMeshPools.statics.nCount, 0);
    EXPECT_EQ(gMeshPools.cameras.nCount, 0);
    EXPECT_EQ(gLightTable.count, 0);
    for (const LightSlot* entry : gLightTable.slots) EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(light.nReleases, 1);
    EXPECT_EQ(gTrackGrid.cellCount, 0);
    EXPECT_EQ(gTrackGrid.build.cells[4].pNodeList, nullptr);
    EXPECT_EQ(GetSceneRoot(), nullptr);
    // Compared with the figure from before the root was made, so a leak in one of the record kinds
    // shows up here.
    EXPECT_EQ(GetHeapBytesUsed(), heapBefore);
    for (SceneNode* entry : gScene.nodes.apNode) EXPECT_EQ(entry, nullptr);

    // A new scene after the release starts from slot 0 again.
    SceneNode* again = CreateSceneRoot();
    EXPECT_EQ(gScene.nodes.apNode[0], again);
}

#include "tests/game/fixtures/surface_fixture.h"

namespace {

using SceneTextures = SurfaceMachine;

// A mesh node under parent whose one mesh draws with the given texture handles.
SceneNode* MeshNode(SceneNode* parent, std::vector<uint32_t> handles) {
    // The mesh comes from the game's heap and has one group for each handle. A handle of 0 stands
    // for a group without a texture.
    SceneNode* node = CreateNode(parent);
    MeshHeader* header = AllocMeshHeader();
    auto* mesh = static_cast<MeshRecord*>(AllocMemory(sizeof(MeshRecord)));
    mesh->Object.nGroups = uint32_t(handles.size());
    for (size_t g = 0; g < handles.size(); ++g) mesh->Object.aGroup[g].hTexture = handles[g];
    header->apMesh[0] = mesh;
    header->byCount = 1;
    SetNodeContent(node, NODE_MESH, header);
    return node;
}

// Four textures are shared out over the tree, then one branch gives up its own. Only textures used
// by meshes in that branch may go.
TEST_F(SceneTextures, ReleasingASubtreesTexturesLeavesTheRestOfTheScene) {
    Open(Card{});
    Device(PlatformD3DTextureFormat(5, 6, 5, 0), nullptr);
    std::vector<uint8_t> bmp = EncodeBmp(MakeBmpPicture(16, 16, 8, {0xFFFFFF}, [](int, int) { return 0u; }));
    TextureEntry* t[4];
    for (TextureEntry*& e : t) {
        e = LoadTexture(bmp.data(), Bytes(bmp), TEXTURE_CREATE | TEXTURE_NO_MATERIAL);
        ASSERT_NE(e, nullptr);
    }
    // Saved beforehand, because the texture entry can no longer be read after the release. Later
    // it serves only as an address to look up.
    IDirectDrawSurface* surface0 = t[0]->pTextureSurface->pSurface;
    SceneNode* root = CreateSceneRoot();
    // The same handle appears twice with a 0 between, so the release has to cope with a texture
    // that is already gone and with a group that has none.
    SceneNode* car = MeshNode(root, {t[0]->hTexture, 0, t[0]->hTexture});
    SceneNode* group = CreateNode(car);
    MeshNode(group, {t[1]->hTexture});
    MeshNode(root, {t[2]->hTexture}); // the car's sibling keeps its texture

    ReleaseSubtreeTextures(car);
    // Four less the car's texture and the one two levels below it. t[2] belongs to the sibling and
    // t[3] to no mesh at all, and both stay.
    EXPECT_EQ(gTextureTable.count, 2);
    EXPECT_FALSE(IsTextureEntry(t[0]));
    EXPECT_FALSE(IsTextureEntry(t[1]));
    EXPECT_TRUE(IsTextureEntry(t[2]));
    EXPECT_TRUE(IsTextureEntry(t[3]));
    EXPECT_EQ(FindSurfaceRecord(surface0), nullptr); // its texture surface went with it
    // A null subtree releases nothing, so the count stays at two.
    ReleaseSubtreeTextures(nullptr);
    EXPECT_EQ(gTextureTable.count, 2);
}

} // namespace

// The visibility grid: the cell of a position, the grid's shape and filing, the view test and the
// spiral search for cameras at chosen places and headings with their levels of detail, the barrier
// segments of a cell and the re-filing of moving nodes.
#include "game/engine/render/visgrid.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "game/engine/core/cleanup.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/core/heap.h"
#include "game/engine/render/kd3d.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"

namespace {

// Checks cell lookup, visibility search and node filing against small square grids whose answers
// can be worked out by hand. A case usually lays cells with Cells, runs BuildVisibilityGrid, which
// turns the laid cells into columns, rows and spacing, then loads a view through Camera before
// searching. Results are read back from the global gTrackGrid: the ordered visible list, the
// detail level of a cell and the lists hanging from it. Since that state is shared, the fixture
// resets it after a test. Cell, scenery and segment positions are 16.16 fixed point, while node
// matrices and mesh corners are floats in whole units.
constexpr int32_t One = 0x10000;

struct Grid : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        InitMemoryHeap(4 << 20);
        root = CreateSceneRoot();
        ASSERT_NE(root, nullptr);
        // A wedge of 90 degrees about the view's z axis: q = view x, w = view z.
        float projection[16] = {};
        // Element 11 copies view z into w while x passes unchanged, so a point lies between the
        // side planes when |x| <= z. The expected view results below rest on that 45 degrees to
        // either side.
        projection[0] = projection[5] = projection[10] = projection[11] = 1.0f;
        LoadProjectionTransform(projection);
    }
    void TearDown() override {
        UnwindAllCleanups();
        // The grid and the renderer's level-of-detail limits start again for the next test.
        ResetGrid();
        ResetRender3DState();
    }

    // columns x rows cells 64 units apart, row 0 at the largest z, x growing along a row.
    void Cells(int32_t columns, int32_t rows, int32_t x0 = 0, int32_t z0 = 0) {
        // Old cells go first, so a test can lay several grids in turn and numbering restarts at 0.
        ClearTrackCells();
        laid.clear();
        // Cells are added row by row, so a cell's index is row * columns + column. With Cells(3,
        // 2, 100, 0), index 4 is row 1, column 1, centred on x 164, z 0.
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
                laid.push_back(AddTrackCell((x0 + 64 * c) * One, (z0 + 64 * (rows - 1 - r)) * One));
    }
    std::vector<TrackCell*> laid; // the cells Cells made, in order
    // A camera at (x, 0, z) looking along +z (heading 0) or +x (heading 1024), its view loaded.
    SceneNode* Camera(float x, float z, int heading) {
        const int32_t offset[3] = {};
        const int16_t angles[3] = {};
        SceneNode* camera = CreateCameraNode(offset, angles, nullptr, root);
        float* w = camera->WorldMatrix;
        SetIdentityFloat(w);
        if (heading == 1024) {
            // Row 0 is the camera's right and row 2 its forward axis: the quarter turn sends
            // forward to world +x and right to world -z.
            w[0] = 0, w[2] = -1, w[8] = 1, w[10] = 0;
        }
        w[12] = x, w[14] = z;
        float view[16];
        InvertMatrixFloat(view, w);
        // The view is global, so the camera made last decides what IsQuadInView answers.
        LoadViewTransform(view);
        return camera;
    }
    // A set drops order and repeats; tests that care about search order read anVisible directly.
    std::set<int32_t> Visible() const {
        return std::set<int32_t>(gTrackGrid.grid.anVisible,
                                 gTrackGrid.grid.anVisible + gTrackGrid.build.nVisible);
    }

    SceneNode* root = nullptr;
};

TEST_F(Grid, CellOfAPosition) {
    Cells(3, 2, 100, 0); // centres x 100, 164, 228; z 64 (row 0) and 0 (row 1)
    BuildVisibilityGrid();
    EXPECT_EQ(gTrackGrid.grid.nSpacing, 64 * One);
    EXPECT_EQ(gTrackGrid.grid.nHalfSpacing, 32 * One);
    // Column 0 is centred on 100 with half a spacing of 32, so its left edge is 68. That edge
    // belongs to the cell, and so does a fraction of a unit beyond it, while the right edge at 260
    // is already outside. In z, the far edge at 96 is still inside.
    struct Case {
        int32_t x, z; // 16.16
        int32_t cell;
    } cases[] = {
        {100 * One, 64 * One, 0},    {68 * One, 64 * One, 0}, // exactly half a spacing left of column 0
        {67 * One, 64 * One, -1},                             // one unit further
        {68 * One - 1, 64 * One, 0},                          // less than a unit further
        {228 * One, 0, 5},           {260 * One - 1, 0, 5},     {260 * One, 0, -1},
        {164 * One, 96 * One, 1},    {164 * One, 97 * One, -1}, {164 * One, -32 * One + 1, 4},
    };
    for (const Case& c : cases) {
        const int32_t p[3] = {c.x, 0, c.z};
        EXPECT_EQ(CellIndexAt(p), c.cell) << c.x / 65536.0 << ", " << c.z / 65536.0;
    }
}

TEST_F(Grid, ShapeFromTheCells) {
    struct Case {
        int32_t columns, rows;
    } cases[] = {{4, 1}, {1, 3}, {3, 4}};
    for (const Case& c : cases) {
        Cells(c.columns, c.rows, -64, 32);
        BuildVisibilityGrid();
        EXPECT_EQ(gTrackGrid.grid.nColumns, c.columns);
        EXPECT_EQ(gTrackGrid.grid.nRows, c.rows);
        EXPECT_EQ(gTrackGrid.grid.nMinX, -64 * One);
        // The limits are the centres of the outermost cells, not their outer edges: three rows
        // from z 32 give 32 + 128 = 160.
        EXPECT_EQ(gTrackGrid.grid.nMaxZ, (32 + 64 * (c.rows - 1)) * One);
        // Spacing is measured along a row. A single column has no neighbour to measure against and
        // gets the largest whole 16.16 value, even when its rows are 64 apart.
        EXPECT_EQ(gTrackGrid.grid.nSpacing, c.columns > 1 ? 64 * One : int32_t(32767u << 16)) << c.columns;
        EXPECT_EQ(gTrackGrid.build.bBuilt, 1);
    }
}

TEST_F(Grid, FilesScenesAndSceneryIntoCells) {
    // Centres: cell 0 at (0, 64), cell 1 at (64, 64), cell 2 at (0, 0), cell 3 at (64, 0). The
    // corners below are the square of cell 0.
    Cells(2, 2);
    MeshRecord cellMesh{};
    const float corners[4][3] = {{-32, 0, 32}, {32, 0, 32}, {32, 0, 96}, {-32, 0, 96}};
    std::memcpy(cellMesh.Static.Corners, corners, sizeof corners);
    laid[0]->pMesh = &cellMesh;
    // The pool count is read before tree, post and away are allocated, so the range passed does
    // not take them in, and the two lying on the grid are filed as scenery.
    SetTrackMeshRange(gTrackGrid.firstTrackMesh, gMeshPools.statics.nCount);
    StaticMesh* tree = AllocStaticMesh();
    StaticMesh* post = AllocStaticMesh();
    StaticMesh* away = AllocStaticMesh();
    const float treeCorners[4][3] = {{-40, 0, 50}, {-20, 0, 50}, {-20, 0, 120}, {-40, 0, 120}};
    std::memcpy(tree->pMesh->Static.Corners, treeCorners, sizeof treeCorners);
    std::memcpy(post->pMesh->Static.Corners, corners, sizeof corners);
    tree->nX = 0, tree->nZ = 64 * One;
    post->nX = 10 * One, post->nZ = 60 * One;
    away->nX = 500 * One;
    SceneNode* a = CreateNode(root);
    const int32_t offset[3] = {};
    const int16_t angles[3] = {};
    SceneNode* camera = CreateCameraNode(offset, angles, nullptr, root);
    SceneNode* b = CreateNode(root);
    SceneNode* outside = CreateNode(root);
    // The nodes hang directly from the root and are placed through LocalMatrix alone; the build
    // must work out their cells from that.
    b->LocalMatrix[12] = 64, b->LocalMatrix[14] = 0;
    a->LocalMatrix[12] = 5, a->LocalMatrix[14] = 70;
    outside->LocalMatrix[12] = -200;
    SceneNode* late = CreateNode(root);
    late->LocalMatrix[12] = 1, late->LocalMatrix[14] = 63;
    BuildVisibilityGrid();
    // Scenery goes in at the front, nodes at the back.
    EXPECT_EQ(gTrackGrid.build.cells[0].pStaticList, post);
    EXPECT_EQ(post->pCellNext, tree);
    EXPECT_EQ(tree->pCellNext, nullptr);
    EXPECT_EQ(gTrackGrid.build.cells[0].pNodeList, a);
    EXPECT_EQ(a->pCellNext, late);
    EXPECT_EQ(gTrackGrid.build.cells[3].pNodeList, b);
    EXPECT_EQ(a->nCell, 0);
    EXPECT_EQ(b->nCell, 3);
    EXPECT_EQ(outside->nCell, -1);
    // The camera stands at (0, 0), the centre of cell 2, yet keeps -1: the build does not file
    // cameras.
    EXPECT_EQ(camera->nCell, -1);
    // The cell's bounds grow to hold the tree.
    EXPECT_EQ(cellMesh.Static.Corners[0][0], -40.0f);
    EXPECT_EQ(cellMesh.Static.Corners[3][0], -40.0f);
    EXPECT_EQ(cellMesh.Static.Corners[1][0], 32.0f);
    EXPECT_EQ(cellMesh.Static.Corners[2][2], 120.0f);
    EXPECT_EQ(cellMesh.Static.Corners[0][2], 32.0f);
    // A second build files everything once.
    BuildVisibilityGrid();
    // The lists must be emptied before refilling; otherwise a node would be linked twice and its
    // chain would not end in null.
    EXPECT_EQ(gTrackGrid.build.cells[0].pNodeList, a);
    EXPECT_EQ(a->pCellNext, late);
    EXPECT_EQ(late->pCellNext, nullptr);
    EXPECT_EQ(tree->pCellNext, nullptr);
}

TEST_F(Grid, QuadInTheView) {
    // At the origin with heading 0, world and view coordinates agree, so a corner is inside when
    // |x| <= z. In the straddling case 40 exceeds 12 at all four corners, but they lie on opposite
    // sides, so the quad still crosses the wedge.
    Camera(0, 0, 0);
    struct Case {
        float c[4][3];
        int32_t in;
        const char* what;
    } cases[] = {
        {{{-5, 0, 10}, {5, 0, 10}, {5, 0, 20}, {-5, 0, 20}}, 1, "wholly ahead"},
        {{{8, 0, 10}, {30, 0, 10}, {30, 0, 12}, {8, 0, 12}}, 1, "one corner inside"},
        {{{-40, 0, 10}, {40, 0, 10}, {40, 0, 12}, {-40, 0, 12}}, 1, "straddling, no corner inside"},
        {{{-40, 0, 10}, {-20, 0, 10}, {-20, 0, 12}, {-40, 0, 12}}, 0, "wholly left"},
        {{{20, 0, 10}, {40, 0, 10}, {40, 0, 12}, {20, 0, 12}}, 0, "wholly right"},
        {{{-5, 0, -20}, {5, 0, -20}, {5, 0, -10}, {-5, 0, -10}}, 0, "behind"},
    };
    for (const Case& c : cases) EXPECT_EQ(IsQuadInView(c.c), c.in) << c.what;
}

TEST_F(Grid, SpiralFindsTheCellsAheadWithTheirDetail) {
    struct Case {
        int heading;
        std::set<int32_t> visible;
        int32_t firstFound;
    } cases[] = {
        {0, {0, 1, 2, 3, 4, 6, 7, 8, 12}, 7},
        {1024, {4, 9, 14, 19, 24, 8, 13, 18, 12}, 8},
    };
    for (const Case& c : cases) {
        Cells(5, 5);
        BuildVisibilityGrid();
        SceneNode* camera = Camera(128, 128, c.heading);
        camera->nCell = 12;
        ClearVisibleCells();
        FindVisibleCells(camera, nullptr);
        EXPECT_EQ(Visible(), c.visible) << c.heading;
        ASSERT_GT(gTrackGrid.build.nVisible, 0);
        EXPECT_EQ(gTrackGrid.grid.anVisible[0], c.firstFound) << c.heading;
        EXPECT_EQ(gTrackGrid.grid.anVisible[gTrackGrid.build.nVisible - 1], 12)
            << "the camera's own cell last";
        // The per-cell answer must agree with the list over all 25 cells, hidden ones included.
        for (int32_t i = 0; i < 25; ++i) EXPECT_EQ(IsCellVisible(i), c.visible.count(i) ? 1 : 0) << i;
    }
    // Heading +z from the centre: 2.0 grid units straight ahead is not nearer than the first limit.
    Cells(5, 5);
    BuildVisibilityGrid();
    SceneNode* camera = Camera(128, 128, 0);
    ClearVisibleCells();
    FindVisibleCells(camera, nullptr);
    // The detail level is the number of limits whose square the squared distance reaches, in grid
    // units. The default limits 2, 3, 5 and 6 have squares 4, 9, 25 and 36. Cell 7 is one unit
    // away, 1 < 4, level 0; cell 2 is two away, 4 reaches 4 but not 9, level 1.
    EXPECT_EQ(gTrackGrid.build.cells[7].byLod, 0);
    EXPECT_EQ(gTrackGrid.build.cells[2].byLod, 1);
    EXPECT_EQ(gTrackGrid.build.cells[0].byLod, 1);      // 8.0 against 9.0
    SetLodDistances(0x8000, 0x10000, 0x20000, 0x28000); // squares 0.25, 1, 4, 6.25
    FindVisibleCells(camera, nullptr);
    // Against the new squares, cell 7 at 1 reaches 0.25 and 1 for level 2, cell 2 at 4 reaches
    // three for level 3, and cell 0 at 8 passes all four for level 4.
    EXPECT_EQ(gTrackGrid.build.cells[7].byLod, 2);
    EXPECT_EQ(gTrackGrid.build.cells[2].byLod, 3);
    EXPECT_EQ(gTrackGrid.build.cells[0].byLod, 4);
}

TEST_F(Grid, SearchTakesNoMoreStepsThanThereAreCells) {
    // Steps onto places outside the grid count too, so a cell in view may lie beyond the search.
    struct Case {
        const char* what;
        int32_t columns, rows, x0, z0;
        float x, z;
        int heading;
        std::vector<int16_t> found;
    } cases[] = {
        // One long row seen along its length: the spiral's 40 steps reach three columns ahead.
        {"a row of 40", 40, 1, 0, 0, 0, 0, 1024, {1, 2, 3}},
        // From cell 3 the four steps are cell 3, cell 1 and two places right of the grid: cell 0,
        // partly ahead, is never reached.
        {"two by two", 2, 2, -32, -32, 16, -16, 0, {3, 1}},
    };
    for (const Case& c : cases) {
        Cells(c.columns, c.rows, c.x0, c.z0);
        BuildVisibilityGrid();
        FindVisibleCells(Camera(c.x, c.z, c.heading), nullptr);
        // Compared as a sequence, so the order of finding counts as well as the cells.
        EXPECT_EQ(std::vector<int16_t>(gTrackGrid.grid.anVisible,
                                       gTrackGrid.grid.anVisible + gTrackGrid.build.nVisible),
                  c.found)
            << c.what;
    }
    // Seen from (16, -16), the corner (0, 64) is 16 to the left and 80 ahead, well inside the
    // wedge. Cell 0 is therefore missing above because the steps ran out, not because the view
    // test rejected it.
    const float cell0[4][3] = {{-64, 0, 0}, {0, 0, 0}, {0, 0, 64}, {-64, 0, 64}};
    EXPECT_EQ(IsQuadInView(cell0), 1) << "cell 0 is partly ahead of the last camera";
}

TEST_F(Grid, CullingOffShowsEveryCellAtFullDetail) {
    Cells(3, 3);
    BuildVisibilityGrid();
    // A non-zero level beforehand shows that the search itself writes 0 when culling is off.
    for (TrackCell* c : laid) c->byLod = 3;
    SetGridCullingOff(1);
    SetGridCullingOff(7); // changes nothing
    // The camera stands far outside the 3 x 3 grid, so the cells listed cannot come from its
    // position or view.
    FindVisibleCells(Camera(1000, 1000, 0), nullptr);
    ASSERT_EQ(gTrackGrid.build.nVisible, 9);
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(gTrackGrid.grid.anVisible[i], i);
        EXPECT_EQ(gTrackGrid.build.cells[i].byLod, 0);
    }
    // One call with 0 is enough after two calls that switched it on: the setting is a flag, not a
    // count.
    SetGridCullingOff(0);
    EXPECT_EQ(gTrackGrid.build.bCullingOff, 0);
}

TEST_F(Grid, MarkingIgnoresStrangersAndRepeats) {
    ResetGrid();
    Cells(2, 2);
    // An empty list means that no search has narrowed the view, so an unmarked cell counts as
    // seen. After the first mark, unmarked cells are hidden.
    EXPECT_EQ(IsCellVisible(3), 1) << "nothing marked";
    MarkCellVisible(2);
    MarkCellVisible(2);
    MarkCellVisible(-1);
    MarkCellVisible(4);
    // Valid indices here are 0 to 3, so -1 and 4 are refused and the second 2 adds nothing.
    EXPECT_EQ(gTrackGrid.build.nVisible, 1);
    EXPECT_EQ(IsCellVisible(2), 1);
    EXPECT_EQ(IsCellVisible(3), 0);
}

// A point outside the grid has cell -1: hidden while culling marks cells, seen once it is off.
TEST_F(Grid, CellOutsideTheGridIsSeenOnlyWithCullingOff) {
    ResetGrid();
    Cells(2, 2);
    // A mark is needed first, because with an empty list even unmarked cells count as seen.
    MarkCellVisible(1);
    EXPECT_EQ(IsCellVisible(-1), 0);
    SetGridCullingOff(1);
    EXPECT_EQ(IsCellVisible(-1), 1);
    SetGridCullingOff(0);
}

TEST_F(Grid, LodDistancesChangeOnlyWhereAsked) {
    int32_t limits[4];
    GetLodDistances(limits);
    EXPECT_EQ(std::vector<int32_t>(limits, limits + 4),
              (std::vector<int32_t>{0x20000, 0x30000, 0x50000, 0x60000}));
    // A negative argument keeps the limit in that position; the others are replaced.
    SetLodDistances(-One, -One, 9 * One, 10 * One);
    GetLodDistances(limits);
    EXPECT_EQ(std::vector<int32_t>(limits, limits + 4),
              (std::vector<int32_t>{0x20000, 0x30000, 9 * One, 10 * One}));
}

TEST_F(Grid, SegmentsTouchingACell) {
    Cells(3, 3);
    BuildVisibilityGrid();
    // Cell 4 is centred on (64, 64); its box reaches 34.5 units each way.
    struct Case {
        // The box of cell 4 spans 29.5 to 98.5 on both axes. Ends at z 100 are both above it,
        // which rules the segment out. The one past the corner has ends beyond different sides, so
        // the line itself decides: x + z is 220 along it, while the box's corner reaches only 197.
        int32_t x0, z0, x1, z1; // whole units
        int32_t touches;
        const char* what;
    } cases[] = {
        {64, 64, 300, 64, 1, "one end inside"},
        {0, 100, 130, 100, 0, "both ends in the band above"},
        {100, 0, 100, 130, 0, "both ends in the band to the right"},
        {64, 120, 64, 0, 1, "crossing from above to below"},
        {0, 130, 130, 0, 1, "crossing diagonally through the middle"},
        {90, 130, 130, 90, 0, "cutting past the corner"},
        {-10, 64, 130, 64, 1, "crossing from left to right"},
    };
    // Sized once and never grown, since list keeps pointers into these records.
    std::vector<std::array<uint8_t, 88>> walls(std::size(cases));
    std::vector<BarrierSegment*> list;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const int32_t ends[4] = {c.x0 * One, c.z0 * One, c.x1 * One, c.z1 * One};
        walls[i].fill(0);
        // The ends are written at byte offsets 0 and 8 for the first x and z, 12 and 20 for the
        // second; the rest of the record stays zero.
        std::memcpy(&walls[i][0], &ends[0], 4);
        std::memcpy(&walls[i][8], &ends[1], 4);
        std::memcpy(&walls[i][12], &ends[2], 4);
        std::memcpy(&walls[i][20], &ends[3], 4);
        list.push_back(reinterpret_cast<BarrierSegment*>(walls[i].data()));
        EXPECT_EQ(SegmentTouchesCell(list.back(), 4), c.touches) << c.what;
    }
    SetGridSegments(list.data(), int32_t(list.size()));
    // Segments are filed into cells during a build, so the grid is built again after they are set.
    BuildVisibilityGrid();
    int32_t touching = 0;
    for (size_t i = 0; i < list.size(); ++i) touching += cases[i].touches;
    ASSERT_EQ(gTrackGrid.build.cells[4].nSegments, touching);
    // i skips the segments that miss cell 4, so the cell must hold entries 0, 3, 4 and 6 in the
    // order given.
    for (int32_t k = 0, i = 0; k < gTrackGrid.build.cells[4].nSegments; ++k) {
        while (!cases[i].touches) ++i;
        EXPECT_EQ(gTrackGrid.build.cells[4].ppSegments[k], list[size_t(i++)]) << "segment order";
    }
    // walls and list end with this test, so the grid is given an empty set in their place.
    SetGridSegments(nullptr, 0);
}

TEST_F(Grid, MovingNodesFindTheirNearCellsAndCells) {
    Cells(3, 3);
    BuildVisibilityGrid();
    // Created after the build, so the node is in no cell until its first update files it.
    SceneNode* node = CreateNode(root);
    auto at = [&](float x, float z) {
        // UpdateNodeCell works from the world position, which is written directly here without a
        // pass over the scene tree.
        node->WorldMatrix[12] = x, node->WorldMatrix[14] = z;
        UpdateNodeCell(node);
    };
    at(64, 64);
    EXPECT_EQ(node->nCell, 4);
    // Cell 4 spans 32 to 96. A node 4.4 units from an edge is near the neighbour across it, one at
    // 4.6 is not. Near a corner the slots hold the neighbour in x, the one in z, then the
    // diagonal: (36.4, 91.6) gives 3, 1, 0. Near one edge only, its neighbour takes slot 0,
    // whichever axis it is on.
    struct Case {
        float x, z;
        int16_t near[3];
    } cases[] = {
        {64, 64, {-1, -1, -1}},
        {32 + 4.4f, 96 - 4.4f, {3, 1, 0}},
        {96 - 4.4f, 96 - 4.4f, {5, 1, 2}},
        {32 + 4.4f, 32 + 4.4f, {3, 7, 6}},
        {64, 32 + 4.6f, {-1, -1, -1}},
        {64, 32 + 4.4f, {7, -1, -1}},
        {96 - 4.4f, 64, {5, -1, -1}},
    };
    for (const Case& c : cases) {
        at(c.x, c.z);
        EXPECT_EQ(node->nCell, 4);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(node->anNearCell[k], c.near[k]) << c.x << ", " << c.z << " #" << k;
    }
    at(130, 64);
    EXPECT_EQ(node->nCell, 5);
    // Moving must unlink the node from its old cell as well as add it to the new one, or it would
    // be in two lists through one link.
    EXPECT_EQ(gTrackGrid.build.cells[4].pNodeList, nullptr);
    EXPECT_EQ(gTrackGrid.build.cells[5].pNodeList, node);
    at(500, 64);
    EXPECT_EQ(node->nCell, -1);
    EXPECT_EQ(gTrackGrid.build.cells[5].pNodeList, nullptr);
    // Coming back from outside, there is no old list to leave; the node is simply filed in cell 6.
    at(0, 0);
    EXPECT_EQ(node->nCell, 6);
    EXPECT_EQ(gTrackGrid.build.cells[6].pNodeList, node);
}

} // namespace

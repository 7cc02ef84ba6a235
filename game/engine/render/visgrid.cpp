/*
 * Divides the track into a grid of cells, files static meshes, scene nodes and barrier segments in
 * them, and works out which cells the camera sees. Cells are added first, row by row;
 * BuildVisibilityGrid then measures their layout and fills their lists, and UpdateNodeCell keeps
 * moving nodes filed afterwards. FindVisibleCells spirals out from the camera's cell and records
 * hits both as an ordered list and as a bit set, which IsCellVisible reads. The list restarts on
 * each walk but the bits do not, so ClearVisibleCells has to run before a new walk.
 */
#include "game/engine/render/visgrid.h"

#include <cmath>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/heap.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scenenode.h"
#include "platform/bytes.h"

namespace {

// The module's record; what others read is its shared part, in the header.
struct GridModule {
    TrackGrid shared{};
};
GridModule sGrid;

} // namespace
constinit const TrackGrid& gTrackGrid = sGrid.shared;

namespace {

// Cell 37 is bit 5 of word 1. There is no range check, so callers have to make one first.
int32_t IsMarked(int32_t cell) {
    return (sGrid.shared.build.aVisibleBits[cell >> 5] >> (cell & 31)) & 1;
}

int32_t Fixed(float f) {
    return static_cast<int32_t>(std::lround(double(f) * 65536.0));
}

// 16.16 value / 64, toward zero, over a difference that may not fit 32 bits.
int32_t GridSteps(int64_t v) {
    // The result is again 16.16 but counted in cells: 128.0 is 8388608, and divided by 64 it gives
    // 131072, or 2.0 cells.
    return static_cast<int32_t>(v / kCellSize);
}

int64_t Square(int32_t v) {
    // Widened before multiplying, as even 2.0 squared needs 35 bits: 131072 * 131072 >> 16 is
    // 262144, or 4.0.
    return (int64_t{v} * v) >> 16;
}

// The four ends lie inside the wall record, so the reads past them are refused, not made.
void SegmentEnds(const BarrierSegment* segment, int32_t* ends) {
    // Fills ends as x, z of the first end and then x, z of the second; heights are skipped because
    // the grid is flat.
    const ByteReader wall(segment, kWallRecordSize);
    wall.I32At(0, ends[0]), wall.I32At(8, ends[1]), wall.I32At(12, ends[2]), wall.I32At(20, ends[3]);
}

void WorldPosition(const SceneNode* node, int32_t* p) {
    p[0] = Fixed(node->WorldMatrix[12]), p[1] = Fixed(node->WorldMatrix[13]),
    p[2] = Fixed(node->WorldMatrix[14]);
}

// The node goes to the tail and must not be in a list already: clearing pCellNext on a linked node
// would cut off those behind it.
void AppendNode(int32_t cell, SceneNode* node) {
    node->pCellNext = nullptr;
    SceneNode** at = &sGrid.shared.build.cells[cell].pNodeList;
    while (*at) at = &(*at)->pCellNext;
    *at = node;
}

// Checks nothing: the caller makes sure the cell is in range, not yet listed, and that the list
// has room.
void AppendVisible(int32_t cell) {
    sGrid.shared.grid.anVisible[sGrid.shared.build.nVisible++] = static_cast<int16_t>(cell);
    sGrid.shared.build.aVisibleBits[cell >> 5] |= 1u << (cell & 31);
}

// Corners run minX minZ, maxX minZ, maxX maxZ, minX maxZ, and both quads must use that order.
// Heights are left alone. Since bounds only grow, repeating it with the same mesh changes nothing.
void GrowCorners(float (*c)[3], const float (*s)[3]) {
    const float minX = std::fmin(c[0][0], s[0][0]), maxX = std::fmax(c[1][0], s[1][0]);
    const float minZ = std::fmin(c[0][2], s[0][2]), maxZ = std::fmax(c[2][2], s[2][2]);
    c[0][0] = c[3][0] = minX;
    c[1][0] = c[2][0] = maxX;
    c[0][2] = c[1][2] = minZ;
    c[2][2] = c[3][2] = maxZ;
}

} // namespace

void CellCoords(const int32_t* position, int32_t* column, int32_t* row) {
    // nMinX and nMaxZ are centres of outer cells, so half a spacing is added to measure from the
    // cell's edge. With minX 0 and half spacing 32, x = 40 gives 72 / 64 = 1.125, column 1. Rows
    // count down from the largest z. The shift rounds down, so positions just outside give -1 and
    // not 0.
    const int64_t h = sGrid.shared.grid.nHalfSpacing;
    *column = GridSteps(h + position[0] - sGrid.shared.grid.nMinX) >> 16;
    *row = GridSteps(h - position[2] + sGrid.shared.grid.nMaxZ) >> 16;
}

// Keeps the pointer rather than the array's contents. The array must last until the grid is built,
// and the segments for as long as cells list them.
void SetGridSegments(BarrierSegment** segments, int32_t count) {
    sGrid.shared.segments = GridSegmentSource{segments, count};
}

int32_t CellIndexAt(const int32_t* position) {
    int32_t column, row;
    CellCoords(position, &column, &row);
    if (column < 0 || column >= sGrid.shared.grid.nColumns || row < 0 || row >= sGrid.shared.grid.nRows)
        return -1;
    const int32_t cell = column + row * sGrid.shared.grid.nColumns;
    // Guards a layout with more places than cells, where the product can pass the last cell.
    return cell < sGrid.shared.cellCount ? cell : -1;
}

int32_t IsCellVisible(int32_t cell) {
    // An empty list means no walk has found anything yet, so everything counts as visible rather
    // than nothing.
    if (sGrid.shared.build.bCullingOff || sGrid.shared.build.nVisible == 0) return 1;
    if (cell < 0 || cell >= kTrackCells) return 0;
    return IsMarked(cell);
}

void MarkCellVisible(int32_t cell) {
    if (cell < 0 || cell >= sGrid.shared.cellCount || cell >= kTrackCells) return;
    // Duplicates are looked for in the list and not in the bits, because the two are cleared at
    // different times.
    for (int32_t i = 0; i < sGrid.shared.build.nVisible; ++i)
        if (sGrid.shared.grid.anVisible[i] == cell) return;
    if (sGrid.shared.build.nVisible >= kTrackCells) return;
    AppendVisible(cell);
}

// Leaves the list and its count as they are; only the answers of IsCellVisible change.
void ClearVisibleCells() {
    std::memset(sGrid.shared.build.aVisibleBits, 0, sizeof sGrid.shared.build.aVisibleBits);
}

void SetGridCullingOff(int16_t value) {
    if (value == 0 || value == 1) sGrid.shared.build.bCullingOff = value;
}

// Clears cells, bits and flags, bResetPushed among them, so the next build registers this cleanup
// again. Layout, cell count and segment source are kept.
int32_t ResetGrid() {
    sGrid.shared.build = {};
    return 1;
}

// Stops UpdateNodeCell from refiling nodes until the next build; the lists themselves stay.
void MarkGridUnbuilt() {
    sGrid.shared.build.bBuilt = 0;
}

int32_t ReleaseSegmentArray() {
    // Cleared even when there is no array, so that the next FileSegments registers the cleanup
    // anew.
    sGrid.shared.grid.bReleasePushed = 0;
    if (!sGrid.shared.grid.ppSegmentArray) return 0;
    FreeMemory(sGrid.shared.grid.ppSegmentArray);
    sGrid.shared.grid.ppSegmentArray = nullptr;
    return 1;
}

// The box is minX, maxX, minZ, maxZ. Bits are 1 and 2 for x below and above, 4 and 8 for z; a
// point on an edge counts as inside. Left of the box and past maxZ gives 1 | 8 = 9.
int32_t Outcode(int32_t x, int32_t z, const int32_t* box) {
    int32_t code = x < box[0] ? 1 : x > box[1] ? 2 : 0;
    if (z < box[2])
        code |= 4;
    else if (z > box[3])
        code |= 8;
    return code;
}

int32_t SegmentTouchesCell(const BarrierSegment* segment, int32_t cell) {
    if (!segment || cell < 0 || cell >= sGrid.shared.cellCount) return 0;
    // The box reaches kSegmentReach beyond the cell, so a barrier near a border is listed by the
    // cells on both sides.
    const int64_t reach = int64_t{sGrid.shared.grid.nHalfSpacing} + kSegmentReach;
    const TrackCell& c = sGrid.shared.build.cells[cell];
    auto clampI32 = [](int64_t v) {
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    const int32_t box[4] = {clampI32(c.nX - reach), clampI32(c.nX + reach), clampI32(c.nZ - reach),
                            clampI32(c.nZ + reach)};
    int32_t e[4];
    SegmentEnds(segment, e);
    const int32_t c0 = Outcode(e[0], e[1], box), c1 = Outcode(e[2], e[3], box);
    if (c0 == 0 || c1 == 0) return 1;
    // A shared bit means both ends lie beyond the same edge, so the segment cannot enter the box.
    if (c0 == c1 || (c0 & c1)) return 0;
    // One clip against the edge c0 lies beyond, the crossing's other coordinate in 16.16.
    const int64_t dx = int64_t{e[2]} - e[0], dz = int64_t{e[3]} - e[1];
    auto along = [](int64_t start, int64_t extent, int64_t to, int64_t otherStart, int64_t otherExtent) {
        const int64_t t = extent ? ((to - start) * 65536) / extent : 0;
        return otherStart + ((otherExtent * t) >> 16);
    };
    // For a box of -50 to 50 and a segment from (0, 100) to (80, -100), c0 is 8 and c1 is 6. t
    // comes to (50 - 100) / -200 = 0.25, or 16384, so x at the edge is 20 and the segment touches.
    if (c0 & 8) {
        const int64_t x = along(e[1], dz, box[3], e[0], dx);
        return x >= box[0] && x <= box[1];
    }
    if (c0 & 4) {
        const int64_t x = along(e[1], dz, box[2], e[0], dx);
        return x >= box[0] && x <= box[1];
    }
    const int64_t z = along(e[0], dx, c0 & 2 ? box[1] : box[0], e[1], dz);
    return z >= box[2] && z <= box[3];
}

namespace {

// The cells' spacing, the grid's corner and its columns and rows, from the track's cells in order.
void MeasureGrid(int32_t count) {
    // Starts at the largest whole 16.16 number, which stays when no two neighbouring cells share a
    // row.
    uint32_t spacing = 32767u << 16;
    for (int32_t i = 0; i + 1 < count; ++i) {
        // Only neighbours in the same row say anything about the column spacing; the step to a new
        // row is skipped.
        if (sGrid.shared.build.cells[i].nZ != sGrid.shared.build.cells[i + 1].nZ) continue;
        const int64_t gap = int64_t{sGrid.shared.build.cells[i + 1].nX} - sGrid.shared.build.cells[i].nX;
        const uint32_t g = static_cast<uint32_t>(gap < 0 ? -gap : gap);
        if (g < spacing) spacing = g;
    }
    sGrid.shared.grid.nSpacing = static_cast<int32_t>(spacing);
    sGrid.shared.grid.nHalfSpacing = sGrid.shared.grid.nSpacing / 2;
    sGrid.shared.grid.nMinX = count ? sGrid.shared.build.cells[0].nX : 0;
    sGrid.shared.grid.nMaxZ = count ? sGrid.shared.build.cells[0].nZ : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (sGrid.shared.build.cells[i].nX < sGrid.shared.grid.nMinX)
            sGrid.shared.grid.nMinX = sGrid.shared.build.cells[i].nX;
        if (sGrid.shared.build.cells[i].nZ > sGrid.shared.grid.nMaxZ)
            sGrid.shared.grid.nMaxZ = sGrid.shared.build.cells[i].nZ;
    }
    int32_t columns = 1;
    // The first run of equal z gives the width, so cells must be added row by row with equally
    // long rows: 20 cells whose first 5 share z make 5 columns and 4 rows. Starting at 1 keeps the
    // division below valid for an empty track.
    while (columns < count && sGrid.shared.build.cells[columns].nZ == sGrid.shared.build.cells[0].nZ)
        ++columns;
    sGrid.shared.grid.nColumns = columns;
    sGrid.shared.grid.nRows = count / columns;
}

// Every static mesh and every top-level scene node but the camera filed in the cell it stands in.
void FileStaticsAndNodes(int32_t count) {
    // A second build files everything afresh rather than linking entries twice.
    for (int32_t i = 0; i < count; ++i)
        sGrid.shared.build.cells[i].pStaticList = nullptr, sGrid.shared.build.cells[i].pNodeList = nullptr;
    // Slots below trackMeshEnd are passed over, so SetTrackMeshRange has to be called before the
    // build.
    for (int32_t s = sGrid.shared.trackMeshEnd; s < kStaticMeshSlots; ++s) {
        StaticMesh* m = s >= 0 ? gMeshPools.statics.apEntry[s] : nullptr;
        if (!m) continue;
        m->pCellNext = nullptr;
        const int32_t p[3] = {m->nX, m->nY, m->nZ};
        const int32_t cell = CellIndexAt(p);
        if (cell < 0) continue;
        // Statics are put at the head, so a cell lists them in reverse slot order; nodes are
        // appended at the tail instead.
        m->pCellNext = sGrid.shared.build.cells[cell].pStaticList;
        sGrid.shared.build.cells[cell].pStaticList = m;
    }
    SceneNode* root = GetSceneRoot();
    for (SceneNode* n = root ? root->pChild : nullptr; n; n = n->pNext) {
        if (n->nId == kCameraNodeId) continue;
        // Placed by the local matrix here, while AddNodeToCell and UpdateNodeCell use the world
        // matrix.
        const int32_t p[3] = {Fixed(n->LocalMatrix[12]), Fixed(n->LocalMatrix[13]),
                              Fixed(n->LocalMatrix[14])};
        const int32_t cell = CellIndexAt(p);
        n->nCell = static_cast<int16_t>(cell);
        n->pCellNext = nullptr;
        if (cell >= 0) AppendNode(cell, n);
    }
}

// Each cell's list of the barrier segments that touch it, in one array for the grid.
void FileSegments(int32_t count) {
    if (sGrid.shared.segments.ppSegment && sGrid.shared.segments.nCount > 0) {
        // Two passes over the same test: the first counts the pairs to size the array, the second
        // fills it. Both must give the same answers, or the second would write past the end.
        uint32_t pairs = 0;
        for (int32_t c = 0; c < count; ++c)
            for (int32_t s = 0; s < sGrid.shared.segments.nCount; ++s)
                pairs += SegmentTouchesCell(sGrid.shared.segments.ppSegment[s], c);
        // The old array goes only once the new one is had: cells never point into freed memory.
        BarrierSegment** array =
            static_cast<BarrierSegment**>(AllocMemory(sizeof(BarrierSegment*) * (pairs ? pairs : 1)));
        if (array) {
            if (sGrid.shared.grid.ppSegmentArray) FreeMemory(sGrid.shared.grid.ppSegmentArray);
            sGrid.shared.grid.ppSegmentArray = array;
            // The array may be replaced by many builds, but its cleanup is registered once until
            // ReleaseSegmentArray clears the flag.
            if (!sGrid.shared.grid.bReleasePushed) {
                PushCleanup(ReleaseSegmentArray);
                sGrid.shared.grid.bReleasePushed = 1;
            }
            uint32_t at = 0;
            for (int32_t c = 0; c < count; ++c) {
                TrackCell& cell = sGrid.shared.build.cells[c];
                cell.nSegments = 0;
                // Each cell owns a run of the array: if cell 0 takes 2 entries, cell 1 starts at
                // index 2. An empty cell's pointer may sit at the array's end, so nSegments has to
                // be read first.
                cell.ppSegments = array + at;
                for (int32_t s = 0; s < sGrid.shared.segments.nCount; ++s)
                    if (SegmentTouchesCell(sGrid.shared.segments.ppSegment[s], c)) {
                        array[at++] = sGrid.shared.segments.ppSegment[s];
                        ++cell.nSegments;
                    }
            }
        }
    }
}

// A cell's bounds grow to hold the static meshes filed in it.
void GrowCellCorners(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        TrackCell& cell = sGrid.shared.build.cells[i];
        // FindVisibleCells tests these corners, so a static overhanging its cell keeps the cell
        // visible while only the overhang is in view.
        if (!cell.pMesh) continue;
        for (StaticMesh* m = cell.pStaticList; m; m = m->pCellNext)
            if (m->pMesh) GrowCorners(cell.pMesh->Static.Corners, m->pMesh->Static.Corners);
    }
}

} // namespace

void BuildVisibilityGrid() {
    if (!sGrid.shared.build.bResetPushed) {
        PushCleanup(ResetGrid);
        sGrid.shared.build.bResetPushed = 1;
    }
    sGrid.shared.build.bBuilt = 1;
    const int32_t count = sGrid.shared.cellCount;
    // Measuring comes first because filing nodes and segments relies on the layout. Growing the
    // corners comes last because it walks the static lists filed before it.
    MeasureGrid(count);
    FileStaticsAndNodes(count);
    FileSegments(count);
    GrowCellCorners(count);
}

// Tests only the left and right sides of the view, with every corner taken at height 0. A quad
// counts as seen when a corner lies between the sides or when one edge spans them both.
int32_t IsQuadInView(const float (*corners)[3]) {
    float m[16];
    MultiplyMatrixFloat(m, gViewMatrix, gProjectionMatrix);
    int32_t prevL = 0, prevR = 0;
    float firstQ = 0, firstW = 0;
    auto crosses = [](int32_t l, int32_t r, float q, float w) {
        // True when the edge between two neighbouring corners changes sides at both q = -w and q =
        // w. From q -3 to q 3 with w 1 it passes -1 and 1, so it spans the view though neither
        // corner is inside.
        return ((l == 1 && q > -w) || (l == 2 && q < -w)) && ((r == 1 && q > w) || (r == 2 && q < w));
    };
    for (int i = 0; i < 4; ++i) {
        const float x = corners[i][0], z = corners[i][2];
        const float w = x * m[3] + z * m[11] + m[15];
        const float q = x * m[0] + z * m[8] + m[12];
        if (w > 0 && -w < q && q < w) return 1;
        const int32_t l = q < -w ? 1 : 2, r = q < w ? 1 : 2;
        if (i > 0 && crosses(prevL, prevR, q, w)) return 1;
        if (i == 0) firstQ = q, firstW = w;
        prevL = l, prevR = r;
    }
    // Closes the loop with the edge from the last corner back to the first.
    return crosses(prevL, prevR, firstQ, firstW);
}

void FindVisibleCells(SceneNode* camera, void*) {
    const int32_t count = sGrid.shared.cellCount < kTrackCells ? sGrid.shared.cellCount : kTrackCells;
    // Without culling every cell is listed at the finest level, whatever the camera.
    if (sGrid.shared.build.bCullingOff) {
        sGrid.shared.build.nVisible = 0;
        for (int32_t i = 0; i < count; ++i) {
            sGrid.shared.build.cells[i].byLod = 0;
            AppendVisible(i);
        }
        return;
    }
    sGrid.shared.build.nVisible = 0;
    // The list stays empty here, which IsCellVisible takes as everything visible.
    if (!camera) return;
    int32_t p[3];
    WorldPosition(camera, p);
    const int32_t gx = GridSteps(int64_t{p[0]} - sGrid.shared.grid.nMinX),
                  gz = GridSteps(int64_t{sGrid.shared.grid.nMaxZ} - p[2]);
    int32_t column, row;
    CellCoords(p, &column, &row);
    int32_t lod[4];
    GetLodDistances(lod);
    int64_t limit[4];
    // Limits are squared once so that cells can be compared without a square root.
    for (int k = 0; k < 4; ++k) limit[k] = Square(lod[k]);
    // The walk turns up, right, down, left with legs of 1, 1, 2, 2, 3, 3 and so on, so nearer
    // cells come first in the list.
    int32_t direction = 0, leg = 1, walked = 0, allowance = 9;
    // Generous until the first hit, as the camera may stand well away from any visible cell. After
    // each hit the count drops to allowance, which grows with the rings.
    int32_t misses = 2048;
    const int32_t h = sGrid.shared.grid.nHalfSpacing;
    // Steps outside the grid use up a turn of this loop but do not count as misses.
    for (int32_t n = 0; n < count; ++n) {
        if (sGrid.shared.build.nVisible >= kTrackCells || static_cast<int16_t>(misses) <= 0) break;
        if (column >= 0 && column < sGrid.shared.grid.nColumns && row >= 0 && row < sGrid.shared.grid.nRows &&
            column + row * sGrid.shared.grid.nColumns < count) {
            const int32_t index = column + row * sGrid.shared.grid.nColumns;
            TrackCell& cell = sGrid.shared.build.cells[index];
            float quad[4][3];
            // Mesh corners include the statics added by GrowCellCorners; a cell without a mesh is
            // tested as a plain square round its centre.
            if (cell.pMesh) {
                std::memcpy(quad, cell.pMesh->Static.Corners, sizeof quad);
                for (auto& c : quad) c[1] = 0;
            } else {
                const float x = cell.nX / 65536.0f, z = cell.nZ / 65536.0f, d = h / 65536.0f;
                const float q[4][3] = {
                    {x - d, 0, z - d}, {x + d, 0, z - d}, {x + d, 0, z + d}, {x - d, 0, z + d}};
                std::memcpy(quad, q, sizeof quad);
            }
            if (IsQuadInView(quad)) {
                const int32_t dx = GridSteps(int64_t{cell.nX} - sGrid.shared.grid.nMinX) - gx;
                const int32_t dz = GridSteps(int64_t{sGrid.shared.grid.nMaxZ} - cell.nZ) - gz;
                // Squared distance in cells: 3 across and 4 along give 25.0, so a first limit of
                // 6.0 cells, squared to 36.0, puts the cell at level 0.
                const int64_t d = Square(dx) + Square(dz);
                cell.byLod = d < limit[0] ? 0 : d < limit[1] ? 1 : d < limit[2] ? 2 : d < limit[3] ? 3 : 4;
                AppendVisible(index);
                misses = allowance;
            } else {
                --misses;
            }
        }
        switch (direction) {
        case 0:
            --row;
            break;
        case 1:
            ++column;
            break;
        case 2:
            ++row;
            break;
        default:
            --column;
            break;
        }
        if (++walked == leg) {
            walked = 0;
            const int32_t from = direction;
            direction = (direction + 1) & 3;
            // Leg length grows after every second turn, which is what widens the square spiral.
            // The allowance rises from 9 to 14, then 19, because longer legs pass more unseen
            // cells between hits.
            if (from == 1 || from == 3) {
                ++leg;
                allowance += 5;
            }
        }
    }
    // The cells of the camera and its parents are shown even when their quads failed the test.
    // MarkCellVisible drops duplicates and a cell of -1.
    for (SceneNode* n = camera; n; n = n->pParent) MarkCellVisible(n->nCell);
}

void RemoveNodeFromCell(SceneNode* node) {
    if (!node || node->nCell < 0) return;
    if (node->nCell < sGrid.shared.cellCount) {
        // Walks the links rather than the nodes, so the head needs no case of its own. A node not
        // found in the list still has its cell number cleared below.
        for (SceneNode** at = &sGrid.shared.build.cells[node->nCell].pNodeList; *at; at = &(*at)->pCellNext)
            if (*at == node) {
                *at = node->pCellNext;
                break;
            }
    }
    node->pCellNext = nullptr;
    node->nCell = -1;
}

// The world matrix must be current and the node in no list. Outside the grid it gets cell -1 and
// joins none.
void AddNodeToCell(SceneNode* node) {
    if (!node) return;
    int32_t p[3];
    WorldPosition(node, p);
    const int32_t cell = CellIndexAt(p);
    node->nCell = static_cast<int16_t>(cell);
    if (cell >= 0) AppendNode(cell, node);
}

void UpdateNodeCell(SceneNode* node) {
    // Before the grid has a shape every position lies outside it: cells set by hand stay.
    if (!node || !sGrid.shared.build.bBuilt) return;
    int32_t p[3];
    WorldPosition(node, p);
    const int32_t f = CellIndexAt(p);
    // A node in no cell is only filed; its near cells are worked out from the next call on.
    if (node->nCell < 0) {
        if (f >= 0) AddNodeToCell(node);
        return;
    }
    node->anNearCell[0] = node->anNearCell[1] = node->anNearCell[2] = -1;
    if (f < 0) {
        RemoveNodeFromCell(node);
        return;
    }
    const int64_t cx = sGrid.shared.build.cells[f].nX, cz = sGrid.shared.build.cells[f].nZ,
                  h = sGrid.shared.grid.nHalfSpacing;
    const int64_t x = p[0], z = p[2];
    const int32_t cols = sGrid.shared.grid.nColumns;
    // Left and right exclude each other, as do up and down, so at most three neighbours are noted:
    // one beside, one in the next row and the diagonal between them.
    const int32_t left = x - kNearBorder < cx - h, right = !left && x + kNearBorder > cx + h;
    int32_t k = 0;
    if (left)
        node->anNearCell[k++] = static_cast<int16_t>(f - 1);
    else if (right)
        node->anNearCell[k++] = static_cast<int16_t>(f + 1);
    const int32_t up = z + kNearBorder > cz + h, down = !up && z - kNearBorder < cz - h;
    if (up || down) {
        // Rows run towards smaller z, so up means the previous row. With 5 columns and cell 12
        // near its left and upper borders, the entries are 11, 7 and 6.
        const int32_t next = up ? f - cols : f + cols;
        node->anNearCell[k++] = static_cast<int16_t>(next);
        if (left)
            node->anNearCell[k++] = static_cast<int16_t>(next - 1);
        else if (right)
            node->anNearCell[k++] = static_cast<int16_t>(next + 1);
    }
    // Refiled only on a change of cell, so a node that stays put keeps its place in the list.
    // Removal comes first, while nCell still names the old list.
    if (f != node->nCell && f < sGrid.shared.cellCount) {
        RemoveNodeFromCell(node);
        AddNodeToCell(node);
    }
}

// Only the count goes to zero; AddTrackCell wipes each cell as it is taken again.
void ClearTrackCells() {
    sGrid.shared.cellCount = 0;
}

// Cells must come in row order, since MeasureGrid reads the columns from it. The answer points
// into the grid's own storage and is null when the grid is full.
TrackCell* AddTrackCell(int32_t x, int32_t z) {
    if (sGrid.shared.cellCount < 0 || sGrid.shared.cellCount >= kTrackCells) return nullptr;
    TrackCell* cell = &sGrid.shared.build.cells[sGrid.shared.cellCount++];
    *cell = TrackCell{};
    cell->nX = x;
    cell->nZ = z;
    return cell;
}

// Gives the layout directly without a build; a later BuildVisibilityGrid measures the cells and
// overwrites these values.
void SetGridLayout(int32_t columns, int32_t rows, int32_t halfSpacing, int32_t minX, int32_t maxZ) {
    VisibilityGrid& g = sGrid.shared.grid;
    g.nColumns = columns;
    g.nRows = rows;
    g.nHalfSpacing = halfSpacing;
    g.nMinX = minX;
    g.nMaxZ = maxZ;
}

void SetTrackMeshRange(int32_t first, int32_t end) {
    sGrid.shared.firstTrackMesh = first;
    sGrid.shared.trackMeshEnd = end;
}

// Files a node by cell number whatever its position, at the head of the list. It does not unlink
// the node from another cell, so RemoveNodeFromCell must come first if it is filed already.
int32_t FileNodeInCell(SceneNode* node, int32_t cell) {
    if (!node || cell < 0 || cell >= sGrid.shared.cellCount || cell >= kTrackCells) return 0;
    node->nCell = static_cast<int16_t>(cell);
    node->pCellNext = sGrid.shared.build.cells[cell].pNodeList;
    sGrid.shared.build.cells[cell].pNodeList = node;
    return 1;
}

// The visibility grid: the track cut into 64-unit square cells, each listing the meshes and nodes
// standing in it and the barrier segments touching it, and the cells the current view can see with
// their levels of detail. Cells come from the track model, row by row from the largest z down, x
// growing along a row.
#pragma once
#include <cstddef>
#include <cstdint>

struct MeshRecord;
struct StaticMesh;
struct SceneNode;
struct BarrierSegment;

constexpr int32_t kTrackCells = 2048;
constexpr int32_t kCellSize = 64;          // world units a cell is wide, for position arithmetic
constexpr int32_t kSegmentReach = 0x28000; // 2.5 beyond a cell's half width
constexpr int32_t kNearBorder = 0x48000;   // 4.5 from a border makes the neighbour near

struct TrackCell {
    int32_t nX, nZ;          // 16.16 centre
    MeshRecord* pMesh;       // the cell's static track mesh, or null
    StaticMesh* pStaticList; // scenery standing in the cell, through StaticMesh::pCellNext
    SceneNode* pNodeList;    // nodes standing in the cell, through SceneNode::pCellNext
    uint8_t byLod;           // 0-4 for the view being drawn
    int16_t nSegments;
    BarrierSegment** ppSegments;
};

// The track model's conversion fills the cells: it clears them, adds one per track node in order
// (null once the table is full) and gives the pool counts of its meshes.
void ClearTrackCells();
TrackCell* AddTrackCell(int32_t x, int32_t z);
void SetTrackMeshRange(int32_t first, int32_t end);
// The layout the build measures, given by hand for cells filed by hand (a car's wall tests stand one).
void SetGridLayout(int32_t columns, int32_t rows, int32_t halfSpacing, int32_t minX, int32_t maxZ);
// Files the node first in the cell's node list; 0 (nothing changes) for a cell outside the table.
int32_t FileNodeInCell(SceneNode* node, int32_t cell);

// The grid's shape as the last build measured it and the cells the last view found; a reset keeps them.
struct VisibilityGrid {
    int32_t nColumns, nRows;
    int32_t nSpacing, nHalfSpacing; // 16.16
    int32_t nMinX, nMaxZ;           // 16.16
    BarrierSegment** ppSegmentArray;
    int32_t bReleasePushed; // the array's release is on the clean-up stack; it clears this when it runs
    int16_t anVisible[kTrackCells];
};

// What the build files and the views mark, forgotten at once by ResetGrid.
struct GridBuild {
    TrackCell cells[kTrackCells]{};
    int32_t bBuilt = 0;
    int32_t nVisible = 0;
    uint32_t aVisibleBits[kTrackCells / 32]{};
    int32_t bCullingOff = 0;
    int32_t bResetPushed = 0; // the reset is on the clean-up stack; it clears this when it runs
};

// The track's barrier segments, set by the binding of the wall list before the grid is built. The
// grid reads only the ends of each 88-byte wall record: start x, z at 0 and 8, end x, z at 12 and 20.
constexpr size_t kWallRecordSize = 88;
struct GridSegmentSource {
    BarrierSegment** ppSegment;
    int32_t nCount;
};
// Hands the grid the segments to file at its next build; the list must outlive the grid.
void SetGridSegments(BarrierSegment** segments, int32_t count);

// The track's cells and their grid for the program's life: the track conversion fills the cells,
// the build files them, ResetGrid forgets the build.
struct TrackGrid {
    GridBuild build{};
    int32_t cellCount = 0;
    int32_t firstTrackMesh = 0; // StaticMesh pool counts when the track conversion started and ended
    int32_t trackMeshEnd = 0;
    VisibilityGrid grid{};
    GridSegmentSource segments{};
};
extern const TrackGrid& gTrackGrid;

void BuildVisibilityGrid();
int32_t ResetGrid();
// Views search for visible cells only once a track's grid is built: a new set-up forgets it.
void MarkGridUnbuilt();
int32_t ReleaseSegmentArray();
void CellCoords(const int32_t* position, int32_t* column, int32_t* row);
int32_t CellIndexAt(const int32_t* position); // -1 outside the grid
// 1 when culling is off, the cell is marked visible, or no cell is marked at all.
int32_t IsCellVisible(int32_t cell);
// 0 culling on, 1 off; other values change nothing.
void SetGridCullingOff(int16_t value);
void ClearVisibleCells();
// Ignores indices outside the cell count and cells already marked.
void MarkCellVisible(int32_t cell);
void FindVisibleCells(SceneNode* camera, void* view);
int32_t IsQuadInView(const float (*corners)[3]);
int32_t Outcode(int32_t x, int32_t z, const int32_t* box); // box: min x, max x, min z, max z
int32_t SegmentTouchesCell(const BarrierSegment* segment, int32_t cell);
void UpdateNodeCell(SceneNode* node);
void RemoveNodeFromCell(SceneNode* node);
void AddNodeToCell(SceneNode* node);

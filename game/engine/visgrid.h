// The visibility grid: the track cut into 64-unit square cells, each listing the meshes and nodes
// standing in it, and the cells the current view can see.
// Least form: the cell table and the visible-cell set the scene passes read; building the grid,
// the search for visible cells and the re-filing of moved nodes come with the grid itself.
#pragma once
#include <cstdint>

struct MeshRecord;
struct StaticMesh;
struct SceneNode;
struct BarrierSegment;

constexpr int32_t kTrackCells = 2048;

struct TrackCell {
    int32_t nX, nZ;          // 16.16 centre
    MeshRecord* pMesh;       // the cell's static track mesh, or null
    StaticMesh* pStaticList; // scenery standing in the cell, through StaticMesh::pCellNext
    SceneNode* pNodeList;    // nodes standing in the cell, through SceneNode::pCellNext
    uint8_t byLod;           // 0-4 for the view being drawn
    int16_t nSegments;
    BarrierSegment** ppSegments;
};

extern TrackCell gTrackCells[kTrackCells];
extern int32_t gTrackCellCount;

// 1 when culling is off, the cell is marked visible, or no cell is marked at all.
int32_t IsCellVisible(int32_t cell);
// Ignores indices outside the cell count and cells already marked.
void MarkCellVisible(int32_t cell);
void ClearVisibleCells();
// 0 culling on, 1 off; other values change nothing.
void SetGridCullingOff(int16_t value);
// Re-files a node whose world matrix changed. No node is filed before the grid is built, so there is
// nothing to move yet.
void UpdateNodeCell(SceneNode* node);
// Zeroes all 2048 cells; answers 1.
int32_t ResetGrid();

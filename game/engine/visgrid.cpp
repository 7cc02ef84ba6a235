/*
 * Keeps the track cell table and the set of cells marked visible. A mark goes into both a list,
 * which catches repeats, and a bit array, which IsCellVisible reads without a search.
 */
#include "game/engine/visgrid.h"

#include <cstring>

TrackCell gTrackCells[kTrackCells];
int32_t gTrackCellCount;

namespace {

struct VisibleCells {
    uint32_t bits[kTrackCells / 32];
    int16_t list[kTrackCells];
    int32_t count;
    int32_t cullingOff;
};
VisibleCells gVisible;

int32_t IsMarked(int32_t cell) {
    // Each word holds 32 cells: cell 70 is bit 6 of word 2.
    return (gVisible.bits[cell >> 5] >> (cell & 31)) & 1;
}

} // namespace

int32_t IsCellVisible(int32_t cell) {
    if (gVisible.cullingOff || gVisible.count == 0) return 1;
    if (cell < 0 || cell >= kTrackCells) return 0;
    return IsMarked(cell);
}

void MarkCellVisible(int32_t cell) {
    // Both limits count, since gTrackCellCount can be set from outside this module.
    if (cell < 0 || cell >= gTrackCellCount || cell >= kTrackCells) return;
    for (int32_t i = 0; i < gVisible.count; ++i)
        if (gVisible.list[i] == cell) return;
    if (gVisible.count >= kTrackCells) return;
    gVisible.list[gVisible.count++] = static_cast<int16_t>(cell);
    gVisible.bits[cell >> 5] |= 1u << (cell & 31);
}

void ClearVisibleCells() {
    std::memset(gVisible.bits, 0, sizeof gVisible.bits);
}

void SetGridCullingOff(int16_t value) {
    if (value == 0 || value == 1) gVisible.cullingOff = value;
}

void UpdateNodeCell(SceneNode*) {}

int32_t ResetGrid() {
    std::memset(gTrackCells, 0, sizeof gTrackCells);
    return 1;
}

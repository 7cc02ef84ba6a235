#include "game/engine/render/meshpools.h"

#include "game/engine/core/heap.h"

// Loose: each pool is a record of its own (Pool, in the header) that its tests walk slot by slot;
// each release frees its pool entry by entry.
Pool<MeshHeader, kMeshHeaderSlots> gMeshHeaders;
Pool<StaticMesh, kStaticMeshSlots> gStaticMeshes;
Pool<CameraRecord, kCameraSlots> gCameraRecords;

namespace {

template <typename T, int32_t N> int32_t FirstFreeSlot(const Pool<T, N>& pool) {
    for (int32_t i = 0; i < N; ++i)
        if (!pool.apEntry[i]) return i;
    return -1;
}

template <typename T, int32_t N> int32_t SlotOf(const Pool<T, N>& pool, const T* entry) {
    if (!entry) return -1;
    for (int32_t i = 0; i < N; ++i)
        if (pool.apEntry[i] == entry) return i;
    return -1;
}

template <typename T, int32_t N> T* AllocInto(Pool<T, N>& pool) {
    const int32_t slot = FirstFreeSlot(pool);
    if (slot < 0) return nullptr;
    T* entry = static_cast<T*>(AllocMemory(sizeof(T)));
    if (!entry) return nullptr;
    pool.apEntry[slot] = entry;
    ++pool.nCount;
    return entry;
}

} // namespace

MeshHeader* AllocMeshHeader() {
    return AllocInto(gMeshHeaders);
}

void FreeMeshHeader(MeshHeader* header) {
    const int32_t slot = SlotOf(gMeshHeaders, header);
    if (slot < 0) return;
    FreeMemory(header);
    gMeshHeaders.apEntry[slot] = nullptr;
    --gMeshHeaders.nCount;
}

StaticMesh* AllocStaticMesh() {
    const int32_t slot = FirstFreeSlot(gStaticMeshes);
    if (slot < 0) return nullptr;
    StaticMesh* entry = static_cast<StaticMesh*>(AllocMemory(sizeof(StaticMesh)));
    if (!entry) return nullptr;
    MeshRecord* mesh = static_cast<MeshRecord*>(AllocMemory(sizeof(MeshRecord)));
    if (!mesh) {
        FreeMemory(entry);
        return nullptr;
    }
    entry->pMesh = mesh;
    gStaticMeshes.apEntry[slot] = entry;
    ++gStaticMeshes.nCount;
    return entry;
}

void FreeStaticMesh(StaticMesh* entry) {
    const int32_t slot = SlotOf(gStaticMeshes, entry);
    if (slot < 0) return;
    if (MeshRecord* mesh = entry->pMesh) {
        FreeMemory(mesh->Static.pVerts);
        FreeMemory(mesh->Static.pIndices);
        FreeMemory(mesh);
    }
    FreeMemory(entry);
    gStaticMeshes.apEntry[slot] = nullptr;
    --gStaticMeshes.nCount;
}

CameraRecord* AllocCameraRecord() {
    return AllocInto(gCameraRecords);
}

void FreeCameraRecord(CameraRecord* record) {
    if (!record) return;
    int32_t found = 0;
    for (CameraRecord*& entry : gCameraRecords.apEntry) {
        if (entry != record) continue;
        entry = nullptr;
        found = 1;
    }
    if (!found) return;
    FreeMemory(record);
    --gCameraRecords.nCount;
}

void ReleaseCameraRecords() {
    for (int32_t i = 0; i < kCameraSlots && gCameraRecords.nCount > 0; ++i)
        FreeCameraRecord(gCameraRecords.apEntry[i]);
    gCameraRecords.nCount = 0;
}

void ReleaseMeshHeaders() {
    for (int32_t i = 0; i < kMeshHeaderSlots && gMeshHeaders.nCount > 0; ++i)
        FreeMeshHeader(gMeshHeaders.apEntry[i]);
    gMeshHeaders.nCount = 0;
}

void ReleaseStaticMeshes() {
    for (int32_t i = 0; i < kStaticMeshSlots; ++i) FreeStaticMesh(gStaticMeshes.apEntry[i]);
    gStaticMeshes.nCount = 0;
}

#include "game/engine/render/meshpools.h"

#include "game/engine/core/heap.h"

namespace {

MeshPools sPools;

} // namespace
constinit const MeshPools& gMeshPools = sPools;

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
    return AllocInto(sPools.headers);
}

void FreeMeshHeader(MeshHeader* header) {
    const int32_t slot = SlotOf(sPools.headers, header);
    if (slot < 0) return;
    FreeMemory(header);
    sPools.headers.apEntry[slot] = nullptr;
    --sPools.headers.nCount;
}

StaticMesh* AllocStaticMesh() {
    const int32_t slot = FirstFreeSlot(sPools.statics);
    if (slot < 0) return nullptr;
    StaticMesh* entry = static_cast<StaticMesh*>(AllocMemory(sizeof(StaticMesh)));
    if (!entry) return nullptr;
    MeshRecord* mesh = static_cast<MeshRecord*>(AllocMemory(sizeof(MeshRecord)));
    if (!mesh) {
        FreeMemory(entry);
        return nullptr;
    }
    entry->pMesh = mesh;
    sPools.statics.apEntry[slot] = entry;
    ++sPools.statics.nCount;
    return entry;
}

void FreeStaticMesh(StaticMesh* entry) {
    const int32_t slot = SlotOf(sPools.statics, entry);
    if (slot < 0) return;
    if (MeshRecord* mesh = entry->pMesh) {
        FreeMemory(mesh->Static.pVerts);
        FreeMemory(mesh->Static.pIndices);
        FreeMemory(mesh);
    }
    FreeMemory(entry);
    sPools.statics.apEntry[slot] = nullptr;
    --sPools.statics.nCount;
}

CameraRecord* AllocCameraRecord() {
    return AllocInto(sPools.cameras);
}

void FreeCameraRecord(CameraRecord* record) {
    if (!record) return;
    int32_t found = 0;
    for (CameraRecord*& entry : sPools.cameras.apEntry) {
        if (entry != record) continue;
        entry = nullptr;
        found = 1;
    }
    if (!found) return;
    FreeMemory(record);
    --sPools.cameras.nCount;
}

void ReleaseCameraRecords() {
    for (int32_t i = 0; i < kCameraSlots && sPools.cameras.nCount > 0; ++i)
        FreeCameraRecord(sPools.cameras.apEntry[i]);
    sPools.cameras.nCount = 0;
}

void ReleaseMeshHeaders() {
    for (int32_t i = 0; i < kMeshHeaderSlots && sPools.headers.nCount > 0; ++i)
        FreeMeshHeader(sPools.headers.apEntry[i]);
    sPools.headers.nCount = 0;
}

void ReleaseStaticMeshes() {
    for (int32_t i = 0; i < kStaticMeshSlots; ++i) FreeStaticMesh(sPools.statics.apEntry[i]);
    sPools.statics.nCount = 0;
}

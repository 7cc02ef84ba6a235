/*
 * Hands out heap records for mesh headers, static meshes and cameras, and takes them back, through
 * three fixed tables of pointers. An allocation claims the first null slot and counts it; a free
 * finds the slot again by comparing addresses, so a pointer the table does not hold is ignored
 * without being read. The release functions empty a table through the matching free function.
 */
#include "game/engine/render/meshpools.h"

#include "game/engine/core/heap.h"

namespace {

// The module's record; what others read is its shared part, in the header.
struct PoolsModule {
    MeshPools shared{};
};
PoolsModule sPools;

} // namespace
constinit const MeshPools& gMeshPools = sPools.shared;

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

// The slot is sought first, so a full table allocates nothing; slot and count change only after
// the allocation succeeds.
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
    return AllocInto(sPools.shared.headers);
}

// Only the header itself is freed; the mesh records its apMesh points at are left alone.
void FreeMeshHeader(MeshHeader* header) {
    const int32_t slot = SlotOf(sPools.shared.headers, header);
    if (slot < 0) return;
    FreeMemory(header);
    sPools.shared.headers.apEntry[slot] = nullptr;
    --sPools.shared.headers.nCount;
}

StaticMesh* AllocStaticMesh() {
    const int32_t slot = FirstFreeSlot(sPools.shared.statics);
    if (slot < 0) return nullptr;
    StaticMesh* entry = static_cast<StaticMesh*>(AllocMemory(sizeof(StaticMesh)));
    if (!entry) return nullptr;
    MeshRecord* mesh = static_cast<MeshRecord*>(AllocMemory(sizeof(MeshRecord)));
    // Both blocks are needed, so the entry goes back before it can reach the table without a mesh.
    if (!mesh) {
        FreeMemory(entry);
        return nullptr;
    }
    entry->pMesh = mesh;
    sPools.shared.statics.apEntry[slot] = entry;
    ++sPools.shared.statics.nCount;
    return entry;
}

void FreeStaticMesh(StaticMesh* entry) {
    const int32_t slot = SlotOf(sPools.shared.statics, entry);
    if (slot < 0) return;
    if (MeshRecord* mesh = entry->pMesh) {
        // These go before the mesh, which holds their pointers. Reading through Static relies on
        // the static layout: in the object layout the same union bytes hold other fields.
        FreeMemory(mesh->Static.pVerts);
        FreeMemory(mesh->Static.pIndices);
        FreeMemory(mesh);
    }
    FreeMemory(entry);
    sPools.shared.statics.apEntry[slot] = nullptr;
    --sPools.shared.statics.nCount;
}

CameraRecord* AllocCameraRecord() {
    return AllocInto(sPools.shared.cameras);
}

void FreeCameraRecord(CameraRecord* record) {
    if (!record) return;
    int32_t found = 0;
    for (CameraRecord*& entry : sPools.shared.cameras.apEntry) {
        // The scan goes on after a match: a record in slots 3 and 7 has both cleared, but is freed
        // and counted out once.
        if (entry != record) continue;
        entry = nullptr;
        found = 1;
    }
    if (!found) return;
    FreeMemory(record);
    --sPools.shared.cameras.nCount;
}

void ReleaseCameraRecords() {
    for (int32_t i = 0; i < kCameraSlots && sPools.shared.cameras.nCount > 0; ++i)
        FreeCameraRecord(sPools.shared.cameras.apEntry[i]);
    sPools.shared.cameras.nCount = 0;
}

void ReleaseMeshHeaders() {
    for (int32_t i = 0; i < kMeshHeaderSlots && sPools.shared.headers.nCount > 0; ++i)
        FreeMeshHeader(sPools.shared.headers.apEntry[i]);
    sPools.shared.headers.nCount = 0;
}

void ReleaseStaticMeshes() {
    for (int32_t i = 0; i < kStaticMeshSlots; ++i) FreeStaticMesh(sPools.shared.statics.apEntry[i]);
    sPools.shared.statics.nCount = 0;
}

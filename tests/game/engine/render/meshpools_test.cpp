// The mesh-header, static-mesh and camera pools: first free slot first, a full pool answers null,
// freeing gives the heap back and ignores what the pool does not hold.
#include "game/engine/render/meshpools.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/heap.h"

namespace {

// Every test starts with a fresh 4 MiB heap. Unwinding the cleanups afterwards keeps one test's
// entries out of the next.
struct PoolFixture : testing::Test {
    void SetUp() override { InitMemoryHeap(4 << 20); }
    void TearDown() override { UnwindAllCleanups(); }
};

// Describes one pool, so that a single check can serve all three. count and slots point into the
// live pool and therefore show its state after every call.
template <typename T> struct PoolCase {
    const char* name;
    T* (*alloc)();
    void (*free)(T*);
    const int32_t* count;
    T* const* slots;
    int32_t limit;
};

template <typename T> void CheckLimitAndReuse(const PoolCase<T>& c) {
    SCOPED_TRACE(c.name);
    std::vector<T*> held;
    while (T* entry = c.alloc()) held.push_back(entry);
    ASSERT_EQ(held.size(), size_t(c.limit));
    EXPECT_EQ(*c.count, c.limit);
    // Measured with the pool already full, so any change comes from the refused allocation alone.
    const uint32_t used = GetHeapBytesUsed();
    EXPECT_EQ(c.alloc(), nullptr);
    EXPECT_EQ(GetHeapBytesUsed(), used); // a full pool takes nothing from the heap

    // An entry from the middle shows that the gap itself is refilled. The pool was filled from
    // empty, first free slot first, so held[i] is in slot i.
    T* freed = held[c.limit / 2];
    c.free(freed);
    EXPECT_EQ(c.slots[c.limit / 2], nullptr);
    EXPECT_EQ(*c.count, c.limit - 1);
    c.free(freed); // no longer in the pool
    c.free(nullptr);
    EXPECT_EQ(*c.count, c.limit - 1);
    T* again = c.alloc();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(c.slots[c.limit / 2], again);
    // The freed entry is skipped because its pointer is stale: the heap may have given the same
    // address to the new entry, which is freed on its own below.
    for (T* entry : held)
        if (entry != freed) c.free(entry);
    c.free(again);
    EXPECT_EQ(*c.count, 0);
    // Back to an empty heap, so the next pool can be checked in the same test from the same
    // starting point.
    EXPECT_EQ(GetHeapBytesUsed(), 0u);
}

} // namespace

TEST_F(PoolFixture, EachPoolHasItsLimitAndReusesFreedSlots) {
    CheckLimitAndReuse(PoolCase<MeshHeader>{"headers", AllocMeshHeader, FreeMeshHeader,
                                            &gMeshPools.headers.nCount, gMeshPools.headers.apEntry,
                                            kMeshHeaderSlots});
    CheckLimitAndReuse(PoolCase<StaticMesh>{"static meshes", AllocStaticMesh, FreeStaticMesh,
                                            &gMeshPools.statics.nCount, gMeshPools.statics.apEntry,
                                            kStaticMeshSlots});
    CheckLimitAndReuse(PoolCase<CameraRecord>{"cameras", AllocCameraRecord, FreeCameraRecord,
                                              &gMeshPools.cameras.nCount, gMeshPools.cameras.apEntry,
                                              kCameraSlots});
}

TEST_F(PoolFixture, AStaticMeshOwnsItsMeshAndArrays) {
    StaticMesh* entry = AllocStaticMesh();
    ASSERT_NE(entry, nullptr);
    // The entry comes with its mesh already allocated, but with no vertices and no faces yet.
    ASSERT_NE(entry->pMesh, nullptr);
    EXPECT_EQ(entry->pMesh->Static.pVerts, nullptr);
    EXPECT_EQ(entry->pMesh->Static.nFaces, 0u);
    // The arrays come from the same heap and are handed over to the mesh. The test never frees
    // them itself, so 0 bytes used afterwards means that FreeStaticMesh released the arrays, the
    // mesh and the entry.
    entry->pMesh->Static.pVerts = static_cast<MeshVertex*>(AllocMemory(8 * sizeof(MeshVertex)));
    entry->pMesh->Static.pIndices = static_cast<uint16_t*>(AllocMemory(36 * sizeof(uint16_t)));
    FreeStaticMesh(entry);
    EXPECT_EQ(GetHeapBytesUsed(), 0u);
    EXPECT_EQ(gMeshPools.statics.nCount, 0);
}

TEST_F(PoolFixture, AStaticMeshNeedsRoomForBoth) {
    // A heap with room for the entry but not its mesh: nothing is kept.
    UnwindAllCleanups();
    // The entry is allocated first and fits; only about half a mesh record is left, so the second
    // allocation fails. The entry must then go back to the heap and its slot stay empty, or the
    // pool would hold a static mesh without a mesh.
    InitMemoryHeap(sizeof(StaticMesh) + 12 + sizeof(MeshRecord) / 2);
    EXPECT_EQ(AllocStaticMesh(), nullptr);
    EXPECT_EQ(gMeshPools.statics.nCount, 0);
    EXPECT_EQ(gMeshPools.statics.apEntry[0], nullptr);
    EXPECT_EQ(GetHeapBytesUsed(), 0u);
}

/*
 * Serves the global and process-heap calls from one allocator. GlobalAlloc and HeapAlloc go
 * through Allocate, which records the block with its kind, requested size and flags. The calls
 * that lock, measure or free a block look its pointer up in that table first, so an unknown
 * pointer is refused without being touched. The same Memory object holds the test settings that
 * make allocations fail or fix the amount GlobalMemoryStatus reports.
 */
#include "platform/win32/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/host/host.h"
#include "platform/win32/testing.h"

namespace {

// Blocks larger than a 32-bit program could ever have been given are refused.
constexpr SIZE_T kLargestBlock = 0x7FFFFFFF;
constexpr uint64_t kHeadlessMemory = 32ull << 20;
constexpr uint64_t kMemoryCeiling = 0x7FFFFFFFull;
constexpr SIZE_T kUserAddressSpace = 0x7FFE0000;

enum class Kind { Global, Heap };

struct Block {
    Kind kind;
    SIZE_T size;
    UINT flags;
    int locks;
};

struct Memory {
    std::unordered_map<void*, Block> blocks;
    int failSkip = 0;
    int failCount = 0;
    uint64_t configured = 0;
};

Memory& TheMemory() {
    static Memory* memory = new Memory; // outlives every static destructor that might still free
    return *memory;
}

int ProcessHeapTag;

// Test hook: after `failSkip` more allocations, `failCount` allocations fail (-1: all of them).
int ShouldFail() {
    Memory& m = TheMemory();
    if (m.failCount == 0) return 0;
    // With a skip of 2 and a count of 1, two allocations succeed, the third fails and the fourth
    // succeeds again.
    if (m.failSkip > 0) {
        m.failSkip--;
        return 0;
    }
    if (m.failCount > 0) m.failCount--;
    return 1;
}

void* Allocate(Kind kind, SIZE_T bytes, UINT flags, int zero) {
    if (bytes > kLargestBlock || ShouldFail()) return nullptr;
    // aligned_alloc wants a multiple of the alignment, so 20 bytes become 32, and 0 become 16 so
    // that an empty request still gets its own address. The table keeps the requested size, which
    // is what GlobalSize answers.
    SIZE_T rounded = (bytes + 15) & ~SIZE_T(15);
    if (rounded == 0) rounded = 16;
    void* p = std::aligned_alloc(16, rounded);
    if (!p) return nullptr;
    if (zero) std::memset(p, 0, rounded);
    TheMemory().blocks[p] = Block{kind, bytes, flags, 0};
    return p;
}

Block* Find(void* p, Kind kind) {
    auto& blocks = TheMemory().blocks;
    auto it = blocks.find(p);
    // The kind must match too, so HeapFree cannot release a block from GlobalAlloc, nor GlobalFree
    // one from HeapAlloc.
    if (it == blocks.end() || it->second.kind != kind) return nullptr;
    return &it->second;
}

uint64_t MeminfoValue(const char* key) {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[256];
    uint64_t value = 0;
    size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        // The colon must follow at once, so a longer key with the same start is passed over. The
        // figure is in kB: 1024 becomes 1048576 bytes.
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
            unsigned long long kb = 0;
            if (std::sscanf(line + n + 1, "%llu", &kb) == 1) value = uint64_t(kb) * 1024u;
            break;
        }
    }
    std::fclose(f);
    return value;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    return Allocate(Kind::Global, bytes, flags, (flags & GMEM_ZEROINIT) != 0);
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    if (!memory) return nullptr;
    // Null is the success answer; a handle that is no live global block comes back to the caller
    // as the sign of failure.
    if (!Find(memory, Kind::Global)) return memory;
    TheMemory().blocks.erase(memory);
    std::free(memory);
    return nullptr;
}

// Moveable blocks never move here, so a handle is its own address.
LPVOID GlobalLock(HGLOBAL memory) {
    Block* b = Find(memory, Kind::Global);
    if (!b) return nullptr;
    if (b->flags & GMEM_MOVEABLE) b->locks++;
    return memory;
}

BOOL GlobalUnlock(HGLOBAL memory) {
    Block* b = Find(memory, Kind::Global);
    if (!b || b->locks == 0) return FALSE;
    // TRUE means still locked: after two locks the first unlock answers TRUE and the second FALSE,
    // the same answer as for a block with no locks.
    return --b->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    Block* b = Find(memory, Kind::Global);
    return b ? b->size : 0;
}

HANDLE GetProcessHeap() {
    return &ProcessHeapTag;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (heap != &ProcessHeapTag) return nullptr;
    return Allocate(Kind::Heap, bytes, 0, (flags & HEAP_ZERO_MEMORY) != 0);
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID memory) {
    if (heap != &ProcessHeapTag) return FALSE;
    if (!memory) return TRUE;
    if (!Find(memory, Kind::Heap)) return FALSE;
    TheMemory().blocks.erase(memory);
    std::free(memory);
    return TRUE;
}

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
    if (!status) return;
    Memory& m = TheMemory();
    uint64_t total = m.configured;
    uint64_t available = total / 2;
    // An amount set by a test comes first, then the fixed figure for the Null backend, and
    // /proc/meminfo last.
    if (!total && HostActiveBackend() == HostBackend::Null) {
        total = kHeadlessMemory;
        available = total / 2;
    }
    if (!total) {
        total = MeminfoValue("MemTotal");
        available = MeminfoValue("MemAvailable");
        if (!total) total = kHeadlessMemory;
        if (!available || available > total) available = total / 2;
    }
    if (total > kMemoryCeiling) total = kMemoryCeiling;
    // The total is clamped first, so available can never exceed it: 16 GB with 10 GB free ends
    // with both at the ceiling and a load of 0.
    if (available > total) available = total;
    *status = MEMORYSTATUS{};
    status->dwLength = sizeof(MEMORYSTATUS);
    // The total cannot be 0 here, as the fallback above replaced it. With 64 MB set, 32 MB count
    // as available and the load is 50.
    status->dwMemoryLoad = static_cast<DWORD>(100 - available * 100 / total);
    status->dwTotalPhys = SIZE_T(total);
    status->dwAvailPhys = SIZE_T(available);
    status->dwTotalPageFile = SIZE_T(kMemoryCeiling);
    status->dwAvailPageFile = SIZE_T(kMemoryCeiling - total + available);
    status->dwTotalVirtual = kUserAddressSpace;
    status->dwAvailVirtual = kUserAddressSpace - SIZE_T(total - available) / 4;
}

void PlatformTestSetPhysicalMemory(uint64_t bytes) {
    TheMemory().configured = bytes;
}

void PlatformTestFailAllocations(int skip, int count) {
    Memory& m = TheMemory();
    m.failSkip = skip < 0 ? 0 : skip;
    m.failCount = count;
}

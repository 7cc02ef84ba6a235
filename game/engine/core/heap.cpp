#include "game/engine/core/heap.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "platform/win32.h"

// In AddressSanitizer builds the heap's free space, its headers and the slack past each block's
// requested size are poisoned, so a read or write past a block is caught as it would be past a
// block of the system's own allocator.
#if defined(__SANITIZE_ADDRESS__)
#define GAME_HEAP_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GAME_HEAP_POISON 1
#endif
#endif
#ifdef GAME_HEAP_POISON
#include <sanitizer/asan_interface.h>
#define HEAP_NO_ASAN __attribute__((no_sanitize_address))
#else
#define ASAN_POISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#define ASAN_UNPOISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#define HEAP_NO_ASAN
#endif

namespace {

// The global block, from the heap's initialisation to its release.
struct GameHeap {
    uint8_t* block = nullptr; // the global block as taken
    uint32_t blockBytes = 0;
    uint8_t* start = nullptr; // block + 4, so headers sit 4 past an 8-byte boundary
    uint32_t length = 0;      // bytes from start to the end of the block
    int32_t held = 0;
};
// The chain of blocks in it, empty again at each initialisation, reset and release.
struct HeapChain {
    uint32_t first = kHeapNoBlock; // offsets from start, kHeapNoBlock for none
    uint32_t lastAllocated = kHeapNoBlock;
    uint32_t bytesUsed = 0;
};
GameHeap sHeap;
HeapChain sChain;

constexpr uint32_t kHeaderBytes = sizeof(HeapBlockHeader);
// Offsets must stay below kHeapNoBlock.
constexpr uint32_t kLargestHeap = 0xFFFF0000;

// The text of the last usage report; it outlives the heap's release, so it is a record of its own.
struct HeapReport {
    char text[4096];
};
HeapReport sReport;

uint8_t* TakeGlobalBlock(uint32_t bytes) {
    return static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED, bytes));
}
void GiveBackGlobalBlock(uint8_t* block) {
    GlobalFree(block);
}

HeapBlockHeader* HeaderAt(uint32_t offset) {
    return reinterpret_cast<HeapBlockHeader*>(sHeap.start + offset);
}
uint8_t* PayloadOf(HeapBlockHeader* h) {
    return reinterpret_cast<uint8_t*>(h) + kHeaderBytes;
}

// Headers stay poisoned; only the heap reads and writes them, through these.
HEAP_NO_ASAN HeapBlockHeader LoadHeader(uint32_t offset) {
    const HeapBlockHeader* h = HeaderAt(offset);
    return HeapBlockHeader{h->size, h->previous, h->next};
}
HEAP_NO_ASAN void StoreHeader(uint32_t offset, const HeapBlockHeader& value) {
    HeapBlockHeader* h = HeaderAt(offset);
    h->size = value.size;
    h->previous = value.previous;
    h->next = value.next;
}
HEAP_NO_ASAN void StoreNext(uint32_t offset, uint32_t next) {
    HeaderAt(offset)->next = next;
}
HEAP_NO_ASAN void StorePrevious(uint32_t offset, uint32_t previous) {
    HeaderAt(offset)->previous = previous;
}

// n rounded up to 4 more than a multiple of 8; 0 when the size cannot be held.
uint64_t PayloadSize(uint32_t n) {
    uint64_t size = (uint64_t(n) + 3) & ~uint64_t(3);
    if (size % 8 == 0) size += 4;
    return size + kHeaderBytes > sHeap.length ? 0 : size;
}

void* PlaceBlock(uint32_t offset, uint32_t size, uint32_t requested, uint32_t previous, uint32_t next) {
    StoreHeader(offset, HeapBlockHeader{size, previous, next});
    if (previous == kHeapNoBlock)
        sChain.first = offset;
    else
        StoreNext(previous, offset);
    if (next != kHeapNoBlock) StorePrevious(next, offset);
    sChain.bytesUsed += size + kHeaderBytes;
    uint8_t* payload = PayloadOf(HeaderAt(offset));
    ASAN_UNPOISON_MEMORY_REGION(payload, size);
    std::memset(payload, 0, size);
    ASAN_POISON_MEMORY_REGION(payload + requested, size - requested);
    return payload;
}

// First fit over the gaps after each block from `from` upwards; null when none is large enough.
void* AllocFrom(uint32_t from, uint32_t n) {
    if (!sHeap.held) return nullptr;
    uint64_t size = PayloadSize(n);
    if (size == 0) return nullptr;
    uint64_t need = size + kHeaderBytes;
    if (sChain.first == kHeapNoBlock) return PlaceBlock(0, uint32_t(size), n, kHeapNoBlock, kHeapNoBlock);
    for (uint32_t at = from; at != kHeapNoBlock;) {
        const HeapBlockHeader b = LoadHeader(at);
        uint64_t end = uint64_t(at) + kHeaderBytes + b.size;
        uint64_t limit = b.next == kHeapNoBlock ? sHeap.length : b.next;
        if (limit - end >= need) {
            sChain.lastAllocated = uint32_t(end);
            return PlaceBlock(uint32_t(end), uint32_t(size), n, at, b.next);
        }
        at = b.next;
    }
    return nullptr;
}

// Appends the block list to the report from `used` on.
void AppendHeapBlocks(size_t used) {
    if (!sHeap.held) return;
    for (uint32_t at = sChain.first; at != kHeapNoBlock && used + 1 < sizeof sReport.text;
         at = LoadHeader(at).next) {
        int n = std::snprintf(sReport.text + used, sizeof sReport.text - used, "- %ld bytes;\n",
                              static_cast<long>(LoadHeader(at).size));
        if (n < 0) return;
        used += static_cast<size_t>(n);
    }
}

void FormatUsageAt(size_t used) {
    std::snprintf(sReport.text + used, sizeof sReport.text - used,
                  "*** %lu bytes of the heap have been used.\n",
                  static_cast<unsigned long>(sChain.bytesUsed));
}

} // namespace

void InitMemoryHeap(uint32_t bytes) {
    if (sHeap.held) ReleaseMemoryHeap();
    uint8_t* block = bytes >= kHeaderBytes + 8 && bytes <= kLargestHeap ? TakeGlobalBlock(bytes) : nullptr;
    if (!block)
        ReportFatal(
            "Cannot initialise heap. (Out of memory)\nEnsure that you have shut down all other programs");
    sHeap.block = block;
    sHeap.blockBytes = bytes;
    sHeap.start = block + 4;
    sHeap.length = bytes - 4;
    sChain = HeapChain{};
    ASAN_POISON_MEMORY_REGION(block, bytes);
    PushCleanup(ReleaseMemoryHeap, 0);
    sHeap.held = 1;
}

int32_t ReleaseMemoryHeap() {
    if (sHeap.held) {
        ASAN_UNPOISON_MEMORY_REGION(sHeap.block, sHeap.blockBytes);
        GiveBackGlobalBlock(sHeap.block);
    }
    sHeap = GameHeap{};
    sChain = HeapChain{};
    return 1;
}

void* AllocMemory(uint32_t bytes) {
    return AllocFrom(sChain.first, bytes);
}

void* AllocMemoryNextFit(uint32_t bytes) {
    void* p = AllocFrom(sChain.lastAllocated != kHeapNoBlock ? sChain.lastAllocated : sChain.first, bytes);
    if (!p) ReportFatal("An internal memory error has occured.");
    return p;
}

namespace {
// The offset of the block whose payload p is, or kHeapNoBlock.
uint32_t FindBlockOffset(const void* p) {
    if (!sHeap.held || !p) return kHeapNoBlock;
    for (uint32_t at = sChain.first; at != kHeapNoBlock; at = LoadHeader(at).next)
        if (PayloadOf(HeaderAt(at)) == p) return at;
    return kHeapNoBlock;
}
} // namespace

// The caller reads the header it asked for, so that one is opened to it until its block is freed.
HeapBlockHeader* FindHeapBlock(const void* p) {
    uint32_t at = FindBlockOffset(p);
    if (at == kHeapNoBlock) return nullptr;
    ASAN_UNPOISON_MEMORY_REGION(HeaderAt(at), kHeaderBytes);
    return HeaderAt(at);
}

int32_t FreeMemory(void* p) {
    uint32_t at = FindBlockOffset(p);
    if (at == kHeapNoBlock) return 0;
    const HeapBlockHeader b = LoadHeader(at);
    if (b.previous == kHeapNoBlock)
        sChain.first = b.next;
    else
        StoreNext(b.previous, b.next);
    if (b.next != kHeapNoBlock) StorePrevious(b.next, b.previous);
    sChain.bytesUsed -= b.size + kHeaderBytes;
    if (sChain.lastAllocated == at) sChain.lastAllocated = kHeapNoBlock;
    ASAN_POISON_MEMORY_REGION(HeaderAt(at), kHeaderBytes + b.size);
    return 1;
}

void ResetMemoryHeap() {
    if (sHeap.held) {
        ASAN_UNPOISON_MEMORY_REGION(sHeap.block, sHeap.blockBytes);
        std::memset(sHeap.block, 0, sHeap.blockBytes);
        ASAN_POISON_MEMORY_REGION(sHeap.block, sHeap.blockBytes);
    }
    sChain = HeapChain{};
}

void FormatHeapUsage() {
    FormatUsageAt(0);
}

void FormatHeapBlocks() {
    FormatUsageAt(0);
    AppendHeapBlocks(std::strlen(sReport.text));
}

// The alert keeps its place in front of the usage and block list that follow it.
void CheckHeapEmpty() {
    if (sChain.bytesUsed == 0) return;
    std::snprintf(sReport.text, sizeof sReport.text,
                  "The heap is not empty -  MEMORY LEAK ALERT !!!\nThere are %lu bytes in the heap\n",
                  static_cast<unsigned long>(sChain.bytesUsed));
    FormatUsageAt(std::strlen(sReport.text));
    AppendHeapBlocks(std::strlen(sReport.text));
}

const char* GetHeapReport() {
    return sReport.text;
}
uint32_t GetHeapBytesUsed() {
    return sChain.bytesUsed;
}
uint8_t* GetHeapStart() {
    return sHeap.held ? sHeap.start : nullptr;
}
uint8_t* GetHeapEnd() {
    return sHeap.held ? sHeap.start + sHeap.length : nullptr;
}

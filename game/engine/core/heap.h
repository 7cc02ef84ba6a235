// The game heap: one block of global memory taken at start, served first fit from an address-ordered
// block list. Payloads come back zero-filled; the whole heap is wiped at every race load.
//
// Block headers stay 12 bytes in a 64-bit build: their links are 32-bit offsets from the heap start.
// Headers sit 4 bytes past an 8-byte boundary and payload sizes are rounded up to 4 more than a
// multiple of 8, so every payload is 8-aligned for the pointers and doubles the game keeps in it.
#pragma once
#include <cstdint>

struct HeapBlockHeader {
    uint32_t size;     // payload bytes
    uint32_t previous; // offset of the block below, kHeapNoBlock for the first
    uint32_t next;     // offset of the block above, kHeapNoBlock for the last
};
static_assert(sizeof(HeapBlockHeader) == 12);

constexpr uint32_t kHeapNoBlock = 0xFFFFFFFF;

// Records holding pointers are larger in a 64-bit build; the heap sizes chosen by physical memory are
// multiplied by this.
constexpr uint32_t kHeapSizeScale = sizeof(void*) == 8 ? 2 : 1;

// Takes the global block (fatal when it cannot) and pushes ReleaseMemoryHeap.
void InitMemoryHeap(uint32_t bytes);
int32_t ReleaseMemoryHeap();
// A zero-filled payload, or null when no gap is large enough (no message).
void* AllocMemory(uint32_t bytes);
// As AllocMemory, but the walk starts at the last allocated block and failure is fatal.
void* AllocMemoryNextFit(uint32_t bytes);
// 1 when p was the payload of a block and the block was removed, 0 otherwise.
int32_t FreeMemory(void* p);
HeapBlockHeader* FindHeapBlock(const void* p);
// Zero-fills the whole heap; every block is gone.
void ResetMemoryHeap();

// Diagnostic reports into the heap's text buffer; nothing shows them.
void FormatHeapUsage();
void FormatHeapBlocks();
void CheckHeapEmpty();
const char* GetHeapReport();

uint32_t GetHeapBytesUsed();
// The first byte blocks are placed at, and one past the last; null when the heap is not held.
uint8_t* GetHeapStart();
uint8_t* GetHeapEnd();

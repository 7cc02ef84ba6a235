// The heap's rules in a 64-bit build: headers stay 12 bytes (links are 32-bit offsets from the heap
// start), payloads are 8-aligned, so payload sizes are rounded up to 4 more than a multiple of 8.
// A request of 1-4 bytes still takes 16 heap bytes; 0 takes 16 (not 12) and 5-8 take 24 (not 20).
#include "game/engine/core/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/engine/core/cleanup.h"

#if defined(__SANITIZE_ADDRESS__)
// Gates the read test further down, which can only pass when AddressSanitizer stops the process on
// a poisoned read.
#define HEAP_TEST_POISONED 1
#include <sanitizer/asan_interface.h>
#else
// Without the sanitizer both arguments are still evaluated and then discarded, so the call in
// ResetWipesEverything compiles unchanged.
#define ASAN_UNPOISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr uint32_t kSmallHeap = 4096;

// Gives each test a fresh heap. Unwinding the cleanups is what releases it, since InitMemoryHeap
// registers its release there.
struct HeapFixture : testing::Test {
    void SetUp() override { InitMemoryHeap(kSmallHeap); }
    void TearDown() override { UnwindAllCleanups(); }
    // Offset of a payload from the heap start. The first block's payload is at 12, just behind its
    // header.
    static long At(const void* p) { return static_cast<const uint8_t*>(p) - GetHeapStart(); }
};

} // namespace

// Heap bytes are the rounded payload plus the 12-byte header: 13 rounds to 20 and takes 32, while
// 100 is already 4 more than a multiple of 8 and takes 112.
TEST_F(HeapFixture, SizesTakeTheirRoundedHeapBytes) {
    struct Case {
        uint32_t request, heapBytes;
    };
    const Case kCases[] = {{1, 16}, {2, 16}, {3, 16},  {4, 16},  {0, 16},  {5, 24},
                           {8, 24}, {9, 24}, {12, 24}, {13, 32}, {21, 40}, {100, 112}};
    for (const Case& c : kCases) {
        // Empties the heap so that each request becomes the first block and the offset of 12 holds
        // for every case.
        ResetMemoryHeap();
        void* p = AllocMemory(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(At(p), 12) << c.request;
        EXPECT_EQ(GetHeapBytesUsed(), c.heapBytes) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << c.request;
        // The header's size field holds the rounded payload without the header itself.
        EXPECT_EQ(FindHeapBlock(p)->size + 12, c.heapBytes);
    }
}

TEST_F(HeapFixture, ZeroBytesGiveADistinctPointer) {
    void* a = AllocMemory(0);
    void* b = AllocMemory(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(At(b) - At(a), 16);
}

TEST_F(HeapFixture, FirstFitBetweenBlocks) {
    void* a = AllocMemory(20);
    void* b = AllocMemory(40);
    void* c = AllocMemory(20);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(At(a), 12);
    EXPECT_EQ(At(b), 12 + 20 + 12); // 20 bytes round to 20
    EXPECT_EQ(At(c), 44 + 44 + 12); // 40 bytes round to 44
    EXPECT_EQ(FreeMemory(b), 1);
    // Freeing B leaves 56 bytes, from 32 to 88, which is exactly a 12-byte header and 44 of
    // payload.
    void* fits = AllocMemory(44);
    EXPECT_EQ(At(fits), At(b)) << "a block that fits the gap whole goes between A and C";
    EXPECT_EQ(FreeMemory(fits), 1);
    // 52 needs 64 bytes with its header, so the 56-byte gap is passed over.
    void* larger = AllocMemory(52);
    EXPECT_EQ(At(larger), At(c) + 20 + 12) << "a larger one goes after C";
}

TEST_F(HeapFixture, TheLowestFreedBlockIsNotReused) {
    void* a = AllocMemory(4);
    void* b = AllocMemory(4);
    EXPECT_EQ(FreeMemory(a), 1);
    void* next = AllocMemory(4);
    EXPECT_EQ(At(next), At(b) + 16) << "the space before the first block is never examined";
    EXPECT_EQ(FreeMemory(b), 1);
    EXPECT_EQ(FreeMemory(next), 1);
    EXPECT_EQ(GetHeapBytesUsed(), 0u);
    EXPECT_EQ(At(AllocMemory(4)), 12) << "an empty list starts again at the heap start";
}

TEST_F(HeapFixture, FailuresAnswerNullAndChangeNothing) {
    AllocMemory(100);
    uint32_t used = GetHeapBytesUsed();
    // 4092 bytes from the heap start, 112 taken: the largest block left is 12 + 3964.
    const uint32_t kRequests[] = {3965, kSmallHeap, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFF4};
    for (uint32_t n : kRequests) {
        EXPECT_EQ(AllocMemory(n), nullptr) << n;
        EXPECT_EQ(GetHeapBytesUsed(), used) << n;
    }
    EXPECT_NE(AllocMemory(3964), nullptr);
    EXPECT_EQ(GetHeapBytesUsed(), 112u + 3976u);
}

TEST_F(HeapFixture, FreeIgnoresWhatItDidNotHandOut) {
    uint8_t* a = static_cast<uint8_t*>(AllocMemory(32));
    int foreign = 0;
    uint32_t used = GetHeapBytesUsed();
    EXPECT_EQ(FreeMemory(nullptr), 0);
    EXPECT_EQ(FreeMemory(&foreign), 0);
    EXPECT_EQ(FreeMemory(a + 4), 0) << "an interior pointer";
    EXPECT_EQ(GetHeapBytesUsed(), used);
    EXPECT_EQ(FreeMemory(a), 1);
    EXPECT_EQ(FreeMemory(a), 0) << "a double free";
    EXPECT_EQ(GetHeapBytesUsed(), 0u);
}

TEST_F(HeapFixture, PayloadsComeBackZeroFilled) {
    // Must stay allocated below the block under test, because space before the first block is not
    // reused.
    void* keep = AllocMemory(8);
    uint8_t* a = static_cast<uint8_t*>(AllocMemory(64));
    AllocMemory(8);
    std::memset(a, 0xAB, 64);
    FreeMemory(a);
    // 60 is already a rounded size and fits the 68-byte payload just freed, so the same address
    // comes back and the 0xAB bytes would show if they were not cleared.
    uint8_t* again = static_cast<uint8_t*>(AllocMemory(60));
    ASSERT_EQ(again, a);
    EXPECT_EQ(std::vector<uint8_t>(again, again + 60), std::vector<uint8_t>(60, 0));
    EXPECT_NE(keep, nullptr);
}

TEST_F(HeapFixture, ResetWipesEverything) {
    uint8_t* a = static_cast<uint8_t*>(AllocMemory(64));
    std::memset(a, 0xCD, 64);
    AllocMemory(8);
    ResetMemoryHeap();
    EXPECT_EQ(GetHeapBytesUsed(), 0u);
    EXPECT_EQ(FindHeapBlock(a), nullptr);
    // The heap's own bytes, read past their poisoning on purpose.
    ASAN_UNPOISON_MEMORY_REGION(GetHeapStart(), GetHeapEnd() - GetHeapStart());
    for (const uint8_t* p = GetHeapStart(); p < GetHeapEnd(); p++) ASSERT_EQ(*p, 0);
    ResetMemoryHeap();
    EXPECT_EQ(At(AllocMemory(4)), 12);
}

#ifdef HEAP_TEST_POISONED
// Reads that must stop the process: past the requested size, a header, free space, a freed block.
TEST_F(HeapFixture, ReadsOutsideABlockAreCaught) {
    struct Case {
        const char* what;
        long offset; // from the payload of a 10-byte block followed by a 4-byte one
        bool freeFirst;
    };
    // The 10-byte request rounds to 12, so offsets 10 and 11 are slack and the next header starts
    // at 12. The 4-byte payload covers 24 to 27, which puts 48 in free space.
    const Case kCases[] = {{"one byte past", 10, false},
                           {"the slack", 11, false},
                           {"the next header", 12, false},
                           {"free space above", 48, false},
                           {"inside a freed block", 0, true}};
    for (const Case& c : kCases) {
        ResetMemoryHeap();
        // Volatile keeps the compiler from dropping the read whose value is discarded.
        volatile uint8_t* a = static_cast<uint8_t*>(AllocMemory(10));
        AllocMemory(4);
        a[9] = 1; // the last requested byte is the block's
        if (c.freeFirst) FreeMemory(const_cast<uint8_t*>(a));
        EXPECT_DEATH((void)a[c.offset], "AddressSanitizer") << c.what;
    }
}
#endif

TEST_F(HeapFixture, NextFitStartsAtTheLastBlockAndFailsFatally) {
    void* a = AllocMemory(4);
    void* b = AllocMemory(4);
    AllocMemory(4);
    FreeMemory(b);
    // The gap left by B lies below the last allocated block, so next fit goes past it.
    void* n = AllocMemoryNextFit(4);
    EXPECT_EQ(At(n), At(a) + 48);
    // AllocMemory answers null when nothing fits, whereas this one ends the process with status 1.
    // The exit happens in a child process, so the fixture's heap survives for TearDown.
    EXPECT_EXIT(AllocMemoryNextFit(kSmallHeap), testing::ExitedWithCode(1),
                "\\[Run-Time Error!\\] An internal memory error has occured.");
}

// Stands outside the fixture because it unwinds the cleanups itself and checks the state
// afterwards.
TEST(Heap, ReleaseIsLevelZeroAndTheBlockGoesBack) {
    InitMemoryHeap(kSmallHeap);
    EXPECT_EQ(GetCleanupCount(), 1);
    EXPECT_NE(GetHeapStart(), nullptr);
    UnwindAllCleanups();
    EXPECT_EQ(GetHeapStart(), nullptr);
    EXPECT_EQ(AllocMemory(4), nullptr);
}

TEST(Heap, ATooLargeHeapIsFatal) {
    EXPECT_EXIT(InitMemoryHeap(0xFFFFFFFF), testing::ExitedWithCode(1),
                "\\[Run-Time Error!\\] Cannot initialise heap. \\(Out of memory\\)\nEnsure that you have "
                "shut down all "
                "other programs\n");
}

// The total counts headers, 16 + 32 = 48, while the list shows payload sizes alone.
TEST_F(HeapFixture, ReportsListUsageAndBlocks) {
    AllocMemory(4);
    AllocMemory(20);
    FormatHeapBlocks();
    EXPECT_STREQ(GetHeapReport(), "*** 48 bytes of the heap have been used.\n- 4 bytes;\n- 20 bytes;\n");
    CheckHeapEmpty();
    // Searching backwards from position 0 can only match at the start, so this is a prefix check:
    // the leak warning comes first and the usage report follows it.
    EXPECT_EQ(std::string(GetHeapReport())
                  .rfind("The heap is not empty -  MEMORY LEAK ALERT !!!\nThere are 48 bytes "
                         "in the heap\n*** 48",
                         0),
              0u);
}

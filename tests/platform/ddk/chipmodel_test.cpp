#include "platform/ddk.h"
#include "platform/ddk/testing.h"

#include <gtest/gtest.h>

namespace {
DWORD Free(DWORD base) {
    return ChipRead32(base + 0x020);
}

// The kernel's selectors, heaps and failure switches start as a new process has them.
struct DriverKit : ::testing::Test {
    void SetUp() override { ResetStandIns(); }
};
} // namespace

TEST(ChipModel, WritesBeyondTheLastFreeCountAreFlagged) {
    DWORD base = ChipModelReset(64);
    ChipModelScriptFree({2});
    EXPECT_EQ(Free(base), 2u);
    ChipWrite32(base + 0x600, 5);
    ChipWrite32(base + 0x604, 1);
    EXPECT_EQ(ChipModelOverflows(), 0);
    ChipWrite32(base + 0x800 + 4 * 20, 1); // direct writes take an entry too
    EXPECT_EQ(ChipModelOverflows(), 1);
    EXPECT_EQ(Free(base), 64u);
    EXPECT_EQ(ChipModelRegister(5), 1u);
}

TEST(ChipModel, ApertureFaults) {
    DWORD base = ChipModelReset();
    Free(base);
    ChipWrite32(base + 0x790, 1); // past the aperture
    EXPECT_EQ(ChipModelApertureFaults(), 1);
    ChipWrite32(base + 0x780, 0x00FF8000); // a group started near the end ...
    ChipWrite32(base + 0x784, 1);
    ChipWrite32(base + 0x600, 2); // ... continued at the start
    EXPECT_EQ(ChipModelApertureFaults(), 2);
}

TEST(ChipModel, CoreRegistersAndBeam) {
    DWORD base = ChipModelReset();
    Free(base);
    ChipWrite32(base + 0x800 + 4 * 392, 0);
    EXPECT_EQ(ChipModelOutputWords(), 0u); // no echo unless the filter asks
    ChipWrite32(base + 0x800 + 4 * 384, 0x400);
    ChipWrite32(base + 0x800 + 4 * 392, 0);
    EXPECT_EQ(ChipRead32(base + 0x024), 1u);
    EXPECT_EQ(ChipRead32(base + 0x600), 392u);
    EXPECT_EQ(ChipRead32(base + 0x800 + 4 * 384), 0x400u);
    ChipModelSetBeam(40, 525, 60);
    EXPECT_EQ(ChipRead32(base + 0x41C), 40u);
    // Over one frame period of the counter the beam runs through every line once.
    LARGE_INTEGER start, now;
    QueryPerformanceCounter(&start);
    DWORD last = ChipRead32(base + 0x434), wraps = 0, maxLine = 0;
    do {
        DWORD line = ChipRead32(base + 0x434);
        if (line < last) wraps++;
        maxLine = line > maxLine ? line : maxLine;
        last = line;
        QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < 1193182 / 60);
    EXPECT_EQ(wraps, 1u);
    EXPECT_EQ(maxLine, 524u);
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    EXPECT_EQ(f.QuadPart, 1193182);
}

TEST_F(DriverKit, MapSLFixOverTheSelectorTable) {
    static BYTE block[256];
    WORD sel = DdkAllocSelector(block, 255);
    ASSERT_NE(sel, 0);
    EXPECT_EQ(MapSLFix(DWORD(sel) << 16 | 16), block + 16);
    EXPECT_EQ(MapSLFix(DWORD(sel) << 16 | 256), nullptr); // past the limit
    EXPECT_EQ(MapSLFix(DWORD(sel + 8) << 16), nullptr);
    DdkFreeSelector(sel);
    EXPECT_EQ(MapSLFix(DWORD(sel) << 16), nullptr);
}

TEST_F(DriverKit, HeapCountsAndFails) {
    HANDLE h = HeapCreate(HEAP_SHARED, 2500, 0);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<BYTE*>(HeapAlloc(h, HEAP_ZERO_MEMORY, 100));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[99], 0);
    EXPECT_EQ(DdkHeapLiveBlocks(), 1);
    DdkHeapFailAfter(2);
    void* q = HeapAlloc(h, HEAP_ZERO_MEMORY, 8);
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(HeapAlloc(h, HEAP_ZERO_MEMORY, 8), nullptr);
    EXPECT_TRUE(HeapFree(h, 0, p));
    EXPECT_TRUE(HeapFree(h, 0, q));
    EXPECT_FALSE(HeapFree(h, 0, q));
    EXPECT_EQ(DdkHeapLiveBlocks(), 0);
    DdkHeapFailCreate(1);
    EXPECT_EQ(HeapCreate(HEAP_SHARED, 2500, 0), nullptr);
}

// A destroyed heap takes its blocks with it and gives its place up, so a program may make and destroy
// heaps without end.
TEST_F(DriverKit, HeapDestroyFreesTheBlocksAndThePlace) {
    HANDLE h = HeapCreate(HEAP_SHARED, 2500, 0);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 3; i++) ASSERT_NE(HeapAlloc(h, 0, 16), nullptr);
    EXPECT_EQ(DdkHeapLiveBlocks(), 3);
    EXPECT_TRUE(HeapDestroy(h));
    EXPECT_EQ(DdkHeapLiveBlocks(), 0);
    EXPECT_FALSE(HeapDestroy(h));
    EXPECT_FALSE(HeapDestroy(nullptr));
    for (int i = 0; i < 200; i++) {
        HANDLE again = HeapCreate(HEAP_SHARED, 2500, 0);
        ASSERT_NE(again, nullptr) << i;
        ASSERT_NE(HeapAlloc(again, 0, 8), nullptr);
        EXPECT_TRUE(HeapDestroy(again));
    }
    EXPECT_EQ(DdkHeapLiveBlocks(), 0);
}

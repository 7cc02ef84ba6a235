/*
 * Exercises the Win32 memory calls as a program uses them: the status report, global blocks,
 * process heap blocks and forced failures. The configured memory size and the failure count are
 * set through test calls and outlive a test, so a test that depends on one sets it first, and the
 * failure test switches failures off at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/testing.h"
#include "platform/win32.h"

namespace {

TEST(Memory, StatusHeadlessConfiguredAndClamped) {
    struct Case {
        uint64_t configured;
        SIZE_T total;
    };
    // A configured size of 0 means none is given, and 8 GiB is reported as 2147483647 bytes.
    const Case cases[] = {
        {0, 32u << 20},       // headless default
        {16777216, 16777216}, // the small-machine case
        {64u << 20, 64u << 20},
        {8ull << 30, 0x7FFFFFFF}, // held below 2 GB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        PlatformTestSetPhysicalMemory(c.configured);
        MEMORYSTATUS s;
        // The fill exposes a checked field that the call leaves unwritten, since 0xCC bytes read
        // as a huge number.
        std::memset(&s, 0xCC, sizeof s);
        GlobalMemoryStatus(&s);
        EXPECT_EQ(s.dwLength, sizeof(MEMORYSTATUS));
        EXPECT_EQ(s.dwTotalPhys, c.total);
        EXPECT_LE(s.dwAvailPhys, s.dwTotalPhys);
        EXPECT_LE(s.dwMemoryLoad, 100u);
    }
}

TEST(Memory, TheMachinesOwnMemoryStaysBelowTwoGigabytes) {
    // SDL's dummy video driver stands in for a display, so the reading is the machine's.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The driver variable has to be in place before this, because SDL reads it when its video
    // starts.
    HostSelectBackend(HostBackend::Sdl);
    ASSERT_EQ(HostActiveBackend(), HostBackend::Sdl);
    PlatformTestSetPhysicalMemory(0);
    MEMORYSTATUS s;
    GlobalMemoryStatus(&s);
    EXPECT_GT(s.dwTotalPhys, 0u);
    EXPECT_LE(s.dwTotalPhys, SIZE_T(0x7FFFFFFF));
    HostShutdown();
}

TEST(Memory, GlobalBlocksFixedAndMoveable) {
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 100);
    ASSERT_NE(fixed, nullptr);
    // The handle of a fixed block is its address, so locking gives back the same pointer.
    EXPECT_EQ(GlobalLock(fixed), fixed);
    const unsigned char* bytes = static_cast<unsigned char*>(fixed);
    for (int i = 0; i < 100; i++) ASSERT_EQ(bytes[i], 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fixed) % 16, 0u);
    EXPECT_EQ(GlobalSize(fixed), 100u);
    HGLOBAL moveable = GlobalAlloc(GHND, 8);
    ASSERT_NE(moveable, nullptr);
    void* p = GlobalLock(moveable);
    ASSERT_NE(p, nullptr);
    // GlobalUnlock answers false once the lock count reaches zero, so false here does not mean
    // failure.
    EXPECT_FALSE(GlobalUnlock(moveable)); // no lock left
    EXPECT_FALSE(GlobalUnlock(moveable)); // not locked at all
    EXPECT_EQ(GlobalFree(fixed), nullptr);
    EXPECT_EQ(GlobalFree(moveable), nullptr);
    // Freeing what is not a live block fails and answers the handle.
    EXPECT_EQ(GlobalFree(fixed), fixed);
    int local = 0;
    EXPECT_EQ(GlobalFree(&local), &local);
    EXPECT_EQ(GlobalLock(&local), nullptr);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, SIZE_T(0x80000000u)), nullptr);
}

TEST(Memory, ProcessHeapBlocks) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    char* p = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 262));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[261], 0);
    EXPECT_TRUE(HeapFree(heap, 0, p));
    EXPECT_FALSE(HeapFree(heap, 0, p)); // twice
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    int local = 0;
    EXPECT_FALSE(HeapFree(heap, 0, &local));
    EXPECT_EQ(HeapAlloc(&local, 0, 4), nullptr); // not a heap
}

TEST(Memory, AllocationsFailWhenTestsSaySo) {
    // Lets one allocation through and then fails two. GlobalAlloc and HeapAlloc draw on the same
    // count, so the second and third calls fail and the fourth succeeds.
    PlatformTestFailAllocations(1, 2);
    void* first = GlobalAlloc(GMEM_FIXED, 16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 16), nullptr);
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 16), nullptr);
    void* later = HeapAlloc(GetProcessHeap(), 0, 16);
    EXPECT_NE(later, nullptr);
    // With -1 the failures have no end, whatever the size asked for.
    PlatformTestFailAllocations(0, -1);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 10088448), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 1), nullptr);
    PlatformTestFailAllocations(0, 0);
    GlobalFree(first);
    HeapFree(GetProcessHeap(), 0, later);
}

} // namespace

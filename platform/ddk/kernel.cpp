/*
 * Answers the system calls a card driver makes out of plain process-wide variables, so that a test
 * sees the same results on each run. Selectors sit in a fixed table that MapSLFix reads, heaps sit
 * in a second table with their blocks tracked one by one, and time is a counter that moves when it
 * is read or advanced. The Ddk functions set this state up before the driver's calls and read it
 * back afterwards. DdkResetKernel restores it except for the heaps and their live-block count.
 * Nothing here takes a lock.
 */
#include "platform/ddk/kernel.h"
#include "platform/ddk/kerneltesting.h"

#include <array>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// A null base marks a free slot. The limit is the last offset that still maps, not a size, so
// 0xFFFF covers 65536 bytes.
struct Selector {
    BYTE* base;
    DWORD limit;
};
constexpr int kSelectorCount = 64;
std::array<Selector, kSelectorCount> gSelectors{}; // selector (i + 1) * 8 | 7

// HeapFree accepts a pointer only when it is a key here, and HeapDestroy frees the keys that are
// left.
struct DriverHeap {
    std::map<void*, DWORD> blocks;
};
// A plain table keeps every heap reachable until HeapDestroy.
constexpr int kHeapCount = 64;
DriverHeap* gHeaps[kHeapCount];
int gFailCreate = 0;
// Counts down to the failing allocation and then rests at 0, where no failure is pending.
int gFailAfter = 0;
int gLiveBlocks = 0;
int gCreateCalls = 0;
int gScreenWidth = 640, gScreenHeight = 480, gScreenBits = 16;
int gThreadCallsDisabled = 0;
int gScreenDc = 0;
constexpr uint64_t kClockStep = 8;
uint64_t gClockTicks = 0;

} // namespace

WORD DdkAllocSelector(void* base, DWORD limit) {
    for (int i = 0; i < kSelectorCount; i++)
        if (!gSelectors[i].base) {
            gSelectors[i] = {static_cast<BYTE*>(base), limit};
            return WORD((i + 1) * 8 | 7);
        }
    return 0;
}

void DdkFreeSelector(WORD selector) {
    int i = (selector >> 3) - 1;
    if (i >= 0 && i < kSelectorCount) gSelectors[i] = {};
}

LPVOID MapSLFix(DWORD segmentedPointer) {
    WORD selector = WORD(segmentedPointer >> 16), offset = WORD(segmentedPointer);
    // Undoes the encoding: 0x17 >> 3 is 2, less 1 gives slot 1. A selector below 8 gives -1, which
    // the range check refuses.
    int i = (selector >> 3) - 1;
    if ((selector & 7) != 7 || i < 0 || i >= kSelectorCount || !gSelectors[i].base) return nullptr;
    if (offset > gSelectors[i].limit) return nullptr;
    return gSelectors[i].base + offset;
}

void DdkHeapFailCreate(int fail) {
    gFailCreate = fail;
}
void DdkHeapFailAfter(int allocations) {
    gFailAfter = allocations;
}
int DdkHeapLiveBlocks() {
    return gLiveBlocks;
}
int DdkHeapCreateCalls() {
    return gCreateCalls;
}

HANDLE HeapCreate(DWORD flOptions, DWORD dwInitialSize, DWORD dwMaximumSize) {
    gCreateCalls++;
    if (gFailCreate) return nullptr;
    for (DriverHeap*& slot : gHeaps)
        if (!slot) return slot = new DriverHeap;
    return nullptr;
}

BOOL HeapDestroy(HANDLE hHeap) {
    for (DriverHeap*& slot : gHeaps) {
        // A null handle would match the first empty slot, so it is passed over.
        if (!hHeap || slot != hHeap) continue;
        for (const auto& block : slot->blocks) free(block.first);
        gLiveBlocks -= int(slot->blocks.size());
        delete slot;
        slot = nullptr;
        return TRUE;
    }
    return FALSE;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, DWORD dwBytes) {
    if (!hHeap) return nullptr;
    // With 3 set, two allocations take the count to 1 and succeed; the third takes it to 0 and
    // fails. Later ones succeed again.
    if (gFailAfter > 0 && --gFailAfter == 0) return nullptr;
    // A zero-byte request takes one byte, because malloc(0) may answer null and would then look
    // like a failure.
    void* p = (dwFlags & HEAP_ZERO_MEMORY) ? calloc(1, dwBytes ? dwBytes : 1) : malloc(dwBytes ? dwBytes : 1);
    if (!p) return nullptr;
    static_cast<DriverHeap*>(hHeap)->blocks[p] = dwBytes;
    gLiveBlocks++;
    return p;
}

BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) {
    if (!hHeap || !lpMem) return FALSE;
    auto& blocks = static_cast<DriverHeap*>(hHeap)->blocks;
    auto it = blocks.find(lpMem);
    if (it == blocks.end()) return FALSE;
    blocks.erase(it);
    free(lpMem);
    gLiveBlocks--;
    return TRUE;
}

BOOL DisableThreadLibraryCalls(HINSTANCE hModule) {
    gThreadCallsDisabled++;
    return TRUE;
}
int DdkThreadCallsDisabled() {
    return gThreadCallsDisabled;
}

void DdkSetScreen(int width, int height, int bitsPerPixel) {
    gScreenWidth = width;
    gScreenHeight = height;
    gScreenBits = bitsPerPixel;
}

HDC GetDC(HWND hWnd) {
    // No device stands behind the handle; it just has to be non-null.
    return reinterpret_cast<HDC>(&gScreenDc);
}

int GetDeviceCaps(HDC hdc, int index) {
    switch (index) {
    case HORZRES:
        return gScreenWidth;
    case VERTRES:
        return gScreenHeight;
    case BITSPIXEL:
        return gScreenBits;
    }
    return 0;
}

int ReleaseDC(HWND hWnd, HDC hdc) {
    return 1;
}

uint64_t DdkClockTicks() {
    return gClockTicks;
}
uint64_t DdkClockRead() {
    return gClockTicks += kClockStep;
}
void DdkClockAdvance(uint64_t ticks) {
    gClockTicks += ticks;
}

namespace {
std::vector<uint64_t> gCounterReadings;
std::vector<DWORD> gPriorityLog;
DWORD gPriorityClass = NORMAL_PRIORITY_CLASS;
std::string gDebugText;
} // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = LONGLONG(DdkClockRead());
    // The log stops at 4096 readings so that a long timing loop cannot grow it without end; the
    // clock still moves on.
    if (gCounterReadings.size() < 4096) gCounterReadings.push_back(uint64_t(count->QuadPart));
    return TRUE;
}
const std::vector<uint64_t>& DdkCounterReadings() {
    return gCounterReadings;
}
void DdkClearCounterReadings() {
    gCounterReadings.clear();
}

HANDLE GetCurrentProcess() {
    return reinterpret_cast<HANDLE>(uintptr_t(-1));
}
DWORD GetPriorityClass(HANDLE hProcess) {
    return gPriorityClass;
}
BOOL SetPriorityClass(HANDLE hProcess, DWORD priorityClass) {
    gPriorityClass = priorityClass;
    gPriorityLog.push_back(priorityClass);
    return TRUE;
}
const std::vector<DWORD>& DdkPriorityLog() {
    return gPriorityLog;
}

void OutputDebugStringA(LPCSTR text) {
    // The length is checked before the append, so the last text kept may run past 65536
    // characters.
    if (text && gDebugText.size() < 65536) gDebugText += text;
}
const std::string& DdkDebugText() {
    return gDebugText;
}
void DdkClearDebugText() {
    gDebugText.clear();
}

void DdkResetKernel() {
    gSelectors = {};
    gFailCreate = 0;
    gFailAfter = 0;
    gCreateCalls = 0;
    DdkSetScreen(640, 480, 16);
    gThreadCallsDisabled = 0;
    gClockTicks = 0;
    gCounterReadings.clear();
    gPriorityLog.clear();
    gPriorityClass = NORMAL_PRIORITY_CLASS;
    gDebugText.clear();
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = kPerformanceFrequency;
    return TRUE;
}

/*
 * Keeps the first 512 presentation calls in order and, apart from them, a tally by operation name.
 * NotePresentationCall feeds both, the getters only read, and ClearPresentationLog empties both by
 * zeroing their counts.
 */
#include "game/presentation/calllog.h"

#include <array>
#include <cstring>

namespace {

constexpr int32_t kCountedOps = 256;

// Holds the caller's pointer, not a copy: the name must outlive the log, as a string literal does.
struct OpCount {
    const char* pszOp;
    int32_t nCount;
};

std::array<PresentationCall, kPresentationLogSize> gLog;
int32_t gLogCount;
// Every call is counted by name, also past the kept log's end.
std::array<OpCount, kCountedOps> gCounts;
int32_t gCountedOps;

void CountCall(const char* op) {
    for (int32_t i = 0; i < gCountedOps; i++)
        if (std::strcmp(gCounts[i].pszOp, op) == 0) {
            if (gCounts[i].nCount < INT32_MAX) gCounts[i].nCount++;
            return;
        }
    // With 256 names held, a new one is dropped and CountPresentationCalls gives 0 for it.
    if (gCountedOps < kCountedOps) gCounts[gCountedOps++] = OpCount{op, 1};
}

} // namespace

void NotePresentationCall(const char* op, int32_t a, int32_t b, int32_t c) {
    if (gLogCount < kPresentationLogSize) gLog[gLogCount] = PresentationCall{op, {a, b, c}};
    if (gLogCount < INT32_MAX) gLogCount++;
    CountCall(op);
}

const PresentationCall* GetPresentationCall(int32_t i) {
    if (i < 0 || i >= gLogCount || i >= kPresentationLogSize) return nullptr;
    return &gLog[i];
}

int32_t GetPresentationCallCount() {
    return gLogCount;
}

int32_t CountPresentationCalls(const char* op) {
    for (int32_t i = 0; i < gCountedOps; i++)
        if (std::strcmp(gCounts[i].pszOp, op) == 0) return gCounts[i].nCount;
    return 0;
}

void ClearPresentationLog() {
    gLogCount = 0;
    gCountedOps = 0;
}

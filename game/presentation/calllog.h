// One log of the race presentation's calls: the operations that do not draw or sound anything yet
// note here, in order, what was asked of them, so a run shows what the race asked for.
#pragma once
#include <cstdint>

constexpr int32_t kPresentationLogSize = 512;

struct PresentationCall {
    const char* pszOp; // the operation's name
    int32_t anArg[3];  // its first whole-number arguments, 0 for the rest
};

// Calls past the log's end are counted but not kept.
void NotePresentationCall(const char* op, int32_t a = 0, int32_t b = 0, int32_t c = 0);
const PresentationCall* GetPresentationCall(int32_t i); // null past the kept calls
int32_t GetPresentationCallCount();
// How many calls named op since the log was last cleared, kept or not.
int32_t CountPresentationCalls(const char* op);
void ClearPresentationLog();

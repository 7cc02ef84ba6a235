#include "platform/win32/runtime.h"

#include "platform/win32/core.h"

namespace crt {

static uint32_t gSeed = 1;

void srand(unsigned int seed) {
    gSeed = seed;
}

int rand() {
    gSeed = gSeed * 214013u + 2531011u;
    return static_cast<int>((gSeed >> 16) & 0x7FFF);
}

long clock() {
    return static_cast<long>(GetTickCount());
}

} // namespace crt

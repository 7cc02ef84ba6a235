#include "game/presentation/effects/effectrandom.h"

#include "platform/extensions.h"

namespace {

EffectRandomTables gTables;
EffectRandomTrace gTrace;

// r / 32767 x 0.8 + 0.1 in 16.16.
int32_t Spread(int32_t r) {
    return static_cast<int32_t>((static_cast<int64_t>(r) * 0xCCCC) / 32767) + 0x1999;
}

} // namespace

void FillEffectRandomTables() {
    for (int32_t i = 0; i < kEffectRandomCount; ++i) {
        gTables.anA[i] = Spread(crt::rand());
        const int32_t b = Spread(crt::rand());
        gTables.anB[i] = crt::rand() % 2 == 0 ? -b : b;
    }
    gTables.nCursor = 0;
}

int32_t PeekEffectRandomA() {
    if (gTrace) gTrace('A', gTables.nCursor);
    return gTables.anA[static_cast<size_t>(gTables.nCursor)];
}

int32_t PeekEffectRandomB() {
    if (gTrace) gTrace('B', gTables.nCursor);
    return gTables.anB[static_cast<size_t>(gTables.nCursor)];
}

void StepEffectRandom() {
    if (gTrace) gTrace('+', gTables.nCursor);
    gTables.nCursor = gTables.nCursor >= kEffectRandomCount - 1 ? 0 : gTables.nCursor + 1;
}

int32_t TakeEffectRandomA() {
    const int32_t r = PeekEffectRandomA();
    StepEffectRandom();
    return r;
}

const EffectRandomTables& GetEffectRandomTables() {
    return gTables;
}

void SetEffectRandomA(const int32_t* values, int32_t count) {
    for (int32_t i = 0; i < count && i < kEffectRandomCount; ++i)
        gTables.anA[static_cast<size_t>(i)] = values[i];
}

void SetEffectRandomB(const int32_t* values, int32_t count) {
    for (int32_t i = 0; i < count && i < kEffectRandomCount; ++i)
        gTables.anB[static_cast<size_t>(i)] = values[i];
}

void SetEffectRandomTrace(EffectRandomTrace trace) {
    gTrace = trace;
}

void SetEffectRandomCursor(int32_t cursor) {
    gTables.nCursor = cursor >= 0 && cursor < kEffectRandomCount ? cursor : 0;
}

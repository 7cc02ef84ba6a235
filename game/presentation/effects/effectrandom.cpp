/*
 * Deals out the effects' random values from two prefilled tables. FillEffectRandomTables draws
 * them and rewinds the cursor; effects then peek at table A or B and step the one cursor both
 * tables share, so adding or leaving out a step shifts what each later reader gets.
 */
#include "game/presentation/effects/effectrandom.h"
#include "game/presentation/effects/testing.h"

#include "platform/extensions.h"

namespace {

// Filled at each race's load and read by every effect in turn; the trace outlives the fill.
struct EffectRandomState {
    EffectRandomTables tables{};
    EffectRandomTrace trace = nullptr;
};
EffectRandomState sRandom;

// r / 32767 x 0.8 + 0.1 in 16.16.
int32_t Spread(int32_t r) {
    // r = 0 gives 6553 (0.1), and r = 32767 gives 52428 + 6553 = 58981 (0.9).
    return static_cast<int32_t>((static_cast<int64_t>(r) * 0xCCCC) / 32767) + 0x1999;
}

} // namespace

void FillEffectRandomTables() {
    // Three draws per entry in a fixed order: A's value, B's size, then B's sign; 111 in all.
    for (int32_t i = 0; i < kEffectRandomCount; ++i) {
        sRandom.tables.anA[i] = Spread(crt::rand());
        const int32_t b = Spread(crt::rand());
        sRandom.tables.anB[i] = crt::rand() % 2 == 0 ? -b : b;
    }
    sRandom.tables.nCursor = 0;
}

int32_t PeekEffectRandomA() {
    if (sRandom.trace) sRandom.trace('A', sRandom.tables.nCursor);
    return sRandom.tables.anA[static_cast<size_t>(sRandom.tables.nCursor)];
}

int32_t PeekEffectRandomB() {
    if (sRandom.trace) sRandom.trace('B', sRandom.tables.nCursor);
    return sRandom.tables.anB[static_cast<size_t>(sRandom.tables.nCursor)];
}

void StepEffectRandom() {
    // The trace is told the cursor as it was before the step.
    if (sRandom.trace) sRandom.trace('+', sRandom.tables.nCursor);
    sRandom.tables.nCursor =
        sRandom.tables.nCursor >= kEffectRandomCount - 1 ? 0 : sRandom.tables.nCursor + 1;
}

int32_t TakeEffectRandomA() {
    const int32_t r = PeekEffectRandomA();
    StepEffectRandom();
    return r;
}

const EffectRandomTables& GetEffectRandomTables() {
    return sRandom.tables;
}

void SetEffectRandomA(const int32_t* values, int32_t count) {
    for (int32_t i = 0; i < count && i < kEffectRandomCount; ++i)
        sRandom.tables.anA[static_cast<size_t>(i)] = values[i];
}

void SetEffectRandomB(const int32_t* values, int32_t count) {
    for (int32_t i = 0; i < count && i < kEffectRandomCount; ++i)
        sRandom.tables.anB[static_cast<size_t>(i)] = values[i];
}

void SetEffectRandomTrace(EffectRandomTrace trace) {
    sRandom.trace = trace;
}

// A cursor outside 0 to 36 becomes 0, which keeps the unchecked table reads in range.
void SetEffectRandomCursor(int32_t cursor) {
    sRandom.tables.nCursor = cursor >= 0 && cursor < kEffectRandomCount ? cursor : 0;
}

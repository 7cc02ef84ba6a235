#include "game/presentation/enginesounds.h"

// No engine voice is started.
void InitEngineSounds() {}
void SilenceEngineSounds(int32_t factor) {}
void ResumeEngineSounds() {}
void UpdatePositionalEngines() {}
void UpdatePlayerInstruments() {}
void SetEnginePitchTrackers(int32_t pitch) {}

// One set of engine voices serves every view, so there is nothing to choose again.
void RequestEngineReselect(int32_t, int32_t) {}

namespace {
int32_t gPositionalBudget;
} // namespace
void SetPositionalEngineBudget(int32_t budget) {
    gPositionalBudget = budget;
}
int32_t GetPositionalEngineBudget() {
    return gPositionalBudget;
}
// No positional engine voice plays yet.
void StopPositionalEngines() {}

#include "game/presentation/enginesounds.h"

// Not built yet: no engine voice is started.
void InitEngineSounds() {}
void SilenceEngineSounds(int32_t factor) {}
void ResumeEngineSounds() {}
void UpdatePositionalEngines() {}
void UpdatePlayerInstruments() {}
void SetEnginePitchTrackers(int32_t pitch) {}

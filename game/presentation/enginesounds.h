// Engine sounds: each local player's engine voices, the other cars' positional engines and the
// instruments (engine pitch, load, gear, speed) fed to them and to the HUD.
#pragma once
#include <cstdint>

void InitEngineSounds();
void SilenceEngineSounds(int32_t factor);
void ResumeEngineSounds();
void UpdatePositionalEngines();
void UpdatePlayerInstruments();
// Both engine pitch values of every local player.
void SetEnginePitchTrackers(int32_t pitch);
// A local player's view changed: the engine voices are chosen again for it.
void RequestEngineReselect(int32_t player, int32_t flag);
// The number of other cars' engines heard at once (set by the race sound's set-up).
void SetPositionalEngineBudget(int32_t budget);
int32_t GetPositionalEngineBudget();
// Stops the other cars' engine voices.
void StopPositionalEngines();

// Race sound effects: the race samples of the sound pack, the start-light beeps and the looping
// background sample of the presentation phases.
#pragma once
#include <cstdint>

constexpr int32_t kRaceSampleCount = 84;
constexpr int32_t kSampleStartBeep = 69;
constexpr int32_t kSampleFinalBeep = 70;
constexpr int32_t kSampleLoop = 83;

enum LoopMode : uint8_t { LOOP_HOLD = 1, LOOP_FADE = 2 };

// The weather's wet flag as the race sound set-up copies it: the wet packs are chosen by it.
void SetRaceSoundWet(int32_t wet);
// Appends the 84 samples of DATA\SOUNDWET.BFP (wet) or DATA\SOUNDDRY.BFP, or of their LO packs on 16 MB
// or less, to the sample bank; pushes their release.
void LoadSampleBank();
int32_t FreeRaceSamples();  // clean-up function
int32_t DisableRaceSound(); // clean-up function
int32_t IsRaceSoundEnabled();

void PlayStartBeep(int32_t final);

int32_t StartLoopSound(); // 1 when a voice started
void SetLoopSoundMode(uint8_t mode);
void UpdateLoopSound();
void StopLoopSound();

// Least form: no phrases are spoken yet, so the phases wait their own time.
int32_t PlayCommentary(int32_t kind);

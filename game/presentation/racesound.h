// Race sound effects: the race samples of the sound pack, the start-light beeps, the looping
// background sample of the presentation phases, the effect channels, horns, the pit hooter,
// surface, rumble and scrape loops, positional one-shots and the race's CD music.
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

void InitRaceSound();
void ResetRaceSound();
void EnableRaceSound();
void StopRaceSounds();
void StopAllHorns();
void UpdateRaceSound();
int32_t StartRaceMusic();
void UpdateSurfaceSound(const int32_t point[3], int32_t kind, int32_t surface, int32_t car, int32_t wheel,
                        int32_t speedFactor);
void UpdateRumbleSound(const int32_t point[3], int32_t kind, int32_t car, int32_t wheel, int32_t speedFactor);
void PlayHorn(int32_t player);
void StopHorn(int32_t player);
void PlayPositionalSound(const int32_t position[3], int32_t event, const int32_t* strength,
                         int32_t playerFlag);
int32_t PlayHooter();
int32_t FindFreeScrapeChannel();
// Until scrape loops play: the channel FindFreeScrapeChannel answers (0 at start), for tests.
void SetFreeScrapeChannel(int32_t channel);
void UpdateScrapeSound(int32_t channel, const int32_t position[3], int32_t mode, const int32_t* strength);

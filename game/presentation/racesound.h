// Race sound effects: the looping background sample, the effect channels, horns, beeps, the pit
// hooter, surface, rumble and scrape loops, positional one-shots and the race's CD music.
#pragma once
#include <cstdint>

int32_t StartLoopSound();
void SetLoopSoundMode(uint8_t mode); // 1 hold, 2 fade out
void UpdateLoopSound();
void StopLoopSound();
void InitRaceSound();
void LoadSampleBank();
void ResetRaceSound();
void EnableRaceSound();
void StopRaceSounds();
void StopAllHorns();
void PlayStartBeep(int32_t final);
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
void UpdateScrapeSound(int32_t channel, const int32_t position[3], int32_t mode, const int32_t* strength);

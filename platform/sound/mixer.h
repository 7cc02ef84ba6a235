// The mixer's state shared by the library's calls and the CD: brought up to the platform clock at
// every call.
#pragma once
#include <cstdint>

#include "platform/sound/wav.h"

// Mixes and hands to the output every frame due by the platform clock.
void MixerAdvance();
// The CD's sound, mixed like a voice while a track plays (null data: silence).
void MixerCdPlay(const uint8_t* data, const WavInfo& format, uint32_t startMs);
void MixerCdStop();
void MixerCdVolume(int32_t volume);
// Forgets the CD (the test reset).
void RedbookReset();

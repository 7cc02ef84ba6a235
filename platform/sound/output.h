// Where the mixed frames go: SDL audio or nowhere. Frames are interleaved signed 16-bit.
#pragma once
#include <cstdint>

// 1 when an SDL output of this format opened (PLATFORM_AUDIO=sdl); 0 means frames are dropped.
int OutputOpen(uint32_t rate, uint32_t channels);
void OutputClose();
void OutputWrite(const int16_t* frames, uint32_t count, uint32_t channels);
// Held (1) across several writes, SDL's audio thread takes none of them until let go (0).
void OutputHold(int hold);
// 1 while frames reach SDL.
int OutputIsSdl();

// Test controls of the sound stand-in: refused rates, a limit on sample handles, the state of the
// output and of every handle, mixing on demand, and the CD.
#pragma once
#include <cstdint>

// Forgets every output, handle, preference, refusal and the CD.
void PlatformTestSoundReset();
// The output refuses to open at this rate (until the reset).
void PlatformTestSoundRefuseRate(uint32_t rate);
// At most this many sample handles can be allocated (-1: the library's own limit of 64).
void PlatformTestSoundHandleLimit(int32_t limit);

// While set, every handle answers that neither stream buffer is free (AIL_sample_buffer_ready -1).
void PlatformTestSoundBuffersBusy(int busy);

struct PlatformSoundOutput {
    int32_t started; // AIL_startup without AIL_shutdown
    int32_t open;
    uint32_t rate, bits, channels;
    int32_t masterVolume;
    int32_t handles; // allocated
    int32_t sdl;     // frames reach SDL audio
};
void PlatformTestSoundOutput(PlatformSoundOutput* out);
int32_t PlatformTestSoundPreference(uint32_t number);

struct PlatformSoundVoice {
    int32_t allocated;
    uint32_t status;
    int32_t format; // DIG_F_
    int32_t rate, volume, pan, loopCount;
    uint32_t dataBytes;    // of the sample file or of the stream buffers held
    uint32_t bytesPlayed;  // of the current file, or of all stream buffers
    int32_t buffersQueued; // stream buffers waiting or playing
};
// The handle's state; 0 when the index is beyond the handles ever allocated.
int PlatformTestSoundVoice(int32_t index, PlatformSoundVoice* out);
// The handle's index in the state table, -1 for an unknown handle.
struct SAMPLE;
int32_t PlatformTestSoundVoiceIndex(SAMPLE* sample);

// Mixes `frames` frames now (as if that much time had passed) into `out` (frames x channels values),
// and stops the clock's own mixing until the reset so that a test sees every frame.
void PlatformTestSoundMix(int16_t* out, uint32_t frames);
// The clock mixes again, as before the first mix on demand; handles and output stay as they are.
void PlatformTestSoundMixOnClock();

struct PlatformCdState {
    int32_t open;
    int32_t volume;
    uint32_t playStart, playEnd; // positions of the last play, 0 when stopped
    uint32_t status;
};
void PlatformTestCdState(PlatformCdState* out);

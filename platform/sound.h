// The vendor sound library's calls as the game makes them: one digital output (rate, 8 or 16 bits, mono
// or stereo) with a master volume, sample handles that play in-memory WAV images or double-buffered
// streams with their own rate, volume, pan and loop count, and the audio tracks of a CD. One mixer of our
// own mixes every playing handle, resampling each to the output rate; it runs on the platform clock: the
// frames that are due are mixed at each call and whenever the window layer looks at its input, so under
// the virtual clock a sample's end and a stream's request for a buffer come at the same times on every
// run.
//
// PLATFORM_AUDIO picks the output: `sdl` feeds SDL audio, `null` consumes frames silently; unset, it
// follows PLATFORM_VIDEO's choice. An sdl output that cannot open falls back to null.
// PLATFORM_CDAUDIO names the folder of the audio CD: TRACKS.TXT there lists one track a line,
// "NUMBER MILLISECONDS [FILE]" (numbers rising from 1; FILE a WAV played as the track's sound); without
// it there is no CD.
#pragma once
#include "platform/win32/types.h"

struct DIG_DRIVER;
struct SAMPLE;
struct REDBOOK;
typedef DIG_DRIVER* HDIGDRIVER;
typedef SAMPLE* HSAMPLE;
typedef REDBOOK* HREDBOOK;

// The wave format an output is opened with (WinMM's record).
struct WAVEFORMAT {
    WORD wFormatTag; // 1: PCM
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
};
struct PCMWAVEFORMAT {
    WAVEFORMAT wf;
    WORD wBitsPerSample;
};
#define WAVE_FORMAT_PCM 1

// Sample formats and flags
#define DIG_F_MONO_8 0
#define DIG_F_MONO_16 1
#define DIG_F_STEREO_8 2
#define DIG_F_STEREO_16 3
#define DIG_PCM_SIGN 0x0001 // 8-bit data is signed (16-bit data always is)

// Sample status
#define SMP_FREE 0x0001
#define SMP_DONE 0x0002
#define SMP_PLAYING 0x0004
#define SMP_STOPPED 0x0008

// Preferences the game sets (others are kept and answered back)
#define DIG_RESAMPLING_TOLERANCE 0
#define DIG_MIXER_CHANNELS 1
#define DIG_DEFAULT_VOLUME 2
#define DIG_LATENCY 3
#define DIG_USE_WAVEOUT 15
#define AIL_PREFERENCES 64

// CD status
#define REDBOOK_ERROR 0
#define REDBOOK_PLAYING 1
#define REDBOOK_PAUSED 2
#define REDBOOK_STOPPED 3

int32_t AIL_startup();
void AIL_shutdown();
// Sets preference `number` (0-63) and answers its previous value.
int32_t AIL_set_preference(uint32_t number, int32_t value);

// 0 and the driver in *driver when the output opens, else a nonzero error; device 0 is the only one.
int32_t AIL_waveOutOpen(HDIGDRIVER* driver, void** waveOut, int32_t device, const PCMWAVEFORMAT* format);
void AIL_waveOutClose(HDIGDRIVER driver);
void AIL_set_digital_master_volume(HDIGDRIVER driver, int32_t volume); // 0-127

// A sample handle of the driver, or null when none is left.
HSAMPLE AIL_allocate_sample_handle(HDIGDRIVER driver);
void AIL_release_sample_handle(HSAMPLE sample);
// Stops the handle and sets it up afresh: 8-bit mono at 11025 Hz, volume 127, pan 64, played once.
void AIL_init_sample(HSAMPLE sample);
// Takes a WAV image: its format, rate and data. The library's own call reads the image up to its end
// as the file says; here the caller also gives the image's size and nothing outside it is read.
// 1 when the image is a PCM WAV, else 0 (the handle then holds nothing to play).
int32_t AIL_set_sample_file(HSAMPLE sample, const void* image, int32_t block, uint32_t imageBytes);
void AIL_set_sample_type(HSAMPLE sample, int32_t format, uint32_t flags);
void AIL_set_sample_loop_count(HSAMPLE sample, int32_t count); // 0: for ever
void AIL_set_sample_pan(HSAMPLE sample, int32_t pan);          // 0 left, 64 centre, 127 right
void AIL_set_sample_volume(HSAMPLE sample, int32_t volume);    // 0-127
void AIL_set_sample_playback_rate(HSAMPLE sample, int32_t rate);
void AIL_start_sample(HSAMPLE sample);
void AIL_end_sample(HSAMPLE sample);
uint32_t AIL_sample_status(HSAMPLE sample);

// Double-buffered streams: the bytes of one buffer the output needs at least, for a rate and format.
int32_t AIL_minimum_sample_buffer_size(HDIGDRIVER driver, int32_t rate, int32_t format);
// The buffer (0 or 1) the handle wants filled next, or -1 while both are full.
int32_t AIL_sample_buffer_ready(HSAMPLE sample);
// Hands over a buffer's bytes (copied); the handle plays buffers in the order given. A buffer of 0
// bytes marks the end: the handle is done once what it holds has played.
void AIL_load_sample_buffer(HSAMPLE sample, uint32_t buffer, const void* data, uint32_t bytes);

// CD audio. Positions are milliseconds from the start of the disc.
HREDBOOK AIL_redbook_open(uint32_t drive);
void AIL_redbook_close(HREDBOOK cd);
void AIL_redbook_track_info(HREDBOOK cd, uint32_t track, uint32_t* start, uint32_t* end);
uint32_t AIL_redbook_play(HREDBOOK cd, uint32_t start, uint32_t end);
uint32_t AIL_redbook_stop(HREDBOOK cd);
uint32_t AIL_redbook_status(HREDBOOK cd);
int32_t AIL_redbook_set_volume(HREDBOOK cd, int32_t volume); // 0-127

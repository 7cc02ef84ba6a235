// The sound layer: one digital output with up to 12 voices, a bank of up to 85 in-memory WAV images
// played by index, three double-buffered speech streams of raw 8-bit mono files, and CD audio tracks
// with looping. Everything is serviced from the frame. Without a wave device the game runs silent:
// every operation then does nothing and answers as if nothing played.
//
// A voice handle is an int32 the caller keeps: 1-12 for a voice of the output, 0 and -1 for none.
#pragma once
#include <cstdint>

constexpr int32_t kMaxVoices = 12;
constexpr int32_t kMaxBankSamples = 85;
constexpr int32_t kSpeechStreams = 3;
constexpr int32_t kSpeechRate = 22050;
constexpr uint32_t kCdReplayGraceMs = 2000;

// Flag 8: try 44100 Hz first (else 22050); flag 2: stereo. 1 when started or when there is no wave
// device (silent), 0 when no rate opened.
int32_t InitSound(int32_t flags);
// The output handle's token (nonzero) when it opened; only while sound is not started.
int32_t OpenWaveOutput(int32_t rate, int32_t bits, int32_t channels);
int32_t ShutdownSound(); // clean-up function
void SetEffectsVolume(int32_t volume);

// 1 and the voice in *voice when it started; volume above 127 plays at 127.
int32_t PlaySample(int32_t sample, int32_t loops, int32_t volume, int32_t spare, int32_t pan, int32_t* voice);
// The voice, 0 when none is free (none is stolen), -1 when the sample cannot be played.
int32_t StartFreeVoice(int32_t sample, int32_t volume, int32_t loops, int32_t spare, int32_t pan);
int32_t StopVoice(int32_t* voice); // the handle becomes 0
int32_t IsVoicePlaying(const int32_t* voice);
int32_t SetVoicePan(const int32_t* voice, int32_t pan);
int32_t SetVoiceRate(const int32_t* voice, int32_t rate);
int32_t SetVoiceVolume(const int32_t* voice, int32_t volume);
void StopAllVoices();
int32_t CountBusyVoices();

// Loads folder + name for each name until one that begins with '?' (at most 85), a missing file being
// fatal; pushes FreeSampleBank.
void LoadSampleFiles(const char* folder, const char* const* names, int32_t pathKind);
// Appends an image the caller loaded, of `bytes` bytes; 1 when it was appended (the bank holds 85).
int32_t AddBankSample(const void* image, uint32_t bytes);
int32_t FreeSampleBank(); // clean-up function
void ForgetSampleBank();  // empties the bank without freeing
int32_t GetBankSampleCount();

void AllocSpeechStreams();
// 1 when the raw 8-bit mono 22050 Hz file started streaming (volume -1 keeps the voice's own).
int32_t StartSpeechStream(const char* file, int32_t spare, int32_t volume, int32_t spare2, int32_t spare3,
                          int32_t spare4, int32_t pan);
// Refills the speech streams' buffers and ends the streams whose files are read out.
void ServiceSpeechStreams();
void StopSpeechStreams();
void FreeSpeechStreams();
// 1 while speech plays, and for a second after it on the software 3D device.
int32_t IsSpeechBusy();

int32_t OpenCdAudio();
// The track when it started; 0 when nothing plays.
int32_t PlayCdTrack(int32_t track, int32_t volume, int32_t spare, int32_t spare2);
void StopCdTrack();
void SetCdVolume(int32_t volume);
// Replays the CD track after its end when loop is set.
void PollCdTrack(int32_t loop);
int32_t CloseCdAudio(); // clean-up function
int32_t IsCdPlaying();
int32_t IsSoundStarted();
int32_t GetSoundDriver();

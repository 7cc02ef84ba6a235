/*
 * Plays sound effects, streamed speech and CD tracks through the Miles Sound System. InitSound
 * opens the output and collects its voices; samples from the bank then start on whichever voice
 * has finished, and speech streams borrow voices from the same pool. Callers hold voices as
 * 1-based tokens, while the tables here count from 0. ServiceSpeechStreams and PollCdTrack have to
 * be called regularly, since nothing here refills speech buffers or repeats a track by itself.
 */
#include "game/engine/sound/sound.h"

#include <array>
#include <cstdio>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/render/render3d.h"
#include "platform/sound.h"
#include "platform/win32.h"
#include "platform/extensions.h"
#include "platform/winmm.h"

namespace {

struct BankEntry {
    void* image;
    uint32_t bytes;
};

// One speech file being played: the voice drains one buffer while the other is refilled. The voice
// index means something only while active is 1.
struct StreamSlot {
    uint8_t* bufferA;
    uint8_t* bufferB;
    int32_t voice; // index into the voices
    HANDLE file;
    int32_t active;
};

// The output and its voices, from InitSound to ShutdownSound.
struct SoundDevice {
    int32_t started = 0;
    HDIGDRIVER driver = nullptr;
    int32_t voiceCount = 0;
    std::array<HSAMPLE, kMaxVoices> voices{};
};

// The loaded samples, in the heap until FreeSampleBank.
struct SampleBank {
    std::array<BankEntry, kMaxBankSamples> entries{};
    int32_t count = 0;
};

// The speech streams; the tail keeps speech busy for a moment after the last stream ends.
struct SpeechStreams {
    std::array<StreamSlot, kSpeechStreams> streams{};
    uint32_t streamBytes = 0;
    int32_t streamsAllocated = 0;
    int32_t tailRunning = 0;
    uint32_t tailStart = 0;
    uint32_t tailFrequency = 0;
};

// The CD track playing; everything but the disc's handle is set afresh by each play.
struct CdState {
    HREDBOOK cd = nullptr;
    int32_t playing = 0;
    int32_t track = -1;
    uint32_t start = 0, end = 0;
    uint32_t expectedMs = 0;
    uint32_t startedMs = 0;
    int32_t volume = 0;
};

SoundDevice sDevice;
SampleBank sBank;
SpeechStreams sSpeech;
CdState sCd;

// The library handle of a voice token, null for 0, -1 or anything else that is not a voice.
HSAMPLE VoiceHandle(const int32_t* voice) {
    if (!voice || !sDevice.started) return nullptr;
    int32_t v = *voice;
    return v >= 1 && v <= sDevice.voiceCount ? sDevice.voices[size_t(v - 1)] : nullptr;
}

// Answers -1 when no voice is finished. It reserves nothing: the voice stays on offer until a
// sound starts on it.
int32_t FirstFinishedVoice() {
    for (int32_t i = 0; i < sDevice.voiceCount; i++)
        if (AIL_sample_status(sDevice.voices[size_t(i)]) == SMP_DONE) return i;
    return -1;
}

// Out of range means centre: -1 and 128 both become 64, while 0 and 127 pass unchanged.
int32_t FixPan(int32_t pan) {
    return pan < 0 || pan > 127 ? 64 : pan;
}

// A failed read counts as 0 bytes, the same as the end of the file, so either one lets the stream
// run out.
uint32_t ReadStream(StreamSlot& s, uint8_t* buffer) {
    DWORD got = 0;
    if (!ReadFile(s.file, buffer, sSpeech.streamBytes, &got, nullptr)) got = 0;
    return got;
}

void EndStream(StreamSlot& s) {
    if (s.file != INVALID_HANDLE_VALUE && s.file) CloseHandle(s.file);
    s.file = INVALID_HANDLE_VALUE;
    s.active = 0;
}

uint32_t Counter() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.u.LowPart;
}

} // namespace

// For 22050 Hz, 16 bits and 2 channels a block is 16 / 8 * 2 = 4 bytes, which makes 88200 bytes a
// second. The driver is stored only on success, and InitSound's loop tests for that.
int32_t OpenWaveOutput(int32_t rate, int32_t bits, int32_t channels) {
    if (sDevice.started) return 0;
    PCMWAVEFORMAT format{};
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = WORD(channels);
    format.wf.nSamplesPerSec = DWORD(rate);
    format.wf.nAvgBytesPerSec = DWORD(rate * bits / 8 * channels);
    format.wf.nBlockAlign = WORD(bits / 8 * channels);
    format.wBitsPerSample = WORD(bits);
    HDIGDRIVER driver = nullptr;
    if (AIL_waveOutOpen(&driver, nullptr, 0, &format) != 0 || !driver) return 0;
    sDevice.driver = driver;
    return 1;
}

// Answers 1 for a started output, but also when the machine has no wave device, and then started
// stays 0. A 0 means a device exists but would open at none of the rates.
int32_t InitSound(int32_t flags) {
    if (sDevice.started) return 1;
    if (waveOutGetNumDevs() == 0) return 1; // silent
    AIL_startup();
    AIL_set_preference(DIG_USE_WAVEOUT, 0);
    AIL_set_preference(DIG_RESAMPLING_TOLERANCE, 12);
    int32_t rate = flags & 8 ? 44100 : 22050;
    int32_t channels = flags & 2 ? 2 : 1;
    sDevice = SoundDevice{};
    // Halves the rate until one opens: flag 8 tries 44100, 22050 and 11025, otherwise the search
    // begins at 22050.
    for (; !sDevice.driver && rate >= 11025; rate /= 2) OpenWaveOutput(rate, 16, channels);
    if (!sDevice.driver) {
        AIL_shutdown();
        return 0;
    }
    sDevice.started = 1;
    while (sDevice.voiceCount < kMaxVoices) {
        HSAMPLE s = AIL_allocate_sample_handle(sDevice.driver);
        if (!s) break;
        sDevice.voices[size_t(sDevice.voiceCount++)] = s;
    }
    AIL_set_preference(DIG_LATENCY, 0x10000);
    PushCleanup(ShutdownSound);
    return 1;
}

// The order matters: voices and speech are ended while their handles are still valid, then the
// handles go back, then the output and the library close. The reset comes last and makes a second
// call return at once.
int32_t ShutdownSound() {
    if (!sDevice.started) return 1;
    StopAllVoices();
    FreeSpeechStreams();
    for (int32_t i = 0; i < sDevice.voiceCount; i++) AIL_release_sample_handle(sDevice.voices[size_t(i)]);
    AIL_waveOutClose(sDevice.driver);
    AIL_shutdown();
    sDevice = SoundDevice{};
    return 1;
}

void SetEffectsVolume(int32_t volume) {
    if (sDevice.started) AIL_set_digital_master_volume(sDevice.driver, volume);
}

int32_t PlaySample(int32_t sample, int32_t loops, int32_t volume, int32_t spare, int32_t pan,
                   int32_t* voice) {
    if (volume > 127) volume = 127;
    int32_t v = StartFreeVoice(sample, volume, loops, spare, pan);
    if (v <= 0) return 0;
    if (voice) *voice = v;
    return 1;
}

// Answers a voice token, 0 when no voice is finished, or -1 when sound is off or the sample cannot
// be played. Index 0 is returned as 1, which leaves 0 free to mean no voice.
int32_t StartFreeVoice(int32_t sample, int32_t volume, int32_t loops, int32_t, int32_t pan) {
    // A negative index is refused like one beyond the bank's count.
    if (!sDevice.started || sample < 0 || sample >= sBank.count || !sBank.entries[size_t(sample)].image)
        return -1;
    int32_t i = FirstFinishedVoice();
    if (i < 0) return 0;
    HSAMPLE s = sDevice.voices[size_t(i)];
    AIL_init_sample(s);
    AIL_set_sample_loop_count(s, loops);
    AIL_set_sample_pan(s, FixPan(pan));
    const BankEntry& b = sBank.entries[size_t(sample)];
    if (!AIL_set_sample_file(s, b.image, -1, b.bytes)) return -1; // not a WAV the output can play
    AIL_set_sample_volume(s, volume);
    AIL_start_sample(s);
    return i + 1;
}

// The token is zeroed even if it named no voice. It stands for a voice, not for one playing of it,
// so it acts on whatever that voice plays now.
int32_t StopVoice(int32_t* voice) {
    if (!voice || !sDevice.started) return 0;
    if (HSAMPLE s = VoiceHandle(voice)) AIL_end_sample(s);
    *voice = 0;
    return 1;
}

int32_t IsVoicePlaying(const int32_t* voice) {
    HSAMPLE s = VoiceHandle(voice);
    return s && AIL_sample_status(s) == SMP_PLAYING ? 1 : 0;
}

// The pan skips FixPan here, so the caller keeps it within 0-127. The answer is 1 even when the
// token names no voice.
int32_t SetVoicePan(const int32_t* voice, int32_t pan) {
    if (HSAMPLE s = VoiceHandle(voice)) AIL_set_sample_pan(s, pan);
    return 1;
}

int32_t SetVoiceRate(const int32_t* voice, int32_t rate) {
    if (HSAMPLE s = VoiceHandle(voice)) AIL_set_sample_playback_rate(s, rate);
    return 1;
}

int32_t SetVoiceVolume(const int32_t* voice, int32_t volume) {
    if (HSAMPLE s = VoiceHandle(voice)) AIL_set_sample_volume(s, volume);
    return 1;
}

void StopAllVoices() {
    if (!sDevice.started) return;
    for (int32_t i = 0; i < sDevice.voiceCount; i++) AIL_end_sample(sDevice.voices[size_t(i)]);
}

int32_t CountBusyVoices() {
    int32_t busy = 0;
    if (sDevice.started)
        for (int32_t i = 0; i < sDevice.voiceCount; i++)
            busy += AIL_sample_status(sDevice.voices[size_t(i)]) != SMP_DONE;
    return busy;
}

// Samples are numbered in load order across calls: with 3 entries in the bank, the next name
// becomes sample 3. The list ends at a null pointer or at a name beginning with '?'.
void LoadSampleFiles(const char* folder, const char* const* names, int32_t pathKind) {
    for (int32_t n = 0; names && names[n] && names[n][0] != '?' && sBank.count < kMaxBankSamples; n++) {
        char path[kFullPathSize];
        std::snprintf(path, sizeof path, "%s%s", folder ? folder : "", names[n]);
        // A file that fails to load still takes an entry, with a null image, so the samples after
        // it keep their numbers.
        void* image = LoadWholeFile(path, pathKind);
        sBank.entries[size_t(sBank.count++)] = BankEntry{image, image ? GetLastLoadedSize() : 0};
    }
    PushCleanup(FreeSampleBank);
}

// Keeps the pointer without copying the image, and FreeSampleBank hands it to FreeMemory. An image
// from elsewhere has to be dropped with ForgetSampleBank instead.
int32_t AddBankSample(const void* image, uint32_t bytes) {
    if (sBank.count >= kMaxBankSamples) return 0;
    sBank.entries[size_t(sBank.count++)] = BankEntry{const_cast<void*>(image), bytes};
    return 1;
}

int32_t FreeSampleBank() {
    StopAllVoices(); // no voice may go on reading a freed image
    for (int32_t i = 0; i < sBank.count; i++)
        if (sBank.entries[size_t(i)].image) FreeMemory(sBank.entries[size_t(i)].image);
    ForgetSampleBank();
    return 1;
}

void ForgetSampleBank() {
    sBank = SampleBank{};
}

int32_t GetBankSampleCount() {
    return sBank.count;
}

void AllocSpeechStreams() {
    if (!sDevice.started || sSpeech.streamsAllocated) return;
    // Four times the library's minimum, which allows longer gaps between service calls before a
    // voice runs dry.
    sSpeech.streamBytes =
        uint32_t(4 * AIL_minimum_sample_buffer_size(sDevice.driver, kSpeechRate, DIG_F_MONO_8));
    for (StreamSlot& s : sSpeech.streams) {
        s.bufferA = static_cast<uint8_t*>(AllocMemory(sSpeech.streamBytes));
        s.bufferB = static_cast<uint8_t*>(AllocMemory(sSpeech.streamBytes));
        s.voice = -1;
        s.file = INVALID_HANDLE_VALUE;
        s.active = 0;
    }
    sSpeech.streamsAllocated = 1;
}

int32_t StartSpeechStream(const char* file, int32_t, int32_t volume, int32_t, int32_t, int32_t, int32_t pan) {
    if (!sDevice.started || !sSpeech.streamsAllocated || !file) return 0;
    int32_t slot = 0;
    while (slot < kSpeechStreams && sSpeech.streams[size_t(slot)].active) slot++;
    // With no slot idle, all speech is cut off, not just one stream. That also finishes those
    // voices, so the search below can find one.
    if (slot == kSpeechStreams) {
        StopSpeechStreams();
        slot = 0;
    }
    StreamSlot& s = sSpeech.streams[size_t(slot)];
    int32_t voice = FirstFinishedVoice();
    if (voice < 0) return 0;
    s.file = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (s.file == INVALID_HANDLE_VALUE) return 0;
    HSAMPLE h = sDevice.voices[size_t(voice)];
    AIL_init_sample(h);
    AIL_set_sample_type(h, DIG_F_MONO_8, 0);
    AIL_set_sample_pan(h, FixPan(pan));
    AIL_set_sample_playback_rate(h, kSpeechRate);
    if (volume != -1) AIL_set_sample_volume(h, volume);
    s.voice = voice;
    int32_t ready = AIL_sample_buffer_ready(h);
    if (ready < 0) {
        EndStream(s); // the file is not left open behind a stream that never started
        return 0;
    }
    // The library names the half that wants data, 0 or 1, and the slot's buffers are paired with
    // those numbers, so the one being played is not overwritten.
    uint8_t* buffer = ready == 0 ? s.bufferA : s.bufferB;
    AIL_load_sample_buffer(h, uint32_t(ready), buffer, ReadStream(s, buffer));
    s.active = 1;
    sSpeech.tailRunning = 0;
    return 1;
}

// At the end of the file ReadStream yields 0 bytes, and the empty buffer tells the library that no
// more is coming. The voice then reaches SMP_DONE, and a later call closes the file and frees the
// slot.
void ServiceSpeechStreams() {
    if (!sDevice.started || !sSpeech.streamsAllocated) return;
    for (StreamSlot& s : sSpeech.streams) {
        if (!s.active) continue;
        HSAMPLE h = sDevice.voices[size_t(s.voice)];
        if (AIL_sample_status(h) == SMP_DONE) {
            AIL_end_sample(h);
            EndStream(s);
            continue;
        }
        int32_t ready = AIL_sample_buffer_ready(h);
        if (ready < 0) continue;
        uint8_t* buffer = ready == 0 ? s.bufferA : s.bufferB;
        AIL_load_sample_buffer(h, uint32_t(ready), buffer, ReadStream(s, buffer));
    }
}

void StopSpeechStreams() {
    if (!sSpeech.streamsAllocated) return;
    for (StreamSlot& s : sSpeech.streams) {
        if (!s.active) continue;
        if (sDevice.started) AIL_end_sample(sDevice.voices[size_t(s.voice)]);
        EndStream(s);
    }
}

// Streams are stopped before their buffers are freed, because a voice could otherwise still be
// reading one.
void FreeSpeechStreams() {
    if (!sSpeech.streamsAllocated) return;
    StopSpeechStreams();
    for (StreamSlot& s : sSpeech.streams) {
        FreeMemory(s.bufferA);
        FreeMemory(s.bufferB);
        s.bufferA = s.bufferB = nullptr;
    }
    sSpeech.streamsAllocated = 0;
}

// A stream counts as busy until ServiceSpeechStreams or a stop retires it. Without the hardware
// flag, a tail follows the last one.
int32_t IsSpeechBusy() {
    if (!sDevice.started || !sSpeech.streamsAllocated) return 0;
    for (const StreamSlot& s : sSpeech.streams) {
        if (s.active) {
            sSpeech.tailRunning = 0;
            return 1;
        }
    }
    if (gpRender3DState && gpRender3DState->bHardware) return 0;
    // The frequency is ticks per second, so the tail lasts one second: at 1,000,000 a second,
    // 400,000 elapsed ticks are still busy and 1,000,000 are not.
    if (sSpeech.tailRunning) return Counter() - sSpeech.tailStart < sSpeech.tailFrequency ? 1 : 0;
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    sSpeech.tailFrequency = f.u.LowPart;
    sSpeech.tailStart = Counter();
    sSpeech.tailRunning = 1;
    return 1;
}

int32_t OpenCdAudio() {
    if (!sDevice.started) return 0;
    if (sCd.cd) return 1;
    sCd.cd = AIL_redbook_open(0);
    if (!sCd.cd) return 0;
    PushCleanup(CloseCdAudio);
    sCd.track = -1;
    return 1;
}

// The old track stops before the new one is looked up, so a request for a track of no length
// answers 0 and leaves the disc silent.
int32_t PlayCdTrack(int32_t track, int32_t volume, int32_t, int32_t) {
    if (sCd.playing) StopCdTrack();
    if (!sCd.cd) return 0;
    uint32_t start = 0, end = 0;
    AIL_redbook_track_info(sCd.cd, uint32_t(track), &start, &end);
    if (start == end) return 0;
    sCd.start = start;
    sCd.end = end;
    sCd.expectedMs = end - start + kCdReplayGraceMs;
    sCd.startedMs = uint32_t(crt::clock());
    SetCdVolume(volume);
    AIL_redbook_play(sCd.cd, start, end);
    sCd.volume = volume;
    sCd.playing = 1;
    sCd.track = track;
    return track;
}

void StopCdTrack() {
    if (sCd.playing && sCd.cd) AIL_redbook_stop(sCd.cd);
    sCd.playing = 0;
    sCd.track = -1;
}

void SetCdVolume(int32_t volume) {
    if (sCd.cd) AIL_redbook_set_volume(sCd.cd, volume);
}

void PollCdTrack(int32_t loop) {
    if (!sCd.cd || !sCd.playing) return;
    // The drive is not asked for its status until the track's length plus the grace time has
    // passed. Unsigned subtraction keeps the elapsed time right when the clock wraps.
    if (uint32_t(crt::clock()) - sCd.startedMs <= sCd.expectedMs) return;
    if (AIL_redbook_status(sCd.cd) != REDBOOK_STOPPED || sCd.track == -1) return;
    // With playing at 0, PlayCdTrack does not stop the disc first, and without loop the polling
    // ends here.
    sCd.playing = 0;
    if (loop) PlayCdTrack(sCd.track, sCd.volume, 0, 0);
}

int32_t CloseCdAudio() {
    StopCdTrack();
    if (sCd.cd) AIL_redbook_close(sCd.cd);
    sCd = CdState{};
    return 1;
}

int32_t IsCdPlaying() {
    return sCd.playing;
}

int32_t IsSoundStarted() {
    return sDevice.started;
}

// Tells only whether an output is open; the handle itself stays private.
int32_t GetSoundDriver() {
    return sDevice.driver ? 1 : 0;
}

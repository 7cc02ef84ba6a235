/*
 * Plays sample voices and a CD track by mixing them in software, with the platform clock deciding
 * how much sound is due. All state sits in gLib: the open output, a fixed table of voices and the
 * CD voice. MixerAdvance turns elapsed clock time into a frame count, Mix sums the playing voices
 * and the CD into signed 16-bit frames, and OutputWrite receives them. Calls such as the volume,
 * pan and rate setters run MixerAdvance before they change a voice, so time already passed is
 * mixed with the old settings. Startup comes first, then opening the output, then allocating
 * handles.
 */
#include "platform/sound.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/host.h"
#include "platform/sound/mixer.h"
#include "platform/sound/output.h"
#include "platform/sound/testing.h"
#include "platform/sound/wav.h"
#include "platform/win32/clock.h"
#include "platform/win32/keyboard.h"

// What an HSAMPLE points to. It is embedded in a Voice, and index names that voice's slot in
// gLib.voices, which lets VoiceOf get from the handle back to the voice.
struct SAMPLE {
    int32_t index;
};
struct DIG_DRIVER {
    int32_t unused;
};

namespace {

constexpr int kMaxHandles = 64;
constexpr int kPreferences = 64;
constexpr uint32_t kMixChunk = 1024;
constexpr uint32_t kMaxCatchUpSeconds = 4; // a longer gap (a paused clock) is skipped, not mixed
constexpr uint32_t kSdlLeadDivisor = 10;   // SDL is handed a tenth of a second ahead of the clock

// One half of a double-buffered stream. filled is set on loading and cleared in EndOfData once the
// bytes have played.
struct Stream {
    std::vector<uint8_t> bytes;
    int32_t filled;
};

// One slot of the voice table. It plays from one source at a time: data when streaming is 0,
// otherwise the buffer that playing names. The upper 32 bits of position are the frame index and
// the lower 32 the fraction, so 2.5 frames is 0x2_80000000.
struct Voice {
    SAMPLE handle;
    int32_t allocated;
    uint32_t status;
    int32_t format;
    uint32_t flags;
    int32_t rate, volume, pan, loopCount, loopsPlayed;
    const uint8_t* data; // the sample file's data, or null while streaming
    uint32_t dataBytes;
    uint64_t position; // 32.32 frames into the current data
    // Streams: two buffers played in the order they were loaded.
    std::array<Stream, 2> buffers;
    int32_t playing;   // buffer being played, -1 none
    int32_t nextLoad;  // the buffer the handle wants next
    int32_t endMarked; // a buffer of 0 bytes was loaded
    int32_t streaming;
    uint32_t bytesPlayed;
};

// The CD track's sound. The bytes behind data belong to the caller of MixerCdPlay, who must call
// MixerCdStop before freeing them.
struct CdVoice {
    int32_t active;
    const uint8_t* data;
    WavInfo format;
    uint64_t position;
    int32_t volume;
};

// All mixer state in one object, so a test reset can assign a fresh one. handleLimit below 0 means
// no limit apart from the table's size; openedAt is in clock counts and, with mixedFrames, is what
// MixerAdvance measures against.
struct Library {
    int32_t started;
    int32_t open;
    DIG_DRIVER driver;
    uint32_t rate, bits, channels;
    int32_t masterVolume;
    std::array<int32_t, kPreferences> preferences;
    std::array<Voice, kMaxHandles> voices;
    int32_t everAllocated;
    int32_t handleLimit;
    std::vector<uint32_t> refusedRates;
    uint64_t mixedFrames; // frames handed out since the output opened
    uint64_t openedAt;
    int32_t testMixing;
    int32_t buffersBusy;
    CdVoice cd;
};
Library gLib;

// Maps a handle to its voice, or null when the index is out of range, the pointer is not the
// handle stored in that slot, or the slot has been released. Calls on a released handle therefore
// do nothing. The pointer is read before it is checked, so it must point to readable memory.
Voice* VoiceOf(HSAMPLE s) {
    if (!s || s->index < 0 || s->index >= kMaxHandles) return nullptr;
    Voice& v = gLib.voices[size_t(s->index)];
    return &v.handle == s && v.allocated ? &v : nullptr;
}

// Bit 0 of a format means 16-bit and bit 1 means stereo, so DIG_F_STEREO_16 (3) gives 2 * 2 = 4
// bytes a frame.
uint32_t FrameBytes(int32_t format) {
    return (format & 1 ? 2u : 1u) * (format & 2 ? 2u : 1u);
}

// Puts the settings back to their defaults and drops any data or loaded buffers; allocated and the
// handle stay as they are. This is also where endMarked is cleared, so a stream that was given its
// end needs it before it can take buffers again.
void ResetVoice(Voice& v) {
    v.status = SMP_DONE;
    v.format = DIG_F_MONO_8;
    v.flags = 0;
    v.rate = 11025;
    v.volume = 127;
    v.pan = 64;
    v.loopCount = 1;
    v.loopsPlayed = 0;
    v.data = nullptr;
    v.dataBytes = 0;
    v.position = 0;
    for (Stream& b : v.buffers) {
        b.bytes.clear();
        b.filled = 0;
    }
    v.playing = -1;
    v.nextLoad = 0;
    v.endMarked = 0;
    v.streaming = 0;
    v.bytesPlayed = 0;
}

// One source frame as two 16-bit values (mono sources give the same value twice).
void ReadFrame(const uint8_t* p, int32_t format, uint32_t flags, int32_t& left, int32_t& right) {
    // 8-bit values are scaled to the 16-bit range: unsigned 128 is silence and gives 0, 255 gives
    // 32512 and 0 gives -32768. 16-bit data is read low byte first, and the sign flag does not
    // affect it.
    auto one = [&](const uint8_t* q) -> int32_t {
        if (format & 1) return int16_t(uint16_t(q[0] | q[1] << 8));
        return flags & DIG_PCM_SIGN ? int32_t(int8_t(q[0])) * 256 : (int32_t(q[0]) - 128) * 256;
    };
    left = one(p);
    right = format & 2 ? one(p + (format & 1 ? 2 : 1)) : left;
}

// The data the voice plays now: the file or the stream buffer in play; false when it has none.
bool Source(Voice& v, const uint8_t*& data, uint32_t& bytes) {
    if (!v.streaming) {
        data = v.data;
        bytes = v.dataBytes;
        return data != nullptr;
    }
    // A starved stream has no buffer in play, which makes MixVoice leave the rest of its frames
    // silent.
    if (v.playing < 0) return false;
    data = v.buffers[size_t(v.playing)].bytes.data();
    bytes = uint32_t(v.buffers[size_t(v.playing)].bytes.size());
    return true;
}

// The voice ran off the end of its data: loop, take the next stream buffer, or finish.
void EndOfData(Voice& v) {
    v.position = 0;
    if (!v.streaming) {
        v.loopsPlayed++;
        // With loopCount 3 the first two ends give loopsPlayed 1 and 2 and play on; the third
        // makes it 3 and finishes the voice.
        if (v.loopCount == 0 || v.loopsPlayed < v.loopCount) return;
        v.status = SMP_DONE;
        return;
    }
    Stream& done = v.buffers[size_t(v.playing)];
    // The buffer is emptied before the other is looked at, so AIL_sample_buffer_ready can offer it
    // again.
    done.bytes.clear();
    done.filled = 0;
    int32_t other = v.playing ^ 1;
    if (v.buffers[size_t(other)].filled) {
        v.playing = other;
        return;
    }
    v.playing = -1;
    if (v.endMarked) v.status = SMP_DONE; // else starved: it waits for the next buffer
}

// Adds up to frames output frames of one voice into mix, stopping early when the voice finishes or
// starves. There is no interpolation: each output frame takes the source frame that the whole part
// of position names.
void MixVoice(Voice& v, int32_t* mix, uint32_t frames) {
    int32_t master = gLib.masterVolume;
    for (uint32_t f = 0; f < frames && v.status == SMP_PLAYING; f++) {
        const uint8_t* data = nullptr;
        uint32_t bytes = 0;
        if (!Source(v, data, bytes)) return;
        uint32_t frameBytes = FrameBytes(v.format);
        uint32_t count = bytes / frameBytes;
        uint64_t index = v.position >> 32;
        if (index >= count) {
            EndOfData(v);
            // At f == 0 this wraps round, and the loop's f++ brings it back to 0, which unsigned
            // arithmetic allows.
            f--; // this output frame is taken from what follows
            // Data shorter than one frame would otherwise loop without producing a frame, for ever
            // when loopCount is 0. A stream needs no such stop, because EndOfData uses up one
            // buffer each time.
            if (count == 0 && !v.streaming) v.status = SMP_DONE;
            continue;
        }
        int32_t l, r;
        ReadFrame(data + index * frameBytes, v.format, v.flags, l, r);
        // Volume and master each reach 127, so dividing by 127 * 127 brings full volume back to
        // unity. A sample of 1000 at volume 64, master 127 and centre pan gives 1000 * 8128 * 64 /
        // 1032256 = 503 on the left. The 64-bit type is needed because the products pass 32 bits.
        int64_t gain = int64_t(v.volume) * master;
        // The two sides have different full values, 64 on the left and 63 on the right, matched by
        // the divisors below. Pan 96 gives 31/64 on the left and full on the right; pan 0 silences
        // the right and pan 127 the left.
        int32_t lg = v.pan <= 64 ? 64 : 127 - v.pan; // linear balance: full on the near side
        int32_t rg = v.pan >= 64 ? 63 : v.pan;
        if (gLib.channels == 2) {
            mix[2 * f] += int32_t(l * gain * lg / (127 * 127 * 64));
            mix[2 * f + 1] += int32_t(r * gain * rg / (127 * 127 * 63));
        } else {
            // A mono output averages the two sides and leaves pan out.
            mix[f] += int32_t((l + r) / 2 * gain / (127 * 127));
        }
        // The source frames to move per output frame, in 32.32. A rate of 11025 into a 22050
        // output gives a step of 0x80000000, half a frame, so each source frame is heard twice.
        uint64_t step = (uint64_t(uint32_t(v.rate > 0 ? v.rate : 1)) << 32) / gLib.rate;
        uint64_t before = v.position >> 32;
        v.position += step;
        uint64_t moved = (v.position >> 32) - before;
        // Counts whole source frames passed, not output frames, so the figure stays in bytes of
        // the stream's own format.
        if (v.streaming) v.bytesPlayed += uint32_t(moved * frameBytes);
    }
}

// Like MixVoice for the CD, but with its own volume: the digital master volume and pan do not
// apply. At the end of the data it turns itself off, and the CD's play time is kept apart from
// this.
void MixCd(int32_t* mix, uint32_t frames) {
    CdVoice& cd = gLib.cd;
    if (!cd.active || !cd.data) return;
    uint32_t frameBytes = cd.format.channels * cd.format.bits / 8;
    uint32_t count = cd.format.dataBytes / frameBytes;
    int32_t format = (cd.format.bits == 16 ? 1 : 0) | (cd.format.channels == 2 ? 2 : 0);
    uint64_t step = (uint64_t(cd.format.rate) << 32) / gLib.rate;
    for (uint32_t f = 0; f < frames; f++) {
        uint64_t index = cd.position >> 32;
        if (index >= count) {
            cd.active = 0;
            return;
        }
        int32_t l, r;
        ReadFrame(cd.data + index * frameBytes, format, 0, l, r);
        if (gLib.channels == 2) {
            mix[2 * f] += l * cd.volume / 127;
            mix[2 * f + 1] += r * cd.volume / 127;
        } else {
            mix[f] += (l + r) / 2 * cd.volume / 127;
        }
        cd.position += step;
    }
}

// out must have room for frames * channels values. Voices are summed in 32 bits and clamped once
// at the end, so two voices at 30000 make 60000 and come out as 32767 instead of wrapping, and
// opposite peaks can still cancel.
void Mix(int16_t* out, uint32_t frames) {
    std::vector<int32_t> mix(size_t(frames) * gLib.channels, 0);
    for (Voice& v : gLib.voices)
        if (v.allocated && v.status == SMP_PLAYING) MixVoice(v, mix.data(), frames);
    MixCd(mix.data(), frames);
    for (size_t i = 0; i < mix.size(); i++) out[i] = int16_t(std::clamp(mix[i], -32768, 32767));
}

} // namespace

// One line per voice start, stop and change on PLATFORM_LOG, stamped with the clock: a run can
// be checked by its sound. A sample is known by its data length.
void TraceVoice(const Voice& v, const char* what) {
    if (v.streaming) return; // speech streams: their own buffers, not samples
    char line[160];
    std::snprintf(line, sizeof line, "sound: %llu ms voice %d %s bytes %u loop %d volume %d pan %d rate %d\n",
                  static_cast<unsigned long long>(PlatformMillisecondsFromCounts(PlatformClockPeek())),
                  v.handle.index, what, v.dataBytes, v.loopCount, v.volume, v.pan, v.rate);
    HostTrace(line);
}

// Mixes what has fallen due since the last call and returns at once when nothing has. It does
// nothing while no output is open or while a test mixes on demand. Voice status changes at the end
// of data happen in here, so code that reads a status calls this first.
void MixerAdvance() {
    if (!gLib.open || gLib.testMixing) return;
    uint64_t elapsed = PlatformClockPeek() - gLib.openedAt;
    // Whole seconds and the remainder are scaled apart, which keeps elapsed * rate from
    // overflowing on a long run. At 22050 Hz, 2.5 seconds gives 2 * 22050 + 11025 = 55125 frames.
    // The total is counted from openedAt each time, so rounding does not build up.
    uint64_t due = elapsed / kPlatformCounterFrequency * gLib.rate +
                   elapsed % kPlatformCounterFrequency * gLib.rate / kPlatformCounterFrequency;
    if (OutputIsSdl()) due += gLib.rate / kSdlLeadDivisor; // so SDL never runs dry between two calls
    if (due <= gLib.mixedFrames) return;
    uint64_t frames = due - gLib.mixedFrames;
    uint64_t limit = uint64_t(gLib.rate) * kMaxCatchUpSeconds;
    if (frames > limit) {
        // The skipped frames count as mixed although no voice moves through them: after a
        // 10-second gap the voices go on from where they were and play 4 seconds' worth.
        gLib.mixedFrames += frames - limit;
        frames = limit;
    }
    std::vector<int16_t> chunk(size_t(kMixChunk) * gLib.channels);
    // One advance reaches SDL whole: its audio thread never takes the first chunks alone and pads
    // the buffer with silence before the next.
    OutputHold(1);
    while (frames > 0) {
        uint32_t n = uint32_t(std::min<uint64_t>(frames, kMixChunk));
        Mix(chunk.data(), n);
        OutputWrite(chunk.data(), n, gLib.channels);
        gLib.mixedFrames += n;
        frames -= n;
    }
    OutputHold(0);
}

void MixerCdPlay(const uint8_t* data, const WavInfo& format, uint32_t) {
    gLib.cd.active = 1;
    gLib.cd.data = data;
    gLib.cd.format = format;
    gLib.cd.position = 0;
}

// Dropping the pointer as well as the flag is what lets the owner free or replace the track's
// bytes afterwards.
void MixerCdStop() {
    gLib.cd.active = 0;
    gLib.cd.data = nullptr;
}

void MixerCdVolume(int32_t volume) {
    gLib.cd.volume = std::clamp(volume, 0, 127);
}

int32_t AIL_startup() {
    if (!gLib.started) {
        gLib.started = 1;
        gLib.preferences.fill(0);
        gLib.preferences[DIG_MIXER_CHANNELS] = 16;
        gLib.preferences[DIG_DEFAULT_VOLUME] = 127;
        // A limit of 0 would refuse the first handle, so the zero-initialised value becomes -1, no
        // limit.
        if (gLib.handleLimit == 0) gLib.handleLimit = -1;
        gLib.cd.volume = 127;
    }
    return 1;
}

void AIL_shutdown() {
    if (gLib.open) AIL_waveOutClose(&gLib.driver);
    gLib.started = 0;
}

// The value is stored and handed back. The mixer channel preference does not bound the number of
// handles; handleLimit and the voice table do that.
int32_t AIL_set_preference(uint32_t number, int32_t value) {
    if (number >= uint32_t(kPreferences)) return 0;
    int32_t before = gLib.preferences[number];
    gLib.preferences[number] = value;
    return before;
}

// Fails with 1 for a wrong call or state (not started, already open, a device other than 0), 2 for
// a format outside PCM, 1 or 2 channels, 8 or 16 bits and 4000-48000 Hz, and 3 for a rate a test
// has refused. The lower bound also keeps gLib.rate from being 0, since the mixer divides by it.
int32_t AIL_waveOutOpen(HDIGDRIVER* driver, void** waveOut, int32_t device, const PCMWAVEFORMAT* format) {
    if (driver) *driver = nullptr;
    if (waveOut) *waveOut = nullptr;
    if (!gLib.started || !driver || !format || device != 0 || gLib.open) return 1;
    const WAVEFORMAT& wf = format->wf;
    uint32_t bits = format->wBitsPerSample;
    if (wf.wFormatTag != WAVE_FORMAT_PCM || (wf.nChannels != 1 && wf.nChannels != 2) ||
        (bits != 8 && bits != 16) || wf.nSamplesPerSec < 4000 || wf.nSamplesPerSec > 48000)
        return 2;
    if (std::find(gLib.refusedRates.begin(), gLib.refusedRates.end(), wf.nSamplesPerSec) !=
        gLib.refusedRates.end())
        return 3;
    gLib.open = 1;
    gLib.rate = wf.nSamplesPerSec;
    // Kept for reporting; the mix goes out as 16-bit even when 8 was asked for.
    gLib.bits = bits;
    gLib.channels = wf.nChannels;
    gLib.masterVolume = 127;
    gLib.mixedFrames = 0;
    gLib.openedAt = PlatformClockPeek();
    // The result is not needed: without an SDL device the frames are dropped and the voices still
    // advance by the clock.
    OutputOpen(gLib.rate, gLib.channels);
    PlatformSetPumpHook(MixerAdvance);
    *driver = &gLib.driver;
    return 0;
}

void AIL_waveOutClose(HDIGDRIVER driver) {
    if (driver != &gLib.driver || !gLib.open) return;
    // Frames due up to now are mixed while the output still exists. The hook goes before the
    // output does, so the pump no longer calls the mixer.
    MixerAdvance();
    PlatformSetPumpHook(nullptr);
    OutputClose();
    for (Voice& v : gLib.voices) {
        if (v.allocated) ResetVoice(v);
        v.allocated = 0;
    }
    gLib.open = 0;
    MixerCdStop();
}

void AIL_set_digital_master_volume(HDIGDRIVER driver, int32_t volume) {
    if (driver != &gLib.driver || !gLib.open) return;
    MixerAdvance();
    gLib.masterVolume = std::clamp(volume, 0, 127);
}

HSAMPLE AIL_allocate_sample_handle(HDIGDRIVER driver) {
    if (driver != &gLib.driver || !gLib.open) return nullptr;
    int32_t inUse = 0;
    // allocated is 0 or 1, so the sum is the number of handles in use.
    for (const Voice& v : gLib.voices) inUse += v.allocated;
    if (gLib.handleLimit >= 0 && inUse >= gLib.handleLimit) return nullptr;
    for (int i = 0; i < kMaxHandles; i++) {
        Voice& v = gLib.voices[size_t(i)];
        if (v.allocated) continue;
        ResetVoice(v);
        v.allocated = 1;
        v.handle.index = i;
        // Highest slot used so far plus one; it does not fall on release, and it bounds the
        // indexes PlatformTestSoundVoice accepts.
        gLib.everAllocated = std::max(gLib.everAllocated, i + 1);
        return &v.handle;
    }
    return nullptr;
}

void AIL_release_sample_handle(HSAMPLE sample) {
    if (Voice* v = VoiceOf(sample)) {
        MixerAdvance();
        ResetVoice(*v);
        v->allocated = 0;
        v->status = SMP_FREE;
    }
}

void AIL_init_sample(HSAMPLE sample) {
    if (Voice* v = VoiceOf(sample)) {
        MixerAdvance();
        ResetVoice(*v);
    }
}

int32_t AIL_set_sample_file(HSAMPLE sample, const void* image, int32_t, uint32_t imageBytes) {
    Voice* v = VoiceOf(sample);
    if (!v) return 0;
    MixerAdvance();
    WavInfo info;
    // The old source is dropped before parsing, so a rejected image leaves nothing for
    // AIL_start_sample to play.
    v->data = nullptr;
    v->dataBytes = 0;
    v->streaming = 0;
    if (!ParseWav(image, imageBytes, &info)) return 0;
    v->format = (info.bits == 16 ? 1 : 0) | (info.channels == 2 ? 2 : 0);
    v->flags = 0;
    v->rate = int32_t(info.rate);
    // A pointer is kept, not a copy, and MixVoice reads through it on later advances. The bytes
    // must stay valid until the voice gets another source or is reset.
    v->data = info.data;
    v->dataBytes = info.dataBytes;
    v->position = 0;
    v->loopsPlayed = 0;
    return 1;
}

void AIL_set_sample_type(HSAMPLE sample, int32_t format, uint32_t flags) {
    if (Voice* v = VoiceOf(sample)) {
        MixerAdvance();
        v->format = format & 3;
        v->flags = flags;
    }
}

void AIL_set_sample_loop_count(HSAMPLE sample, int32_t count) {
    // 0 loops for ever, and a negative count is taken as 1.
    if (Voice* v = VoiceOf(sample)) v->loopCount = count < 0 ? 1 : count;
}

void AIL_set_sample_pan(HSAMPLE sample, int32_t pan) {
    if (Voice* v = VoiceOf(sample)) {
        MixerAdvance();
        const int32_t was = v->pan;
        v->pan = std::clamp(pan, 0, 127);
        if (v->status == SMP_PLAYING && v->pan != was) TraceVoice(*v, "pan");
    }
}

void AIL_set_sample_volume(HSAMPLE sample, int32_t volume) {
    if (Voice* v = VoiceOf(sample)) {
        MixerAdvance();
        const int32_t was = v->volume;
        v->volume = std::clamp(volume, 0, 127);
        if (v->status == SMP_PLAYING && v->volume != was) TraceVoice(*v, "volume");
    }
}

void AIL_set_sample_playback_rate(HSAMPLE sample, int32_t rate) {
    if (Voice* v = VoiceOf(sample)) {
        MixerAdvance();
        const int32_t was = v->rate;
        v->rate = std::clamp(rate, 1, 200000);
        if (v->status == SMP_PLAYING && v->rate != was) TraceVoice(*v, "rate");
    }
}

void AIL_start_sample(HSAMPLE sample) {
    Voice* v = VoiceOf(sample);
    if (!v) return;
    MixerAdvance();
    // The source survives both AIL_end_sample and a natural end, so a sample can be started again
    // without setting its file anew.
    if (!v->data && !v->streaming) return; // nothing to play
    v->position = 0;
    v->loopsPlayed = 0;
    v->status = SMP_PLAYING;
    TraceVoice(*v, "start");
}

void AIL_end_sample(HSAMPLE sample) {
    if (Voice* v = VoiceOf(sample)) {
        MixerAdvance();
        if (v->status == SMP_PLAYING) TraceVoice(*v, "stop");
        if (v->status == SMP_PLAYING || v->status == SMP_STOPPED) v->status = SMP_DONE;
    }
}

// Advances first, so a voice whose data ran out since the last call is reported as SMP_DONE. A
// released or null handle answers SMP_FREE.
uint32_t AIL_sample_status(HSAMPLE sample) {
    Voice* v = VoiceOf(sample);
    if (!v) return SMP_FREE;
    MixerAdvance();
    return v->status;
}

int32_t AIL_minimum_sample_buffer_size(HDIGDRIVER driver, int32_t rate, int32_t format) {
    if (driver != &gLib.driver || !gLib.open || rate <= 0) return 0;
    // A tenth of a second of the source, rounded up to whole 256-byte blocks.
    uint32_t bytes = uint32_t(rate) / 10 * FrameBytes(format & 3);
    // For 22050 Hz 16-bit mono, 2205 * 2 = 4410 bytes rounds up to 18 blocks, 4608 bytes.
    return int32_t((bytes + 255) / 256 * 256);
}

int32_t AIL_sample_buffer_ready(HSAMPLE sample) {
    Voice* v = VoiceOf(sample);
    if (!v) return -1;
    MixerAdvance();
    // Once the end is marked no more buffers are asked for.
    if (v->endMarked || gLib.buffersBusy) return -1;
    return v->buffers[size_t(v->nextLoad)].filled ? -1 : v->nextLoad;
}

// Expects the buffer AIL_sample_buffer_ready offered, as it replaces the contents without looking
// at filled. Loading the first buffer turns the handle into a stream and starts it;
// AIL_start_sample is not needed.
void AIL_load_sample_buffer(HSAMPLE sample, uint32_t buffer, const void* data, uint32_t bytes) {
    Voice* v = VoiceOf(sample);
    if (!v || buffer > 1) return;
    MixerAdvance();
    v->streaming = 1;
    v->data = nullptr;
    if (bytes == 0 || !data) {
        v->endMarked = 1;
        // A starved stream has nothing left to run out, so EndOfData would not come round to
        // finish it. One still playing is finished there.
        if (v->playing < 0 && v->status == SMP_PLAYING) v->status = SMP_DONE;
        return;
    }
    Stream& b = v->buffers[buffer];
    b.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    b.filled = 1;
    v->nextLoad = int32_t(buffer ^ 1);
    // Nothing in play means a new or starved stream, which begins this buffer at once. Otherwise
    // the buffer waits until EndOfData switches to it.
    if (v->playing < 0) {
        v->playing = int32_t(buffer);
        v->position = 0;
    }
    v->status = SMP_PLAYING;
}

void PlatformTestSoundReset() {
    if (gLib.open) AIL_waveOutClose(&gLib.driver);
    OutputClose();
    RedbookReset();
    gLib = Library{};
    gLib.handleLimit = -1;
}

void PlatformTestSoundRefuseRate(uint32_t rate) {
    gLib.refusedRates.push_back(rate);
}

void PlatformTestSoundBuffersBusy(int busy) {
    gLib.buffersBusy = busy;
}

void PlatformTestSoundHandleLimit(int32_t limit) {
    gLib.handleLimit = limit;
}

void PlatformTestSoundOutput(PlatformSoundOutput* out) {
    if (!out) return;
    int32_t handles = 0;
    for (const Voice& v : gLib.voices) handles += v.allocated;
    *out = PlatformSoundOutput{gLib.started,  gLib.open,         gLib.rate, gLib.bits,
                               gLib.channels, gLib.masterVolume, handles,   OutputIsSdl()};
}

int32_t PlatformTestSoundPreference(uint32_t number) {
    return number < uint32_t(kPreferences) ? gLib.preferences[number] : 0;
}

int PlatformTestSoundVoice(int32_t index, PlatformSoundVoice* out) {
    if (!out || index < 0 || index >= gLib.everAllocated) return 0;
    const Voice& v = gLib.voices[size_t(index)];
    uint32_t held = v.dataBytes;
    int32_t queued = 0;
    for (const Stream& b : v.buffers) {
        held += uint32_t(b.bytes.size());
        queued += b.filled;
    }
    // For a file this is the place within the current pass and returns to 0 on each loop; for a
    // stream it adds up over the buffers.
    uint32_t played = v.streaming ? v.bytesPlayed : uint32_t((v.position >> 32) * FrameBytes(v.format));
    *out = PlatformSoundVoice{v.allocated, v.allocated ? v.status : SMP_FREE,
                              v.format,    v.rate,
                              v.volume,    v.pan,
                              v.loopCount, held,
                              played,      queued};
    return 1;
}

int32_t PlatformTestSoundVoiceIndex(SAMPLE* sample) {
    return VoiceOf(sample) ? sample->index : -1;
}

void PlatformTestSoundMixOnClock() {
    gLib.testMixing = 0;
    gLib.mixedFrames = 0; // from now on, with no catch-up for the time mixed on demand
    gLib.openedAt = PlatformClockPeek();
}

void PlatformTestSoundMix(int16_t* out, uint32_t frames) {
    if (!gLib.open || !out) return;
    // The first call on demand brings the voices up to the clock; from then on time stands still
    // for them until PlatformTestSoundMixOnClock.
    if (!gLib.testMixing) MixerAdvance();
    gLib.testMixing = 1;
    Mix(out, frames);
    gLib.mixedFrames += frames;
}

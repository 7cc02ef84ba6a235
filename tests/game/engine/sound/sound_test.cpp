// The sound layer over the sound stand-in: output rates, voices, the bank, speech streams and CD audio,
// with every voice's state and the mixed frames read back from the stand-in.
#include "game/engine/sound/sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/engine/render/render3d.h"
#include "platform/sound.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/win32/clock.h"
#include "tests/game/fixtures/temp_disc.h"
#include "tools/makedisc/wavwriter.h"

namespace {

struct Sound : TempDisc {
    void SetUp() override {
        TempDisc::SetUp();
        PlatformTestSoundReset();
        PlatformTestSetWaveOutDevices(-1);
        PlatformTestClockSetVirtual(1, 0);
        PlatformTestClockSetStep(0);
    }
    void TearDown() override {
        TempDisc::TearDown(); // the sound's own releases unwind here
        ForgetSampleBank();
        PlatformTestSoundReset();
        PlatformTestSetWaveOutDevices(-1);
        PlatformTestClockSetVirtual(0, 0);
        // The environment belongs to the whole process, so the folder set by the CD test would
        // otherwise still be there for the next test.
        unsetenv("PLATFORM_CDAUDIO");
    }
    // Keeps the image alive for the bank, which holds only its address.
    void Bank(const std::vector<uint8_t>& image) {
        // The copy's bytes stay put when the outer vector grows, because moving an inner vector
        // hands over its buffer. Addresses already given to the bank therefore remain good.
        images.push_back(image);
        ASSERT_EQ(AddBankSample(images.back().data(), uint32_t(images.back().size())), 1);
    }
    static PlatformSoundVoice VoiceState(int32_t voice) {
        PlatformSoundVoice v{};
        PlatformTestSoundVoice(voice - 1, &v);
        return v;
    }
    // The channel count must match the output InitSound opened, since the mixer is told only the
    // number of frames and the buffer is sized here. Stereo comes interleaved: frame n has its
    // left value at 2n and its right at 2n + 1.
    static std::vector<int16_t> Mix(uint32_t frames, uint32_t channels) {
        std::vector<int16_t> out(size_t(frames) * channels);
        PlatformTestSoundMix(out.data(), frames);
        return out;
    }
    std::vector<std::vector<uint8_t>> images = std::vector<std::vector<uint8_t>>(0);
};

std::vector<uint8_t> Pcm16(int16_t value, uint32_t frames) {
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < frames; i++) {
        data.push_back(uint8_t(value));
        // Low byte first, as WAV data wants. Going through uint16_t keeps the sign out of the
        // shift: -800 is 0xFCE0 and gives E0, FC.
        data.push_back(uint8_t(uint16_t(value) >> 8));
    }
    return data;
}

TEST_F(Sound, OutputRateFallsBackByFlags) {
    struct Case {
        int32_t flags;
        std::vector<uint32_t> refused;
        int32_t answer;
        uint32_t rate, channels;
    };
    // Flag 8 starts the search at 44100 instead of 22050 and flag 2 asks for stereo; a refused
    // rate falls to the next lower one. So flags 8 with 44100 and 22050 refused end at 11025 mono,
    // and flags 0 with 22050 and 11025 refused fail without trying 44100.
    const Case cases[] = {
        {10, {}, 1, 44100, 2},     {10, {44100}, 1, 22050, 2},   {8, {44100, 22050}, 1, 11025, 1},
        {2, {22050}, 1, 11025, 2}, {0, {22050, 11025}, 0, 0, 0}, {10, {44100, 22050, 11025}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PlatformTestSoundReset();
        for (uint32_t r : c.refused) PlatformTestSoundRefuseRate(r);
        EXPECT_EQ(InitSound(c.flags), c.answer) << c.flags;
        PlatformSoundOutput out{};
        PlatformTestSoundOutput(&out);
        EXPECT_EQ(out.open, c.answer);
        EXPECT_EQ(out.started, c.answer) << "a failed start shuts the library down";
        EXPECT_EQ(IsSoundStarted(), c.answer);
        if (c.answer) {
            EXPECT_EQ(out.rate, c.rate) << c.flags;
            EXPECT_EQ(out.channels, c.channels);
            EXPECT_EQ(out.bits, 16u);
            EXPECT_EQ(out.handles, 12);
            EXPECT_EQ(PlatformTestSoundPreference(DIG_USE_WAVEOUT), 0);
            EXPECT_EQ(PlatformTestSoundPreference(DIG_RESAMPLING_TOLERANCE), 12);
            EXPECT_EQ(PlatformTestSoundPreference(DIG_LATENCY), 0x10000);
            EXPECT_EQ(InitSound(c.flags), 1); // started once
        }
        // Shuts the output down between rows; while it is still started, the next InitSound would
        // answer 1 without opening the rate under test.
        UnwindAllCleanups();
        EXPECT_EQ(IsSoundStarted(), 0);
    }
    PlatformTestSoundReset();
    // Fewer handles than the usual 12 is not a failure: the layer keeps the 5 it could get.
    PlatformTestSoundHandleLimit(5);
    ASSERT_EQ(InitSound(0), 1);
    PlatformSoundOutput out{};
    PlatformTestSoundOutput(&out);
    EXPECT_EQ(out.handles, 5);
}

TEST_F(Sound, WithoutAWaveDeviceEverythingIsHarmless) {
    PlatformTestSetWaveOutDevices(0);
    // The start answers 1 even with no device, so only IsSoundStarted tells whether there is any
    // sound.
    EXPECT_EQ(InitSound(10), 1);
    EXPECT_EQ(IsSoundStarted(), 0);
    Bank(ToneWav(1, 22050, 100));
    // An arbitrary non-zero handle, to show that a refused PlaySample leaves the caller's variable
    // as it was.
    int32_t voice = 7;
    EXPECT_EQ(PlaySample(0, 1, 100, 0, 64, &voice), 0);
    EXPECT_EQ(voice, 7);
    // -1 means the sound is not started; when it is started but every voice is taken, the answer
    // is 0.
    EXPECT_EQ(StartFreeVoice(0, 100, 1, 0, 64), -1);
    EXPECT_EQ(IsVoicePlaying(&voice), 0);
    EXPECT_EQ(StopVoice(&voice), 0);
    AllocSpeechStreams();
    EXPECT_EQ(StartSpeechStream("c:\\x.raw", 0, 127, 0, 0, 0, 64), 0);
    ServiceSpeechStreams();
    EXPECT_EQ(IsSpeechBusy(), 0);
    EXPECT_EQ(OpenCdAudio(), 0);
    EXPECT_EQ(PlayCdTrack(2, 100, 0, 0), 0);
    PollCdTrack(1);
    SetEffectsVolume(50);
    StopAllVoices();
    PlatformSoundOutput out{};
    PlatformTestSoundOutput(&out);
    EXPECT_EQ(out.started, 0);
    EXPECT_EQ(out.open, 0);
}

TEST_F(Sound, PlaySampleClampsAndNeverSteals) {
    PlatformTestSoundHandleLimit(2);
    ASSERT_EQ(InitSound(2), 1);
    Bank(ToneWav(3, 22050, 2000));
    struct Case {
        int32_t sample, volume, pan, loops;
        int32_t played, wantVolume, wantPan;
    };
    // Volume is cut to 127 at the top, but a pan outside 0 to 127 goes to the centre, 64, not to
    // the nearer end: both -1 and 128 give 64. The bank holds one sample, so index 1 is already
    // out of range.
    const Case cases[] = {
        {0, 200, 64, 1, 1, 127, 64}, {0, 50, -1, 0, 1, 50, 64},   {0, 50, 128, 3, 1, 50, 64},
        {0, 90, 0, 1, 1, 90, 0},     {0, 90, 127, 1, 1, 90, 127}, {1, 90, 64, 1, 0, 0, 0},
        {-1, 90, 64, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t voice = 0;
        EXPECT_EQ(PlaySample(c.sample, c.loops, c.volume, 0, c.pan, &voice), c.played) << c.sample;
        if (!c.played) {
            EXPECT_EQ(voice, 0);
            continue;
        }
        PlatformSoundVoice v = VoiceState(voice);
        EXPECT_EQ(v.status, uint32_t(SMP_PLAYING));
        EXPECT_EQ(v.volume, c.wantVolume);
        EXPECT_EQ(v.pan, c.wantPan) << c.pan;
        EXPECT_EQ(v.loopCount, c.loops);
        EXPECT_EQ(IsVoicePlaying(&voice), 1);
        EXPECT_EQ(StopVoice(&voice), 1);
        // Stopping also clears the caller's handle, so it can't go on naming a voice that may be
        // given to another sound.
        EXPECT_EQ(voice, 0);
    }
    int32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(PlaySample(0, 0, 100, 0, 64, &a), 1);
    ASSERT_EQ(PlaySample(0, 0, 100, 0, 64, &b), 1);
    // Both of the two handles are taken, so the third sample is refused and the first two play on.
    EXPECT_EQ(PlaySample(0, 0, 100, 0, 64, &c), 0);
    EXPECT_EQ(StartFreeVoice(0, 100, 0, 0, 64), 0);
    EXPECT_EQ(IsVoicePlaying(&a) + IsVoicePlaying(&b), 2);
    EXPECT_EQ(CountBusyVoices(), 2);
    // The setters pass nothing for the handles that mean no voice.
    for (int32_t none : {0, -1, 13}) {
        EXPECT_EQ(SetVoiceVolume(&none, 5), 1);
        EXPECT_EQ(SetVoicePan(&none, 5), 1);
        EXPECT_EQ(SetVoiceRate(&none, 5), 1);
        EXPECT_EQ(IsVoicePlaying(&none), 0);
    }
    // Still the volume it was started with: the 5 passed with the empty handles above did not land
    // on this voice.
    EXPECT_EQ(VoiceState(a).volume, 100);
    SetVoiceRate(&a, 11025);
    EXPECT_EQ(VoiceState(a).rate, 11025);
}

TEST_F(Sound, WavMixedWithItsVolumeAndPan) {
    ASSERT_EQ(InitSound(2 | 8), 1); // 44100 stereo
    Bank(BuildWav(1, 16, 44100, Pcm16(1000, 64)));
    Bank(BuildWav(1, 16, 22050, Pcm16(-800, 8)));
    struct Case {
        int32_t sample, volume, pan;
        int16_t left, right;
    };
    // Worked by hand: value x volume / 127 on the near side, x (127 - pan) / 64 or pan / 63 on the far one.
    const Case cases[] = {
        {0, 127, 64, 1000, 1000}, {0, 127, 0, 1000, 0},    {0, 127, 127, 0, 1000},
        {0, 64, 64, 503, 503},    {0, 127, 32, 1000, 507}, {1, 127, 64, -800, -800},
    };
    // Products are cut, not rounded: 1000 x 64 / 127 = 503.9 gives 503, and at pan 32 the right
    // side gets 1000 x 32 / 63 = 507.9, so 507.
    for (const Case& c : cases) {
        int32_t voice = 0;
        ASSERT_EQ(PlaySample(c.sample, 1, c.volume, 0, c.pan, &voice), 1);
        std::vector<int16_t> out = Mix(4, 2);
        EXPECT_EQ(out[0], c.left) << c.volume << " " << c.pan;
        EXPECT_EQ(out[1], c.right) << c.volume << " " << c.pan;
        // Four frames don't use up the 64-frame sample, so without the stop it would be mixed into
        // the next row's result.
        StopVoice(&voice);
    }
    // 8 frames at 22050 play as 16 at 44100, then the voice is done.
    int32_t voice = 0;
    ASSERT_EQ(PlaySample(1, 1, 127, 0, 64, &voice), 1);
    std::vector<int16_t> out = Mix(20, 2);
    // Frame 15 is the last of the 16 and frame 16 the first silent one, so the pair pins the exact
    // length.
    EXPECT_EQ(out[2 * 15], -800);
    EXPECT_EQ(out[2 * 16], 0);
    EXPECT_EQ(IsVoicePlaying(&voice), 0);
    // The master volume scales everything.
    SetEffectsVolume(0);
    ASSERT_EQ(PlaySample(0, 1, 127, 0, 64, &voice), 1);
    // The sample alone would give 1000 here, so the silence comes from the master volume.
    EXPECT_EQ(Mix(1, 2)[0], 0);
}

TEST_F(Sound, MangledWavIsRefused) {
    ASSERT_EQ(InitSound(0), 1);
    const std::vector<uint8_t> whole = ToneWav(1, 22050, 100);
    // The header still states the size of the whole file, which the remaining 60 bytes can't
    // supply. The bank takes the image all the same; it is PlaySample that refuses it.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + 60);
    Bank(cut);
    int32_t voice = 0;
    EXPECT_EQ(PlaySample(0, 1, 100, 0, 64, &voice), 0);
    // The refusal must also give back any voice taken for the attempt, or each bad sample would
    // cost one.
    EXPECT_EQ(CountBusyVoices(), 0);
}

TEST_F(Sound, BankTakesEightyFiveFiles) {
    std::vector<std::string> names;
    for (int i = 0; i < 90; i++) {
        names.push_back("S" + std::to_string(i) + ".WAV");
        Put("game/FE/SOUNDS/" + names.back(), ToneWav(uint32_t(i), 22050, 10));
    }
    std::vector<const char*> list;
    // The pointers are taken only once names is complete, because growing that vector can move its
    // strings and leave earlier pointers dangling.
    for (const std::string& n : names) list.push_back(n.c_str());
    list.push_back("?");
    LoadSampleFiles("FE\\SOUNDS\\", list.data(), PATH_HARD_DRIVE);
    EXPECT_EQ(GetBankSampleCount(), 85);
    uint8_t image[4] = {};
    EXPECT_EQ(AddBankSample(image, 4), 0);
    EXPECT_EQ(GetBankSampleCount(), 85);
    EXPECT_EQ(FreeSampleBank(), 1);
    EXPECT_EQ(GetBankSampleCount(), 0);

    // Any entry beginning with a question mark ends the list, whatever follows it, so S3.WAV is
    // not loaded and the count is 2.
    const char* three[] = {"S1.WAV", "S2.WAV", "?END", "S3.WAV"};
    LoadSampleFiles("FE\\SOUNDS\\", three, PATH_HARD_DRIVE);
    EXPECT_EQ(GetBankSampleCount(), 2);
}

struct Speech : Sound {
    void SetUp() override {
        Sound::SetUp();
        ASSERT_EQ(InitSound(0), 1); // 22050 mono: a stream's bytes come out one to one
        AllocSpeechStreams();
    }
    // Writes headerless 8-bit samples and returns the path the game would use for them. Steps of 7
    // run through all 256 byte values before repeating, so a lost, doubled or shifted stretch
    // shows up in a comparison.
    std::string Raw(const std::string& name, size_t bytes, uint8_t seed) {
        std::vector<uint8_t> data(bytes);
        for (size_t i = 0; i < bytes; i++) data[i] = uint8_t(seed + i * 7);
        Put(name, data);
        return "c:\\" + name;
    }
};

TEST_F(Speech, StreamRefillsAsTheMixerDrainsAndEndsAtTheFileEnd) {
    const size_t bytes = 30000;
    // Counted before the stream starts, as the baseline for showing that the file stays open while
    // streaming and is closed afterwards.
    const int handles = PlatformOpenHandleCount();
    ASSERT_EQ(StartSpeechStream(Raw("phrase.raw", bytes, 5).c_str(), 0, 127, 0, 0, 0, 64), 1);
    EXPECT_EQ(PlatformOpenHandleCount(), handles + 1);
    EXPECT_EQ(IsSpeechBusy(), 1);
    std::vector<int16_t> heard;
    int guard = 0;
    // At 735 frames a turn, 30000 bytes take 41 turns; the limit of 200 only stops a stream that
    // never ends.
    while (IsSpeechBusy() && guard++ < 200) {
        std::vector<int16_t> out = Mix(735, 1); // a frame of 1/30 s
        heard.insert(heard.end(), out.begin(), out.end());
        ServiceSpeechStreams();
        PlatformSoundVoice v = VoiceState(1);
        EXPECT_LE(v.buffersQueued, 2);
        // Speech goes on counting as busy for a while after its end and the clock stands still
        // here, so the voice's own status has to end the loop.
        if (v.status != SMP_PLAYING) break;
    }
    ServiceSpeechStreams();
    ASSERT_GE(heard.size(), bytes);
    for (size_t i = 0; i < bytes; i++) {
        // Unsigned 8-bit samples centre on 128 and are widened to 16 bits: the first byte, 5,
        // becomes (5 - 128) x 256 = -31488.
        ASSERT_EQ(heard[i], int16_t((int(uint8_t(5 + i * 7)) - 128) * 256)) << i;
    }
    EXPECT_EQ(heard[bytes], 0);
    EXPECT_EQ(VoiceState(1).status, uint32_t(SMP_DONE));
    EXPECT_EQ(VoiceState(1).bytesPlayed, bytes);
    EXPECT_EQ(PlatformOpenHandleCount(), handles); // the file is closed with the stream
}

TEST_F(Speech, AStreamThatCannotStartLeavesNoFileOpen) {
    const int handles = PlatformOpenHandleCount();
    PlatformTestSoundBuffersBusy(1);
    // The file exists and can be opened, so the start fails later, at the buffers, where the file
    // already open has to be closed again.
    EXPECT_EQ(StartSpeechStream(Raw("busy.raw", 1000, 1).c_str(), 0, 127, 0, 0, 0, 64), 0);
    EXPECT_EQ(PlatformOpenHandleCount(), handles);
    EXPECT_EQ(IsSpeechBusy(), 1); // only the tail: no stream plays
    PlatformTestSoundBuffersBusy(0);
}

TEST_F(Speech, AFourthStreamStopsTheOthersAndTakesSlotZero) {
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(
            StartSpeechStream(Raw("p" + std::to_string(i) + ".raw", 50000, 1).c_str(), 0, 100, 0, 0, 0, 64),
            1);
    EXPECT_EQ(CountBusyVoices(), 3);
    ASSERT_EQ(StartSpeechStream(Raw("p3.raw", 50000, 1).c_str(), 0, 100, 0, 0, 0, 20), 1);
    EXPECT_EQ(CountBusyVoices(), 1);
    EXPECT_EQ(VoiceState(1).status, uint32_t(SMP_PLAYING));
    // Only the fourth stream was given pan 20, so the first voice now carries it and not an
    // earlier stream.
    EXPECT_EQ(VoiceState(1).pan, 20);
    EXPECT_EQ(StartSpeechStream("c:\\missing.raw", 0, 100, 0, 0, 0, 64), 0);
    StopSpeechStreams();
    EXPECT_EQ(CountBusyVoices(), 0);
}

TEST_F(Speech, BusyForASecondAfterSpeechOnTheSoftwareDevice) {
    for (int hardware : {0, 1}) {
        Render3DState state{};
        state.bHardware = hardware;
        // The state lives only for one pass of the loop, so the global pointer has to be put back
        // before the pass ends.
        Render3DState* saved = gpRender3DState;
        gpRender3DState = &state;
        ASSERT_EQ(StartSpeechStream(Raw("short.raw", 100, 1).c_str(), 0, 127, 0, 0, 0, 64), 1);
        // The phrase is 100 frames long, so 200 frames drain it completely.
        Mix(200, 1);
        ServiceSpeechStreams(); // loads the end
        Mix(10, 1);
        ServiceSpeechStreams(); // ends the stream
        EXPECT_EQ(IsSpeechBusy(), hardware ? 0 : 1) << hardware;
        PlatformTestClockJump(kPlatformCounterFrequency / 2);
        EXPECT_EQ(IsSpeechBusy(), hardware ? 0 : 1) << hardware;
        // With the first jump this passes the full second, which ends the software device's tail;
        // with hardware there was no tail to wait for.
        PlatformTestClockJump(kPlatformCounterFrequency / 2 + 1);
        EXPECT_EQ(IsSpeechBusy(), 0) << hardware;
        gpRender3DState = saved;
    }
}

TEST_F(Sound, CdTrackReplaysOnlyWhenAsked) {
    ASSERT_EQ(WriteSoundFiles(root), 1);
    // Has to name the folder before OpenCdAudio, which takes its tracks from there.
    setenv("PLATFORM_CDAUDIO", (root + "/" + kCdAudioFolder).c_str(), 1);
    ASSERT_EQ(InitSound(2), 1);
    ASSERT_EQ(OpenCdAudio(), 1);
    EXPECT_EQ(PlayCdTrack(13, 100, 0, 0), 0); // no such track: nothing plays
    EXPECT_EQ(IsCdPlaying(), 0);
    for (int loop : {0, 1}) {
        // Success answers with the track number, not 1.
        ASSERT_EQ(PlayCdTrack(2, 90, 0, 0), 2);
        PlatformCdState cd{};
        PlatformTestCdState(&cd);
        EXPECT_EQ(cd.volume, 90);
        EXPECT_EQ(cd.playStart, 60000u);
        EXPECT_EQ(cd.playEnd, 60000u + kCdTrackMs);
        PlatformTestClockJump(PlatformCountsFromMilliseconds(kCdTrackMs + 1000));
        PollCdTrack(loop); // ended, but within the grace: not looked at yet
        EXPECT_EQ(IsCdPlaying(), 1);
        // Now 2.5 seconds past the track's end, beyond the grace that still held at 1 second. The
        // poll sees the end and either replays the track or leaves it stopped, as its argument
        // asks.
        PlatformTestClockJump(PlatformCountsFromMilliseconds(1500));
        PollCdTrack(loop);
        EXPECT_EQ(IsCdPlaying(), loop) << loop;
        PlatformTestCdState(&cd);
        EXPECT_EQ(cd.status, uint32_t(loop ? REDBOOK_PLAYING : REDBOOK_STOPPED));
    }
    SetCdVolume(10);
    PlatformCdState cd{};
    PlatformTestCdState(&cd);
    EXPECT_EQ(cd.volume, 10);
    UnwindAllCleanups();
    PlatformTestCdState(&cd);
    EXPECT_EQ(cd.open, 0);
}

} // namespace

// The race sounds heard through the sound stand-in: the sound pack, the start beeps and the
// background loop, the positional one-shots, the per-car loops and their fades, horns, rain and music.
#include "game/presentation/sound/racesound.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/sound/sound.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/sound/listener.h"
#include "game/presentation/views/sky.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "platform/sound.h"
#include "platform/testing.h"
#include "platform/win32/clock.h"
#include "platform/win32/runtime.h"
#include "tests/game/fixtures/temp_disc.h"
#include "tools/makedisc/wavwriter.h"

namespace {

struct RaceSound : TempDisc {
    void SetUp() override {
        TempDisc::SetUp();
        InitMemoryHeap(4 << 20);
        PlatformTestSoundReset();
        PlatformTestClockSetVirtual(1, 0);
        PlatformTestClockSetStep(0);
        ASSERT_EQ(WriteSoundFiles(root), 1);
    }
    void TearDown() override {
        TempDisc::TearDown();
        PlatformTestSoundReset();
        PlatformTestSetPhysicalMemory(0);
        PlatformTestClockSetVirtual(0, 0);
    }
    static PlatformSoundVoice Voice(int32_t i) {
        PlatformSoundVoice v{};
        PlatformTestSoundVoice(i, &v);
        return v;
    }
};

// The race's weather and the machine's memory choose the pack; InitRaceSound copies the wet flag.
// The pack is told by its skid (id 39): the first run of samples above silence in what is played,
// each LO sample played twice at half the rate, is the run the chosen pack's image starts with.
TEST_F(RaceSound, SamplePackByWeatherAndMemory) {
    struct Case {
        int32_t weather;
        uint64_t memory;
        int32_t skidRate;
        size_t skidBytes;
        bool wet, lo;
    };
    // The writers' skids: id 39 is 22050 / 20 + 39 samples long at full quality, half the rate on LO.
    const Case cases[] = {
        {1, 64u << 20, 22050, 22050 / 20 + 39, false, false},
        {3, 64u << 20, 22050, 22050 / 20 + 39, true, false}, // rain
        {2, 15u << 20, 11025, 11025 / 20 + 39, false, true}, // 16 MB as the game counts: the LO pack
        {5, 15u << 20, 11025, 11025 / 20 + 39, true, true},  // storm
    };
    auto firstRun = [](bool wet, bool lo) {
        const std::vector<uint8_t> wav = RaceSampleImages(wet, lo)[39];
        int run = 0;
        while (44 + size_t(run) < wav.size() && wav[44 + size_t(run)] > 128) run++;
        return lo ? 2 * run : run;
    };
    // The wet and the dry skid start differently, or the check below could not tell them apart.
    ASSERT_NE(firstRun(false, false), firstRun(true, false));
    ASSERT_NE(firstRun(false, true), firstRun(true, true));
    const GameInfo saved = *gpGameInfo;
    gpGameInfo->bStereoEffects = 1;
    for (const Case& c : cases) {
        PlatformTestSetPhysicalMemory(c.memory);
        gpGameInfo->nWeather = c.weather;
        SelectWeatherAndHorizon();
        int32_t level = GetCleanupCount(); // the heap and the folders stay
        InitRaceSound();
        LoadSampleBank();
        EXPECT_EQ(GetBankSampleCount(), kRaceSampleCount);
        EXPECT_EQ(IsRaceSoundEnabled(), 1);
        EXPECT_EQ(GetRaceSoundView().wet, c.weather == 3 || c.weather == 5);
        int32_t voice = 0;
        ASSERT_EQ(PlaySample(39, 1, 100, 0, 64, &voice), 1);
        EXPECT_EQ(Voice(voice - 1).rate, c.skidRate) << c.weather << " " << c.memory;
        EXPECT_EQ(Voice(voice - 1).dataBytes, c.skidBytes);
        std::vector<int16_t> out(80);
        PlatformTestSoundMix(out.data(), 40);
        int run = 0;
        while (run < 40 && out[size_t(2 * run)] > 0) run++;
        EXPECT_EQ(run, firstRun(c.wet, c.lo)) << c.weather << " " << c.memory;
        UnwindCleanups(level);
        EXPECT_EQ(GetBankSampleCount(), 0);
        EXPECT_EQ(IsRaceSoundEnabled(), 0);
        PlatformTestSoundReset();
    }
    *gpGameInfo = saved;
    SelectWeatherAndHorizon();
}

// A pack that does not open leaves the race silent; a bank the front end left is emptied first, so
// that the race's ids stay the pack's positions.
TEST_F(RaceSound, MissingPackRunsSilentAndIdsStartAtZero) {
    ASSERT_EQ(InitSound(2), 1);
    const int32_t level = GetCleanupCount();
    SetHardDrivePath("c:\\install"); // where the writer puts the front end's sounds
    const char* names[] = {"UPDOWN.WAV", "OPTION.WAV", "?"};
    LoadSampleFiles("FE\\SOUNDS\\", names, PATH_HARD_DRIVE);
    ASSERT_EQ(GetBankSampleCount(), 2);
    LoadSampleBank(); // the front end's two are still there: they go first
    ASSERT_EQ(GetBankSampleCount(), kRaceSampleCount);
    int32_t voice = 0;
    ASSERT_EQ(PlaySample(0, 1, 100, 0, 64, &voice), 1);
    EXPECT_EQ(Voice(voice - 1).dataBytes, 22050u / 20); // QUIB, id 0
    UnwindCleanups(level);
    EXPECT_EQ(GetBankSampleCount(), 0);

    for (const char* pack : {"SOUNDDRY", "SOUNDWET", "SOUNDDLO", "SOUNDWLO"})
        ASSERT_EQ(std::remove((root + "/cd/DATA/" + pack + ".BFP").c_str()), 0);
    LoadSampleBank();
    EXPECT_EQ(GetBankSampleCount(), 0);
    EXPECT_EQ(IsRaceSoundEnabled(), 0);
    UnwindCleanups(level);
}

// The speech streams come from the race heap and go with it: a second race load in the same
// process finds the heap as the first one left it.
TEST_F(RaceSound, SpeechStreamsGoWithTheRace) {
    ASSERT_EQ(InitSound(2), 1); // started before the race, as the front end does
    const int32_t level = GetCleanupCount();
    const uint32_t used = GetHeapBytesUsed();
    for (int load = 0; load < 2; load++) {
        InitRaceSound();
        LoadSampleBank();
        EXPECT_GT(GetHeapBytesUsed(), used);
        UnwindCleanups(level);
        EXPECT_EQ(GetHeapBytesUsed(), used) << load;
    }
    UnwindAllCleanups();
}

TEST_F(RaceSound, LoopFadesOutAndStops) {
    ASSERT_EQ(InitSound(2), 1);
    LoadSampleBank();
    PlayStartBeep(1);
    EXPECT_EQ(Voice(0).volume, 60);
    EXPECT_EQ(Voice(0).loopCount, 1);
    ASSERT_EQ(StartLoopSound(), 1);
    EXPECT_EQ(Voice(1).volume, 127);
    EXPECT_EQ(Voice(1).loopCount, 0);
    UpdateLoopSound(); // hold: nothing changes
    EXPECT_EQ(Voice(1).volume, 127);
    SetLoopSoundMode(LOOP_FADE);
    std::vector<int32_t> volumes;
    for (int i = 0; i < 40 && Voice(1).status == 4; i++) {
        UpdateLoopSound();
        volumes.push_back(Voice(1).volume);
    }
    ASSERT_GE(volumes.size(), 3u);
    EXPECT_EQ(volumes[0], 123);
    EXPECT_EQ(volumes[1], 119);
    EXPECT_EQ(volumes.size(), 32u); // 127 - 31 x 4 = 3 is the last heard volume; the next call stops it
    EXPECT_NE(Voice(1).status, 4u);
    EXPECT_EQ(StartLoopSound(), 1);
    StopLoopSound();
    EXPECT_NE(Voice(1).status, 4u);
}

// A race that ends with its loop playing ends the voice under it; in the next race another sound
// takes that voice, and the loop's fade at the lights must not fade and stop it.
TEST_F(RaceSound, TheNextRaceForgetsTheLastOnesLoop) {
    ASSERT_EQ(InitSound(2), 1);
    LoadSampleBank();
    ASSERT_EQ(StartLoopSound(), 1);
    StopAllVoices(); // the race's end
    ResetRaceSound();
    int32_t other = 0;
    ASSERT_EQ(PlaySample(kSampleLoop, 0, 100, 0, 64, &other), 1);
    ASSERT_EQ(other, 1) << "the loop's old voice";
    SetLoopSoundMode(LOOP_FADE);
    for (int i = 0; i < 40; i++) UpdateLoopSound();
    EXPECT_EQ(Voice(0).status, 4u);
    EXPECT_EQ(Voice(0).volume, 100);
    StopLoopSound();
    EXPECT_EQ(Voice(0).status, 4u);
    UnwindAllCleanups();
}

// The same beep and loop through the sdl output with SDL's disk driver: their tones are in its file.
TEST_F(RaceSound, BeepAndLoopReachSdlAudio) {
    std::string file = root + "/race-disk.raw";
    setenv("PLATFORM_AUDIO", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    ASSERT_EQ(InitSound(2), 1); // 22050 stereo, the packs' own rate
    PlatformSoundOutput out{};
    PlatformTestSoundOutput(&out);
    ASSERT_EQ(out.sdl, 1);
    LoadSampleBank();
    PlayStartBeep(0);
    PlatformTestClockJump(kPlatformCounterFrequency / 10);
    SetEffectsVolume(64); // the settings' effects volume, as the race sets it at the finish
    StartLoopSound();
    PlatformTestClockJump(kPlatformCounterFrequency / 10);
    StopLoopSound();
    SDL_Delay(300);
    UnwindAllCleanups();
    unsetenv("PLATFORM_AUDIO");
    unsetenv("SDL_AUDIODRIVER");

    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> v(bytes.size() / 2);
    for (size_t i = 0; i < v.size(); i++) v[i] = int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    // A tone of id n is a square wave of period 8 + n % 32 at +-48 x 256; both channels alike at centre.
    // Worked by hand: at volume 60, 12288 x 60 / 127 = 5805. The background loop is recorded at +-12
    // x 256: at voice volume 127 under the effects volume 64, 3072 x 127 x 64 / 127^2 = 1548.
    auto count = [&](int period, int16_t level) {
        std::vector<int16_t> want;
        for (int i = 0; i < period; i++) {
            int16_t s = i < period / 2 ? level : int16_t(-level);
            want.push_back(s);
            want.push_back(s);
        }
        size_t n = 0;
        for (size_t i = 0; i + want.size() <= v.size(); i += 2)
            if (std::equal(want.begin(), want.end(), v.begin() + long(i))) n++;
        return n;
    };
    EXPECT_EQ(count(8 + 69 % 32, 5805), (22050u / 20 + 69) / 13);
    // The loop's tail depends on when SDL's audio thread takes the last buffer against the virtual
    // clock, which a loaded machine shifts by a period or more: ask only that most of it arrived.
    EXPECT_GE(count(8 + 83 % 32, 1548), 2205u / 27 * 3 / 4);
}

// A race's sound on the sample disc's dry pack: one local player in the in-car view at the origin
// facing +x (its right is -z), car 0 his, the others computer cars.
struct RaceEffects : RaceSound {
    static constexpr int32_t One = FIXED_ONE;
    void SetUp() override {
        RaceSound::SetUp();
        BuildTrigTables();
        saved = *gpGameInfo;
        std::memcpy(savedCarPlayer, gRace.carPlayer, sizeof gRace.carPlayer);
        savedPlayerCar = gRace.playerCar[0];
        gpGameInfo->nLocalPlayers = 1;
        gpGameInfo->nGameMode = SINGLE_RACE;
        gpGameInfo->bStereoEffects = 1;
        gpGameInfo->nWeather = 1;
        SelectWeatherAndHorizon();
        for (int32_t p = 0; p < 2; p++) {
            for (int32_t i = 0; i < 16; i++) nodes[p].WorldMatrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
            nodes[p].WorldMatrix[8] = 1.0f, nodes[p].WorldMatrix[10] = 0.0f; // looking along +x
            for (int32_t v = 0; v < kCameraViews; v++) SetCameraRigNode(p, v, &nodes[p]);
            SetPlayerView(p, VIEW_IN_CAR);
        }
        StoreCameraDirection(&nodes[0], 0);
        SetAllCarPlayers(-1);
        SetCarPlayer(0, 0);
        SetPlayerCar(0, 0);
        level = GetCleanupCount();
        LoadRace();
    }
    void TearDown() override {
        UnwindCleanups(level);
        *gpGameInfo = saved;
        SelectWeatherAndHorizon();
        for (int32_t car = 0; car < kRaceCarSlots; ++car) SetCarPlayer(car, savedCarPlayer[car]);
        SetPlayerCar(0, savedPlayerCar);
        for (int32_t p = 0; p < 2; p++) {
            for (int32_t v = 0; v < kCameraViews; v++) SetCameraRigNode(p, v, nullptr);
            SetPlayerView(p, 0);
        }
        gCarBody[0].nSpeed = 0;
        gCarDrivetrain[0].nInvTopSpeed = 0;
        RaceSound::TearDown();
    }
    void LoadRace() {
        InitRaceSound();
        LoadSampleBank();
        ASSERT_EQ(IsRaceSoundEnabled(), 1);
    }

    struct Heard {
        int32_t sample, volume, pan, rate, loopCount;
    };
    // The voices playing now, by the sample id their tone's length tells.
    static std::vector<Heard> Playing() {
        std::vector<Heard> out;
        for (int32_t i = 0; i < kMaxVoices; i++) {
            const PlatformSoundVoice v = Voice(i);
            if (v.status != SMP_PLAYING) continue;
            out.push_back({int32_t(v.dataBytes) - 22050 / 20, v.volume, v.pan, v.rate, v.loopCount});
        }
        return out;
    }
    static Heard Of(int32_t handle) {
        if (handle <= 0) return {-1, -1, -1, -1, -1};
        const PlatformSoundVoice v = Voice(handle - 1);
        if (v.status != SMP_PLAYING) return {-1, -1, -1, -1, -1};
        return {int32_t(v.dataBytes) - 22050 / 20, v.volume, v.pan, v.rate, v.loopCount};
    }
    static bool Plays(int32_t handle) { return Of(handle).sample >= 0; }

    GameInfo saved{};
    int8_t savedCarPlayer[kRaceCarSlots]{};
    int8_t savedPlayerCar = 0;
    SceneNode nodes[2]{};
    int32_t level = 0;
};

TEST_F(RaceEffects, OneShotsByEventStrengthAndListener) {
    // Kind 4 (own car) is 1.0 inside and 0xA666 near; kind 6 (other cars) 0 inside, 0x7333 near.
    // Impacts are scaled by 0xE666 and heard at 16 x that: at 10 units a = 75.0, so any strength
    // from 0.1 on is held to loudness 100.
    struct Case {
        int32_t event, strength;
        int16_t view;
        int32_t own, x, z; // 16.16
        int32_t sample, volume, pan, rate;
        const char* what;
    } cases[] = {
        {SND_IMPACT, 0x1110, VIEW_IN_CAR, 1, 0, 0, -1, 0, 0, 0, "0x1110 x 0xE666 = 0xF5B: below 0.06"},
        {SND_IMPACT, 0x1111, VIEW_IN_CAR, 1, 0, 0, 33, 95, 68, 22050, "0xF5C: SWIPE1 at 100 x 0xF5C0"},
        {SND_IMPACT, One, VIEW_IN_CAR, 1, 10 * One, 0, 30, 100, 68, 22050, "0.9: 25 + 5, COLLIS6"},
        {SND_IMPACT, One, VIEW_CHASE, 1, 10 * One, 0, 30, 64, 68, 22050, "near: 100 x 0xA666"},
        {SND_IMPACT, One, VIEW_IN_CAR, 0, 10 * One, 0, -1, 0, 0, 0, "a computer car's crash inside"},
        {SND_IMPACT, One, VIEW_CHASE, 0, 10 * One, 0, 30, 44, 68, 22050, "a computer car's crash near"},
        {SND_IMPACT, One / 4, VIEW_IN_CAR, 1, 0, -10 * One, 35, 100, 122, 22050, "0.225: SWIPE3, right"},
        {SND_BLAST, One, VIEW_IN_CAR, 1, 10 * One, 0, 30, 100, 68, 22050, "25 + 6 held to 30"},
        {SND_BLAST, One, VIEW_IN_CAR, 1, 70 * One, 0, 30, 100, 68, 22050, "a blast at 70 is heard at 35"},
        {SND_SHOT, One, VIEW_IN_CAR, 1, 10 * One, 0, 64, 100, 68, 2500, "BACKFIRE at 2500 Hz"},
        {SND_CONE, One, VIEW_IN_CAR, 1, 10 * One, 0, 45, 75, 68, 22050, "not x 16: loudness 75"},
        {SND_SIGN, One / 2, VIEW_IN_CAR, 1, 0, 10 * One, 66, 37, 5, 22050, "left"},
        {SND_MIRROR, One, VIEW_CHASE, 1, 20 * One, 0, 46, 32, 68, 22050, "50 x 0xA666"},
        {SND_OBJECT_BOUNCE, One, VIEW_CHASE, 0, 20 * One, 0, 65, 22, 68, 22050, "50 x 0x7333"},
        {80, One, VIEW_IN_CAR, 1, 10 * One, 0, 80, 75, 68, 22050, "any other number is the sample"},
        {SND_IMPACT, One, VIEW_IN_CAR, 1, 41 * One, 0, -1, 0, 0, 0, "out of hearing"},
    };
    for (const Case& c : cases) {
        StopAllVoices();
        SetPlayerView(0, c.view);
        const int32_t point[3] = {c.x, 5 * One, c.z};
        int32_t strength = c.strength;
        PlayPositionalSound(point, c.event, &strength, c.own);
        EXPECT_EQ(strength, c.strength) << c.what;
        const std::vector<Heard> heard = Playing();
        if (c.sample < 0) {
            EXPECT_TRUE(heard.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(heard.size(), 1u) << c.what;
        EXPECT_EQ(heard[0].sample, c.sample) << c.what;
        EXPECT_EQ(heard[0].volume, c.volume) << c.what;
        EXPECT_EQ(heard[0].pan, c.pan) << c.what;
        EXPECT_EQ(heard[0].rate, c.rate) << c.what;
        EXPECT_EQ(heard[0].loopCount, 1) << c.what;
    }
    EXPECT_EQ(GetListenerBlast(), 0);

    // The random takes: a landing is one of ROLL1-5, a headlight HLIGHT1 or 2.
    for (int32_t seed = 1; seed < 6; seed++) {
        StopAllVoices();
        crt::srand(unsigned(seed));
        const int32_t roll = 51 + crt::rand() % 5;
        crt::srand(unsigned(seed));
        const int32_t point[3] = {10 * One, 0, 0}, strength = One;
        PlayPositionalSound(point, SND_LANDING, &strength, 1);
        ASSERT_EQ(Playing().size(), 1u);
        EXPECT_EQ(Playing()[0].sample, roll) << seed;
    }

    // Mono: every pan is 64.
    UnwindCleanups(level);
    gpGameInfo->bStereoEffects = 0;
    LoadRace();
    SetPlayerView(0, VIEW_IN_CAR);
    const int32_t right[3] = {0, 0, -10 * One}, strength = One;
    PlayPositionalSound(right, SND_IMPACT, &strength, 1);
    ASSERT_EQ(Playing().size(), 1u);
    EXPECT_EQ(Playing()[0].pan, 64);
}

TEST_F(RaceEffects, ThunderIsHeardEverywhereAndTheThirteenthOneShotIsDropped) {
    const int32_t far[3] = {500 * One, 0, 0}, half = One / 2;
    std::vector<int32_t> samples;
    for (unsigned seed = 1; seed < 20; seed++) {
        StopAllVoices();
        crt::srand(seed);
        const int32_t expect = 76 + (crt::rand() & 1);
        crt::srand(seed);
        PlayPositionalSound(far, SND_THUNDER, &half, 0);
        ASSERT_EQ(Playing().size(), 1u);
        EXPECT_EQ(Playing()[0].sample, expect);
        EXPECT_EQ(Playing()[0].volume, 50);
        EXPECT_EQ(Playing()[0].pan, 64);
        samples.push_back(expect);
    }
    EXPECT_NE(std::count(samples.begin(), samples.end(), 76), 0); // both takes came up
    EXPECT_NE(std::count(samples.begin(), samples.end(), 77), 0);

    StopAllVoices();
    const int32_t near[3] = {10 * One, 0, 0}, strength = One;
    for (int32_t i = 0; i < kOneShotVoices; i++) PlayPositionalSound(near, SND_IMPACT, &strength, 1);
    EXPECT_EQ(Playing().size(), size_t(kOneShotVoices));
    const RaceSoundView before = GetRaceSoundView();
    std::vector<int32_t> handles(before.oneShot, before.oneShot + kOneShotVoices);
    PlayPositionalSound(near, SND_CONE, &strength, 1);
    EXPECT_EQ(Playing().size(), size_t(kOneShotVoices));
    for (const Heard& h : Playing()) EXPECT_EQ(h.sample, 30);
    EXPECT_TRUE(std::equal(handles.begin(), handles.end(), GetRaceSoundView().oneShot));

    // While race sound is stopped nothing starts; enabled again, it does.
    StopAllVoices();
    StopRaceSounds();
    PlayPositionalSound(near, SND_IMPACT, &strength, 1);
    PlayPositionalSound(far, SND_THUNDER, &half, 0);
    EXPECT_TRUE(Playing().empty());
    EnableRaceSound();
    PlayPositionalSound(near, SND_IMPACT, &strength, 1);
    EXPECT_EQ(Playing().size(), 1u);
}

TEST_F(RaceEffects, ScrapesOnTheirChannels) {
    const int32_t ahead[3] = {10 * One, 0, 0}, right[3] = {0, 0, -10 * One};
    const int32_t strength = One;
    ASSERT_EQ(FindFreeScrapeChannel(), 0);
    // Heard at 4 x: loudness 100; the factor is half of kind 4 (0x8000 inside): volume 50.
    UpdateScrapeSound(0, ahead, SCRAPE_START, &strength);
    const int32_t voice = GetRaceSoundView().scrape[0];
    EXPECT_EQ(Of(voice).sample, 50);
    EXPECT_EQ(Of(voice).volume, 50);
    EXPECT_EQ(Of(voice).pan, 68);
    EXPECT_EQ(Of(voice).loopCount, 0);
    EXPECT_EQ(FindFreeScrapeChannel(), 1);
    UpdateScrapeSound(0, ahead, SCRAPE_START, &strength); // already playing: the same voice
    EXPECT_EQ(Playing().size(), 1u);
    const int32_t weak = One / 16; // 75 x 0.25 = 18.75 -> 18, x 0x8000 -> 9
    UpdateScrapeSound(0, right, SCRAPE_UPDATE, &weak);
    EXPECT_EQ(Of(voice).volume, 9);
    EXPECT_EQ(Of(voice).pan, 122);
    UpdateScrapeSound(1, ahead, SCRAPE_UPDATE, &strength); // an update does not start a voice
    EXPECT_EQ(Playing().size(), 1u);
    UpdateScrapeSound(-1, ahead, SCRAPE_START, &strength);
    EXPECT_EQ(Playing().size(), 1u);
    UpdateScrapeSound(0, ahead, SCRAPE_STOP, &strength);
    EXPECT_TRUE(Playing().empty());
    EXPECT_EQ(FindFreeScrapeChannel(), 0);
    for (int32_t ch = 0; ch < kScrapeVoices; ch++) UpdateScrapeSound(ch, ahead, SCRAPE_START, &strength);
    EXPECT_EQ(Playing().size(), size_t(kScrapeVoices));
    EXPECT_EQ(FindFreeScrapeChannel(), -1);
    StopRaceSounds();
    EXPECT_TRUE(Playing().empty());
    EXPECT_EQ(FindFreeScrapeChannel(), 0);
}

TEST_F(RaceEffects, KerbRumbleBySpeed) {
    const int32_t ahead[3] = {10 * One, 0, 0};
    struct Case {
        int32_t speed;
        int32_t sample, volume; // 75 x 0xE666 (0.9) x speed x 2, at most 100
    } cases[] = {
        {One, 56, 100},   {0xC000, 56, 100}, {0x8000, 58, 67}, {0x4000, 61, 33},
        {0x2000, 63, 16}, {0x1999, 63, 13},  {0x51F, 63, 2},   {0x51E, 63, 0}, // 100 x speed below 2.0
    };
    for (const Case& c : cases) {
        StopRaceSounds();
        EnableRaceSound();
        UpdateRumbleSound(ahead, RUMBLE_START, 0, 1, c.speed);
        const Heard h = Of(GetRaceSoundCar(0).rumbleVoice);
        EXPECT_EQ(h.sample, c.sample) << c.speed;
        EXPECT_EQ(h.volume, c.volume) << c.speed;
        EXPECT_EQ(h.loopCount, 0);
        UpdateRumbleSound(ahead, RUMBLE_STOP, 0, 1, c.speed);
        EXPECT_FALSE(Plays(GetRaceSoundCar(0).rumbleVoice)) << c.speed;
    }
    // Heard at 50 from 20 units: 50 x 0.9 is 44.9997, whole only after the speed and the 2.
    const int32_t farther[3] = {20 * One, 0, 0};
    const Case half[] = {{One, 56, 89}, {0xC000, 56, 67}, {0x8000, 58, 44}};
    for (const Case& c : half) {
        StopRaceSounds();
        EnableRaceSound();
        UpdateRumbleSound(farther, RUMBLE_START, 0, 1, c.speed);
        EXPECT_EQ(Of(GetRaceSoundCar(0).rumbleVoice).volume, c.volume) << c.speed;
        UpdateRumbleSound(farther, RUMBLE_STOP, 0, 1, c.speed);
    }
    // Two wheels on the kerb share the voice; it stops when the last one leaves.
    UpdateRumbleSound(ahead, RUMBLE_UPDATE, 0, 0, One); // an update with no wheel on the kerb starts it
    UpdateRumbleSound(ahead, RUMBLE_START, 0, 2, One);
    EXPECT_EQ(GetRaceSoundCar(0).rumbleMask, 5);
    EXPECT_EQ(Playing().size(), 1u);
    UpdateRumbleSound(ahead, RUMBLE_UPDATE, 0, 0, 0x4000);
    EXPECT_EQ(Of(GetRaceSoundCar(0).rumbleVoice).volume, 33);
    UpdateRumbleSound(ahead, RUMBLE_STOP, 0, 0, One);
    EXPECT_EQ(Playing().size(), 1u);
    UpdateRumbleSound(ahead, RUMBLE_STOP, 0, 2, One);
    EXPECT_TRUE(Playing().empty());
    UpdateRumbleSound(ahead, RUMBLE_START, 3, 0, One); // a computer car rumbles silently
    EXPECT_TRUE(Playing().empty());
}

TEST_F(RaceEffects, SurfaceLoopsChangeByTheRules) {
    const int32_t at[3] = {0, 0, 0};
    const int32_t speed = 0x8000;
    // Dry and inside: grass on one wheel is not yet the car's; a second wheel makes it so. ONGRASS
    // at 100 x 0xF333 (0.95) = 94, x speed x 2 = 94; a left and a right wheel: pan 64.
    UpdateSurfaceSound(at, 22, SURF_GRASS, 0, 0, speed);
    EXPECT_EQ(GetRaceSoundCar(0).surfaceKind, SURF_TARMAC);
    EXPECT_TRUE(Playing().empty());
    UpdateSurfaceSound(at, 22, SURF_GRASS, 0, 1, speed);
    EXPECT_EQ(GetRaceSoundCar(0).surfaceKind, SURF_GRASS);
    EXPECT_EQ(GetRaceSoundCar(0).surfaceChanged, 1);
    Heard h = Of(GetRaceSoundCar(0).surfaceVoice);
    EXPECT_EQ(h.sample, 67);
    EXPECT_EQ(h.volume, 94);
    EXPECT_EQ(h.pan, 64);
    EXPECT_EQ(h.loopCount, 0);
    // Codes 1 and 16 keep the wheel's surface (and end the call in the dry).
    UpdateSurfaceSound(at, 23, 16, 0, 2, speed);
    UpdateSurfaceSound(at, 24, 1, 0, 3, speed);
    EXPECT_EQ(GetRaceSoundCar(0).wheelSurface[2], SURF_TARMAC);
    EXPECT_EQ(GetRaceSoundCar(0).wheelSurface[3], SURF_TARMAC);
    // The same surface again: volume and pan follow.
    UpdateSurfaceSound(at, 24, SURF_GRASS, 0, 0, 0x2000);
    EXPECT_EQ(Of(GetRaceSoundCar(0).surfaceVoice).volume, 23);
    // Back to tarmac: a lower code counts at once, but the car waits for all four wheels; then the
    // grass loop fades (grass for tarmac) instead of stopping.
    UpdateSurfaceSound(at, 22, SURF_TARMAC, 0, 0, speed);
    EXPECT_EQ(GetRaceSoundCar(0).surfaceKind, SURF_GRASS);
    const int32_t grass = GetRaceSoundCar(0).surfaceVoice;
    UpdateSurfaceSound(at, 22, SURF_TARMAC, 0, 1, speed);
    EXPECT_EQ(GetRaceSoundCar(0).surfaceKind, SURF_TARMAC);
    EXPECT_EQ(GetRaceSoundCar(0).surfaceVoice, 0);
    EXPECT_EQ(GetRaceSoundFade(0).voice, grass);
    EXPECT_EQ(GetRaceSoundFade(0).volume, 23);
    EXPECT_TRUE(Plays(grass));

    // Only the left wheels on gravel: pan 32; then the right ones: 96 once the left have left.
    struct Wheel {
        int32_t wheel, surface;
    };
    auto drive = [&](std::initializer_list<Wheel> wheels) {
        for (const Wheel& w : wheels) UpdateSurfaceSound(at, 22, w.surface, 0, w.wheel, speed);
    };
    drive({{0, SURF_GRAVEL}, {2, SURF_GRAVEL}});
    h = Of(GetRaceSoundCar(0).surfaceVoice);
    EXPECT_EQ(h.sample, 68);
    EXPECT_EQ(h.pan, 32);
    drive({{1, SURF_GRAVEL}, {3, SURF_GRAVEL}, {0, SURF_GRASS}, {2, SURF_GRASS}});
    EXPECT_EQ(GetRaceSoundCar(0).surfaceKind, SURF_GRAVEL); // lower: at once, but all four must go
    // Tarmac ends a dry call before the pan; the next gravel wheel's call sets it.
    drive({{0, SURF_GRAVEL}, {2, SURF_GRAVEL}, {0, SURF_TARMAC}, {2, SURF_TARMAC}, {1, SURF_GRAVEL}});
    EXPECT_EQ(Of(GetRaceSoundCar(0).surfaceVoice).pan, 96);
    // Leaving gravel fades, whatever the new surface.
    const int32_t gravel = GetRaceSoundCar(0).surfaceVoice;
    drive({{1, SURF_TARMAC}, {3, SURF_TARMAC}});
    EXPECT_EQ(GetRaceSoundFade(0).voice, gravel);
    EXPECT_FALSE(Plays(grass)); // the row's earlier voice was stopped for it

    // Outside, the grass loop is not heard (kind 7 is 0 near and far).
    SetPlayerView(0, VIEW_CHASE);
    drive({{0, SURF_GRASS}, {1, SURF_GRASS}});
    EXPECT_EQ(GetRaceSoundCar(0).surfaceKind, SURF_GRASS);
    EXPECT_FALSE(Plays(GetRaceSoundCar(0).surfaceVoice));
}

TEST_F(RaceEffects, WetSurfacesChangeAtOnceOutside) {
    UnwindCleanups(level);
    gpGameInfo->nWeather = 3;
    SelectWeatherAndHorizon();
    LoadRace();
    ASSERT_EQ(GetRaceSoundView().wet, 1);
    const int32_t at[3] = {0, 0, 0};
    struct Case {
        int16_t view;
        int32_t carAfterTwo; // the car's surface after two wheels went onto grass
    } cases[] = {{VIEW_CHASE, SURF_TARMAC}, {VIEW_IN_CAR, SURF_GRASS}};
    for (const Case& c : cases) {
        StopRaceSounds();
        ResetRaceSound();
        EnableRaceSound();
        SetPlayerView(0, c.view);
        // Outside, leaving tarmac counts at once for the wheel, so the car waits for all four.
        UpdateSurfaceSound(at, 22, SURF_GRASS, 0, 0, One);
        UpdateSurfaceSound(at, 22, SURF_GRASS, 0, 1, One);
        EXPECT_EQ(GetRaceSoundCar(0).surfaceKind, c.carAfterTwo) << c.view;
    }
    // Outside on wet tarmac: WETSND at 100 x 0xA666 (0.65 near) = 64, x speed.
    StopRaceSounds();
    ResetRaceSound();
    EnableRaceSound();
    SetPlayerView(0, VIEW_CHASE);
    UpdateSurfaceSound(at, 24, SURF_TARMAC, 0, 0, 0x8000);
    Heard h = Of(GetRaceSoundCar(0).surfaceVoice);
    EXPECT_EQ(h.sample, 81);
    EXPECT_EQ(h.volume, 32);
    // A wheel in the air ends the call; inside, the wet loop stops.
    UpdateSurfaceSound(at, 23, 16, 0, 0, 0x8000);
    EXPECT_TRUE(Plays(GetRaceSoundCar(0).surfaceVoice));
    SetPlayerView(0, VIEW_IN_CAR);
    UpdateSurfaceSound(at, 23, 16, 0, 0, 0x8000);
    EXPECT_FALSE(Plays(GetRaceSoundCar(0).surfaceVoice));
}

TEST_F(RaceEffects, SkidsRestartAndFade) {
    const int32_t at[3] = {10 * One, 0, 0};
    SetPlayerView(0, VIEW_CHASE);
    // Heard at 1.2: 90; kind 3 near 0x7333: 40. One of SKID1-6.
    UpdateSkidSound(at, SKID_START, 0, One, 0, 0);
    const int32_t first = GetRaceSoundCar(0).skidVoice;
    Heard h = Of(first);
    EXPECT_GE(h.sample, 39);
    EXPECT_LE(h.sample, 44);
    EXPECT_EQ(h.volume, 40);
    EXPECT_EQ(h.loopCount, 0);
    UpdateSkidSound(at, SKID_START, 0, One, 0, 1); // a second wheel joins: no restart
    UpdateSkidSound(at, 8, 0, One / 2, 0, 1);      // an update: 0.5 x 1.2 = 0x9999, 44 x 0x7333 = 19
    EXPECT_EQ(GetRaceSoundCar(0).skidVoice, first);
    EXPECT_EQ(Of(first).volume, 19);
    EXPECT_EQ(GetRaceSoundCar(0).skidMask, 3);
    // The car goes onto grass: the next skid call restarts on GRSKID and hands the old voice over.
    UpdateSurfaceSound(at, 22, SURF_GRASS, 0, 0, One);
    UpdateSurfaceSound(at, 22, SURF_GRASS, 0, 1, One);
    ASSERT_EQ(GetRaceSoundCar(0).surfaceChanged, 1);
    UpdateSkidSound(at, SKID_START, 0, One, 0, 0);
    EXPECT_EQ(GetRaceSoundCar(0).surfaceChanged, 0);
    const int32_t second = GetRaceSoundCar(0).skidVoice;
    h = Of(second);
    EXPECT_TRUE(h.sample == 47 || h.sample == 48) << h.sample;
    EXPECT_EQ(h.volume, 71); // 90 x 0xCCCC (0.8)
    EXPECT_EQ(GetRaceSoundFade(0).voice, first);
    EXPECT_EQ(GetRaceSoundFade(0).volume, 19);
    EXPECT_EQ(GetRaceSoundView().fadeCount, 1);

    // The fade: x 0xE666 a frame, stopped at 1 or below.
    const int32_t expect[] = {17, 15, 13, 11, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    for (int32_t v : expect) {
        UpdateRaceSound();
        if (v <= 1) break;
        EXPECT_EQ(Of(first).volume, v);
        EXPECT_EQ(GetRaceSoundFade(0).state, 1);
    }
    EXPECT_FALSE(Plays(first));
    EXPECT_EQ(GetRaceSoundFade(0).state, 2);
    EXPECT_EQ(GetRaceSoundView().fadeCount, 0);

    // StartChannelFade on a row that still fades a voice stops that one.
    StartChannelFade(5, second, 60);
    const int32_t other = GetRaceSoundView().scrape[0]; // none: start a scrape to have a second voice
    EXPECT_EQ(other, 0);
    const int32_t s = One;
    UpdateScrapeSound(0, at, SCRAPE_START, &s);
    const int32_t scrape = GetRaceSoundView().scrape[0];
    StartChannelFade(5, scrape, 30);
    EXPECT_FALSE(Plays(second));
    EXPECT_EQ(GetRaceSoundFade(5).voice, scrape);
    EXPECT_EQ(GetRaceSoundView().fadeCount, 1);

    // A skid ending on gravel fades; on tarmac it stops.
    StopRaceSounds();
    ResetRaceSound();
    EnableRaceSound();
    UpdateSurfaceSound(at, 22, SURF_GRAVEL, 0, 0, One);
    UpdateSurfaceSound(at, 22, SURF_GRAVEL, 0, 1, One);
    UpdateSkidSound(at, SKID_START, 0, One, 0, 2);
    const int32_t gravel = GetRaceSoundCar(0).skidVoice;
    EXPECT_EQ(Of(gravel).sample, 49);
    EXPECT_EQ(Of(gravel).volume, 62); // 90 x 0xB333 (0.7)
    UpdateSkidSound(at, SKID_STOP, 0, One, 0, 2);
    EXPECT_EQ(GetRaceSoundCar(0).skidVoice, 0);
    EXPECT_EQ(GetRaceSoundCar(0).skidActive, 0);
    EXPECT_EQ(GetRaceSoundFade(0).voice, gravel);
    UpdateRaceSound();
    EXPECT_EQ(Of(gravel).volume, 55);

    // A computer car skids on tarmac in kind 5 (0x4CCC near), silent inside; a release request
    // stops the voice at the next frame.
    UpdateSkidSound(at, SKID_START, 0, One, 4, 0);
    EXPECT_EQ(Of(GetRaceSoundCar(4).skidVoice).volume, 26);
    RequestSkidRelease(4);
    const int32_t computer = GetRaceSoundCar(4).skidVoice;
    UpdateRaceSound();
    EXPECT_FALSE(Plays(computer));
    EXPECT_EQ(GetRaceSoundCar(4).skidMask, 0);
    SetPlayerView(0, VIEW_IN_CAR);
    UpdateSkidSound(at, SKID_START, 0, One, 4, 0);
    EXPECT_FALSE(Plays(GetRaceSoundCar(4).skidVoice));
}

TEST_F(RaceEffects, RainInsideEverySecondFrame) {
    UnwindCleanups(level);
    gpGameInfo->nWeather = 5;
    SelectWeatherAndHorizon();
    LoadRace();
    gCarDrivetrain[0].nInvTopSpeed = One / 4;
    struct Case {
        int32_t speed; // 16.16; f = speed / 4
        int32_t volume, rate;
    } cases[] = {{0, 90, 22050},
                 {2 * One, 53, 33075},
                 {3 * One, 34, 38587},
                 // Backing up: louder and lower than at rest (-18.75 and -5512.5 rounded down), and
                 // at f -0.5 volume 128, which the voice plays at 127.
                 {-One, 109, 16537},
                 {-2 * One, 127, 11025},
                 {8 * One, 15, 44100}};
    for (const Case& c : cases) {
        gCarBody[0].nSpeed = c.speed;
        UpdateRaceSound(); // the first of two frames
        UpdateRaceSound();
        const Heard h = Of(GetRaceSoundView().rainInside);
        EXPECT_EQ(h.sample, 82) << c.speed;
        EXPECT_EQ(h.volume, c.volume) << c.speed;
        EXPECT_EQ(h.rate, c.rate) << c.speed;
        EXPECT_EQ(h.loopCount, 0);
    }
    gCarBody[0].nSpeed = 0;
    UpdateRaceSound();
    EXPECT_EQ(Of(GetRaceSoundView().rainInside).volume, 15); // an odd frame: nothing changes
    SetPlayerView(0, VIEW_CHASE);
    UpdateRaceSound();
    EXPECT_FALSE(Plays(GetRaceSoundView().rainInside));
    SetPlayerView(0, VIEW_BONNET);
    UpdateRaceSound();
    UpdateRaceSound();
    EXPECT_TRUE(Plays(GetRaceSoundView().rainInside));
    StopRaceSounds();
    EXPECT_FALSE(Plays(GetRaceSoundView().rainInside));
}

TEST_F(RaceEffects, HornsHooterBeepsAndClicks) {
    // One player: CARHORN at 100 x 0x9999 (0.6 inside) = 59, centred.
    PlayHorn(0);
    Heard h = Of(GetRaceSoundView().horn[0]);
    EXPECT_EQ(h.sample, 71);
    EXPECT_EQ(h.volume, 59);
    EXPECT_EQ(h.pan, 64);
    EXPECT_EQ(h.loopCount, 0);
    PlayHorn(0); // held: still the one voice
    EXPECT_EQ(Playing().size(), 1u);
    StopHorn(0);
    EXPECT_TRUE(Playing().empty());
    PlayHorn(4);
    PlayHorn(-1);
    EXPECT_TRUE(Playing().empty());

    // Split screen: players 0 and 2 on the left, 1 and 3 on the right, each in his own view.
    gpGameInfo->nLocalPlayers = 2;
    SetPlayerView(1, VIEW_CHASE);
    PlayHorn(0);
    PlayHorn(1);
    EXPECT_EQ(Of(GetRaceSoundView().horn[0]).pan, 0);
    EXPECT_EQ(Of(GetRaceSoundView().horn[1]).sample, 72);
    EXPECT_EQ(Of(GetRaceSoundView().horn[1]).pan, 127);
    EXPECT_EQ(Of(GetRaceSoundView().horn[1]).volume, 39); // 0x6666 near
    StopAllHorns();
    EXPECT_TRUE(Playing().empty());

    // Link-up: every horn by player 0's class, the others' at a third.
    gpGameInfo->nLocalPlayers = 1;
    gpGameInfo->nGameMode = LINK_UP;
    PlayHorn(2);
    EXPECT_EQ(Of(GetRaceSoundView().horn[2]).sample, 73);
    EXPECT_EQ(Of(GetRaceSoundView().horn[2]).volume, 19);
    StopRaceSounds();

    ASSERT_EQ(PlayHooter(), 1);
    h = Of(GetRaceSoundView().hooter);
    EXPECT_EQ(h.sample, 75);
    EXPECT_EQ(h.volume, 60);
    EXPECT_EQ(h.loopCount, 1);
    PlayStartBeep(0);
    EXPECT_EQ(Of(GetRaceSoundView().startBeep).sample, 69);
    PlayStartBeep(1);
    EXPECT_EQ(Of(GetRaceSoundView().startBeep).sample, 70);
    const int32_t clicks[][2] = {{0, 78}, {1, 79}, {2, 80}, {46, 46}};
    for (const auto& c : clicks) {
        PlayDialogClick(c[0]);
        h = Of(GetRaceSoundView().dialogClick);
        EXPECT_EQ(h.sample, c[1]);
        EXPECT_EQ(h.volume, 100);
        EXPECT_EQ(h.pan, 64);
    }
}

TEST_F(RaceEffects, RaceMusicByCircuitOrChampionshipTrack) {
    setenv("PLATFORM_CDAUDIO", (root + "/" + kCdAudioFolder).c_str(), 1);
    ASSERT_EQ(OpenCdAudio(), 1);
    gpGameInfo->bGameMusic = 1;
    gpGameInfo->nCdVolume = 80;
    const int32_t race[10] = {3, 4, 5, 6, 3, 4, 5, 6, 3, 4};
    for (int32_t t = 0; t < 10; t++) {
        gpGameInfo->nTrack = t;
        EXPECT_EQ(StartRaceMusic(), race[t]) << t;
    }
    PlatformCdState cd{};
    PlatformTestCdState(&cd);
    EXPECT_EQ(cd.volume, 80);
    gpGameInfo->nGameMode = CHAMPIONSHIP;
    gpGameInfo->nTrack = 0;
    for (int32_t t = 0; t < 12; t++) {
        gpGameInfo->ChampInfo.nChampTrack = int16_t(t);
        EXPECT_EQ(StartRaceMusic(), 3 + t % 4) << t;
    }
    StopCdTrack();
    gpGameInfo->bGameMusic = 0;
    EXPECT_EQ(StartRaceMusic(), 0);
    EXPECT_EQ(IsCdPlaying(), 0);
    unsetenv("PLATFORM_CDAUDIO");
}

} // namespace

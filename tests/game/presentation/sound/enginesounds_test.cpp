// The engine sounds heard through the sound stand-in: the rate and volume tables, the local players'
// voice sets frame by frame (load, gear changes, whine and whirr), their re-selection by view, and the
// loudest other cars on the two positional voices.
#include "game/presentation/sound/enginesounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/sound/sound.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/hud/hud.h"
#include "game/presentation/sound/listener.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/race/state/testing.h"
#include "platform/sound.h"
#include "platform/testing.h"
#include "platform/win32/clock.h"
#include "platform/win32/runtime.h"
#include "tests/game/fixtures/temp_disc.h"
#include "tools/makedisc/wavwriter.h"

namespace {

// The id of the dry pack's sample of a length: each has its own (most are 1102 bytes plus their id).
int32_t SampleOfLength(uint32_t bytes) {
    static const std::vector<uint32_t> lengths = [] {
        std::vector<uint32_t> out;
        for (const std::vector<uint8_t>& wav : RaceSampleImages(false, false))
            out.push_back(uint32_t(wav[40] | wav[41] << 8 | wav[42] << 16 | uint32_t(wav[43]) << 24));
        return out;
    }();
    for (size_t id = 0; id < lengths.size(); ++id)
        if (lengths[id] == bytes) return int32_t(id);
    return -2;
}
constexpr int32_t kWhirr = 24;

struct EngineSounds : TempDisc {
    void SetUp() override {
        TempDisc::SetUp();
        InitMemoryHeap(4 << 20);
        PlatformTestSoundReset();
        PlatformTestSetPhysicalMemory(64u << 20);
        PlatformTestClockSetVirtual(1, 0);
        PlatformTestClockSetStep(0);
        ASSERT_EQ(WriteSoundFiles(root), 1);
        saved = *gpGameInfo;
        savedRace = gRace.raceData;
        std::memcpy(savedPlayerCar, gRace.playerCar, sizeof gRace.playerCar);
        std::memcpy(savedCarPlayer, gRace.carPlayer, sizeof gRace.carPlayer);
        std::memcpy(savedBodies, gCarBody, sizeof gCarBody);
        std::memcpy(savedDrivetrains, gCarDrivetrain, sizeof gCarDrivetrain);
        for (int32_t p = 0; p < kLocalPlayers; p++) {
            for (int32_t i = 0; i < 16; i++) nodes[p].WorldMatrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
            for (int32_t v = 0; v < kCameraViews; v++) SetCameraRigNode(p, v, &nodes[p]);
        }
        SetTvCameraMode(0);
        level = GetCleanupCount();
    }
    void TearDown() override {
        UnwindCleanups(level);
        *gpGameInfo = saved;
        SetRaceData(savedRace);
        SelectWeatherAndHorizon();
        for (int32_t row = 0; row < kPlayerCarRows; ++row) SetPlayerCar(row, savedPlayerCar[row]);
        for (int32_t car = 0; car < kRaceCarSlots; ++car) SetCarPlayer(car, savedCarPlayer[car]);
        std::memcpy(gCarBody, savedBodies, sizeof gCarBody);
        std::memcpy(gCarDrivetrain, savedDrivetrains, sizeof gCarDrivetrain);
        for (int32_t p = 0; p < kLocalPlayers; p++) {
            for (int32_t v = 0; v < kCameraViews; v++) SetCameraRigNode(p, v, nullptr);
            SetPlayerView(p, 0);
        }
        TempDisc::TearDown();
        PlatformTestSoundReset();
        PlatformTestSetPhysicalMemory(0);
        PlatformTestClockSetVirtual(0, 0);
    }

    // A race loaded as the race loader does it: sound, samples, then the engines. The players drive
    // cars 0 to players - 1 (car choice for one player), the field is of `cars`, all computer cars
    // but the players', standing at the origin where every listener is.
    void Load(int32_t players, int32_t weather = 1, int32_t view = VIEW_CHASE, int32_t playerCar = 4,
              int32_t cars = 6) {
        GameInfo& info = *gpGameInfo;
        info.nLocalPlayers = players;
        info.nGameMode = SINGLE_RACE;
        info.bStereoEffects = 1;
        info.nEffectsVolume = 100;
        info.nWeather = weather;
        info.ChampInfo.nState = RACE_ON;
        SelectWeatherAndHorizon();
        SetRaceCars(cars);
        SetAllCarPlayers(-1);
        for (int32_t p = 0; p < kLocalPlayers; p++) SetPlayerView(p, int16_t(view));
        for (int32_t p = 0; p < players; p++) {
            const int32_t car = players == 1 ? playerCar : p;
            SetPlayerCar(p, car);
            if (car < kRaceCarSlots) SetCarPlayer(car, p); // the heavy cars 16-19 have no row
        }
        for (int32_t c = 0; c < kCarRows; c++) {
            gCarBody[c].State = c < cars ? FULL : REMOVED;
            for (int32_t& v : gCarBody[c].vPosition) v = 0;
            gCarDrivetrain[c].nRevs = gCarDrivetrain[c].nRevScale = 0;
        }
        InitRaceSound();
        LoadSampleBank();
        InitEngineSounds();
    }
    // Updates allowed with the volume factors left at 1.0: a request that the start lights hold back.
    void EnableAtFullFactors() {
        gpGameInfo->ChampInfo.nState = TRAFFIC_LIGHTS;
        RequestEngineReselect(0, 0);
    }
    static PlatformSoundVoice Voice(int32_t handle) {
        PlatformSoundVoice v{};
        if (handle > 0) PlatformTestSoundVoice(handle - 1, &v);
        return v;
    }
    // Voice n (1-5) of the local set.
    static PlatformSoundVoice Local(int32_t n) { return Voice(GetEngineVoiceSet().anVoice[size_t(n - 1)]); }
    static int32_t SampleOf(const PlatformSoundVoice& v) {
        return v.allocated && v.status == SMP_PLAYING ? SampleOfLength(v.dataBytes) : -1;
    }
    static void Step(int32_t rpm, int32_t speed, int32_t gear, int32_t load, int32_t player = 0) {
        UpdateEngineSound(EngineInstruments{rpm, speed, gear, load, 0, 0}, player);
    }
    static void Mix(uint32_t frames) {
        std::vector<int16_t> out(frames * 2);
        PlatformTestSoundMix(out.data(), frames);
    }

    GameInfo saved{};
    RaceData savedRace{};
    int8_t savedPlayerCar[kPlayerCarRows]{}, savedCarPlayer[kRaceCarSlots]{};
    CarBody savedBodies[kCarRows]{};
    CarDrivetrain savedDrivetrains[kCarRows]{};
    SceneNode nodes[kLocalPlayers]{};
    int32_t level = 0;
};

// Every rate table follows floor(11025 x 2^(o + s x i / n)) and ends where it should.
TEST(EngineTables, RatesFollowTheirFormula) {
    struct Table {
        int32_t table, n;
        double o, s;
        int32_t first, last;
    };
    const Table tables[] = {
        {ENGINE_LOW, 76, 0.55, 0.92, 16141, 30541}, {ENGINE_HIGH, 80, 0.41, 0.88, 14648, 26959},
        {ENGINE_MAKE, 130, 0, 1.5, 11025, 31183},   {ENGINE_WHINE, 193, 0, 1.2, 11025, 25328},
        {ENGINE_WHIRR, 90, 0.8, 1, 19195, 38391},
    };
    for (const Table& t : tables) {
        ASSERT_EQ(EngineTableSteps(t.table), t.n);
        EXPECT_EQ(EngineTableRate(t.table, 0), t.first) << t.table;
        EXPECT_EQ(EngineTableRate(t.table, t.n), t.last) << t.table;
        for (int32_t i = 0; i <= t.n; i++)
            EXPECT_EQ(EngineTableRate(t.table, i),
                      int32_t(std::floor(11025 * std::pow(2.0, t.o + t.s * i / t.n))))
                << t.table << " step " << i;
    }
    EXPECT_EQ(RateForRpm(2000), 11025);
    EXPECT_EQ(RateForRpm(8500), 31183);
    EXPECT_EQ(RateForRpm(5250), EngineTableRate(ENGINE_MAKE, 65));
    EXPECT_EQ(RateForRpm(1999), 11025);
    EXPECT_EQ(RateForRpm(8501), 11025);
    EXPECT_EQ(kEngineWobble[1], 20);
    EXPECT_EQ(kEngineWobble[23], 0);
}

TEST(EngineTables, SampleOfEachMake) {
    const int32_t inside[10] = {5, 6, 10, 11, 4, 7, 8, 9, 0, 8};
    const int32_t outside[10] = {17, 18, 22, 23, 16, 19, 20, 21, 12, 20};
    for (int32_t car = 0; car < 20; car++) {
        EXPECT_EQ(EngineSampleForCar(car, 0), inside[car / 2]) << car;
        EXPECT_EQ(EngineSampleForCar(car, 1), outside[car / 2]) << car;
    }
    for (int32_t car : {20, 21, 99, -1}) {
        EXPECT_EQ(EngineSampleForCar(car, 0), 0);
        EXPECT_EQ(EngineSampleForCar(car, 1), 0);
    }
}

// The low and high voices cross over 4500-5800 rpm: what one loses the other gains, step by step.
TEST_F(EngineSounds, LowAndHighVoicesCrossFade) {
    Load(1);
    EnableAtFullFactors();
    for (int32_t r = 4500; r <= 5800; r += 50) {
        Step(r, 0, 1, 0);
        const int32_t low = Local(1).volume;
        Step(10300 - r, 0, 1, 0);
        EXPECT_EQ(low, Local(2).volume) << r;
    }
    Step(4500, 0, 1, 0);
    EXPECT_EQ(Local(1).volume, 89);
    EXPECT_EQ(Local(2).volume, 0);
}

TEST_F(EngineSounds, RevolutionsOutsideATableSilenceItsVoice) {
    Load(1);
    EnableAtFullFactors();
    ASSERT_EQ(GetEngineVoiceSet().anFactor[0][0], FIXED_ONE);
    Step(5800, 0, 1, 100);
    EXPECT_EQ(Local(1).rate, EngineTableRate(ENGINE_LOW, 76));
    EXPECT_EQ(Local(1).volume, 0);
    EXPECT_EQ(Local(2).rate, EngineTableRate(ENGINE_HIGH, 26));
    EXPECT_EQ(Local(2).volume, 89);
    for (int32_t rpm : {1999, 8501}) {
        Step(5000, 0, 1, 100);
        ASSERT_GT(Local(3).volume, 0);
        Step(rpm, 0, 1, 100);
        for (int32_t n : {1, 2, 3}) {
            EXPECT_EQ(Local(n).rate, 11025) << rpm << " voice " << n;
            EXPECT_EQ(Local(n).volume, 0) << rpm << " voice " << n;
        }
    }
    Step(8500, 0, 1, 100);
    EXPECT_EQ(Local(1).volume, 0);
    EXPECT_EQ(Local(1).rate, 11025);
    EXPECT_EQ(Local(2).rate, 26959);
    EXPECT_EQ(Local(3).rate, 31183);
}

// The main voice follows the load 20 points a frame up and 10 down, and takes it when it is near.
TEST_F(EngineSounds, LoadIsSlewed) {
    Load(1);
    EnableAtFullFactors();
    Step(3000, 100, 5, 0);
    Step(3000, 100, 5, 0);
    Step(3000, 100, 5, 0); // the first gear seen has dipped and passed
    struct Frame {
        int32_t load, volume; // 94 x the slewed load / 100
    };
    const Frame frames[] = {{100, 18}, {100, 37}, {100, 56}, {100, 75}, {100, 94}, {100, 94}, {0, 84},
                            {0, 75},   {0, 65},   {85, 79},  {85, 79},  {60, 70},  {100, 89}};
    for (const Frame& f : frames) {
        Step(3000, 100, 5, f.load);
        EXPECT_EQ(Local(3).volume, f.volume) << f.load;
        EXPECT_EQ(Local(3).rate, RateForRpm(3000));
    }
}

// A change up: the main voice dips for one frame, the whine for two, the whirr drops to 80 % and 90 %.
TEST_F(EngineSounds, GearChangeDips) {
    Load(1);
    EnableAtFullFactors();
    for (int32_t i = 0; i < 12; i++) Step(4000, 120, 5, 100); // the whine's ramp reaches 100
    const int32_t main = Local(3).volume, whine = Local(4).volume, whirr = Local(5).volume;
    ASSERT_EQ(main, 94);
    ASSERT_EQ(whine, EngineTableVolume(ENGINE_WHINE, 120));
    ASSERT_EQ(whirr, EngineTableVolume(ENGINE_WHIRR, 20));
    auto share = [](int32_t volume, int32_t percent) { return (volume * (FIXED_ONE * percent / 100)) >> 16; };
    struct Frame {
        int32_t gear, main, whine, whirr;
    };
    const Frame frames[] = {
        {6, main, whine - 20, share(whirr, 80)},
        {6, main - 20, whine - 20, share(whirr, 90)},
        {6, main, whine, whirr},
        {5, main, whine - 20, share(whirr, 80)}, // down as well, without the wobble
        {5, main - 20, whine - 20, share(whirr, 90)},
        {5, main, whine, whirr},
    };
    for (const Frame& f : frames) {
        Step(4000, 120, f.gear, 100);
        EXPECT_EQ(Local(3).volume, f.main) << f.gear;
        EXPECT_EQ(Local(4).volume, f.whine) << f.gear;
        EXPECT_EQ(Local(5).volume, f.whirr) << f.gear;
        EXPECT_EQ(Local(5).rate, EngineTableRate(ENGINE_WHIRR, 20));
    }
}

// At full load the whine rises by a tenth a frame; any other load cuts it.
TEST_F(EngineSounds, WhineRampsAtFullLoad) {
    Load(1);
    EnableAtFullFactors();
    Step(4000, 100, 5, 0);
    Step(4000, 100, 5, 0);
    const int32_t table = EngineTableVolume(ENGINE_WHINE, 100);
    for (int32_t ramp = 10; ramp <= 120; ramp += 10) {
        Step(4000, 100, 5, 100);
        EXPECT_EQ(Local(4).volume, table * (ramp > 100 ? 100 : ramp) / 100) << ramp;
        EXPECT_EQ(Local(4).rate, EngineTableRate(ENGINE_WHINE, 100));
    }
    Step(4000, 100, 5, 99);
    EXPECT_EQ(Local(4).volume, 0);
    // Past the table and in neutral it is silent.
    for (int32_t i = 0; i < 10; i++) Step(4000, 100, 5, 100);
    Step(4000, 193, 5, 100);
    EXPECT_EQ(Local(4).rate, 11025);
    EXPECT_EQ(Local(4).volume, 0);
    Step(4000, 100, 0, 100);
    EXPECT_EQ(Local(4).volume, 0);
}

// The whine and whirr volumes run in straight lines between the points their tables are given by,
// each step's volume the earlier point's plus the whole part of the line's rise so far (worked by
// hand below); at the points themselves the given volumes. Heard on the voices at full load in top
// gear, the factors at 1.0: the whine's step is the speed, the whirr's (speed - 80) x 90 / 180.
TEST_F(EngineSounds, WhineAndWhirrVolumesBetweenTheirPoints) {
    struct Case {
        int32_t table, step, volume;
    };
    const Case kCases[] = {
        {ENGINE_WHINE, 0, 77},   {ENGINE_WHINE, 16, 74},  {ENGINE_WHINE, 32, 70},  {ENGINE_WHINE, 48, 66},
        {ENGINE_WHINE, 100, 53}, {ENGINE_WHINE, 120, 46}, {ENGINE_WHINE, 150, 35}, {ENGINE_WHINE, 160, 31},
        {ENGINE_WHINE, 168, 26}, {ENGINE_WHINE, 180, 17}, {ENGINE_WHINE, 189, 10}, {ENGINE_WHINE, 190, 0},
        {ENGINE_WHINE, 192, 0},  {ENGINE_WHIRR, 0, 0},    {ENGINE_WHIRR, 1, 10},   {ENGINE_WHIRR, 5, 20},
        {ENGINE_WHIRR, 20, 45},  {ENGINE_WHIRR, 37, 63},  {ENGINE_WHIRR, 45, 70},  {ENGINE_WHIRR, 50, 73},
        {ENGINE_WHIRR, 67, 85},  {ENGINE_WHIRR, 82, 94},  {ENGINE_WHIRR, 89, 98},  {ENGINE_WHIRR, 90, 0},
    };
    Load(1);
    EnableAtFullFactors();
    for (const Case& c : kCases) {
        EXPECT_EQ(EngineTableVolume(c.table, c.step), c.volume) << c.table << " step " << c.step;
        const bool whine = c.table == ENGINE_WHINE;
        const int32_t speed = whine ? c.step : 80 + c.step * 2;
        for (int32_t i = 0; i < 12; i++) Step(4000, speed, 5, 100); // the whine's ramp at 100
        const PlatformSoundVoice v = Local(whine ? 4 : 5);
        EXPECT_EQ(v.volume, c.volume) << c.table << " step " << c.step << " at speed " << speed;
        EXPECT_EQ(v.rate, EngineTableRate(c.table, c.step)) << c.table << " step " << c.step;
    }
}

// A change up restarts the wobble one time in four; in gears 1-4 it plays from its second entry, one
// a frame, bending the whine's step and volume, and nothing after the table.
TEST_F(EngineSounds, WobbleInTheLowGears) {
    // Seeds whose first random number keeps the wobble (at or above 24575 of 32768) or skips it.
    unsigned keep = 0, skip = 0;
    for (unsigned seed = 1; keep == 0 || skip == 0; seed++) {
        SeedEngineRandom(seed);
        (EngineRandom() >= 24575 ? keep : skip) = seed;
    }
    Load(1);
    EnableAtFullFactors();
    SeedEngineRandom(skip);
    for (int32_t i = 0; i < 12; i++) Step(4000, 100, 5, 100);
    Step(4000, 100, 4, 100); // down: the wobble is left where it ran out
    Step(4000, 100, 4, 100);
    Step(4000, 100, 4, 100);
    ASSERT_EQ(Local(4).rate, EngineTableRate(ENGINE_WHINE, 100));
    Step(4000, 100, 3, 100);
    SeedEngineRandom(keep);
    Step(4000, 100, 4, 100);
    EXPECT_EQ(Local(4).rate, EngineTableRate(ENGINE_WHINE, 100 - 20)) << "the second entry, 20 %";
    for (int32_t i = 2; i < 24; i++) {
        Step(4000, 100, 4, 100);
        const int32_t w = kEngineWobble[size_t(i)];
        const int32_t step = 100 - 100 * w / 100;
        int32_t volume = EngineTableVolume(ENGINE_WHINE, step) - w;
        if (volume < 0) volume = 10;
        if (i == 2) volume = volume < 20 ? 0 : volume - 20; // the change's dip, second frame
        EXPECT_EQ(Local(4).rate, EngineTableRate(ENGINE_WHINE, step)) << i;
        EXPECT_EQ(Local(4).volume, volume) << i;
    }
    Step(4000, 100, 4, 100);
    EXPECT_EQ(Local(4).rate, EngineTableRate(ENGINE_WHINE, 100));
    // Three times in four a change up plays no wobble; gear 5 plays none.
    Step(4000, 100, 3, 100);
    SeedEngineRandom(skip);
    for (int32_t i = 0; i < 5; i++) {
        Step(4000, 100, 4, 100);
        EXPECT_EQ(Local(4).rate, EngineTableRate(ENGINE_WHINE, 100)) << i;
    }
    SeedEngineRandom(keep);
    for (int32_t i = 0; i < 5; i++) {
        Step(4000, 100, 5, 100);
        EXPECT_EQ(Local(4).rate, EngineTableRate(ENGINE_WHINE, 100)) << i;
    }
}

// The heavy cars (makes 8 and 9) have no whine; rain and storm have no whirr.
TEST_F(EngineSounds, NoWhineForHeavyCarsNoWhirrInTheWet) {
    struct Case {
        int32_t car, weather;
        bool whine, whirr;
    };
    const Case cases[] = {{4, 1, true, true},   {16, 1, false, true}, {19, 2, false, true},
                          {15, 3, true, false}, {0, 5, true, false},  {18, 5, false, false}};
    for (const Case& c : cases) {
        Load(1, c.weather, VIEW_CHASE, c.car);
        EnableAtFullFactors();
        for (int32_t i = 0; i < 5; i++) Step(4000, 150, 5, 100);
        EXPECT_EQ(GetEngineVoiceSet().anVoice[3] != 0, c.whine) << c.car;
        EXPECT_EQ(GetEngineVoiceSet().anVoice[4] != 0, c.whirr) << c.weather;
        int32_t whirrs = 0, whines = 0;
        for (int32_t i = 0; i < kMaxVoices; i++) {
            whirrs += SampleOf(Voice(i + 1)) == kWhirr;
            whines += SampleOf(Voice(i + 1)) == 15;
        }
        EXPECT_EQ(whirrs, c.whirr ? 1 : 0) << c.weather;
        EXPECT_EQ(whines, c.whine ? 1 : 0) << c.car;
        if (c.whine) {
            EXPECT_GT(Local(4).volume, 0);
        }
        UnwindCleanups(level);
        PlatformTestSoundReset();
    }
}

// The voices a race starts with, silent and looping, panned by the number of local players.
TEST_F(EngineSounds, VoicesAndPansByPlayers) {
    struct Case {
        int32_t players;
        std::vector<int32_t> samples, pans;
    };
    // Outside samples: LO, HI2, the make of car 4 (MERRICK), WHINE, WHIRR; split screen the makes of
    // cars 0-3.
    const Case cases[] = {{1, {13, 14, 22, 15, 24}, {64, 64, 64, 64, 64}},
                          {2, {17, 17}, {0, 127}},
                          {3, {17, 17, 18}, {0, 127, 0}},
                          {4, {17, 17, 18, 18}, {0, 127, 0, 127}}};
    for (const Case& c : cases) {
        Load(c.players);
        const EngineVoiceSet& s = GetEngineVoiceSet();
        EXPECT_EQ(s.bStarted, 1);
        EXPECT_EQ(s.bEnabled, 0) << "nothing is updated before the race start allows it";
        for (size_t i = 0; i < kEngineVoices; i++) {
            const PlatformSoundVoice v = Voice(s.anVoice[i]);
            if (i >= c.samples.size()) {
                EXPECT_EQ(s.anVoice[i], 0) << c.players << " voice " << i + 1;
                continue;
            }
            EXPECT_EQ(SampleOf(v), c.samples[i]) << c.players << " voice " << i + 1;
            EXPECT_EQ(v.pan, c.pans[i]) << c.players << " voice " << i + 1;
            EXPECT_EQ(v.volume, 0);
            EXPECT_EQ(v.loopCount, 0);
        }
        UnwindCleanups(level);
        PlatformTestSoundReset();
    }
}

// Split screen: one make voice per player at the make table's rate, 100 x min(1, 1.35 x factor 0).
TEST_F(EngineSounds, SplitScreenVoicePerPlayer) {
    Load(2, 1, VIEW_IN_CAR);
    ResumeEngineSounds();
    Step(5250, 0, 1, 0, 1);
    Step(3000, 0, 1, 0, 0);
    const int32_t inside = (ListenerVolumeScale({1, 0}, 0) * 0x15999) >> 16;
    EXPECT_EQ(SampleOf(Local(1)), 5) << "inside sample of car 0";
    EXPECT_EQ(Local(1).rate, RateForRpm(3000));
    EXPECT_EQ(Local(1).volume, (100 * inside) >> 16);
    EXPECT_EQ(Local(2).rate, RateForRpm(5250));
    Step(8501, 0, 1, 0, 1);
    EXPECT_EQ(Local(2).rate, 11025);
    EXPECT_EQ(Local(2).volume, 0);
}

// Only a move between inside and outside restarts the set; within one side only the factors change.
TEST_F(EngineSounds, ReselectionOnlyAcrossInsideAndOutside) {
    Load(1, 1, VIEW_CHASE);
    ResumeEngineSounds();
    Step(4000, 120, 3, 100);
    EXPECT_EQ(SampleOf(Local(1)), 13);
    EXPECT_EQ(GetEngineVoiceSet().anFactor[0][0], ListenerVolumeScale({0, 1}, 0));
    Mix(2000);
    ASSERT_GT(Local(1).bytesPlayed, 0u);

    SetPlayerView(0, VIEW_IN_CAR);
    RequestEngineReselect(0, 0);
    Step(4000, 120, 3, 100);
    const int32_t inside[kEngineVoices] = {1, 2, 10, 3, 24}; // the make of car 4 inside
    for (int32_t n = 1; n <= kEngineVoices; n++) {
        EXPECT_EQ(SampleOf(Local(n)), inside[n - 1]) << n;
        EXPECT_EQ(Local(n).bytesPlayed, 0u) << "started again " << n;
    }
    EXPECT_EQ(GetEngineVoiceSet().anFactor[0][1], ListenerVolumeScale({1, 0}, 1));
    Mix(2000);
    const uint32_t played = Local(1).bytesPlayed;
    ASSERT_GT(played, 0u);

    SetPlayerView(0, VIEW_BONNET);
    RequestEngineReselect(0, 0);
    Step(4000, 120, 3, 100);
    EXPECT_EQ(SampleOf(Local(1)), 1);
    EXPECT_EQ(Local(1).bytesPlayed, played) << "not started again";
    // The airborne view is heard from inside by the engines.
    SetPlayerView(0, VIEW_AIRBORNE);
    RequestEngineReselect(0, 0);
    Step(4000, 120, 3, 100);
    EXPECT_EQ(Local(1).bytesPlayed, played);
    SetPlayerView(0, VIEW_HIGH_CHASE);
    RequestEngineReselect(0, 0);
    Step(4000, 120, 3, 100);
    EXPECT_EQ(SampleOf(Local(1)), 13);
    EXPECT_EQ(GetEngineVoiceSet().anFactor[0][0], ListenerVolumeScale({0, 2}, 0));
    // The start lights hold a view change back until they are out.
    gpGameInfo->ChampInfo.nState = TRAFFIC_LIGHTS;
    SetPlayerView(0, VIEW_IN_CAR);
    RequestEngineReselect(0, 0);
    Step(4000, 120, 3, 100);
    EXPECT_EQ(SampleOf(Local(1)), 13);
    gpGameInfo->ChampInfo.nState = RACE_ON;
    Step(4000, 120, 3, 100);
    EXPECT_EQ(SampleOf(Local(1)), 1);
}

// Resuming starts every player's set again; silencing mutes the local voices and stops the updates.
TEST_F(EngineSounds, SilenceAndResume) {
    Load(2);
    ResumeEngineSounds();
    Step(4000, 0, 1, 0, 0);
    Step(5000, 0, 1, 0, 1);
    Mix(2000);
    ASSERT_GT(Local(1).bytesPlayed, 0u);
    ASSERT_GT(Local(2).bytesPlayed, 0u);
    ResumeEngineSounds();
    gpGameInfo->ChampInfo.nState = TRAFFIC_LIGHTS; // a forced re-selection passes the lights
    Step(4000, 0, 1, 0, 0);
    EXPECT_EQ(Local(1).bytesPlayed, 0u);
    EXPECT_EQ(Local(2).bytesPlayed, 0u);
    ASSERT_GT(Local(1).volume, 0);

    SilenceEngineSounds(0);
    EXPECT_EQ(Local(1).volume, 0);
    EXPECT_EQ(Local(2).volume, 0);
    EXPECT_EQ(GetEngineVoiceSet().bEnabled, 0);
    Step(6000, 0, 1, 0, 0);
    EXPECT_EQ(Local(1).volume, 0);
    EXPECT_EQ(Local(1).rate, RateForRpm(4000));
    gpGameInfo->nEffectsVolume = 64;
    SilenceEngineSounds(128);
    EXPECT_EQ(Local(1).volume, 64);
}

// The clean-up stops voices 1-4, and the whirr unless the race is wet.
TEST_F(EngineSounds, ReleaseOnTheCleanupUnwind) {
    for (int32_t weather : {1, 3}) {
        Load(1, weather);
        const int32_t held = GetCleanupCount();
        ASSERT_EQ(GetEngineVoiceSet().bStarted, 1);
        EXPECT_EQ(GetEngineVoiceSet().anVoice[4] != 0, weather == 1);
        UnwindCleanups(held - 1);
        EXPECT_EQ(GetEngineVoiceSet().bStarted, 0);
        for (int32_t n = 1; n <= kEngineVoices; n++) EXPECT_EQ(GetEngineVoiceSet().anVoice[size_t(n - 1)], 0);
        EXPECT_EQ(CountBusyVoices(), 0) << weather;
        UnwindCleanups(level);
        PlatformTestSoundReset();
    }
    Load(1, 5);
    EXPECT_EQ(ReleaseEngineSounds(), 1);
    EXPECT_EQ(CountBusyVoices(), 0);
}

// The loudest list: strictly louder goes first, the last drops out and is no longer heard.
TEST_F(EngineSounds, LoudestListOrder) {
    Load(1);
    SetPositionalEngineBudget(3);
    InsertLoudestEngine(5, 50, 100);
    InsertLoudestEngine(6, 70, 200);
    InsertLoudestEngine(7, 60, 300);
    const int32_t order[] = {6, 7, 5};
    for (int32_t i = 0; i < 3; i++) EXPECT_EQ(GetLoudestEngine(i).nCar, order[i]);
    EXPECT_EQ(GetLoudestEngine(0).nPan, 200);
    InsertLoudestEngine(8, 60, 0); // after the equal one
    EXPECT_EQ(GetLoudestEngine(2).nCar, 8);
    EXPECT_EQ(IsCarEngineHeard(5), 0) << "dropped out";
    EXPECT_EQ(IsCarEngineHeard(8), 1);
    InsertLoudestEngine(9, 60, 0); // no entry quieter
    EXPECT_EQ(IsCarEngineHeard(9), 0);
    EXPECT_EQ(GetLoudestEngine(2).nCar, 8);
    SetPositionalEngineBudget(1);
    InsertLoudestEngine(10, 90, 0);
    EXPECT_EQ(GetLoudestEngine(0).nCar, 10);
    EXPECT_EQ(IsCarEngineHeard(6), 0);
}

// Computer cars heard by the budget of the players and the weather; the other local players' cars
// in any case, on a pool of two voices.
TEST_F(EngineSounds, PositionalEnginesByPlayersAndStorm) {
    struct Case {
        int32_t players, weather, budget;
        std::vector<int32_t> playing; // cars holding a pool voice
    };
    const Case cases[] = {
        {1, 1, 2, {1, 2}}, {2, 1, 1, {1, 2}}, {3, 1, 0, {1, 2}}, {4, 1, 0, {1, 2}},
        {1, 5, 1, {1}},    {2, 5, 0, {1}},    {3, 5, 0, {1, 2}}, {4, 5, 0, {1, 2}},
    };
    for (const Case& c : cases) {
        // One player drives car 0 here, as the others do in split screen.
        Load(c.players, c.weather, VIEW_CHASE, 0);
        EXPECT_EQ(GetPositionalEngineBudget(), c.budget) << c.players << " " << c.weather;
        // The computer cars: the nearer, the louder.
        for (int32_t car = c.players; car < 6; car++) gCarBody[car].vPosition[0] = (car - c.players) << 16;
        UpdatePositionalEngines();
        std::vector<int32_t> playing;
        for (int32_t car = 0; car < kEngineCarRows; car++)
            if (GetCarEngineSlot(car) >= 0) playing.push_back(car);
        EXPECT_EQ(playing, c.playing) << c.players << " " << c.weather;
        for (int32_t car : playing) {
            const PlatformSoundVoice v = Voice(GetEnginePoolVoice(GetCarEngineSlot(car)));
            EXPECT_EQ(SampleOf(v), EngineSampleForCar(car, 1));
            EXPECT_EQ(v.rate, 11025);
            EXPECT_EQ(v.loopCount, 0);
        }
        UnwindCleanups(level);
        PlatformTestSoundReset();
    }
}

// The list is walked in order until a car cannot be played; a time trial plays none.
TEST_F(EngineSounds, PoolOfTwoAndTheWalkEndsAtTheFirstFailure) {
    Load(1, 1, VIEW_CHASE, 0, 6);
    SetPositionalEngineBudget(3);
    gCarBody[1].vPosition[0] = 10 << 16;
    gCarBody[2].vPosition[0] = 12 << 16;
    for (int32_t car = 3; car < 6; car++) gCarBody[car].vPosition[0] = 30 << 16;
    gCarDrivetrain[1].nRevs = FIXED_ONE, gCarDrivetrain[1].nRevScale = FIXED_ONE / 2; // 5250 rpm
    UpdatePositionalEngines();
    ASSERT_EQ(GetLoudestEngine(0).nCar, 1);
    ASSERT_EQ(GetLoudestEngine(1).nCar, 2);
    EXPECT_EQ(GetCarEngineSlot(1), 0);
    EXPECT_EQ(GetCarEngineSlot(2), 1);
    EXPECT_EQ(GetCarEngineSlot(GetLoudestEngine(2).nCar), -1) << "no third pool voice";
    const PlatformSoundVoice one = Voice(GetEnginePoolVoice(0));
    EXPECT_EQ(one.rate, RateForRpm(5250));
    EXPECT_EQ(one.pan, PanFromAngle(GetLoudestEngine(0).nPan));
    const int32_t volume = one.volume;
    EXPECT_GT(volume, Voice(GetEnginePoolVoice(1)).volume);

    // A louder car comes first and finds no voice: the two behind it keep last frame's volume.
    gCarBody[3].vPosition[0] = 0;
    gCarBody[1].vPosition[0] = 5 << 16;
    UpdatePositionalEngines();
    ASSERT_EQ(GetLoudestEngine(0).nCar, 3);
    EXPECT_EQ(GetCarEngineSlot(3), -1);
    EXPECT_EQ(Voice(GetEnginePoolVoice(0)).volume, volume);
    // Once the second car is out of hearing its voice goes to the first.
    gCarBody[2].vPosition[0] = 50 << 16;
    UpdatePositionalEngines();
    EXPECT_EQ(GetCarEngineSlot(2), -1);
    EXPECT_EQ(GetCarEngineSlot(3), 1);
    EXPECT_GT(Voice(GetEnginePoolVoice(0)).volume, volume);

    StopPositionalEngines();
    for (int32_t car = 0; car < 6; car++) EXPECT_EQ(GetCarEngineSlot(car), -1);
    EXPECT_EQ(GetEnginePoolVoice(0), 0);
    gpGameInfo->nGameMode = TIME_TRIAL;
    UpdatePositionalEngines();
    for (int32_t car = 0; car < 6; car++) EXPECT_EQ(GetCarEngineSlot(car), -1);
    EXPECT_EQ(CountBusyVoices(), 5);
}

// The instruments of each phase: idle outside the racing phases, revving in first gear at the lights,
// where the HUD still shows the car's own speed.
TEST_F(EngineSounds, InstrumentsByPhase) {
    Load(1, 1, VIEW_CHASE, 4);
    ResumeEngineSounds();
    CarDrivetrain& d = gCarDrivetrain[4];
    d.nRevs = FIXED_ONE;
    d.nRevScale = FIXED_ONE * 3 / 4; // 2000 + 0.75 x 6500 = 6875
    d.Gear = 3;
    d.nThrottle = FIXED_ONE;
    gDriverRecord[4].Speed = 150 << 16;
    struct Case {
        int32_t phase, rpm, speed, gear, shownSpeed;
    };
    const Case cases[] = {
        {RACE_ON, 6875, 150, 3, 150},
        {ROLL_START, 6875, 150, 3, 150},
        {END_QUALIFY, 6875, 150, 3, 150},
        {END_RACE, 6875, 150, 3, 150},
        {TRAFFIC_LIGHTS, 5500, 155, 1, 150},
        {INIT_TIMER, 2000, 0, 0, 0},
        {5, 2000, 0, 0, 0},
        {8, 2000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        gpGameInfo->ChampInfo.nState = int16_t(c.phase);
        for (int32_t i = 0; i < 12; i++) UpdatePlayerInstruments();
        EXPECT_EQ(GetEnginePitch(0, 0), c.rpm) << c.phase;
        EXPECT_EQ(Local(3).rate, RateForRpm(c.rpm)) << c.phase;
        EXPECT_EQ(Local(3).volume, c.rpm == 2000 ? 0 : (94 * GetEngineVoiceSet().anFactor[0][0]) >> 16)
            << c.phase << ": the load is idle too";
        EXPECT_EQ(Local(5).rate,
                  c.speed < 80 ? 11025 : EngineTableRate(ENGINE_WHIRR, (c.speed - 80) * 90 / 180))
            << c.phase;
        if (c.phase != END_RACE) {
            EXPECT_EQ(gHud.shown.values[HUD_SPEED][0], c.shownSpeed) << c.phase;
            EXPECT_EQ(gHud.shown.values[HUD_GEAR][0], c.gear) << c.phase;
            EXPECT_EQ(gHud.shown.values[HUD_RPM][0], c.rpm) << c.phase;
        }
    }
    // The lights: 4/5 of the revolutions, at least 2000; the notes' speed revolutions / 100 + 100
    // (the whirr's rate shows it), while the HUD reads the standing car's 0.
    gpGameInfo->ChampInfo.nState = TRAFFIC_LIGHTS;
    gDriverRecord[4].Speed = 0;
    d.nRevScale = 0;
    UpdatePlayerInstruments();
    EXPECT_EQ(GetEnginePitch(0, 0), 2000);
    EXPECT_EQ(Local(5).rate, EngineTableRate(ENGINE_WHIRR, (120 - 80) * 90 / 180));
    EXPECT_EQ(gHud.shown.values[HUD_SPEED][0], 0);
    d.nRevScale = FIXED_ONE;
    UpdatePlayerInstruments();
    EXPECT_EQ(GetEnginePitch(0, 0), 6800);
    EXPECT_EQ(Local(5).rate, EngineTableRate(ENGINE_WHIRR, (168 - 80) * 90 / 180));
    EXPECT_EQ(gHud.shown.values[HUD_SPEED][0], 0);
    EXPECT_EQ(GetEnginePitch(0, 1), 2500) << "the shown revolutions follow by 500 a frame";
    SetEnginePitchTrackers(2000);
    EXPECT_EQ(GetEnginePitch(0, 0), 2000);
    EXPECT_EQ(GetEnginePitch(0, 1), 2000);
    // Half throttle is no load: the main voice is silent below it.
    gpGameInfo->ChampInfo.nState = RACE_ON;
    d.nThrottle = FIXED_ONE / 2 - 1;
    for (int32_t i = 0; i < 12; i++) UpdatePlayerInstruments();
    EXPECT_EQ(Local(3).volume, 0);
    d.nThrottle = FIXED_ONE / 2;
    for (int32_t i = 0; i < 12; i++) UpdatePlayerInstruments();
    EXPECT_EQ(Local(3).volume, (47 * GetEngineVoiceSet().anFactor[0][0]) >> 16);
}

} // namespace

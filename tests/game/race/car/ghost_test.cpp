// The best-lap ghost: a lap of a time trial recorded through the race harness, saved and read back,
// then replayed between its samples; the lap comparisons, the sample cap, the paused timer, and the
// ghost files that are refused or cannot be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "game/engine/render/scenenode.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/render/textures.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/carstrips.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/race/state/drivers.h"
#include "game/race/field/dialoghooks.h"
#include "game/race/track/ailine.h"
#include "game/race/state/carrecords.h"
#include "game/race/session/racetick.h"
#include "game/race/car/ghost.h"
#include "game/race/state/racestate.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing.h"
#include "tests/fixtures/not_regular.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tools/makedisc/ghostwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint64_t kTickCounts = 47727; // one 1/25-s tick of the platform counter

Bytes ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The pose a replay puts the ghost car in between samples a and b at lap time t.
struct Pose {
    int32_t forward[3], up[3], side[3], position[3];
};
Pose Interpolated(const GhostSample& a, const GhostSample& b, uint32_t t) {
    const double f64 = static_cast<double>(t - a.nTime) / static_cast<double>(b.nTime - a.nTime) * 65536.0;
    const int64_t f = static_cast<int64_t>(f64);
    Pose p{};
    for (int k = 0; k < 3; ++k) {
        p.forward[k] =
            static_cast<int32_t>(4 * a.anForward[k] + ((4 * b.anForward[k] - 4 * a.anForward[k]) * f >> 16));
        p.up[k] = static_cast<int32_t>(4 * a.anUp[k] + ((4 * b.anUp[k] - 4 * a.anUp[k]) * f >> 16));
        p.position[k] =
            static_cast<int32_t>(a.vPosition[k] + ((int64_t{b.vPosition[k]} - a.vPosition[k]) * f >> 16));
    }
    const int32_t* u = p.forward;
    const int32_t* v = p.up;
    p.side[0] = MulFixed(u[1], v[2]) - MulFixed(u[2], v[1]);
    p.side[1] = MulFixed(u[2], v[0]) - MulFixed(u[0], v[2]);
    p.side[2] = MulFixed(u[0], v[1]) - MulFixed(u[1], v[0]);
    return p;
}

void ExpectCarAt(const CarBody& car, const Pose& p) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(car.vForward[k], p.forward[k]) << k;
        EXPECT_EQ(car.vUp[k], p.up[k]) << k;
        EXPECT_EQ(car.vSide[k], p.side[k]) << k;
        EXPECT_EQ(car.vPosition[k], p.position[k]) << k;
        EXPECT_EQ(car.Matrix[k], p.forward[k]) << k;
        EXPECT_EQ(car.Matrix[8 + k], p.side[k]) << k;
        EXPECT_EQ(car.Matrix[12 + k], p.position[k]) << k;
    }
}

GhostSampleRecord AsRecord(const GhostSample& s) {
    GhostSampleRecord r;
    for (int k = 0; k < 3; ++k) {
        r.forward[k] = s.anForward[k];
        r.up[k] = s.anUp[k];
        r.position[k] = s.vPosition[k];
    }
    r.time = s.nTime;
    return r;
}

// A time trial on the sample circuit, its car driven by the test: placed on the racing line frame by
// frame (the computer drivers and race progress are not there to drive it), with the line crossings
// reported as race progress reports them.
class GhostRace : public RaceHarness {
protected:
    void StartTrial(int32_t ghost) {
        RaceSettings s;
        s.nGameMode = TIME_TRIAL;
        Start(s);
        gpGameInfo->bGhost = ghost;
        Frame();
        ASSERT_EQ(Phase(), ROLL_START);
        ASSERT_GE(gBoundLines.aiLineCount, kMinSections);
        step = 0;
    }
    // Car 0 on the racing line at the next point, heading for the one after, level.
    void PlaceCar() {
        // Race progress counts no crossing of a car put in place: the test crosses the line itself.
        const CarBody& b = PutCarOnRacingLine(step);
        placed.push_back({});
        GhostSample& s = placed.back();
        for (int k = 0; k < 3; ++k) {
            s.anForward[k] = static_cast<int16_t>(b.vForward[k] >> 2);
            s.anUp[k] = static_cast<int16_t>(b.vUp[k] >> 2);
            s.vPosition[k] = b.vPosition[k];
        }
        ++step;
    }
    void DriveFrames(int n) {
        for (int i = 0; i < n; ++i) {
            PlaceCar();
            Frame();
        }
    }
    static void CrossLine() { OnLapCompleted(&gDriverRecord[0]); }

    std::string GhostFile() const { return root + "/install/vxsaves/hartleig.lap"; }

    int32_t step = 0;
    std::vector<GhostSample> placed; // the poses set, one a frame
};

TEST_F(GhostRace, ALapIsRecordedSavedReadBackAndReplayedBetweenItsSamples) {
    StartTrial(0);
    EXPECT_EQ(gGhost.stored.storedBest, kNoGhostBest) << "no file yet";
    EXPECT_EQ(gpGameInfo->bGhost, 0);
    EXPECT_TRUE(std::filesystem::is_directory(root + "/install/vxsaves")) << "the folder is made at the load";
    DriveFrames(5);
    CrossLine(); // the rolling car reaches the line: the first lap starts, not compared
    EXPECT_EQ(gGhost.run.ghostBest, kNoGhostBest);
    placed.clear();
    const int kLapFrames = 60;
    DriveFrames(kLapFrames);
    ASSERT_EQ(gGhost.lap.recordIndex, kLapFrames - 1);
    CrossLine();
    EXPECT_LT(gGhost.run.ghostBest, kNoGhostBest) << "the second crossing makes the lap the ghost";
    EXPECT_EQ(gGhost.run.ghostBest, gDriverRecord[0].nBestLapTime);
    EXPECT_EQ(gGhost.run.ghostSlot, 2);
    EXPECT_EQ(gGhost.run.ghostCount, kLapFrames - 1) << "the last sample stays out";
    EXPECT_EQ(gGhost.lap.replayOn, 1);
    for (int i = 0; i < gGhost.run.ghostCount; ++i) {
        const GhostSample& s = GetGhostReplayBuffer()[i];
        EXPECT_EQ(std::memcmp(s.anForward, placed[i].anForward, 12), 0) << "sample " << i;
        EXPECT_EQ(std::memcmp(s.vPosition, placed[i].vPosition, 12), 0) << "sample " << i;
        if (i > 0) {
            EXPECT_GT(s.nTime, GetGhostReplayBuffer()[i - 1].nTime) << "sample " << i;
        }
    }
    EXPECT_EQ(GetGhostReplayBuffer()[0].nTime, 0u);

    ASSERT_EQ(SaveGhostLap(), 1);
    GhostLapImage expected;
    expected.bestMs = static_cast<int32_t>(gGhost.run.ghostBest);
    for (int k = 0; k < kGhostSplits; ++k) expected.splits[k] = gGhost.stored.ghostSplits[k];
    for (int i = 0; i < gGhost.run.ghostCount; ++i)
        expected.samples.push_back(AsRecord(GetGhostReplayBuffer()[i]));
    expected.circuit = 0;
    expected.make = static_cast<uint8_t>(gpGameInfo->aCarChoice[0].nCar);
    expected.weather = static_cast<uint8_t>(gRace.raceData.nRaceWeather);
    expected.name = gpGameInfo->aszPlayerName[0];
    const Bytes file = ReadHost(GhostFile());
    EXPECT_EQ(file, EncodeGhostLap(expected));
    std::vector<GhostSample> recorded(GetGhostReplayBuffer(), GetGhostReplayBuffer() + gGhost.run.ghostCount);
    const uint32_t best = gGhost.run.ghostBest;
    RequestLeaveRace();
    Frame();

    // The next time trial on the circuit races the stored lap.
    StartTrial(1);
    EXPECT_EQ(gpGameInfo->bGhost, 1);
    EXPECT_EQ(gGhost.stored.storedBest, best);
    EXPECT_EQ(gGhost.run.ghostSlot, 1);
    EXPECT_EQ(gGhost.run.ghostCount, static_cast<int32_t>(recorded.size()));
    EXPECT_EQ(std::memcmp(GetGhostReplayBuffer(), recorded.data(), recorded.size() * sizeof(GhostSample)), 0);
    EXPECT_STREQ(GetGhostDriverName(), gpGameInfo->aszPlayerName[0]);
    EXPECT_EQ(GetGhostMake(), gpGameInfo->aCarChoice[0].nCar);
    EXPECT_EQ(gDriverRecord[0].nBestLapTime, best) << "the stored best is shown";
    DriveFrames(3);
    CrossLine();
    EXPECT_EQ(gGhost.lap.replayOn, 1) << "with the ghost on, the first crossing starts the replay";
    DriveFrames(1);
    ExpectCarAt(gCarBody[1], Interpolated(recorded[0], recorded[1], 0)); // the lap starts at sample 0
    DriveFrames(20);
    ASSERT_EQ(gGhost.lap.replayOn, 1);

    // One update between frames, at a clock the test knows, half a tick later.
    PlatformTestClockJump(kTickCounts / 2);
    PlatformTestClockSetStep(0);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const uint32_t t =
        static_cast<uint32_t>(now.QuadPart) - gGhost.run.pausedCount - gGhost.lap.lapStartCount;
    size_t b = 1;
    while (b + 1 < recorded.size() && recorded[b].nTime < t) ++b;
    ASSERT_GT(t, recorded[b - 1].nTime);
    ASSERT_LT(t, recorded[b].nTime) << "the update falls strictly between two samples";
    UpdateGhostLap();
    EXPECT_EQ(gGhost.lap.replayIndex, static_cast<int32_t>(b - 1));
    EXPECT_EQ(gGhost.lap.replayNext, static_cast<int32_t>(b));
    const Pose between = Interpolated(recorded[b - 1], recorded[b], t);
    ExpectCarAt(gCarBody[1], between);
    EXPECT_NE(between.position[0], recorded[b - 1].vPosition[0]) << "a pose between the samples";
    const SceneNode* node = gCarBody[1].pRootNode;
    ASSERT_NE(node, nullptr);
    EXPECT_FLOAT_EQ(node->LocalMatrix[12], static_cast<float>(between.position[0]) / 65536.0f);
    EXPECT_EQ(node->bDirty, 1);
    EXPECT_EQ(node->bInheritWorld, 0);

    // The pause menu stops the ghost's clock: ten seconds paused move it nowhere.
    OpenPauseMenu(kPausePageMain, 0, 1);
    PlatformTestClockJump(10 * 1193182);
    ResumeRace();
    UpdateGhostLap();
    EXPECT_EQ(gGhost.lap.replayNext, static_cast<int32_t>(b));
    ExpectCarAt(gCarBody[1], between);
    PlatformTestClockJump(kTickCounts);
    UpdateGhostLap();
    EXPECT_GT(gGhost.lap.replayNext, static_cast<int32_t>(b)) << "without the pause it moves on";
    PlatformTestClockSetStep(kPlatformVirtualStep);
}

// The ghost car is posed from its recording alone: a whole race tick, the physics step included,
// leaves it exactly where the replay put it, in slot 2 (a lap of this session) as in slot 1 (the
// stored lap).
TEST_F(GhostRace, AWholeTickLeavesTheGhostCarExactlyOnItsRecording) {
    std::vector<GhostSample> recorded;
    const auto tickOnRecording = [&](int32_t slot) {
        DriveFrames(10);
        ASSERT_EQ(gGhost.lap.replayOn, 1);
        ASSERT_EQ(gGhost.run.ghostSlot, slot);
        PlatformTestClockJump(kTickCounts / 2);
        PlatformTestClockSetStep(0);
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        const uint32_t t =
            static_cast<uint32_t>(now.QuadPart) - gGhost.run.pausedCount - gGhost.lap.lapStartCount;
        size_t b = 1;
        while (b + 1 < recorded.size() && recorded[b].nTime < t) ++b;
        ASSERT_GT(t, recorded[b - 1].nTime);
        PlaceCar();
        RaceTick();
        ExpectCarAt(gCarBody[slot], Interpolated(recorded[b - 1], recorded[b], t));
        PlatformTestClockSetStep(kPlatformVirtualStep);
    };
    StartTrial(0);
    DriveFrames(5);
    CrossLine();
    DriveFrames(40);
    CrossLine(); // this lap becomes the ghost, in slot 2
    recorded.assign(GetGhostReplayBuffer(), GetGhostReplayBuffer() + gGhost.run.ghostCount);
    ASSERT_EQ(SaveGhostLap(), 1);
    tickOnRecording(2);
    RequestLeaveRace();
    Frame();

    StartTrial(1); // the stored lap, in slot 1
    DriveFrames(3);
    CrossLine();
    tickOnRecording(1);
}

// Restarting the session keeps racing the best lap driven so far: the ghost, its time and its slot
// stay, and the replay starts again from its first sample.
TEST_F(GhostRace, ARestartKeepsTheSessionsBestLapAsTheGhost) {
    StartTrial(0);
    DriveFrames(5);
    CrossLine();
    DriveFrames(40);
    CrossLine();
    ASSERT_EQ(gGhost.run.ghostSlot, 2);
    const uint32_t best = gGhost.run.ghostBest;
    ASSERT_LT(best, kNoGhostBest);
    const std::vector<GhostSample> lap(GetGhostReplayBuffer(),
                                       GetGhostReplayBuffer() + gGhost.run.ghostCount);
    SetRestartRequested(1);
    Frame();
    ASSERT_EQ(Phase(), ROLL_START);
    EXPECT_EQ(gGhost.run.ghostSlot, 2);
    EXPECT_EQ(gGhost.run.ghostBest, best);
    ASSERT_EQ(gGhost.run.ghostCount, static_cast<int32_t>(lap.size()));
    EXPECT_EQ(std::memcmp(GetGhostReplayBuffer(), lap.data(), lap.size() * sizeof(GhostSample)), 0);
    EXPECT_EQ(gGhost.lap.replayOn, 1);
    EXPECT_EQ(gGhost.lap.replayNext, 1);
}

// The lap clock counts across the counter's wrap exactly: the difference is taken modulo 2^32.
TEST_F(GhostRace, TheLapClockCountsAcrossTheCountersWrap) {
    StartTrial(0);
    PlatformTestClockSetStep(0);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const uint32_t low = static_cast<uint32_t>(now.QuadPart) - gGhost.run.pausedCount;
    PlatformTestClockJump(uint64_t{0xFFFFFFFFu - low} - 99); // 100 counts short of the wrap
    RestartGhostLap();
    UpdateGhostLap(); // the lap starts
    ASSERT_EQ(gGhost.lap.recordIndex, 0);
    ASSERT_EQ(gGhost.lap.lapStartCount, 0xFFFFFFFFu - 99);
    PlatformTestClockJump(kTickCounts);
    UpdateGhostLap();
    EXPECT_EQ(GetGhostRecordBuffer()[1].nTime, static_cast<uint32_t>(kTickCounts)) << "not one count short";
    PlatformTestClockSetStep(kPlatformVirtualStep);
}

TEST_F(GhostRace, QuittingWithoutABetterLapLeavesTheFileUntouched) {
    GhostLapImage stored = SampleGhostLap(0, 12);
    stored.bestMs = 1; // nothing beats it
    ASSERT_EQ(WriteGhostLapFile(root, 0, EncodeGhostLap(stored)), 1);
    const Bytes before = ReadHost(GhostFile());
    StartTrial(1);
    EXPECT_EQ(gGhost.stored.storedBest, 1u);
    EXPECT_EQ(gGhost.run.ghostCount, 12);
    EXPECT_STREQ(GetGhostDriverName(), "Ghosty");
    EXPECT_EQ(GetGhostMake(), 3);
    EXPECT_EQ(SaveGhostLap(), 0);
    EXPECT_EQ(ReadHost(GhostFile()), before);
}

// The columns of a 16-bit surface's rows [top, top + rows) that hold a set pixel, within [left, right).
struct Ink {
    int first = -1, last = -1;
};
Ink InkColumns(SurfaceRecord* s, int left, int right, int top, int rows) {
    Ink ink;
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(s->pSurface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
    const auto* p = static_cast<const uint8_t*>(d.lpSurface);
    for (int y = top; y < top + rows; ++y)
        for (int x = left; x < right; ++x) {
            uint16_t v;
            std::memcpy(&v, p + size_t(y) * size_t(d.lPitch) + size_t(2 * x), 2);
            if (!v) continue;
            if (ink.first < 0 || x < ink.first) ink.first = x;
            if (x > ink.last) ink.last = x;
        }
    s->pSurface->Unlock(nullptr);
    return ink;
}

// In a time trial with the ghost on, the ghost's car (car 1, of the ghost's make) carries the ghost
// driver's name on its strip, though its textures are halved like every car's but the player's; and
// the plate letters are spaced out by the name's length (6 more pixels a letter for six or fewer,
// 3 for nine or more), each name centred on its 128-pixel strip in the plate font's own colours.
// Measured in the strip texture the loader copies the strips into, by the ink of the first and the
// last letter.
TEST_F(GhostRace, TheGhostsCarCarriesTheGhostDriversNameInSpacedPlateLetters) {
    GhostLapImage stored = SampleGhostLap(0, 12); // on make 3
    stored.name = "GHOSTY";                       // the plate font has capitals only
    ASSERT_EQ(WriteGhostLapFile(root, 0, EncodeGhostLap(stored)), 1);
    RaceSettings s;
    s.nGameMode = TIME_TRIAL;
    Start(s);
    gpGameInfo->bGhost = 1;
    gpGameInfo->aCarChoice[0].nCar = 0;
    std::memset(gpGameInfo->aszPlayerName[0], 0, sizeof gpGameInfo->aszPlayerName[0]);
    std::memcpy(gpGameInfo->aszPlayerName[0], "ABCDEFGHI", 9);
    Frame();
    ASSERT_EQ(Phase(), ROLL_START);
    ASSERT_STREQ(GetGhostDriverName(), "GHOSTY");
    ASSERT_EQ(GetGhostMake(), 3);
    ASSERT_GE(gFonts.blitFontBank.nCount, 1);
    Font* plate = &gFonts.blitFontBank.pFonts[0];
    const int32_t spacing = plate->Header.nLetterSpacing;
    // Where the name's ink must lie: the pens advance by glyph width, letter spacing and the name's
    // extra, from (128 - the whole advance) / 2; the ink is the first and last glyphs' own.
    auto expected = [&](const char* name, int32_t extra) {
        const int n = int(std::strlen(name));
        std::vector<int> pen(static_cast<size_t>(n), 0);
        int advance = 0;
        for (int i = 0; i < n; ++i) {
            pen[size_t(i)] = advance;
            const FontGlyph* g = FindGlyph(plate, name[i]);
            EXPECT_NE(g, nullptr) << name[i];
            advance += (g ? g->nWidth : 0) + spacing + extra;
        }
        const int x = (128 - advance) / 2;
        const FontGlyph* a = FindGlyph(plate, name[0]);
        const FontGlyph* z = FindGlyph(plate, name[n - 1]);
        const Ink first = InkColumns(plate->pSurface, a->nX, a->nX + a->nWidth, a->nY, a->nHeight);
        const Ink last = InkColumns(plate->pSurface, z->nX, z->nX + z->nWidth, z->nY, z->nHeight);
        return Ink{x + first.first - a->nX, x + pen[size_t(n - 1)] + last.last - z->nX};
    };
    TextureEntry* list = FindCarTexture("ListA");
    ASSERT_NE(list, nullptr);
    const struct {
        int32_t make;
        const char* name;
        int32_t extra;
    } kStrips[] = {{3, "GHOSTY", 6}, {0, "ABCDEFGHI", 3}};
    for (const auto& k : kStrips) {
        const Ink want = expected(k.name, k.extra);
        const Ink got = InkColumns(list->pSourceSurface, 0, 128, 16 * k.make, 16);
        EXPECT_EQ(got.first, want.first) << k.name;
        EXPECT_EQ(got.last, want.last) << k.name;
    }
}

// The module on its own, with the game state and an installation folder of its own.
class Ghost : public TempDisc {
protected:
    void SetUp() override {
        TempDisc::SetUp();
        std::filesystem::create_directories(root + "/install");
        SetHardDrivePath("c:\\install");
        saved = *gpGameInfo;
        SetDefaultGameInfo(gpGameInfo);
        gpGameInfo->nGameMode = TIME_TRIAL;
        gpGameInfo->nTrack = 0;
        std::memset(gDriverRecord, 0, sizeof gDriverRecord);
        std::memset(gCarBody, 0, sizeof gCarBody); // no scene: the ghost car has no nodes
        PlatformTestClockSetVirtual(1, 0);
        PlatformTestClockSetStep(kTickCounts);
        PlatformTestClearBoxesAndBeeps();
    }
    void TearDown() override {
        PlatformTestClockSetVirtual(0, 0);
        *gpGameInfo = saved;
        TempDisc::TearDown();
    }
    std::string File() const { return root + "/install/vxsaves/hartleig.lap"; }
    void Load(const Bytes& file, int32_t ghost = 1) {
        if (!file.empty()) {
            ASSERT_EQ(WriteGhostLapFile(root, 0, file), 1);
        }
        gpGameInfo->bGhost = ghost;
        LoadGhostLap();
        StartGhostLap();
    }
    GameInfo saved{};
};

TEST_F(Ghost, AMissingFileGivesNoStoredBestAndNoGhost) {
    Load({});
    EXPECT_EQ(gGhost.stored.storedBest, kNoGhostBest);
    EXPECT_EQ(gpGameInfo->bGhost, 0);
    EXPECT_EQ(gGhost.run.ghostCount, kGhostSamples);
    EXPECT_EQ(gGhost.run.ghostSlot, 2);
    EXPECT_TRUE(std::filesystem::is_directory(root + "/install/vxsaves"));
}

TEST_F(Ghost, AFolderThatCannotBeMadeIsFatal) {
    std::ofstream(root + "/install/vxsaves") << "a file in the folder's place";
    EXPECT_EXIT(LoadGhostLap(), testing::ExitedWithCode(1), "Cannot create vxsaves directory");
}

TEST_F(Ghost, AnotherCircuitsFileSwitchesTheGhostOff) {
    Load(EncodeGhostLap(SampleGhostLap(3, 10)));
    EXPECT_EQ(gpGameInfo->bGhost, 0);
    EXPECT_EQ(gGhost.stored.storedBest, static_cast<uint32_t>(SampleGhostLap(3, 10).bestMs))
        << "its best is still taken";
}

TEST_F(Ghost, RefusedFilesCountAsNone) {
    struct Case {
        const char* what;
        std::optional<int32_t> count;
        int32_t samples;
        int cut; // bytes taken off the end
        std::string name;
        bool terminate;
        uint8_t make;
        bool accepted;
    };
    const Case kCases[] = {
        {"a whole lap", {}, 20, 0, "Ghosty", true, 3, true},
        {"no samples", {}, 0, 0, "Ghosty", true, 3, true},
        {"an empty name, nothing after it", {}, 4, 0, "", true, 3, true},
        {"a name filling the buffer", {}, 4, 0, std::string(15, 'n'), true, 3, true},
        {"more samples than a lap holds", 3601, 4, 0, "Ghosty", true, 3, false},
        {"a negative count", -5, 4, 0, "Ghosty", true, 3, false},
        {"a count beyond the samples", 30, 20, 0, "Ghosty", true, 3, false},
        {"cut in the circuit bytes", {}, 4, 7 + 2, "Ghosty", true, 3, false},
        {"no name byte at all", {}, 4, 1, "", true, 3, false},
        {"a name not terminated in the file", {}, 4, 0, "Ghosty", false, 3, false},
        {"a name longer than its buffer", {}, 4, 0, std::string(16, 'n'), true, 3, false},
        {"a car make beyond the ten", {}, 4, 0, "Ghosty", true, 10, false},
    };
    for (const Case& c : kCases) {
        GhostLapImage lap = SampleGhostLap(0, c.samples);
        lap.count = c.count;
        lap.name = c.name;
        lap.terminate = c.terminate;
        lap.make = c.make;
        Bytes file = EncodeGhostLap(lap);
        file.resize(file.size() - static_cast<size_t>(c.cut));
        Load(file);
        EXPECT_EQ(gpGameInfo->bGhost, c.accepted ? 1 : 0) << c.what;
        EXPECT_EQ(gGhost.stored.storedBest, c.accepted ? static_cast<uint32_t>(lap.bestMs) : kNoGhostBest)
            << c.what;
        if (c.accepted) {
            EXPECT_EQ(gGhost.run.ghostCount, c.samples) << c.what;
            EXPECT_EQ(std::string(GetGhostDriverName()), c.name) << c.what;
        }
    }
    EXPECT_EQ(PlatformTestMessageBoxCount(), 0);
}

// A lap file that is no regular file (a FIFO holding a whole lap as long as the reader takes, a
// folder, a device) is none, and nothing waits on it.
TEST_F(Ghost, ALapFileThatIsNoFileCountsAsNone) {
    Bytes lap = EncodeGhostLap(SampleGhostLap(0, 20));
    lap.resize(kGhostFileLimit, 0);
    for (const NotRegularEntry& e : kNotRegularEntries) {
        std::filesystem::create_directories(root + "/install/vxsaves");
        NotRegularFile entry(e.kind, File(), lap);
        Load({});
        EXPECT_EQ(gGhost.stored.storedBest, kNoGhostBest) << e.what;
        EXPECT_EQ(gpGameInfo->bGhost, 0) << e.what;
    }
    EXPECT_EQ(PlatformTestMessageBoxCount(), 0);
}

TEST_F(Ghost, TheFirstLapIsNeverComparedAndOnlyABetterLapBecomesTheGhost) {
    Load({}, 0);
    const GhostSample* first = GetGhostReplayBuffer();
    OnGhostLapCompleted(1000);
    EXPECT_EQ(gGhost.run.ghostBest, kNoGhostBest) << "the first lap after the start";
    EXPECT_EQ(GetGhostReplayBuffer(), first);
    EXPECT_EQ(gGhost.lap.recordOn, 1);
    EXPECT_EQ(gGhost.lap.replayOn, 0) << "no ghost to replay yet";
    const struct {
        uint32_t lap, best;
        bool swapped;
    } kLaps[] = {{5000, 5000, true}, {6000, 5000, false}, {5000, 5000, false}, {4000, 4000, true}};
    for (const auto& l : kLaps) {
        const GhostSample* ghost = GetGhostReplayBuffer();
        OnGhostLapCompleted(l.lap);
        EXPECT_EQ(gGhost.run.ghostBest, l.best) << l.lap;
        EXPECT_EQ(GetGhostReplayBuffer() != ghost, l.swapped) << l.lap;
        EXPECT_EQ(gGhost.lap.replayOn, 1) << l.lap;
    }

    // With a stored ghost, even a first lap faster than it is not compared.
    Load(EncodeGhostLap(SampleGhostLap(0, 10)));
    const uint32_t stored = gGhost.stored.storedBest;
    OnGhostLapCompleted(stored / 2);
    EXPECT_EQ(gGhost.run.ghostBest, stored);
    EXPECT_EQ(gGhost.run.ghostSlot, 1);
    OnGhostLapCompleted(stored / 2);
    EXPECT_EQ(gGhost.run.ghostBest, stored / 2);
    EXPECT_EQ(gGhost.run.ghostSlot, 2);
}

TEST_F(Ghost, ALongLapKeepsItsFirst3600SamplesAndTheReplayStopsAtTheLast) {
    Load({}, 0);
    OnGhostLapCompleted(1000); // the start
    for (int i = 0; i < kGhostSamples + 100; ++i) UpdateGhostLap();
    EXPECT_EQ(gGhost.lap.recordIndex, kGhostSamples - 1);
    EXPECT_EQ(gGhost.lap.recordOn, 0);
    EXPECT_EQ(GetGhostRecordBuffer()[kGhostSamples - 1].nTime,
              static_cast<uint32_t>((kGhostSamples - 1) * kTickCounts));
    OnGhostLapCompleted(200000);
    EXPECT_EQ(gGhost.run.ghostCount, kGhostSamples - 1);
    UpdateGhostLap(); // the lap starts
    for (int i = 0; i < kGhostSamples + 100 && gGhost.lap.replayOn; ++i) UpdateGhostLap();
    EXPECT_EQ(gGhost.lap.replayOn, 0);
    EXPECT_EQ(gGhost.lap.replayNext, gGhost.run.ghostCount - 1);
}

TEST_F(Ghost, AReplayOfEqualTimesOrOneSampleStaysPut) {
    GhostLapImage lap = SampleGhostLap(0, 4);
    for (GhostSampleRecord& s : lap.samples) s.time = 5;
    Load(EncodeGhostLap(lap));
    RestartGhostLap();
    for (int i = 0; i < 4; ++i) UpdateGhostLap();
    EXPECT_EQ(gGhost.lap.replayOn, 0);
    Load(EncodeGhostLap(SampleGhostLap(0, 1)));
    RestartGhostLap();
    UpdateGhostLap();
    UpdateGhostLap();
    EXPECT_EQ(gGhost.lap.replayOn, 0) << "one sample is nothing to stand between";
    EXPECT_EQ(gGhost.lap.replayNext, 1);
}

TEST_F(Ghost, AFailedSaveKeepsTheOldFileAndSaysNothing) {
    const Bytes old = EncodeGhostLap(SampleGhostLap(0, 10));
    Load(old, 0);
    OnGhostLapCompleted(100);
    OnGhostLapCompleted(100); // a lap better than the stored one
    ASSERT_LT(gGhost.run.ghostBest, gGhost.stored.storedBest);
    // The temporary file cannot be made: a folder stands in its place.
    std::filesystem::create_directories(File() + ".tmp");
    EXPECT_EQ(SaveGhostLap(), 0);
    EXPECT_EQ(ReadHost(File()), old);
    EXPECT_EQ(PlatformTestMessageBoxCount(), 0);
    std::filesystem::remove_all(File() + ".tmp");
    EXPECT_EQ(SaveGhostLap(), 1);
    EXPECT_NE(ReadHost(File()), old);
}

} // namespace

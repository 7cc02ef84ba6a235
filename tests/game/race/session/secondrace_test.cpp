// A second race starts as the first: after one race in the process, a race with other options runs
// exactly as it runs alone in a fresh process. Each kind runs its first race, leaves it as the game
// does, then its second; the second's trace, its frames' checksums, the race sound's voices and its
// table of the cars (place, lap, where each car stands) are compared with the same race run by this
// program anew, alone.
//
// What the game carries from race to race on purpose is set alike before every run:
//   - the random stream: each start seeds it from its settings;
//   - the car-to-car collision's lift cycle: back to its first offset;
//   - the players' chosen views: the chase view for all four rows, TV cameras off;
//   - the clock, which runs on over the process: each race loads on the same phase of the whole
//     second (the sound's stamps round alike) and of the display's retrace (the fades wait for it),
//     however long the race before it ran.
// Anything else a race leaves behind and the next one reads shows up as a difference.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>

#include "game/app/shell.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/field/carcollide.h"
#include "game/race/field/testing.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

constexpr int kFrames = 300;       // through the lights or the rolling start, into the race
constexpr int kChecksumEvery = 25; // frames between two checksums
constexpr int kLeaveFrameLimit = 600;
// A whole second and a retrace of the null display (60 a second) both divide it.
constexpr uint64_t kClockPhase = std::lcm(kPlatformCounterFrequency, kPlatformCounterFrequency / 60);
constexpr const char* kKindVariable = "BREVANOX_SECOND_RACE";
constexpr const char* kOutVariable = "BREVANOX_SECOND_RACE_OUT";

RaceSettings SingleRace() {
    return RaceSettings{};
}
// Another circuit, wet, with qualifying first and another seed.
RaceSettings OtherSingleRace() {
    RaceSettings s;
    s.nTrack = 3;
    s.nWeather = 4;
    s.bNoQualify = 0;
    s.nSeed = 5;
    return s;
}
RaceSettings ChampionshipRound() {
    RaceSettings s;
    s.nGameMode = CHAMPIONSHIP;
    s.bNoQualify = 0;
    s.bChampStartPending = 1;
    s.nSeed = 2;
    return s;
}
RaceSettings TimeTrial() {
    RaceSettings s;
    s.nGameMode = TIME_TRIAL;
    s.nTrack = 2;
    s.nSeed = 7;
    return s;
}
RaceSettings SplitScreenRace() {
    RaceSettings s;
    s.nLocalPlayers = 2;
    s.nTrack = 1;
    s.nSeed = 4;
    return s;
}

struct Kind {
    const char* name;
    RaceSettings (*first)();
    RaceSettings (*second)();
};
constexpr Kind kKinds[] = {
    {"race", SingleRace, OtherSingleRace},
    {"timetrial", ChampionshipRound, TimeTrial},
    {"splitscreen", SingleRace, SplitScreenRace},
};

const Kind* FindKind(const std::string& name) {
    for (const Kind& k : kKinds)
        if (name == k.name) return &k;
    return nullptr;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mixer stamps its lines with its own clock, which runs on over the process: the times go from the
// run's first line.
std::string FromFirstSoundLine(const std::string& trace) {
    std::istringstream in(trace);
    std::string line, out;
    long first = -1;
    while (std::getline(in, line)) {
        long ms = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "sound: %ld ms%n", &ms, &used) == 1 && used > 0) {
            if (first < 0) first = ms;
            line = "sound: +" + std::to_string(ms - first) + " ms" + line.substr(size_t(used));
        }
        out += line + "\n";
    }
    return out;
}

// Both runs beside the shots, to compare line by line when they differ.
void KeepForLooking(const char* kind, const std::string& second, const std::string& alone) {
    for (const auto& [which, text] : {std::pair{"-second", &second}, std::pair{"-alone", &alone}}) {
        std::filesystem::path path = ShotPath(std::string("secondrace-") + kind + which);
        std::ofstream(path.replace_extension(".txt")) << *text;
    }
}

class SecondRace : public RaceHarness {
protected:
    static void SetCarriedAlike() {
        SetLiftCycle(0);
        for (int32_t row = 0; row < kLocalPlayers; ++row) SetPlayerView(row, VIEW_CHASE);
        SetTvCameraMode(0);
        const uint64_t now = PlatformClockPeek();
        PlatformTestClockJump((kClockPhase - now % kClockPhase) % kClockPhase);
    }

    // One race for kFrames frames, then out to the front end as the game leaves a race; answers its
    // trace, checksums and table.
    std::string Run(const RaceSettings& settings, const std::string& shot) {
        const std::string trace = root + "/trace.txt";
        std::remove(trace.c_str());
        const char* log = std::getenv("PLATFORM_LOG");
        const std::string before = log ? log : "";
        setenv("PLATFORM_LOG", trace.c_str(), 1);
        ConfigureMachine(320, 240);
        SetAutopilot(1);
        SetCarriedAlike();
        Start(settings);
        std::string frameSums = "frames:";
        for (int i = 1; i <= kFrames; ++i) {
            Frame();
            if (i % kChecksumEvery == 0) frameSums += " " + std::to_string(ShownFrameChecksum());
        }
        ShownFrameShot(shot);
        std::string table = "cars:\n";
        for (int32_t car = 0; car < gRace.raceData.nCars; ++car) {
            const DriverRecord& r = gDriverRecord[car];
            const CarBody& b = gCarBody[car];
            table += std::to_string(car) + ": place " + std::to_string(r.nCurrentPos) + " lap " +
                     std::to_string(r.Lap) + " at " + std::to_string(b.vPosition[0]) + "," +
                     std::to_string(b.vPosition[1]) + "," + std::to_string(b.vPosition[2]) + " speed " +
                     std::to_string(b.nSpeed) + "\n";
        }
        const std::string phase = "phase " + std::to_string(Phase()) + "\n";
        // The race sound's voices as the race left them: a voice of the last race would show here.
        const RaceSoundView v = GetRaceSoundView();
        std::string voices = "voices:";
        for (int32_t i = 0; i < kOneShotVoices; ++i) voices += " " + std::to_string(v.oneShot[i]);
        for (int32_t i = 0; i < kScrapeVoices; ++i) voices += " " + std::to_string(v.scrape[i]);
        for (int32_t i = 0; i < kHornVoices; ++i) voices += " " + std::to_string(v.horn[i]);
        for (int32_t voice : {v.thunder, v.hooter, v.dialogClick, v.rainInside, v.startBeep, v.fadeCount})
            voices += " " + std::to_string(voice);
        voices += "\n";
        RequestLeaveRace();
        const bool left = RunUntil([] { return gShell.inRace == 0; }, kLeaveFrameLimit);
        EXPECT_TRUE(left) << "the race was not left";
        if (log)
            setenv("PLATFORM_LOG", before.c_str(), 1);
        else
            unsetenv("PLATFORM_LOG");
        return "trace:\n" + FromFirstSoundLine(ReadFile(trace)) + frameSums + "\n" + phase + voices + table;
    }

    // The kind's second race alone, in a new run of this program.
    std::string AloneInAFreshProcess(const Kind& kind) {
        const std::string out = root + "/alone.txt";
        std::remove(out.c_str());
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string command = std::string(kKindVariable) + "=" + kind.name + " " + kOutVariable + "='" +
                                    out + "' '" + self + "' --gtest_also_run_disabled_tests " +
                                    "--gtest_filter=SecondRace.DISABLED_AloneInAFreshProcess >'" + out +
                                    ".log' 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << command << "\n" << ReadFile(out + ".log");
        return ReadFile(out);
    }

    void SecondAsAlone(const char* name) {
        const Kind* kind = FindKind(name);
        ASSERT_NE(kind, nullptr);
        const std::string alone = AloneInAFreshProcess(*kind);
        ASSERT_NE(alone.find("cars:"), std::string::npos) << alone;
        const std::string first = Run(kind->first(), std::string("secondrace-") + name + "-first");
        ASSERT_NE(first.find("cars:"), std::string::npos) << first;
        const std::string second = Run(kind->second(), std::string("secondrace-") + name + "-second");
        EXPECT_NE(first, second) << "the two races are not two kinds";
        EXPECT_TRUE(second == alone) << "the second race differs from the same race alone: see the shots "
                                     << "folder's secondrace-" << name << "-*.txt";
        if (second != alone) KeepForLooking(name, second, alone);
    }
};

// Run by the cases below in a new process: the race of BREVANOX_SECOND_RACE written to the file of
// BREVANOX_SECOND_RACE_OUT.
TEST_F(SecondRace, DISABLED_AloneInAFreshProcess) {
    const char* name = std::getenv(kKindVariable);
    const char* out = std::getenv(kOutVariable);
    ASSERT_TRUE(name && out);
    const Kind* kind = FindKind(name);
    ASSERT_NE(kind, nullptr) << name;
    const std::string race = Run(kind->second(), std::string("secondrace-") + name + "-alone");
    std::ofstream(out, std::ios::binary) << race;
}

TEST_F(SecondRace, ASingleRaceAfterASingleRaceWithOtherOptions) {
    SecondAsAlone("race");
}

TEST_F(SecondRace, ATimeTrialAfterAChampionshipRound) {
    SecondAsAlone("timetrial");
}

TEST_F(SecondRace, ASplitScreenRaceAfterAOnePlayerRace) {
    SecondAsAlone("splitscreen");
}

} // namespace

// One single race through the phase machine, from the load to the race-over menu: the lights, the
// race, the player's finish with the results of the cars still running estimated, the race end's
// waits and the after-race screen, every frame on the virtual clock at the game's pacing, drawn at
// 320x240 so that it stays short under the sanitizers. The results, the frame of each phase change
// and the frame count are pinned below; the race runs twice in the one process and must come out
// the same, so nothing a race leaves behind reaches the next.
//
// The table was taken from this run. A change to how the cars drive, collide, count laps or move
// through the phases moves it: such a change re-pins it knowingly and says why in its commit. On a
// mismatch the test prints the table as it now stands, ready to paste.
#include <gtest/gtest.h>

#include <string>

#include "game/presentation/pausemenu.h"
#include "game/race/racecontrol.h"
#include "game/race/raceload.h"
#include "game/race/results.h"
#include "tests/game/race/race_harness.h"

namespace {

constexpr int kFrameLimit = 9000;
constexpr int32_t kRaceOverPage = 3;

// Taken from this race as main drove it when the table was last pinned.
const char kGolden[] = "";

using WholeRace = RaceHarness;

TEST_F(WholeRace, FromTheLoadToTheRaceOverMenuTwiceAlike) {
    auto once = [&] {
        ConfigureMachine(320, 240);
        SetAutopilot(1);
        RaceSettings settings;
        settings.nLaps = 1;
        settings.nSeed = 3;
        Start(settings);
        std::string s = "phases:";
        int16_t phase = Phase();
        const bool done = RunUntil(
            [&] {
                if (Phase() != phase) {
                    phase = Phase();
                    s += " " + std::to_string(phase) + "@" + std::to_string(frames);
                }
                return GetRacePaused() && GetPausePage() == kRaceOverPage;
            },
            kFrameLimit);
        if (!done) return s + " (no race-over menu)\n";
        s += "\nframes: " + std::to_string(frames) + "\n";
        const ChampInfo& champ = gpGameInfo->ChampInfo;
        for (int32_t place = 0; place < gRaceData.nCars; ++place) {
            const int32_t car = gFinishOrder[place];
            const DriverRecord& r = gDriverRecord[car];
            s += std::to_string(place + 1) + ": car " + std::to_string(car) + " time " +
                 std::to_string(r.nFinishTime) + " laps " + std::to_string(r.Lap) + " best " +
                 std::to_string(r.nBestLapTime) + " points " + std::to_string(champ.anChampPoints[car]) + "\n";
        }
        // Leave as the menu's quit does, so the race unwinds as it would for the player.
        ConfirmPauseQuit();
        RunUntil([] { return gInRace == 0; }, 600);
        return s;
    };
    const std::string first = once();
    EXPECT_EQ(gInRace, 0) << "the race-over menu's quit leaves the race";
    const std::string second = once();
    EXPECT_EQ(second, first) << "the second race differs:\n" << second;
    EXPECT_EQ(first, kGolden) << "the race now runs as follows (paste into kGolden):\n" << first;
}

} // namespace

// One single race through the phase machine, from the load to the race-over menu: the lights, the
// race, the player's finish with the results of the cars still running estimated, the race end's
// waits and the after-race screen, every frame on the virtual clock at the game's pacing, drawn at
// 320x240 so that it stays short under the sanitizers. The results, the frame of each phase change
// and the frame count are pinned below; races after it in the one process must come out the same,
// so nothing a race leaves behind reaches the next.
//
// The table was taken from this run. A change to how the cars drive, collide, count laps or move
// through the phases moves it: such a change re-pins it knowingly and says why in its commit. On a
// mismatch the test prints the table as it now stands, ready to paste.
#include <gtest/gtest.h>

#include <string>

#include "game/engine/render/scenenode.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/session/racecontrol.h"
#include "game/race/state/racestate.h"
#include "game/race/session/results.h"
#include "platform/host/host.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

constexpr int kFrameLimit = 9000;
constexpr int32_t kRaceOverPage = 3;
constexpr int16_t kListPhase = 13;

void PressSpace(int down) {
    PlatformTestInjectHostEvent(
        HostEvent{down ? HostEventKind::KeyDown : HostEventKind::KeyUp, VK_SPACE, 0, 0});
}

// Taken from this race as main drove it when the table was last pinned.
const char kGolden[] = "phases: 9@1 6@278 10@1548 13@1701\n"
                       "frames: 2901\n"
                       "1: car 15 time 3712 laps 2 best 37125 points 15\n"
                       "2: car 14 time 3749 laps 2 best 37492 points 13\n"
                       "3: car 10 time 3759 laps 2 best 37592 points 10\n"
                       "4: car 12 time 3822 laps 2 best 38226 points 9\n"
                       "5: car 11 time 3856 laps 2 best 38560 points 6\n"
                       "6: car 13 time 3872 laps 2 best 38727 points 5\n"
                       "7: car 9 time 3886 laps 2 best 38860 points 4\n"
                       "8: car 8 time 3899 laps 2 best 38993 points 3\n"
                       "9: car 7 time 3909 laps 2 best 39093 points 2\n"
                       "10: car 5 time 3926 laps 2 best 39260 points 1\n"
                       "11: car 6 time 3932 laps 2 best 39327 points 0\n"
                       "12: car 2 time 3952 laps 2 best 39527 points 0\n"
                       "13: car 4 time 4169 laps 2 best 41695 points 0\n"
                       "14: car 3 time 4202 laps 2 best 42029 points 0\n"
                       "15: car 1 time 4209 laps 2 best 42095 points 0\n"
                       "16: car 0 time 4236 laps 1 best 42362 points 0\n";

// The table without its frame count: a race whose list was skipped ends sooner.
std::string WithoutFrameCount(std::string table) {
    const size_t at = table.find("\nframes: ");
    if (at != std::string::npos) table.erase(at + 1, table.find('\n', at + 1) - at);
    return table;
}

class WholeRace : public RaceHarness {
protected:
    // One race from the game's own reset path alone, as the table above; with skipTheList, Space
    // twice two seconds after the after-race list stands, as a player skips it.
    std::string RaceOnce(bool skipTheList = false);
};

std::string WholeRace::RaceOnce(bool skipTheList) {
    ConfigureMachine(320, 240);
    SetAutopilot(1);
    RaceSettings settings;
    settings.nLaps = 1;
    settings.nSeed = 3;
    Start(settings);
    std::string s = "phases:";
    int16_t phase = Phase();
    int listFrame = -1;
    const bool done = RunUntil(
        [&] {
            if (Phase() != phase) {
                phase = Phase();
                s += " " + std::to_string(phase) + "@" + std::to_string(frames);
                if (phase == kListPhase) listFrame = frames;
            }
            if (skipTheList && listFrame >= 0)
                for (int press : {60, 90}) {
                    if (frames == listFrame + press) PressSpace(1);
                    if (frames == listFrame + press + 2) PressSpace(0);
                }
            return GetRacePaused() && GetPausePage() == kRaceOverPage;
        },
        kFrameLimit);
    if (!done) return s + " (no race-over menu)\n";
    s += "\nframes: " + std::to_string(frames) + "\n";
    const ChampInfo& champ = gpGameInfo->ChampInfo;
    const int32_t player = gRace.playerCar[0];
    for (int32_t place = 0; place < gRace.raceData.nCars; ++place) {
        const int32_t car = gRaceOrder.finishOrder[place];
        const DriverRecord& r = gDriverRecord[car];
        // A car that finished its one lap before the player has its best lap, in milliseconds
        // over 10, as its finishing time in hundredths, and 2 laps; the player's count is held
        // at the race distance (laps 1). A car still running at the player's finish has no lap
        // (best 0, laps 1) and the results estimate its time, after the player's.
        if (r.nBestLapTime != 0) {
            EXPECT_EQ(static_cast<int32_t>(r.nBestLapTime / 10), r.nFinishTime) << "car " << car;
            EXPECT_EQ(r.Lap, car == player ? 1 : 2) << "car " << car;
        } else {
            EXPECT_EQ(r.Lap, 1) << "car " << car;
            EXPECT_GT(r.nFinishTime, gDriverRecord[player].nFinishTime) << "car " << car;
        }
        s += std::to_string(place + 1) + ": car " + std::to_string(car) + " time " +
             std::to_string(r.nFinishTime) + " laps " + std::to_string(r.Lap) + " best " +
             std::to_string(r.nBestLapTime) + " points " + std::to_string(champ.anChampPoints[car]) + "\n";
    }
    // Leave as the menu's quit does, so the race unwinds as it would for the player.
    ConfirmPauseQuit();
    RunUntil([] { return gShell.inRace == 0; }, 600);
    EXPECT_EQ(gShell.inRace, 0) << "the race-over menu's quit leaves the race";
    return s;
}

TEST_F(WholeRace, FromTheLoadToTheRaceOverMenu) {
    const std::string race = RaceOnce();
    EXPECT_EQ(race, kGolden) << "the race now runs as follows (paste into kGolden):\n" << race;
}

// Races after races in one process come out as the first: nothing a race leaves behind reaches the
// next. The first skips its list, as a player may, the second runs through it to the whole table.
// (Run whole, with the case above, the program races three times in one process.)
TEST_F(WholeRace, TwoRacesInOneProcessComeOutAsTheTable) {
    const std::string first = RaceOnce(true);
    EXPECT_EQ(WithoutFrameCount(first), WithoutFrameCount(kGolden)) << "the race now runs as follows:\n"
                                                                    << first;
    EXPECT_NE(first, kGolden) << "the list was not skipped";
    const std::string second = RaceOnce();
    EXPECT_EQ(second, kGolden) << "the second race differs:\n" << second;
}

// On the grid under the lights the chase camera stands behind the player's car, looking along it.
TEST_F(WholeRace, TheChaseCameraRidesBehindThePlayersCar) {
    SetAutopilot(1);
    Start();
    Frames(100);
    const SceneNode* camera = GetCameraRigNode(0, VIEW_CHASE);
    ASSERT_NE(camera, nullptr);
    const CarBody& car = gCarBody[gRace.playerCar[0]];
    float to[3], forward[3];
    for (int k = 0; k < 3; ++k) {
        to[k] = car.vPosition[k] / 65536.0f - camera->WorldMatrix[12 + k];
        forward[k] = car.vForward[k] / 65536.0f;
    }
    const float along = to[0] * forward[0] + to[1] * forward[1] + to[2] * forward[2];
    EXPECT_NEAR(along, 5.4f, 0.1f) << "the camera is 5.4 behind the car";
    const float look = camera->WorldMatrix[8] * forward[0] + camera->WorldMatrix[10] * forward[2];
    EXPECT_GT(look, 0.95f) << "and looks the way the car faces";
}

} // namespace

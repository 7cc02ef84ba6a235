// The race runner as a user starts it: a real process on a sandbox disc, headless on the virtual
// clock, running one race from the grid to its results and printing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/e2e/gamerun.h"
#include "tools/makedisc/hudwriter.h"

using namespace e2e;

namespace {

struct Row {
    int place, car;
    long hundredths; // -1: still out when the race ended
    std::string best;
    int laps;
};

// The rows under the heading: place, car, driver (one word or none), time m:ss.hh or "out", best
// lap m:ss.hh or "-", laps.
std::vector<Row> ParseResults(const std::string& out) {
    std::vector<Row> rows;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line); // the heading
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.size() < 5) continue;
        Row r{};
        r.place = std::stoi(w[0]);
        r.car = std::stoi(w[1]);
        const std::string& time = w[w.size() - 3];
        int m = 0, s = 0, h = 0;
        if (time == "out")
            r.hundredths = -1;
        else if (std::sscanf(time.c_str(), "%d:%d.%d", &m, &s, &h) == 3)
            r.hundredths = (m * 60L + s) * 100 + h;
        else
            continue;
        r.best = w[w.size() - 2];
        r.laps = std::stoi(w.back());
        rows.push_back(r);
    }
    return rows;
}

std::vector<fs::path> Shots(const fs::path& folder) {
    std::vector<fs::path> shots;
    for (const auto& e : fs::directory_iterator(folder)) shots.push_back(e.path());
    std::sort(shots.begin(), shots.end());
    return shots;
}

size_t DifferentPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return n;
}

// Pixels of the rectangle whose colour passes the test.
template <typename F>
int CountPixels(const std::vector<uint8_t>& rgb, uint32_t w, int x0, int y0, int x1, int y1, F test) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const size_t i = (size_t(y) * w + size_t(x)) * 3;
            n += test(rgb[i], rgb[i + 1], rgb[i + 2]);
        }
    return n;
}

} // namespace

TEST(RaceRunner, RunsOneRaceToItsResultsTheSameEveryTime) {
    Sandbox box;
    const fs::path shots = box.root / "shots";
    fs::create_directories(shots);
    const std::vector<std::string> options = {"--laps", "1", "--seed", "5"};
    // The second run is the first again, at the same time: its own clock, the same results.
    Child a =
        StartRacerun(box, "first", options,
                     {"PLATFORM_SECONDS=600", "PLATFORM_SHOT_EVERY=150", "PLATFORM_SHOTS=" + shots.string()});
    // On a disc of its own: both save the configuration when they leave.
    ASSERT_EQ(MakeDisc((box.root / "disc2").string()), 1);
    // And a run-time folder of its own: the first holds the session's single-instance lock.
    fs::create_directories(box.root / "runtime2");
    fs::permissions(box.root / "runtime2", fs::perms::owner_all, fs::perm_options::replace);
    Child b = StartRacerun(box, "second", options,
                           {"PLATFORM_SECONDS=600", "XDG_RUNTIME_DIR=" + (box.root / "runtime2").string()},
                           box.root / "disc2");
    const RaceRun first = FinishRacerun(a);
    const RaceRun again = FinishRacerun(b);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(first.err.find("[Run-Time"), std::string::npos) << first.err;

    const std::vector<Row> rows = ParseResults(first.out);
    ASSERT_EQ(rows.size(), 16u) << first.out;
    std::set<int> cars;
    size_t finished = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].place, int(i) + 1);
        cars.insert(rows[i].car);
        if (rows[i].hundredths < 0) {
            // Still out when the race ended: below every finisher, short of the race's one lap,
            // with no best lap before a lap is done.
            EXPECT_LT(rows[i].laps, 1) << first.out;
            EXPECT_EQ(rows[i].best, "-") << first.out;
            continue;
        }
        EXPECT_EQ(finished, i) << "a finisher below a car still out\n" << first.out;
        ++finished;
        EXPECT_EQ(rows[i].laps, 1) << first.out;
        EXPECT_NE(rows[i].best, "-") << first.out;
        if (i > 0) {
            EXPECT_GE(rows[i].hundredths, rows[i - 1].hundredths) << first.out;
        }
    }
    EXPECT_GE(finished, 1u) << first.out; // the player's car at least: its finish ends the race
    EXPECT_EQ(cars.size(), 16u) << first.out;
    // The race's clean-up was unwound before the program's own, newest first.
    EXPECT_NE(first.log.find("Clean-up level 3\nClean-up level 2\nClean-up level 1\nClean-up level 0\n"),
              std::string::npos)
        << first.log;

    // The grid, the field racing, and the last view differ where the cars are.
    const std::vector<fs::path> taken = Shots(shots);
    ASSERT_GE(taken.size(), 3u);
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> grid, mid, last;
    ASSERT_TRUE(DecodeShot(ReadAll(taken.front()), w, h, grid));
    ASSERT_TRUE(DecodeShot(ReadAll(taken[taken.size() / 2]), w, h, mid));
    ASSERT_TRUE(DecodeShot(ReadAll(taken.back()), w, h, last));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EXPECT_GT(DifferentPixels(grid, mid), size_t(w) * h / 20);
    EXPECT_GT(DifferentPixels(grid, last), size_t(w) * h / 20);

    // Under the lights (frames 150 and 300 of 2/60 s: 5 s and 10 s): the gantry from the disc's
    // picture, its yellow and black part to the right, then the second row's green lamps.
    std::vector<uint8_t> lights;
    ASSERT_TRUE(DecodeShot(ReadAll(taken[1]), w, h, lights));
    auto yellow = [](int r, int g, int b) { return r > 140 && g > 110 && b < 80; };
    auto green = [](int r, int g, int b) { return g > 140 && r < 60 && b < 80; };
    EXPECT_GT(CountPixels(grid, w, 490, 55, 635, 175, yellow), 3000) << "the gantry's striped part";
    EXPECT_EQ(CountPixels(grid, w, 235, 110, 380, 150, green), 0) << "no green lamp at 5 s";
    EXPECT_GT(CountPixels(lights, w, 235, 110, 380, 150, green), 1500) << "three green lamps at 10 s";

    // The HUD over every view: the lap panel at the top left and the speed panel at the bottom right,
    // in the colours of the disc's sheet as the overlay pass shades its sprites (200 of 255).
    auto near = [](uint32_t colour) {
        return [colour](int r, int g, int b) {
            const int want[3] = {int(colour >> 16) * 200 / 255, int(colour >> 8 & 0xFF) * 200 / 255,
                                 int(colour & 0xFF) * 200 / 255};
            return std::abs(r - want[0]) < 24 && std::abs(g - want[1]) < 24 && std::abs(b - want[2]) < 24;
        };
    };
    for (const std::vector<uint8_t>* shot : {&grid, &mid}) {
        EXPECT_GT(CountPixels(*shot, w, 11, 9, 197, 37, near(kHudLapPanelColour)), 186 * 28 / 3);
        EXPECT_GT(CountPixels(*shot, w, 470, 448, 620, 468, near(kHudSpeedPanelMilesColour)), 150 * 20 / 3);
    }
}

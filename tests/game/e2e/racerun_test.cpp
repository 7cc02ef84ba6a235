// The race runner as a user starts it: a real process on a sandbox disc, headless on the virtual
// clock, running one race from the grid to its results and printing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/e2e/gamerun.h"
#include "tools/makedisc/fontwriter.h"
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

// The place as the sample disc's English race text words it.
std::string PlaceText(int place) {
    static const char* const kFirstThree[3] = {"1ST", "2ND", "3RD"};
    return place >= 1 && place <= 3 ? kFirstThree[place - 1] : std::to_string(place) + "TH";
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

// Palette colours 1 and 4 (0xRRGGBB) of the first texture of the high model in the car pack: the
// colours of the body and of its trim in the car's swatch picture (0 is the key's black).
std::vector<uint32_t> BodyColours(const fs::path& pack) {
    const std::string b = ReadAll(pack);
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
               uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
    };
    if (b.size() < 12 + 2 * 24) return {};
    const size_t data = 12 + u32(4), item = data + u32(12 + 24 + 16); // item 1: the first high model
    const size_t texture = item + u32(item + 28) + 16;                // past the name and size
    const size_t palette = texture + 54;
    if (palette + 20 > b.size()) return {};
    std::vector<uint32_t> colours;
    for (int i : {1, 4}) {
        const size_t at = palette + 4 * size_t(i);
        colours.push_back(uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 1])) << 8 |
                          uint8_t(b[at]));
    }
    return colours;
}

// The first two palette colours (0xRRGGBB) of the first texture of item n of a model pack: a sky's
// side picture in the horizon pack.
std::vector<uint32_t> ModelColours(const fs::path& pack, uint32_t n) {
    const std::string b = ReadAll(pack);
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
               uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
    };
    if (b.size() < 12 + 24 * (size_t(n) + 1)) return {};
    const size_t data = 12 + u32(4), item = data + u32(12 + 24 * size_t(n) + 16);
    if (item + 32 > b.size()) return {};
    const size_t palette = item + u32(item + 28) + 16 + 54;
    if (palette + 8 > b.size()) return {};
    std::vector<uint32_t> colours;
    for (int i = 0; i < 2; ++i) {
        const size_t at = palette + 4 * size_t(i);
        colours.push_back(uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 1])) << 8 |
                          uint8_t(b[at]));
    }
    return colours;
}

// Space twice once the after-race list of a one-lap race of seed 5 stands (from frame 1688 on
// circuit 0, 1733 on circuit 1, 300 frames later after a pause of 10 s) skips it as a player does,
// with the same results, instead of sitting through its 40 s.
constexpr int kListSkip = 1790, kPausedListSkip = 2090, kRunFrames = 600 * 30;

} // namespace

TEST(RaceRunner, RunsOneRaceToItsResultsTheSameEveryTime) {
    Sandbox box;
    const fs::path shots = box.root / "shots";
    fs::create_directories(shots);
    const std::vector<std::string> options = {"--laps", "1", "--seed", "5"};
    // Three runs at once, each on a disc of its own and with a run-time folder of its own (each holds the
    // session's single-instance lock). Two run the race to its results at 320x240, a quarter of the pixels
    // under the sanitizers, and must print and sound the same. The third draws it at 640x480 for the shots,
    // up to the after-race list, and is cut at 59 s, once two shots of it stand (it shows from frame 1740):
    // the list's remaining 40 s add nothing to look at.
    auto own = [&](const std::string& tag) {
        EXPECT_EQ(MakeDisc((box.root / (tag + "-disc")).string()), 1);
        fs::create_directories(box.root / (tag + "-runtime"));
        fs::permissions(box.root / (tag + "-runtime"), fs::perms::owner_all, fs::perm_options::replace);
        return "XDG_RUNTIME_DIR=" + (box.root / (tag + "-runtime")).string();
    };
    std::vector<std::string> small = options;
    small.insert(small.end(), {"--resolution", "0"});
    // The second finds a damaged configuration, cut short: it races on the defaults all the same, says
    // so, and leaves the file as it found it.
    const fs::path damaged = box.root / "second-disc" / "install" / "BREVANOX.CFG";
    const std::string cut = "\x78\x56\x34\x12 cut short";
    const fs::path skip = box.root / "skip.txt";
    std::ofstream(skip) << SkipTheList(kListSkip, kRunFrames);
    // The longest first.
    Child c = StartRacerun(
        box, "shots", options,
        {"PLATFORM_SECONDS=59", "PLATFORM_SHOT_EVERY=30", "PLATFORM_SHOTS=" + shots.string(), own("shots")},
        box.root / "shots-disc");
    Child a = StartRacerun(box, "first", small, {"PLATFORM_SECONDS=600", "PLATFORM_INPUT=" + skip.string()});
    const std::string second = own("second");
    std::ofstream(damaged, std::ios::binary) << cut;
    Child b = StartRacerun(box, "second", small,
                           {"PLATFORM_SECONDS=600", "PLATFORM_INPUT=" + skip.string(), second},
                           box.root / "second-disc");
    const RaceRun first = FinishRacerun(a);
    const RaceRun again = FinishRacerun(b);
    const RaceRun big = FinishRacerun(c);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(first.err.find("[Run-Time"), std::string::npos) << first.err;
    // The race is the runner's own: it writes no configuration where there was none, and none over
    // a damaged one.
    EXPECT_FALSE(fs::exists(box.root / "disc" / "install" / "BREVANOX.CFG"));
    EXPECT_NE(again.err.find("racerun: the settings file " + damaged.string() +
                             " is not usable (14 bytes, not the 1620 of a settings record): racerun uses the "
                             "defaults and leaves the file as it is\n"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(ReadAll(damaged), cut);
    EXPECT_FALSE(fs::exists(damaged.string() + ".bad"));
    // With no name in the configuration the player's car is named as the front end names a player
    // who types none.
    size_t named = 0;
    for (size_t at = first.out.find(" PLAYER 1 "); at != std::string::npos;
         at = first.out.find(" PLAYER 1 ", at + 1))
        ++named;
    EXPECT_EQ(named, 1u) << first.out;
    EXPECT_EQ(big.err.find("[Run-Time"), std::string::npos) << big.err;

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
    std::string cleanups, sounds, againSounds;
    auto split = [](const std::string& log, std::string* sound, std::string* rest) {
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);)
            (line.rfind("sound: ", 0) == 0 ? sound : rest)->append(line + "\n");
    };
    std::string againRest;
    split(first.log, &sounds, &cleanups);
    split(again.log, &againSounds, &againRest);
    EXPECT_NE(cleanups.find("Clean-up level 3\nClean-up level 2\nClean-up level 1\nClean-up level 0\n"),
              std::string::npos)
        << first.log;
    // The race is heard the same both times: its sound log (the stand-in's voice starts, stops and
    // changes) holds the start lights' beeps, STARTER1 (69) once and the last light's STARTER2 (70) once, at
    // volume 60 in the centre; a sample is known by its length on the disc, 22050 / 20 + its id.
    EXPECT_EQ(againSounds, sounds);
    // And at 640x480: the screen's size changes the picture, never the race or its sound. The
    // drawn run's log is compared up to 50 s in, before it was cut.
    auto firstMinute = [](const std::string& log) {
        std::string kept;
        std::istringstream in(log);
        long ms = 0;
        for (std::string line; std::getline(in, line);)
            if (std::sscanf(line.c_str(), "sound: %ld ms", &ms) == 1 && ms < 50000) kept += line + "\n";
        return kept;
    };
    EXPECT_EQ(firstMinute(big.log), firstMinute(first.log));
    EXPECT_NE(firstMinute(first.log), "");
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = sounds.find(what); at != std::string::npos; at = sounds.find(what, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count(" start bytes 1171 loop 1 volume 60 pan 64 rate 22050\n"), 1u) << sounds;
    EXPECT_EQ(count(" start bytes 1172 loop 1 volume 60 pan 64 rate 22050\n"), 1u) << sounds;

    // A shot every second (30 frames of 2/60 s). The grid, the field racing, and the last view
    // differ where the cars are.
    const std::vector<fs::path> taken = Shots(shots);
    ASSERT_GE(taken.size(), 10u);
    auto shotAt = [&](long frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06ld.png", frame);
        return shots / name;
    };
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> grid, mid, last;
    ASSERT_TRUE(DecodeShot(ReadAll(shotAt(150)), w, h, grid));
    ASSERT_TRUE(DecodeShot(ReadAll(taken[taken.size() / 2]), w, h, mid));
    ASSERT_TRUE(DecodeShot(ReadAll(taken.back()), w, h, last));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EXPECT_GT(DifferentPixels(grid, mid), size_t(w) * h / 20);
    EXPECT_GT(DifferentPixels(grid, last), size_t(w) * h / 20);

    // The cars ahead on the grid show their bodies in the high model's colours, shaded: pixels that
    // are the body's blue at some brightness, which neither the sky, the road nor the wheels are.
    const std::vector<uint32_t> body = BodyColours(box.root / "disc" / "cd" / "DATA" / "ALLCARS.BFP");
    ASSERT_EQ(body.size(), 2u);
    const int br = int(body[0] >> 16), bg = int(body[0] >> 8 & 0xFF), bb = int(body[0] & 0xFF);
    ASSERT_GT(bb, br + 64) << std::hex << body[0] << ": a blue body";
    auto bodyBlue = [&](int r, int g, int b) {
        if (b < 40) return false;
        const double k = double(b) / bb;
        return std::abs(r - k * br) < 20 && std::abs(g - k * bg) < 20;
    };
    EXPECT_GT(CountPixels(grid, w, 0, 0, int(w), int(h), bodyBlue), 4000) << "the cars' bodies on the grid";

    // Under the lights: at 5 s (frame 150 of 2/60 s) the gantry from the disc's picture, its yellow and
    // black part to the right, and no green lamp; then, once the load and the lights' steps are over,
    // the second row's three green lamps, within 15 s of the first frame.
    auto yellow = [](int r, int g, int b) { return r > 140 && g > 110 && b < 80; };
    auto green = [](int r, int g, int b) { return g > 140 && r < 60 && b < 80; };
    EXPECT_GT(CountPixels(grid, w, 490, 55, 635, 175, yellow), 3000) << "the gantry's striped part";
    EXPECT_EQ(CountPixels(grid, w, 235, 110, 380, 150, green), 0) << "no green lamp at 5 s";
    long greenFrame = 0;
    for (long frame = 180; frame <= 450 && !greenFrame; frame += 30) {
        std::vector<uint8_t> lights;
        ASSERT_TRUE(DecodeShot(ReadAll(shotAt(frame)), w, h, lights)) << frame;
        if (CountPixels(lights, w, 235, 110, 380, 150, green) > 1500) greenFrame = frame;
    }
    ASSERT_NE(greenFrame, 0) << "three green lamps within 15 s";

    // Two seconds after the player's car (car 0) has finished, the race is over and its place shows
    // centred at 0.215 of the height in the race font: every pixel of the text box is grey 200
    // exactly where the disc's glyph picture has ink (inside the letters' dark rings), and nothing of
    // that grey lies around it. The race started within the second before the green lamps' shot.
    const auto player = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.car == 0; });
    ASSERT_NE(player, rows.end()) << first.out;
    ASSERT_GE(player->hundredths, 0) << first.out;
    const long overFrame = (greenFrame * 100 / 30 + player->hundredths + 200) * 30 / 100 / 30 * 30;
    std::vector<uint8_t> over;
    ASSERT_TRUE(DecodeShot(ReadAll(shotAt(overFrame)), w, h, over)) << overFrame;
    const FontSpec font = SampleOutlinedFont(16);
    const std::string place = PlaceText(player->place);
    std::vector<const FontGlyphSpec*> glyphs;
    int width = 0;
    for (char c : place)
        for (const FontGlyphSpec& g : font.glyphs)
            if (g.code == c) {
                glyphs.push_back(&g);
                width += g.width + font.letterSpacing;
            }
    ASSERT_EQ(glyphs.size(), place.size()) << place;
    const int x0 = (int(w) - width) / 2, y0 = int(h) * 215 / 1000, y1 = y0 + font.lineHeight;
    auto grey200 = [](int r, int g, int b) {
        return std::abs(r - 200) <= 8 && std::abs(g - 200) <= 8 && std::abs(b - 200) <= 8;
    };
    std::string drawn, inked;
    int ink = 0;
    for (int y = y0; y < y1; y++) {
        int x = x0;
        for (const FontGlyphSpec* g : glyphs) {
            for (int gx = 0; gx < g->width + font.letterSpacing; gx++, x++) {
                const bool in =
                    gx < g->width &&
                    font.picture.pixels[size_t((g->y + y - y0) * font.picture.width + g->x + gx)] == 1;
                const size_t i = (size_t(y) * w + size_t(x)) * 3;
                inked += in ? '#' : '.';
                drawn += grey200(over[i], over[i + 1], over[i + 2]) ? '#' : '.';
                ink += in;
            }
        }
        inked += '\n';
        drawn += '\n';
    }
    EXPECT_GT(ink, 100);
    EXPECT_EQ(drawn, inked) << place << " at frame " << overFrame;
    EXPECT_EQ(CountPixels(over, w, x0 - 20, y0 - 10, x0 + width + 20, y1 + 10, grey200), ink)
        << "nothing else in the race font around it";

    // The race ends on the after-race list over the trackside scene: in the last shots of the drawn
    // run, cut while the list stands, sixteen numbers one below the other in the lines' column at
    // 0.14 of the width.
    auto numberLines = [&](const std::vector<uint8_t>& shot) {
        int lines = 0;
        bool inLine = false;
        for (int y = 0; y < int(h); y++) {
            const bool ink =
                CountPixels(shot, w, int(w) * 14 / 100, y, int(w) * 14 / 100 + 24, y + 1, grey200) > 0;
            lines += ink && !inLine;
            inLine = ink;
        }
        return lines;
    };
    int listed = 0;
    for (size_t i = taken.size() > 4 ? taken.size() - 4 : 0; i < taken.size(); ++i) {
        std::vector<uint8_t> shot;
        ASSERT_TRUE(DecodeShot(ReadAll(taken[i]), w, h, shot));
        listed = std::max(listed, numberLines(shot));
    }
    EXPECT_EQ(listed, 16) << "the after-race list of the 16 cars";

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

// Circuit 1's horizon pack gives it fly-pasts and the path flyer as well (circuit 0's, fly-pasts
// only, is the first test's): its race too runs to its results, drawn at 320x240 (no pixel of it
// is looked at).
// On the grid at 5 s the car ahead fills the middle of the view: in every render mode its body shows
// its body's and its trim's colours, shaded, and the road never shows through it (the key is black
// only).
TEST(RaceRunner, TheCarAheadShowsItsBodyPictureInEveryRenderMode) {
    Sandbox box;
    const std::vector<uint32_t> body = BodyColours(box.root / "disc" / "cd" / "DATA" / "ALLCARS.BFP");
    ASSERT_EQ(body.size(), 2u);
    const int br = int(body[0] >> 16), bb = int(body[0] & 0xFF);
    ASSERT_GT(bb, br + 64) << std::hex << body[0] << ": a blue body";
    // A colour shaded from the body's or the trim's; the trim is a pale blue-grey near the road's
    // greys, so it is matched closer.
    auto shadeOf = [](uint32_t colour, double within) {
        return [=](int r, int g, int b) {
            const int cr = int(colour >> 16), cg = int(colour >> 8 & 0xFF), cb = int(colour & 0xFF);
            if (b < 40) return false;
            const double k = double(b) / cb;
            return std::abs(r - k * cr) < within && std::abs(g - k * cg) < within;
        };
    };
    const auto bodyBlue = shadeOf(body[0], 20), trim = shadeOf(body[1], 10);
    // One after the other: a run holds the session's single-instance lock.
    for (int mode = 1; mode <= 4; ++mode) {
        const std::string name = "mode" + std::to_string(mode);
        const fs::path shots = box.root / ("shots" + std::to_string(mode)), out = box.root / (name + ".out");
        fs::create_directories(shots);
        const GameRun run = Finish(
            Start(box, name, {box.Install(), box.Cd(), std::to_string(mode)},
                  {"PLATFORM_FRAMES=151", "PLATFORM_SHOT_EVERY=150", "PLATFORM_SHOTS=" + shots.string()}, -1,
                  open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), "racerun"));
        EXPECT_EQ(run.err.find("[Run-Time"), std::string::npos) << run.err;
        std::vector<uint8_t> grid;
        uint32_t w = 0, h = 0;
        const fs::path shot = ShotPath(shots, 150);
        ASSERT_TRUE(DecodeShot(ReadAll(shot), w, h, grid)) << shot;
        ASSERT_EQ(w, 640u);
        // The car's back from its roof to its bumper, 37800 pixels: a quarter of them blue at least
        // (the palettized mode shades in fewer steps), a tenth its trim's.
        EXPECT_GT(CountPixels(grid, w, 215, 230, 425, 410, bodyBlue), 7000) << "mode " << mode;
        EXPECT_GT(CountPixels(grid, w, 215, 230, 425, 410, trim), 4000) << "mode " << mode;
    }
}

TEST(RaceRunner, ACircuitWithThePathFlyerRunsToItsResults) {
    Sandbox box;
    const fs::path skip = box.root / "skip.txt";
    std::ofstream(skip) << SkipTheList(kListSkip, kRunFrames);
    Child child =
        StartRacerun(box, "cald", {"--circuit", "1", "--laps", "1", "--seed", "5", "--resolution", "0"},
                     {"PLATFORM_SECONDS=600", "PLATFORM_INPUT=" + skip.string()});
    const RaceRun run = FinishRacerun(child);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("[Run-Time"), std::string::npos) << run.err;
    const std::vector<Row> rows = ParseResults(run.out);
    ASSERT_EQ(rows.size(), 16u) << run.out;
    EXPECT_GT(rows[0].hundredths, 0) << run.out;
    EXPECT_EQ(rows[0].laps, 1) << run.out;
}

// The weather as a user picks it: the sky of its variant from the circuit's horizon pack over the
// grid (sunny, rain, storm), and on a sunny grid the lens flare's rings over the field.
TEST(RaceRunner, TheWeatherShowsItsSkyAndASunnyRaceItsFlare) {
    Sandbox box;
    struct Case {
        const char* weather;
        int variant;
    };
    const Case kCases[] = {{"1", 0}, {"3", 3}, {"5", 4}};
    const fs::path horizon = box.root / "disc" / "cd" / "DATA" / "TOLLHOR.BFP"; // circuit 6's
    std::vector<std::vector<uint32_t>> skies;
    for (uint32_t v = 0; v < 7; ++v) skies.push_back(ModelColours(horizon, 2 + v));
    for (const auto& sky : skies) ASSERT_EQ(sky.size(), 2u);
    std::vector<Child> children;
    for (const Case& c : kCases) {
        // Each on a disc and with a run-time folder of its own, all at once.
        const std::string tag = std::string("weather-") + c.weather;
        const fs::path shots = box.root / (std::string("shots-") + c.weather);
        fs::create_directories(shots);
        ASSERT_EQ(MakeDisc((box.root / (tag + "-disc")).string()), 1);
        fs::create_directories(box.root / (tag + "-runtime"));
        fs::permissions(box.root / (tag + "-runtime"), fs::perms::owner_all, fs::perm_options::replace);
        children.push_back(
            StartRacerun(box, tag, {"--circuit", "6", "--weather", c.weather, "--laps", "1"},
                         {"PLATFORM_SECONDS=6", "PLATFORM_SHOT_EVERY=150", "PLATFORM_SHOTS=" + shots.string(),
                          "XDG_RUNTIME_DIR=" + (box.root / (tag + "-runtime")).string()},
                         box.root / (tag + "-disc")));
    }
    for (size_t i = 0; i < children.size(); ++i) {
        const Case& c = kCases[i];
        const RaceRun run = FinishRacerun(children[i]);
        EXPECT_EQ(run.err.find("[Run-Time"), std::string::npos) << run.err;
        uint32_t w = 0, h = 0;
        std::vector<uint8_t> grid;
        ASSERT_TRUE(DecodeShot(ReadAll(box.root / (std::string("shots-") + c.weather) / "frame-000150.png"),
                               w, h, grid))
            << c.weather << "\n"
            << run.err;
        auto near = [](uint32_t colour) {
            return [colour](int r, int g, int b) {
                return std::abs(r - int(colour >> 16)) <= 24 && std::abs(g - int(colour >> 8 & 0xFF)) <= 24 &&
                       std::abs(b - int(colour & 0xFF)) <= 24;
            };
        };
        // Left of the start gantry, below the HUD's panels.
        auto skyPixels = [&](int v) {
            return CountPixels(grid, w, 0, 60, 220, 160, near(skies[size_t(v)][0])) +
                   CountPixels(grid, w, 0, 60, 220, 160, near(skies[size_t(v)][1]));
        };
        EXPECT_GT(skyPixels(c.variant), 12000) << c.weather;
        for (int v = 0; v < 7; ++v)
            if (v != c.variant) {
                EXPECT_LT(skyPixels(v), 1000) << c.weather << ": not sky " << v;
            }
        // The pink far flare's ring lies over the car ahead, added to the picture on a card that
        // blends additively: pink-white only on a sunny grid.
        auto pinkish = [](int r, int g, int b) { return r >= 245 && b >= 245 && g >= 150 && g <= 235; };
        const int pink = CountPixels(grid, w, 340, 250, 410, 320, pinkish);
        if (c.variant == 0) {
            EXPECT_GT(pink, 100) << "the flare";
        } else {
            EXPECT_EQ(pink, 0) << c.weather << ": no flare";
        }
    }
}

// In the wet the moving field throws spray: four seconds after the start, the spray the player's rear
// wheels throw up veils the car's back corners in a pale grey, where a dry race shows the car's own
// blue-grey trim and the road.
TEST(RaceRunner, AWetRaceShowsSprayBehindTheField) {
    Sandbox box;
    const char* kWeathers[] = {"3", "1"};
    std::vector<Child> children;
    for (const char* weather : kWeathers) {
        const std::string tag = std::string("spray-") + weather;
        const fs::path shots = box.root / ("shots-" + tag);
        fs::create_directories(shots);
        ASSERT_EQ(MakeDisc((box.root / (tag + "-disc")).string()), 1);
        fs::create_directories(box.root / (tag + "-runtime"));
        fs::permissions(box.root / (tag + "-runtime"), fs::perms::owner_all, fs::perm_options::replace);
        children.push_back(StartRacerun(box, tag, {"--weather", weather, "--laps", "1"},
                                        {"PLATFORM_SECONDS=14", "PLATFORM_SHOT_EVERY=420",
                                         "PLATFORM_SHOTS=" + shots.string(),
                                         "XDG_RUNTIME_DIR=" + (box.root / (tag + "-runtime")).string()},
                                        box.root / (tag + "-disc")));
    }
    for (size_t i = 0; i < children.size(); ++i) {
        const RaceRun run = FinishRacerun(children[i]);
        EXPECT_EQ(run.err.find("[Run-Time"), std::string::npos) << run.err;
        uint32_t w = 0, h = 0;
        std::vector<uint8_t> shot;
        const std::string tag = std::string("spray-") + kWeathers[i];
        ASSERT_TRUE(DecodeShot(ReadAll(box.root / ("shots-" + tag) / "frame-000420.png"), w, h, shot))
            << run.err;
        auto pale = [](int r, int g, int b) {
            return std::min({r, g, b}) >= 0x78 && std::max({r, g, b}) - std::min({r, g, b}) <= 0x30 &&
                   b - r <= 8;
        };
        const int n = CountPixels(shot, w, 180, 240, 460, 480, pale);
        if (i == 0) {
            EXPECT_GT(n, 600) << "spray behind the wheels";
        } else {
            EXPECT_LT(n, 150) << "no spray when dry";
        }
    }
}

// Escape mid-race opens the pause menu and Escape 10 s later closes it: the race goes on as if it
// had never stopped, to the same results; while paused the frames show the menu's panel and stand.
// Both races are drawn at 320x240, a quarter of the pixels under the sanitizers; the panel is
// looked for where it lies on any screen.
TEST(RaceRunner, APauseMidRaceLeavesTheResultsAsTheyWere) {
    Sandbox box;
    const fs::path shots = box.root / "shots";
    fs::create_directories(shots);
    const fs::path keys = box.root / "keys.txt";
    {
        std::ofstream out(keys);
        out << "900 key DOWN ESCAPE\n901 key UP ESCAPE\n1200 key DOWN ESCAPE\n1201 key UP ESCAPE\n"
            << SkipTheList(kPausedListSkip, kRunFrames);
    }
    const fs::path skip = box.root / "skip.txt";
    std::ofstream(skip) << SkipTheList(kListSkip, kRunFrames);
    const std::vector<std::string> options = {"--laps", "1", "--seed", "5", "--resolution", "0"};
    Child a = StartRacerun(box, "paused", options,
                           {"PLATFORM_SECONDS=600", "PLATFORM_SHOT_EVERY=30",
                            "PLATFORM_SHOTS=" + shots.string(), "PLATFORM_INPUT=" + keys.string()});
    ASSERT_EQ(MakeDisc((box.root / "disc2").string()), 1);
    fs::create_directories(box.root / "runtime2");
    fs::permissions(box.root / "runtime2", fs::perms::owner_all, fs::perm_options::replace);
    Child b = StartRacerun(box, "unpaused", options,
                           {"PLATFORM_SECONDS=600", "PLATFORM_INPUT=" + skip.string(),
                            "XDG_RUNTIME_DIR=" + (box.root / "runtime2").string()},
                           box.root / "disc2");
    const RaceRun paused = FinishRacerun(a);
    const RaceRun unpaused = FinishRacerun(b);
    ASSERT_EQ(paused.exitCode, 0) << paused.err;
    ASSERT_EQ(unpaused.exitCode, 0) << unpaused.err;
    // The same order, laps and times: a crossing may fall one millisecond apart when the ticks after
    // the pause lie differently on the frames, which can round a time one hundredth the other way.
    const std::vector<Row> got = ParseResults(paused.out), want = ParseResults(unpaused.out);
    ASSERT_EQ(got.size(), 16u) << paused.out;
    ASSERT_EQ(got.size(), want.size()) << paused.out << unpaused.out;
    auto hundredths = [](const std::string& t) {
        int m = 0, s = 0, h = 0;
        return std::sscanf(t.c_str(), "%d:%d.%d", &m, &s, &h) == 3 ? long(m) * 6000 + s * 100 + h : -1L;
    };
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].car, want[i].car) << i << "\n" << paused.out << unpaused.out;
        EXPECT_EQ(got[i].laps, want[i].laps) << i;
        EXPECT_LE(std::labs(got[i].hundredths - want[i].hundredths), 1L) << i << "\n"
                                                                         << paused.out << unpaused.out;
        EXPECT_LE(std::labs(hundredths(got[i].best) - hundredths(want[i].best)), 1L) << i;
    }

    auto shotAt = [&](long frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06ld.png", frame);
        return shots / name;
    };
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> before, during, later;
    ASSERT_TRUE(DecodeShot(ReadAll(shotAt(870)), w, h, before));
    ASSERT_TRUE(DecodeShot(ReadAll(shotAt(1020)), w, h, during));
    ASSERT_TRUE(DecodeShot(ReadAll(shotAt(1140)), w, h, later));
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(DifferentPixels(during, later), 0u) << "the race stands while paused";
    // The panel behind the items darkens the middle of the screen below the title.
    auto dark = [](int r, int g, int b) { return r < 90 && g < 90 && b < 110; };
    const int x0 = int(w) * 45 / 100, x1 = int(w) * 55 / 100, y0 = int(h) * 40 / 100, y1 = int(h) * 47 / 100;
    const int area = (x1 - x0) * (y1 - y0);
    EXPECT_GT(CountPixels(during, w, x0, y0, x1, y1, dark), area * 6 / 10) << "the panel";
    EXPECT_LT(CountPixels(before, w, x0, y0, x1, y1, dark), area * 6 / 10) << "no panel before the pause";
}

// Leaving mid-race through the pause menu's QUIT RACE: nobody answers the race-again question, so the
// runner answers it "no" as it answers the race-over menu, lists every car once by its place on the
// road then, none finished, says the race was left and ends within seconds. The configuration, set
// up in the front end beforehand, is the player's: its name is the player's car's, in the table and
// in the race, and the file comes out byte for byte as it went in.
TEST(RaceRunner, LeavingThroughThePauseMenuListsThePlacesAsTheyStood) {
    Sandbox box;
    std::string cfg(1620, '\0');
    auto put32 = [&](size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) cfg[at + size_t(i)] = char(uint32_t(v) >> (8 * i));
    };
    put32(0, 0x12345678);       // the record's magic
    put32(24, 1);               // nLaps
    cfg[20] = 0;                // single race of 1 lap
    put32(172, 2);              // nLocalPlayers
    cfg.replace(176, 3, "ZED"); // player 1's name
    put32(252 + 96, 'A');       // player 1 accelerates on A
    put32(780, 20);             // nCdVolume
    put32(812, 2);              // nLanguage: German
    put32(1592, 2);             // nSavedPlayers
    put32(1600, 3);             // nSavedWeather
    put32(1604, 1);             // nDisplayDevices
    put32(1612, 1620);          // nSize
    put32(1616, 0x12345678);    // the end magic
    const fs::path file = box.root / "disc" / "install" / "BREVANOX.CFG";
    std::ofstream(file, std::ios::binary) << cfg;
    const fs::path keys = box.root / "keys.txt";
    {
        std::ofstream out(keys);
        const Press kPresses[] = {{600, "ESCAPE"}, {620, "DOWN"}, {630, "DOWN"}, {640, "RETURN"}};
        for (const Press& p : kPresses)
            out << p.frame << " key DOWN " << p.key << "\n" << p.frame + 2 << " key UP " << p.key << "\n";
    }
    // Left at frame 640 of 2/60 s, about 21 s in: a runner still waiting at the question is cut at 60.
    const RaceRun run =
        FinishRacerun(StartRacerun(box, "left", {"--laps", "2", "--seed", "5", "--resolution", "0"},
                                   {"PLATFORM_SECONDS=60", "PLATFORM_INPUT=" + keys.string()}));
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("racerun: the race was left before its results\n"), std::string::npos) << run.err;
    const std::vector<Row> rows = ParseResults(run.out);
    ASSERT_EQ(rows.size(), 16u) << run.out;
    std::set<int> cars;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].place, int(i) + 1);
        EXPECT_EQ(rows[i].hundredths, -1) << run.out;
        EXPECT_LT(rows[i].laps, 2) << run.out;
        cars.insert(rows[i].car);
    }
    EXPECT_EQ(cars.size(), 16u) << run.out;
    size_t named = 0;
    for (size_t at = run.out.find(" ZED "); at != std::string::npos; at = run.out.find(" ZED ", at + 1))
        ++named;
    EXPECT_EQ(named, 1u) << run.out;
    EXPECT_EQ(ReadAll(file), cfg) << "the player's settings as they were";
    EXPECT_EQ(run.err.find("not usable"), std::string::npos) << run.err;
}

// Rain as a user picks it: streaks of the rain's grey fall across the sky left of the gantry, where
// a dry race shows none.
TEST(RaceRunner, RainFallsAsGreyStreaksOverTheSky) {
    Sandbox box;
    const char* kWeathers[] = {"3", "1"};
    std::vector<Child> children;
    for (const char* weather : kWeathers) {
        const std::string tag = std::string("streaks-") + weather;
        const fs::path shots = box.root / (tag + "-shots");
        fs::create_directories(shots);
        ASSERT_EQ(MakeDisc((box.root / (tag + "-disc")).string()), 1);
        fs::create_directories(box.root / (tag + "-runtime"));
        fs::permissions(box.root / (tag + "-runtime"), fs::perms::owner_all, fs::perm_options::replace);
        children.push_back(
            StartRacerun(box, tag, {"--circuit", "6", "--weather", weather, "--laps", "1"},
                         {"PLATFORM_SECONDS=6", "PLATFORM_SHOT_EVERY=150", "PLATFORM_SHOTS=" + shots.string(),
                          "XDG_RUNTIME_DIR=" + (box.root / (tag + "-runtime")).string()},
                         box.root / (tag + "-disc")));
    }
    for (size_t i = 0; i < children.size(); ++i) {
        const std::string tag = std::string("streaks-") + kWeathers[i];
        const RaceRun run = FinishRacerun(children[i]);
        EXPECT_EQ(run.err.find("[Run-Time"), std::string::npos) << run.err;
        uint32_t w = 0, h = 0;
        std::vector<uint8_t> shot;
        ASSERT_TRUE(DecodeShot(ReadAll(box.root / (tag + "-shots") / "frame-000150.png"), w, h, shot))
            << run.err;
        // The streak grey (150, 150, 150) blended over the green-grey rain sky: brighter, and grey, but
        // never the white a flare's ring saturates to over the dry sky.
        auto streak = [](int r, int g, int b) {
            return r == b && g >= r && g - r <= 10 && r >= 110 && r <= 200;
        };
        const int n = CountPixels(shot, w, 0, 60, 220, 160, streak);
        if (i == 0) {
            EXPECT_GT(n, 10) << "rain streaks";
        } else {
            EXPECT_EQ(n, 0) << "a dry sky";
        }
    }
}

// The game's front end on the sample disc, run headless on the virtual clock with a script of key
// presses: the films and title skipped, the notice, the language page rolling in and standing, a
// language chosen and the main menu after it; the screens the trace names and the frames it shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/e2e/gamerun.h"

using namespace e2e;

namespace {

// The sample title's colour at (x, y): its index (x / 40 + y / 30) * 16 mod 256 in its own palette.
void ExpectTitleColour(const Shot& s, int x, int y) {
    const uint32_t i = uint32_t((x / 40 + y / 30) * 16 % 256);
    const uint8_t* p = &s.rgb[(size_t(y) * s.width + size_t(x)) * 3];
    EXPECT_EQ(p[0], i) << x << "," << y;
    EXPECT_EQ(p[1], i / 2) << x << "," << y;
    EXPECT_EQ(p[2], 255 - i) << x << "," << y;
}

} // namespace

// Space skips the films and the title; the notice shows, the page rolls in, Down and Return choose
// FRANCAIS and the main menu follows.
TEST(FrontEndRun, KeysSkipTheIntroAndChooseALanguage) {
    Sandbox box;
    const fs::path shots = box.root / "shots";
    const fs::path input = box.root / "input.txt";
    {
        std::ofstream script(input);
        script << "2 key DOWN SPACE\n30 key UP SPACE\n"
                  "100 key DOWN DOWN\n102 key UP DOWN\n"
                  "130 key DOWN RETURN\n132 key UP RETURN\n";
    }
    GameRun run = RunGame(box, {box.Install(), box.Cd(), "4"},
                          {"PLATFORM_SECONDS=10", "PLATFORM_SHOT_EVERY=1", "PLATFORM_SHOTS=" + shots.string(),
                           "PLATFORM_INPUT=" + input.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ScreenPath(run.log),
              (std::vector<std::string>{"screen 0 -> 35", "screen 35 -> 37", "screen 37 -> 2"}));

    // The frames after the films: the notice in its own colours, the roll, the standing page.
    int notice = 0, standing = 0, midRoll = 0;
    for (int f = 1; f < 100 && !standing; f++) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", f);
        if (!fs::exists(shots / name)) continue;
        Shot s = ReadShot(shots / name);
        if (s.width != 640 || s.height != 480) continue; // the films' frames
        const uint8_t* centre = &s.rgb[(240 * 640 + 320) * 3];
        const uint8_t* corner = &s.rgb[0];
        if (!notice && centre[0] == 255 && centre[1] == 127 && centre[2] == 0 && corner[2] == 255 &&
            corner[0] == 0) {
            notice = f;
            continue;
        }
        if (notice && !midRoll && f >= notice + 4) midRoll = f;
        // The page stands once two frames in a row are the same picture.
        char next[32];
        std::snprintf(next, sizeof next, "frame-%06d.png", f + 1);
        if (midRoll && fs::exists(shots / next) &&
            ShotChecksum(ReadShot(shots / next).rgb) == ShotChecksum(s.rgb))
            standing = f;
    }
    ASSERT_GT(notice, 0) << "no frame showed the notice";
    ASSERT_GT(midRoll, 0);
    ASSERT_GT(standing, midRoll);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", notice);
    Keep(shots / name, "frontend-notice");
    std::snprintf(name, sizeof name, "frame-%06d.png", midRoll);
    Keep(shots / name, "frontend-language-rolling");
    const Shot rolling = ReadShot(shots / name);
    std::snprintf(name, sizeof name, "frame-%06d.png", standing);
    Keep(shots / name, "frontend-language");
    const Shot page = ReadShot(shots / name);
    EXPECT_EQ(page.width, 640u);
    EXPECT_EQ(page.height, 480u);
    // Pinned once looked at: the colour scheme is drawn from the virtual clock, so a run repeats.
    EXPECT_EQ(ShotChecksum(rolling.rgb), 1940263963u) << midRoll;
    EXPECT_EQ(ShotChecksum(page.rgb), 2198015153u) << standing;
}

// Left alone, the title stands for its five seconds (about 150 frames) in its own colours.
TEST(FrontEndRun, TheTitleStandsFiveSecondsWithoutFilms) {
    Sandbox box;
    fs::remove_all(box.root / "disc" / "cd" / "video");
    const fs::path shots = box.root / "shots";
    GameRun run =
        RunGame(box, {box.Install(), box.Cd(), "4"},
                {"PLATFORM_SECONDS=12", "PLATFORM_SHOT_EVERY=1", "PLATFORM_SHOTS=" + shots.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ScreenPath(run.log), (std::vector<std::string>{"screen 0 -> 35"}));
    // Frame 1 is the title laid down while the palette is black; the frames that follow show it.
    const Shot first = ReadShot(shots / "frame-000001.png");
    for (size_t i = 0; i < first.rgb.size(); i += 997) ASSERT_EQ(first.rgb[i], 0) << i;
    int last = 0;
    for (int f = 2; f < 400; f++) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", f);
        if (!fs::exists(shots / name)) break;
        Shot s = ReadShot(shots / name);
        const uint8_t* p = &s.rgb[0];
        if (p[0] != 0 || p[1] != 0 || p[2] != 255) break;
        last = f;
        if (f == 60) {
            for (auto [x, y] : {std::pair{0, 0}, {100, 50}, {320, 240}, {639, 479}})
                ExpectTitleColour(s, x, y);
            Keep(shots / name, "frontend-title");
            EXPECT_EQ(ShotChecksum(s.rgb), 2021510597u);
        }
    }
    EXPECT_GE(last, 140);
    EXPECT_LE(last, 160);
}

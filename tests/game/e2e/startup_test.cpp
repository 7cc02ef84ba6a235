// The real program, started headless: its exit codes, its message boxes and its trace.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/game/e2e/gamerun.h"

using namespace e2e;

namespace {

const char kStartupBox[] = "[Run-Time Error!] You cannot run the Brevanox.exe program directly !\n"
                           "Please try running Setup.exe instead.\n";

} // namespace

TEST(GameStart, WrongWordCountsEndWithTheStartupBox) {
    Sandbox box;
    const std::vector<std::vector<std::string>> kLines = {
        {},
        {box.Install(), box.Cd()},
        {box.Install(), box.Cd(), "4", "extra"},
        {box.Install(), box.Cd(), std::string(260, 'x')},
    };
    for (const auto& line : kLines) {
        GameRun run = RunGame(box, line, {"PLATFORM_SECONDS=5"});
        const std::string words = std::to_string(line.size()) + " words, the last '" +
                                  (line.empty() ? "" : line.back().substr(0, 8)) + "'";
        EXPECT_EQ(run.exitCode, 1) << words;
        EXPECT_EQ(run.err, kStartupBox) << words;
    }
}

// A render mode outside 1-4, or not a number, is as good as none; the box names the word it refused.
TEST(GameStart, ARenderModeOutsideOneToFourIsNamedInTheStartupBox) {
    Sandbox box;
    for (const char* mode : {"0", "5", "9", "14", "4x", "mode", ""}) {
        GameRun run = RunGame(box, {box.Install(), box.Cd(), mode}, {"PLATFORM_SECONDS=5"});
        EXPECT_EQ(run.exitCode, 1) << mode;
        EXPECT_EQ(run.err,
                  std::string(kStartupBox) + "The render mode '" + mode + "' is not one of 1, 2, 3 or 4.\n")
            << mode;
    }
}

TEST(GameStart, ThreeWordsRunUntilTheLimitAndUnwindNewestFirst) {
    Sandbox box;
    GameRun run = RunGame(box, {box.Install(), box.Cd(), "4"}, {"PLATFORM_SECONDS=3"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("[Run-Time"), std::string::npos) << run.err;
    // Heap, command-line words and window were pushed in that order.
    EXPECT_NE(run.log.find("Clean-up level 2\nClean-up level 1\nClean-up level 0\n"), std::string::npos)
        << run.log;
}

// A damaged configuration, random bytes or cut short, starts the game on the defaults as a missing
// one does, but standard error says so and the file is kept aside, its bytes as they were: the second
// damaged start keeps its own under the next free name, beside the first.
TEST(GameStart, ADamagedConfigurationIsToldOfAndKeptAside) {
    Sandbox box;
    std::string random(1620, '\0');
    uint32_t x = 7;
    for (char& c : random) c = char((x = x * 1103515245u + 12345u) >> 16);
    struct Case {
        std::string file, why, keptAs;
    };
    const Case kCases[] = {
        {random, "its first word is not the settings record's mark", "BREVANOX.CFG.bad"},
        {random.substr(0, 1000), "1000 bytes, not the 1620 of a settings record", "BREVANOX.CFG.bad1"}};
    const fs::path cfg = box.root / "disc" / "install" / "BREVANOX.CFG";
    for (const Case& c : kCases) {
        std::ofstream(cfg, std::ios::binary) << c.file;
        GameRun run = RunGame(box, {box.Install(), box.Cd(), "4"}, {"PLATFORM_SECONDS=3"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "brevanox: the settings file " + cfg.string() + " is not usable (" + c.why +
                               "): the defaults are used, the file is kept as " + c.keptAs + "\n");
        EXPECT_FALSE(fs::exists(cfg)) << "nothing saved yet";
    }
    for (const Case& c : kCases)
        EXPECT_TRUE(ReadAll(cfg.parent_path() / c.keptAs) == c.file)
            << c.keptAs << ": the bytes as they were";
}

// Where a damaged configuration cannot go aside (every kept name taken) it stays as it is, and
// the game's end (Ctrl+C, as its quit) does not write the defaults over it.
TEST(GameStart, ADamagedConfigurationThatCannotGoAsideOutlivesTheQuit) {
    Sandbox box;
    const std::string damaged(1000, 'x');
    Machine m = MakeMachine(box, "game", damaged);
    const fs::path cfg = m.root / "install" / "BREVANOX.CFG";
    for (int n = 0; n < 100; ++n)
        std::ofstream(cfg.string() + ".bad" + (n ? std::to_string(n) : ""), std::ios::binary) << n;
    StartMachine(box, m, 120);
    ASSERT_NE(WaitFor(m, "screen 0 -> 35\n", 60000, 0), std::string::npos) << m.Log();
    ASSERT_EQ(kill(m.child.pid, SIGINT), 0);
    const GameRun run = FinishMachine(m, 60000);
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_NE(run.err.find("brevanox: the settings file " + cfg.string() +
                           " is not usable (1000 bytes, not the 1620 of a settings record): the defaults are "
                           "used, the file could not be set aside: it is left as it is, and only a race "
                           "started from the menus saves over it\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(ReadAll(cfg) == damaged) << "the quit left it";
    EXPECT_TRUE(ReadAll(cfg.string() + ".bad99") == "99");
}

TEST(GameStart, FoldersWithBlanksStayOneWordEach) {
    Sandbox box;
    fs::create_directories(box.root / "my install");
    // The front-end sounds come from the installation folder.
    fs::copy(box.root / "disc" / "install", box.root / "my install", fs::copy_options::recursive);
    GameRun run = RunGame(box, {(box.root / "my install").string(), box.Cd(), "1"}, {"PLATFORM_SECONDS=1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST(GameStart, SecondInstanceSaysSoAndEndsAtOnce) {
    Sandbox box;
    // The first stays until the second has ended, however long either takes to start.
    Child first = StartHeld(box, "first", {box.Install(), box.Cd(), "4"}, {"PLATFORM_CLOCK=real"});
    ASSERT_GT(first.pid, 0) << ReadAll(box.root / "first.err");
    GameRun second = Finish(Start(box, "second", {box.Install(), box.Cd(), "4"}, {"PLATFORM_SECONDS=5"}));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err,
              "brevanox: the game is already running (install folder '" + box.Install() + "' not started)\n");
    EXPECT_EQ(second.log, "") << "no heap, no window: nothing to unwind";
    GameRun run = Finish(first);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.log.find("Clean-up level 0\n"), std::string::npos) << run.log;
}

// The first frames of a start are the films, then the title picture in its own palette file's
// colours: frame 30 of the sample disc shows it.
TEST(GameStart, HeadlessRunWritesWhatTheFrontEndShows) {
    Sandbox box;
    fs::path shots = box.root / "shots";
    fs::create_directories(shots);
    GameRun run =
        RunGame(box, {box.Install(), box.Cd(), "4"},
                {"PLATFORM_FRAMES=31", "PLATFORM_SHOT_EVERY=30", "PLATFORM_SHOTS=" + shots.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(DecodeShot(ReadAll(shots / "frame-000030.png"), width, height, rgb));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    std::string pal = ReadAll(box.root / "disc" / "cd" / "FE" / "IMAGES" / "TITLE.PAL");
    ASSERT_GE(pal.size(), 24u + 256 * 4);
    size_t wrong = 0;
    for (uint32_t y = 0; y < height; y += 7)
        for (uint32_t x = 0; x < width; x += 5) {
            const size_t index = (x / 40 + y / 30) * 16 % 256;
            const char* entry = pal.data() + 24 + index * 4;
            const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            wrong += p[0] != uint8_t(entry[0]) || p[1] != uint8_t(entry[1]) || p[2] != uint8_t(entry[2]);
        }
    EXPECT_EQ(wrong, 0u);
}

// Ctrl+C in the terminal, with the effects volume lowered on the sound set-up since the start: the
// game ends as its QUIT does, the settings saved, and the exit status says it was interrupted.
TEST(GameStart, CtrlCEndsTheGameWithTheSettingsKept) {
    Sandbox box;
    Machine m = MakeMachine(box, "game", "");
    StartMachine(box, m, 120);
    const int kStepMs = 60000, kFramesToStand = 30;
    struct Step {
        const char* line;
        std::vector<std::string> keys;
    };
    const Step kSteps[] = {
        {"screen 0 -> 35\n", {"RETURN"}},                          // ENGLISH
        {"screen 36 -> 2\n", {"DOWN", "RETURN"}},                  // GAME OPTIONS
        {"screen 2 -> 28\n", {"RETURN"}},                          // SOUND SETUP
        {"screen 28 -> 29\n", {"LEFT", "LEFT", "LEFT", "ESCAPE"}}, // 100 -> 70, back to the options
    };
    size_t at = 0;
    for (const Step& s : kSteps) {
        at = WaitFor(m, s.line, kStepMs, at);
        ASSERT_NE(at, std::string::npos) << m.Log();
        Keys(m, s.keys, kFramesToStand);
    }
    // Back on the game options: the presses before Escape are in.
    ASSERT_NE(WaitFor(m, "screen 29 -> 28\n", kStepMs, at), std::string::npos) << m.Log();
    const fs::path cfg = m.root / "install" / "BREVANOX.CFG";
    EXPECT_FALSE(fs::exists(cfg)) << "saved before the end";
    ASSERT_EQ(kill(m.child.pid, SIGINT), 0);
    const GameRun run = FinishMachine(m, 60000);
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_EQ(run.err.find("[Run-Time"), std::string::npos) << run.err;
    EXPECT_NE(run.log.find("Clean-up level 0\n"), std::string::npos) << "unwound";
    const std::string saved = ReadAll(cfg);
    ASSERT_EQ(saved.size(), 1620u);
    EXPECT_EQ(Int32At(saved, 784), 70) << "nEffectsVolume";
    EXPECT_EQ(Int32At(saved, 812), 0) << "nLanguage: English, chosen on the language page";
}

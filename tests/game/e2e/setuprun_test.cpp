// The set-up screens on the sample disc, run headless on the virtual clock with a script of key
// presses: the game options, the sound set-up with the effects volume down to off, the graphics set-up,
// the controller set-up and a whole keyboard redefinition, the records, then QUIT; the screens the
// trace names, the volume and keys the configuration file keeps, and the pages the shots show.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/e2e/gamerun.h"

using namespace e2e;

namespace {} // namespace

TEST(SetupRun, SoundGraphicsControllersKeysAndRecordsThenQuit) {
    Sandbox box;
    const fs::path shots = box.root / "shots";
    const fs::path input = box.root / "input.txt";
    std::vector<Press> presses = {
        {2, "SPACE"},    {30, "SPACE"},   // films and title
        {130, "RETURN"},                  // ENGLISH
        {190, "DOWN"},   {200, "RETURN"}, // GAME OPTIONS
        {240, "RETURN"},                  // SOUND SETUP
    };
    for (int i = 0; i < 10; i++) presses.push_back({280 + 10 * i, "LEFT"}); // effects 100 -> off
    const Press kRest[] = {
        {390, "ESCAPE"},                   // back to the game options
        {430, "DOWN"},    {440, "RETURN"}, // GRAPHICS SETUP
        {490, "ESCAPE"},                   //
        {530, "DOWN"},    {540, "RETURN"}, // CONTROLLER SETUP
        {580, "RETURN"},                   // PLAYER 1 CONTROLS
        {620, "RETURN"},                   // CONFIGURE KEYBOARD
        {680, "Q"},       {700, "A"},       {720, "O"},       {740, "P"},
        {760, "UP"},      {780, "G"},       {800, "R"},       {820, "C"},
        {840, "H"},       {890, "ESCAPE"},  {930, "ESCAPE"},  {970, "ESCAPE"}, // back to the main menu
        {1010, "DOWN"},   {1030, "RETURN"},                                    // HIGH SCORES: the lap records
        {1070, "RETURN"}, {1110, "RETURN"}, {1150, "RETURN"}, // lap records 2, high scores, main menu
        {1190, "DOWN"},   {1200, "RETURN"},                   // QUIT
    };
    presses.insert(presses.end(), std::begin(kRest), std::end(kRest));
    {
        std::ofstream script(input);
        for (const Press& p : presses)
            script << p.frame << " key DOWN " << p.key << "\n" << p.frame + 2 << " key UP " << p.key << "\n";
    }
    GameRun run = RunGame(box, {box.Install(), box.Cd(), "4"},
                          {"PLATFORM_SECONDS=80", "PLATFORM_SHOT_EVERY=1", "PLATFORM_SHOTS=" + shots.string(),
                           "PLATFORM_INPUT=" + input.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(
        ScreenPath(run.log),
        (std::vector<std::string>{"screen 0 -> 35",  "screen 35 -> 36", "screen 36 -> 2",  "screen 2 -> 28",
                                  "screen 28 -> 29", "screen 29 -> 28", "screen 28 -> 30", "screen 30 -> 28",
                                  "screen 28 -> 31", "screen 31 -> 32", "screen 32 -> 34", "screen 34 -> 32",
                                  "screen 32 -> 31", "screen 31 -> 28", "screen 28 -> 2",  "screen 2 -> 44",
                                  "screen 44 -> 45", "screen 45 -> 46", "screen 46 -> 2",  "screen 2 -> 52"}))
        << run.log;

    // The quit saved the effects volume (off) and player 1's keys, with the CD volume as it was.
    const std::string cfg = ReadAll(box.root / "disc" / "install" / "BREVANOX.CFG");
    ASSERT_EQ(cfg.size(), 1620u);
    EXPECT_EQ(Int32At(cfg, 784), 0) << "nEffectsVolume";
    EXPECT_EQ(Int32At(cfg, 792), 0) << "bEffectsOn";
    EXPECT_EQ(Int32At(cfg, 780), 40) << "nCdVolume";
    const int32_t keys[9] = {'Q', 'A', 'O', 'P', 0x26, 'G', 'R', 'C', 'H'};
    for (int a = 0; a < 9; a++) EXPECT_EQ(Int32At(cfg, 252 + 96 + 4 * size_t(a)), keys[a]) << "action " << a;
    EXPECT_EQ(Int32At(cfg, 252 + 132 + 96), 0x68) << "player 2's keys are as they were";

    // The pages as they stand a frame before the key that leaves them; pinned once looked at.
    struct Page {
        int frame;
        const char* name;
        uint32_t checksum;
    };
    const Page kPages[] = {
        {389, "setup-run-sound-off", 3669978862u},     {489, "setup-run-graphics", 695725551u},
        {619, "setup-run-controller", 2439727289u},    {679, "setup-run-key-prompt", 258967512u},
        {1069, "setup-run-lap-records-1", 2554063995u}, {1109, "setup-run-lap-records-2", 3853774369u},
        {1149, "setup-run-high-scores", 3936010773u},
    };
    for (const Page& p : kPages) {
        const Shot s = ReadShot(ShotPath(shots, p.frame));
        ASSERT_EQ(s.width, 640u);
        Keep(ShotPath(shots, p.frame), p.name);
        EXPECT_EQ(ShotChecksum(s.rgb), p.checksum) << p.name;
    }
}

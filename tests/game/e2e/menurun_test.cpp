// The game's menus on the sample disc, run headless on the virtual clock with a script of key
// presses: a language, the main menu, the race menu, each option page and back, then QUIT; the exit
// code, the screens the trace names, the fade and NUMLOCK at the end, the configuration file the quit
// saves and the pages the shots show; and a championship loaded from saves.dat up to the race's start.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/e2e/gamerun.h"
#include "tools/makedisc/savewriter.h"

using namespace e2e;

namespace {} // namespace

TEST(MenuRun, EveryOptionPageAndBackThenQuit) {
    Sandbox box;
    const fs::path shots = box.root / "shots";
    const fs::path input = box.root / "input.txt";
    // Pages stand well within the 40 frames between screens; a value changes 10 frames apart.
    const Press kPresses[] = {
        {2, "SPACE"},    {30, "SPACE"},                                                   // films and title
        {130, "RETURN"},                                                                  // ENGLISH
        {190, "RETURN"},                                                                  // START RACE
        {230, "RETURN"},                                                                  // SINGLE RACE
        {270, "UP"},     {280, "RIGHT"},  {290, "UP"},     {300, "RIGHT"},                // weather, qualify
        {310, "UP"},     {320, "RIGHT"},  {330, "DOWN"},   {340, "DOWN"},  {350, "DOWN"}, // length
        {380, "RETURN"},                                                                  // CONTINUE
        {420, "ESCAPE"}, {460, "ESCAPE"},                                  // back to the race menu
        {500, "DOWN"},   {510, "DOWN"},   {520, "RETURN"},                 // TIME TRIAL
        {560, "UP"},     {570, "RIGHT"},  {580, "UP"},     {590, "RIGHT"}, // ghost, weather
        {600, "ESCAPE"}, {640, "ESCAPE"},                                  // the main menu
        {680, "DOWN"},   {690, "RETURN"}, {730, "ESCAPE"},                 // GAME OPTIONS and back
        {770, "DOWN"},   {780, "DOWN"},   {790, "RETURN"},                 // QUIT
    };
    {
        std::ofstream script(input);
        for (const Press& p : kPresses)
            script << p.frame << " key DOWN " << p.key << "\n" << p.frame + 2 << " key UP " << p.key << "\n";
    }
    GameRun run = RunGame(box, {box.Install(), box.Cd(), "4"},
                          {"PLATFORM_SECONDS=60", "PLATFORM_SHOT_EVERY=1", "PLATFORM_SHOTS=" + shots.string(),
                           "PLATFORM_INPUT=" + input.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(
        ScreenPath(run.log),
        (std::vector<std::string>{"screen 0 -> 35", "screen 35 -> 36", "screen 36 -> 2", "screen 2 -> 11",
                                  "screen 11 -> 12", "screen 12 -> 13", "screen 13 -> 27", "screen 27 -> 13",
                                  "screen 13 -> 11", "screen 11 -> 14", "screen 14 -> 11", "screen 11 -> 2",
                                  "screen 2 -> 28", "screen 28 -> 2", "screen 2 -> 52"}));

    // NUMLOCK: on while the front end runs, back off (as the headless machine started) at the end.
    const size_t on = run.log.find("NUMLOCK 0x81\n");
    const size_t off = run.log.rfind("NUMLOCK 0x00\n");
    ASSERT_NE(on, std::string::npos) << run.log;
    ASSERT_NE(off, std::string::npos) << run.log;
    EXPECT_GT(off, run.log.find("screen 2 -> 52"));
    EXPECT_EQ(run.log.find("NUMLOCK 0x81\n", off), std::string::npos);

    // The quit saved what the pages set: TIME TRIAL last, its ghost on and the weather it left
    // (DEFAULT -> SUNNY on the race options, SUNNY -> CLOUDY on the time trial), one race length longer
    // than the defaults' and qualifying switched off.
    const std::string cfg = ReadAll(box.root / "disc" / "install" / "BREVANOX.CFG");
    ASSERT_EQ(cfg.size(), 1620u);
    EXPECT_EQ(Int32At(cfg, 4), 2) << "nGameMode";
    EXPECT_EQ(Int32At(cfg, 160), 2) << "nWeather";
    EXPECT_EQ(Int32At(cfg, 48), 1) << "bGhost";
    EXPECT_EQ(uint8_t(cfg[20]), 3) << "the single-race length";
    EXPECT_EQ(Int32At(cfg, 24), 0) << "a time trial has no lap limit";
    EXPECT_EQ(Int32At(cfg, 32), 1) << "bNoQualify";
    EXPECT_EQ(Int32At(cfg, 172), 1) << "nLocalPlayers";
    EXPECT_EQ(Int32At(cfg, 812), 0) << "nLanguage";

    // The last frame shown is the cleared back buffer after the fade to black.
    int last = 0;
    while (fs::exists(ShotPath(shots, last + 1))) last++;
    ASSERT_GT(last, 790);
    const Shot end = ReadShot(ShotPath(shots, last));
    for (size_t i = 0; i < end.rgb.size(); i += 101) ASSERT_EQ(end.rgb[i], 0) << i;
    const Shot before = ReadShot(ShotPath(shots, 789));
    EXPECT_NE(ShotChecksum(before.rgb), ShotChecksum(end.rgb)) << "the main menu stood until QUIT";

    // The pages as they stand a frame before the key that leaves them; pinned once looked at (the
    // colour scheme comes from the virtual clock, so a run repeats).
    struct Page {
        int frame;
        const char* name;
        uint32_t checksum;
        int still; // no highlighted value item, whose arrows move every frame
    };
    const Page kPages[] = {
        {189, "menus-main-menu", 2806394167u, 1},   {379, "menus-race-options", 2466919203u, 1},
        {419, "menus-difficulty", 862623470u, 1},  {599, "menus-time-trial", 1894587281u, 0},
        {729, "menus-game-options", 3196565518u, 1},
    };
    for (const Page& p : kPages) {
        const Shot s = ReadShot(ShotPath(shots, p.frame));
        ASSERT_EQ(s.width, 640u);
        Keep(ShotPath(shots, p.frame), p.name);
        EXPECT_EQ(ShotChecksum(s.rgb), p.checksum) << p.name;
        // Standing: the frame before shows the same page.
        if (!p.still) continue;
        const Shot previous = ReadShot(ShotPath(shots, p.frame - 1));
        EXPECT_EQ(ShotChecksum(previous.rgb), ShotChecksum(s.rgb)) << p.name << " still rolling";
    }
}

// A championship loaded from a saves.dat with two used slots of each kind: the championship page, LOAD
// GAME, the first used slot, and the start of the race, whose saved configuration holds the slot.
TEST(MenuRun, ALoadedChampionshipReachesTheStartOfTheRace) {
    Sandbox box;
    const fs::path shots = box.root / "shots";
    const fs::path input = box.root / "input.txt";
    ASSERT_EQ(WriteSaveFileTo((box.root / "disc").string(), EncodeSaveFile(SampleSaveSlots())), 1);
    const Press kPresses[] = {
        {2, "SPACE"},    {30, "SPACE"},   // films and title
        {130, "RETURN"},                  // ENGLISH
        {190, "RETURN"},                  // START RACE
        {230, "DOWN"},   {240, "RETURN"}, // CHAMPIONSHIP
        {290, "DOWN"},   {300, "RETURN"}, // LOAD GAME
        {350, "UP"},     {360, "RETURN"}, // from slot 4 up to slot 2
    };
    {
        std::ofstream script(input);
        for (const Press& p : kPresses)
            script << p.frame << " key DOWN " << p.key << "\n" << p.frame + 2 << " key UP " << p.key << "\n";
    }
    GameRun run = RunGame(box, {box.Install(), box.Cd(), "4"},
                          {"PLATFORM_SECONDS=20", "PLATFORM_SHOT_EVERY=1", "PLATFORM_SHOTS=" + shots.string(),
                           "PLATFORM_INPUT=" + input.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> path = ScreenPath(run.log);
    const std::vector<std::string> expected = {"screen 0 -> 35",  "screen 35 -> 36", "screen 36 -> 2",
                                               "screen 2 -> 11",  "screen 11 -> 25", "screen 25 -> 47",
                                               "screen 47 -> 48", "screen 48 -> 42", "screen 42 -> 7"};
    ASSERT_GE(path.size(), expected.size()) << run.log;
    EXPECT_EQ(std::vector<std::string>(path.begin(), path.begin() + long(expected.size())), expected);

    // Slot 1 of kind 0 as the fixture writer made it, saved by the start of the race.
    const std::string cfg = ReadAll(box.root / "disc" / "install" / "BREVANOX.CFG");
    ASSERT_EQ(cfg.size(), 1620u);
    const SaveSlotImage slot = SampleSaveSlot(0, 1);
    EXPECT_EQ(Int32At(cfg, 4), 1) << "nGameMode";
    EXPECT_EQ(Int32At(cfg, 8), 0) << "nChampKind";
    EXPECT_EQ(Int32At(cfg, 12), slot.champRace) << "nChampRace";
    EXPECT_EQ(Int32At(cfg, 16), slot.fullChamp) << "bFullChamp";
    EXPECT_EQ(cfg.substr(176, 7), std::string("SLOT01\0", 7)) << "player 1's name";
    EXPECT_EQ(Int32At(cfg, 220), slot.car) << "player 1's car";
    EXPECT_EQ(Int32At(cfg, 224), slot.gearbox) << "player 1's gearbox";
    EXPECT_EQ(Int32At(cfg, 1492), 0) << "bChampStartPending";
    EXPECT_EQ(Int32At(cfg, 1496), 1) << "bChampInProgress";
    EXPECT_EQ(int16_t(Int32At(cfg, 1524)), slot.champTrack) << "nChampTrack";
    EXPECT_EQ(int16_t(Int32At(cfg, 1526)), slot.round) << "nRound";
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(int16_t(Int32At(cfg, 1534 + 2 * size_t(i))), slot.points[size_t(i)]) << i;
    EXPECT_EQ(uint8_t(cfg[1576]), slot.podium[0]) << "wins";
    EXPECT_EQ(uint8_t(cfg[1579]), slot.stageReward[0]) << "stage 1's reward";

    // The saved-games page as it stands a frame before the key that moves its highlight.
    const Shot page = ReadShot(ShotPath(shots, 349));
    Keep(ShotPath(shots, 349), "menus-saved-games");
    EXPECT_EQ(ShotChecksum(page.rgb), 34095997u);
}

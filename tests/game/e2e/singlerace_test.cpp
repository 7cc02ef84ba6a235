// One whole single race played from the menus on the sample disc, the game run headless on the
// virtual clock with a fresh installation folder and driven only by a script of key presses: the
// films and title skipped, ENGLISH, START RACE, SINGLE RACE, one lap without qualifying, MEDIUM, a
// name, the first car, circuit 0 after a look at a locked one; then the recorded drive: the race
// driven to its finish on keyboard set 0, its results, the race-over menu's quit, the main menu again
// and QUIT. The exit code, the screen and phase path, the player's place, the configuration file and
// the pages it shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/e2e/gamerun.h"

using namespace e2e;

namespace {

// The trace's lines that start with prefix, in order.
std::vector<std::string> Lines(const std::string& log, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

} // namespace

TEST(SingleRace, PlayedFromTheMenusToItsResultsAndBackToQuit) {
    // scripts/record-drive.sh names the drive file here: the same run then goes through driverecord,
    // which steers the player's car as it goes and writes the drive.
    const char* record = std::getenv("BREVANOX_RECORD_DRIVE");
    Sandbox box;
    const fs::path shots = box.root / "shots";
    const fs::path input = box.root / "input.txt";
    // Pages stand well within the 40 frames between screens. The race loads on the frame after
    // Return on the track page: the drive counts on it.
    const Press kMenus[] = {
        {2, "SPACE"},    {30, "SPACE"},                                   // films and title
        {130, "RETURN"},                                                  // ENGLISH
        {190, "RETURN"},                                                  // START RACE
        {230, "RETURN"},                                                  // SINGLE RACE
        {270, "UP"},     {280, "UP"},    {290, "RIGHT"},                  // qualifying off
        {300, "UP"},     {310, "LEFT"},  {320, "LEFT"},                   // three laps to one
        {330, "DOWN"},   {340, "DOWN"},  {350, "DOWN"},  {380, "RETURN"}, // CONTINUE
        {420, "RETURN"},                                                  // MEDIUM
        {460, "Z"},      {470, "E"},     {480, "D"},     {500, "RETURN"}, // the name
        {560, "RETURN"},                                                  // the first car
        {584, "RIGHT"},  {594, "RIGHT"}, {604, "LEFT"},  {614, "LEFT"},   // a locked circuit and back
        {625, "RETURN"},                                                  // circuit 0
    };
    // The race, the results skipped, the race-over menu's quit and QUIT on the main menu.
    const std::string drive =
        record ? "" : ReadAll(fs::path(BREVANOX_SOURCE_DIR) / "tests/game/e2e/data/singlerace-drive.txt");
    {
        std::ofstream script(input);
        for (const Press& p : kMenus)
            script << p.frame << " key DOWN " << p.key << "\n" << p.frame + 2 << " key UP " << p.key << "\n";
        script << drive;
    }
    ASSERT_FALSE(fs::exists(box.root / "disc" / "install" / "BREVANOX.CFG")) << "not a fresh installation";
    const std::vector<std::string> env = {"PLATFORM_SECONDS=150", "PLATFORM_SHOT_EVERY=20",
                                          "PLATFORM_SHOTS=" + shots.string(),
                                          "PLATFORM_INPUT=" + input.string()};
    GameRun run =
        record
            ? Finish(Start(box, "game", {record, box.Install(), box.Cd(), "4"}, env, -1, -1, "driverecord"))
            : RunGame(box, {box.Install(), box.Cd(), "4"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    if (record) return;
    EXPECT_EQ(run.err.find("[Run-Time"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("[Warning"), std::string::npos) << run.err;

    // The screens to the race, the race's phases through its results, and the screens after it.
    std::vector<std::string> path;
    for (const std::string& line : Lines(run.log, ""))
        if (line.rfind("screen ", 0) == 0 || line.rfind("phase ", 0) == 0) path.push_back(line);
    EXPECT_EQ(path, (std::vector<std::string>{
                        "screen 0 -> 35", "screen 35 -> 36", "screen 36 -> 2", "screen 2 -> 11",
                        "screen 11 -> 12", "screen 12 -> 13", "screen 13 -> 27", "screen 27 -> 5",
                        "screen 5 -> 4", "screen 4 -> 6", "screen 6 -> 7", "phase 9 -> 6", "phase 6 -> 10",
                        "phase 10 -> 13", "screen 0 -> 2", "screen 2 -> 52"}))
        << run.log;
    // Twelfth of sixteen, as the finish shot shows.
    EXPECT_EQ(Lines(run.log, "player "), (std::vector<std::string>{"player 1 finishes 13"}));

    // What the start of the race saved: the name, the car and gearbox, the circuit, the difficulty, the
    // laps and the weather kept for the next front end.
    const std::string cfg = ReadAll(box.root / "disc" / "install" / "BREVANOX.CFG");
    ASSERT_EQ(cfg.size(), 1620u);
    EXPECT_EQ(Int32At(cfg, 4), 0) << "nGameMode";
    EXPECT_EQ(cfg.substr(176, 4), std::string("ZED\0", 4)) << "player 1's name";
    EXPECT_EQ(Int32At(cfg, 220), 0) << "player 1's car";
    EXPECT_EQ(Int32At(cfg, 224), 2) << "player 1's gearbox";
    EXPECT_EQ(Int32At(cfg, 28), 0) << "nTrack";
    EXPECT_EQ(Int32At(cfg, 52), 1) << "nDifficulty";
    // One lap: the single race's length choice (nLaps follows the last race-length page the front end
    // builds, the link-up one, when it starts again after the race; every way into a race sets it).
    EXPECT_EQ(uint8_t(cfg[20]), 0) << "the single-race length";
    EXPECT_EQ(Int32At(cfg, 32), 1) << "bNoQualify";
    EXPECT_EQ(Int32At(cfg, 1600), 0) << "nSavedWeather";

    // The pages and the race as they stand (a shot every 20 frames keeps the run short); pinned once
    // looked at (the colour scheme comes from the virtual clock, so a run repeats). The drive names
    // the frames of the race's two.
    auto driveShot = [&](const std::string& name) {
        const size_t at = drive.find("# shot " + name + " ");
        return at == std::string::npos ? -1 : std::atoi(drive.c_str() + at + 8 + name.size());
    };
    struct Page {
        int frame;
        const char* name;
        uint32_t checksum;
    };
    const Page kPages[] = {
        {580, "singlerace-track-bright", 743384043u},
        {600, "singlerace-track-dark", 1740196938u},
        {driveShot("racing"), "singlerace-racing", 2203983673u},
        {driveShot("results"), "singlerace-results", 1283615537u},
    };
    for (const Page& p : kPages) {
        ASSERT_GT(p.frame, 0) << p.name << ": the drive names no frame";
        const Shot s = ReadShot(ShotPath(shots, p.frame));
        ASSERT_EQ(s.width, 640u);
        Keep(ShotPath(shots, p.frame), p.name);
        EXPECT_EQ(ShotChecksum(s.rgb), p.checksum) << p.name;
    }
}

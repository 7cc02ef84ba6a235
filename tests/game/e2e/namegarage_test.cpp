// Name entry and the garage on the sample disc, run headless on the virtual clock with a script of
// key presses through the menus: a single race's options, the difficulty, a name typed, the garage
// scrolled to the last car and back, and the first car chosen; the screens the trace names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/e2e/gamerun.h"

using namespace e2e;

TEST(NameGarageRun, ANameTypedTheGarageScrolledBothWaysAndACarChosen) {
    Sandbox box;
    const fs::path input = box.root / "input.txt";
    std::vector<Press> presses = {
        {2, "SPACE"},    {30, "SPACE"},                              // films and title
        {130, "RETURN"},                                             // ENGLISH
        {190, "RETURN"},                                             // START RACE
        {230, "RETURN"},                                             // SINGLE RACE
        {270, "RETURN"},                                             // CONTINUE
        {310, "RETURN"},                                             // EASY
        {350, "Z"},      {360, "E"},    {370, "D"}, {390, "RETURN"}, // the name
    };
    // Each scroll moves at most seven columns, one a frame; a press every 15 frames.
    for (int i = 0; i < 9; i++) presses.push_back({440 + 15 * i, "RIGHT"});
    for (int i = 0; i < 9; i++) presses.push_back({600 + 15 * i, "LEFT"});
    presses.push_back({760, "RETURN"});
    {
        std::ofstream script(input);
        for (const Press& p : presses)
            script << p.frame << " key DOWN " << p.key << "\n" << p.frame + 2 << " key UP " << p.key << "\n";
    }
    GameRun run = RunGame(box, {box.Install(), box.Cd(), "4"},
                          {"PLATFORM_SECONDS=60", "PLATFORM_INPUT=" + input.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ScreenPath(run.log),
              (std::vector<std::string>{
                  "screen 0 -> 35", "screen 35 -> 36", "screen 36 -> 2", "screen 2 -> 11", "screen 11 -> 12",
                  "screen 12 -> 13", "screen 13 -> 27", "screen 27 -> 5", "screen 5 -> 4", "screen 4 -> 6"}));
}

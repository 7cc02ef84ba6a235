// Keys while a menu page rolls in: the page reads input only once it stands, so a key pressed and let
// go during the roll is never seen, while one still held when the page stands acts on its first frame.
#include <gtest/gtest.h>

#include "game/frontend/mainmenu.h"
#include "tests/game/frontend/screen_fixture.h"

namespace {

using PageKeys = ScreenMachine;

} // namespace

TEST_F(PageKeys, AKeyLetGoWhileThePageRollsInIsNotReadOneStillHeldActsAtOnce) {
    MenuPage* page = GetGameOptionsPage();
    struct Case {
        const char* what;
        bool heldOn;
        int selected;
    };
    const Case kCases[] = {{"let go during the roll", false, 0}, {"held until the page stands", true, 1}};
    for (const Case& c : kCases) {
        page->nSelected = 0;
        screen = SCREEN_GAME_OPTIONS;
        SetMenuPageReady(0);
        Frame();
        Frame();
        ASSERT_FALSE(gMenuPageReady) << c.what << ": the page still rolls";
        Hold({VK_DOWN});
        Frame();
        Frame();
        if (!c.heldOn) Release();
        ASSERT_NO_FATAL_FAILURE(UntilStanding());
        EXPECT_EQ(page->nSelected, 0) << c.what << ": nothing read while rolling";
        Frame();
        Release();
        Frame();
        EXPECT_EQ(page->nSelected, c.selected) << c.what;
        EXPECT_EQ(screen, SCREEN_GAME_OPTIONS) << c.what;
    }
}

// The main menu and the race-option pages: what each value item writes into the game state and the
// label it leaves, the race menu's highlight, the mode entries; and on the sample disc's front end the
// start-race, quit, title and quit-question screens with the fades, files and NUMLOCK they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/input/controls.h"
#include "game/engine/input/forcefeedback.h"
#include "game/frontend/fepack.h"
#include "game/frontend/fesprite.h"
#include "game/frontend/frontendbegin.h"
#include "game/frontend/frontend.h"
#include "game/frontend/language.h"
#include "game/frontend/mainmenu.h"
#include "game/frontend/menu.h"
#include "game/frontend/startrace.h"
#include "game/frontend/startup.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/session/raceframe.h"
#include "platform/ddraw/testing.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/win32/clock.h"
#include "platform/winmm/testing.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tools/makedisc/disc.h"

namespace {

// The pages and the menu engine as a fresh process has them, with the default game state.
class OptionPages : public testing::Test {
protected:
    // Language and default state come before the texts, because the builders turn both into
    // labels; built first, the labels would show whatever was set before. The pages are reached
    // through global getters, so each test needs them put back here.
    void SetUp() override {
        BeginFrontEnd();
        SetLanguage(ENGLISH);
        SetDefaultGameInfo(&info);
        BuildAllPageTexts(&info);
    }
    // Highlights, labels and item visibility sit in the shared pages and outlive the test object,
    // so they are reset again for whatever runs next in the process.
    void TearDown() override { BeginFrontEnd(); }
    // Runs a value handler as the menu engine does on the highlighted item.
    static void On(MenuPage* page, int32_t item, MenuValueHandler handler, GameInfo* info) {
        // The handler receives only the page and the game state, no item number, so the highlight
        // has to be set before the call.
        page->nSelected = int8_t(item);
        handler(page, info);
    }
    GameInfo info{};
};

} // namespace

// Each mode keeps its own choice in abyRaceLength: slot 0 for the single race, 1 for the time
// trial, 2 for link-up. The handlers step the slot of the current mode and derive nLaps from it,
// so a step in one mode must not move the others.
TEST_F(OptionPages, RaceLengthWrapsAndSetsTheLapsOfEachMode) {
    // Indexed by the choice, not by the laps: choice 4 gives 10 laps. The 0 at choice 7 stands for
    // no limit, which the steps below reach only in the time trial.
    const int32_t kLaps[] = {1, 2, 3, 5, 10, 15, 20, 0};
    for (int32_t c = 0; c < 8; c++) EXPECT_EQ(LapsForRaceLength(c), kLaps[c]) << c;

    MenuPage* page = GetRaceOptionsPage();
    info.nGameMode = SINGLE_RACE;
    info.abyRaceLength[0] = 0;
    // Left from choice 0 lands on 6 and not 7 in a single race, and kLaps[6] is 20.
    On(page, 1, ShorterRace, &info);
    EXPECT_EQ(info.abyRaceLength[0], 6);
    EXPECT_EQ(info.nLaps, 20);
    EXPECT_STREQ(page->aItems[1].szLabel, "20 LAP RACE");
    On(page, 1, LongerRace, &info);
    EXPECT_EQ(info.abyRaceLength[0], 0) << "20 laps wrap to 1 on Right";
    EXPECT_EQ(info.nLaps, 1);
    EXPECT_STREQ(page->aItems[1].szLabel, "1 LAP RACE");

    // A time trial reaches choice 7, no limit, before it wraps; the other modes' choices stay.
    info.nGameMode = TIME_TRIAL;
    // The time trial cycles through eight choices, one more than the single race: Right goes 6, 7,
    // 0, and Left from 0 comes back to 7.
    info.abyRaceLength[1] = 6;
    On(page, 1, LongerRace, &info);
    EXPECT_EQ(info.abyRaceLength[1], 7);
    EXPECT_EQ(info.nLaps, 0);
    On(page, 1, LongerRace, &info);
    EXPECT_EQ(info.abyRaceLength[1], 0);
    EXPECT_EQ(info.nLaps, 1);
    On(page, 1, ShorterRace, &info);
    EXPECT_EQ(info.abyRaceLength[1], 7);
    EXPECT_EQ(info.abyRaceLength[0], 0);

    info.nGameMode = LINK_UP;
    // On the link-up page the length is item 0, not item 1 as on the race options, and the same
    // handler serves both. Choice 3 steps to 4, which is 10 laps.
    info.abyRaceLength[2] = 3;
    On(GetLinkOptionsPage(), 0, LongerRace, &info);
    EXPECT_EQ(info.abyRaceLength[2], 4);
    EXPECT_EQ(info.nLaps, 10);
    EXPECT_STREQ(GetLinkOptionsPage()->aItems[0].szLabel, "10 LAP RACE");

    // A championship toggles its length instead and leaves the laps.
    info.nGameMode = CHAMPIONSHIP;
    info.bFullChamp = 0;
    // A marker value: both toggles below must leave the 5 laps alone. With only two lengths, Left
    // and Right do the same thing, so each handler flips bFullChamp.
    info.nLaps = 5;
    On(GetNewChampionshipPage(), 0, LongerRace, &info);
    EXPECT_EQ(info.bFullChamp, 1);
    EXPECT_STREQ(GetNewChampionshipPage()->aItems[0].szLabel, "FULL CHAMPIONSHIP");
    On(GetNewChampionshipPage(), 0, ShorterRace, &info);
    EXPECT_EQ(info.bFullChamp, 0);
    EXPECT_STREQ(GetNewChampionshipPage()->aItems[0].szLabel, "SHORT CHAMPIONSHIP");
    EXPECT_EQ(info.nLaps, 5);
    EXPECT_EQ(info.abyRaceLength[2], 4);

    // A choice the configuration file brought from outside the range wraps like one past the end.
    info.nGameMode = SINGLE_RACE;
    // The byte is stepped from 200 to an end of the range, 6 on Left and 0 on Right, instead of to
    // 199 or 201, so the lap lookup that follows gets a valid choice.
    info.abyRaceLength[0] = 200;
    On(page, 1, ShorterRace, &info);
    EXPECT_EQ(info.abyRaceLength[0], 6);
    info.abyRaceLength[0] = 200;
    On(page, 1, LongerRace, &info);
    EXPECT_EQ(info.abyRaceLength[0], 0);
}

// Item 2 has two meanings. With one local player it shows and toggles qualifying; with more it
// becomes the car boost. A change of the player count therefore has to rebuild both labels and the
// help text, not just the highlighted item.
TEST_F(OptionPages, PlayersWrapAndMorePlayersRaceWithoutQualifying) {
    MenuPage* page = GetRaceOptionsPage();
    info.nGameMode = SINGLE_RACE;
    info.nLocalPlayers = 1;
    // The flag is stored negated: 0 means there is a qualifying lap, so the label reads YES.
    info.bNoQualify = 0;
    info.bCatchUp = 0;
    BuildRaceOptionsTexts(&info);
    EXPECT_STREQ(page->aItems[0].szLabel, "PLAYERS : 1");
    EXPECT_STREQ(page->aItems[2].szLabel, "QUALIFY: YES");
    EXPECT_STREQ(page->aItems[2].pszHelp, "DECIDE IF YOU WANT TO DO A QUALIFYING LAP");

    // Going from one player to two forces bNoQualify to 1 and turns item 2 into the boost,
    // although only item 0 was stepped.
    On(page, 0, IncreasePlayers, &info);
    EXPECT_EQ(info.nLocalPlayers, 2);
    EXPECT_EQ(info.bNoQualify, 1);
    EXPECT_STREQ(page->aItems[0].szLabel, "PLAYERS : 2");
    EXPECT_STREQ(page->aItems[2].szLabel, "CAR BOOST : NO");
    EXPECT_STREQ(page->aItems[2].pszHelp, "SPEED UP SLOW PLAYER CARS?");
    On(page, 2, ToggleQualifyOrBoost, &info);
    EXPECT_EQ(info.bCatchUp, 1);
    EXPECT_STREQ(page->aItems[2].szLabel, "CAR BOOST : YES");
    // Called directly rather than through ToggleQualifyOrBoost, which with two players would flip
    // the boost. The flag stays 1 instead of toggling to 0.
    On(page, 2, ToggleQualify, &info);
    EXPECT_EQ(info.bNoQualify, 1) << "more players never qualify";
    // Two steps take the count from 2 through 3 to 4, the most local players there can be; the
    // next one wraps.
    On(page, 0, IncreasePlayers, &info);
    On(page, 0, IncreasePlayers, &info);
    EXPECT_EQ(info.nLocalPlayers, 4);
    On(page, 0, IncreasePlayers, &info);
    EXPECT_EQ(info.nLocalPlayers, 1) << "4 wraps to 1";

    // Back at one player qualifying stays off until it is toggled.
    EXPECT_STREQ(page->aItems[2].szLabel, "QUALIFY: NO");
    // With one player the combined handler goes to qualifying again: bNoQualify falls from 1 to 0,
    // while the boost switched on earlier keeps its 1.
    On(page, 2, ToggleQualifyOrBoost, &info);
    EXPECT_EQ(info.bNoQualify, 0);
    EXPECT_EQ(info.bCatchUp, 1);
    EXPECT_STREQ(page->aItems[2].szLabel, "QUALIFY: YES");
    // Wrapping down to four players forces qualifying off just as counting up does, undoing the
    // toggle above.
    On(page, 0, DecreasePlayers, &info);
    EXPECT_EQ(info.nLocalPlayers, 4) << "1 wraps to 4";
    EXPECT_EQ(info.bNoQualify, 1);

    // In a link-up game the item is the car boost whatever the count.
    info.nGameMode = LINK_UP;
    // One player is the count that would select qualifying in a single race, so only the mode can
    // explain that the boost flips from 1 to 0 here and bNoQualify stays 1.
    info.nLocalPlayers = 1;
    On(GetLinkOptionsPage(), 2, ToggleQualifyOrBoost, &info);
    EXPECT_EQ(info.bCatchUp, 0);
    EXPECT_EQ(info.bNoQualify, 1);
    EXPECT_STREQ(GetLinkOptionsPage()->aItems[2].szLabel, "CAR BOOST : NO");
}

TEST_F(OptionPages, WeatherWrapsBothWaysAndTheGhostToggles) {
    struct Case {
        int32_t from;
        MenuValueHandler step;
        int32_t to;
        const char* label;
    };
    // The valid weathers are 0 to 5, and each end is stepped over once. The last row starts from
    // -3, outside the range: Right brings it to 0 instead of to -2.
    const Case kCases[] = {
        {5, NextWeather, 0, "WEATHER : DEFAULT"}, {0, PreviousWeather, 5, "WEATHER : STORM"},
        {0, NextWeather, 1, "WEATHER : SUNNY"},   {2, PreviousWeather, 1, "WEATHER : SUNNY"},
        {2, NextWeather, 3, "WEATHER : RAIN"},    {3, NextWeather, 4, "WEATHER : SNOW"},
        {1, NextWeather, 2, "WEATHER : CLOUDY"},  {-3, NextWeather, 0, "WEATHER : DEFAULT"},
    };
    for (const Case& c : kCases) {
        info.nWeather = c.from;
        // The handler rewrites the label as well as the value, so no builder runs between the step
        // and the check.
        On(GetRaceOptionsPage(), 3, c.step, &info);
        EXPECT_EQ(info.nWeather, c.to) << c.from;
        EXPECT_STREQ(GetRaceOptionsPage()->aItems[3].szLabel, c.label) << c.from;
    }
    MenuPage* trial = GetTimeTrialPage();
    info.bGhost = 0;
    On(trial, 1, ToggleGhost, &info);
    EXPECT_EQ(info.bGhost, 1);
    EXPECT_STREQ(trial->aItems[1].szLabel, "LOAD BEST LAP : YES");
    On(trial, 1, ToggleGhost, &info);
    EXPECT_STREQ(trial->aItems[1].szLabel, "LOAD BEST LAP : NO");
}

TEST_F(OptionPages, RaceMenuHighlightFollowsTheLastModeOverHiddenItems) {
    struct Case {
        int32_t mode, kind, showdown, linkup, item;
    };
    // A highlight never rests on a hidden item: the showdown (championship kind 1) lights item 2
    // when shown and item 0 when hidden, and link-up goes from 4 to 0 likewise. Modes outside the
    // known ones, 7 and -1, light item 1, even with kind 1 and the showdown visible.
    const Case kCases[] = {
        {SINGLE_RACE, 0, 0, 1, 0},  {CHAMPIONSHIP, 0, 0, 1, 1},
        {CHAMPIONSHIP, 1, 1, 1, 2}, {CHAMPIONSHIP, 1, 0, 1, 0},
        {TIME_TRIAL, 0, 0, 1, 3},   {LINK_UP, 0, 0, 1, 4},
        {LINK_UP, 0, 0, 0, 0},      {7, 0, 0, 1, 1},
        {-1, 1, 1, 1, 1},
    };
    MenuPage* page = GetRaceMenuPage();
    for (const Case& c : kCases) {
        info.nGameMode = c.mode;
        info.nChampKind = c.kind;
        // Visibility is set before the texts are built, because the builder picks the highlight
        // from it. The order also matters since showing the link-up item lights that item itself,
        // as checked below, and the builder then has to override it.
        ShowShowdownItem(c.showdown);
        ShowLinkupItem(c.linkup);
        BuildRaceMenuTexts(&info);
        EXPECT_EQ(page->nSelected, c.item) << c.mode << " " << c.kind << " " << c.showdown;
        EXPECT_EQ(page->aItems[2].bVisible, c.showdown);
        EXPECT_EQ(page->aItems[4].bVisible, c.linkup);
    }
    // The setters nothing calls.
    HighlightShowdownItem();
    EXPECT_EQ(page->nSelected, 2);
    HighlightSingleRaceItem();
    EXPECT_EQ(page->nSelected, 0);
    ShowLinkupItem(1);
    EXPECT_EQ(page->nSelected, 4);
    EXPECT_STREQ(page->aItems[2].szLabel, "VEXA SHOWDOWN");
    EXPECT_EQ(page->aItems[2].nTarget, SCREEN_SHOWDOWN);
}

TEST_F(OptionPages, ModeEntriesAndTheDifficultyPageOnlyForOneSinglePlayer) {
    // Set so that the championship entry can be seen clearing it; starting a single race makes no
    // such promise here.
    info.abCheat[5] = 1;
    EXPECT_EQ(StartSingleRace(&info), SCREEN_RACE_OPTIONS);
    EXPECT_EQ(info.nGameMode, SINGLE_RACE);
    EXPECT_STREQ(GetRaceOptionsPage()->szTitle, "SINGLE RACE");
    EXPECT_EQ(GetRaceOptionsPage()->nScreen, SCREEN_RACE_OPTIONS);
    // Three players are left over from another mode; the championship is for one and brings the
    // count back to 1.
    info.nLocalPlayers = 3;
    EXPECT_EQ(StartChampionship(&info), SCREEN_CHAMP_NEW_LOAD);
    EXPECT_EQ(info.nLocalPlayers, 1);
    EXPECT_EQ(info.nGameMode, CHAMPIONSHIP);
    EXPECT_EQ(info.nChampKind, 0);
    EXPECT_EQ(info.abCheat[5], 0);
    // The showdown has no mode of its own: it is a championship with nChampKind 1. It borrows the
    // race options page, so the entry has to change the title, screen and back screen that the
    // single race gave that page.
    EXPECT_EQ(StartShowdown(&info), SCREEN_CHAMP_NEW_LOAD);
    EXPECT_EQ(info.nChampKind, 1);
    EXPECT_STREQ(GetRaceOptionsPage()->szTitle, "VEXA SHOWDOWN");
    EXPECT_EQ(GetRaceOptionsPage()->nScreen, SCREEN_CHAMP_OPTIONS);
    EXPECT_EQ(GetRaceOptionsPage()->nBackScreen, SCREEN_RACE_MENU);
    EXPECT_EQ(StartLinkup(&info), SCREEN_LINK_DEVICES);
    EXPECT_EQ(info.nGameMode, LINK_UP);

    struct Case {
        int32_t mode, players, screen;
    };
    // The page stands only for a single race with one player. In the other cases RunDifficultyPage
    // returns the name entry on its first call, so the page is passed over.
    const Case kCases[] = {
        {SINGLE_RACE, 1, SCREEN_DIFFICULTY}, {SINGLE_RACE, 2, SCREEN_NAME_ENTRY},
        {TIME_TRIAL, 1, SCREEN_NAME_ENTRY},  {CHAMPIONSHIP, 1, SCREEN_NAME_ENTRY},
        {LINK_UP, 1, SCREEN_NAME_ENTRY},
    };
    for (const Case& c : kCases) {
        // The menu engine carries state from call to call, so it is reset before each case to make
        // the call an entry to the page.
        ResetMenuEngine();
        info.nGameMode = c.mode;
        info.nLocalPlayers = c.players;
        info.nDifficulty = 2;
        EXPECT_EQ(RunDifficultyPage(&info), c.screen) << c.mode << " " << c.players;
    }
    EXPECT_EQ(GetDifficultyPage()->nSelected, 2) << "the highlight comes from the difficulty";
    GetDifficultyPage()->nSelected = 1;
    // The reverse direction of the entry: the highlighted row is written back as the difficulty,
    // here 1 over the earlier 2.
    StoreDifficulty(&info);
    EXPECT_EQ(info.nDifficulty, 1);

    // Entering the time trial and a new championship set the game state before the page stands.
    ResetMenuEngine();
    info.nGameMode = SINGLE_RACE;
    info.nLocalPlayers = 2;
    info.nLaps = 5;
    // Moved off its default so that the entry can be seen putting the highlight on item 2. The
    // mode, the two players and the 5 laps above are also wrong for a time trial, and the same
    // call replaces each of them.
    GetTimeTrialPage()->nSelected = 0;
    EXPECT_EQ(RunTimeTrialOptions(&info), SCREEN_TIME_TRIAL);
    EXPECT_EQ(info.nGameMode, TIME_TRIAL);
    EXPECT_EQ(info.nLocalPlayers, 1);
    EXPECT_EQ(info.nLaps, 0);
    EXPECT_EQ(GetTimeTrialPage()->nSelected, 2);
    ResetMenuEngine();
    // Both flags start opposite to what the entry must leave, so it has to write each one to pass.
    info.ChampInfo.bChampStartPending = 0;
    info.ChampInfo.bChampInProgress = 1;
    EXPECT_EQ(RunNewChampionship(&info), SCREEN_NEW_CHAMPIONSHIP);
    EXPECT_EQ(info.ChampInfo.bChampStartPending, 1);
    EXPECT_EQ(info.ChampInfo.bChampInProgress, 0);
    EXPECT_EQ(GetNewChampionshipPage()->nSelected, 1);
    ResetMenuEngine();
    // Link-up reads its own slot on entry: choice 6 becomes 20 laps, replacing the 0 the time
    // trial left in nLaps.
    info.abyRaceLength[2] = 6;
    EXPECT_EQ(RunLinkOptions(&info), SCREEN_LINK_OPTIONS);
    EXPECT_EQ(info.nGameMode, LINK_UP);
    EXPECT_EQ(info.nLaps, 20);
    EXPECT_EQ(GetLinkOptionsPage()->nSelected, 3);
}

namespace {

// At file scope because the hooks are plain function pointers: a lambda that captured a local
// vector could not be converted to one.
std::vector<std::string> gLinkCalls;

} // namespace

TEST_F(OptionPages, EveryPageTextInTheCurrentLanguageWithTheLinkScreens) {
    // The initialisers fill the hook members in their declared order, so a lambda moved to another
    // place would become another hook. Empty lambdas fill the ones this test does not record, and
    // the table is static so that the installed pointer does not refer to a stack object.
    static const FrontEndLinkHooks kLink = {
        [] {},
        [](const GUID*) {},
        [] {},
        [](int32_t) {},
        [](int32_t) {},
        [](int32_t) {},
        [](GameInfo*) { gLinkCalls.push_back("host/join"); },
        [](GameInfo*) { gLinkCalls.push_back("lobby"); },
    };
    // A global survives the test, so a repeated run in one process would otherwise find the calls
    // of the previous one.
    gLinkCalls.clear();
    SetFrontEndLinkHooks(&kLink);
    SetLanguage(GERMAN);
    BuildAllPageTexts(&info);
    // Hooks and language are put back before the first check, so that a failure cannot leave them
    // set. The checks still read German, because a page keeps the texts of its last build until it
    // is built again.
    SetFrontEndLinkHooks(nullptr);
    SetLanguage(ENGLISH);
    // Comparing the whole list checks the order too, and that each of the two link screens was
    // built exactly once.
    EXPECT_EQ(gLinkCalls, (std::vector<std::string>{"host/join", "lobby"}));
    EXPECT_STREQ(GetMainMenuPage()->szTitle, "HAUPTMENUE");
    EXPECT_STREQ(GetMainMenuPage()->aItems[3].szLabel, "BEENDEN");
    EXPECT_STREQ(GetGameOptionsPage()->aItems[3].pszHelp, "ZURUECK ZUM VORIGEN BILDSCHIRM");
    EXPECT_STREQ(GetDifficultyPage()->aItems[0].szLabel, "LEICHT");
    EXPECT_STREQ(GetLanguagePage()->szTitle, kTextRows[TEXT_SELECT_LANGUAGE].aszText[GERMAN]);

    // The main menu's rows as the player sees them.
    const MenuPage* main = GetMainMenuPage();
    // Built a second time on its own, now in English; the icons and targets checked below do not
    // depend on the language.
    BuildMainMenuTexts(&info);
    const int32_t kIcons[] = {3, 26, 36, 7};
    const int32_t kTargets[] = {SCREEN_RACE_MENU, SCREEN_GAME_OPTIONS, SCREEN_LAP_RECORDS_1, SCREEN_QUIT};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(main->aItems[i].nIcon, kIcons[i]);
        EXPECT_EQ(main->aItems[i].nTarget, kTargets[i]);
    }
    EXPECT_EQ(main->nBackScreen, SCREEN_MAIN_MENU) << "Escape does nothing on the main menu";
}

// The option pages' rows as the player sees them, each built by its own text builder: the icon and
// where a plain item leads (-1: a value item, which stays on its page), the page's back and the item
// lit on entry.
TEST_F(OptionPages, EveryOptionPageHasItsIconsTargetsAndBack) {
    struct Row {
        int32_t icon, target;
    };
    // The page getter and its builder are kept as function pointers, so one loop can drive every
    // page the same way.
    struct PageCase {
        const char* name;
        MenuPage* (*page)();
        void (*build)(GameInfo*);
        int32_t screen, back, selected;
        std::vector<Row> rows;
    };
    const PageCase kPages[] = {
        {"race menu",
         GetRaceMenuPage,
         BuildRaceMenuTexts,
         SCREEN_RACE_MENU,
         SCREEN_MAIN_MENU,
         0,
         {{31, SCREEN_SINGLE_RACE},
          {2, SCREEN_CHAMPIONSHIP},
          {32, SCREEN_SHOWDOWN},
          {17, SCREEN_TIME_TRIAL},
          {50, SCREEN_LINKUP}}},
        {"race options",
         GetRaceOptionsPage,
         BuildRaceOptionsTexts,
         SCREEN_RACE_OPTIONS,
         SCREEN_RACE_MENU,
         4,
         {{25, -1}, {27, -1}, {1, -1}, {28, -1}, {13, SCREEN_DIFFICULTY}}},
        {"difficulty",
         GetDifficultyPage,
         BuildDifficultyTexts,
         SCREEN_DIFFICULTY,
         SCREEN_RACE_OPTIONS,
         1,
         {{7, SCREEN_NAME_ENTRY}, {7, SCREEN_NAME_ENTRY}, {7, SCREEN_NAME_ENTRY}}},
        {"time trial",
         GetTimeTrialPage,
         BuildTimeTrialTexts,
         SCREEN_TIME_TRIAL,
         SCREEN_RACE_MENU,
         2,
         {{28, -1}, {30, -1}, {13, SCREEN_NAME_ENTRY}}},
        {"new championship",
         GetNewChampionshipPage,
         BuildNewChampionshipTexts,
         SCREEN_NEW_CHAMPIONSHIP,
         SCREEN_CHAMP_NEW_LOAD,
         1,
         {{27, -1}, {13, SCREEN_NAME_ENTRY}}},
        {"link-up options",
         GetLinkOptionsPage,
         BuildLinkOptionsTexts,
         SCREEN_LINK_OPTIONS,
         SCREEN_NAME_ENTRY,
         3,
         {{27, -1}, {28, -1}, {1, -1}, {13, SCREEN_CAR_SELECT}}},
        {"game options",
         GetGameOptionsPage,
         BuildGameOptionsTexts,
         SCREEN_GAME_OPTIONS,
         SCREEN_MAIN_MENU,
         0,
         {{33, SCREEN_SOUND}, {58, SCREEN_GRAPHICS}, {20, SCREEN_CONTROLLERS}, {16, SCREEN_MAIN_MENU}}},
    };
    // The expected highlights of two rows rest on these values: a single race lights item 0 of the
    // race menu, and difficulty 1 lights item 1 of the difficulty page.
    info.nGameMode = SINGLE_RACE;
    info.nDifficulty = 1;
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.name);
        // The builder has to run before the page is read, since the race options page, for one,
        // changes its title and screens with the mode.
        c.build(&info);
        const MenuPage* page = c.page();
        // The race menu's and the difficulty's highlight come from the last mode and the difficulty;
        // the others' from their default.
        const bool fromBuilder = c.page == GetRaceMenuPage || c.page == GetDifficultyPage;
        EXPECT_EQ(fromBuilder ? page->nSelected : page->nDefault, c.selected);
        EXPECT_EQ(page->nScreen, c.screen);
        EXPECT_EQ(page->nBackScreen, c.back);
        // An ASSERT, because the loop below indexes the page by the expected rows and makes sense
        // only when the counts agree.
        ASSERT_EQ(page->nItems, int(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); i++) {
            EXPECT_EQ(page->aItems[i].nIcon, c.rows[i].icon) << "item " << i;
            if (c.rows[i].target >= 0) {
                EXPECT_EQ(page->aItems[i].nTarget, c.rows[i].target) << "item " << i;
            }
            // Ties the two kinds of item together: a value item has a handler for Left, a plain
            // one has none. The target of a value item is not compared, as -1 is only this table's
            // mark.
            EXPECT_EQ(page->aItems[i].pLeft != nullptr, c.rows[i].target < 0) << "item " << i;
        }
    }
}

namespace {

// The sample disc's front end started as after a race, on the virtual clock.namespace {

// The sample disc's front end started as after a race, on the virtual clock.
class FrontEndScreens : public FrontEndMachine {
protected:
    void SetUp() override {
        FrontEndMachine::SetUp();
        // A fatal failure inside the helper would return only from the helper; the wrapper stops
        // the set-up here as well.
        ASSERT_NO_FATAL_FAILURE(UseSampleDisc());
        BeginFrontEnd();
        // Every case starts as a fresh installation: no settings left by an earlier one.
        std::filesystem::remove(Config());
        ResetGameInfo();
        info = gpGameInfo;
        SetDefaultGameInfo(info);
        LeaveLanguageFirstMode();
        // NUMLOCK was off when the process started.
        BYTE keys[256] = {};
        SetKeyboardState(keys);
        // Has to stand between the cleared keyboard state and InitFrontend: it records NUMLOCK as
        // off, the front end then turns it on, and the quit puts back what was recorded.
        SaveNumLockState();
        ASSERT_EQ(InitFrontend(info, 0), SCREEN_MAIN_MENU);
        // Removed again after the start, so that a file found later in a test was written by the
        // screen under test. The trace is cleared for the same reason: the counts begin at zero.
        std::filesystem::remove(Config());
        PlatformDDrawClearTrace();
    }
    void TearDown() override {
        // Some tests leave the space bar held, and a held key would cut short the title and the
        // waits of a later one. The front end is released before the base class takes its machine
        // down.
        keybd_event(VK_SPACE, 0, KEYEVENTF_KEYUP, 0);
        ReleaseStartedFrontEnd();
        SetRaceSceneActive(0);
        FrontEndMachine::TearDown();
    }
    std::filesystem::path Config() const { return disc + "/install/BREVANOX.CFG"; }
    static int NumLock() {
        BYTE keys[256];
        GetKeyboardState(keys);
        // The whole state byte: bit 0 is the toggle and bit 7 says the key is down, so 0x81 is on
        // and pressed, and 0 is off and up.
        return keys[VK_NUMLOCK];
    }
    // Gives the index of the first trace line at or after `from` that starts with the prefix, and
    // a negative number when there is none. Comparing two indices therefore compares the order of
    // two calls.
    static int Find(const char* prefix, int from = 0) { return PlatformDDrawTraceFind(prefix, from); }
    // Pixels of one palette colour on the back buffer.
    static int Count(uint8_t colour) {
        // Compares palette indices, not colours on the screen, so a faded palette does not change
        // the count.
        int n = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) n += Pixel(Back(), x, y) == colour;
        return n;
    }
    // Pixels drawn on the cleared back buffer (text through the blend table is not one colour).
    static int Drawn() { return 640 * 480 - Count(0); }

    GameInfo* info = nullptr;
};

} // namespace

TEST_F(FrontEndScreens, StartingARaceSavesFadesReleasesAndLeavesExclusiveMode) {
    info->nWeather = 3;
    info->nSavedWeather = 0;
    // With the flag at 0 the screen does its whole work and sets it to 1. A call that finds it at
    // 1 only clears it, which is what the second half of the test runs into.
    SetMenuPageReady(0);
    ASSERT_EQ(StartRaceScreen(info), SCREEN_START_RACE);
    EXPECT_EQ(std::filesystem::file_size(Config()), 1620u);
    EXPECT_EQ(info->nSavedWeather, 3);
    // Faded in 17 vertical blanks, the back buffer cleared and shown, then the cooperative level left.
    EXPECT_EQ(PlatformDDrawTraceCountOf("WaitForVerticalBlank"), 17);
    int lastBlank = -1;
    // Each search begins one line after the previous hit; starting at the hit itself would find
    // the same line forever. The loop ends on the last blank of the fade.
    for (int at = Find("WaitForVerticalBlank"); at >= 0; at = Find("WaitForVerticalBlank", at + 1))
        lastBlank = at;
    const int clear = Find("Blt fill 0 0 640 480 00000000", lastBlank);
    // 00000008 is DDSCL_NORMAL. The search starts at the top of the trace and finds the first such
    // call, so its place after the shown frame proves that exclusive mode was not left any
    // earlier.
    const int normal = Find("SetCooperativeLevel 00000008");
    EXPECT_GT(clear, lastBlank);
    const int shown = Find("Blt 0 0 640 480 from 0 0 640 480", clear);
    EXPECT_GT(shown, clear);
    EXPECT_GT(normal, shown);
    for (int i = 0; i < 256; i++) ASSERT_EQ(gpDisplayState->aPalette[i].peRed, 0) << i;
    // The front end is gone, the phases are filled and the race scene is on.
    EXPECT_EQ(GetFrontEndImages()->pBackdrop, nullptr);
    EXPECT_EQ(GetFrontEndImages()->pIncomingPage, nullptr);
    EXPECT_EQ(gFrontEndFonts.pLabel, nullptr);
    EXPECT_NE(gRacePhaseUpdate[1], nullptr);
    EXPECT_EQ(IsRaceSceneActive(), 1);
    EXPECT_EQ(gMenuPageReady, 1);

    // Run once more it only clears the flag.
    const int lines = PlatformDDrawTraceCount();
    std::filesystem::remove(Config());
    EXPECT_EQ(StartRaceScreen(info), SCREEN_START_RACE);
    EXPECT_EQ(gMenuPageReady, 0);
    EXPECT_EQ(PlatformDDrawTraceCount(), lines);
    EXPECT_FALSE(std::filesystem::exists(Config()));
}

// The weathers differ, 4 now and 2 saved, so an unwanted copy would show. Only the saving is
// skipped: the fade runs its 17 blanks and the images are released as for a played race.
TEST_F(FrontEndScreens, ADemonstrationRaceKeepsTheSavedWeatherAndTheFile) {
    info->bAttractDemo = 1;
    info->nWeather = 4;
    info->nSavedWeather = 2;
    ASSERT_EQ(StartRaceScreen(info), SCREEN_START_RACE);
    EXPECT_FALSE(std::filesystem::exists(Config()));
    EXPECT_EQ(info->nSavedWeather, 2);
    EXPECT_EQ(PlatformDDrawTraceCountOf("WaitForVerticalBlank"), 17);
    EXPECT_EQ(GetFrontEndImages()->pBackdrop, nullptr);
}

TEST_F(FrontEndScreens, QuitFadesSavesRestoresNumLockAndLaterOnlyNumLock) {
    ASSERT_EQ(NumLock(), 0x81) << "the front end runs with NUMLOCK on";
    info->nWeather = 5;
    ASSERT_EQ(QuitScreen(info), SCREEN_QUIT);
    EXPECT_EQ(PlatformDDrawTraceCountOf("WaitForVerticalBlank"), 33);
    // An ASSERT, since the file is loaded back further down and its content means nothing unless
    // it was written whole.
    ASSERT_EQ(std::filesystem::file_size(Config()), 1620u);
    EXPECT_EQ(NumLock(), 0);
    // The first clear comes after the first palette change, so the fade begins on the picture and
    // not on an already black buffer.
    EXPECT_GT(Find("Blt fill 0 0 640 480 00000000"), Find("Palette.SetEntries"));
    EXPECT_EQ(GetFrontEndImages()->pBackdrop, nullptr);
    EXPECT_EQ(gMenuPageReady, 1);
    // An empty structure of its own, so that the weather 5 can only have come out of the file and
    // not from the live state.
    GameInfo saved{};
    ForgetConfigLoad(); // the front end's start took its copy already
    ASSERT_EQ(LoadConfigFile(&saved), 1);
    EXPECT_EQ(saved.nWeather, 5);

    // Later frames: NUMLOCK again, nothing else.
    std::filesystem::remove(Config());
    BYTE keys[256] = {};
    // NUMLOCK is switched on by hand, as if it had been pressed since, to give the second call
    // something to restore.
    keys[VK_NUMLOCK] = 0x81;
    SetKeyboardState(keys);
    const int lines = PlatformDDrawTraceCount();
    EXPECT_EQ(QuitScreen(info), SCREEN_QUIT);
    EXPECT_EQ(NumLock(), 0);
    EXPECT_EQ(PlatformDDrawTraceCount(), lines);
    EXPECT_FALSE(std::filesystem::exists(Config()));
}

namespace {

// A damaged configuration that could not go aside (every kept name taken) is what the player had:
// the quit leaves it, and only the start of a race from the menus saves over it, saying so.
class DamagedConfigScreens : public FrontEndScreens {
protected:
    void SetUp() override {
        FrontEndScreens::SetUp();
        // Takes the hundred names .bad, .bad1 and so on to .bad99; n = 0 adds no number. With each
        // one present, the load finds no free name to move the damaged file to.
        for (int n = 0; n < 100; ++n)
            std::ofstream(Config().string() + ".bad" + (n ? std::to_string(n) : "")) << n;
        // Written after the base set-up, which deletes the configuration. At 900 bytes it is
        // shorter than the 1620 of a saved one.
        std::ofstream(Config(), std::ios::binary) << kDamaged;
        ForgetConfigLoad(); // as a new process
        testing::internal::CaptureStderr();
        // The load still returns 1 for the damaged file, so only the message on stderr tells this
        // case from an ordinary load.
        EXPECT_EQ(LoadConfigFile(info), 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("could not be set aside"), std::string::npos);
    }
    // Opened in binary so that the bytes compare exactly, with no line-end translation.
    std::string Bytes() const {
        std::ifstream in(Config(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    const std::string kDamaged = std::string(900, 'x');
};

} // namespace

TEST_F(DamagedConfigScreens, TheQuitLeavesIt) {
    ASSERT_EQ(QuitScreen(info), SCREEN_QUIT);
    // Compares the content, not just the presence: a save would have put 1620 other bytes under
    // the same name.
    EXPECT_EQ(Bytes(), kDamaged);
}

TEST_F(DamagedConfigScreens, TheStartOfARaceSavesOverItAndSaysSo) {
    SetMenuPageReady(0);
    // A new capture around the start alone, so the message found is from this save and not from
    // the load in the set-up.
    testing::internal::CaptureStderr();
    ASSERT_EQ(StartRaceScreen(info), SCREEN_START_RACE);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  ", which was not usable, is written over with the settings saved from the menus\n"),
              std::string::npos);
    EXPECT_EQ(Bytes().size(), 1620u);
}

TEST_F(FrontEndScreens, TheTitleIsTypedLetterByLetterThenHolds) {
    // The flag at 0 makes the first call the entry: it sets the flag and leaves a clear buffer,
    // and typing starts with the second call.
    SetMenuPageReady(0);
    ASSERT_EQ(RunTitleScreen(info), SCREEN_TITLE);
    EXPECT_EQ(gMenuPageReady, 1);
    EXPECT_EQ(Drawn(), 0);
    int previous = 0;
    // sizeof counts the terminating zero as well, so one is taken off to get the number of calls
    // that type a letter.
    const int letters = int(sizeof kTitleText) - 1;
    for (int i = 0; i < letters; i++) {
        ASSERT_EQ(RunTitleScreen(info), SCREEN_TITLE) << i;
        const int now = Drawn();
        EXPECT_GT(now, previous) << "letter " << i << " adds pixels";
        previous = now;
    }
    // The pen stayed on y 100, centred: nothing of the title above or well below.
    int top = 480, bottom = 0, left = 640, right = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (Pixel(Back(), x, y) != 0)
                top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x),
                right = std::max(right, x);
    EXPECT_GE(top, 100);
    EXPECT_LT(bottom, 160);
    // The two edges of a centred line add up to about 640, for instance 200 and 440. A shift of d
    // pixels changes the sum by 2d, so 40 allows the title to be 20 off.
    EXPECT_NEAR(left + right, 640, 40);
    EXPECT_EQ(RunTitleScreen(info), SCREEN_HOLD);
    EXPECT_EQ(Drawn(), 0) << "cleared for the hold";
    EXPECT_EQ(HoldScreen(info), SCREEN_HOLD);

    // A held key ends the typing with the whole title at x 30.
    SetMenuPageReady(0);
    // Besides the ready flag, the typing position has to go back to the start, as the first pass
    // left it at the end. The two calls that follow are the entry and one letter.
    ResetTitleScreens();
    ASSERT_EQ(RunTitleScreen(info), SCREEN_TITLE);
    ASSERT_EQ(RunTitleScreen(info), SCREEN_TITLE);
    keybd_event(VK_SPACE, 0, 0, 0);
    EXPECT_EQ(RunTitleScreen(info), SCREEN_MAIN_MENU);
    EXPECT_EQ(gMenuPageReady, 0);
    int whole = 0, leftmost = 640;
    for (int y = 100; y < 160; y++)
        for (int x = 0; x < 640; x++)
            if (Pixel(Back(), x, y) != 0) whole++, leftmost = std::min(leftmost, x);
    // `previous` still holds the pixel count of the finished title. More than half of it cannot
    // come from the one letter typed before the key, so the rest was drawn at once.
    EXPECT_GT(whole, previous / 2);
    EXPECT_GE(leftmost, 30);
    EXPECT_LT(leftmost, 60);
}

TEST_F(FrontEndScreens, TheQuitQuestionStandsOneFrame) {
    ClearBackBuffer();
    EXPECT_EQ(Count(kPlainColour), 0);
    EXPECT_EQ(RunQuitQuestion(info), SCREEN_QUIT_QUESTION);
    EXPECT_GT(Count(kPlainColour), 0);
    // The whole question has to lie below the top 200 rows; the ASSERT stops at the first stray
    // pixel instead of reporting thousands.
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 640; x++) ASSERT_NE(Pixel(Back(), x, y), kPlainColour) << x << "," << y;
    // The calls alternate: one draws the question, the next leaves for the main menu, and the
    // third opens it anew, so leaving also resets the screen's own state.
    EXPECT_EQ(RunQuitQuestion(info), SCREEN_MAIN_MENU);
    EXPECT_EQ(RunQuitQuestion(info), SCREEN_QUIT_QUESTION);
}

TEST_F(FrontEndScreens, TheReloadRollsOnceAndReadsTheConfigurationAgain) {
    // A copy with difficulty 2 goes to the file while the live state is set to 0, so the 2 at the
    // end can only have been read from disc.
    GameInfo saved = *info;
    saved.nDifficulty = 2;
    ASSERT_EQ(SaveConfigFile(&saved), 1);
    info->nDifficulty = 0;
    ForgetConfigLoad(); // the process has read its file once already
    int frames = 0;
    int32_t screen = SCREEN_RELOAD_CONFIG;
    // The limit of 40 frames turns a reload that never finishes into a failed check instead of a
    // hang.
    while (screen == SCREEN_RELOAD_CONFIG && frames < 40) {
        screen = ReloadConfigScreen(info);
        frames++;
    }
    EXPECT_EQ(screen, SCREEN_MAIN_MENU);
    EXPECT_EQ(frames, 9) << "from the standing frame 5 round to 0";
    EXPECT_EQ(info->nDifficulty, 2);
    EXPECT_EQ(GetTransitionDirection(), -1);
}

TEST_F(FrontEndScreens, WaitsEndAfterTheirTimeOrAtAKey) {
    uint32_t start = GetTickCount();
    WaitMs(200);
    EXPECT_GE(GetTickCount() - start, 200u);
    // The upper bound matters as much as the lower: the wait may overshoot by less than 60 ms.
    EXPECT_LT(GetTickCount() - start, 260u);
    // The key is down before the wait begins, so WaitMsOrKey must return nearly at once instead of
    // after its 500 ms.
    keybd_event(VK_SPACE, 0, 0, 0);
    start = GetTickCount();
    WaitMsOrKey(500);
    EXPECT_LT(GetTickCount() - start, 40u);
    // Released again, or the last wait would end at once too and never show that it runs its full
    // time without a key.
    keybd_event(VK_SPACE, 0, KEYEVENTF_KEYUP, 0);
    start = GetTickCount();
    WaitMsOrKey(100);
    EXPECT_GE(GetTickCount() - start, 100u);
}

TEST_F(FrontEndScreens, SpritesFromThePackAndFromTheImagesFolder) {
    OpenFrontEndPack();
    // The pack is read in sequence, so a sprite is reached by skipping what lies before it; a
    // wrong count would load another item as the cursor.
    SkipFrontEndItems(28); // the pictures and the four fonts: the text cursor is next
    FrontEndSprite cursor{};
    ASSERT_EQ(LoadPackSprite(&cursor), 1);
    // Closed before the sprite is used: the drawing below works from the sprite's own surfaces and
    // no longer needs the pack.
    CloseFrontEndPack();
    EXPECT_EQ(cursor.bFromFile, 0);
    ASSERT_NE(cursor.pWork, nullptr);
    EXPECT_EQ(cursor.Source.x, 0);
    EXPECT_EQ(cursor.Source.width, cursor.pPicture->Rect.width);
    EXPECT_EQ(cursor.pWork->Rect.height, cursor.pPicture->Rect.height);
    // Opaque, the picture lands whole at the position; keyed, colour 0 leaves the back buffer.
    Fill(Back(), 7);
    DrawSpriteAt(&cursor, 100, 50);
    // The position is stored in the sprite, and the later DrawSpriteKeyed and DrawSprite, which
    // take no coordinates, draw at the same place.
    EXPECT_EQ(cursor.nX, 100);
    int same = 0, zeros = 0;
    for (int y = 0; y < cursor.Source.height; y++)
        for (int x = 0; x < cursor.Source.width; x++) {
            const uint8_t p = Pixel(cursor.pPicture, x, y);
            same += Pixel(Back(), 100 + x, 50 + y) == p;
            zeros += p == 0;
        }
    EXPECT_EQ(same, cursor.Source.width * cursor.Source.height);
    Fill(Back(), 7);
    DrawSpriteKeyed(&cursor);
    int kept = 0;
    for (int y = 0; y < cursor.Source.height; y++)
        for (int x = 0; x < cursor.Source.width; x++) kept += Pixel(Back(), 100 + x, 50 + y) == 7;
    // Not an equality: each pixel of colour 0 leaves the 7 beneath it, but a picture pixel that is
    // itself 7 also counts as kept.
    EXPECT_EQ(kept >= zeros, true);
    // The work surface starts clear.
    DrawSprite(&cursor);
    EXPECT_EQ(Pixel(Back(), 100, 50), 0);
    // Release clears the picture pointer along with freeing the surface, so the structure cannot
    // be taken for a loaded sprite afterwards.
    ReleaseFrontEndSprite(&cursor);
    EXPECT_EQ(cursor.pPicture, nullptr);

    FrontEndSprite title{};
    ASSERT_EQ(LoadFileSprite(&title, "TITLE"), 1);
    EXPECT_EQ(title.bFromFile, 1);
    EXPECT_EQ(title.Source.width, 640);
    ReleaseFrontEndSprite(&title);
}

/*
 * Fills the menu pages with text in the current language, runs them as screens and writes the
 * player's choices into GameInfo. The pages live in sState. A handler called Run... is called
 * frame after frame and passes its page to RunMenuScreen, which runs the page's entry step once
 * per showing and returns the page's own screen id until the player leaves. A handler called
 * Start... shows nothing: it sets the game mode and returns the next screen at once. Value
 * handlers change a GameInfo field and rewrite the highlighted label in place, so they count on
 * the page whose item was chosen being the one passed in.
 */
#include "game/frontend/mainmenu.h"

#include <cstdio>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/display.h"
#include "game/engine/display/fades.h"
#include "game/engine/display/surfaces.h"
#include "game/frontend/champsaves.h"
#include "game/frontend/feimages.h"
#include "game/frontend/frontend.h"
#include "game/frontend/language.h"
#include "game/frontend/linkhooks.h"
#include "game/frontend/menu.h"
#include "game/frontend/pageroll.h"
#include "game/frontend/setupscreens.h"
#include "game/frontend/rewards.h"
#include "game/frontend/trackselect.h"

namespace {

constexpr int32_t kMaxPlayers = 4;
constexpr int32_t kLastWeather = kWeatherCount - 1;
// RunMenuPage tests for icon 16 to choose the backward roll, so this number decides the direction
// as well as the picture.
constexpr int32_t kBackIcon = 16;

constexpr TextRow kDifficultyNames[3] = {TEXT_EASY, TEXT_MEDIUM, TEXT_HARD};
constexpr int32_t kLapsOfChoice[7] = {1, 2, 3, 5, 10, 15, 20};

// The values are indexes into raceMenu.aItems and are stored in its nSelected, so their order is
// the order of the rows on screen.
enum RaceMenuItem : int32_t { RM_SINGLE = 0, RM_CHAMPIONSHIP, RM_SHOWDOWN, RM_TIME_TRIAL, RM_LINKUP };

// The page record without texts: own id, back id, item count and default item.
constexpr MenuPage EmptyPage(int32_t screen, int32_t back, int32_t items, int32_t defaultItem) {
    MenuPage page{};
    page.nScreen = screen;
    page.nBackScreen = back;
    page.nItems = uint8_t(items);
    page.nDefault = uint8_t(defaultItem);
    page.nSelected = int8_t(defaultItem);
    return page;
}

// The main menu's pages and what they show, as at every process start.
struct MainMenuState {
    MenuPage mainMenu = EmptyPage(SCREEN_MAIN_MENU, SCREEN_MAIN_MENU, 4, 0);
    MenuPage raceMenu = EmptyPage(SCREEN_RACE_MENU, SCREEN_MAIN_MENU, 5, 0);
    // Shared by the single race and the championship options: StartSingleRace and StartShowdown
    // rewrite its id, back screen and title. The default, item 4, is Continue.
    MenuPage raceOptions = EmptyPage(SCREEN_RACE_OPTIONS, SCREEN_RACE_MENU, 5, 4);
    MenuPage difficulty = EmptyPage(SCREEN_DIFFICULTY, SCREEN_RACE_OPTIONS, 3, 0);
    MenuPage timeTrial = EmptyPage(SCREEN_TIME_TRIAL, SCREEN_RACE_MENU, 3, 2);
    MenuPage newChamp = EmptyPage(SCREEN_NEW_CHAMPIONSHIP, SCREEN_CHAMP_NEW_LOAD, 2, 1);
    MenuPage linkOptions = EmptyPage(SCREEN_LINK_OPTIONS, SCREEN_NAME_ENTRY, 4, 3);
    MenuPage gameOptions = EmptyPage(SCREEN_GAME_OPTIONS, SCREEN_MAIN_MENU, 4, 0);
    // Held apart from the page because rebuilding the race menu's texts makes each item visible
    // again; BuildRaceMenuTexts then puts these two flags back.
    int32_t showdownShown = 0;
    int32_t linkupShown = 1;
    // Set from the first frame of ReloadConfigScreen's roll to its last, so the preparation runs
    // once per roll.
    int32_t reloadRolling = 0;
};
MainMenuState sState;

// Cuts text that does not fit in kMenuTextSize bytes, terminator included. Going through "%s"
// keeps a percent sign in a translated text from being read as a format.
void SetText(char* out, const char* text) {
    std::snprintf(out, kMenuTextSize, "%s", text);
}

void SetTitle(MenuPage& page, TextRow row) {
    SetText(page.szTitle, GetLocalisedText(row));
}

// Clears the whole item first, so handlers and arrows of an earlier build are gone; a null pLeft
// is what makes RunMenuPage follow nTarget. The label is copied, but the help is kept as the
// pointer GetLocalisedText returned, so the item has to be built again after a change of language.
void PlainItem(MenuItem& item, int32_t icon, const char* label, int32_t target, TextRow help) {
    item = MenuItem{};
    SetText(item.szLabel, label);
    item.bEnabled = 1;
    item.bVisible = 1;
    item.nTarget = target;
    item.nIcon = icon;
    item.pszHelp = GetLocalisedText(help);
}

// The target is SCREEN_NONE because it is not followed: with pLeft set, RunMenuPage answers a
// select by calling the right handler and stays on the page.
void ValueItem(MenuItem& item, int32_t icon, const char* label, MenuValueHandler left, MenuValueHandler right,
               TextRow help) {
    PlainItem(item, icon, label, SCREEN_NONE, help);
    item.pLeft = left;
    item.pRight = right;
    item.bLeftArrow = 1;
    item.bRightArrow = 1;
}

const char* YesNo(int32_t yes) {
    return GetLocalisedText(yes ? TEXT_YES : TEXT_NO);
}

// The place of the mode's choice in abyRaceLength: single race, time trial, link-up.
int32_t RaceLengthSlot(int32_t mode) {
    // A championship would land in slot 0, so the code that can meet that mode tests for it before
    // asking for a slot.
    return mode == TIME_TRIAL ? 1 : mode == LINK_UP ? 2 : 0;
}

// Takes the mode as an argument, since a page's label may be built while nGameMode still holds
// another mode. For example, choice 4 in the mode's slot gives 10 laps, so the label is "10"
// followed by the words for lap and race.
void RaceLengthTextOf(const GameInfo* info, int32_t mode, char* out) {
    if (mode == CHAMPIONSHIP) {
        SetText(out, GetLocalisedText(info->bFullChamp ? TEXT_FULL_CHAMPIONSHIP : TEXT_SHORT_CHAMPIONSHIP));
        return;
    }
    std::snprintf(out, kMenuTextSize, "%d %s %s",
                  LapsForRaceLength(info->abyRaceLength[RaceLengthSlot(mode)]), GetLocalisedText(TEXT_LAP),
                  GetLocalisedText(TEXT_RACE));
}

MenuItem& Highlighted(MenuPage* page) {
    // An index outside the item array falls back to item 0, so a handler has a label it can write
    // to.
    const int32_t at = page->nSelected >= 0 && page->nSelected < kMenuItems ? page->nSelected : 0;
    return page->aItems[at];
}

// A value stepped by one with wrap-around; a value already outside lo..hi wraps the same way.
int32_t Step(int32_t value, int32_t by, int32_t lo, int32_t hi) {
    // With players 1 to 4, stepping 4 up gives 5, which wraps to 1, and stepping 1 down gives 0,
    // which wraps to 4. A stray 9 becomes 4 going down and 1 going up.
    const int32_t next = value + by;
    if (next < lo || value > hi) return by < 0 ? hi : lo;
    if (next > hi) return lo;
    return next;
}

// Entry steps of the pages whose highlight goes back to the default at every showing.
void EnterRaceOptions(GameInfo* info) {
    BuildRaceOptionsTexts(info);
    ResetPageSelection(&sState.raceOptions);
}
// Moves only the highlight; the items keep the texts of the last build.
void EnterChampRaceOptions(GameInfo*) {
    ResetPageSelection(&sState.raceOptions);
}
void EnterTimeTrial(GameInfo* info) {
    BuildTimeTrialTexts(info);
    ResetPageSelection(&sState.timeTrial);
}
// Runs once per showing, before the page rolls in, so coming back to the page marks the
// championship as pending and not in progress again.
void EnterNewChampionship(GameInfo* info) {
    info->ChampInfo.bChampStartPending = 1;
    BuildNewChampionshipTexts(info);
    info->ChampInfo.bChampInProgress = 0;
    ResetPageSelection(&sState.newChamp);
}
void EnterLinkOptions(GameInfo*) {
    ResetPageSelection(&sState.linkOptions);
}

// Kind 0 is the championship and 1 the showdown. RaceMenuHighlight reads the kind later to decide
// which of the two rows to highlight. Both kinds are for one local player.
int32_t StartChampionshipOfKind(GameInfo* info, int32_t kind) {
    info->nLocalPlayers = 1;
    info->nGameMode = CHAMPIONSHIP;
    info->nChampKind = kind;
    ClearCheatToggles(info);
    return SCREEN_CHAMP_NEW_LOAD;
}

} // namespace

int32_t LapsForRaceLength(int32_t choice) {
    // Choice 7 has no entry in the table and relies on the 0 returned for a choice out of range.
    if (choice >= 0 && choice < 7) return kLapsOfChoice[choice];
    return 0;
}

int32_t MaxRaceLength(int32_t mode) {
    return mode == TIME_TRIAL ? 7 : 6;
}

void RaceLengthText(const GameInfo* info, char* out) {
    RaceLengthTextOf(info, info->nGameMode, out);
}

void QualifyText(const GameInfo* info, char* out) {
    // The field is stored the other way round from the label: bNoQualify 1 shows No, 0 shows Yes.
    std::snprintf(out, kMenuTextSize, "%s: %s", GetLocalisedText(TEXT_QUALIFY), YesNo(!info->bNoQualify));
}

void CarBoostText(const GameInfo* info, char* out) {
    std::snprintf(out, kMenuTextSize, "%s : %s", GetLocalisedText(TEXT_CAR_BOOST), YesNo(info->bCatchUp));
}

void WeatherText(const GameInfo* info, char* out) {
    std::snprintf(out, kMenuTextSize, "%s : %s", GetLocalisedText(TEXT_WEATHER), WeatherName(info->nWeather));
}

void GhostChoiceText(const GameInfo* info, char* out) {
    std::snprintf(out, kMenuTextSize, "%s : %s", GetLocalisedText(TEXT_LOAD_BEST_LAP_SECOND),
                  YesNo(info->bGhost));
}

// Going down from 1 wraps to 4. More than one player forces bNoQualify to 1, and returning to one
// player does not clear it, so the qualifying item then reads No until it is switched.
void DecreasePlayers(MenuPage* page, GameInfo* info) {
    info->nLocalPlayers = Step(info->nLocalPlayers, -1, 1, kMaxPlayers);
    if (info->nLocalPlayers != 1) info->bNoQualify = 1;
    BuildRaceOptionsTexts(info);
    // Redraws the whole page, not just the highlighted row, because the third item changes between
    // qualifying and car boost with the number of players.
    RedrawMenuPage(page);
}

void IncreasePlayers(MenuPage* page, GameInfo* info) {
    info->nLocalPlayers = Step(info->nLocalPlayers, 1, 1, kMaxPlayers);
    if (info->nLocalPlayers != 1) info->bNoQualify = 1;
    BuildRaceOptionsTexts(info);
    RedrawMenuPage(page);
}

namespace {

// The championship has only two lengths, so either direction switches between them. In the other
// modes the choice is stored in the mode's own slot and nLaps follows it at once. Only the label's
// text is rewritten here; RunMenuPage asks for the redraw after the handler returns.
void ChangeRaceLength(MenuPage* page, GameInfo* info, int32_t by) {
    if (info->nGameMode == CHAMPIONSHIP) {
        info->bFullChamp = !info->bFullChamp;
    } else {
        uint8_t& choice = info->abyRaceLength[RaceLengthSlot(info->nGameMode)];
        // The mode sets the upper end: a single race at choice 6 steps up to 0, giving 1 lap,
        // while a time trial at 6 steps up to 7, giving 0 laps, before it wraps.
        choice = uint8_t(Step(choice, by, 0, MaxRaceLength(info->nGameMode)));
        info->nLaps = LapsForRaceLength(choice);
    }
    RaceLengthText(info, Highlighted(page).szLabel);
}

} // namespace

void ShorterRace(MenuPage* page, GameInfo* info) {
    ChangeRaceLength(page, info, -1);
}

void LongerRace(MenuPage* page, GameInfo* info) {
    ChangeRaceLength(page, info, 1);
}

void ToggleQualifyOrBoost(MenuPage* page, GameInfo* info) {
    // Must agree with the item BuildRaceOptionsTexts put on the page: qualifying for one player,
    // car boost for more. Link-up is excluded because its page shows car boost even though a
    // single local player may be set.
    if (info->nLocalPlayers == 1 && info->nGameMode != LINK_UP) {
        ToggleQualify(page, info);
        return;
    }
    info->bCatchUp = !info->bCatchUp;
    CarBoostText(info, Highlighted(page).szLabel);
}

void ToggleQualify(MenuPage* page, GameInfo* info) {
    // With more than one player the switch has no effect: the value is held at 1, no qualifying
    // lap.
    info->bNoQualify = info->nLocalPlayers == 1 ? !info->bNoQualify : 1;
    QualifyText(info, Highlighted(page).szLabel);
}

void PreviousWeather(MenuPage* page, GameInfo* info) {
    info->nWeather = Step(info->nWeather, -1, 0, kLastWeather);
    WeatherText(info, Highlighted(page).szLabel);
}

void NextWeather(MenuPage* page, GameInfo* info) {
    info->nWeather = Step(info->nWeather, 1, 0, kLastWeather);
    WeatherText(info, Highlighted(page).szLabel);
}

void ToggleGhost(MenuPage* page, GameInfo* info) {
    info->bGhost = !info->bGhost;
    GhostChoiceText(info, Highlighted(page).szLabel);
}

// Rewrites the texts only and leaves nSelected alone, so a rebuild does not move the player's
// highlight.
void BuildMainMenuTexts(GameInfo*) {
    MenuPage& p = sState.mainMenu;
    SetTitle(p, TEXT_MAIN_MENU);
    PlainItem(p.aItems[0], 3, GetLocalisedText(TEXT_START_RACE), SCREEN_RACE_MENU,
              TEXT_SELECT_AND_START_RACE);
    PlainItem(p.aItems[1], 26, GetLocalisedText(TEXT_GAME_OPTIONS), SCREEN_GAME_OPTIONS,
              TEXT_SOUND_GRAPHICS_AND_CONTROLLER_SETUP);
    PlainItem(p.aItems[2], 36, GetLocalisedText(TEXT_HIGH_SCORES), SCREEN_LAP_RECORDS_1,
              TEXT_VIEW_THE_HIGH_SCORES);
    PlainItem(p.aItems[3], 7, GetLocalisedText(TEXT_QUIT), SCREEN_QUIT, TEXT_END_THE_GAME);
}

int32_t RaceMenuHighlight(const GameInfo* info) {
    int32_t item = RM_CHAMPIONSHIP;
    switch (info->nGameMode) {
    case SINGLE_RACE:
        item = RM_SINGLE;
        break;
    case CHAMPIONSHIP:
        item = info->nChampKind == 1 ? RM_SHOWDOWN : RM_CHAMPIONSHIP;
        break;
    case TIME_TRIAL:
        item = RM_TIME_TRIAL;
        break;
    case LINK_UP:
        item = RM_LINKUP;
        break;
    }
    // Reads the item's own visible flag, so the flags must be up to date before this is called; a
    // highlight on a hidden row would not be drawn.
    return sState.raceMenu.aItems[item].bVisible ? item : RM_SINGLE;
}

void BuildRaceMenuTexts(GameInfo* info) {
    MenuPage& p = sState.raceMenu;
    SetTitle(p, TEXT_RACE_MENU);
    PlainItem(p.aItems[RM_SINGLE], 31, GetLocalisedText(TEXT_SINGLE_RACE), SCREEN_SINGLE_RACE,
              TEXT_START_SINGLE_RACE);
    PlainItem(p.aItems[RM_CHAMPIONSHIP], 2, GetLocalisedText(TEXT_CHAMPIONSHIP), SCREEN_CHAMPIONSHIP,
              TEXT_START_KARVELLINO_ZVC_CHAMPIONSHIP_RACE);
    PlainItem(p.aItems[RM_SHOWDOWN], 32, GetLocalisedText(TEXT_VEXA_SHOWDOWN), SCREEN_SHOWDOWN,
              TEXT_THE_FINAL_SHOWDOWN);
    PlainItem(p.aItems[RM_TIME_TRIAL], 17, GetLocalisedText(TEXT_TIME_TRIAL), SCREEN_TIME_TRIAL,
              TEXT_START_PRACTICE_RACE);
    PlainItem(p.aItems[RM_LINKUP], 50, GetLocalisedText(TEXT_LINKUP_GAME), SCREEN_LINKUP,
              TEXT_START_A_MULTIPLAYER_LINKUP_GAME);
    // PlainItem has just made both items visible, so the stored flags go back here, before
    // RaceMenuHighlight tests them.
    p.aItems[RM_SHOWDOWN].bVisible = sState.showdownShown;
    p.aItems[RM_LINKUP].bVisible = sState.linkupShown;
    p.nSelected = int8_t(RaceMenuHighlight(info));
}

// Sets no title, since the page is shared and the title belongs to whichever Start function opened
// it. The highlight is not touched either, so DecreasePlayers and IncreasePlayers can call this
// while the player stands on the first item.
void BuildRaceOptionsTexts(GameInfo* info) {
    MenuPage& p = sState.raceOptions;
    char label[kMenuTextSize];
    info->nLaps = LapsForRaceLength(info->abyRaceLength[0]);
    std::snprintf(label, sizeof label, "%s : %d", GetLocalisedText(TEXT_PLAYERS), info->nLocalPlayers);
    ValueItem(p.aItems[0], 25, label, DecreasePlayers, IncreasePlayers, TEXT_SELECT_THE_NUMBER_OF_PLAYERS);
    RaceLengthText(info, label);
    ValueItem(p.aItems[1], 27, label, ShorterRace, LongerRace, TEXT_SELECT_THE_NUMBER_OF_LAPS_TO_RACE);
    // ToggleQualifyOrBoost repeats this test; change one and the label and the field it switches
    // no longer match.
    if (info->nLocalPlayers == 1) {
        QualifyText(info, label);
        ValueItem(p.aItems[2], 1, label, ToggleQualifyOrBoost, ToggleQualifyOrBoost,
                  TEXT_DECIDE_IF_YOU_WANT_TO_DO_A_QUALIFYING_LAP);
    } else {
        CarBoostText(info, label);
        ValueItem(p.aItems[2], 1, label, ToggleQualifyOrBoost, ToggleQualifyOrBoost,
                  TEXT_SPEED_UP_SLOW_PLAYER_CARS);
    }
    WeatherText(info, label);
    ValueItem(p.aItems[3], 28, label, PreviousWeather, NextWeather, TEXT_CHOOSE_THE_WEATHER_FOR_THE_RACE);
    PlainItem(p.aItems[4], 13, GetLocalisedText(TEXT_CONTINUE), SCREEN_DIFFICULTY,
              TEXT_PROGRESS_TO_THE_NEXT_OPTIONS_SCREEN);
}

void BuildDifficultyTexts(GameInfo* info) {
    MenuPage& p = sState.difficulty;
    SetTitle(p, TEXT_DIFFICULTY);
    for (int32_t i = 0; i < 3; i++)
        PlainItem(p.aItems[i], 7, GetLocalisedText(kDifficultyNames[i]), SCREEN_NAME_ENTRY,
                  TEXT_CHOOSE_THE_DIFFICULTY_LEVEL);
    // Puts the highlight on the stored level, for example nDifficulty 2 on the third row; a value
    // outside 0 to 2 highlights the first.
    p.nSelected = int8_t(info->nDifficulty >= 0 && info->nDifficulty < 3 ? info->nDifficulty : 0);
}

void BuildTimeTrialTexts(GameInfo* info) {
    MenuPage& p = sState.timeTrial;
    char label[kMenuTextSize];
    SetTitle(p, TEXT_TIME_TRIAL);
    WeatherText(info, label);
    ValueItem(p.aItems[0], 28, label, PreviousWeather, NextWeather, TEXT_CHOOSE_THE_WEATHER_FOR_THE_RACE);
    GhostChoiceText(info, label);
    // The ghost has two states, so both arrows use the same handler.
    ValueItem(p.aItems[1], 30, label, ToggleGhost, ToggleGhost, TEXT_LOAD_BEST_LAP);
    PlainItem(p.aItems[2], 13, GetLocalisedText(TEXT_CONTINUE), SCREEN_NAME_ENTRY,
              TEXT_PROGRESS_TO_THE_NEXT_OPTIONS_SCREEN);
}

void BuildNewChampionshipTexts(GameInfo* info) {
    MenuPage& p = sState.newChamp;
    char label[kMenuTextSize];
    SetTitle(p, TEXT_CHAMPIONSHIP_SECOND);
    // Names the mode outright, because BuildAllPageTexts fills this page whatever mode the game is
    // in.
    RaceLengthTextOf(info, CHAMPIONSHIP, label);
    ValueItem(p.aItems[0], 27, label, ShorterRace, LongerRace,
              TEXT_SELECT_THE_LENGTH_OF_CHAMPIONSHIP_TO_RACE);
    PlainItem(p.aItems[1], 13, GetLocalisedText(TEXT_CONTINUE), SCREEN_NAME_ENTRY,
              TEXT_PROGRESS_TO_THE_NEXT_OPTIONS_SCREEN);
}

void BuildLinkOptionsTexts(GameInfo* info) {
    MenuPage& p = sState.linkOptions;
    char label[kMenuTextSize];
    // Reads the link-up slot directly rather than through nGameMode, for the same reason as the
    // label below.
    info->nLaps = LapsForRaceLength(info->abyRaceLength[RaceLengthSlot(LINK_UP)]);
    SetTitle(p, TEXT_LINKUP_GAME_SECOND);
    RaceLengthTextOf(info, LINK_UP, label);
    ValueItem(p.aItems[0], 27, label, ShorterRace, LongerRace, TEXT_SELECT_THE_NUMBER_OF_LAPS_TO_RACE);
    WeatherText(info, label);
    ValueItem(p.aItems[1], 28, label, PreviousWeather, NextWeather, TEXT_CHOOSE_THE_WEATHER_FOR_THE_RACE);
    CarBoostText(info, label);
    ValueItem(p.aItems[2], 1, label, ToggleQualifyOrBoost, ToggleQualifyOrBoost,
              TEXT_SPEED_UP_SLOW_PLAYER_CARS);
    PlainItem(p.aItems[3], 13, GetLocalisedText(TEXT_CONTINUE), SCREEN_CAR_SELECT,
              TEXT_PROGRESS_TO_THE_NEXT_OPTIONS_SCREEN);
}

void BuildGameOptionsTexts(GameInfo*) {
    MenuPage& p = sState.gameOptions;
    SetTitle(p, TEXT_GAME_OPTIONS_SECOND);
    PlainItem(p.aItems[0], 33, GetLocalisedText(TEXT_SOUND_SETUP_SECOND), SCREEN_SOUND,
              TEXT_SET_UP_THE_SOUND);
    PlainItem(p.aItems[1], 58, GetLocalisedText(TEXT_GRAPHICS_SETUP_SECOND), SCREEN_GRAPHICS,
              TEXT_SET_UP_THE_GRAPHICS);
    PlainItem(p.aItems[2], 20, GetLocalisedText(TEXT_CONTROLLER_SETUP), SCREEN_CONTROLLERS,
              TEXT_SET_UP_THE_CONTROLLER);
    PlainItem(p.aItems[3], kBackIcon, GetLocalisedText(TEXT_BACK), SCREEN_MAIN_MENU,
              TEXT_GO_BACK_TO_PREVIOUS_SCREEN);
}

// Needed after a change of language, because labels are copies and help texts are pointers from
// the last build. BuildLinkOptionsTexts runs after BuildRaceOptionsTexts, so the nLaps it writes
// replaces the single-race one.
void BuildAllPageTexts(GameInfo* info) {
    BuildMainMenuTexts(info);
    BuildSoundSetupTexts(info);
    BuildRaceMenuTexts(info);
    BuildRaceOptionsTexts(info);
    BuildDifficultyTexts(info);
    BuildGraphicsSetupTexts(info);
    BuildTimeTrialTexts(info);
    BuildNewChampionshipTexts(info);
    BuildGameOptionsTexts(info);
    BuildLinkOptionsTexts(info);
    const FrontEndLinkHooks& link = LinkHooks();
    // Either entry may be null, as both are in the default table, so each is tested before the
    // call.
    if (link.InitHostJoinPageTexts) link.InitHostJoinPageTexts(info);
    if (link.ResetLobby) link.ResetLobby(info);
    BuildControllerSelectTexts(info);
    BuildLanguageTexts(info);
    BuildChampionshipPageTexts(info);
    BuildNoSavedGamesTexts(info);
}

// The reverse of the highlight set by BuildDifficultyTexts, with the same fallback to 0.
void StoreDifficulty(GameInfo* info) {
    const int32_t item = sState.difficulty.nSelected;
    info->nDifficulty = item >= 0 && item < 3 ? item : 0;
}

// Writes both the stored flag, which survives a rebuild, and the item itself, so that the change
// counts before the next rebuild.
void ShowShowdownItem(int32_t on) {
    sState.showdownShown = on ? 1 : 0;
    sState.raceMenu.aItems[RM_SHOWDOWN].bVisible = sState.showdownShown;
}

void HighlightShowdownItem() {
    // Holds only until the next BuildRaceMenuTexts, which works the highlight out again from the
    // game mode.
    sState.raceMenu.nSelected = RM_SHOWDOWN;
}

void HighlightSingleRaceItem() {
    sState.raceMenu.nSelected = RM_SINGLE;
}

void ShowLinkupItem(int32_t on) {
    sState.linkupShown = on ? 1 : 0;
    sState.raceMenu.aItems[RM_LINKUP].bVisible = sState.linkupShown;
    sState.raceMenu.nSelected = RM_LINKUP;
}

int32_t RunMainMenu(GameInfo* info) {
    // With no entry step, the page shows the texts of the last build and the highlight stays where
    // it was left. BuildMainMenuTexts must therefore have run before the first showing.
    return RunMenuScreen(&sState.mainMenu, info, nullptr);
}

int32_t RunRaceMenu(GameInfo* info) {
    return RunMenuScreen(&sState.raceMenu, info, BuildRaceMenuTexts);
}

int32_t StartSingleRace(GameInfo* info) {
    info->nGameMode = SINGLE_RACE;
    // Undoes what StartShowdown wrote to the shared page. RunMenuPage returns nScreen to mean
    // "stay here", so the id has to be that of the screen being run.
    sState.raceOptions.nScreen = SCREEN_RACE_OPTIONS;
    sState.raceOptions.nBackScreen = SCREEN_RACE_MENU;
    SetTitle(sState.raceOptions, TEXT_SINGLE_RACE_SECOND);
    return SCREEN_RACE_OPTIONS;
}

int32_t RunRaceOptions(GameInfo* info) {
    return RunMenuScreen(&sState.raceOptions, info, EnterRaceOptions);
}

int32_t RunChampRaceOptions(GameInfo* info) {
    return RunMenuScreen(&sState.raceOptions, info, EnterChampRaceOptions);
}

int32_t RunDifficultyPage(GameInfo* info) {
    // The level is asked for only in a single race with one local player; otherwise the screen
    // passes straight on to the name entry without drawing.
    if (info->nGameMode != SINGLE_RACE || info->nLocalPlayers != 1) return SCREEN_NAME_ENTRY;
    return RunMenuScreen(&sState.difficulty, info, BuildDifficultyTexts);
}

int32_t RunTimeTrialOptions(GameInfo* info) {
    // True on each frame of the roll-in, so the mode is set before EnterTimeTrial builds the
    // labels, and these fields are left alone once the page takes input.
    if (!gMenuPageReady) {
        info->nGameMode = TIME_TRIAL;
        info->nLocalPlayers = 1;
        info->nLaps = 0;
    }
    return RunMenuScreen(&sState.timeTrial, info, EnterTimeTrial);
}

int32_t StartChampionship(GameInfo* info) {
    return StartChampionshipOfKind(info, 0);
}

int32_t StartShowdown(GameInfo* info) {
    // Turns the shared race-options page into the showdown's options before the championship
    // screens lead to it.
    sState.raceOptions.nScreen = SCREEN_CHAMP_OPTIONS;
    sState.raceOptions.nBackScreen = SCREEN_RACE_MENU;
    SetTitle(sState.raceOptions, TEXT_VEXA_SHOWDOWN);
    return StartChampionshipOfKind(info, 1);
}

int32_t RunNewChampionship(GameInfo* info) {
    return RunMenuScreen(&sState.newChamp, info, EnterNewChampionship);
}

int32_t RunLinkOptions(GameInfo* info) {
    // The mode must be set before the page takes input: the race-length and boost handlers look at
    // nGameMode to decide which field to change.
    if (!gMenuPageReady) {
        info->nGameMode = LINK_UP;
        BuildLinkOptionsTexts(info);
    }
    return RunMenuScreen(&sState.linkOptions, info, EnterLinkOptions);
}

int32_t StartLinkup(GameInfo* info) {
    info->nGameMode = LINK_UP;
    return SCREEN_LINK_DEVICES;
}

int32_t RunGameOptions(GameInfo* info) {
    return RunMenuScreen(&sState.gameOptions, info, nullptr);
}

// One roll with no page on it, then the configuration file read again.
int32_t ReloadConfigScreen(GameInfo* info) {
    // Called each frame, it returns its own screen id until the roll is over. Without a display it
    // goes straight to the main menu, and the configuration file is not read.
    DisplayState* display = gpDisplayState;
    if (!display) return SCREEN_MAIN_MENU;
    if (!sState.reloadRolling) {
        sState.reloadRolling = 1;
        SetBlendEnabled(0);
        SetMenuOrigin(1);
    }
    if (StepScreenTransition(&display->Back) != ROLL_OVER) {
        ShowBackBuffer(display);
        return SCREEN_RELOAD_CONFIG;
    }
    // Cleared first so that the next visit prepares a new roll. The page surfaces are then
    // emptied, and blending and the page origin are put back for the back buffer before the main
    // menu is shown.
    sState.reloadRolling = 0;
    DrawRollFrame(&display->Back);
    ShowBackBuffer(display);
    ClearPageSurface(1);
    ClearPageSurface(0);
    SetBlendEnabled(1);
    SetMenuOrigin(0);
    LoadConfigFile(info);
    // The main menu rolls in backwards, as it does when the player goes back to it.
    SetTransitionDirection(-1);
    return SCREEN_MAIN_MENU;
}

// The page getters return addresses inside sState. They stay valid across ResetMainMenuPages,
// which assigns over the same object.
MenuPage* GetMainMenuPage() {
    return &sState.mainMenu;
}
MenuPage* GetRaceMenuPage() {
    return &sState.raceMenu;
}
MenuPage* GetRaceOptionsPage() {
    return &sState.raceOptions;
}
MenuPage* GetDifficultyPage() {
    return &sState.difficulty;
}
MenuPage* GetTimeTrialPage() {
    return &sState.timeTrial;
}
MenuPage* GetNewChampionshipPage() {
    return &sState.newChamp;
}
MenuPage* GetLinkOptionsPage() {
    return &sState.linkOptions;
}
MenuPage* GetGameOptionsPage() {
    return &sState.gameOptions;
}

// Also hides the showdown item and shows the link-up item again. The pages then have no titles or
// labels until the text builders run.
void ResetMainMenuPages() {
    sState = MainMenuState{};
}

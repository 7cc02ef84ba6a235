/*
 * Maps each front-end screen id to the function that runs it. The table is built at compile time:
 * every row first gets a handler that shows the standing backdrop and returns its own id, then the
 * rows with a real screen are overwritten. GetScreenHandler is the bounds-checked way in, and the
 * returned handler answers with the id of the screen to run next. The link-up rows point at small
 * forwarding functions that look in sLinkUp on each call, so their owner can register handlers at
 * run time through SetLinkUpScreen although the table itself is constant.
 */
#include "game/frontend/screens.h"

#include <array>
#include <utility>

#include "game/engine/core/gameinfo.h"
#include "game/engine/display/display.h"
#include "game/race/session/raceframe.h"
#include "game/presentation/views/raceviews.h"
#include "game/frontend/champsaves.h"
#include "game/frontend/menu.h"
#include "game/frontend/startup.h"
#include "game/frontend/feimages.h"
#include "game/frontend/frontend.h"
#include "game/frontend/garage.h"
#include "game/frontend/language.h"
#include "game/frontend/mainmenu.h"
#include "game/frontend/nameentry.h"
#include "game/frontend/pageroll.h"
#include "game/frontend/pixels.h"
#include "game/frontend/recordscreens.h"
#include "game/frontend/setupscreens.h"
#include "game/frontend/startrace.h"
#include "game/frontend/trackselect.h"

namespace {

// A screen whose page is not there: the empty page stands and the screen stays.
template <int32_t Id> int32_t ScreenOfItsOwn(GameInfo*) {
    // Returning its own id keeps the front end on this screen, frame after frame.
    ShowStandingBackdrop();
    return Id;
}

// The link-up screens, registered from above; until then the row's own page stands.
struct LinkUpScreens {
    // Indexed by screen id. A null slot means nothing is registered, and LinkUpScreen then falls
    // back to the standing backdrop.
    ScreenHandler handlers[kScreenCount] = {};
};
LinkUpScreens sLinkUp;
// These ids must match the rows given LinkUpScreen in MakeScreenTable. An id only in this list
// would store a handler that is not called, and one only in the table could not be registered.
constexpr int32_t kLinkUpRows[] = {SCREEN_LINK_DEVICES, SCREEN_HOST_JOIN, SCREEN_HOST,        SCREEN_JOIN,
                                   SCREEN_IDLE_22,      SCREEN_SESSIONS,  SCREEN_WAITING_ROOM};
template <int32_t Id> int32_t LinkUpScreen(GameInfo* info) {
    return sLinkUp.handlers[Id] ? sLinkUp.handlers[Id](info) : ScreenOfItsOwn<Id>(info);
}

template <int32_t... Id>
constexpr std::array<ScreenTableEntry, sizeof...(Id)> MakeRows(std::integer_sequence<int32_t, Id...>) {
    // The sequence runs from 0 to kScreenCount - 1, so row i holds id i and a lookup needs no
    // search.
    return {ScreenTableEntry{Id, ScreenOfItsOwn<Id>}...};
}

constexpr std::array<ScreenTableEntry, kScreenCount> MakeScreenTable() {
    auto table = MakeRows(std::make_integer_sequence<int32_t, kScreenCount>{});
    // These rows answer SCREEN_NONE instead of holding their own page.
    for (int32_t id : {0, 8, 24, 41}) table[size_t(id)].pHandler = NullScreen;
    table[SCREEN_TITLE].pHandler = RunTitleScreen;
    table[SCREEN_MAIN_MENU].pHandler = RunMainMenu;
    table[SCREEN_START_RACE].pHandler = StartRaceScreen;
    table[SCREEN_CAR_SELECT].pHandler = RunCarSelect;
    table[SCREEN_NAME_ENTRY].pHandler = RunNameEntry;
    table[SCREEN_TRACK_SELECT].pHandler = RunTrackSelect;
    table[SCREEN_QUIT_QUESTION].pHandler = RunQuitQuestion;
    table[SCREEN_IDLE_10].pHandler = IdleScreen;
    table[SCREEN_RACE_MENU].pHandler = RunRaceMenu;
    table[SCREEN_SINGLE_RACE].pHandler = StartSingleRace;
    table[SCREEN_RACE_OPTIONS].pHandler = RunRaceOptions;
    table[SCREEN_TIME_TRIAL].pHandler = RunTimeTrialOptions;
    table[SCREEN_CHAMP_OPTIONS].pHandler = RunChampRaceOptions;
    table[SCREEN_LINK_OPTIONS].pHandler = RunLinkOptions;
    table[SCREEN_LINKUP].pHandler = StartLinkup;
    table[SCREEN_CHAMPIONSHIP].pHandler = StartChampionship;
    table[SCREEN_SHOWDOWN].pHandler = StartShowdown;
    table[SCREEN_DIFFICULTY].pHandler = RunDifficultyPage;
    table[SCREEN_GAME_OPTIONS].pHandler = RunGameOptions;
    table[SCREEN_SOUND].pHandler = RunSoundSetup;
    table[SCREEN_GRAPHICS].pHandler = RunGraphicsSetup;
    table[SCREEN_CONTROLLERS].pHandler = RunControllerSelect;
    table[SCREEN_CONTROLLER_SETUP].pHandler = RunControllerSetup;
    table[SCREEN_JOYSTICK_PANEL].pHandler = OpenJoystickPanel;
    table[SCREEN_REDEFINE_KEYS].pHandler = RunKeyRedefinition;
    table[SCREEN_LAP_RECORDS_1].pHandler = RunLapRecords1;
    table[SCREEN_LAP_RECORDS_2].pHandler = RunLapRecords2;
    table[SCREEN_HIGH_SCORES].pHandler = RunHighScores;
    table[SCREEN_LANGUAGE].pHandler = RunLanguagePage;
    table[SCREEN_SET_ENGLISH].pHandler = SetLanguageEnglish;
    table[SCREEN_SET_FRENCH].pHandler = SetLanguageFrench;
    table[SCREEN_SET_GERMAN].pHandler = SetLanguageGerman;
    table[SCREEN_SET_ITALIAN].pHandler = SetLanguageItalian;
    table[SCREEN_SET_SPANISH].pHandler = SetLanguageSpanish;
    table[SCREEN_LOAD_CHAMPIONSHIP].pHandler = LoadChosenSlot;
    table[SCREEN_HOLD].pHandler = HoldScreen;
    table[SCREEN_CHAMP_NEW_LOAD].pHandler = RunChampionshipPage;
    table[SCREEN_SAVED_GAMES].pHandler = RunSavedGames;
    table[SCREEN_RELOAD_CONFIG].pHandler = ReloadConfigScreen;
    table[SCREEN_NEW_CHAMPIONSHIP].pHandler = RunNewChampionship;
    table[SCREEN_QUIT].pHandler = QuitScreen;
    // The forwarding function is what goes into the constant table; the handler it calls can still
    // change later.
    table[SCREEN_LINK_DEVICES].pHandler = LinkUpScreen<SCREEN_LINK_DEVICES>;
    table[SCREEN_HOST_JOIN].pHandler = LinkUpScreen<SCREEN_HOST_JOIN>;
    table[SCREEN_HOST].pHandler = LinkUpScreen<SCREEN_HOST>;
    table[SCREEN_JOIN].pHandler = LinkUpScreen<SCREEN_JOIN>;
    table[SCREEN_IDLE_22].pHandler = LinkUpScreen<SCREEN_IDLE_22>;
    table[SCREEN_SESSIONS].pHandler = LinkUpScreen<SCREEN_SESSIONS>;
    table[SCREEN_WAITING_ROOM].pHandler = LinkUpScreen<SCREEN_WAITING_ROOM>;
    return table;
}

constexpr std::array<ScreenTableEntry, kScreenCount> kScreenTable = MakeScreenTable();

} // namespace

int32_t NullScreen(GameInfo*) {
    return SCREEN_NONE;
}

int32_t IdleScreen(GameInfo*) {
    // Draws nothing and names itself, so the front end stays here until something else moves it
    // on.
    return SCREEN_IDLE_10;
}

ScreenHandler GetScreenHandler(int32_t id) {
    // The check must come before the cast, because a negative id turned into size_t would become a
    // huge index.
    if (id < 0 || id >= kScreenCount) return nullptr;
    return kScreenTable[size_t(id)].pHandler;
}

const ScreenTableEntry* GetScreenTable() {
    return kScreenTable.data();
}

void SetLinkUpScreen(int32_t id, int32_t (*handler)(GameInfo* info)) {
    // Ids outside kLinkUpRows match no row and are dropped, which also keeps the index within the
    // handlers array.
    for (int32_t row : kLinkUpRows)
        if (row == id) sLinkUp.handlers[id] = handler;
}

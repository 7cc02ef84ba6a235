#include "game/frontend/frontend.h"

#include <array>
#include <utility>

#include "game/engine/display/display.h"
#include "game/engine/display/fonts.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/core/gameinfo.h"
#include "game/frontend/feimages.h"
#include "game/frontend/recordtables.h"
#include "game/presentation/raceviews.h"
#include "game/race/state/racehooks.h"
#include "game/race/session/raceframe.h"
#include "platform/win32.h"
#include "platform/extensions.h"

int32_t gMenuPageReady;

namespace {

int32_t gNumLockAtStart;

// A screen's page: the back buffer cleared to a palette colour of the screen's own and shown, so a
// run shows which screen it is on.
void ShowPlaceholderPage(int32_t id) {
    DisplayState* display = gpDisplayState;
    if (!display || !display->Back.pSurface) return;
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = static_cast<DWORD>(16 + id * 4) & 0xFF;
    display->Back.pSurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    ShowBackBuffer(display);
}

// A screen that only shows its page stays where it is.
template <int32_t Id> int32_t StayingScreen(GameInfo*) {
    ShowPlaceholderPage(Id);
    return Id;
}

template <int32_t... Id>
constexpr std::array<ScreenTableEntry, sizeof...(Id)> MakeScreenTable(std::integer_sequence<int32_t, Id...>) {
    return {ScreenTableEntry{Id, StayingScreen<Id>}...};
}

std::array<ScreenTableEntry, kScreenCount> MakeTable() {
    auto table = MakeScreenTable(std::make_integer_sequence<int32_t, kScreenCount>{});
    table[SCREEN_START_RACE].pHandler = StartRaceScreen;
    table[SCREEN_QUIT].pHandler = QuitScreen;
    return table;
}

const std::array<ScreenTableEntry, kScreenCount> gScreenTable = MakeTable();

} // namespace

// The front-end display opens in a random colour scheme; the game state and the tables are set up as
// the first screen expects.
int32_t InitFrontend(GameInfo* info, int32_t firstStart) {
    crt::srand(GetTickCount());
    const int32_t scheme = ChooseColourScheme();
    OpenDisplay(gpDisplayState->aPalette, 2, GetSchemePaletteName(scheme), DISPLAY_2D_ONLY,
                info->nDisplayDevice, 60, 1);
    SetFontMaskBlend(DrawMaskBlended, &gBlendTable);
    SetDefaultGameInfo(info);
    if (firstStart) LoadConfigFile(info);
    BuildTrigTables();
    ApplyKeyBindings();
    int32_t first = SCREEN_MAIN_MENU;
    if (firstStart)
        first = SCREEN_LANGUAGE;
    else if (info->nGameMode == CHAMPIONSHIP && !info->bAttractDemo)
        first = SCREEN_HIGH_SCORES;
    else if (info->nGameMode == TIME_TRIAL)
        first = SCREEN_LAP_RECORDS_1;
    return first;
}

ScreenHandler GetScreenHandler(int32_t id) {
    if (id < 0 || id >= kScreenCount) return nullptr;
    return gScreenTable[id].pHandler;
}

void SetNumLockState(int32_t on) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_NUMLOCK] = on ? 0x81 : 0;
    SetKeyboardState(keys);
}

void SaveNumLockState() {
    gNumLockAtStart = GetKeyState(VK_NUMLOCK) & 1;
}

int32_t IsTrackUnlocked(int32_t circuit, const GameInfo* info) {
    bool open = info->nTracksUnlocked >= circuit || info->abCheat[kCheatAllCircuits];
    if (info->abCheat[kCheatFewCircuits])
        open = open && (circuit == 1 || circuit == 3 || circuit == 4 || circuit == 7 || circuit == 8);
    return open ? 1 : 0;
}

// With no item highlighted the main menu follows.
int32_t ChooseHighlightedLanguage() {
    gMenuPageReady = 0;
    return SCREEN_MAIN_MENU;
}

// The shell enters the race on this screen's answer.
int32_t StartRaceScreen(GameInfo* info) {
    // A demonstration keeps the user's weather in nSavedWeather: its own random weather is not saved.
    if (!info->bAttractDemo) {
        SaveConfigFile(info);
        info->nSavedWeather = info->nWeather;
    }
    gMenuPageReady = 1;
    LeaveExclusiveMode();
    InitRacePhases();
    SetRaceSceneActive(1);
    return SCREEN_START_RACE;
}

int32_t QuitScreen(GameInfo* info) {
    SaveConfigFile(info);
    SetNumLockState(gNumLockAtStart);
    return SCREEN_QUIT;
}

// The front end keeps no display device list: no slot is found.
int32_t FindDisplayModeSlot(int32_t) {
    return -1;
}

namespace {

const RaceFrontEndHooks kFrontEndHooks = {
    .FindDisplayModeSlot = FindDisplayModeSlot,
};

} // namespace

void RegisterFrontEndServices() {
    SetRaceFrontEndHooks(&kFrontEndHooks);
    RegisterRecordTables();
}

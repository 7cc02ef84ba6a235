/*
 * Runs the pause menu on one shared state, sPause. Opening it quiets and pauses the race and saves
 * its clock, phase and data state. Each update rebuilds the page's items, reads the input and
 * moves the lit item, steps a value or runs an action; drawing rebuilds the same items to lay them
 * out. Leaving clears the paused flag, and ResumeRace then puts back what the opening saved, so it
 * must follow an opening. Quitting only raises a flag for the race frame.
 */
#include "game/presentation/dialogs/pausemenu.h"

#include <cstdio>

#include "game/engine/display/display.h"
#include "game/engine/display/fonts.h"

#include "game/engine/core/gameinfo.h"
#include "game/engine/input/controls.h"
#include "game/engine/input/forcefeedback.h"
#include "game/engine/sound/sound.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/hud/racetext.h"
#include "game/presentation/sound/enginesounds.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/car/ghost.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/field/dialoghooks.h"
#include "game/race/field/playercontrols.h"
#include "game/race/session/phases.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceload.h"
#include "game/race/state/drivers.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/race/state/racestate.h"

namespace {

constexpr int32_t kKeyReturn = 13;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyUp = 38;
constexpr int32_t kKeyRight = 39;
constexpr int32_t kKeyDown = 40;

constexpr int32_t kVolumeStep = 10;
constexpr int32_t kVolumeMax = 100;
constexpr int32_t kValueMax = 2; // the value page's 0..2

// Clicks of PlayDialogClick.
constexpr int32_t kClickMove = 0;
constexpr int32_t kClickSelect = 1;
constexpr int32_t kClickChange = 2;

// Layout, 16.16 fractions of the screen.
constexpr int32_t kFixedOne = 65536;
constexpr int32_t kCentred = -1;
constexpr int32_t kTitleY = 19660;         // one player, or two side by side
constexpr int32_t kTitleYStacked = 7864;   // three or four, or two one above the other
constexpr int32_t kTitleYRaceAgain = 4587; // race again with several local players
constexpr int32_t kItemLift = 3277;        // the first item from the title's bottom: -0.05
constexpr int32_t kNarrowGap = 2621;       // ... + 0.04 on a 320-pixel screen
constexpr int32_t kWideGap = 655;          // ... + 0.01 on wider ones
constexpr int32_t kItemStep = 3932;        // 0.06
constexpr int32_t kPanelAboveItems = 655;  // 0.01 below the title
constexpr int32_t kPanelBelowItems = 5243; // 0.08 below the last item
constexpr int32_t kPanelMaxWidth = 58982;  // 0.9
constexpr int32_t kTableBelowItems = 8520; // 0.13
constexpr int32_t kTablePanel = 18350;     // 0.28
constexpr int32_t kTablePanelStacked = 13107;
constexpr int32_t kTablePanelRaceAgain = 3277;
constexpr int32_t kTableRowStep = 3277;               // 0.05
constexpr int32_t kTableBelowRows = 2621;             // 0.04
constexpr int32_t kTableLeft = 3932;                  // 0.06
constexpr int32_t kTableWidth = 57672;                // to 0.94
constexpr int32_t kColumnX[3] = {6554, 26214, 36045}; // 0.1, 0.4, 0.55

// There is one slot, so a second request before ApplyPauseRequest replaces the first.
struct PauseRequest {
    int32_t bQueued;
    int32_t nPage;
    int32_t nController;
    int32_t bAllowEscape;
};

// OpenPauseMenu writes the two saved states and the clock, and ResumeRace reads them.
// SetPauseRestore may replace the states in between, which is how ending a qualifying session
// leads to another phase.
struct PauseMenuState {
    int32_t nPage;
    int32_t nItem; // 1-based
    int32_t nValue;
    int32_t bAllowEscape;
    int32_t nController;
    PauseRequest Request;
    int16_t nSavedDataState;
    int16_t nSavedRequested;
    uint32_t dwClockAtOpening;
    int32_t bQuit; // a quit was confirmed; the race frame leaves and clears it
};

PauseMenuState sPause;

bool IsLinkRace() {
    return gpGameInfo->nGameMode == LINK_UP;
}

void RestoreRaceSounds() {
    EnableRaceSound();
    ResumeEngineSounds();
    if (gpGameInfo->bGameMusic) SetCdVolume(gpGameInfo->nCdVolume);
}

const char* Line(int32_t n) {
    return GetRaceTextLine(n);
}

void SetItem(PauseItem& item, int32_t action, const char* text) {
    item.nAction = action;
    std::snprintf(item.szText, sizeof item.szText, "%s", text);
}

void SetNumberItem(PauseItem& item, int32_t action, int32_t line, int32_t number) {
    item.nAction = action;
    FormatRaceNumber(item.szText, sizeof item.szText, Line(line), number);
}

// One menu direction or select of this update, from the keys, else the menu's controller.
struct MenuInput {
    int32_t bUp, bDown, bLeft, bRight, bSelect, bEscape;
};

// The keys come first and give at most one flag; once one is found the controller is not asked.
// The controller can set several flags at once, and RunPauseMenu then takes up before down, then
// sideways, then select. Escape comes from the keyboard only.
MenuInput ReadMenuInput() {
    MenuInput in{};
    if (TestKey(kKeyDown, KEY_PRESSED))
        in.bDown = 1;
    else if (TestKey(kKeyUp, KEY_PRESSED))
        in.bUp = 1;
    else if (TestKey(kKeyLeft, KEY_PRESSED))
        in.bLeft = 1;
    else if (TestKey(kKeyRight, KEY_PRESSED))
        in.bRight = 1;
    else if (TestKey(kKeyReturn, KEY_PRESSED))
        in.bSelect = 1;
    else if (sPause.bAllowEscape && TestKey(kKeyEscape, KEY_PRESSED))
        in.bEscape = 1;
    if (in.bDown || in.bUp || in.bLeft || in.bRight || in.bSelect || in.bEscape) return in;

    const int32_t p = sPause.nController;
    const ControlEntry* first = gPlayerControls.playerDevice[0];
    const int32_t kind = first ? first->nKind : CONTROL_NONE;
    if (kind == CONTROL_DIGITAL_JOYSTICK || kind == CONTROL_ANALOGUE_JOYSTICK) {
        in.bUp = TestPlayerButtonsPressed(CTRL_UP, p) != 0;
        in.bDown = TestPlayerButtonsPressed(CTRL_DOWN, p) != 0;
        in.bSelect = TestPlayerButtonsPressed(CTRL_EXTRA, 0) != 0;
    } else {
        // Up and down are the first two button masks of the first player's control setup. This
        // branch leaves bSelect at 0, so selecting takes the Return key.
        const ControlConfig& row = gpGameInfo->aControlConfig[0];
        in.bUp = TestPlayerButtonsPressed(static_cast<uint32_t>(row.anButtonMask[0]), p) != 0;
        in.bDown = TestPlayerButtonsPressed(static_cast<uint32_t>(row.anButtonMask[1]), p) != 0;
    }
    in.bLeft = TestPlayerButtonsPressed(CTRL_LEFT, p) != 0;
    in.bRight = TestPlayerButtonsPressed(CTRL_RIGHT, p) != 0;
    return in;
}

// Clicks only when something changed: a volume already at its end answers 0 and stays silent. Race
// music toggles on either side. The value page's number stops at 0 and 2 and returns before the
// click.
void SideStep(int32_t action, int32_t right) {
    int32_t changed = 0;
    switch (action) {
    case PAUSE_EFFECTS_VOLUME:
        changed = right ? RaiseEffectsVolume() : LowerEffectsVolume();
        break;
    case PAUSE_MUSIC_VOLUME:
        changed = right ? RaiseMusicVolume() : LowerMusicVolume();
        break;
    case PAUSE_RACE_MUSIC:
        changed = ToggleRaceMusic();
        break;
    case PAUSE_VALUE:
        if (right && sPause.nValue < kValueMax) sPause.nValue++;
        if (!right && sPause.nValue > 0) sPause.nValue--;
        return;
    default:
        return;
    }
    if (changed) PlayDialogClick(kClickChange);
}

// Replaces the saved states before RunPauseMenu goes on to ResumeRace, which then sets WATCH and
// END_QUALIFY instead of the states from the opening. The player count is held to kLocalPlayers
// before it indexes gRace.playerCar.
void EndQualifying() {
    StopCdTrack();
    StopLoopSound();
    SetRacePaused(0);
    SetPauseRestore(WATCH, END_QUALIFY);
    int32_t players = gpGameInfo->nLocalPlayers;
    if (players > kLocalPlayers) players = kLocalPlayers;
    for (int32_t p = 0; p < players; ++p) {
        GiveNoQualifyingTime(gRace.playerCar[p]);
    }
    RestoreRaceSounds();
}

// A change of page also lights a new item, because each page has its own list. Actions that go
// back to the race clear the paused flag, which RunPauseMenu checks afterwards; those that quit
// set bQuit and leave the race paused.
void Select(int32_t action) {
    PlayDialogClick(kClickSelect);
    switch (action) {
    case PAUSE_CONTINUE:
        SetRacePaused(0);
        RestoreRaceSounds();
        break;
    case PAUSE_OPTIONS:
        sPause.nPage = 1;
        sPause.nItem = 1;
        break;
    case PAUSE_BACK:
        sPause.nPage = kPausePageMain;
        sPause.nItem = 1;
        break;
    case PAUSE_QUIT_BACK:
        sPause.nPage = kPausePageMain;
        sPause.nItem = 1;
        // The quit question cleared this. Left at 0, Escape would stay off and RunPauseMenu would
        // not call ResumeRace after Continue.
        sPause.bAllowEscape = 1;
        break;
    case PAUSE_QUIT:
        // A link race quits at once, a single race is first offered another go, and the other
        // modes must confirm.
        if (IsLinkRace()) {
            StopCdTrack();
            sPause.bQuit = 1;
        } else if (gpGameInfo->nGameMode == SINGLE_RACE) {
            sPause.nPage = kPausePageRaceAgain;
            sPause.nItem = 1;
        } else {
            // The safe answer lit, and no Escape past the question.
            sPause.nPage = kPausePageQuitQuestion;
            sPause.nItem = 2;
            sPause.bAllowEscape = 0;
        }
        break;
    case PAUSE_END_QUALIFY:
        EndQualifying();
        break;
    case PAUSE_QUIT_CONFIRM:
        ConfirmPauseQuit();
        break;
    case PAUSE_RESTART:
        StopCdTrack();
        // ResumeRace sends this too, but RunPauseMenu skips that call when Escape is not allowed,
        // so the restart sends its own.
        if (IsLinkRace()) LinkMessages().SendPause(0);
        SetRestartRequested(1);
        SetRacePaused(0);
        break;
    default:
        break;
    }
}

// 8345 hundredths are 83 whole seconds and print as 1:23.45. Minutes are not carried into hours.
void FormatTotal(char* out, size_t size, const char* sign, int32_t hundredths) {
    if (hundredths < 0) hundredths = 0;
    const int32_t seconds = hundredths / 100;
    std::snprintf(out, size, "%s%d:%02d.%02d", sign, seconds / 60, seconds % 60, hundredths % 100);
}

// The rows start under the lowest bottom edge of the three headings, and each is placed by its
// nRow, not by its order in the array. Four rows end the panel 4 * 3277 + 2621 = 15729 below the
// first row's top.
void DrawRaceAgainTable(int32_t headingY, int32_t panelLine) {
    RaceAgainRow rows[kRaceAgainRows];
    const int32_t n = BuildRaceAgainTable(rows);
    int32_t firstRow = headingY;
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t below =
            DrawOverlayText(kColumnX[c], headingY, Line(126 + c), gRaceFontSecond, nullptr, 1);
        if (below > firstRow) firstRow = below;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t y = firstRow + rows[i].nRow * kTableRowStep;
        DrawOverlayText(kColumnX[0], y, rows[i].szName, gRaceFontSecond, nullptr, 1);
        DrawOverlayText(kColumnX[1], y, rows[i].szWins, gRaceFontSecond, nullptr, 1);
        DrawOverlayText(kColumnX[2], y, rows[i].szTotal, gRaceFontSecond, nullptr, 1);
    }
    const int32_t bottom = firstRow + kTableRowStep * n + kTableBelowRows;
    const int32_t position[2] = {kTableLeft, panelLine};
    const int32_t size[2] = {kTableWidth, bottom - panelLine};
    FillScreenRect(position, size, GetPanelColour());
}

} // namespace

// Fills one entry per active player, in player order, and returns how many; the standing goes into
// nRow. The lowest total leads and is shown in full, the others as a gap: totals of 5000, 4000 and
// 5000 give +0:10.00, 0:40.00 and +0:10.00. Negative totals count as 0.
int32_t BuildRaceAgainTable(RaceAgainRow rows[kRaceAgainRows]) {
    const bool link = IsLinkRace();
    int32_t players = link ? LinkRoster().GetPlayerCount() : gpGameInfo->nLocalPlayers;
    if (players > kRaceAgainRows) players = kRaceAgainRows;
    if (!link && players > kPlayerRows) players = kPlayerRows;
    int32_t player[kRaceAgainRows];
    int32_t n = 0;
    for (int32_t p = 0; p < players; ++p)
        if (IsPlayerActive(p)) player[n++] = p;

    auto total = [](int32_t p) { return gPlayerRaceTime[p] < 0 ? 0 : gPlayerRaceTime[p]; };
    int32_t leader = 0;
    for (int32_t i = 0; i < n; ++i)
        if (i == 0 || total(player[i]) < leader) leader = total(player[i]);

    int32_t held[kRaceAgainRows] = {};
    for (int32_t i = 0; i < n; ++i) {
        const int32_t p = player[i];
        RaceAgainRow& r = rows[i];
        const char* name = link ? LinkRoster().GetPlayerName(p) : gpGameInfo->aszPlayerName[p];
        if (!name) name = "";
        // For a local name the limit is the size of its field, so a name that fills it without a
        // terminator is not read past the end.
        const size_t max = link ? sizeof r.szName - 1 : sizeof gpGameInfo->aszPlayerName[0];
        std::snprintf(r.szName, sizeof r.szName, "%.*s", static_cast<int>(max), name);
        std::snprintf(r.szWins, sizeof r.szWins, "%d", gPlayerRaceWins[p]);
        if (total(p) == leader || total(p) == 0)
            FormatTotal(r.szTotal, sizeof r.szTotal, "", total(p));
        else
            FormatTotal(r.szTotal, sizeof r.szTotal, "+", total(p) - leader);
        // The place is the number of players with a lower total, moved down past rows a tie
        // already holds. With 5000, 4000 and 5000 the first player takes row 1, the second row 0,
        // and the third finds row 1 held and takes row 2.
        int32_t row = 0;
        for (int32_t j = 0; j < n; ++j)
            if (total(player[j]) < total(p)) row++;
        while (row < kRaceAgainRows - 1 && held[row]) row++;
        held[row] = 1;
        r.nRow = row;
    }
    return n;
}

// Also drops a queued request and a quit not yet read. nItem is set separately because items count
// from 1.
void ResetPauseMenu() {
    sPause = PauseMenuState{};
    sPause.nItem = 1;
    SetRacePaused(0);
    SetPauseLockout(0);
}

void RequestPause(int32_t page, int32_t controller, int32_t allowEscape) {
    sPause.Request = PauseRequest{1, page, controller, allowEscape};
}

void ApplyPauseRequest() {
    if (!sPause.Request.bQueued) return;
    // The flag is cleared before the menu opens, so one request opens it once.
    PauseRequest request = sPause.Request;
    sPause.Request.bQueued = 0;
    OpenPauseMenu(request.nPage, request.nController, request.bAllowEscape);
}

// Call it while the race runs: each call saves the clock and both states over the former ones, and
// ResumeRace can only return to the last saved.
void OpenPauseMenu(int32_t page, int32_t controller, int32_t allowEscape) {
    // The trace marks the menu open: a script that leaves the race through it waits for this.
    char line[32];
    std::snprintf(line, sizeof line, "pause page %d\n", int(page));
    OutputDebugStringA(line);
    ForceTvCameraChoice();
    StopSpeechStreams();
    StopRaceSounds();
    SilenceEngineSounds(0);
    if (IsLinkRace()) LinkMessages().SendPause(1);
    if (gpGameInfo->nGameMode == TIME_TRIAL) PauseGhostTimer();
    EnableForceFeedback(0);
    sPause.nItem = 1;
    sPause.bAllowEscape = allowEscape;
    sPause.nPage = page;
    sPause.nController = controller;
    sPause.dwClockAtOpening = gRace.raceClock;
    sPause.nSavedRequested = gRace.requestedState;
    sPause.nSavedDataState = gRace.raceData.nState;
    SetRacePaused(1);
}

// The loop sound is updated on every page, but the focus-lost page goes no further and takes no
// input. Only one input branch runs per update, in the order written.
void RunPauseMenu() {
    UpdateLoopSound();
    if (sPause.nPage == kPausePageFocusLost) return;
    if (IsLinkRace()) LinkMessages().PollNetRace();

    const char* title = nullptr;
    PauseItem items[kPauseMaxItems];
    const int32_t count = GetPauseItems(sPause.nPage, &title, items);
    if (count <= 0) return;
    // Keeps the index below inside the list when the page has fewer items than the stored number.
    if (sPause.nItem < 1 || sPause.nItem > count) sPause.nItem = 1;
    const int32_t action = items[sPause.nItem - 1].nAction;

    const MenuInput in = ReadMenuInput();
    if (in.bUp) {
        PlayDialogClick(kClickMove);
        // Both directions wrap: on a page of four, up from item 1 lights item 4 and down from 4
        // lights 1.
        sPause.nItem = sPause.nItem == 1 ? count : sPause.nItem - 1;
    } else if (in.bDown) {
        PlayDialogClick(kClickMove);
        sPause.nItem = sPause.nItem == count ? 1 : sPause.nItem + 1;
    } else if (in.bLeft || in.bRight) {
        SideStep(action, in.bRight);
    } else if (in.bSelect) {
        Select(action);
    } else if (in.bEscape) {
        SetRacePaused(0);
        RestoreRaceSounds();
    }
    // The branches above only clear the paused flag and bring back sounds; timers, ghost, force
    // feedback and phase are put back here. bAllowEscape is read after the action, so a change
    // made by it counts at once.
    if (sPause.bAllowEscape && !GetRacePaused()) ResumeRace();
}

// In link-up play the race's link shifts the timers once nobody is paused any more.
void ResumeRace() {
    // Outside link play the timers move on by the length of the pause: opened at clock 12000 and
    // resumed at 15000, they shift by 3000.
    if (IsLinkRace())
        LinkMessages().SendPause(0);
    else
        ShiftRaceTimers(gRace.raceClock - sPause.dwClockAtOpening);
    if (gpGameInfo->nGameMode == TIME_TRIAL) ResumeGhostTimer();
    EnableForceFeedback(1);
    SetRacePaused(0);
    SetRaceDataState(sPause.nSavedDataState);
    SetRacePhaseAtOnce(sPause.nSavedRequested);
    SetPauseLockout(kPauseHoldOff);
    RestoreRaceSounds();
}

// Works downwards from the title, placing the items by the bottom edge its drawing answers, then
// sizes the panel to the widest text. Without a display or a positive width nothing is drawn,
// which also keeps the width division below from dividing by zero.
void DrawPauseMenu() {
    if (sPause.nPage == kPausePageFocusLost || !gpDisplayState) return;
    const char* title = nullptr;
    PauseItem items[kPauseMaxItems];
    const int32_t count = GetPauseItems(sPause.nPage, &title, items);
    if (count <= 0) return;
    const GameInfo& info = *gpGameInfo;
    const int32_t screenWidth = gpDisplayState->nWidth;
    if (screenWidth <= 0) return;

    const int32_t players = info.nLocalPlayers;
    const bool stacked = players >= 3 || (players == 2 && info.nSplitLayout == 1);
    const bool raceAgain = sPause.nPage == kPausePageRaceAgain;
    int32_t y = stacked ? kTitleYStacked : kTitleY;
    int32_t panelLine = stacked ? kTablePanelStacked : kTablePanel;
    if (raceAgain && players > 1) {
        y = kTitleYRaceAgain;
        panelLine = kTablePanelRaceAgain;
    }
    if (raceAgain && IsLinkRace()) y /= 2;

    int32_t widest = MeasureOverlayText(title, gRaceFontMain);
    const int32_t titleBottom = DrawOverlayText(kCentred, y, title, gRaceFontMain, nullptr, 1);
    // On a wide screen the offsets add up to 1310 below the title's bottom (-3277 + 655 + 3932),
    // on a 320-pixel one to 3276.
    const int32_t firstItem =
        titleBottom - kItemLift + (screenWidth == 320 ? kNarrowGap : kWideGap) + kItemStep;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t lit = i + 1 == sPause.nItem;
        DrawOverlayText(kCentred, firstItem + i * kItemStep, items[i].szText, gRaceFontSecond, nullptr, lit);
        const int32_t width = MeasureOverlayText(items[i].szText, gRaceFontSecond);
        if (width > widest) widest = width;
    }
    const int32_t lastItem = firstItem + (count - 1) * kItemStep;
    // Text is measured in pixels, the panel in 16.16 fractions. On a 640-pixel screen a widest
    // text of 200 gives (200 + 40) * 65536 / 640 = 24576, and a left edge of 20480 centres it.
    // Text that fills the screen counts as nine tenths of it, and the panel still stops at
    // kPanelMaxWidth.
    if (widest >= screenWidth) widest = screenWidth * 9 / 10;
    int32_t panelWidth = static_cast<int32_t>((int64_t{widest} + screenWidth / 16) * kFixedOne / screenWidth);
    if (panelWidth > kPanelMaxWidth) panelWidth = kPanelMaxWidth;
    const int32_t panelTop = titleBottom + kPanelAboveItems;
    const int32_t position[2] = {(kFixedOne - panelWidth) / 2, panelTop};
    const int32_t size[2] = {panelWidth, lastItem + kPanelBelowItems - panelTop};
    FillScreenRect(position, size, GetPanelColour());

    if (raceAgain && (players > 1 || IsLinkRace()))
        DrawRaceAgainTable(lastItem + kTableBelowItems, panelLine);
}

// Takes effect only between OpenPauseMenu, which overwrites both values, and ResumeRace, which
// applies them.
void SetPauseRestore(int16_t dataState, int16_t phase) {
    sPause.nSavedDataState = dataState;
    sPause.nSavedRequested = phase;
}

// RunPauseMenu and DrawPauseMenu both take their items from here, so the lit number means the same
// item in each. A page without a case gives no items and an empty title, and both callers stop
// there. The title pointer may be null.
int32_t GetPauseItems(int32_t page, const char** title, PauseItem items[kPauseMaxItems]) {
    const GameInfo& info = *gpGameInfo;
    const int32_t mode = info.nGameMode;
    const char* heading = "";
    int32_t n = 0;
    switch (page) {
    case kPausePageMain: {
        heading = Line(24);
        SetItem(items[n++], PAUSE_CONTINUE, Line(25));
        SetItem(items[n++], PAUSE_OPTIONS, Line(26));
        const int16_t round = info.ChampInfo.nRound;
        // This item sits before the quit item and moves it from third to fourth, so actions must
        // be told apart by nAction, not by position.
        if ((round == QUAL_1 || round == QUAL_2) && mode != TIME_TRIAL &&
            info.ChampInfo.nState != CHAMP_FINALE)
            SetItem(items[n++], PAUSE_END_QUALIFY, Line(27));
        const int32_t quitLine = mode == CHAMPIONSHIP ? 29 : mode == TIME_TRIAL ? 28 : 30;
        SetItem(items[n++], PAUSE_QUIT, Line(quitLine));
        break;
    }
    case kPausePageOptions:
        heading = Line(26);
        if (info.bEffectsOn)
            SetNumberItem(items[n++], PAUSE_EFFECTS_VOLUME, 31, info.nEffectsVolume);
        else
            SetItem(items[n++], PAUSE_EFFECTS_VOLUME, Line(32));
        SetNumberItem(items[n++], PAUSE_MUSIC_VOLUME, 33, info.nCdVolume);
        SetItem(items[n++], PAUSE_RACE_MUSIC, Line(info.bGameMusic ? 82 : 34));
        SetItem(items[n++], PAUSE_BACK, Line(35));
        break;
    case kPausePageQuitQuestion:
        heading = Line(mode == TIME_TRIAL ? 123 : 125);
        SetItem(items[n++], PAUSE_QUIT_CONFIRM, Line(36));
        SetItem(items[n++], PAUSE_QUIT_BACK, Line(37));
        break;
    case kPausePageRaceAgain:
        heading = Line(38);
        SetItem(items[n++], PAUSE_RESTART, Line(36));
        SetItem(items[n++], PAUSE_QUIT_CONFIRM, Line(37));
        break;
    case kPausePageValue: {
        heading = Line(84);
        const int32_t value = sPause.nValue < 0 ? 0 : sPause.nValue > kValueMax ? kValueMax : sPause.nValue;
        SetItem(items[n++], PAUSE_VALUE, Line(85 + value));
        SetItem(items[n++], PAUSE_BACK, Line(35));
        break;
    }
    default:
        break;
    }
    if (title) *title = heading;
    return n;
}

namespace {

// One step up to the top and the sound switched on: 1 when either changed.
int32_t RaiseVolume(int32_t& volume, int32_t& on) {
    // From 95 the level stops at 100. At 100 with the sound off only the switch changes, and the
    // answer is still 1, so the caller sets the level again.
    int32_t changed = 0;
    if (volume < kVolumeMax) {
        volume = volume + kVolumeStep < kVolumeMax ? volume + kVolumeStep : kVolumeMax;
        changed = 1;
    }
    if (!on) {
        on = 1;
        changed = 1;
    }
    return changed;
}

} // namespace

// From 25 the level goes to 15, 5 and 0, and reaching 0 also switches the effects off;
// RaiseEffectsVolume switches them on again. At 0 and already off the answer is 0.
int32_t LowerEffectsVolume() {
    GameInfo& info = *gpGameInfo;
    int32_t changed = 0;
    if (info.nEffectsVolume > 0) {
        info.nEffectsVolume = info.nEffectsVolume > kVolumeStep ? info.nEffectsVolume - kVolumeStep : 0;
        changed = 1;
    }
    if (info.nEffectsVolume == 0 && info.bEffectsOn) {
        info.bEffectsOn = 0;
        changed = 1;
    }
    if (changed) SetEffectsVolume(info.nEffectsVolume);
    return changed;
}

int32_t RaiseEffectsVolume() {
    GameInfo& info = *gpGameInfo;
    const int32_t changed = RaiseVolume(info.nEffectsVolume, info.bEffectsOn);
    if (changed) SetEffectsVolume(info.nEffectsVolume);
    return changed;
}

// Down to 0 leaves the music switched on: only its level goes.
int32_t LowerMusicVolume() {
    GameInfo& info = *gpGameInfo;
    if (info.nCdVolume <= 0) return 0;
    info.nCdVolume = info.nCdVolume > kVolumeStep ? info.nCdVolume - kVolumeStep : 0;
    // With race music off only the stored level moves; RestoreRaceSounds applies it later if the
    // music is on by then.
    if (info.bGameMusic) SetCdVolume(info.nCdVolume);
    return 1;
}

int32_t RaiseMusicVolume() {
    GameInfo& info = *gpGameInfo;
    // The switch turned on here is bCdMusicOn, not bGameMusic, so raising the level does not start
    // race music that was toggled off.
    const int32_t changed = RaiseVolume(info.nCdVolume, info.bCdMusicOn);
    if (changed && info.bGameMusic) SetCdVolume(info.nCdVolume);
    return changed;
}

// A toggle always changes something, so the answer is 1 and SideStep clicks each time.
int32_t ToggleRaceMusic() {
    GameInfo& info = *gpGameInfo;
    info.bGameMusic = info.bGameMusic ? 0 : 1;
    if (info.bGameMusic)
        StartRaceMusic();
    else
        StopCdTrack();
    return 1;
}

int32_t GetPausePage() {
    return sPause.nPage;
}
int32_t GetPauseItem() {
    return sPause.nItem;
}
int32_t GetPauseAllowEscape() {
    return sPause.bAllowEscape;
}
int32_t GetPauseQuit() {
    return sPause.bQuit;
}
void ClearPauseQuit() {
    sPause.bQuit = 0;
}
// The race stays paused and only the flag tells the race frame to leave. A time trial's ghost lap
// is saved before the flag is raised.
void ConfirmPauseQuit() {
    StopCdTrack();
    if (gpGameInfo->nGameMode == TIME_TRIAL) SaveGhostLap();
    sPause.bQuit = 1;
}

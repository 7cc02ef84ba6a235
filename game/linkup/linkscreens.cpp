/*
 * Drives the menu screens from choosing a link-up device to joining a session. Its handlers return
 * the number of the screen to run next, or their own to be run again. The menu handlers work in
 * two phases split by gMenuPageReady: first they prepare their page and roll it in, then they pass
 * input to RunMenuPage. The row picked on one page is an index for the next step: the device row
 * goes to OpenProvider, the session row to JoinSession. ResetLobbyState clears the step flags and
 * rebuilds the device page, while the pages themselves outlive a reset.
 */
#include "game/linkup/linkscreens.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/display/vgapalette.h"
#include "game/frontend/blend.h"
#include "game/frontend/feimages.h"
#include "game/frontend/frontend.h"
#include "game/frontend/menu.h"
#include "game/frontend/pageroll.h"
#include "game/frontend/screens.h"
#include "game/frontend/startup.h"
#include "game/linkup/linklayer.h"
#include "game/linkup/lobby.h"
#include "game/linkup/roster.h"

namespace {

// The value of nRollState while no roll is under way: ShowSearchingPage starts from it and puts it
// back when the roll is done.
constexpr int32_t kRollStanding = 5;
constexpr int32_t kDeviceIcon = 50;
constexpr int32_t kHostIcon = 50;
constexpr int32_t kJoinIcon = 49;
constexpr int32_t kSessionIcon = 52;
// Used for red, green and blue alike, which makes the entry a neutral grey.
constexpr int32_t kSearchGrey = 230;

// Whether a provider is open and its device list built: a lost session clears them alone.
struct LinkProviderFlags {
    // Set once OpenProvider has succeeded. While it is set, RunHostJoin neither opens the provider
    // again nor forgets to close it on the way back to the devices.
    int32_t bProviderChosen = 0;
    // Keeps RunLinkDevices from enumerating the providers again on each frame of the page's
    // roll-in.
    int32_t bDeviceListBuilt = 0;
};
// The screens' steps since the lobby's last reset.
struct LinkScreenFlags {
    // Limits the entry work of RunHostJoin to one pass, since the handler runs again until its
    // page stands.
    int32_t bHostJoinEntered = 0;
    // Holds only from a successful search until the session page stands, so the next visit
    // searches again.
    int32_t bSessionListBuilt = 0;
    int32_t bSearchingShown = 0;
    int32_t bSessionOpened = 0;
    int32_t bDevicesListed = 0; // the last device fill found a provider
    int32_t nRollState = kRollStanding;
};
// What the lobby's reset starts afresh: the provider's and the screens' flags.
struct LobbyFlags {
    LinkProviderFlags provider{};
    LinkScreenFlags flags{};
};
// The lobby's flags beside the pages.
struct LinkScreensModule {
    // ResetLobbyState assigns this member as a whole. Anything that must survive a reset belongs
    // in screens instead.
    LobbyFlags lobby{};
    LinkScreens screens{};
};
LinkScreensModule s;

int32_t NoPrevious() {
    return SCREEN_NONE;
}
void NoScreen(int32_t) {}
void NoAttract(int32_t) {}
// Stands in while no shell is registered, so the handlers can call through sShellHooks without
// testing it for null.
const LinkScreenShellHooks kNoShell = {NoPrevious, NoScreen, NoAttract};
const LinkScreenShellHooks* sShellHooks = &kNoShell;

// Off-screen pages are drawn from 0, 0 and the back buffer from 33, 15. A title at y 9 thus lands
// on row 9 of a page and on row 24 of the screen. Call it whenever the menu surface changes
// between the two.
void SetOrigin(int32_t toZero) {
    SetMenuOrigin(toZero);
    s.screens.originX = toZero ? 0 : 33;
    s.screens.originY = toZero ? 0 : 15;
}

// The item is cleared first, so no field of an earlier row stays behind. A label too long for the
// item is cut, and the help text is held by pointer.
void SetItem(MenuItem& item, const char* label, int32_t target, int32_t icon, TextRow help) {
    item = MenuItem{};
    std::snprintf(item.szLabel, sizeof item.szLabel, "%s", label);
    item.bEnabled = 1;
    item.nTarget = target;
    item.nIcon = icon;
    item.bVisible = 1;
    item.pszHelp = GetLocalisedText(help);
}

void SetTitle(MenuPage& page, const char* title) {
    std::snprintf(page.szTitle, sizeof page.szTitle, "%s", title);
}

} // namespace
constinit const LinkScreens& gLinkScreens = s.screens;

// The table is kept by pointer and not copied, so it must live as long as the screens run. Null
// brings back the empty hooks.
void SetLinkScreenShellHooks(const LinkScreenShellHooks* hooks) {
    sShellHooks = hooks ? hooks : &kNoShell;
}

const LinkScreenShellHooks& LinkShell() {
    return *sShellHooks;
}

// With firstWord, "Modem link" gives "MODEM"; without it, "MODEM LINK". A null name gives an empty
// label, and a room of 0 leaves out untouched.
void MakeLinkLabel(const char* name, int32_t firstWord, char* out, int32_t room) {
    int32_t n = 0;
    // n counts the characters written, not those read, so skipped ones use up no room. The test n
    // + 1 < room keeps the last byte for the terminator.
    for (int32_t i = 0; name && name[i] && n < kLinkItemLabel && n + 1 < room; i++) {
        const char c = name[i];
        if (firstWord && c == ' ') break;
        // Bytes above 0x7F are skipped whether char is signed or not: they are then either
        // negative or greater than 0x7E.
        if (c < 0x20 || c > 0x7E) continue;
        out[n++] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    if (room > 0) out[n] = 0;
}

void SetLinkSessionOpened(int32_t on) {
    s.lobby.flags.bSessionOpened = on ? 1 : 0;
}

int32_t IsLinkSessionOpened() {
    return s.lobby.flags.bSessionOpened;
}

// The polling flag and the layer's own state are asked beside the flags here, so a session still
// counts as in use after the screen flags were reset. AbandonLinkSession relies on this to decide
// whether to tear down.
int32_t IsLinkLayerInUse() {
    return s.lobby.provider.bProviderChosen || s.lobby.flags.bSessionOpened || IsLinkSessionOpen() ||
           IsLobbyPolling();
}

void ClearProviderFlags() {
    s.lobby.provider = {};
}

// With wait set the call blocks until there is input, and the text moves up from row 240 to 120 to
// make room for the prompt. Without a display it returns at once and waits for nothing.
void ShowLinkMessage(const char* text, int32_t wait, GameInfo*) {
    DisplayState* display = gpDisplayState;
    if (!display) return;
    SurfaceRecord* back = &display->Back;
    ClearSurface(back);
    if (Font* font = gFrontEndFonts.pLabel) {
        DrawBlitText(CentreBlitText(text, font, 0, 640), int16_t(wait ? 120 : 240), text, font, back,
                     kBlinkColourA);
        if (wait) {
            const char* press = GetLocalisedText(TEXT_PRESS_A_BUTTON);
            DrawBlitText(CentreBlitText(press, font, 0, 640), 240, press, font, back, kBlinkColourA);
        }
    }
    ShowBackBuffer(display);
    if (wait) {
        // Keys are released before the wait, so that the press that led here is not taken as the
        // answer to the message.
        ReleaseAllKeys();
        WaitForAnyInput();
    }
    // The message has replaced the screen the outgoing page belonged to, so that picture is
    // cleared as well.
    if (SurfaceRecord* outgoing = GetFrontEndImages()->pOutgoingPage) ClearSurface(outgoing);
}

// The flags must be cleared before the device page is filled, because the fill sets
// bDevicesListed. The fill may also stop for a key press when it finds no provider. An open
// provider is not closed here: RunHostJoin does that before it calls.
void ResetLobbyState() {
    ResetLobbyFlags();
    s.lobby = {}; // the device fill below finds whether a provider is listed
    SetLobbyPolling(0);
    FillLinkDevicePage(gpGameInfo);
    ResetLobbyEntries();
}

void ResetLobby(GameInfo*) {
    ResetLobbyState();
}

// Returns 1 with the page ready, or 0 after the message that no device was found. ResetLobbyState
// drops this result, so RunLinkDevices reads bDevicesListed instead.
int32_t FillLinkDevicePage(GameInfo* info) {
    MenuPage& page = s.screens.devicePage;
    SetTitle(page, GetLocalisedText(TEXT_LINKUP_GAME));
    EnumerateProviders();
    const int32_t count = GetProviderCount();
    if (count <= 0) {
        s.lobby.flags.bDevicesListed = 0;
        ShowLinkMessage(GetLocalisedText(TEXT_NO_LINK_DEVICES), 1, info);
        return 0;
    }
    // Row i stands for provider i, as RunHostJoin passes the selected row straight to
    // OpenProvider. Providers past the last row are not listed.
    const int32_t n = count < kMenuItems ? count : kMenuItems;
    for (int32_t i = 0; i < kMenuItems; i++) page.aItems[i] = MenuItem{};
    for (int32_t i = 0; i < n; i++) {
        char label[kLinkItemLabel + 1];
        MakeLinkLabel(GetProviderName(i), 1, label, sizeof label);
        SetItem(page.aItems[i], label, SCREEN_HOST_JOIN, kDeviceIcon, TEXT_CHOOSE_YOUR_LINKUP_DEVICE);
    }
    page.nItems = uint8_t(n);
    // The provider used last is preselected if it still has a row: with 2 devices, a stored 1
    // selects row 1, while a stored 3 falls back to row 0.
    const int32_t wanted = info ? info->nLinkProvider : 0;
    page.nSelected = int8_t(wanted >= 0 && wanted < n ? wanted : 0);
    page.nDefault = 0;
    page.nScreen = SCREEN_LINK_DEVICES;
    page.nBackScreen = SCREEN_RACE_MENU;
    s.lobby.flags.bDevicesListed = 1;
    return 1;
}

// The title set here stands until RunHostJoin opens a provider and puts the device's label in its
// place.
void InitHostJoinPageTexts(GameInfo* info) {
    MenuPage& page = s.screens.hostJoinPage;
    SetTitle(page, GetLocalisedText(TEXT_LINK_OPTIONS));
    SetItem(page.aItems[0], GetLocalisedText(TEXT_HOST_A_NEW_GAME), SCREEN_HOST, kHostIcon,
            TEXT_HOST_A_NEW_GAME_SECOND);
    SetItem(page.aItems[1], GetLocalisedText(TEXT_JOIN_GAME), SCREEN_SESSIONS, kJoinIcon,
            TEXT_JOIN_GAME_IN_PROGRESS);
    for (int32_t i = 2; i < kMenuItems; i++) page.aItems[i] = MenuItem{};
    page.nItems = 2;
    page.nScreen = SCREEN_HOST_JOIN;
    page.nBackScreen = SCREEN_LINK_DEVICES;
    // Row 0 is hosting and row 1 joining, so a machine that was not the host starts on the join
    // row.
    page.nSelected = int8_t(info && info->bLinkHost == 1 ? 0 : 1);
}

// Returns 1 with at least one session listed, or 0 after the message that there is none. Row i is
// session i, the index RunJoinScreen hands to JoinSession.
int32_t FillSessionPage(GameInfo* info) {
    MenuPage& page = s.screens.sessionPage;
    SetTitle(page, GetLocalisedText(TEXT_SELECT_SESSION));
    EnumerateSessions();
    // The search is over here, so the grey cue ends before either the list or the message is
    // shown.
    RestoreLobbyPaletteEntry();
    // Rows are cleared before the count is tested, so an empty search leaves no session of an
    // earlier one on the page.
    for (MenuItem& item : page.aItems) item = MenuItem{};
    const int32_t count = GetSessionCount();
    if (count <= 0) {
        ShowLinkMessage(GetLocalisedText(TEXT_NO_SESSIONS_TO_JOIN), 1, info);
        return 0;
    }
    const int32_t n = count < kMenuItems ? count : kMenuItems;
    for (int32_t i = 0; i < n; i++) {
        char label[kLinkItemLabel + 1];
        MakeLinkLabel(GetSessionName(i), 0, label, sizeof label);
        SetItem(page.aItems[i], label, SCREEN_JOIN, kSessionIcon, TEXT_SELECT_SESSION_TO_JOIN);
    }
    page.nScreen = SCREEN_SESSIONS;
    page.nBackScreen = SCREEN_HOST_JOIN;
    page.nItems = uint8_t(n);
    page.nSelected = 0;
    page.nDefault = 0;
    return 1;
}

// Draws to whatever surface and origin are set at the time. ShowSearchingPage calls it once for
// the incoming page and once for the back buffer.
void DrawSearchingPage() {
    SurfaceRecord* target = GetMenuSurface();
    if (!target) return;
    const MenuItem& device =
        s.screens.devicePage
            .aItems[s.screens.devicePage.nSelected < kMenuItems ? s.screens.devicePage.nSelected : 0];
    if (Font* title = gFrontEndFonts.pTitle)
        DrawBlitTextFitted(int16_t(8 + s.screens.originX), int16_t(566 + s.screens.originX),
                           int16_t(9 + s.screens.originY), device.szLabel, title, title, target, kPlainColour,
                           1 | 2);
    Font* label = gFrontEndFonts.pLabel ? gFrontEndFonts.pLabel : gFrontEndFonts.pNarrow;
    if (label)
        DrawBlitTextFitted(int16_t(8 + s.screens.originX), int16_t(566 + s.screens.originX),
                           int16_t(200 + s.screens.originY), GetLocalisedText(TEXT_TRYING_TO_FIND_SESSIONS),
                           label, gFrontEndFonts.pNarrow, target, kBlinkColourA, 1 | 2);
}

// Spreads the roll over many calls: the first draws the incoming page, the next ones step the
// roll, and the last draws the page on the screen and returns 1. Until then the result is 0 and
// the caller must call again.
int32_t ShowSearchingPage() {
    DisplayState* display = gpDisplayState;
    FrontEndImages* images = GetFrontEndImages();
    if (!display) return 0;
    if (s.lobby.flags.nRollState == kRollStanding) {
        SetBlendEnabled(0);
        SetOrigin(1);
        SetMenuSurface(images->pIncomingPage);
        DrawSearchingPage();
        s.lobby.flags.nRollState = 0;
        return 0;
    }
    if (s.lobby.flags.nRollState == ROLL_OVER) {
        SetBlendEnabled(1);
        // Surface and origin change together, so the standing page is drawn at the offset of the
        // screen and not at that of the page.
        SetMenuSurface(&display->Back);
        SetOrigin(0);
        DrawRollFrame(&display->Back);
        DrawSearchingPage();
        ShowBackBuffer(display);
        if (images->pOutgoingPage) ClearSurface(images->pOutgoingPage);
        if (images->pIncomingPage) ClearSurface(images->pIncomingPage);
        // Back to standing, so that a later search begins with a fresh roll.
        s.lobby.flags.nRollState = kRollStanding;
        return 1;
    }
    s.lobby.flags.nRollState = StepScreenTransition(&display->Back);
    ShowBackBuffer(display);
    return 0;
}

// Undoes the grey that RunSessionList writes to entry 0, taking the colour from the palette held
// by the display state.
void RestoreLobbyPaletteEntry() {
    if (!gpDisplayState) return;
    const PALETTEENTRY& c = gpDisplayState->aPalette[0];
    SetDacEntry(0, c.peRed, c.peGreen, c.peBlue);
}

int32_t RunLinkDevices(GameInfo* info) {
    if (gMenuPageReady) {
        const int32_t r = RunMenuPage(&s.screens.devicePage, info);
        if (r == SCREEN_LINK_DEVICES) return r;
        // The flag is shared by the menu screens. Left set, the next one would skip its
        // preparation and go straight to its input.
        SetMenuPageReady(0);
        // Going forward keeps the page and its selected row, which RunHostJoin still needs. Other
        // exits fall through to the reset.
        if (r == SCREEN_HOST_JOIN) return r;
        s.lobby.provider.bDeviceListBuilt = 0;
        ResetLobbyState();
        return r;
    }
    if (!s.lobby.provider.bDeviceListBuilt) {
        sShellHooks->EnableAttractMode(0);
        info->nLocalPlayers = 1;
        ResetLobby(info);
        // Without a provider there is nothing to choose: the message was shown, back to the race menu.
        if (!s.lobby.flags.bDevicesListed) {
            // The roll runs backwards, since this is a return to the screen before.
            SetTransitionDirection(-1);
            return SCREEN_RACE_MENU;
        }
        info->nGameMode = LINK_UP;
        const int32_t n = s.screens.devicePage.nItems;
        s.screens.devicePage.nSelected =
            int8_t(info->nLinkProvider >= 0 && info->nLinkProvider < n ? info->nLinkProvider : 0);
        // Must come after ResetLobby, which clears this flag with the others. Set earlier, it
        // would be lost and the list built again on the next frame.
        s.lobby.provider.bDeviceListBuilt = 1;
    }
    if (ShowMenuPage(&s.screens.devicePage)) SetMenuPageReady(1);
    return SCREEN_LINK_DEVICES;
}

int32_t RunHostJoin(GameInfo* info) {
    if (gMenuPageReady) {
        const int32_t r = RunMenuPage(&s.screens.hostJoinPage, info);
        if (r == SCREEN_HOST_JOIN) return r;
        // Going back to the devices gives up the provider, so that another can be opened. The
        // layer is closed before the reset enumerates the providers anew.
        if (r == SCREEN_LINK_DEVICES && s.lobby.provider.bProviderChosen) {
            CloseLinkLayer();
            s.lobby.provider.bProviderChosen = 0;
            ResetLobbyState();
        }
        s.lobby.flags.bHostJoinEntered = 0;
        SetMenuPageReady(0);
        return r;
    }
    if (sShellHooks->GetPreviousScreen() == SCREEN_LINK_DEVICES) {
        if (!s.lobby.flags.bHostJoinEntered) {
            sShellHooks->EnableAttractMode(0);
            if (!s.lobby.provider.bProviderChosen) {
                const int32_t row = s.screens.devicePage.nSelected;
                if (!OpenProvider(row)) {
                    ShowLinkMessage(GetLocalisedText(TEXT_LINK_DEVICE_NOT_AVAILABLE), 1, info);
                    // bHostJoinEntered is still 0 here, so choosing a device again makes a new
                    // attempt to open it.
                    return SCREEN_LINK_DEVICES;
                }
                SetTitle(s.screens.hostJoinPage, s.screens.devicePage.aItems[row].szLabel);
                info->nLinkProvider = row;
                s.lobby.provider.bProviderChosen = 1;
            }
            s.lobby.flags.bHostJoinEntered = 1;
        }
    } else if (info->nGameMode == LINK_UP && GetTransitionDirection() == -1 && s.lobby.flags.bSessionOpened) {
        // Coming back from a later screen ends the session but leaves the provider open, so the
        // player can host or join again without choosing the device anew.
        CloseSession();
        s.lobby.flags.bSessionOpened = 0;
        info->bLinkHost = 0;
    }
    if (ShowMenuPage(&s.screens.hostJoinPage)) SetMenuPageReady(1);
    return SCREEN_HOST_JOIN;
}

// Only the role is recorded here. RunJoinScreen is the counterpart that clears it.
int32_t ChooseHost(GameInfo* info) {
    info->bLinkHost = 1;
    return SCREEN_NAME_ENTRY;
}

int32_t RunJoinScreen(GameInfo* info) {
    sShellHooks->EnableAttractMode(0);
    info->bLinkHost = 0;
    if (!JoinSession(s.screens.sessionPage.nSelected)) {
        ShowLinkMessage(GetLocalisedText(TEXT_CANNOT_JOIN_LINK_SESSION), 1, info);
        // RunSessionList cleared its built flag when the page came to stand, so this return leads
        // to a new search and not to the old list.
        return SCREEN_SESSIONS;
    }
    // Tells RunHostJoin that there is a session to close if the player comes back.
    s.lobby.flags.bSessionOpened = 1;
    return SCREEN_NAME_ENTRY;
}

int32_t LinkIdleScreen(GameInfo*) {
    return SCREEN_IDLE_22;
}

int32_t RunSessionList(GameInfo* info) {
    if (gMenuPageReady) {
        const int32_t r = RunMenuPage(&s.screens.sessionPage, info);
        if (r != SCREEN_SESSIONS) SetMenuPageReady(0);
        return r;
    }
    info->bLinkHost = 0;
    if (!s.lobby.flags.bSessionListBuilt) {
        // The busy cue of the search: entry 0 turns grey until the blocking search is over.
        SetDacEntry(0, kSearchGrey, kSearchGrey, kSearchGrey);
        if (!s.lobby.flags.bSearchingShown) {
            // While the page rolls in, the handler answers with its own number and the search
            // waits, so the player sees the notice before the blocking call.
            if (!ShowSearchingPage()) return SCREEN_SESSIONS;
            s.lobby.flags.bSearchingShown = 1;
        }
        if (FillSessionPage(info)) s.lobby.flags.bSessionListBuilt = 1;
    }
    if (!s.lobby.flags.bSessionListBuilt) return SCREEN_HOST_JOIN;
    if (ShowMenuPage(&s.screens.sessionPage)) {
        SetMenuPageReady(1);
        // Cleared as soon as the page stands: from here gMenuPageReady routes the calls to
        // RunMenuPage, and the next visit finds both flags down and searches afresh.
        s.lobby.flags.bSessionListBuilt = 0;
        s.lobby.flags.bSearchingShown = 0;
    }
    return SCREEN_SESSIONS;
}

void RegisterLinkUpScreens() {
    SetLinkUpScreen(SCREEN_LINK_DEVICES, RunLinkDevices);
    SetLinkUpScreen(SCREEN_HOST_JOIN, RunHostJoin);
    SetLinkUpScreen(SCREEN_HOST, ChooseHost);
    SetLinkUpScreen(SCREEN_JOIN, RunJoinScreen);
    SetLinkUpScreen(SCREEN_IDLE_22, LinkIdleScreen);
    SetLinkUpScreen(SCREEN_SESSIONS, RunSessionList);
    SetLinkUpScreen(SCREEN_WAITING_ROOM, RunWaitingRoom);
    // The waiting room's rectangles are empty until this call, so it belongs with the registration
    // of RunWaitingRoom.
    InitLobbyRects();
}

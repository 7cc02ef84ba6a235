/*
 * Runs the screen on which a player types a name, stepped by repeated calls to RunNameEntry, which
 * returns the screen to show next. While the page is not ready, the calls set it up once and
 * advance its roll; after that each call steps the text field until its state says cancelled or
 * confirmed, and the following call acts on that. Both exits draw the outgoing page, set the roll
 * direction and pass through Leave, which re-arms the set-up. The current player, the state and
 * the title page live in sEntry, which outlasts a visit; the name goes into GameInfo. Link play
 * goes through a table of registered hooks.
 */
#include "game/frontend/nameentry.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/vgapalette.h"
#include "game/frontend/blend.h"
#include "game/frontend/feimages.h"
#include "game/frontend/frontend.h"
#include "game/frontend/menu.h"
#include "game/frontend/pageroll.h"
#include "game/frontend/rewards.h"
#include "game/frontend/textfield.h"

namespace {

constexpr int32_t kPlayerLineY = 146;
constexpr int32_t kHelpY = 425;
constexpr int32_t kSessionBusyGrey = 230;
constexpr char kBadName[] = "BAD BOY";

// The defaults return 0, which Confirmed takes as a refusal: a link-up host without registered
// hooks gets the session message and goes back to the host/join page.
int32_t NoHost(const char*, int32_t) {
    return 0;
}
int32_t NoSession() {
    return 0;
}
int32_t NoPlayer(const char*) {
    return 0;
}
void NoDestroy() {}
void NoFlag(int32_t) {}
void NoMessage(const char*) {}
const NameEntryLinkHooks kNoLink = {NoHost, NoSession, NoPlayer, NoDestroy, NoFlag, NoFlag, NoMessage};
// The link layer's services, registered by the program.
struct NameEntryHooks {
    const NameEntryLinkHooks* link = &kNoLink;
};
NameEntryHooks sHooks;

struct NameEntry {
    // Zero-based, the index into aszPlayerName; the prompt prints it plus one, so player 1 reads
    // as 2.
    int32_t player = 0;
    int32_t state = NAME_TYPING;
    // Set on the first call of a visit, so that the set-up runs once and not on every frame of the
    // roll.
    int32_t rolling = 0;
    MenuPage page{}; // the title only: the screen draws its own field
};
NameEntry sEntry;

void DrawPlayerLine(const GameInfo*) {
    char line[64];
    std::snprintf(line, sizeof line, "%s %s %d", GetLocalisedText(TEXT_ENTER_NAME),
                  GetLocalisedText(TEXT_PLAYER_SECOND), sEntry.player + 1);
    Font* font = gFrontEndFonts.pHelp;
    SurfaceRecord* surface = GetMenuSurface();
    if (!font || !surface) return;
    int32_t ox = 0, oy = 0;
    GetMenuOrigin(&ox, &oy);
    const int32_t helpX = CentreBlitText(line, font, 41, 599) - 41 + ox;
    DrawBlitText(int16_t(helpX), int16_t(kHelpY + oy), line, font, surface, kPlainColour);
    // The prompt stands twice: in the help bar, and over the field with a shadow in colour 1 two
    // pixels right and down (black in every scheme, so it reads as a shadow, not a second line).
    const int32_t x = CentreBlitText(line, font, 8, 566) + ox;
    DrawBlitText(int16_t(x + 2), int16_t(kPlayerLineY + oy + 2), line, font, surface, kShadowColour);
    DrawBlitText(int16_t(x), int16_t(kPlayerLineY + oy), line, font, surface, kPlainColour);
}

// Everything of the page but the title, which the menu engine draws with it.
void DrawPageBody(SurfaceRecord* surface, int32_t atZero, const GameInfo* info) {
    SetMenuSurface(surface);
    SetMenuOrigin(atZero);
    DrawPlayerLine(info);
    SetFieldSurface(NameField(), surface);
    // Reloads the field from the stored name, overwriting whatever is being typed; a caller that
    // still needs the typed text must save it first.
    SetFieldText(NameField(), info->aszPlayerName[sEntry.player]);
    DrawFieldText(NameField(), kBlinkColourA);
}

// The page as it leaves, for the roll to carry away.
void DrawOutgoing(const GameInfo* info) {
    FrontEndImages* images = GetFrontEndImages();
    if (!images->pOutgoingPage) return;
    const int32_t blend = GetBlendEnabled();
    SetBlendEnabled(0);
    // DrawPageBody replaces the field's text with the stored name, while Confirmed still reads the
    // typed text through a pointer into the field, so it is kept here and put back after drawing.
    char typed[kFieldTextSize];
    std::memcpy(typed, NameField()->szText, sizeof typed);
    DrawPageBody(images->pOutgoingPage, 1, info);
    DrawMenuTitle(&sEntry.page);
    std::memcpy(NameField()->szText, typed, sizeof typed);
    SetBlendEnabled(blend);
    // The menu and field surfaces still point at the page that rolls away; later drawing belongs
    // on the back buffer again.
    if (gpDisplayState) {
        SetMenuSurface(&gpDisplayState->Back);
        SetFieldSurface(NameField(), &gpDisplayState->Back);
    }
    SetMenuOrigin(0);
}

// Clearing the ready flag and the rolling flag together makes the next RunNameEntry build its page
// afresh, even when the next screen is this one again.
int32_t Leave(int32_t next) {
    SetMenuPageReady(0);
    sEntry.rolling = 0;
    sEntry.state = NAME_TYPING;
    return next;
}

int32_t Cancelled(GameInfo* info) {
    PlayFrontEndSound(FE_SOUND_FORWBACK, nullptr, kFrontEndPan, info);
    DrawOutgoing(info);
    SetTransitionDirection(-1);
    // A later player steps back to the car selection of the player before: from player 1 to player
    // 0. Only player 0 leaves for the screen that precedes name entry in the game mode.
    if (sEntry.player > 0) {
        sEntry.player--;
        return Leave(SCREEN_CAR_SELECT);
    }
    switch (info->nGameMode) {
    case SINGLE_RACE:
        return Leave(info->nLocalPlayers == 1 ? SCREEN_DIFFICULTY : SCREEN_RACE_OPTIONS);
    case CHAMPIONSHIP:
        return Leave(SCREEN_NEW_CHAMPIONSHIP);
    case TIME_TRIAL:
        return Leave(SCREEN_TIME_TRIAL);
    case LINK_UP:
        return Leave(SCREEN_HOST_JOIN);
    }
    return Leave(SCREEN_MAIN_MENU);
}

// The link layer refused: its message, back to the host/join page.
int32_t LinkFailed(GameInfo* info, TextRow text) {
    sHooks.link->ShowLinkMessage(GetLocalisedText(text));
    DrawOutgoing(info);
    SetTransitionDirection(-1);
    return Leave(SCREEN_HOST_JOIN);
}

int32_t Confirmed(GameInfo* info) {
    EnableMenuInput(1);
    sEntry.state = NAME_DONE;
    const char* typed = NameField()->szText;
    char* name = info->aszPlayerName[sEntry.player];
    const size_t room = sizeof info->aszPlayerName[0];
    // An empty entry gets the player's default name; otherwise at most nine characters are stored,
    // so ABCDEFGHIJK becomes ABCDEFGHI. The checks below use the full typed text, not this
    // shortened copy.
    if (!typed[0])
        DefaultPlayerName(name, int32_t(room), sEntry.player);
    else
        std::snprintf(name, room, "%.9s", typed);
    if (IsRudeWord(typed)) {
        std::snprintf(name, room, "%s", kBadName);
        PlayFrontEndSound(FE_SOUND_BAD, nullptr, kFrontEndPan, info);
    }
    const int32_t code = FindRewardCode(typed);
    // A negative index means no code was found, and it must be tested first so that IsCheatAllowed
    // is not asked about it.
    const int32_t matched = code >= 0 && IsCheatAllowed(code, info);
    if (matched) ApplyRewardCode(code, info);

    if (info->nGameMode == LINK_UP) {
        // A reward code is not a player name: it is handled before any session or player is
        // created, and the same player gets the entry page again with an empty name.
        if (matched) {
            ClearFieldText(NameField());
            DrawOutgoing(info);
            SetTransitionDirection(1);
            name[0] = 0;
            return Leave(SCREEN_NAME_ENTRY);
        }
        // Only the host creates a session, and only if none exists yet, so confirming again with a
        // session standing goes straight to creating the player.
        if (info->bLinkHost && !sHooks.link->IsSessionCreated()) {
            // Palette entry 0 turns light grey while HostSession runs, and goes back to black
            // before the result is looked at, so success and failure both restore it.
            SetDacEntry(0, kSessionBusyGrey, kSessionBusyGrey, kSessionBusyGrey);
            const int32_t hosted = sHooks.link->HostSession(typed, kSessionPlayerLimit);
            SetDacEntry(0, 0, 0, 0);
            if (!hosted) {
                // Without a session there is no lobby to poll.
                sHooks.link->SetLobbyPolling(0);
                sHooks.link->SetLinkSessionJoined(0);
                return LinkFailed(info, TEXT_CANNOT_CREATE_LINK_SESSION);
            }
        }
        if (!sHooks.link->CreateLocalPlayer(typed)) {
            sHooks.link->SetLobbyPolling(0);
            sHooks.link->SetLinkSessionJoined(0);
            return LinkFailed(info, TEXT_CANNOT_CREATE_PLAYER);
        }
        // Polling and the joined flag go on only once both the session and the local player exist;
        // each failure above switches them off instead.
        sHooks.link->SetLobbyPolling(1);
        sHooks.link->SetLinkSessionJoined(1);
    }
    DrawOutgoing(info);
    ClearFieldText(NameField());
    SetTransitionDirection(1);
    if (matched) {
        // Emptied after the outgoing page is drawn, so that page still shows the name while the
        // next one starts blank.
        name[0] = 0;
        return Leave(SCREEN_NAME_ENTRY);
    }
    // The condition groups as (link-up and host): the host goes on to the link options, a joining
    // player and every other mode to the car selection.
    return Leave(info->nGameMode == LINK_UP && info->bLinkHost ? SCREEN_LINK_OPTIONS : SCREEN_CAR_SELECT);
}

} // namespace

// The pointer is kept, not the table copied, so the table must outlive its use, and its entries
// are called without a null test. Null brings back the defaults.
void SetNameEntryLinkHooks(const NameEntryLinkHooks* hooks) {
    sHooks.link = hooks ? hooks : &kNoLink;
}

int32_t RunNameEntry(GameInfo* info) {
    DisplayState* display = gpDisplayState;
    if (!gMenuPageReady) {
        if (!sEntry.rolling) {
            sEntry.rolling = 1;
            if (info->nGameMode == CHAMPIONSHIP) info->nChampRace = 1;
            // Backing out of the garage: the player made from this name goes, and the lobby with it.
            if (info->nGameMode == LINK_UP && GetTransitionDirection() < 0) {
                sHooks.link->DestroyLocalPlayer();
                sHooks.link->SetLobbyPolling(0);
                sHooks.link->SetLinkSessionJoined(0);
            }
            std::snprintf(sEntry.page.szTitle, sizeof sEntry.page.szTitle, "%s",
                          GetLocalisedText(TEXT_ENTER_NAME));
            // Equal screens keep the menu engine from acting on Escape; cancelling comes from the
            // text field's state instead.
            sEntry.page.nScreen = sEntry.page.nBackScreen = SCREEN_NAME_ENTRY;
            sEntry.page.nItems = 0;
            DrawPageBody(GetFrontEndImages()->pIncomingPage, 1, info);
        }
        if (ShowMenuPage(&sEntry.page) && display) {
            // The body is drawn again, now on the back buffer at the standing origin. This also
            // reloads the field, so typing is restarted and the cursor drawn only afterwards.
            DrawPageBody(&display->Back, 0, info);
            RestartTyping(NameField());
            DrawCursor(NameField());
            ShowBackBuffer(display);
            sEntry.state = NAME_TYPING;
            sEntry.rolling = 0;
            SetMenuPageReady(1);
        }
        return SCREEN_NAME_ENTRY;
    }
    switch (sEntry.state) {
    case NAME_TYPING:
        // The new state is acted on by the next call; this one still returns the name entry
        // screen.
        sEntry.state = TextFieldStep(NameField(), info, sEntry.player);
        break;
    case NAME_CANCELLED:
        return Cancelled(info);
    case NAME_CONFIRMED:
        return Confirmed(info);
    }
    return SCREEN_NAME_ENTRY;
}

int32_t GetCurrentPlayer() {
    return sEntry.player;
}

// An index outside 0 to kPlayerRows - 1 falls back to player 0, which keeps later indexing of the
// names in range.
void SetCurrentPlayer(int32_t player) {
    sEntry.player = player >= 0 && player < kPlayerRows ? player : 0;
}

// Resets the state, the roll and the page, but the current player survives.
void ResetNameEntry() {
    const int32_t player = sEntry.player;
    sEntry = NameEntry{};
    sEntry.player = player;
}

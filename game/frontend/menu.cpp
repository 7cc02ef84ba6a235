/*
 * Reads menu input, draws menu pages and moves between them with a roll. A screen handler calls
 * RunMenuScreen each frame: while the page is not ready, ShowMenuPage draws it onto a page surface
 * and steps the roll; once it stands, RunMenuPage reads input, draws the rows and returns the next
 * screen's id. Drawing goes to the surface and origin held in sMenu.draw, so code that switches
 * them must put them back. sMenu is rebuilt by ResetMenuEngine, while sKeep holds what outlives
 * that reset.
 */
#include "game/frontend/menu.h"

#include "game/engine/core/gameinfo.h"
#include "game/engine/display/fades.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/input/controls.h"
#include "game/engine/sound/sound.h"
#include "game/frontend/blend.h"
#include "game/frontend/feimages.h"
#include "game/frontend/frontend.h"
#include "game/frontend/pageroll.h"
#include "game/frontend/pixels.h"
#include "platform/win32.h"

const char* const kFrontEndSoundFiles[kFrontEndSoundCount + 1] = {
    "UPDOWN.WAV", "OPTION.WAV", "FORWBACK.WAV", "TYPE.WAV",  "CANNOT.WAV", "CNF_E.WAV",
    "CNF_F.WAV",  "CNF_G.WAV",  "CNF_I.WAV",    "CNF_S.WAV", "BAD.WAV",    "?",
};

namespace {

constexpr int32_t kFirstJoystickRow = 4;
constexpr int32_t kLockFrames = 24;
// Repeat delays count calls of ReadMenuInput, not milliseconds: 15 calls before the first repeat
// and 7 before each later one.
constexpr int32_t kFirstRepeat = 15;
constexpr int32_t kNextRepeat = 7;
// A row of 54 pixels and a gap of 14, the same numbers MenuFirstRowY uses; change them together.
constexpr int32_t kRowSpacing = 68;
constexpr int32_t kBlinkFrames = 7;
constexpr uint32_t kBackButtons = 0x100 | 0x80;
constexpr uint32_t kSelectButtons = 0x10 | 0x20;

// Two things are tracked: which joystick row currently has the menu to itself (lockedRow,
// lockCount, lastRow), and how long the present key has been held (previous, repeatCount,
// repeating). A row of -1 means none.
struct Decoder {
    int32_t lockedRow = -1;
    int32_t lockCount = 0;
    int32_t lastRow = -1;
    int32_t previous = MENU_NONE;
    int32_t repeatCount = 0;
    int32_t repeating = 0;
    int32_t started = 0;
};

struct Drawing {
    // Offset added to menu coordinates: 33, 15 on the back buffer and 0, 0 on a page surface.
    int32_t originX = 33, originY = 15;
    int32_t rowY = 0;
    SurfaceRecord* surface = nullptr;
    int32_t redrawAll = 0;
    int32_t redrawHighlight = 0;
    // Compared by address to tell whether the last drawing was of the same page; null makes the
    // next drawing count as a new page.
    const MenuPage* lastPage = nullptr;
    int32_t lastHighlighted = -1;
    int32_t blinkColour = kBlinkColourA;
    int32_t blinkCount = 0;
    int32_t arrowOffset = 0;
    int32_t arrowStep = 1;
    int32_t marks[kMenuItems] = {};
    int32_t twoLine = 0;
    int32_t inputOn = 1;
    int32_t textsBuilt = 0; // the current screen's entry steps have run
};

// BuildLines is called as the page starts to roll in, and Line is asked for an item's text each
// time that row is drawn. Either may be null.
struct TwoLinePage {
    const MenuPage* pPage = nullptr;
    void (*BuildLines)() = nullptr;
    const char* (*Line)(int32_t item) = nullptr;
};
// The roll's last answer; kRollStanding while no roll is under way.
constexpr int32_t kRollStanding = 5;
constexpr int32_t kFadeStep16 = 4;

// What one front end's pages use, reset by every front-end start; the fonts live in its heap.
struct MenuEngine {
    Decoder decoder;
    Drawing draw;
    int32_t rollState = kRollStanding;
    FrontEndFonts fonts{};
};
MenuEngine sMenu;

// What the menu engine keeps from one front end to the next, as the process starts.
struct MenuKeep {
    // Starts at 1, so the first page shown by the process fades in from black.
    int32_t fadeArmed = 1;
    PALETTEENTRY palette[256] = {};
    const MenuPage* noSavedGamesPage = nullptr;
    const MenuPage* backwardPage = nullptr;
    TwoLinePage twoLinePage;
};
MenuKeep sKeep;

void NoService() {}
void NoHandler(void (*)()) {}
int32_t NoQuit() {
    return 0;
}
// Has no null entry, so the shell's services can be called without a test.
const FrontEndShellHooks kNoShell = {NoService, NoService, NoService, NoHandler, NoQuit};
// The shell's services, registered once by the program.
struct MenuHooks {
    const FrontEndShellHooks* shell = &kNoShell;
};
MenuHooks sHooks;

// Answers from the key snapshot, so UpdateKeySnapshot must have run earlier in the same frame.
int32_t KeyHeld(int32_t vk) {
    return TestKey(vk, KEY_HELD);
}

// Any key of the snapshot just taken (the live keys would be read all over again).
int32_t AnyKeyHeld() {
    for (int32_t vk = kFirstSnapshotKey; vk <= kLastSnapshotKey; vk++)
        if (TestKey(vk, KEY_HELD)) return 1;
    return 0;
}

// Decides how an area is erased: the back buffer gets its backdrop back, another surface is
// cleared.
int32_t OnBackBuffer() {
    return gpDisplayState && sMenu.draw.surface == &gpDisplayState->Back;
}

// Rectangles in menu coordinates; on a page surface (which the roll carries) erasing leaves it clear.
void Erase(int32_t x, int32_t y, int32_t w, int32_t h) {
    const Rect16 r = {int16_t(x + sMenu.draw.originX), int16_t(y + sMenu.draw.originY), int16_t(w),
                      int16_t(h)};
    RestoreBackdropRect(r);
}

int32_t LineHeight(const Font* font) {
    return font ? font->Header.nLineHeight + 3 : 0;
}

void EraseLabel(int32_t rowY) {
    Erase(161, rowY + 19, 438, LineHeight(gFrontEndFonts.pLabel) + LineHeight(gFrontEndFonts.pHelp) + 2);
}

void DrawLabel(const MenuItem& item, int32_t rowY, int32_t colour) {
    const int16_t left = int16_t(161 + sMenu.draw.originX), right = int16_t(566 + sMenu.draw.originX);
    DrawBlitTextFitted(left, right, int16_t(rowY + 19 + sMenu.draw.originY), item.szLabel,
                       gFrontEndFonts.pLabel, gFrontEndFonts.pNarrow, sMenu.draw.surface, colour, 2);
}

// The item's second line below its label, on the saved-games page only.
void DrawSecondLine(int32_t index, int32_t rowY, int32_t colour) {
    Font* font = gFrontEndFonts.pHelp;
    if (!sMenu.draw.twoLine || !font || !sKeep.twoLinePage.Line) return;
    const char* text = sKeep.twoLinePage.Line(index);
    if (!text || !*text) return;
    DrawBlitTextShadowAt(int16_t(161 + sMenu.draw.originX),
                         int16_t(rowY + 21 + LineHeight(gFrontEndFonts.pLabel) + sMenu.draw.originY), text,
                         font, sMenu.draw.surface, colour, 1);
}

void DrawIcon(const MenuItem& item, int32_t index, int32_t rowY, int32_t lit, int32_t marked) {
    // The marker is a setting that later icons would share, so it is switched off again after this
    // one.
    SetIconMarker(marked || sMenu.draw.marks[index]);
    DrawMenuIcon(item.nIcon, 40 + sMenu.draw.originX, rowY + sMenu.draw.originY, lit);
    SetIconMarker(0);
}

void EraseArrows(int32_t rowY) {
    // Two boxes beside the icon, x 9 to 40 and 130 to 161. The right one ends where the label
    // begins, so erasing arrows does not cut into the text.
    Erase(40 - 31, rowY + 15, 31, 30);
    Erase(40 + 90, rowY + 15, 31, 30);
}

void DrawArrows(const MenuItem& item, int32_t rowY, int32_t lit) {
    // A left handler is what marks a value item; a plain item has no arrows. A direction whose
    // flag is off is passed as not drawn.
    if (!item.pLeft) return;
    const int32_t variant = lit ? kArrowLit : kArrowDim;
    DrawMenuArrows(40 + sMenu.draw.originX, rowY + sMenu.draw.originY,
                   item.bLeftArrow ? variant : kArrowNotDrawn, item.bRightArrow ? variant : kArrowNotDrawn,
                   kArrowNotDrawn, kArrowNotDrawn, lit ? sMenu.draw.arrowOffset : 0);
}

void DrawHelp(const MenuItem& item) {
    Font* font = gFrontEndFonts.pHelp;
    // Erased before the tests below, so the last item's help disappears even when the new item has
    // none.
    Erase(19, 425, 580, LineHeight(font));
    if (!font || !item.pszHelp) return;
    const int16_t x = int16_t(CentreBlitText(item.pszHelp, font, 41, 599) - 41 + sMenu.draw.originX);
    DrawBlitText(x, int16_t(425 + sMenu.draw.originY), item.pszHelp, font, sMenu.draw.surface, kPlainColour);
}

void DrawPlainItem(const MenuItem& item, int32_t index, int32_t rowY) {
    DrawIcon(item, index, rowY, 0, 0);
    DrawLabel(item, rowY, kPlainColour);
    DrawSecondLine(index, rowY, kPlainColour);
    DrawArrows(item, rowY, 0);
}

void DrawHighlightedItem(const MenuItem& item, int32_t index, int32_t rowY, int32_t firstDraw) {
    // The second line is drawn whenever the label area was erased, so a blended line never lands
    // on itself.
    if (firstDraw) {
        Erase(10, rowY, 146, 57);
        DrawIcon(item, index, rowY, 1, !item.bEnabled);
    }
    // After the first drawing the label is left alone until a redraw is asked for or the colour
    // changes. redrawHighlight is used up here, so a request lasts for one drawing.
    if (firstDraw || sMenu.draw.redrawAll || sMenu.draw.redrawHighlight) {
        EraseLabel(rowY);
        DrawLabel(item, rowY, sMenu.draw.blinkColour);
        DrawSecondLine(index, rowY, sMenu.draw.blinkColour);
        sMenu.draw.redrawHighlight = 0;
    }
    // The offset moves by one per drawing and turns round only after passing its limits, so it
    // swings between -1 and 5.
    sMenu.draw.arrowOffset += sMenu.draw.arrowStep;
    if (sMenu.draw.arrowOffset > 4) sMenu.draw.arrowStep = -1;
    if (sMenu.draw.arrowOffset < 0) sMenu.draw.arrowStep = 1;
    // Sets the colour back without redrawing, so a label drawn in the flash colour keeps it until
    // the next colour change, eight drawings later.
    if (sMenu.draw.blinkColour == kFlashColour) {
        sMenu.draw.blinkColour = kBlinkColourA;
        sMenu.draw.blinkCount = 0;
    } else if (++sMenu.draw.blinkCount > kBlinkFrames) {
        // The count passes 7 on the eighth drawing, so each colour stands for eight drawings. The
        // label area is erased first because the text would otherwise be drawn over itself.
        sMenu.draw.blinkColour = sMenu.draw.blinkColour == kBlinkColourA ? kBlinkColourB : kBlinkColourA;
        sMenu.draw.blinkCount = 0;
        EraseLabel(rowY);
        DrawLabel(item, rowY, sMenu.draw.blinkColour);
        DrawSecondLine(index, rowY, sMenu.draw.blinkColour);
    }
    if (item.pLeft) {
        // The arrows move on each drawing, so the old ones have to be erased every time.
        EraseArrows(rowY);
        DrawArrows(item, rowY, 1);
    }
}

// The page as it leaves, drawn onto the outgoing-page surface for the roll to carry away.
void DrawOutgoingPage(MenuPage* page) {
    // Called when a page is left, before the next one starts its roll. Without an outgoing surface
    // nothing is drawn. Surface, origin and blending are saved and restored, because the caller
    // may go on drawing on the back buffer.
    FrontEndImages* images = GetFrontEndImages();
    if (!images->pOutgoingPage) return;
    SurfaceRecord* was = sMenu.draw.surface;
    const int32_t ox = sMenu.draw.originX, oy = sMenu.draw.originY, blend = GetBlendEnabled();
    SetMenuSurface(images->pOutgoingPage);
    SetMenuOrigin(1);
    SetBlendEnabled(0);
    sMenu.draw.redrawAll = 1;
    // Together with redrawAll this makes DrawMenuItems draw every visible row, not just the
    // highlighted one.
    sMenu.draw.lastPage = nullptr;
    DrawMenuItems(page);
    DrawMenuTitle(page);
    sMenu.draw.redrawAll = 0;
    SetBlendEnabled(blend);
    SetMenuSurface(was);
    sMenu.draw.originX = ox;
    sMenu.draw.originY = oy;
}

// A disabled item can still be highlighted; RunMenuPage plays the refusal sound when it is chosen.
// Icon 0 marks a row the highlight skips.
int32_t IsSelectable(const MenuItem& item) {
    return item.bVisible && item.nIcon != 0;
}

void MoveSelection(MenuPage* page, int32_t step) {
    const int32_t n = page->nItems;
    if (n <= 0) return;
    int32_t at = page->nSelected;
    // Bounded: a page with no selectable item keeps its highlight.
    for (int32_t tries = 0; tries < n; tries++) {
        // Adding n keeps the remainder from going negative: on a page of 4, moving up from 0 gives
        // (0 - 1 + 4) % 4 = 3.
        at = (at + step + n) % n;
        if (IsSelectable(page->aItems[at])) {
            page->nSelected = int8_t(at);
            return;
        }
    }
}

// Makes nSelected a valid index into aItems before it is used. An empty page also ends at 0, which
// is still inside the array.
void ClampPage(MenuPage* page) {
    if (page->nItems > kMenuItems) page->nItems = kMenuItems;
    if (page->nSelected < 0 || page->nSelected >= page->nItems) page->nSelected = 0;
}

} // namespace

// Bound to the member itself, not to a copy, so it shows the fonts set later and stays valid when
// ResetMenuEngine assigns over sMenu. constinit rules out a dependence on the order in which files
// are initialised.
constinit const FrontEndFonts& gFrontEndFonts = sMenu.fonts;

void SetFrontEndShellHooks(const FrontEndShellHooks* hooks) {
    // Only the pointer is kept, so the table must live as long as it is registered.
    sHooks.shell = hooks ? hooks : &kNoShell;
}

const FrontEndShellHooks& ShellHooks() {
    return *sHooks.shell;
}

namespace {

// The keyboard's menu key: return selects, escape or backspace goes back, one arrow (or keypad
// arrow) alone moves; MENU_NONE otherwise.
int32_t KeyboardMenuKey() {
    // Return wins over escape and backspace, and those win over the arrows.
    if (KeyHeld(VK_RETURN)) return MENU_SELECT;
    if (KeyHeld(VK_ESCAPE) || KeyHeld(VK_BACK)) return MENU_BACK;
    const int32_t left = KeyHeld(VK_LEFT) || KeyHeld(VK_NUMPAD4);
    const int32_t right = KeyHeld(VK_RIGHT) || KeyHeld(VK_NUMPAD6);
    const int32_t up = KeyHeld(VK_UP) || KeyHeld(VK_NUMPAD8);
    const int32_t down = KeyHeld(VK_DOWN) || KeyHeld(VK_NUMPAD2);
    // An arrow and its keypad twin count as one because each pair is joined by ||. Two different
    // directions together, such as left and up, give nothing.
    if (left + right + up + down != 1) return MENU_NONE;
    return left ? MENU_LEFT : right ? MENU_RIGHT : up ? MENU_UP : MENU_DOWN;
}

// The joysticks' menu key, from the first row that gives one: for a player only the player's own
// device counts, though any other device's back buttons still go back; up and down lock the row.
int32_t JoystickMenuKey(const GameInfo* info, int32_t player, Decoder& d) {
    // With player -1 all devices are heard. If the player number is out of range or info is null,
    // listened stays -1; for a player number of 0 or more no row matches it, and only back buttons
    // count.
    const int32_t listened =
        player >= 0 && player < kPlayerRows && info ? info->aControlConfig[player].nDevice : -1;
    for (int32_t row = kFirstJoystickRow; row < kControlEntries; row++) {
        const ControlEntry* e = GetControlEntry(row);
        const int32_t kind = GetControlKind(row);
        if (!e || kind == CONTROL_NONE || kind == CONTROL_KEYBOARD) continue;
        const uint32_t held = e->dwHeld & 0xFFFF;
        if (!held) continue;
        // Placed before the device is filtered, so a stick that has no say in this menu still
        // counts as activity.
        sHooks.shell->ResetIdleTimers();
        if (player >= 0 && row != listened) {
            if (held & kBackButtons) return MENU_BACK;
            continue;
        }
        // When all devices are heard, the row that spoke last keeps the others out until
        // DecodeMenuInput releases the lock.
        if (d.lockedRow >= 0 && row != d.lockedRow) continue;
        int32_t code = MENU_NONE;
        const uint32_t sideways = CTRL_LEFT | CTRL_RIGHT;
        if (held & (CTRL_UP | CTRL_DOWN)) {
            // Noted before a diagonal is rejected, so a stick held diagonally keeps its lock
            // although it gives no key.
            d.lastRow = row;
            if (held & sideways) return MENU_NONE;
            return held & CTRL_UP ? MENU_UP : MENU_DOWN;
        }
        if (held & CTRL_LEFT)
            code = MENU_LEFT;
        else if (held & CTRL_RIGHT)
            code = MENU_RIGHT;
        else if (held & kSelectButtons)
            code = MENU_SELECT;
        else if (held & kBackButtons)
            code = MENU_BACK;
        if (code != MENU_NONE) {
            // Left, right, select and back hold the lock in the same way as up and down.
            d.lastRow = row;
            return code;
        }
    }
    d.lastRow = -1;
    return MENU_NONE;
}

} // namespace

int32_t DecodeMenuInput(const GameInfo* info, int32_t player) {
    PollAllControls();
    UpdateKeySnapshot();
    Decoder& d = sMenu.decoder;
    // Uses the row noted by the previous call. While that row keeps giving input the count
    // restarts; once it falls silent the count runs on, and the lock opens when it passes 24.
    if (d.lastRow >= 0 && (d.lockedRow < 0 || d.lastRow == d.lockedRow)) {
        d.lockedRow = d.lastRow;
        d.lockCount = 0;
    }
    if (++d.lockCount > kLockFrames) d.lockedRow = -1;

    if (AnyKeyHeld()) sHooks.shell->ResetIdleTimers();
    const int32_t key = KeyboardMenuKey();
    if (key != MENU_NONE) {
        // A key from the keyboard does not renew a joystick's lock, so the lock runs out while the
        // keyboard is in use.
        d.lastRow = -1;
        return key;
    }
    return JoystickMenuKey(info, player, d);
}

// Turns held keys into single presses with repeat. A key pressed after a pause is returned on call
// 1, then MENU_NONE follows until call 16, and after that it comes back on every seventh call: 23,
// 30 and so on.
int32_t ReadMenuInput(const GameInfo* info, int32_t player) {
    const int32_t code = DecodeMenuInput(info, player);
    Decoder& d = sMenu.decoder;
    // On the first call after a reset there is nothing to compare with, so a key that is already
    // held is returned at once.
    if (!d.started) {
        d.started = 1;
        d.previous = code;
        return code;
    }
    if (d.previous == MENU_NONE) {
        d.repeatCount = 0;
        d.previous = code;
        return code;
    }
    if (code == d.previous) {
        d.repeatCount++;
        const int32_t due = d.repeating ? kNextRepeat : kFirstRepeat;
        if (d.repeatCount < due) return MENU_NONE;
        d.repeatCount = 0;
        d.repeating = 1;
        return code;
    }
    // Reached on a change of key and on release, when code is MENU_NONE; either way the next
    // repeat has to wait the longer delay again.
    d.repeating = 0;
    d.previous = code;
    return code;
}

void ResetMenuInputState() {
    sMenu.decoder = Decoder{};
}

int32_t IsAnyInputHeld() {
    PollAllControls();
    UpdateKeySnapshot();
    return AnyKeyHeld() || (GetAllControlsHeld() & 0xFFFF) != 0;
}

void WaitForAnyInput() {
    uint32_t mark = GetTickCount();
    // Waits first for held keys to be let go, so the press that led here does not end the wait
    // below. Both loops stop when the program is asked to quit, and both pump messages so that
    // request can arrive.
    while (IsAnyInputHeld() && !IsQuitPending()) {
        sHooks.shell->PumpMessages();
        PaceWait(&mark);
    }
    while (!IsAnyInputHeld() && !IsQuitPending()) {
        sHooks.shell->PumpMessages();
        PaceWait(&mark);
    }
}

int32_t RunMenuPage(MenuPage* page, GameInfo* info) {
    // With input switched off the page is neither read nor drawn, and it stays the current screen.
    if (!sMenu.draw.inputOn) return page->nScreen;
    ClampPage(page);
    // Player -1 lets all devices work the menu. The page is drawn before the input is acted on, so
    // a moved highlight shows on the next frame.
    const int32_t input = ReadMenuInput(info, -1);
    DrawMenuItems(page);
    if (gpDisplayState) ShowBackBuffer(gpDisplayState);
    if (input == MENU_NONE) return page->nScreen;
    MenuItem& item = page->aItems[page->nSelected];
    switch (input) {
    case MENU_UP:
    case MENU_DOWN:
        MoveSelection(page, input == MENU_UP ? -1 : 1);
        PlayFrontEndSound(FE_SOUND_UPDOWN, nullptr, kFrontEndPan, info);
        sMenu.draw.blinkColour = kBlinkColourA;
        sMenu.draw.blinkCount = 0;
        return page->nScreen;
    case MENU_LEFT:
    case MENU_RIGHT: {
        const int32_t right = input == MENU_RIGHT;
        if (!item.bEnabled) {
            PlayFrontEndSound(FE_SOUND_CANNOT, nullptr, kFrontEndPan, info);
        } else if (item.pLeft && (right ? item.bRightArrow : item.bLeftArrow)) {
            MenuValueHandler handler = right ? item.pRight : item.pLeft;
            if (handler) handler(page, info);
            PlayFrontEndSound(FE_SOUND_OPTION, nullptr, kFrontEndPan, info);
            // The handler changed the label's text but not the screen; without this request the
            // old label would stay until the next blink.
            RequestItemRedraw();
        }
        return page->nScreen;
    }
    case MENU_SELECT:
        if (!item.bEnabled) {
            PlayFrontEndSound(FE_SOUND_CANNOT, nullptr, kFrontEndPan, info);
            return page->nScreen;
        }
        // Selecting a value item steps it to the right and stays on the page, and the right
        // arrow's flag is not looked at.
        if (item.pLeft) {
            PlayFrontEndSound(FE_SOUND_OPTION, nullptr, kFrontEndPan, info);
            if (item.pRight) item.pRight(page, info);
            RequestItemRedraw();
            return page->nScreen;
        }
        PlayFrontEndSound(FE_SOUND_FORWBACK, nullptr, kFrontEndPan, info);
        // Rolls backwards for the back icon, and for a choice on either of the two registered
        // pages; other choices roll forwards.
        SetTransitionDirection(item.nIcon == 16 || (sKeep.backwardPage && page == sKeep.backwardPage) ||
                                       (sKeep.noSavedGamesPage && page == sKeep.noSavedGamesPage)
                                   ? -1
                                   : 1);
        // An item that targets its own screen causes no roll, so there is no outgoing page to
        // draw.
        if (page->nScreen != item.nTarget) DrawOutgoingPage(page);
        return item.nTarget;
    case MENU_BACK:
        // A page whose back screen is itself, like the main menu, ignores the back key without a
        // sound.
        if (page->nBackScreen == page->nScreen) return page->nScreen;
        if (page->nScreen == 32) SetItemMarked(2, 0); // the controller set-up's mark goes
        PlayFrontEndSound(FE_SOUND_FORWBACK, nullptr, kFrontEndPan, info);
        SetTransitionDirection(-1);
        DrawOutgoingPage(page);
        return page->nBackScreen;
    }
    return page->nScreen;
}

// Does one frame of a page's roll-in per call and returns 1 only on the frame when the page
// stands. The first call draws the page onto the incoming surface. Each call then steps the roll,
// and the call after ROLL_OVER draws the page on the back buffer. Without a display it returns 0,
// so the page never becomes ready.
int32_t ShowMenuPage(MenuPage* page) {
    ClampPage(page);
    FrontEndImages* images = GetFrontEndImages();
    DisplayState* display = gpDisplayState;
    if (!display) return 0;
    if (sMenu.rollState == kRollStanding) {
        sMenu.draw.twoLine = page == sKeep.twoLinePage.pPage ? 1 : 0;
        if (sMenu.draw.twoLine && sKeep.twoLinePage.BuildLines) sKeep.twoLinePage.BuildLines();
        sMenu.draw.blinkColour = kBlinkColourA;
        sMenu.draw.blinkCount = 0;
        SetMenuOrigin(1);
        SetMenuSurface(images->pIncomingPage);
        SetBlendEnabled(0);
        sMenu.draw.redrawAll = 1;
        sMenu.draw.lastPage = nullptr;
        DrawMenuItems(page);
        DrawMenuTitle(page);
    } else if (sMenu.rollState == ROLL_OVER) {
        // The roll is back at its first frame: the page stands on the back buffer.
        DrawRollFrame(&display->Back);
        // From here on the page is drawn at its place on the back buffer, over the backdrop, with
        // blending on again.
        SetMenuSurface(&display->Back);
        SetMenuOrigin(0);
        DrawMenuTitle(page);
        sMenu.draw.redrawAll = 1;
        SetBlendEnabled(1);
        sMenu.draw.lastPage = nullptr;
        DrawMenuItems(page);
        ShowBackBuffer(display);
        sMenu.draw.redrawAll = 0;
        // Both surfaces are emptied so that the next roll does not carry remains of these pages.
        if (images->pOutgoingPage) ClearSurface(images->pOutgoingPage);
        if (images->pIncomingPage) ClearSurface(images->pIncomingPage);
        sMenu.rollState = kRollStanding;
        return 1;
    }
    sMenu.rollState = StepScreenTransition(&display->Back);
    ShowBackBuffer(display);
    // Done after the first frame is on show: the palette goes black, keeping each entry's flags,
    // and then fades to the stored one. The flag is cleared first, so later pages do not fade
    // until ArmPageFade is called.
    if (sKeep.fadeArmed) {
        sKeep.fadeArmed = 0;
        PALETTEENTRY black[256] = {};
        for (int i = 0; i < 256; i++) black[i].peFlags = sKeep.palette[i].peFlags;
        SetDisplayPalette(black);
        FadePalette(sKeep.palette, kFadeStep16);
    }
    return 0;
}

// Repeats the final drawing of ShowMenuPage without a roll, for a change that touches more than
// the highlighted row.
void RedrawMenuPage(MenuPage* page) {
    DisplayState* display = gpDisplayState;
    if (!display) return;
    DrawRollFrame(&display->Back);
    SetMenuSurface(&display->Back);
    SetMenuOrigin(0);
    SetBlendEnabled(1);
    DrawMenuTitle(page);
    sMenu.draw.redrawAll = 1;
    sMenu.draw.lastPage = nullptr;
    DrawMenuItems(page);
    sMenu.draw.redrawAll = 0;
    ShowBackBuffer(display);
}

int32_t RunMenuScreen(MenuPage* page, GameInfo* info, void (*buildTexts)(GameInfo* info)) {
    int32_t& textsBuilt = sMenu.draw.textsBuilt;
    // A page reads input only once it stands: a key pressed and let go while it rolls in (14 frames)
    // is never seen, so nothing acts on a page the player cannot read yet; a key still held when the
    // page stands acts on its first frame.
    if (!gMenuPageReady) {
        // The entry steps run on the first frame only; run on each frame of the roll they would
        // reset choices and rebuild texts for nothing.
        if (!textsBuilt && buildTexts) buildTexts(info);
        textsBuilt = 1;
        if (ShowMenuPage(page)) SetMenuPageReady(1);
        return page->nScreen;
    }
    const int32_t next = RunMenuPage(page, info);
    if (next != page->nScreen) {
        // Both flags are shared by the pages, so leaving one must clear them: the next page then
        // rolls in and runs its own entry steps.
        SetMenuPageReady(0);
        textsBuilt = 0;
    }
    return next;
}

// Takes surface coordinates, with the menu origin already added. On the back buffer it copies the
// same area from the backdrop; elsewhere, or without a backdrop, it sets the pixels to 0, skipping
// those outside the surface.
void RestoreBackdropRect(const Rect16& rect) {
    SurfaceRecord* target = sMenu.draw.surface;
    if (!target) return;
    FrontEndImages* images = GetFrontEndImages();
    if (OnBackBuffer() && images->pBackdrop) {
        CopyPixels(images->pBackdrop, rect, target, rect.x, rect.y, 0);
        return;
    }
    LockedPixels p;
    if (!LockPixels(target, &p)) return;
    for (int32_t y = rect.y; y < rect.y + rect.height; y++) {
        if (y < 0 || y >= p.nHeight) continue;
        for (int32_t x = rect.x; x < rect.x + rect.width; x++)
            if (x >= 0 && x < p.nWidth) PixelRow(p, y)[x] = 0;
    }
    UnlockPixels(target, p);
}

int32_t MenuFirstRowY(int32_t n) {
    // Centres the block of rows on y 224. Four rows take 4 * 54 + 3 * 14 = 258 pixels, so the
    // first starts at 224 - 129 = 95; one row starts at 197.
    return 224 - (54 * n + 14 * (n - 1)) / 2;
}

// Draws as little as it can. On an unchanged page only the highlighted row is handled; when the
// highlight has moved, the old row is also erased and drawn plain. Other rows need redrawAll, so a
// caller showing a new page must set it. Hidden items take up no row.
void DrawMenuItems(MenuPage* page) {
    ClampPage(page);
    SetImageTarget(sMenu.draw.surface);
    int32_t visible = 0;
    for (int32_t i = 0; i < page->nItems; i++) visible += page->aItems[i].bVisible ? 1 : 0;
    const int32_t samePage = sMenu.draw.lastPage == page && sMenu.draw.lastHighlighted == page->nSelected;
    int32_t rowY = MenuFirstRowY(visible);
    for (int32_t i = 0; i < page->nItems; i++) {
        const MenuItem& item = page->aItems[i];
        if (!item.bVisible) continue;
        sMenu.draw.rowY = rowY;
        if (i == page->nSelected) {
            if (!samePage || sMenu.draw.redrawAll) DrawHelp(item);
            DrawHighlightedItem(item, i, rowY, !samePage || sMenu.draw.redrawAll);
        } else if (!samePage && sMenu.draw.lastPage == page && i == sMenu.draw.lastHighlighted &&
                   !sMenu.draw.redrawAll) {
            EraseLabel(rowY);
            Erase(10, rowY, 146, 57);
            EraseArrows(rowY);
            DrawPlainItem(item, i, rowY);
        } else if (sMenu.draw.redrawAll) {
            DrawPlainItem(item, i, rowY);
        }
        rowY += kRowSpacing;
    }
    // Remembered only after the loop, which needs the former highlight to find the row to put
    // back.
    if (!samePage) {
        sMenu.draw.lastPage = page;
        sMenu.draw.lastHighlighted = page->nSelected;
    }
    SetImageTarget(nullptr);
}

// Draws one row outside the normal pass and does not change which page counts as last drawn. With
// item 2 of 5 hidden, item 3 is the third of four rows, so its y is 95 + 2 * 68 = 231.
void DrawMenuItemAt(MenuPage* page, int32_t index, int32_t asHighlighted) {
    if (index < 0 || index >= page->nItems || !page->aItems[index].bVisible) return;
    int32_t visible = 0, row = 0;
    for (int32_t i = 0; i < page->nItems; i++) {
        if (!page->aItems[i].bVisible) continue;
        if (i < index) row++;
        visible++;
    }
    const int32_t rowY = MenuFirstRowY(visible) + row * kRowSpacing;
    SetImageTarget(sMenu.draw.surface);
    if (asHighlighted)
        DrawHighlightedItem(page->aItems[index], index, rowY, 1);
    else
        DrawPlainItem(page->aItems[index], index, rowY);
    SetImageTarget(nullptr);
}

void DrawMenuTitle(const MenuPage* page) {
    Font* font = gFrontEndFonts.pTitle;
    if (!font || !sMenu.draw.surface) return;
    DrawBlitTextFitted(int16_t(kPageCentreLeft + sMenu.draw.originX),
                       int16_t(kPageCentreRight + sMenu.draw.originX), int16_t(9 + sMenu.draw.originY),
                       page->szTitle, font, font, sMenu.draw.surface, kPlainColour, 1 | 2);
}

int32_t PageCentredX(const char* text, const Font* font) {
    // The origin is already included, so the caller must not add it again.
    return CentreBlitText(text, font, int16_t(kPageCentreLeft), int16_t(kPageCentreRight)) +
           sMenu.draw.originX;
}

void SetMenuSurface(SurfaceRecord* surface) {
    sMenu.draw.surface = surface;
}

SurfaceRecord* GetMenuSurface() {
    return sMenu.draw.surface;
}

// Nonzero is for page surfaces, zero for the back buffer; set it together with the surface.
void SetMenuOrigin(int32_t toZero) {
    sMenu.draw.originX = toZero ? 0 : 33;
    sMenu.draw.originY = toZero ? 0 : 15;
}

void GetMenuOrigin(int32_t* x, int32_t* y) {
    *x = sMenu.draw.originX;
    *y = sMenu.draw.originY;
}

void ResetPageSelection(MenuPage* page) {
    // A default beyond the page's items falls back to the first item.
    page->nSelected = int8_t(page->nDefault < page->nItems ? page->nDefault : 0);
}

// Marks belong to a row number, not to a page, so they carry over to the next page unless they are
// cleared.
void SetItemMarked(int32_t index, int32_t on) {
    if (index >= 0 && index < kMenuItems) sMenu.draw.marks[index] = on ? 1 : 0;
}

void ClearItemMarks() {
    for (int32_t& m : sMenu.draw.marks) m = 0;
}

void RequestItemRedraw() {
    sMenu.draw.redrawHighlight = 1;
}

void EnableMenuInput(int32_t on) {
    sMenu.draw.inputOn = on ? 1 : 0;
}

// Also drops the fonts, so SetFrontEndFonts has to be called after it.
void ResetMenuEngine() {
    // A roll cut short by the last front end must not skip the next page's first drawing; the fonts
    // lived in the heap of the last front end.
    sMenu = MenuEngine{};
    // The ready flag is not part of sMenu; left at 1 it would let a page take input without having
    // been drawn.
    SetMenuPageReady(0);
}

// Forgets the registered pages and the palette and arms the fade again, so these have to be set
// anew before they are relied on.
void ResetMenuKeep() {
    sKeep = MenuKeep{};
}

void SetFrontEndFonts(const FrontEndFonts& fonts) {
    sMenu.fonts = fonts;
}

int32_t GetBlinkColour() {
    return sMenu.draw.blinkColour;
}

void SetBlinkColour(int32_t colour) {
    sMenu.draw.blinkColour = colour;
}

// Copies all 256 entries, so the caller's array need not last. The copy is read when the fade
// runs, so it must be set before that page is shown.
void SetFrontEndPalette(const PALETTEENTRY* palette) {
    for (int i = 0; i < 256; i++) sKeep.palette[i] = palette[i];
}

void ArmPageFade() {
    sKeep.fadeArmed = 1;
}

void PlayFrontEndSound(int32_t n, int32_t* voice, int32_t pan, const GameInfo* info) {
    if (!info || !info->bEffectsOn) return;
    PlaySample(n, 1, kFrontEndVolume, 0, pan, voice);
}

void ShowStandingBackdrop() {
    DisplayState* display = gpDisplayState;
    if (!display || !display->Back.pSurface) return;
    FrontEndImages* images = GetFrontEndImages();
    if (images->pBackdrop) CopyPixels(images->pBackdrop, GetScreenRect(), &display->Back, 0, 0, 0);
    ShowBackBuffer(display);
}

int32_t IsQuitPending() {
    if (sHooks.shell->IsQuitPending()) return 1;
    MSG msg;
    // Looks for the quit message without removing it, so the program's own message loop still
    // receives it.
    return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) ? 1 : 0;
}

// Keeps a waiting loop to one turn per 33 ms (2000 / 60): if 10 ms have passed since the mark, it
// sleeps 23. The unsigned subtraction stays right when the tick count wraps to 0. The new mark is
// taken after the sleep.
void PaceWait(uint32_t* mark) {
    constexpr uint32_t kFrameMs = 2000 / 60;
    const uint32_t now = GetTickCount();
    const uint32_t spent = now - *mark;
    if (spent < kFrameMs) Sleep(kFrameMs - spent);
    *mark = GetTickCount();
}

void SetNoSavedGamesPage(const MenuPage* page) {
    sKeep.noSavedGamesPage = page;
}

void SetBackwardChoicePage(const MenuPage* page) {
    sKeep.backwardPage = page;
}

// The page is matched by its address when its roll starts, so a call made after that moment takes
// effect at the next showing.
void SetTwoLinePage(const MenuPage* page, void (*buildLines)(), const char* (*line)(int32_t item)) {
    sKeep.twoLinePage = TwoLinePage{page, buildLines, line};
}

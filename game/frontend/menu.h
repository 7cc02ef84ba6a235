// The menu engine: pages of up to five items with an icon, a label and a help text, moved through
// with the cursor keys, the keypad or a joystick (auto-repeating) and chosen with Return or a button;
// their drawing with the blinking highlight, the roll in when a page is shown, and the front end's
// sounds.
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"

struct GameInfo;
struct Font;
struct MenuPage;

constexpr int32_t kMenuItems = 5;
constexpr int32_t kMenuTextSize = 32;

typedef void (*MenuValueHandler)(MenuPage* page, GameInfo* info);

struct MenuItem {
    char szLabel[kMenuTextSize];
    int32_t bEnabled;
    int32_t nTarget;
    int32_t nIcon; // 0: none, and not selectable; 16: a back item
    int32_t bVisible;
    MenuValueHandler pLeft; // set on a value item
    MenuValueHandler pRight;
    int32_t bLeftArrow;
    int32_t bRightArrow;
    const char* pszHelp;
};

struct MenuPage {
    char szTitle[kMenuTextSize];
    int32_t nScreen;
    int32_t nBackScreen; // equal to nScreen: Escape does nothing
    uint8_t nItems;
    int8_t nSelected;
    uint8_t nDefault;
    MenuItem aItems[kMenuItems];
};

enum MenuInput : int32_t {
    MENU_NONE = -1,
    MENU_UP = 0,
    MENU_DOWN = 1,
    MENU_LEFT = 2,
    MENU_RIGHT = 3,
    MENU_SELECT = 4,
    MENU_BACK = 5,
};

// Front-end sounds, by their place in the sample bank.
enum FrontEndSound : int32_t {
    FE_SOUND_UPDOWN = 0,
    FE_SOUND_OPTION = 1,
    FE_SOUND_FORWBACK = 2,
    FE_SOUND_TYPE = 3,
    FE_SOUND_CANNOT = 4,
    FE_SOUND_CONFIRM = 5, // 5-9, one per language
    FE_SOUND_BAD = 10,
};
constexpr int32_t kFrontEndSoundCount = 11;
constexpr int32_t kFrontEndVolume = 70;
constexpr int32_t kFrontEndPan = 64;
extern const char* const kFrontEndSoundFiles[kFrontEndSoundCount + 1]; // ends with "?"

// Palette colours of the pages.
constexpr int32_t kBlinkColourA = 97;
constexpr int32_t kBlinkColourB = 144;
constexpr int32_t kFlashColour = 93;
constexpr int32_t kPlainColour = 40;
constexpr int32_t kShadowColour = 1;

// The four front-end fonts from the pack: label, narrow label, help, title.
struct FrontEndFonts {
    Font* pLabel;
    Font* pNarrow;
    Font* pHelp;
    Font* pTitle;
};
extern const FrontEndFonts& gFrontEndFonts;
// The start reads them from the pack; its release forgets them (an empty set).
void SetFrontEndFonts(const FrontEndFonts& fonts);

// The shell's services the menus need, registered by the program.
struct FrontEndShellHooks {
    void (*ResetIdleTimers)();
    void (*PumpMessages)();
    void (*HideMouseCursor)();
    void (*SetActivateHandler)(void (*handler)());
    int32_t (*IsQuitPending)();
};
void SetFrontEndShellHooks(const FrontEndShellHooks* hooks);
const FrontEndShellHooks& ShellHooks();

// Decoder and auto-repeat. player 0-3 listens to that player's device (the keyboard always), -1 to all.
int32_t DecodeMenuInput(const GameInfo* info, int32_t player);
int32_t ReadMenuInput(const GameInfo* info, int32_t player);
void ResetMenuInputState();
int32_t IsAnyInputHeld();
// Waits until nothing is held, then until something is (or a quit is pending).
void WaitForAnyInput();

int32_t RunMenuPage(MenuPage* page, GameInfo* info);
// 1 once the page stands after its roll; call once a frame until then.
int32_t ShowMenuPage(MenuPage* page);
void RedrawMenuPage(MenuPage* page);
// The handler pattern of a menu screen; buildTexts (may be null) runs once per entry.
int32_t RunMenuScreen(MenuPage* page, GameInfo* info, void (*buildTexts)(GameInfo* info));

void RestoreBackdropRect(const Rect16& rect);
void DrawMenuItems(MenuPage* page);
void DrawMenuItemAt(MenuPage* page, int32_t index, int32_t asHighlighted);
void DrawMenuTitle(const MenuPage* page);
// A text centred on the page stands between these two, from the menu origin: 41 and 599 of the screen
// once the page stands, the title's own span, whether it is drawn standing or on a page surface.
constexpr int32_t kPageCentreLeft = 8;
constexpr int32_t kPageCentreRight = 566;
int32_t PageCentredX(const char* text, const Font* font); // the x of a text so centred
void SetMenuSurface(SurfaceRecord* surface);
SurfaceRecord* GetMenuSurface();
void SetMenuOrigin(int32_t toZero); // 1: (0, 0), else (33, 15)
void GetMenuOrigin(int32_t* x, int32_t* y);
void ResetPageSelection(MenuPage* page);
void SetItemMarked(int32_t index, int32_t on);
void ClearItemMarks();
void RequestItemRedraw();
void EnableMenuInput(int32_t on);
void ResetMenuEngine();
// The next page's fade armed, no palette and no saved-games pages registered, as the process starts
// (BeginFrontEnd); every front-end start keeps them from the last one.
void ResetMenuKeep();
// The y of the first row of n visible items (origin y 0); rows are 68 apart.
int32_t MenuFirstRowY(int32_t visibleItems);
int32_t GetBlinkColour();
void SetBlinkColour(int32_t colour);
// Re-arms the fade from black of the next page shown (a fresh front end or display).
void ArmPageFade();
// The palette the pages fade in to: the colour scheme's, kept before the start fades to black.
void SetFrontEndPalette(const PALETTEENTRY* palette);

// When bEffectsOn is set: bank sample n once at volume 70 and the pan given; voice (may be null) gets it.
void PlayFrontEndSound(int32_t n, int32_t* voice, int32_t pan, const GameInfo* info);

// The front end's empty page on the back buffer, shown: what a screen without a page of its own shows.
void ShowStandingBackdrop();
// A pending quit (the shell's flag or a WM_QUIT in the queue) ends every wait.
int32_t IsQuitPending();
// Sleeps out the rest of one front-end frame (2/60 s) from mark, which it moves on.
void PaceWait(uint32_t* mark);

// The page the no-saved-games screen shows, by its owner; the roll goes back when it is left.
void SetNoSavedGamesPage(const MenuPage* page);
// The page whose every choice rolls back as a back item does (the language page outside its first
// mode), by its owner; null for none.
void SetBackwardChoicePage(const MenuPage* page);
// The page whose items carry a second line (the saved-games page), by its owner: buildLines runs
// each time the page is shown, line answers item n's second line.
void SetTwoLinePage(const MenuPage* page, void (*buildLines)(), const char* (*line)(int32_t item));

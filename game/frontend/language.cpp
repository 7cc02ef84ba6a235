/*
 * Fills the language page and applies the language picked on it. Each language screen goes through
 * one shared step that switches the language, stores it in the game info and rebuilds the page
 * texts. The shared state tells where a choice leads: to the main menu in the first mode, and to
 * the game options once any choice has ended that mode.
 */
#include "game/frontend/language.h"

#include <cstdio>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/texts.h"
#include "game/frontend/frontend.h"
#include "game/frontend/menu.h"

namespace {

struct LanguageItem {
    int32_t nIcon;
    const char* szLabel;
    int32_t nScreen;
    int32_t bHidden;
};
// The row order must match the language numbers, because nLanguage is used as the row to highlight
// and ChooseHighlightedLanguage turns row 3 into Italian and row 4 into Spanish.
constexpr LanguageItem kLanguageItems[kLanguageCount] = {
    {8, "ENGLISH", SCREEN_SET_ENGLISH, 0},  {9, "FRANCAIS", SCREEN_SET_FRENCH, 0},
    {10, "DEUTSCH", SCREEN_SET_GERMAN, 0},  {12, "ITALIANO", SCREEN_SET_ITALIAN, 1},
    {11, "ESPANOL", SCREEN_SET_SPANISH, 1},
};

// The page and its first mode (back to itself, then the main menu), as at every process start.
struct LanguageState {
    MenuPage page = {"", SCREEN_LANGUAGE, SCREEN_LANGUAGE, kLanguageCount, 0, 0, {}};
    int32_t firstMode = 1;
    int32_t afterChoice = SCREEN_MAIN_MENU;
};
LanguageState s;

int32_t SetLanguageScreen(GameInfo* info, int32_t language) {
    // Read before LeaveLanguageFirstMode overwrites it; otherwise the very first choice would lead
    // to the game options and not the main menu.
    const int32_t next = s.afterChoice;
    SetLanguage(language);
    info->nLanguage = language;
    LeaveLanguageFirstMode();
    // Comes after SetLanguage, since the texts are looked up in the language set at that moment.
    BuildAllPageTexts(info);
    return next;
}

} // namespace

MenuPage* GetLanguagePage() {
    return &s.page;
}

int32_t RunLanguagePage(GameInfo* info) {
    return RunMenuScreen(&s.page, info, nullptr);
}

int32_t SetLanguageEnglish(GameInfo* info) {
    return SetLanguageScreen(info, ENGLISH);
}
int32_t SetLanguageFrench(GameInfo* info) {
    return SetLanguageScreen(info, FRENCH);
}
int32_t SetLanguageGerman(GameInfo* info) {
    return SetLanguageScreen(info, GERMAN);
}
int32_t SetLanguageItalian(GameInfo* info) {
    return SetLanguageScreen(info, ITALIAN);
}
int32_t SetLanguageSpanish(GameInfo* info) {
    return SetLanguageScreen(info, SPANISH);
}

void BuildLanguageTexts(GameInfo* info) {
    MenuPage& page = s.page;
    std::snprintf(page.szTitle, sizeof page.szTitle, "%s", GetLocalisedText(TEXT_SELECT_LANGUAGE));
    page.nItems = kLanguageCount;
    for (int32_t i = 0; i < kLanguageCount; i++) {
        MenuItem& item = page.aItems[i];
        // Clears what an earlier build left in the item.
        item = MenuItem{};
        std::snprintf(item.szLabel, sizeof item.szLabel, "%s", kLanguageItems[i].szLabel);
        item.bEnabled = 1;
        item.nTarget = kLanguageItems[i].nScreen;
        item.nIcon = kLanguageItems[i].nIcon;
        item.bVisible = kLanguageItems[i].bHidden ? 0 : 1;
        item.pszHelp = GetLocalisedText(TEXT_SELECT_YOUR_LANGUAGE);
    }
    int32_t highlight =
        info && info->nLanguage >= 0 && info->nLanguage < kLanguageCount ? info->nLanguage : 0;
    // A stored language whose row is hidden, such as 3, would put the highlight on an item nobody
    // can see, so it moves to row 0.
    if (!page.aItems[highlight].bVisible) highlight = 0;
    page.nSelected = int8_t(highlight);
}

int32_t ChooseHighlightedLanguage() {
    // The page is left without its usual screen change, so the flag is cleared here for the next
    // page to roll in.
    SetMenuPageReady(0);
    switch (s.page.nSelected) {
    case 0:
        return SetLanguageEnglish(gpGameInfo);
    case 1:
        return SetLanguageFrench(gpGameInfo);
    case 2:
        return SetLanguageGerman(gpGameInfo);
    case 3:
        return SetLanguageItalian(gpGameInfo);
    case 4:
        return SetLanguageSpanish(gpGameInfo);
    }
    return SCREEN_MAIN_MENU;
}

void ResetLanguagePage() {
    // Empties the title and items too, so BuildLanguageTexts must run before the page is shown.
    s = LanguageState{};
    SetBackwardChoicePage(nullptr);
}

int32_t IsLanguageFirstMode() {
    return s.firstMode;
}

void ArmLanguageFirstMode() {
    // Unlike ResetLanguagePage, keeps the page's texts and highlight.
    s.firstMode = 1;
    s.page.nBackScreen = SCREEN_LANGUAGE;
    s.afterChoice = SCREEN_MAIN_MENU;
    SetBackwardChoicePage(nullptr);
}

void LeaveLanguageFirstMode() {
    s.firstMode = 0;
    s.page.nBackScreen = SCREEN_GAME_OPTIONS;
    s.afterChoice = SCREEN_GAME_OPTIONS;
    // Outside the first mode a language goes back to the game options.
    SetBackwardChoicePage(&s.page);
}

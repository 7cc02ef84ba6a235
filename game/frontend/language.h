// The language page: English, French or German (Italian and Spanish stay hidden), first at every
// process start, and the screens that set a language and rebuild every page text.
#pragma once
#include <cstdint>

struct GameInfo;
struct MenuPage;

MenuPage* GetLanguagePage();
int32_t RunLanguagePage(GameInfo* info);
int32_t SetLanguageEnglish(GameInfo* info);
int32_t SetLanguageFrench(GameInfo* info);
int32_t SetLanguageGerman(GameInfo* info);
int32_t SetLanguageItalian(GameInfo* info);
int32_t SetLanguageSpanish(GameInfo* info);
void BuildLanguageTexts(GameInfo* info);
// Applies the highlighted language as if chosen; 2 when the highlight is no language.
int32_t ChooseHighlightedLanguage();
int32_t IsLanguageFirstMode();
void ArmLanguageFirstMode();   // back 35, then the main menu
void LeaveLanguageFirstMode(); // back 28, then the game options
// The page empty and in its first mode, as the process starts (BeginFrontEnd).
void ResetLanguagePage();
// Every page text of the front end in the current language (with the main menu's pages): at every
// front-end start and after a language change.
void BuildAllPageTexts(GameInfo* info);

// The main menu, the race menu and the race-option pages that set up a race in the game state, the
// game-options menu, the quit screen, and the rebuild of every page text in the current language.
#pragma once
#include <cstdint>

struct GameInfo;
struct MenuPage;

// Screen handlers.
int32_t RunMainMenu(GameInfo* info);
int32_t RunRaceMenu(GameInfo* info);
int32_t StartSingleRace(GameInfo* info);
int32_t RunRaceOptions(GameInfo* info);
int32_t RunChampRaceOptions(GameInfo* info);
int32_t RunDifficultyPage(GameInfo* info);
int32_t RunTimeTrialOptions(GameInfo* info);
int32_t StartChampionship(GameInfo* info);
int32_t StartShowdown(GameInfo* info);
int32_t RunNewChampionship(GameInfo* info);
int32_t RunLinkOptions(GameInfo* info);
int32_t StartLinkup(GameInfo* info);
int32_t RunGameOptions(GameInfo* info);
int32_t ReloadConfigScreen(GameInfo* info);

// Value items.
void DecreasePlayers(MenuPage* page, GameInfo* info);
void IncreasePlayers(MenuPage* page, GameInfo* info);
void ShorterRace(MenuPage* page, GameInfo* info);
void LongerRace(MenuPage* page, GameInfo* info);
void ToggleQualifyOrBoost(MenuPage* page, GameInfo* info);
void ToggleQualify(MenuPage* page, GameInfo* info);
void PreviousWeather(MenuPage* page, GameInfo* info);
void NextWeather(MenuPage* page, GameInfo* info);
void ToggleGhost(MenuPage* page, GameInfo* info);

// Laps of race-length choice 0-6 (1, 2, 3, 5, 10, 15, 20); 0 for choice 7, the time trial's no limit.
int32_t LapsForRaceLength(int32_t choice);
// The largest race-length choice of the mode: 7 in a time trial, else 6.
int32_t MaxRaceLength(int32_t mode);

// Label texts, formatted into out (kMenuTextSize bytes).
void RaceLengthText(const GameInfo* info, char* out);
void QualifyText(const GameInfo* info, char* out);
void CarBoostText(const GameInfo* info, char* out);
void WeatherText(const GameInfo* info, char* out);
void GhostChoiceText(const GameInfo* info, char* out);

// Text builders.
void BuildMainMenuTexts(GameInfo* info);
void BuildRaceMenuTexts(GameInfo* info);    // also sets the highlight from the last game mode
void BuildRaceOptionsTexts(GameInfo* info); // also sets nLaps from the single-race length
void BuildDifficultyTexts(GameInfo* info);  // highlight from nDifficulty
void BuildTimeTrialTexts(GameInfo* info);
void BuildNewChampionshipTexts(GameInfo* info);
void BuildLinkOptionsTexts(GameInfo* info); // also sets nLaps from the link-up length
void BuildGameOptionsTexts(GameInfo* info);

// nDifficulty from the difficulty page's highlight (0 EASY, 1 MEDIUM, 2 HARD).
void StoreDifficulty(GameInfo* info);
// The race menu's showdown item shows once the showdown is unlocked.
void ShowShowdownItem(int32_t on);
// The race-menu highlight as the last game mode leaves it: 0 single race, 1 championship (and any
// other mode), 2 the showdown, 3 time trial, 4 link-up; 0 when that item is hidden.
int32_t RaceMenuHighlight(const GameInfo* info);
void HighlightShowdownItem();
void HighlightSingleRaceItem();
void ShowLinkupItem(int32_t on); // and highlights it

MenuPage* GetMainMenuPage();
MenuPage* GetRaceMenuPage();
MenuPage* GetRaceOptionsPage();
MenuPage* GetDifficultyPage();
MenuPage* GetTimeTrialPage();
MenuPage* GetNewChampionshipPage();
MenuPage* GetLinkOptionsPage();
MenuPage* GetGameOptionsPage();

// Puts the pages back as at process start (BeginFrontEnd).
void ResetMainMenuPages();

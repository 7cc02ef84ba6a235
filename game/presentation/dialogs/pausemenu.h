// The pause menu: freezes the race and, while open, runs in place of the race's update; the same
// machinery shows the race-again question and, on page 5, the hidden pause of a lost focus.
// Closing it outside link-up play moves every race timer on by the paused span.
#pragma once
#include <cstdint>

constexpr int32_t kPauseHoldOff = 4; // gPlayerControls.pauseLockout after every resume
constexpr int32_t kPauseMaxItems = 4;
constexpr int32_t kPauseItemText = 64;

// What selecting an item does.
enum PauseAction : int32_t {
    PAUSE_CONTINUE = 0,
    PAUSE_OPTIONS,
    PAUSE_END_QUALIFY,
    PAUSE_QUIT, // page 0: the quit question, the race-again page or, in link-up, out at once
    PAUSE_EFFECTS_VOLUME,
    PAUSE_MUSIC_VOLUME,
    PAUSE_RACE_MUSIC,
    PAUSE_BACK,         // options and value page back to page 0
    PAUSE_QUIT_CONFIRM, // quit question and race-again page: leave the race
    PAUSE_QUIT_BACK,    // the quit question's "no"
    PAUSE_RESTART,
    PAUSE_VALUE,
};

struct PauseItem {
    int32_t nAction; // PauseAction
    char szText[kPauseItemText];
};

// One player's row of the race-again table: name, session wins, total or gap, and its row.
constexpr int32_t kRaceAgainRows = 8;
struct RaceAgainRow {
    char szName[16];
    char szWins[12];
    char szTotal[20];
    int32_t nRow; // 0 on top: ordered by total time
};
// The players that take part, in roster order; answers how many.
int32_t BuildRaceAgainTable(RaceAgainRow rows[kRaceAgainRows]);

void ResetPauseMenu();
// Queues an opening for the next frame; ApplyPauseRequest opens it.
void RequestPause(int32_t page, int32_t controller, int32_t allowEscape);
void ApplyPauseRequest();
void OpenPauseMenu(int32_t page, int32_t controller, int32_t allowEscape);
void RunPauseMenu();
void ResumeRace();
void DrawPauseMenu();
// What closing the menu restores: the race state and the phase.
void SetPauseRestore(int16_t dataState, int16_t phase);

// The page's title and items for the game mode and round; answers the item count (0 for page 5).
int32_t GetPauseItems(int32_t page, const char** title, PauseItem items[kPauseMaxItems]);

// GameInfo's volumes, 0-100 in steps of 10; each answers 1 when something changed.
int32_t LowerEffectsVolume();
int32_t RaiseEffectsVolume();
int32_t LowerMusicVolume();
int32_t RaiseMusicVolume();
int32_t ToggleRaceMusic();

int32_t GetPausePage();
int32_t GetPauseItem();
int32_t GetPauseAllowEscape();
int32_t GetPauseQuit();
void ClearPauseQuit();
// The quit of the quit question and of the race-again page: the CD track stops, a time trial keeps
// its best lap as the ghost, and the race frame leaves.
void ConfirmPauseQuit();

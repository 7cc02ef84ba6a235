// The front end as the engine and the race see it: its start-up, the table of 53 screens, and the few
// services and values they call or read.
#pragma once
#include <cstdint>

#include "game/frontend/blend.h" // the blend table and the fonts' mask hook

struct GameInfo;
struct SurfaceRecord;
struct Rect16;

enum ScreenId : int32_t {
    SCREEN_NONE = 0,
    SCREEN_MAIN_MENU = 2,
    SCREEN_START_RACE = 7,
    SCREEN_LANGUAGE = 35,
    SCREEN_LAP_RECORDS_1 = 44,
    SCREEN_HIGH_SCORES = 46,
    SCREEN_QUIT = 52,
};
constexpr int32_t kScreenCount = 53;

// A screen: takes the game state, answers the next screen (its own id to stay).
typedef int32_t (*ScreenHandler)(GameInfo* info);

struct ScreenTableEntry {
    int32_t nId;
    ScreenHandler pHandler;
};

// The first screen: 35 at the first start of the process (firstStart set), 46 after a championship,
// 44 after a time trial, else 2; 52 when a start-up step fails.
int32_t InitFrontend(GameInfo* info, int32_t firstStart);
// The handler of row id; the id stored beside it is not compared. Null for an id outside 0-52.
ScreenHandler GetScreenHandler(int32_t id);

// The current screen's page stands and takes input.
extern int32_t gMenuPageReady;

// NUMLOCK in the keyboard state: 0x81 (down and toggled) when on, else 0.
void SetNumLockState(int32_t on);
void SaveNumLockState();
// Nonzero when the circuit may be chosen.
int32_t IsTrackUnlocked(int32_t circuit, const GameInfo* info);
int32_t ChooseHighlightedLanguage();
// Prepares the race phases and answers 7; on that answer the shell enters the race.
int32_t StartRaceScreen(GameInfo* info);
int32_t QuitScreen(GameInfo* info);
// The slot 0-2 of resolution 0-2 in the chosen display device's mode list; -1 when it lacks it.
int32_t FindDisplayModeSlot(int32_t resolution);

// Registers the race's table of front-end services and the record tables' reset; once at start-up.
void RegisterFrontEndServices();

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
    SCREEN_TITLE = 1,
    SCREEN_MAIN_MENU = 2,
    SCREEN_CAR_SELECT = 4,
    SCREEN_NAME_ENTRY = 5,
    SCREEN_TRACK_SELECT = 6,
    SCREEN_START_RACE = 7,
    SCREEN_QUIT_QUESTION = 9,
    SCREEN_IDLE_10 = 10,
    SCREEN_RACE_MENU = 11,
    SCREEN_SINGLE_RACE = 12,
    SCREEN_RACE_OPTIONS = 13,
    SCREEN_TIME_TRIAL = 14,
    SCREEN_CHAMP_OPTIONS = 15,
    SCREEN_LINK_DEVICES = 16,
    SCREEN_LINK_OPTIONS = 17,
    SCREEN_LINKUP = 18,
    SCREEN_HOST_JOIN = 19,
    SCREEN_HOST = 20,
    SCREEN_JOIN = 21,
    SCREEN_IDLE_22 = 22,
    SCREEN_SESSIONS = 23,
    SCREEN_CHAMPIONSHIP = 25,
    SCREEN_SHOWDOWN = 26,
    SCREEN_DIFFICULTY = 27,
    SCREEN_GAME_OPTIONS = 28,
    SCREEN_SOUND = 29,
    SCREEN_GRAPHICS = 30,
    SCREEN_CONTROLLERS = 31,
    SCREEN_CONTROLLER_SETUP = 32,
    SCREEN_JOYSTICK_PANEL = 33,
    SCREEN_REDEFINE_KEYS = 34,
    SCREEN_LANGUAGE = 35,
    SCREEN_SET_ENGLISH = 36,
    SCREEN_SET_FRENCH = 37,
    SCREEN_SET_GERMAN = 38,
    SCREEN_SET_ITALIAN = 39,
    SCREEN_SET_SPANISH = 40,
    SCREEN_LOAD_CHAMPIONSHIP = 42,
    SCREEN_HOLD = 43,
    SCREEN_LAP_RECORDS_1 = 44,
    SCREEN_LAP_RECORDS_2 = 45,
    SCREEN_HIGH_SCORES = 46,
    SCREEN_CHAMP_NEW_LOAD = 47,
    SCREEN_SAVED_GAMES = 48,
    SCREEN_RELOAD_CONFIG = 49,
    SCREEN_NEW_CHAMPIONSHIP = 50,
    SCREEN_WAITING_ROOM = 51,
    SCREEN_QUIT = 52,
};
constexpr int32_t kScreenCount = 53;

// A screen: takes the game state, answers the next screen (its own id to stay).
typedef int32_t (*ScreenHandler)(GameInfo* info);

struct ScreenTableEntry {
    int32_t nId;
    ScreenHandler pHandler;
};

// The first screen: 35 at the first start of the process (firstStart set) or while the language page
// is in its first mode, 46 after a championship, 44 after a time trial, else 2; 52 when a start-up
// step fails.
int32_t InitFrontend(GameInfo* info, int32_t firstStart);
// The handler of row id; the id stored beside it is not compared. Null for an id outside 0-52.
ScreenHandler GetScreenHandler(int32_t id);

// The current screen's page stands and takes input: the screens and the shell set it through
// SetMenuPageReady (0 makes the page be shown afresh).
extern const int32_t& gMenuPageReady;
void SetMenuPageReady(int32_t on);
// The page-ready flag off and no NUMLOCK saved, as the process starts (BeginFrontEnd).
void ResetFrontEndShared();

// NUMLOCK in the keyboard state: 0x81 (down and toggled) when on, else 0.
void SetNumLockState(int32_t on);
void SaveNumLockState();
// NUMLOCK as it was when the process started.
void RestoreNumLock();
// Nonzero when the circuit may be chosen.
int32_t IsTrackUnlocked(int32_t circuit, const GameInfo* info);
// Saves the settings (not for a demonstration), fades out, releases the front end, leaves exclusive
// mode, prepares the race phases and answers 7, on which the shell enters the race; run again while
// gMenuPageReady is set, it only clears it.
int32_t StartRaceScreen(GameInfo* info);
// The first frame fades out, saves the settings, restores NUMLOCK and releases the front end; later
// frames only restore NUMLOCK. Answers 52, on which the shell ends the program.
int32_t QuitScreen(GameInfo* info);
// The slot 0-2 of resolution 0-2 in the chosen display device's mode list; -1 when it lacks it.
int32_t FindDisplayModeSlot(int32_t resolution);

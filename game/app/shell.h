// The application shell: the program entry, the game window and its procedure, the message loop, the
// main tick that runs a front-end or a race frame, the idle and attract timers, and frame pacing.
#pragma once
#include <cstdint>

#include "game/frontend/frontend.h" // the screen ids and handlers
#include "platform/win32.h"

// The title: window class, caption and the single-instance test.
constexpr const char* kGameTitle = "Vexaline";

constexpr uint32_t kLargeHeapBytes = 10088448;
constexpr uint32_t kSmallHeapBytes = 8362286;

constexpr int32_t kIdleLimitMainMenu = 1800;
constexpr int32_t kIdleLimitElsewhere = 5400;
constexpr int32_t kIdleLimitAfterDemo = 300;
constexpr int32_t kLanguageTimeout = 1200;
constexpr int32_t kCdPollTicks = 60;

typedef void (*AppHandler)();

// What the loaded screen keeps; every front end's start and return clears it and opens on the main menu.
struct ShellScreens {
    int32_t current = SCREEN_MAIN_MENU;
    int32_t loaded = 0;
    int32_t previous = 0;
    int32_t cdPollTicks = 0;
};

// The attract mode's and the language screen's idle counts, which held controls start again.
struct ShellIdle {
    int32_t ticks = 0;
    int32_t languageTicks = 0;
};

// What the shell's window, loop, main tick and pacing show the rest of the program.
struct ShellShared {
    HWND mainWindow = nullptr;
    int32_t appActive = 0;
    int32_t quitRequested = 0;
    int32_t shuttingDown = 0;

    int32_t inRace = 0;
    int32_t frontEndReady = 0;
    int32_t firstStart = 1;
    ShellScreens screens{.current = SCREEN_NONE}; // no screen before the first front end
    ShellIdle idle;
    int32_t attractEnabled = 1;
    int32_t demoRanOut = 0;
    int32_t languageTimeout = 1;

    uint32_t framePeriod = 0;
    uint32_t frameMark = 0;
};
// Read-only: the shell writes it.
extern const ShellShared& gShell;

// The program entry; answers 0 after the shutdown, or at once when the game already runs.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Registers the class and creates, shows and focuses the window; pushes DestroyMainWindow. 1 or 0.
int32_t CreateMainWindow(HINSTANCE instance, HWND* window, const char* className, WNDPROC procedure);
// The game's own window (gShell.mainWindow) as CreateMainWindow makes it, under the title, and the program's
// instance kept. 1 or 0.
int32_t OpenGameWindow(HINSTANCE instance, WNDPROC procedure);
int32_t DestroyMainWindow();
void HideMouseCursor();
void ShowMouseCursor();
void SetShuttingDown();
void RequestQuit();
void PumpMessages();
// Waits for one message and dispatches it; 0 when it was the quit, which is posted again.
int32_t WaitForMessage();
void SetActivateHandler(AppHandler handler);
void SetDeactivateHandler(AppHandler handler);
// Registers every subsystem's services with the ones below it; WinMain runs it first.
void InstallSubsystemHooks();
// Every window, loop, main-tick and pacing value of the shell as the program starts, the display's
// shutdown flag off again; WinMain starts from it.
void ResetShellState();

// The heap size for the machine's physical memory, before kHeapSizeScale.
uint32_t ChooseHeapSize(int32_t physicalMB);
// Fatal unless the command line has exactly three words; words 0 and 1 become the folders.
void CheckStartupArguments(const char* commandLine);
int32_t RunMainTick();
void SetFrontEndInitialised(int32_t ready);
// The main tick runs race frames while set: the shell sets it when the start-race screen answers, the
// race's return to the front end clears it; a race started without the front end sets it itself.
void SetInRace(int32_t on);
void ResetScreenState();
int32_t GetPreviousScreen();
int32_t GetCurrentScreen();
void SetCurrentScreen(int32_t screen);
void ResetIdleTimers();
void EnableAttractMode(int32_t on);
void ReturnToFrontEnd();

// Frame period := a/b seconds from now on.
void SetFramePeriod(int32_t a, int32_t b);
void SetFramePeriodSixtieths(int32_t n);
// Frames run unpaced, as before any period is set, until the next SetFramePeriod.
void StopFramePacing();
// Waits for the end of the frame period, dispatching messages meanwhile.
void WaitFrame();
// Counts from then to now, modulo 2^32.
uint32_t CountsSince(uint32_t now, uint32_t then);

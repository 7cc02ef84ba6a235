#include "game/app/shell.h"

#include <cstddef>
#include <cstdio>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/cmdline.h"
#include "game/engine/input/controls.h"
#include "game/engine/display/display.h"
#include "game/engine/films/films.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/core/files.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/sound/sound.h"
#include "game/engine/display/vgapalette.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontendbegin.h"
#include "game/frontend/services.h"
#include "game/frontend/language.h"
#include "game/frontend/startup.h"
#include "game/frontend/menu.h"
#include "game/frontend/nameentry.h"
#include "game/frontend/recordtables.h"
#include "game/linkup/linkscreens.h"
#include "game/linkup/linkup.h"
#include "game/linkup/lobby.h"
#include "game/linkup/netrace.h"
#include "game/linkup/roster.h"
#include "game/presentation/presentation.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/state/racehooks.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceframe.h"
#include "platform/win32.h"
#include "platform/extensions.h"

HINSTANCE gInstance;
HWND gMainWindow;
int32_t gAppActive;
int32_t gQuitRequested;
int32_t gShuttingDown;
int32_t gHideCursor = 1;

int32_t gInRace;
int32_t gFrontEndReady;
int32_t gFirstStart = 1;
int32_t gControlsPrimed;
int32_t gCurrentScreen;
int32_t gLoadedScreen;
int32_t gPreviousScreen;
int32_t gIdleTicks;
int32_t gAttractEnabled = 1;
int32_t gOnMainMenu;
int32_t gDemoRanOut;
int32_t gLanguageTimeout = 1;
int32_t gLanguageTicks;
int32_t gCdPollTicks;

uint32_t gFramePeriod;
uint32_t gFrameMark;
int32_t gFramePacing;

namespace {

AppHandler gActivateHandler;
AppHandler gDeactivateHandler;
ScreenHandler gScreenHandler;

// The demonstration circuit is drawn at random; a config that locks nearly everything must not keep
// the draw going for ever.
constexpr int kDemoCircuitDraws = 1000;

uint32_t CounterNow() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<uint32_t>(count.QuadPart);
}

// A whole number 0 to n-1 from the runtime's generator.
int32_t RandomBelow(int32_t n) {
    return MulFixed((crt::rand() & 0x7FFF) * 2, n);
}

// The lowest circuit 0-8 the demonstration may use, or -1 when the settings allow none.
int32_t FirstDemoCircuit() {
    for (int32_t c = 0; c < kHiddenCircuit; c++)
        if (IsTrackUnlocked(c, gpGameInfo)) return c;
    return -1;
}

// The command line's first word, the installation folder, split as the command line is; the heap
// the split keeps its words on is not there yet.
void FirstWord(const char* line, char* out, size_t size) {
    size_t length = 0;
    const char* p = line ? line : "";
    while (*p == ' ') p++;
    const char stop = *p == '"' ? *p++ : ' ';
    for (; *p && *p != stop; p++)
        if (length + 1 < size) out[length++] = *p;
    out[length] = 0;
}

void StartDemoRace() {
    int32_t fallback = FirstDemoCircuit();
    if (fallback < 0) return; // nothing to show: the menu simply stays
    SetMenuPageReady(0);
    gDemoRanOut = 1;
    BackUpRaceSettings(gpGameInfo);
    int32_t circuit = fallback;
    for (int i = 0; i < kDemoCircuitDraws; i++) {
        int32_t drawn = RandomBelow(kTrackCount);
        if (drawn != kHiddenCircuit && IsTrackUnlocked(drawn, gpGameInfo)) {
            circuit = drawn;
            break;
        }
    }
    gpGameInfo->nTrack = circuit;
    gpGameInfo->nWeather = RandomBelow(kWeatherCount);
    gpGameInfo->bAttractDemo = 1;
    gpGameInfo->nGameMode = SINGLE_RACE;
    gpGameInfo->bNoQualify = 0;
    gpGameInfo->nLocalPlayers = 1;
    gCurrentScreen = SCREEN_START_RACE;
}

void RunInitialisationTick() {
    ResetScreenState();
    SetFramePeriod(2, 60);
    if (gFirstStart) SaveNumLockState();
    if (!gpGameInfo->bAttractDemo && !gFirstStart) gpGameInfo->nWeather = gpGameInfo->nSavedWeather;
    if (gpGameInfo->bAttractDemo) {
        RestoreRaceSettings(gpGameInfo);
        gpGameInfo->bAttractDemo = 0;
        gDemoRanOut = gpGameInfo->bDemoInterrupted == 0 ? 1 : 0;
        gpGameInfo->bDemoInterrupted = 0;
    } else {
        gDemoRanOut = 0;
    }
    gCurrentScreen = InitFrontend(gpGameInfo, gFirstStart);
    // The idle timers and the attract mode are the shell's: they start again with every front end.
    EnableAttractMode(1);
    ResetIdleTimers();
    gFirstStart = 0;
    gFrontEndReady = 1;
}

// The idle count of the attract mode: held controls start it again; past its limit the main menu
// starts a demonstration race and any other screen goes back to the main menu.
void StepAttractMode() {
    if (!gAttractEnabled) return;
    int32_t limit = gDemoRanOut   ? kIdleLimitAfterDemo
                    : gOnMainMenu ? kIdleLimitMainMenu
                                  : kIdleLimitElsewhere;
    if (++gIdleTicks <= limit) return;
    gIdleTicks = 0;
    if (gOnMainMenu) {
        StartDemoRace();
    } else {
        // Name entry, the garage, the track choice and the link options leave attract on:
        // the session they belong to goes with them.
        AbandonLinkSession();
        SetMenuPageReady(0);
        gCurrentScreen = SCREEN_MAIN_MENU;
    }
}

// A screen other than the loaded one takes over: its handler, the main-menu flag, attract on again.
void EnterCurrentScreen() {
    if (gCurrentScreen == gLoadedScreen) return;
    char line[48];
    std::snprintf(line, sizeof line, "screen %d -> %d\n", gLoadedScreen, gCurrentScreen);
    OutputDebugStringA(line);
    gPreviousScreen = gLoadedScreen;
    gLoadedScreen = gCurrentScreen;
    gScreenHandler = GetScreenHandler(gCurrentScreen);
    gOnMainMenu = gCurrentScreen == SCREEN_MAIN_MENU ? 1 : 0;
    gAttractEnabled = 1;
    if (gCurrentScreen != SCREEN_LANGUAGE) gLanguageTimeout = 0;
}

void RunFrontEndTick() {
    if (!gControlsPrimed) {
        PollAllControls();
        gControlsPrimed = 1;
    } else if (GetAllControlsHeld() & 0xFFFF) {
        ResetIdleTimers();
        gDemoRanOut = 0;
    }

    if (++gCdPollTicks > kCdPollTicks) {
        PollCdTrack(1);
        gCdPollTicks = 0;
    }

    if (gLanguageTimeout && ++gLanguageTicks > kLanguageTimeout) {
        gCurrentScreen = ChooseHighlightedLanguage();
        gLanguageTimeout = 0;
        gIdleTicks = 0;
    }

    StepAttractMode();
    PollLobbyMessages();
    EnterCurrentScreen();

    // A screen id from outside the table has no handler: the main menu takes over.
    if (!gScreenHandler) gScreenHandler = GetScreenHandler(SCREEN_MAIN_MENU);
    const int32_t ran = gLoadedScreen;
    gCurrentScreen = gScreenHandler(gpGameInfo);
    // The start-race screen answers its own id once the race is prepared: the race begins.
    if (ran == SCREEN_START_RACE && gCurrentScreen == SCREEN_START_RACE) gInRace = 1;
    // The quit screen answers its own id once the configuration is saved: the program ends.
    if (ran == SCREEN_QUIT && gCurrentScreen == SCREEN_QUIT) RequestQuit();
    WaitFrame();
}

int32_t QuitRequested() {
    return gQuitRequested;
}

void SetFrontEndActivateHandler(void (*handler)()) {
    SetActivateHandler(handler);
}

const FrontEndShellHooks kFrontEndShell = {
    .ResetIdleTimers = ResetIdleTimers,
    .PumpMessages = PumpMessages,
    .HideMouseCursor = HideMouseCursor,
    .SetActivateHandler = SetFrontEndActivateHandler,
    .IsQuitPending = QuitRequested,
};

// The link layer as the front end's start reaches it.
const FrontEndLinkHooks kFrontEndLink = {
    .InitLinkLayer = InitLinkLayer,
    .SetApplicationGuid = SetApplicationGuid,
    .ResetLinkRosterFlags = ResetLinkRosterFlags,
    .SetLobbyPolling = SetLobbyPolling,
    .SetLinkSessionJoined = SetLinkSessionJoined,
    .SetWaitingRoomOpen = SetWaitingRoomOpen,
    .InitHostJoinPageTexts = InitHostJoinPageTexts,
    .ResetLobby = ResetLobby,
};

const LinkScreenShellHooks kLinkScreenShell = {
    .GetPreviousScreen = GetPreviousScreen,
    .SetCurrentScreen = SetCurrentScreen,
    .EnableAttractMode = EnableAttractMode,
};

// The link layer as the name entry reaches it: a hosted session is the link-up screens' opened
// session, and the player is made through the lobby.
const NameEntryLinkHooks kNameEntryLink = {
    .HostSession =
        [](const char* name, int32_t playerLimit) {
            const int32_t hosted = HostSession(name, playerLimit);
            if (hosted) SetLinkSessionOpened(1);
            return hosted;
        },
    .IsSessionCreated = IsLinkSessionOpened,
    .CreateLocalPlayer = CreateLocalPlayer,
    .DestroyLocalPlayer = [] { DestroyLocalPlayer(GetLocalDpid()); },
    .SetLobbyPolling = SetLobbyPolling,
    .SetLinkSessionJoined = SetLinkSessionJoined,
    .ShowLinkMessage = [](const char* text) { ShowLinkMessage(text, 1, gpGameInfo); },
};

const RaceShellHooks kShellHooks = {
    .ReturnToFrontEnd = ReturnToFrontEnd,
    .SetFrontEndInitialised = SetFrontEndInitialised,
    .SetActivateHandler = SetActivateHandler,
    .SetDeactivateHandler = SetDeactivateHandler,
    .SetFramePeriod = SetFramePeriod,
    .WaitFrame = WaitFrame,
    .PumpMessages = PumpMessages,
    // Without a window (the test harnesses) nothing can take the focus away.
    .IsAppActive = [] { return int32_t(gAppActive || !gMainWindow); },
    .WaitForMessage = WaitForMessage,
};

} // namespace

void ResetShellState() {
    gInstance = nullptr;
    gMainWindow = nullptr;
    gAppActive = 0;
    gQuitRequested = 0;
    gShuttingDown = 0;
    SetDisplayShuttingDown(0);
    gHideCursor = 1;
    gInRace = 0;
    gFrontEndReady = 0;
    gFirstStart = 1;
    gControlsPrimed = 0;
    gCurrentScreen = 0;
    gLoadedScreen = 0;
    gPreviousScreen = 0;
    gIdleTicks = 0;
    gAttractEnabled = 1;
    gOnMainMenu = 0;
    gDemoRanOut = 0;
    gLanguageTimeout = 1;
    gLanguageTicks = 0;
    gCdPollTicks = 0;
    gFramePeriod = 0;
    gFrameMark = 0;
    gFramePacing = 0;
    gActivateHandler = nullptr;
    gDeactivateHandler = nullptr;
    gScreenHandler = nullptr;
}

void InstallSubsystemHooks() {
    SetRaceShellHooks(&kShellHooks);
    RegisterRaceControl();
    SetFilmHooks({[] { return gMainWindow; }, [] { return gAppActive; }});
    RegisterPresentationServices();
    RegisterFrontEndServices();
    SetFrontEndShellHooks(&kFrontEndShell);
    SetFrontEndLinkHooks(&kFrontEndLink);
    SetNameEntryLinkHooks(&kNameEntryLink);
    RegisterLinkUpServices();
    SetLinkScreenShellHooks(&kLinkScreenShell);
    RegisterLinkUpScreens();
}

LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        if (gMainWindow) {
            PAINTSTRUCT paint;
            BeginPaint(gMainWindow, &paint);
            EndPaint(gMainWindow, &paint);
        }
        return 0;
    case WM_ACTIVATEAPP:
        gAppActive = static_cast<int32_t>(wParam);
        if (gAppActive) {
            RestoreLostSurfaces();
            if (gActivateHandler) gActivateHandler();
        } else if (gDeactivateHandler) {
            gDeactivateHandler();
        }
        return 0;
    case WM_CLOSE:
    case WM_ERASEBKGND:
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
        return 0;
    case WM_SETCURSOR:
        if (gHideCursor) SetCursor(nullptr);
        return 0;
    case WM_SYSCOMMAND:
        // Compared whole: the low four bits are not masked.
        if (wParam == SC_MOUSEMENU || wParam == SC_KEYMENU || wParam == SC_SCREENSAVE ||
            wParam == SC_MONITORPOWER)
            return 0;
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int32_t CreateMainWindow(HINSTANCE instance, HWND* window, const char* className, WNDPROC procedure) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className;
    if (!RegisterClassA(&windowClass)) return 0;
    HWND created = CreateWindowExA(WS_EX_TOPMOST, className, className, WS_POPUP | WS_SYSMENU, 0, 0,
                                   GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                                   nullptr, instance, nullptr);
    if (!created) return 0;
    *window = created;
    SetDisplayWindow(created);
    SetControlWindow(instance, created);
    ShowWindow(created, SW_SHOWMAXIMIZED);
    UpdateWindow(created);
    SetFocus(created);
    PushCleanup(DestroyMainWindow, 0);
    return 1;
}

int32_t DestroyMainWindow() {
    BOOL destroyed = gMainWindow ? DestroyWindow(gMainWindow) : FALSE;
    gMainWindow = nullptr;
    SetDisplayWindow(nullptr);
    SetControlWindow(nullptr, nullptr);
    return destroyed ? 1 : 0;
}

void HideMouseCursor() {
    gHideCursor = 1;
}
void ShowMouseCursor() {
    gHideCursor = 0;
}
void SetShuttingDown() {
    gShuttingDown = 1;
    SetDisplayShuttingDown(1);
}
void RequestQuit() {
    gQuitRequested = 1;
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            SendMessageA(gMainWindow, msg.message, msg.wParam, msg.lParam);
            return;
        }
        DispatchMessageA(&msg);
    }
}

int32_t WaitForMessage() {
    WaitMessage();
    MSG msg;
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
        // The quit goes back to the main loop.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return 0;
    }
    DispatchMessageA(&msg);
    return 1;
}

void SetActivateHandler(AppHandler handler) {
    gActivateHandler = handler;
}
void SetDeactivateHandler(AppHandler handler) {
    gDeactivateHandler = handler;
}

uint32_t ChooseHeapSize(int32_t physicalMB) {
    return physicalMB > 16 ? kLargeHeapBytes : kSmallHeapBytes;
}

void CheckStartupArguments(const char* commandLine) {
    // A render mode other than 1 to 4 is as unusable as a missing one: the display would take it
    // for a mode it has no set-up for.
    const int32_t words = SplitCommandLine(commandLine);
    const char* mode = words == 3 ? GetCommandToken(2) : nullptr;
    constexpr const char* kRunSetup =
        "You cannot run the Brevanox.exe program directly !\nPlease try running Setup.exe instead.";
    if (!mode) ReportFatal(kRunSetup);
    if (mode[0] < '1' || mode[0] > '4' || mode[1]) {
        // Three words came, so whoever started the game meant them: the box says which one it refused.
        char message[kCommandWordChars + 160];
        std::snprintf(message, sizeof message, "%s\nThe render mode '%s' is not one of 1, 2, 3 or 4.",
                      kRunSetup, mode);
        ReportFatal(message);
    }
    SetHardDrivePath(GetCommandToken(0));
    SetCdPath(GetCommandToken(1));
    if (gpGameInfo->dwMagic != kGameInfoMagic) {
        ResetRecordTables(gpGameInfo);
        gFirstStart = 1;
    } else if (gpGameInfo->nLanguage == -1) {
        gFirstStart = 1;
        gpGameInfo->nLanguage = 0;
    } else {
        gFirstStart = 0;
    }
}

int32_t RunMainTick() {
    if (GetAsyncKeyState(VK_NUMLOCK) & 0x8000) SetNumLockState(1);
    if (gInRace) {
        RunRaceFrame();
        return 0;
    }
    if (!gFrontEndReady) {
        RunInitialisationTick();
        return 0;
    }
    RunFrontEndTick();
    return 0;
}

void SetFrontEndInitialised(int32_t ready) {
    gFrontEndReady = ready;
}

void ResetScreenState() {
    gLoadedScreen = 0;
    gCurrentScreen = SCREEN_MAIN_MENU;
    gPreviousScreen = 0;
    gLanguageTicks = 0;
    gCdPollTicks = 0;
}

int32_t GetPreviousScreen() {
    return gPreviousScreen;
}
int32_t GetCurrentScreen() {
    return gCurrentScreen;
}
void SetCurrentScreen(int32_t screen) {
    gCurrentScreen = screen;
}

void ResetIdleTimers() {
    gIdleTicks = 0;
    gpGameInfo->bAttractDemo = 0;
    gLanguageTicks = 0;
}

void EnableAttractMode(int32_t on) {
    if (on == 1) ResetIdleTimers();
    gAttractEnabled = on;
}

void ReturnToFrontEnd() {
    gFrontEndReady = 0;
    SetRaceSceneActive(0);
    gpGameInfo->ChampInfo.bChampInProgress = 0;
    if (gpGameInfo->nGameMode == LINK_UP) {
        TraceNetMessageCounts();
        CloseLinkLayer();
    }
    // A session lost in the race is over once the front end is back.
    ClearLinkSessionLost();
    ResetScreenState();
    LeaveExclusiveMode();
    gInRace = 0;
}

void SetFramePeriod(int32_t a, int32_t b) {
    // A zero denominator would divide by zero: pacing stays as it was.
    if (b == 0) return;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    uint32_t f = static_cast<uint32_t>(frequency.QuadPart);
    gFramePeriod = static_cast<uint32_t>(a) * f / static_cast<uint32_t>(b);
    gFrameMark = CounterNow();
    gFramePacing = 1;
}

void SetFramePeriodSixtieths(int32_t n) {
    SetFramePeriod(n, 60);
}

void WaitFrame() {
    if (!gFramePacing) return;
    uint32_t now;
    uint32_t elapsed;
    do {
        now = CounterNow();
        elapsed = CountsSince(now, gFrameMark);
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    } while (elapsed < gFramePeriod);
    gFrameMark = now;
}

uint32_t CountsSince(uint32_t now, uint32_t then) {
    return now - then;
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    if (FindWindowA(kGameTitle, kGameTitle)) {
        // The window says nothing to whoever started this one: the words do.
        char folder[kCommandWordChars + 1];
        FirstWord(commandLine, folder, sizeof folder);
        std::fprintf(stderr, "brevanox: the game is already running (install folder '%s' not started)\n",
                     folder);
        return 1;
    }
    // A run starts as the process does, whatever an earlier run in it left.
    ResetShellState();
    ResetGameInfo();
    BeginFrontEnd();
    gInstance = instance;
    InstallSubsystemHooks();
    InitMemoryHeap(ChooseHeapSize(GetPhysicalMemoryMB()) * kHeapSizeScale);
    ReadDac(gSavedStartupPalette);
    CheckStartupArguments(commandLine);
    if (!CreateMainWindow(instance, &gMainWindow, kGameTitle, MainWndProc)) gQuitRequested = 1;

    while (!gQuitRequested) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, nullptr, 0, 0)) break;
            DispatchMessageA(&msg);
        }
        if (gAppActive) {
            RunMainTick();
        } else {
            WaitMessage();
            // A quit that arrives while the game waits ends the loop as well.
            if (!GetMessageA(&msg, nullptr, 0, 0)) break;
            DispatchMessageA(&msg);
        }
    }

    // The window's close button and Ctrl+C end the game as the quit screen does, with the settings
    // kept; in a race (a demonstration's own settings among them) the start of the race saved them.
    const int closed = PlatformCloseRequest();
    if (closed && !gQuitRequested && gFrontEndReady && !gInRace && !gpGameInfo->bAttractDemo) {
        SaveConfigFile(gpGameInfo);
        RestoreNumLock();
    }
    SetShuttingDown();
    UnwindAllCleanups();
    return closed == 2 ? 130 : 0;
}

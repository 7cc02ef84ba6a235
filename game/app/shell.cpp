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
#include "game/race/session/shellhooks.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceframe.h"
#include "game/app/testing.h"
#include "platform/win32.h"
#include "platform/extensions.h"

namespace {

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

// The shell's state for one run of the program, reset by assignment as the run starts.
struct ShellState {
    HINSTANCE instance = nullptr;
    HWND mainWindow = nullptr;
    int32_t appActive = 0;
    int32_t quitRequested = 0;
    int32_t shuttingDown = 0;
    int32_t hideCursor = 1;

    int32_t inRace = 0;
    int32_t frontEndReady = 0;
    int32_t firstStart = 1;
    int32_t controlsPrimed = 0;
    ShellScreens screens{.current = SCREEN_NONE}; // no screen before the first front end
    ShellIdle idle;
    int32_t attractEnabled = 1;
    int32_t onMainMenu = 0;
    int32_t demoRanOut = 0;
    int32_t languageTimeout = 1;

    uint32_t framePeriod = 0;
    uint32_t frameMark = 0;
    int32_t framePacing = 0;

    AppHandler activateHandler = nullptr;
    AppHandler deactivateHandler = nullptr;
    ScreenHandler screenHandler = nullptr;
};
ShellState s;

} // namespace

constinit const HWND& gMainWindow = s.mainWindow;
constinit const int32_t& gAppActive = s.appActive;
constinit const int32_t& gInRace = s.inRace;
constinit const int32_t& gFrontEndReady = s.frontEndReady;
constinit const int32_t& gFirstStart = s.firstStart;
constinit const int32_t& gIdleTicks = s.idle.ticks;
constinit const int32_t& gDemoRanOut = s.demoRanOut;

constinit const int32_t& gQuitRequested = s.quitRequested;
constinit const int32_t& gShuttingDown = s.shuttingDown;
constinit const int32_t& gCurrentScreen = s.screens.current;
constinit const int32_t& gLoadedScreen = s.screens.loaded;
constinit const int32_t& gAttractEnabled = s.attractEnabled;
constinit const int32_t& gLanguageTimeout = s.languageTimeout;
constinit const int32_t& gCdPollTicks = s.screens.cdPollTicks;
constinit const uint32_t& gFramePeriod = s.framePeriod;
constinit const uint32_t& gFrameMark = s.frameMark;

namespace {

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
    s.demoRanOut = 1;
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
    s.screens.current = SCREEN_START_RACE;
}

void RunInitialisationTick() {
    ResetScreenState();
    SetFramePeriod(2, 60);
    if (s.firstStart) SaveNumLockState();
    if (!gpGameInfo->bAttractDemo && !s.firstStart) gpGameInfo->nWeather = gpGameInfo->nSavedWeather;
    if (gpGameInfo->bAttractDemo) {
        RestoreRaceSettings(gpGameInfo);
        gpGameInfo->bAttractDemo = 0;
        s.demoRanOut = gpGameInfo->bDemoInterrupted == 0 ? 1 : 0;
        gpGameInfo->bDemoInterrupted = 0;
    } else {
        s.demoRanOut = 0;
    }
    s.screens.current = InitFrontend(gpGameInfo, s.firstStart);
    // The idle timers and the attract mode are the shell's: they start again with every front end.
    EnableAttractMode(1);
    ResetIdleTimers();
    s.firstStart = 0;
    s.frontEndReady = 1;
}

// The idle count of the attract mode: held controls start it again; past its limit the main menu
// starts a demonstration race and any other screen goes back to the main menu.
void StepAttractMode() {
    if (!s.attractEnabled) return;
    int32_t limit = s.demoRanOut   ? kIdleLimitAfterDemo
                    : s.onMainMenu ? kIdleLimitMainMenu
                                   : kIdleLimitElsewhere;
    if (++s.idle.ticks <= limit) return;
    s.idle.ticks = 0;
    if (s.onMainMenu) {
        StartDemoRace();
    } else {
        // Name entry, the garage, the track choice and the link options leave attract on:
        // the session they belong to goes with them.
        AbandonLinkSession();
        SetMenuPageReady(0);
        s.screens.current = SCREEN_MAIN_MENU;
    }
}

// A screen other than the loaded one takes over: its handler, the main-menu flag, attract on again.
void EnterCurrentScreen() {
    if (s.screens.current == s.screens.loaded) return;
    char line[48];
    std::snprintf(line, sizeof line, "screen %d -> %d\n", s.screens.loaded, s.screens.current);
    OutputDebugStringA(line);
    s.screens.previous = s.screens.loaded;
    s.screens.loaded = s.screens.current;
    s.screenHandler = GetScreenHandler(s.screens.current);
    s.onMainMenu = s.screens.current == SCREEN_MAIN_MENU ? 1 : 0;
    s.attractEnabled = 1;
    if (s.screens.current != SCREEN_LANGUAGE) s.languageTimeout = 0;
}

void RunFrontEndTick() {
    if (!s.controlsPrimed) {
        PollAllControls();
        s.controlsPrimed = 1;
    } else if (GetAllControlsHeld() & 0xFFFF) {
        ResetIdleTimers();
        s.demoRanOut = 0;
    }

    if (++s.screens.cdPollTicks > kCdPollTicks) {
        PollCdTrack(1);
        s.screens.cdPollTicks = 0;
    }

    if (s.languageTimeout && ++s.idle.languageTicks > kLanguageTimeout) {
        s.screens.current = ChooseHighlightedLanguage();
        s.languageTimeout = 0;
        s.idle.ticks = 0;
    }

    StepAttractMode();
    PollLobbyMessages();
    EnterCurrentScreen();

    // A screen id from outside the table has no handler: the main menu takes over.
    if (!s.screenHandler) s.screenHandler = GetScreenHandler(SCREEN_MAIN_MENU);
    const int32_t ran = s.screens.loaded;
    s.screens.current = s.screenHandler(gpGameInfo);
    // The start-race screen answers its own id once the race is prepared: the race begins.
    if (ran == SCREEN_START_RACE && s.screens.current == SCREEN_START_RACE) s.inRace = 1;
    // The quit screen answers its own id once the configuration is saved: the program ends.
    if (ran == SCREEN_QUIT && s.screens.current == SCREEN_QUIT) RequestQuit();
    WaitFrame();
}

int32_t QuitRequested() {
    return s.quitRequested;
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
    .IsAppActive = [] { return int32_t(s.appActive || !s.mainWindow); },
    .WaitForMessage = WaitForMessage,
};

} // namespace

void ResetShellState() {
    s = ShellState{};
    SetDisplayShuttingDown(0);
}

void InstallSubsystemHooks() {
    SetRaceShellHooks(&kShellHooks);
    RegisterRaceControl();
    SetFilmHooks({[] { return s.mainWindow; }, [] { return s.appActive; }});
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
        if (s.mainWindow) {
            PAINTSTRUCT paint;
            BeginPaint(s.mainWindow, &paint);
            EndPaint(s.mainWindow, &paint);
        }
        return 0;
    case WM_ACTIVATEAPP:
        s.appActive = static_cast<int32_t>(wParam);
        if (s.appActive) {
            RestoreLostSurfaces();
            if (s.activateHandler) s.activateHandler();
        } else if (s.deactivateHandler) {
            s.deactivateHandler();
        }
        return 0;
    case WM_CLOSE:
    case WM_ERASEBKGND:
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
        return 0;
    case WM_SETCURSOR:
        if (s.hideCursor) SetCursor(nullptr);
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

int32_t OpenGameWindow(HINSTANCE instance, WNDPROC procedure) {
    s.instance = instance;
    return CreateMainWindow(instance, &s.mainWindow, kGameTitle, procedure);
}

int32_t DestroyMainWindow() {
    BOOL destroyed = s.mainWindow ? DestroyWindow(s.mainWindow) : FALSE;
    s.mainWindow = nullptr;
    SetDisplayWindow(nullptr);
    SetControlWindow(nullptr, nullptr);
    return destroyed ? 1 : 0;
}

void HideMouseCursor() {
    s.hideCursor = 1;
}
void ShowMouseCursor() {
    s.hideCursor = 0;
}
void SetShuttingDown() {
    s.shuttingDown = 1;
    SetDisplayShuttingDown(1);
}
void RequestQuit() {
    s.quitRequested = 1;
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            SendMessageA(s.mainWindow, msg.message, msg.wParam, msg.lParam);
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
    s.activateHandler = handler;
}
void SetDeactivateHandler(AppHandler handler) {
    s.deactivateHandler = handler;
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
        s.firstStart = 1;
    } else if (gpGameInfo->nLanguage == -1) {
        s.firstStart = 1;
        gpGameInfo->nLanguage = 0;
    } else {
        s.firstStart = 0;
    }
}

int32_t RunMainTick() {
    if (GetAsyncKeyState(VK_NUMLOCK) & 0x8000) SetNumLockState(1);
    if (s.inRace) {
        RunRaceFrame();
        return 0;
    }
    if (!s.frontEndReady) {
        RunInitialisationTick();
        return 0;
    }
    RunFrontEndTick();
    return 0;
}

void SetFrontEndInitialised(int32_t ready) {
    s.frontEndReady = ready;
}

void SetInRace(int32_t on) {
    s.inRace = on;
}

void SetFirstStart(int32_t on) {
    s.firstStart = on;
}

void SetDemoRanOut(int32_t on) {
    s.demoRanOut = on;
}

void SetIdleTicks(int32_t ticks) {
    s.idle.ticks = ticks;
}

void ResetScreenState() {
    s.screens = {};
}

int32_t GetPreviousScreen() {
    return s.screens.previous;
}
int32_t GetCurrentScreen() {
    return s.screens.current;
}
void SetCurrentScreen(int32_t screen) {
    s.screens.current = screen;
}

void ResetIdleTimers() {
    s.idle = {};
    gpGameInfo->bAttractDemo = 0;
}

void EnableAttractMode(int32_t on) {
    if (on == 1) ResetIdleTimers();
    s.attractEnabled = on;
}

void ReturnToFrontEnd() {
    s.frontEndReady = 0;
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
    s.inRace = 0;
}

void SetFramePeriod(int32_t a, int32_t b) {
    // A zero denominator would divide by zero: pacing stays as it was.
    if (b == 0) return;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    uint32_t f = static_cast<uint32_t>(frequency.QuadPart);
    s.framePeriod = static_cast<uint32_t>(a) * f / static_cast<uint32_t>(b);
    s.frameMark = CounterNow();
    s.framePacing = 1;
}

void StopFramePacing() {
    s.framePacing = 0;
}

void SetFramePeriodSixtieths(int32_t n) {
    SetFramePeriod(n, 60);
}

void WaitFrame() {
    if (!s.framePacing) return;
    uint32_t now;
    uint32_t elapsed;
    do {
        now = CounterNow();
        elapsed = CountsSince(now, s.frameMark);
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    } while (elapsed < s.framePeriod);
    s.frameMark = now;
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
    InstallSubsystemHooks();
    InitMemoryHeap(ChooseHeapSize(GetPhysicalMemoryMB()) * kHeapSizeScale);
    SaveStartupDac();
    CheckStartupArguments(commandLine);
    if (!OpenGameWindow(instance, MainWndProc)) s.quitRequested = 1;

    while (!s.quitRequested) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, nullptr, 0, 0)) break;
            DispatchMessageA(&msg);
        }
        if (s.appActive) {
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
    if (closed && !s.quitRequested && s.frontEndReady && !s.inRace && !gpGameInfo->bAttractDemo) {
        SaveConfigFileAtQuit(gpGameInfo);
        RestoreNumLock();
    }
    SetShuttingDown();
    UnwindAllCleanups();
    return closed == 2 ? 130 : 0;
}

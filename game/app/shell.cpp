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

// The shell's state for one run of the program, reset by assignment as the run starts.
struct ShellState {
    ShellShared shared;
    HINSTANCE instance = nullptr;
    int32_t hideCursor = 1;
    int32_t controlsPrimed = 0;
    int32_t onMainMenu = 0;
    int32_t framePacing = 0;

    AppHandler activateHandler = nullptr;
    AppHandler deactivateHandler = nullptr;
    ScreenHandler screenHandler = nullptr;
};
ShellState s;

} // namespace

constinit const ShellShared& gShell = s.shared;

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
    s.shared.demoRanOut = 1;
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
    s.shared.screens.current = SCREEN_START_RACE;
}

void RunInitialisationTick() {
    ResetScreenState();
    SetFramePeriod(2, 60);
    if (s.shared.firstStart) SaveNumLockState();
    if (!gpGameInfo->bAttractDemo && !s.shared.firstStart) gpGameInfo->nWeather = gpGameInfo->nSavedWeather;
    if (gpGameInfo->bAttractDemo) {
        RestoreRaceSettings(gpGameInfo);
        gpGameInfo->bAttractDemo = 0;
        s.shared.demoRanOut = gpGameInfo->bDemoInterrupted == 0 ? 1 : 0;
        gpGameInfo->bDemoInterrupted = 0;
    } else {
        s.shared.demoRanOut = 0;
    }
    s.shared.screens.current = InitFrontend(gpGameInfo, s.shared.firstStart);
    // The idle timers and the attract mode are the shell's: they start again with every front end.
    EnableAttractMode(1);
    ResetIdleTimers();
    s.shared.firstStart = 0;
    s.shared.frontEndReady = 1;
}

// The idle count of the attract mode: held controls start it again; past its limit the main menu
// starts a demonstration race and any other screen goes back to the main menu.
void StepAttractMode() {
    if (!s.shared.attractEnabled) return;
    int32_t limit = s.shared.demoRanOut ? kIdleLimitAfterDemo
                    : s.onMainMenu      ? kIdleLimitMainMenu
                                        : kIdleLimitElsewhere;
    if (++s.shared.idle.ticks <= limit) return;
    s.shared.idle.ticks = 0;
    if (s.onMainMenu) {
        StartDemoRace();
    } else {
        // Name entry, the garage, the track choice and the link options leave attract on:
        // the session they belong to goes with them.
        AbandonLinkSession();
        SetMenuPageReady(0);
        s.shared.screens.current = SCREEN_MAIN_MENU;
    }
}

// A screen other than the loaded one takes over: its handler, the main-menu flag, attract on again.
void EnterCurrentScreen() {
    if (s.shared.screens.current == s.shared.screens.loaded) return;
    char line[48];
    std::snprintf(line, sizeof line, "screen %d -> %d\n", s.shared.screens.loaded, s.shared.screens.current);
    OutputDebugStringA(line);
    s.shared.screens.previous = s.shared.screens.loaded;
    s.shared.screens.loaded = s.shared.screens.current;
    s.screenHandler = GetScreenHandler(s.shared.screens.current);
    s.onMainMenu = s.shared.screens.current == SCREEN_MAIN_MENU ? 1 : 0;
    s.shared.attractEnabled = 1;
    if (s.shared.screens.current != SCREEN_LANGUAGE) s.shared.languageTimeout = 0;
}

void RunFrontEndTick() {
    if (!s.controlsPrimed) {
        PollAllControls();
        s.controlsPrimed = 1;
    } else if (GetAllControlsHeld() & 0xFFFF) {
        ResetIdleTimers();
        s.shared.demoRanOut = 0;
    }

    if (++s.shared.screens.cdPollTicks > kCdPollTicks) {
        PollCdTrack(1);
        s.shared.screens.cdPollTicks = 0;
    }

    if (s.shared.languageTimeout && ++s.shared.idle.languageTicks > kLanguageTimeout) {
        s.shared.screens.current = ChooseHighlightedLanguage();
        s.shared.languageTimeout = 0;
        s.shared.idle.ticks = 0;
    }

    StepAttractMode();
    PollLobbyMessages();
    EnterCurrentScreen();

    // A screen id from outside the table has no handler: the main menu takes over.
    if (!s.screenHandler) s.screenHandler = GetScreenHandler(SCREEN_MAIN_MENU);
    const int32_t ran = s.shared.screens.loaded;
    s.shared.screens.current = s.screenHandler(gpGameInfo);
    // The start-race screen answers its own id once the race is prepared: the race begins.
    if (ran == SCREEN_START_RACE && s.shared.screens.current == SCREEN_START_RACE) s.shared.inRace = 1;
    // The quit screen answers its own id once the configuration is saved: the program ends.
    if (ran == SCREEN_QUIT && s.shared.screens.current == SCREEN_QUIT) RequestQuit();
    WaitFrame();
}

int32_t QuitRequested() {
    return s.shared.quitRequested;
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
    .IsAppActive = [] { return int32_t(s.shared.appActive || !s.shared.mainWindow); },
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
    SetFilmHooks({[] { return s.shared.mainWindow; }, [] { return s.shared.appActive; }});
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
        if (s.shared.mainWindow) {
            PAINTSTRUCT paint;
            BeginPaint(s.shared.mainWindow, &paint);
            EndPaint(s.shared.mainWindow, &paint);
        }
        return 0;
    case WM_ACTIVATEAPP:
        s.shared.appActive = static_cast<int32_t>(wParam);
        if (s.shared.appActive) {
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
    return CreateMainWindow(instance, &s.shared.mainWindow, kGameTitle, procedure);
}

int32_t DestroyMainWindow() {
    BOOL destroyed = s.shared.mainWindow ? DestroyWindow(s.shared.mainWindow) : FALSE;
    s.shared.mainWindow = nullptr;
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
    s.shared.shuttingDown = 1;
    SetDisplayShuttingDown(1);
}
void RequestQuit() {
    s.shared.quitRequested = 1;
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            SendMessageA(s.shared.mainWindow, msg.message, msg.wParam, msg.lParam);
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
        s.shared.firstStart = 1;
    } else if (gpGameInfo->nLanguage == -1) {
        s.shared.firstStart = 1;
        gpGameInfo->nLanguage = 0;
    } else {
        s.shared.firstStart = 0;
    }
}

int32_t RunMainTick() {
    if (GetAsyncKeyState(VK_NUMLOCK) & 0x8000) SetNumLockState(1);
    if (s.shared.inRace) {
        RunRaceFrame();
        return 0;
    }
    if (!s.shared.frontEndReady) {
        RunInitialisationTick();
        return 0;
    }
    RunFrontEndTick();
    return 0;
}

void SetFrontEndInitialised(int32_t ready) {
    s.shared.frontEndReady = ready;
}

void SetInRace(int32_t on) {
    s.shared.inRace = on;
}

void SetFirstStart(int32_t on) {
    s.shared.firstStart = on;
}

void SetDemoRanOut(int32_t on) {
    s.shared.demoRanOut = on;
}

void SetIdleTicks(int32_t ticks) {
    s.shared.idle.ticks = ticks;
}

void ResetScreenState() {
    s.shared.screens = {};
}

int32_t GetPreviousScreen() {
    return s.shared.screens.previous;
}
int32_t GetCurrentScreen() {
    return s.shared.screens.current;
}
void SetCurrentScreen(int32_t screen) {
    s.shared.screens.current = screen;
}

void ResetIdleTimers() {
    s.shared.idle = {};
    gpGameInfo->bAttractDemo = 0;
}

void EnableAttractMode(int32_t on) {
    if (on == 1) ResetIdleTimers();
    s.shared.attractEnabled = on;
}

void ReturnToFrontEnd() {
    s.shared.frontEndReady = 0;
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
    s.shared.inRace = 0;
}

void SetFramePeriod(int32_t a, int32_t b) {
    // A zero denominator would divide by zero: pacing stays as it was.
    if (b == 0) return;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    uint32_t f = static_cast<uint32_t>(frequency.QuadPart);
    s.shared.framePeriod = static_cast<uint32_t>(a) * f / static_cast<uint32_t>(b);
    s.shared.frameMark = CounterNow();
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
        elapsed = CountsSince(now, s.shared.frameMark);
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    } while (elapsed < s.shared.framePeriod);
    s.shared.frameMark = now;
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
    if (!OpenGameWindow(instance, MainWndProc)) s.shared.quitRequested = 1;

    while (!s.shared.quitRequested) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, nullptr, 0, 0)) break;
            DispatchMessageA(&msg);
        }
        if (s.shared.appActive) {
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
    if (closed && !s.shared.quitRequested && s.shared.frontEndReady && !s.shared.inRace &&
        !gpGameInfo->bAttractDemo) {
        SaveConfigFileAtQuit(gpGameInfo);
        RestoreNumLock();
    }
    SetShuttingDown();
    UnwindAllCleanups();
    return closed == 2 ? 130 : 0;
}

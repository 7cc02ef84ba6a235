/*
 * Carries the Win32 window, message, focus, cursor and journal-hook calls on tables of this
 * process and one window of the host backend. Pump gathers host events, scripted keys and run
 * limits; keys become queued messages, which Look hands to PeekMessageA or GetMessageA and
 * DispatchMessageA passes to the window procedure. SendMessageA skips the queue and calls the
 * procedure directly, so a handler can re-enter much of this code. The shared state is gWin, with
 * the hooks kept beside it in gHooks. A class must be registered before a window of it is created,
 * and it cannot be unregistered while such a window exists.
 */
#include "platform/win32/window.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <strings.h>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/host.h"
#include "platform/win32/clock.h"
#include "platform/win32/core.h"
#include "platform/win32/gdi.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/paths.h"
#include "platform/win32/runlimits.h"
#include "platform/win32/testing.h"

namespace {

constexpr int kMaxClasses = 32;
// HandleOf stores slot + 1 in the low byte of a handle, so this must not go above 255.
constexpr int kMaxWindows = 128;
constexpr size_t kQueueCapacity = 4096;
// Counts the ending null: RegisterClassA refuses a class name of 256 characters or more, while a
// longer caption is cut to 255.
constexpr size_t kMaxName = 256;
constexpr int kMaxPendingActivations = 8;
// Its low byte is 0 and HandleOf never makes a low byte below 1, so this value cannot collide with
// a window of our own.
constexpr uintptr_t kForeignWindow = 0x7F7F0000u;
constexpr DWORD kErrorClassExists = 1410;
constexpr DWORD kErrorNoClass = 1407;
constexpr DWORD kErrorInvalidWindow = 1400;
constexpr int kHitClient = 1;

// Only the address matters: it gives a cursor handle that is not null and stays the same for the
// whole run.
int ArrowCursorTag;

struct WindowClass {
    int used;
    char name[kMaxName];
    WNDCLASSA wc;
};

struct Window {
    int used;
    // Outlives the clearing of the slot, so a handle to a destroyed window does not match the next
    // window in the same slot.
    uint32_t generation;
    int classIndex;
    char caption[kMaxName];
    DWORD style, exStyle;
    HWND parent;
    int x, y, width, height;
    int visible;
    // No WM_PAINT is ever queued for this; Look makes one up for as long as the flag is set on a
    // visible window.
    int needsPaint;
    // Set on the window that owns the host's real window; at most one has it, guarded by
    // hostWindowExists.
    int hostWindow;
    // Set from the start of DestroyWindow until the slot is cleared. WindowOf still finds such a
    // window, so callers that must not touch it test this flag themselves.
    int destroying;
    // Must be -1 when no lock is held, because 0 is a valid descriptor that DestroyWindow would
    // close.
    int lockFd;
    LONG_PTR userData;
};

struct Windows {
    std::array<WindowClass, kMaxClasses> classes{};
    std::array<Window, kMaxWindows> windows{};
    std::deque<MSG> queue;
    // WM_QUIT is a flag and not a queue entry, so it can wait behind the posted messages and needs
    // no room in the queue.
    int quitPosted = 0;
    int quitCode = 0;
    // Unlike quitPosted, reading WM_QUIT does not clear it: once set, the program gets WM_QUIT
    // again each time it asks.
    int limitQuit = 0;
    int closeQuit = 0;    // the host window's close button or Ctrl+C: the run ends as at its limits
    // 0 for none, 1 for the close button, 2 for Ctrl+C. Ctrl+C replaces a 1, but a later close
    // event leaves a 2 alone.
    int closeRequest = 0; // PlatformCloseRequest
    uint64_t lastEmptyPoll = 0;
    int emptyPollRun = 0;
    int pollRests = 0;
    int appActive = 0;
    HWND focus = nullptr;
    int hostWindowExists = 0;
    // Focus changes seen while window procedures may not be called, oldest first; Pump(1) delivers
    // them.
    std::array<int, kMaxPendingActivations> pendingActivations{};
    int pendingCount = 0;
    std::deque<HostEvent> injected;
    HCURSOR cursor = reinterpret_cast<HCURSOR>(&ArrowCursorTag);
    int cursorCount = 0;
    int cursorShown = 1;
    // test controls
    int failRegister = 0;
    int failCreate = 0;
    int screenWidth = 0, screenHeight = 0;
    // -1 lets FindWindowA look at the lock file; 0 or 1 makes it answer "no other instance" or
    // "another instance" without looking.
    int otherInstance = -1;
    HWND capture = nullptr;
};
Windows gWin;

// Installed hooks, oldest first; a removed one keeps its slot empty so handles stay unique.
struct Hook {
    int kind;
    HOOKPROC proc;
    int live;
};
std::vector<Hook> gHooks;
int gHookCalls;

// Slot 0 becomes handle 1, so that no hook has a null handle.
HHOOK HookHandle(size_t index) {
    return reinterpret_cast<HHOOK>(uintptr_t(index + 1));
}

// The next live journal hook older than `after` (null: the newest).
int NextHook(HHOOK after) {
    // A handle is slot + 1, and the loop steps down before it reads. Handle 3 gives from = 2, and
    // the search starts at slot 1, the next older one; null starts at the last slot.
    size_t from = after ? reinterpret_cast<uintptr_t>(after) - 1 : gHooks.size();
    if (from > gHooks.size()) return -1;
    for (size_t i = from; i-- > 0;)
        if (gHooks[i].live && gHooks[i].kind == WH_JOURNALRECORD) return int(i);
    return -1;
}

int IsInputMessage(UINT message) {
    return (message >= WM_KEYDOWN && message <= WM_SYSCHAR) ||
           (message >= WM_MOUSEMOVE && message <= WM_RBUTTONUP);
}

// Runs when Look removes a message, so a message that is peeked at and left in the queue is not
// recorded twice. Only the newest live hook is called; older ones get the event if that hook
// passes it on through CallNextHookEx.
void RecordEvent(const MSG& m) {
    int hook = NextHook(nullptr);
    if (hook < 0 || !IsInputMessage(m.message)) return;
    EVENTMSG event{m.message, UINT(m.wParam), UINT(m.lParam), m.time, m.hwnd};
    ++gHookCalls;
    gHooks[size_t(hook)].proc(HC_ACTION, 0, reinterpret_cast<LPARAM>(&event));
}

HWND HandleOf(int index) {
    // The first window in slot 0 has generation 1 and gets 0x101; in slot 2 it would get 0x103.
    // When slot 0 is used again its handle is 0x201, so the old 0x101 no longer matches.
    uintptr_t v = (uintptr_t(gWin.windows[index].generation & 0xFFFFFF) << 8) | uintptr_t(index + 1);
    return reinterpret_cast<HWND>(v);
}

// Null, the foreign window and stale handles give null. The slot comes from the low byte (0x103
// gives windows[2]), and rebuilding the whole handle then checks the generation.
Window* WindowOf(HWND hwnd, int* indexOut = nullptr) {
    uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
    if (!v || v == kForeignWindow) return nullptr;
    uintptr_t slot = (v & 0xFF);
    if (slot < 1 || slot > kMaxWindows) return nullptr;
    Window& w = gWin.windows[slot - 1];
    if (!w.used || HandleOf(int(slot - 1)) != hwnd) return nullptr;
    if (indexOut) *indexOut = int(slot - 1);
    return &w;
}

WNDPROC ProcOf(const Window& w) {
    return gWin.classes[w.classIndex].wc.lpfnWndProc;
}

void CopyName(char (&out)[kMaxName], const char* in) {
    std::snprintf(out, sizeof out, "%s", in ? in : "");
}

// A WS_CHILD window without a parent is not top-level, nor is any window that has a parent.
int TopLevel(const Window& w) {
    return !w.parent && !(w.style & WS_CHILD);
}

// ---- the single-instance lock: a per-user file locked by the process that owns the window ----

int LockFolder(std::string& out) {
    // The runtime folder is used only when it is an absolute path to an existing directory;
    // otherwise the locks go below the state folder. Every instance must arrive at the same
    // folder, or they would not see each other's locks.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
        out = std::string(runtime) + "/brevanox";
    } else {
        char state[4096];
        if (!PlatformStateFolder(state, sizeof state)) return 0;
        out = std::string(state) + "/locks";
    }
    // A folder left by an earlier run is the normal case, so EEXIST is no failure.
    if (mkdir(out.c_str(), 0700) != 0 && errno != EEXIST) return 0;
    // lstat does not follow a link, so a link under this name is refused, as is a folder owned by
    // another user. The caller then goes on without a lock.
    if (lstat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return 0;
    return 1;
}

// An FNV-1a hash with ASCII capitals folded to small letters, so that names differing only in case
// share one lock file, just as FindWindowA compares names without case.
uint64_t FoldedHash(uint64_t h, const char* s) {
    for (; *s; s++) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        h = (h ^ c) * 0x100000001B3ull;
    }
    return h;
}

int LockPath(const char* className, const char* caption, std::string& out) {
    std::string folder;
    if (!LockFolder(folder)) return 0;
    uint64_t h = FoldedHash(0xCBF29CE484222325ull, className);
    // Mixes in a separator between the two names; without it, class "ab" with caption "c" would
    // hash the same as "a" with "bc".
    h = (h ^ 1u) * 0x100000001B3ull;
    h = FoldedHash(h, caption);
    char name[64];
    std::snprintf(name, sizeof name, "/window-%016llx.lock", static_cast<unsigned long long>(h));
    out = folder + name;
    return 1;
}

// The descriptor returned is the lock: it must stay open as long as the window lives, and the
// system frees it if the process dies. -1 means no lock, and the window is created all the same.
int TakeWindowLock(const char* className, const char* caption) {
    std::string path;
    if (!LockPath(className, caption, path)) return -1;
    // O_CLOEXEC keeps a program started from this one from inheriting the descriptor and holding
    // the lock after the window is gone.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Tries a shared lock, which fails while a window's owner holds the exclusive one. flock ties a
// lock to the opened file, so a lock of this same process would count too; FindWindowA therefore
// goes through its own windows first.
int LockHeldElsewhere(const char* className, const char* caption) {
    std::string path;
    if (!LockPath(className, caption, path)) return 0;
    // Without O_CREAT a mere search leaves no file behind; a missing file means nobody holds the
    // lock.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    int held = 0;
    // Only EWOULDBLOCK means that somebody holds the lock; other errors count as not held.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) held = errno == EWOULDBLOCK;
    close(fd);
    return held;
}

// ---- activation and input ----

void SendToTopLevel(UINT message, WPARAM wParam) {
    for (int i = 0; i < kMaxWindows; i++) {
        Window& w = gWin.windows[i];
        // The slot is tested afresh at each step, because a procedure called earlier in the loop
        // may have destroyed or created windows.
        if (w.used && !w.destroying && TopLevel(w)) SendMessageA(HandleOf(i), message, wParam, 0);
    }
}

// The lowest used slot wins, which need not be the oldest window, since freed slots are filled
// again.
HWND FirstTopLevel(int hostOnly) {
    for (int i = 0; i < kMaxWindows; i++) {
        Window& w = gWin.windows[i];
        if (w.used && !w.destroying && TopLevel(w) && (!hostOnly || w.hostWindow)) return HandleOf(i);
    }
    return nullptr;
}

void SendSetCursor(HWND hwnd) {
    SendMessageA(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELONG(kHitClient, WM_MOUSEMOVE));
}

// On activation the order is WM_KILLFOCUS, WM_SETFOCUS, WM_ACTIVATEAPP, WM_SETCURSOR.
// WM_ACTIVATEAPP goes out only when the state changes, so repeated focus events do not repeat it.
void SetAppActive(int active, HWND focusWindow) {
    if (active) {
        if (focusWindow && gWin.focus != focusWindow) {
            HWND old = gWin.focus;
            // The new focus is stored before any message is sent, so a handler that calls GetFocus
            // sees it, and one that sets the same focus again causes no second round.
            gWin.focus = focusWindow;
            if (old) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(focusWindow), 0);
            SendMessageA(focusWindow, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        }
        if (!gWin.appActive) {
            gWin.appActive = 1;
            SendToTopLevel(WM_ACTIVATEAPP, 1);
        }
        if (focusWindow) SendSetCursor(focusWindow);
    } else {
        HWND old = gWin.focus;
        gWin.focus = nullptr;
        if (old) SendMessageA(old, WM_KILLFOCUS, 0, 0);
        if (gWin.appActive) {
            gWin.appActive = 0;
            SendToTopLevel(WM_ACTIVATEAPP, 0);
        }
    }
}

void DeliverPendingActivations() {
    while (gWin.pendingCount > 0) {
        int active = gWin.pendingActivations[0];
        for (int i = 1; i < gWin.pendingCount; i++)
            gWin.pendingActivations[i - 1] = gWin.pendingActivations[i];
        gWin.pendingCount--;
        // The focus window is chosen at delivery and not at arrival, so a window created in
        // between can still receive the focus.
        SetAppActive(active, active ? FirstTopLevel(1) : nullptr);
    }
}

// Returns 0 and drops the message when the queue is full; PostMessageA reports that as FALSE.
int Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (gWin.queue.size() >= kQueueCapacity) return 0;
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = static_cast<DWORD>(PlatformMillisecondsFromCounts(PlatformClockPeek()));
    gWin.queue.push_back(m);
    return 1;
}

void PostKey(int virtualKey, int down, int scanCode, int repeat) {
    // The keyboard layer is told before a target is looked for, so it hears of the key even when
    // no window can take the message. A result of 0 means there is nothing to post.
    int code = KeyboardHostKey(virtualKey, down);
    if (!code) return;
    HWND target = gWin.focus ? gWin.focus : FirstTopLevel(0);
    if (!target) return;
    int alt = KeyboardIsDown(VK_MENU);
    // With Alt held, or for Alt and F10 themselves, the key goes out as a WM_SYSKEY message;
    // DefWindowProcA builds Alt+F4 on that.
    int sys = alt || code == VK_MENU || code == VK_F10;
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Windows' key layout: repeat count 1 in the low word, scan code from bit 16, Alt in bit 29,
    // previously down in bit 30, release in bit 31. Scan code 0x1E gives 0x001E0001 when first
    // pressed and 0xC01E0001 when released.
    uint32_t lParam = 1u | (uint32_t(scanCode & 0xFF) << 16);
    if (alt) lParam |= 1u << 29;
    if (repeat || !down) lParam |= 1u << 30;
    if (!down) lParam |= 1u << 31;
    Post(target, message, WPARAM(code), LPARAM(int32_t(lParam)));
}

void TakeHostEvent(const HostEvent& e, int allowSend) {
    switch (e.kind) {
    case HostEventKind::FocusGained:
    case HostEventKind::FocusLost: {
        int active = e.kind == HostEventKind::FocusGained;
        // Without allowSend the change is only noted, since the program is not at a point where it
        // expects its procedures to be called. Once kMaxPendingActivations are waiting, further
        // ones are dropped.
        if (allowSend) {
            SetAppActive(active, active ? FirstTopLevel(1) : nullptr);
        } else if (gWin.pendingCount < kMaxPendingActivations) {
            gWin.pendingActivations[gWin.pendingCount++] = active;
        }
        break;
    }
    case HostEventKind::Exposed:
        for (Window& w : gWin.windows)
            if (w.used && w.hostWindow && w.visible) w.needsPaint = 1;
        break;
    case HostEventKind::Close:
        // A program's window may ignore WM_CLOSE (the game's does): the stand-in's close button ends
        // the run as its limits do, so the program leaves its loop and lets go of what it holds.
        gWin.closeQuit = 1;
        if (!gWin.closeRequest) gWin.closeRequest = 1;
        break;
    case HostEventKind::KeyDown:
    case HostEventKind::KeyUp:
        PostKey(e.virtualKey, e.kind == HostEventKind::KeyDown, e.scanCode, e.repeat);
        break;
    case HostEventKind::None:
        break;
    }
}

// Ctrl+C in the terminal asks the run to end as the close button does; the handler is taken back at
// once, so a second Ctrl+C ends a program that no longer looks at its queue.
volatile sig_atomic_t gInterrupted;

// A signal handler may do very little, so it only sets a flag, and the next Pump acts on it.
void TakeInterrupt(int) {
    gInterrupted = 1;
}

void CatchInterruptOnce() {
    // Kept outside gWin, so a test reset does not install the handler a second time.
    static int caught;
    if (caught) return;
    caught = 1;
    struct sigaction action {};
    action.sa_handler = TakeInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

// Set while Pump runs, to stop it from entering itself.
int gPumping;
void (*gPumpHook)();
void (*gPlaybackPump)();
// The two Due functions return nonzero when something is scheduled and write its time in clock
// counts; WaitForInput uses them to sleep no longer than that.
int (*gPlaybackDue)(uint64_t*);
void (*gNetworkService)();
int (*gNetworkDue)(uint64_t*);

// Looks at everything that can arrive: the host's events, the script's keys and the run's limits.
// Window procedures are called only where the program waits for messages (allowSend).
void Pump(int allowSend) {
    // A window procedure or hook called from here may peek for messages itself. That inner call
    // skips the pumping and sees just what is already queued.
    if (gPumping) return;
    gPumping = 1;
    CatchInterruptOnce();
    if (gInterrupted) {
        gWin.closeQuit = 1;
        gWin.closeRequest = 2;
    }
    // Changes put aside by Pump(0) go first, so that they keep their place ahead of the newer
    // focus events read below.
    if (allowSend) DeliverPendingActivations();
    while (!gWin.injected.empty()) {
        HostEvent e = gWin.injected.front();
        gWin.injected.pop_front();
        TakeHostEvent(e, allowSend);
    }
    HostEvent e;
    // The budget stops a steady stream of host events from holding the program here; what is left
    // waits for the next Pump.
    for (int budget = 0; budget < 1024 && HostPollEvent(&e); budget++) TakeHostEvent(e, allowSend);
    int vk = 0, down = 0;
    while (PlatformTakeScriptedKey(&vk, &down)) PostKey(vk, down, 0, 0);
    // Nothing here sets it back to 0, so the run keeps ending even if the program ignores the
    // first WM_QUIT.
    if (PlatformRunLimitReached() || gWin.closeQuit) gWin.limitQuit = 1;
    if (gPumpHook) gPumpHook();
    if (gPlaybackPump) gPlaybackPump();
    if (gNetworkService) gNetworkService();
    gPumping = 0;
}

int Matches(const MSG& m, HWND filter, UINT low, UINT high) {
    if (filter && m.hwnd != filter) return 0;
    // A range of 0 to 0 means no filter by message, as in Windows.
    if (low == 0 && high == 0) return 1;
    return m.message >= low && m.message <= high;
}

int InRange(UINT message, UINT low, UINT high) {
    return (low == 0 && high == 0) || (message >= low && message <= high);
}

// The queue's next message in Windows' order: posted, then WM_QUIT, then WM_PAINT.
int Look(LPMSG out, HWND filter, UINT low, UINT high, int remove) {
    for (auto it = gWin.queue.begin(); it != gWin.queue.end(); ++it) {
        if (!Matches(*it, filter, low, high)) continue;
        // Copied first, because erasing the entry ends the iterator's validity.
        MSG m = *it;
        if (remove) {
            gWin.queue.erase(it);
            // The keyboard layer and the hooks learn of a message only when it is removed, so
            // peeking without PM_REMOVE has no effect on them.
            KeyboardMessageTaken(m.message, m.wParam);
            RecordEvent(m);
        }
        *out = m;
        return 1;
    }
    // The window filter is not looked at here, so WM_QUIT also reaches a caller that asks for one
    // window's messages; only the message range can hold it back.
    if ((gWin.quitPosted || gWin.limitQuit) && InRange(WM_QUIT, low, high)) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = WPARAM(gWin.quitPosted ? gWin.quitCode : 0);
        out->time = static_cast<DWORD>(PlatformMillisecondsFromCounts(PlatformClockPeek()));
        // A posted quit is used up by the read, a limit quit is not. If both are set, the first
        // read gives the program's exit code and later ones give 0.
        if (remove && gWin.quitPosted) gWin.quitPosted = 0;
        return 1;
    }
    // WM_PAINT stays pending even when remove is set: BeginPaint clears needsPaint. A procedure
    // that handles WM_PAINT without BeginPaint is given it again at the next look.
    if (InRange(WM_PAINT, low, high)) {
        for (int i = 0; i < kMaxWindows; i++) {
            Window& w = gWin.windows[i];
            if (!w.used || w.destroying || !w.visible || !w.needsPaint) continue;
            if (filter && HandleOf(i) != filter) continue;
            *out = MSG{};
            out->hwnd = HandleOf(i);
            out->message = WM_PAINT;
            out->time = static_cast<DWORD>(PlatformMillisecondsFromCounts(PlatformClockPeek()));
            return 1;
        }
    }
    return 0;
}

int AnythingWaiting() {
    MSG m;
    return Look(&m, nullptr, 0, 0, 0);
}

// Waits for the next thing that can arrive. On the virtual clock time jumps to the next scripted
// event; with nothing scripted and no window system, time still passes a thirtieth of a second.
void WaitForInput() {
    // Ends up as the earliest of the run's own deadline, the playback's and the network's, with
    // hasDeadline 0 when none has one.
    uint64_t deadline = 0;
    int hasDeadline = PlatformNextRunDeadline(&deadline);
    uint64_t due = 0;
    if (gPlaybackDue && gPlaybackDue(&due) && (!hasDeadline || due < deadline)) {
        deadline = due;
        hasDeadline = 1;
    }
    if (gNetworkDue && gNetworkDue(&due) && (!hasDeadline || due < deadline)) {
        deadline = due;
        hasDeadline = 1;
    }
    uint64_t now = PlatformClockPeek();
    int sdl = HostActiveBackend() == HostBackend::Sdl;
    if (PlatformClockIsVirtual()) {
        // With a deadline the host is only glanced at, since the clock is about to jump there;
        // with none, up to 10 ms of real waiting keeps an idle loop from spinning.
        if (sdl) HostWaitForEvent(hasDeadline ? 0 : 10);
        if (hasDeadline && deadline > now)
            PlatformClockWaitUntil(deadline);
        else if (!hasDeadline && !sdl)
            PlatformClockWaitUntil(now + kPlatformCounterFrequency / 30);
        return;
    }
    // Sleeps at most 10 ms at a time, so that Ctrl+C and the limits are looked at regularly.
    uint64_t waitMs = 10;
    if (hasDeadline) {
        // The added millisecond puts the wake-up past the deadline and not just short of it: 3 ms
        // left waits 4, and a deadline already passed waits 0.
        uint64_t ms = deadline > now ? PlatformMillisecondsFromCounts(deadline - now) + 1 : 0;
        if (ms < waitMs) waitMs = ms;
    }
    HostWaitForEvent(static_cast<uint32_t>(waitMs));
}

// A program that polls an empty queue in a tight loop is waiting (for the next frame): under the
// real clock it rests half a millisecond between polls, well under a frame period, so that the
// waiting costs almost no processor time (the system's own cost of a rest is much of a shorter
// one). The virtual clock never rests, so its runs stay the same.
constexpr uint64_t kTightPollCounts = kPlatformCounterFrequency / 5000; // 0.2 ms between polls
constexpr int kEmptyPollsBeforeRest = 16;
constexpr long kPollRestNanoseconds = 500000;

void RestAfterEmptyPoll() {
    if (PlatformClockIsVirtual()) return;
    uint64_t now = PlatformClockPeek();
    // Counts polls less than 0.2 ms apart; a longer gap starts again at 1. The first 15 tight
    // polls return at once, and the 16th and each one directly after it rest.
    gWin.emptyPollRun = now - gWin.lastEmptyPoll < kTightPollCounts ? gWin.emptyPollRun + 1 : 1;
    gWin.lastEmptyPoll = now;
    if (gWin.emptyPollRun < kEmptyPollsBeforeRest) return;
    timespec rest{0, kPollRestNanoseconds};
    nanosleep(&rest, nullptr);
    gWin.pollRests++;
    gWin.lastEmptyPoll = PlatformClockPeek(); // the rest keeps the run going
}

void ValidFilter(HWND& filter) {
    // Null would mean every window, so a dead handle is turned into a value no window can have.
    // The peek then finds no window's messages but can still return WM_QUIT.
    if (filter && !WindowOf(filter)) filter = reinterpret_cast<HWND>(-1);
}

} // namespace

void PlatformPumpHostInput() {
    // May be called from anywhere in the program, because Pump(0) only queues and notes things and
    // sends no activation messages to window procedures.
    Pump(0);
}

// Declared with the host backends, whose events this layer owns.
void HostPumpEvents() {
    Pump(0);
}

void PlatformPostKeyMessage(int virtualKey, int down, int scanCode) {
    PostKey(virtualKey, down, scanCode, 0);
}

void PlatformSetPumpHook(void (*hook)()) {
    gPumpHook = hook;
}

void PlatformSetPlaybackHook(void (*pump)(), int (*nextDue)(uint64_t*)) {
    gPlaybackPump = pump;
    gPlaybackDue = nextDue;
}

void PlatformSetNetworkHook(void (*service)(), int (*nextDue)(uint64_t*)) {
    gNetworkService = service;
    gNetworkDue = nextDue;
}

// Only posts the message: appActive and the focus stay as they are, unlike with SetAppActive.
void PlatformPostAppActivation(int active) {
    for (int i = 0; i < kMaxWindows; i++) {
        Window& w = gWin.windows[i];
        if (w.used && !w.destroying && TopLevel(w))
            Post(HandleOf(i), WM_ACTIVATEAPP, WPARAM(active ? 1 : 0), 0);
    }
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName ||
        !windowClass->lpfnWndProc)
        return 0;
    if (gWin.failRegister) return 0;
    if (std::strlen(windowClass->lpszClassName) >= kMaxName) return 0;
    int free = -1;
    // The loop runs to the end even after a free slot is found, since a class of the same name may
    // sit in a later one.
    for (int i = 0; i < kMaxClasses; i++) {
        WindowClass& c = gWin.classes[i];
        if (c.used && strcasecmp(c.name, windowClass->lpszClassName) == 0) {
            SetLastError(kErrorClassExists);
            return 0;
        }
        if (!c.used && free < 0) free = i;
    }
    if (free < 0) return 0;
    WindowClass& c = gWin.classes[free];
    c.used = 1;
    CopyName(c.name, windowClass->lpszClassName);
    c.wc = *windowClass;
    // Points the stored class at its own copy of the name, so the caller's string need not outlive
    // this call.
    c.wc.lpszClassName = c.name;
    c.wc.lpszMenuName = nullptr;
    return static_cast<ATOM>(0xC000 + free);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (!className) return FALSE;
    for (int i = 0; i < kMaxClasses; i++) {
        WindowClass& c = gWin.classes[i];
        if (!c.used || strcasecmp(c.name, className) != 0) continue;
        // ProcOf reads the class table at each call, so a class must stay while one of its
        // windows, even one being destroyed, still uses it.
        for (const Window& w : gWin.windows)
            if (w.used && w.classIndex == i) return FALSE;
        c = WindowClass{};
        return TRUE;
    }
    return FALSE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    if (gWin.failCreate || !className) return nullptr;
    int classIndex = -1;
    for (int i = 0; i < kMaxClasses; i++)
        if (gWin.classes[i].used && strcasecmp(gWin.classes[i].name, className) == 0) classIndex = i;
    if (classIndex < 0) {
        SetLastError(kErrorNoClass);
        return nullptr;
    }
    if (parent && !WindowOf(parent)) {
        SetLastError(kErrorInvalidWindow);
        return nullptr;
    }
    int index = -1;
    for (int i = 0; i < kMaxWindows && index < 0; i++)
        if (!gWin.windows[i].used) index = i;
    if (index < 0) return nullptr;
    Window& w = gWin.windows[index];
    // Read before the slot is cleared, as the new handle has to differ from the last one given out
    // for this slot.
    uint32_t generation = w.generation + 1;
    w = Window{};
    w.used = 1;
    w.generation = generation;
    w.classIndex = classIndex;
    CopyName(w.caption, windowName);
    // Visibility is kept in the visible field; the window starts hidden, and ShowWindow at the end
    // shows it if WS_VISIBLE was asked for.
    w.style = style & ~DWORD(WS_VISIBLE);
    w.exStyle = exStyle;
    w.parent = parent;
    w.x = x;
    w.y = y;
    w.width = width == CW_USEDEFAULT ? 640 : width;
    w.height = height == CW_USEDEFAULT ? 480 : height;
    w.lockFd = -1;
    HWND hwnd = HandleOf(index);
    if (TopLevel(w)) {
        // The first top-level window gets the host's window; others made while it exists live only
        // in this table.
        if (!gWin.hostWindowExists) {
            if (!HostCreateWindow(w.caption, w.width, w.height)) {
                // Frees the slot but keeps the generation, so that the next window here still gets
                // a new handle.
                w = Window{};
                w.generation = generation;
                return nullptr;
            }
            w.hostWindow = 1;
            gWin.hostWindowExists = 1;
        }
        // A lock that cannot be taken does not stop the window. The names hashed are the class's
        // registered one and the stored caption, and FindWindowA in another process must ask for
        // the same pair to find it.
        w.lockFd = TakeWindowLock(gWin.classes[classIndex].name, w.caption);
        if (w.lockFd >= 0) PlatformRunWindowLocked();
    }
    CREATESTRUCTA cs{param,
                     instance,
                     menu,
                     parent,
                     w.height,
                     w.width,
                     y,
                     x,
                     LONG(style),
                     w.caption,
                     gWin.classes[classIndex].name,
                     exStyle};
    // As in Windows, WM_NCCREATE refuses with 0 and WM_CREATE with -1; a refused WM_NCCREATE means
    // WM_CREATE is not sent. DestroyWindow then does the full teardown, so the procedure still
    // gets WM_DESTROY and the host window and lock are released.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

BOOL ShowWindow(HWND hwnd, int command) {
    Window* w = WindowOf(hwnd);
    if (!w) return FALSE;
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    if (command == SW_HIDE) {
        w->visible = 0;
        if (w->hostWindow) HostShowWindow(0);
        if (gWin.focus == hwnd) SetAppActive(0, nullptr);
        return wasVisible;
    }
    // Only the step from hidden to visible asks for a repaint; showing a visible window again does
    // not.
    if (!w->visible) w->needsPaint = 1;
    w->visible = 1;
    if (w->hostWindow) HostShowWindow(1);
    int activates = command != SW_SHOWNOACTIVATE && command != SW_SHOWNA && command != SW_SHOWMINNOACTIVE &&
                    command != SW_MINIMIZE;
    // Comes last because it calls window procedures, which may destroy this window; w is not read
    // afterwards.
    if (activates && TopLevel(*w)) SetAppActive(1, hwnd);
    return wasVisible;
}

BOOL UpdateWindow(HWND hwnd) {
    Window* w = WindowOf(hwnd);
    if (!w) return FALSE;
    // Sent directly and not through the queue, so the painting is done when this returns.
    if (w->visible && w->needsPaint) SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

HWND SetFocus(HWND hwnd) {
    HWND previous = gWin.focus;
    // Dropping the focus leaves the application active: the old window gets WM_KILLFOCUS, but no
    // WM_ACTIVATEAPP follows.
    if (!hwnd) {
        if (previous) {
            gWin.focus = nullptr;
            SendMessageA(previous, WM_KILLFOCUS, 0, 0);
        }
        return previous;
    }
    if (!WindowOf(hwnd)) {
        SetLastError(kErrorInvalidWindow);
        return nullptr;
    }
    SetAppActive(1, hwnd);
    return previous;
}

HWND GetFocus() {
    return gWin.focus;
}
HWND GetActiveWindow() {
    // The focus window stands for the active one, so this is null while the application is
    // inactive or nothing has the focus.
    return gWin.appActive ? gWin.focus : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    int index = -1;
    Window* w = WindowOf(hwnd, &index);
    // The destroying flag makes a second call from inside WM_DESTROY return FALSE instead of
    // tearing the window down twice.
    if (!w || w->destroying) return FALSE;
    w->destroying = 1;
    for (int i = 0; i < kMaxWindows; i++)
        if (gWin.windows[i].used && gWin.windows[i].parent == hwnd) DestroyWindow(HandleOf(i));
    if (gWin.focus == hwnd) gWin.focus = nullptr;
    // The slot is still filled during both messages, so the procedure can use its handle and read
    // its user data until WM_NCDESTROY returns.
    WNDPROC proc = ProcOf(*w);
    proc(hwnd, WM_DESTROY, 0, 0);
    proc(hwnd, WM_NCDESTROY, 0, 0);
    // Waiting messages for this window are thrown away, as there is no procedure left to take
    // them.
    for (auto it = gWin.queue.begin(); it != gWin.queue.end();)
        it = it->hwnd == hwnd ? gWin.queue.erase(it) : it + 1;
    if (w->hostWindow) {
        HostDestroyWindow();
        gWin.hostWindowExists = 0;
    }
    // Closing the descriptor releases the single-instance lock, and other processes stop finding
    // this window.
    if (w->lockFd >= 0) close(w->lockFd);
    uint32_t generation = w->generation;
    *w = Window{};
    w->generation = generation;
    if (!FirstTopLevel(0)) gWin.appActive = 0;
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    // FindWindowA hands this handle out for another instance, so a program that checks the answer
    // must see it as a window.
    if (reinterpret_cast<uintptr_t>(hwnd) == kForeignWindow) return TRUE;
    Window* w = WindowOf(hwnd);
    return w && !w->destroying;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    for (int i = 0; i < kMaxWindows; i++) {
        const Window& w = gWin.windows[i];
        if (!w.used || w.destroying || !TopLevel(w)) continue;
        if (className && strcasecmp(gWin.classes[w.classIndex].name, className) != 0) continue;
        if (windowName && strcasecmp(w.caption, windowName) != 0) continue;
        return HandleOf(i);
    }
    // A test's setting goes before the real lock, but after the search through our own windows.
    if (gWin.otherInstance >= 0) return gWin.otherInstance ? reinterpret_cast<HWND>(kForeignWindow) : nullptr;
    // The lock file's name is a hash of both class and caption, so another instance can be found
    // only when both are given.
    if (className && windowName && LockHeldElsewhere(className, windowName))
        return reinterpret_cast<HWND>(kForeignWindow);
    return nullptr;
}

int GetSystemMetrics(int index) {
    int w = 640, h = 480;
    if (gWin.screenWidth > 0) {
        w = gWin.screenWidth;
        h = gWin.screenHeight;
    } else if (index == SM_CXSCREEN || index == SM_CYSCREEN) {
        HostScreenSize(&w, &h);
    }
    if (index == SM_CXSCREEN) return w;
    if (index == SM_CYSCREEN) return h;
    return 0;
}

// The rectangle is ignored and the whole window is marked. A hidden window may be marked too; it
// is painted once it is visible.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    if (!hwnd) {
        for (Window& w : gWin.windows)
            if (w.used) w.needsPaint = 1;
        return TRUE;
    }
    Window* w = WindowOf(hwnd);
    if (!w) return FALSE;
    w->needsPaint = 1;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    Window* w = WindowOf(hwnd);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, w->width, w->height};
    return TRUE;
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (!msg) return FALSE;
    ValidFilter(window);
    Pump(1);
    if (Look(msg, window, filterMin, filterMax, (removeMessage & PM_REMOVE) != 0)) {
        gWin.emptyPollRun = 0;
        return TRUE;
    }
    RestAfterEmptyPoll();
    return FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    // -1 reports an error and is not FALSE, so a loop that tests only for nonzero would go on
    // after it.
    if (!msg) return -1;
    if (window && !WindowOf(window)) {
        SetLastError(kErrorInvalidWindow);
        return -1;
    }
    for (;;) {
        Pump(1);
        if (Look(msg, window, filterMin, filterMax, 1)) return msg->message == WM_QUIT ? FALSE : TRUE;
        WaitForInput();
    }
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    Window* w = WindowOf(msg->hwnd);
    // The window may have gone since the message was read, so the handle is checked again here.
    if (!w || w->destroying) return 0;
    // Key messages are traced as they reach a window procedure, so a run can show what it was sent.
    if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_SYSKEYDOWN ||
        msg->message == WM_SYSKEYUP) {
        char trace[kMaxName + 64];
        std::snprintf(trace, sizeof trace, "%s 0x%02X to \"%s\"\n",
                      msg->message == WM_KEYDOWN      ? "WM_KEYDOWN"
                      : msg->message == WM_KEYUP      ? "WM_KEYUP"
                      : msg->message == WM_SYSKEYDOWN ? "WM_SYSKEYDOWN"
                                                      : "WM_SYSKEYUP",
                      unsigned(msg->wParam & 0xFF), w->caption);
        OutputDebugStringA(trace);
    }
    return ProcOf(*w)(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) {
        // The answer is whether this was a key message, not whether a character was made: releases
        // and keys without a character also give TRUE.
        return msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    }
    int vk = int(msg->wParam);
    int shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    int c = 0;
    if (vk >= 'A' && vk <= 'Z')
        c = shift ? vk : vk - 'A' + 'a';
    else if (vk >= '0' && vk <= '9' && !shift)
        c = vk;
    else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_ESCAPE || vk == VK_TAB)
        c = vk;
    // The character goes to the end of the queue, behind what already waits there. Key 0x41
    // without Shift posts 'a', 0x61; a digit with Shift posts nothing.
    if (c) Post(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, WPARAM(c), msg->lParam);
    return TRUE;
}

// Leaves the message where it is, and returns at once if one is waiting already; a window that
// needs painting counts as well.
BOOL WaitMessage() {
    for (;;) {
        Pump(1);
        if (AnythingWaiting()) return TRUE;
        WaitForInput();
    }
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        for (int i = 0; i < kMaxWindows; i++) {
            Window& w = gWin.windows[i];
            if (w.used && !w.destroying && TopLevel(w)) Post(HandleOf(i), message, wParam, lParam);
        }
        return TRUE;
    }
    // A null window is allowed: the message is queued without a target, and since DispatchMessageA
    // ignores it, the program's own loop has to handle it.
    if (hwnd) {
        Window* w = WindowOf(hwnd);
        if (!w || w->destroying) {
            SetLastError(kErrorInvalidWindow);
            return FALSE;
        }
    }
    return Post(hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        for (int i = 0; i < kMaxWindows; i++) {
            Window& w = gWin.windows[i];
            if (w.used && !w.destroying && TopLevel(w)) ProcOf(w)(HandleOf(i), message, wParam, lParam);
        }
        return 1;
    }
    Window* w = WindowOf(hwnd);
    // A window being destroyed is not shut out here, unlike in PostMessageA, so its procedure can
    // still be sent messages while it cleans up.
    if (!w) return 0;
    return ProcOf(*w)(hwnd, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE:
        // CreateWindowExA takes 0 here as a refusal, so without this a procedure that passes
        // WM_NCCREATE on would never get its window.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The pair draws nothing, but BeginPaint clears needsPaint; without it, Look would return
        // WM_PAINT again and again.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SYSCOMMAND:
        // The low four bits of a system command are not part of its code, so 0xF063 counts as
        // SC_CLOSE, 0xF060.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 is the Alt bit set by PostKey. Alt+F4 goes on as WM_SYSCOMMAND, then WM_CLOSE,
        // then DestroyWindow, and the program's procedure can stop it at each step.
        if (wParam == VK_F4 && (lParam & (1 << 29))) SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSKEYUP:
        if (wParam == VK_MENU || wParam == VK_F10) SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    default:
        return 0;
    }
}

void PostQuitMessage(int exitCode) {
    // Only sets the flag; Look lets messages already in the queue go first.
    gWin.quitPosted = 1;
    gWin.quitCode = exitCode;
}

// The paint context draws into the window's own picture (the GDI's), and EndPaint gives it back.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
    Window* w = WindowOf(hwnd);
    if (!w) return nullptr;
    int erase = w->needsPaint;
    w->needsPaint = 0;
    HDC dc = GetDC(hwnd);
    if (paint) {
        *paint = PAINTSTRUCT{};
        paint->hdc = dc;
        paint->fErase = erase;
        paint->rcPaint = RECT{0, 0, w->width, w->height};
    }
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (!WindowOf(hwnd)) return FALSE;
    if (paint && paint->hdc) ReleaseDC(hwnd, paint->hdc);
    return TRUE;
}

namespace {
// A child's position is in its parent's client area; a top-level window's on the screen.
POINT ScreenOrigin(const Window* w) {
    POINT at{0, 0};
    // Adds up positions while climbing the parents: a child at (10, 20) in a window at (100, 50)
    // starts at (110, 70). A null parent ends the climb, and CW_USEDEFAULT counts as 0.
    for (int depth = 0; w && depth < kMaxWindows; ++depth) {
        at.x += w->x == CW_USEDEFAULT ? 0 : w->x;
        at.y += w->y == CW_USEDEFAULT ? 0 : w->y;
        w = WindowOf(w->parent);
    }
    return at;
}
} // namespace

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    Window* w = WindowOf(hwnd);
    if (!w || !rect) return FALSE;
    POINT at = ScreenOrigin(w);
    *rect = RECT{at.x, at.y, at.x + w->width, at.y + w->height};
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    Window* w = WindowOf(hwnd);
    if (!w || !point) return FALSE;
    POINT at = ScreenOrigin(w);
    point->x -= at.x;
    point->y -= at.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    Window* w = WindowOf(hwnd);
    if (!w || !point) return FALSE;
    POINT at = ScreenOrigin(w);
    point->x += at.x;
    point->y += at.y;
    return TRUE;
}

// A null window stands for the screen. The answer packs the horizontal shift in its low word and
// the vertical one in its high word, as Windows does.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    Window* a = from ? WindowOf(from) : nullptr;
    Window* b = to ? WindowOf(to) : nullptr;
    // 0 is also the answer for a shift of nothing, so a caller cannot tell a bad handle from two
    // equal origins.
    if ((from && !a) || (to && !b) || (!points && count)) return 0;
    POINT fa = a ? ScreenOrigin(a) : POINT{0, 0}, tb = b ? ScreenOrigin(b) : POINT{0, 0};
    // From a window at (110, 70) to the screen the shift is (110, 70), and the point (5, 5)
    // becomes (115, 75).
    LONG dx = fa.x - tb.x, dy = fa.y - tb.y;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return static_cast<int>(MAKELONG(dx, dy));
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    Window* w = WindowOf(hwnd);
    if (!w) return FALSE;
    w->x = x;
    w->y = y;
    // Sizes below 0 become 0. Only the stored rectangle changes: the host window is not told, and
    // no size or move message is sent.
    w->width = width < 0 ? 0 : width;
    w->height = height < 0 ? 0 : height;
    if (repaint) w->needsPaint = 1;
    return TRUE;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = WindowOf(hwnd);
    if (!w) return 0;
    LONG_PTR previous = 0;
    if (index == GWLP_USERDATA) {
        previous = w->userData;
        w->userData = value;
    } else if (index == GWL_STYLE) {
        previous = LONG_PTR(w->style);
        // The visible bit is taken from the window's real state, so changing the style can neither
        // show nor hide it.
        w->style = DWORD(value) & ~DWORD(WS_VISIBLE);
        if (w->visible) w->style |= WS_VISIBLE;
    }
    return previous;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    Window* w = WindowOf(hwnd);
    if (!w) return 0;
    if (index == GWLP_USERDATA) return w->userData;
    if (index == GWL_STYLE) return LONG_PTR(w->style | (w->visible ? WS_VISIBLE : 0));
    return 0;
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}
LONG GetWindowLongA(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

// The answer is whether the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = WindowOf(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        w->style &= ~DWORD(WS_DISABLED);
    else
        w->style |= WS_DISABLED;
    // Sent only on a change: disabling an enabled window compares 0 with 1 and sends, disabling it
    // again compares 1 with 1 and does not.
    if (wasDisabled != !enable) SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = WindowOf(hwnd);
    return w && !(w->style & WS_DISABLED);
}

namespace {
void ApplyCursor() {
    // Both conditions must hold: a null cursor hides the pointer whatever the count. Two
    // ShowCursor(FALSE) calls bring the count to -2, and it takes two TRUE calls to reach 0 and
    // show it again.
    int shown = gWin.cursor != nullptr && gWin.cursorCount >= 0;
    if (shown != gWin.cursorShown) {
        gWin.cursorShown = shown;
        HostShowCursor(shown);
    }
}
} // namespace

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = gWin.cursor;
    gWin.cursor = cursor;
    ApplyCursor();
    return previous;
}

int ShowCursor(BOOL show) {
    gWin.cursorCount += show ? 1 : -1;
    ApplyCursor();
    return gWin.cursorCount;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
    // Every request gets the same arrow; what matters to ApplyCursor is only that it is not null.
    return reinterpret_cast<HCURSOR>(&ArrowCursorTag);
}

HCURSOR GetCursor() {
    return gWin.cursor;
}

HWND SetCapture(HWND hwnd) {
    HWND previous = gWin.capture;
    // The handle is only remembered for GetCapture; no message is routed by it. An invalid handle
    // ends the capture.
    gWin.capture = WindowOf(hwnd) ? hwnd : nullptr;
    return previous;
}

BOOL ReleaseCapture() {
    gWin.capture = nullptr;
    return TRUE;
}

HWND GetCapture() {
    // Destroying a window does not touch the capture, so a handle that has gone stale is dropped
    // here when somebody asks.
    if (gWin.capture && !WindowOf(gWin.capture)) gWin.capture = nullptr;
    return gWin.capture;
}

HHOOK SetWindowsHookExA(int kind, HOOKPROC proc, HINSTANCE, DWORD) {
    if (kind != WH_JOURNALRECORD || !proc) return nullptr;
    gHooks.push_back({kind, proc, 1});
    return HookHandle(gHooks.size() - 1);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    uintptr_t v = reinterpret_cast<uintptr_t>(hook);
    if (!v || v > gHooks.size() || !gHooks[v - 1].live) return FALSE;
    gHooks[v - 1].live = 0;
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    // The hook passes its own handle, and the search goes on from the next older one; 0 comes back
    // at the end of the chain.
    int next = NextHook(hook);
    if (next < 0) return 0;
    ++gHookCalls;
    return gHooks[size_t(next)].proc(code, wParam, lParam);
}

int PlatformTestLiveHookCount() {
    int n = 0;
    for (const Hook& h : gHooks) n += h.live;
    return n;
}

int PlatformTestHookCallCount() {
    return gHookCalls;
}

// ---- test controls ----

int PlatformCloseRequest() {
    return gWin.closeRequest;
}

void PlatformTestResetWindows() {
    // Windows are destroyed properly before the table is wiped, or the host window and the lock
    // descriptors would be left open. A parent takes its children with it, so each slot is tested
    // when its turn comes.
    for (int i = 0; i < kMaxWindows; i++)
        if (gWin.windows[i].used) DestroyWindow(HandleOf(i));
    // Generations start again as well, so a handle kept from before the reset may match a new
    // window. The pump, playback and network hooks lie outside gWin and stay installed.
    gWin = Windows{};
    gInterrupted = 0;
    gHooks.clear();
    gHookCalls = 0;
    KeyboardReset();
}

void PlatformTestFailRegisterClass(int fail) {
    gWin.failRegister = fail;
}
void PlatformTestFailCreateWindow(int fail) {
    gWin.failCreate = fail;
}
void PlatformTestSetScreenSize(int width, int height) {
    // GetSystemMetrics looks only at the width: 0 or less goes back to the host's size.
    gWin.screenWidth = width;
    gWin.screenHeight = height;
}
void PlatformTestSetOtherInstance(int state) {
    gWin.otherInstance = state < 0 ? -1 : state ? 1 : 0;
}
void PlatformTestInjectHostEvent(const HostEvent& event) {
    // Handled at the next Pump, ahead of the host's own events and along the same path.
    gWin.injected.push_back(event);
}
int PlatformTestAppActive() {
    return gWin.appActive;
}
int PlatformTestCursorShown() {
    return gWin.cursorShown;
}
int PlatformTestPollRests() {
    return gWin.pollRests;
}
int PlatformTestQueuedMessages() {
    // Counts posted messages only; a pending WM_QUIT or WM_PAINT is a flag and does not show up
    // here.
    return int(gWin.queue.size());
}

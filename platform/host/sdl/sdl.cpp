// The SDL2 backend: one full-screen-desktop window, its focus, expose and close events, and the
// keyboard as Windows virtual keys.
#include <SDL2/SDL.h>

#include <array>

#include "platform/host/backends.h"
#include "platform/win32/core.h"
#include "platform/win32/window.h"

namespace {

// The window is owned here and freed by DestroyWindow or Stop. `running` pairs one subsystem start
// with one stop, however often Start and Stop are called.
struct SdlState {
    int running;
    SDL_Window* window;
    // 0 until the first pump after a start, so the first PollEvent pumps whatever lastPump holds.
    int pumped;
    Uint32 lastPump; // SDL's milliseconds
};
SdlState gSdl;

struct KeyMap {
    SDL_Scancode scancode;
    uint8_t virtualKey;
};

// The keys that do not form a run; VirtualKeyOf computes letters, digits and F1 to F12 itself.
// Return and keypad Enter share VK_RETURN, so only HostEvent::scanCode tells them apart.
constexpr KeyMap kKeys[] = {
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL},
    {SDL_SCANCODE_LALT, VK_LMENU},
    {SDL_SCANCODE_RALT, VK_RMENU},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_LGUI, VK_LWIN},
    {SDL_SCANCODE_RGUI, VK_RWIN},
    {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0},
    {SDL_SCANCODE_KP_1, VK_NUMPAD1},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2},
    {SDL_SCANCODE_KP_3, VK_NUMPAD3},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4},
    {SDL_SCANCODE_KP_5, VK_NUMPAD5},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6},
    {SDL_SCANCODE_KP_7, VK_NUMPAD7},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8},
    {SDL_SCANCODE_KP_9, VK_NUMPAD9},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
    {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
};

// Goes by the key's place on the keyboard, not by the layout: the key at the US Q position gives
// 'Q' on a French keyboard too. 0 means the key has no virtual code here.
int VirtualKeyOf(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return 'A' + (code - SDL_SCANCODE_A);
    // SDL's scancodes run from 1 to 9 and then 0, while the character codes begin with 0, so 0
    // needs its own test.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return '1' + (code - SDL_SCANCODE_1);
    if (code == SDL_SCANCODE_0) return '0';
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return VK_F1 + (code - SDL_SCANCODE_F1);
    for (const KeyMap& k : kKeys)
        if (k.scancode == code) return k.virtualKey;
    return 0;
}

// A failed start leaves `running` at 0, so a later call tries again.
int Start() {
    if (gSdl.running) return 1;
    // Ctrl+C is the window layer's own, the same on every backend.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 0;
    gSdl.running = 1;
    return 1;
}

// The window has to go while the video subsystem still runs.
void Stop() {
    if (!gSdl.running) return;
    if (gSdl.window) SDL_DestroyWindow(gSdl.window);
    gSdl.window = nullptr;
    // SDL counts the users of a subsystem, so this gives up only this backend's share.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // The mask is 0 when no subsystem is left; audio started elsewhere, for instance, keeps SDL
    // alive.
    if (SDL_WasInit(0) == 0) SDL_Quit(); // also lets go of SDL's desktop-bus connection
    gSdl.running = 0;
    gSdl.pumped = 0;
}

// A pump asks the X server for its events, a round trip; the game asks for keys and messages
// many times a frame, so the window is pumped at most once in this many milliseconds.
constexpr Uint32 kPumpEveryMs = 10;

// Answers the first queued event that has a HostEvent form and drops those it passes over. Only
// key events fill virtualKey, repeat and scanCode; for the others the caller's old values stay.
int PollEvent(HostEvent* out) {
    // Peeking sees every queued event, those pushed since the last pump among them; SDL_PollEvent
    // would pump each time and stop at its own marker.
    SDL_Event e;
    const Uint32 now = SDL_GetTicks();
    // The unsigned difference survives the wrap of the tick counter: a last pump at 0xFFFFFFFB and
    // a now of 5 give 10, so it pumps.
    if (!gSdl.pumped || now - gSdl.lastPump >= kPumpEveryMs) {
        SDL_PumpEvents();
        gSdl.pumped = 1;
        gSdl.lastPump = now;
    }
    // Takes one event at a time and leaves the rest queued, so further calls within the same 10 ms
    // are served without a pump.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        switch (e.type) {
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                out->kind = HostEventKind::FocusGained;
                return 1;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                out->kind = HostEventKind::FocusLost;
                return 1;
            case SDL_WINDOWEVENT_EXPOSED:
                out->kind = HostEventKind::Exposed;
                return 1;
            case SDL_WINDOWEVENT_CLOSE:
                out->kind = HostEventKind::Close;
                return 1;
            default:
                break;
            }
            break;
        // SDL also queues a quit when its last window is asked to close, so one click may answer
        // Close twice.
        case SDL_QUIT:
            out->kind = HostEventKind::Close;
            return 1;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int vk = VirtualKeyOf(e.key.keysym.scancode);
            // Leaves the switch only; the loop goes on to the next event.
            if (!vk) break;
            out->kind = e.type == SDL_KEYDOWN ? HostEventKind::KeyDown : HostEventKind::KeyUp;
            out->virtualKey = vk;
            out->repeat = e.key.repeat ? 1 : 0;
            out->scanCode = static_cast<int32_t>(e.key.keysym.scancode);
            return 1;
        }
        default:
            break;
        }
    }
    return 0;
}

void WaitForEvent(uint32_t milliseconds) {
    // Given no event to fill, SDL leaves the arrival in the queue for PollEvent. The limit matters
    // because the timeout is signed: 0xFFFFFFFF would turn into -1, which SDL takes as waiting for
    // ever.
    if (SDL_WaitEventTimeout(nullptr,
                             static_cast<int>(milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : milliseconds)))
        return;
}

int CreateWindow(const char* caption, int width, int height) {
    // A second call keeps the first window and ignores the new caption and size.
    if (gSdl.window) return 1;
    gSdl.window = SDL_CreateWindow(caption, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_HIDDEN);
    return gSdl.window != nullptr;
}

void ShowWindow(int show) {
    if (!gSdl.window) return;
    if (show) {
        SDL_ShowWindow(gSdl.window);
        // Showing a window need not give it the keyboard, so the focus is asked for as well.
        SDL_RaiseWindow(gSdl.window);
    } else {
        SDL_HideWindow(gSdl.window);
    }
}

void DestroyWindow() {
    if (gSdl.window) SDL_DestroyWindow(gSdl.window);
    // Cleared so that Stop does not free the window twice and CreateWindow can make another.
    gSdl.window = nullptr;
}

SDL_Window* Window() {
    return gSdl.window;
}

// When SDL cannot tell the mode, the outputs keep what the caller put in them.
void ScreenSize(int* width, int* height) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        *width = mode.w;
        *height = mode.h;
    }
}

void ShowCursor(int show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// The low four bits of `type` choose the buttons and the next four the icon: 0x34 gives Yes and No
// (kind 4) with the warning icon (0x30).
int MessageBox(const char* title, const char* text, unsigned type, int defaultAnswer) {
    struct Buttons {
        int count;
        int ids[3];
        const char* names[3];
    };
    // Indexed by the button bits, so the rows must stay in the order of the MB_ values, from MB_OK
    // at 0 to MB_RETRYCANCEL at 5.
    static const Buttons kKinds[6] = {
        {1, {IDOK}, {"OK"}},
        {2, {IDOK, IDCANCEL}, {"OK", "Cancel"}},
        {3, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}},
        {3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}},
        {2, {IDYES, IDNO}, {"Yes", "No"}},
        {2, {IDRETRY, IDCANCEL}, {"Retry", "Cancel"}},
    };
    unsigned kind = type & 0xF;
    // An unknown button set becomes a plain OK box.
    if (kind > 5) kind = 0;
    const Buttons& b = kKinds[kind];
    std::array<SDL_MessageBoxButtonData, 3> buttons{};
    for (int i = 0; i < b.count; i++) {
        buttons[i].buttonid = b.ids[i];
        buttons[i].text = b.names[i];
        // A default answer that is not among the buttons marks none of them.
        if (b.ids[i] == defaultAnswer) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape stands for Cancel or for the only button; Abort/Retry/Ignore and Yes/No have
        // neither, so no button there answers to it.
        if (b.ids[i] == IDCANCEL || (b.count == 1))
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MB_ICONHAND)
        flags = SDL_MESSAGEBOX_ERROR;
    else if ((type & 0xF0) == MB_ICONEXCLAMATION)
        flags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = gSdl.window;
    data.title = title;
    data.message = text;
    data.numbuttons = b.count;
    data.buttons = buttons.data();
    int clicked = 0;
    // The button ids are all positive, so 0 or the -1 SDL gives for a box closed without a choice
    // both mean no answer.
    if (SDL_ShowMessageBox(&data, &clicked) != 0 || clicked <= 0) return 0;
    return clicked;
}

} // namespace

const HostOps& SdlHostOps() {
    // Filled by position, as in the null backend: a new HostOps field needs its entry at the same
    // place in both.
    static const HostOps kOps = {Start,         Stop,   PollEvent,  WaitForEvent, CreateWindow, ShowWindow,
                                 DestroyWindow, Window, ScreenSize, ShowCursor,   MessageBox};
    return kOps;
}

/*
 * Keeps two views of the 256 virtual keys. KeyboardHostKey changes the immediate view as input
 * arrives, and GetAsyncKeyState and KeyboardIsDown read it. KeyboardMessageTaken changes the other
 * view as the program takes key messages, and GetKeyState and GetKeyboardState read that one, so
 * the two can differ while a key message still waits. Both live in gKeys, which KeyboardReset
 * clears. KeyboardCodeOfName is a separate lookup from text to key code and touches no state.
 */
#include "platform/win32/keyboard.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/host/host.h"
#include "platform/win32/window.h"

namespace {

struct Keyboard {
    std::array<uint8_t, 256> down{};         // the keys as they are now
    std::array<uint8_t, 256> pressedSince{}; // went down since the last GetAsyncKeyState of the key
    std::array<uint8_t, 256> state{};        // the keyboard state: 0x80 down, 0x01 toggled
};
Keyboard gKeys;

struct SidedKey {
    int generic, left, right;
};
constexpr SidedKey kSided[] = {
    {VK_SHIFT, VK_LSHIFT, VK_RSHIFT}, {VK_CONTROL, VK_LCONTROL, VK_RCONTROL}, {VK_MENU, VK_LMENU, VK_RMENU}};

struct KeyName {
    const char* name;
    int code;
};
constexpr KeyName kNames[] = {
    {"BACK", VK_BACK},
    {"BACKSPACE", VK_BACK},
    {"TAB", VK_TAB},
    {"RETURN", VK_RETURN},
    {"ENTER", VK_RETURN},
    {"SHIFT", VK_SHIFT},
    {"CONTROL", VK_CONTROL},
    {"CTRL", VK_CONTROL},
    {"MENU", VK_MENU},
    {"ALT", VK_MENU},
    {"PAUSE", VK_PAUSE},
    {"CAPITAL", VK_CAPITAL},
    {"ESCAPE", VK_ESCAPE},
    {"ESC", VK_ESCAPE},
    {"SPACE", VK_SPACE},
    {"PRIOR", VK_PRIOR},
    {"PAGEUP", VK_PRIOR},
    {"NEXT", VK_NEXT},
    {"PAGEDOWN", VK_NEXT},
    {"END", VK_END},
    {"HOME", VK_HOME},
    {"LEFT", VK_LEFT},
    {"UP", VK_UP},
    {"RIGHT", VK_RIGHT},
    {"DOWN", VK_DOWN},
    {"SNAPSHOT", VK_SNAPSHOT},
    {"INSERT", VK_INSERT},
    {"DELETE", VK_DELETE},
    {"NUMPAD0", VK_NUMPAD0},
    {"NUMPAD1", VK_NUMPAD1},
    {"NUMPAD2", VK_NUMPAD2},
    {"NUMPAD3", VK_NUMPAD3},
    {"NUMPAD4", VK_NUMPAD4},
    {"NUMPAD5", VK_NUMPAD5},
    {"NUMPAD6", VK_NUMPAD6},
    {"NUMPAD7", VK_NUMPAD7},
    {"NUMPAD8", VK_NUMPAD8},
    {"NUMPAD9", VK_NUMPAD9},
    {"MULTIPLY", VK_MULTIPLY},
    {"ADD", VK_ADD},
    {"SUBTRACT", VK_SUBTRACT},
    {"DECIMAL", VK_DECIMAL},
    {"DIVIDE", VK_DIVIDE},
    {"NUMLOCK", VK_NUMLOCK},
    {"SCROLL", VK_SCROLL},
    {"LSHIFT", VK_LSHIFT},
    {"RSHIFT", VK_RSHIFT},
    {"LCONTROL", VK_LCONTROL},
    {"RCONTROL", VK_RCONTROL},
    {"LMENU", VK_LMENU},
    {"RMENU", VK_RMENU},
    {"LWIN", VK_LWIN},
    {"RWIN", VK_RWIN},
    {"APPS", VK_APPS},
};

// A press is marked only on the change from up to down, so a repeat of a held key does not count
// as a new one. The code indexes the tables unchecked, so callers must pass 0 to 255.
void SetDown(int code, int isDown) {
    if (isDown && !gKeys.down[code]) gKeys.pressedSince[code] = 1;
    gKeys.down[code] = isDown ? 1 : 0;
}

} // namespace

int KeyboardHostKey(int virtualKey, int down) {
    if (virtualKey <= 0 || virtualKey > 255) return 0;
    SetDown(virtualKey, down);
    for (const SidedKey& s : kSided) {
        if (virtualKey == s.generic) {
            // A generic code alone (from a script or keybd_event) stands for the left key; its
            // release lets go of both sides.
            SetDown(s.left, down);
            if (!down) SetDown(s.right, 0);
            return virtualKey;
        }
        if (virtualKey == s.left || virtualKey == s.right) {
            // With both Shift keys held, releasing the left one leaves VK_SHIFT down because the
            // right still is; releasing the right one then clears it.
            SetDown(s.generic, gKeys.down[s.left] || gKeys.down[s.right]);
            return s.generic;
        }
    }
    return virtualKey;
}

int KeyboardIsDown(int virtualKey) {
    return virtualKey >= 0 && virtualKey <= 255 && gKeys.down[virtualKey];
}

void KeyboardMessageTaken(unsigned message, uintptr_t wParam) {
    if (wParam > 255) return;
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        // The toggle bit flips only when the key was up, so auto-repeat leaves it alone. From 0x00
        // a press gives 0x81, the release 0x01, the next press 0x80 and its release 0x00.
        if (!(gKeys.state[wParam] & 0x80)) gKeys.state[wParam] ^= 0x01;
        gKeys.state[wParam] |= 0x80;
    } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
        gKeys.state[wParam] &= 0x7F;
    }
}

int KeyboardCodeOfName(const char* name) {
    if (!name || !*name) return -1;
    if (strncasecmp(name, "VK_", 3) == 0) name += 3;
    size_t n = std::strlen(name);
    // A single character is a key, not a number: "7" gives the code of the 7 key, 0x37, while "07"
    // goes on to the decimal branch and gives 7.
    if (n == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
        return -1;
    }
    if ((name[0] == 'F' || name[0] == 'f') && n <= 3) {
        char* end = nullptr;
        long f = std::strtol(name + 1, &end, 10);
        // "F5" gives VK_F1 + 4. "F13" is out of range, falls through to the name table and ends as
        // -1.
        if (end && !*end && f >= 1 && f <= 12) return VK_F1 + int(f) - 1;
    }
    // This comes before the decimal branch, which would stop at the x of "0x41" and answer -1.
    if (name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        char* end = nullptr;
        long v = std::strtol(name + 2, &end, 16);
        if (end && !*end && v > 0 && v <= 255) return int(v);
        return -1;
    }
    if (name[0] >= '0' && name[0] <= '9') {
        char* end = nullptr;
        long v = std::strtol(name, &end, 10);
        if (end && !*end && v > 0 && v <= 255) return int(v);
        return -1;
    }
    for (const KeyName& k : kNames)
        if (strcasecmp(k.name, name) == 0) return k.code;
    return -1;
}

void KeyboardReset() {
    gKeys = Keyboard{};
}

SHORT GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    // A program may poll in a loop without taking messages, so the host's input is looked at
    // before the tables are read.
    PlatformPumpHostInput();
    int value = gKeys.down[virtualKey] ? 0x8000 : 0;
    // A key pressed and released between two calls answers 1, and one newly held answers 0x8001.
    // Reading clears the mark, so the next call for the held key gives 0x8000.
    if (gKeys.pressedSince[virtualKey]) value |= 1;
    gKeys.pressedSince[virtualKey] = 0;
    return static_cast<SHORT>(static_cast<uint16_t>(value));
}

SHORT GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    uint8_t s = gKeys.state[virtualKey];
    // The down bit fills 0xFF80 so that the SHORT is negative: state 0x81 gives 0xFF81, which is
    // -127.
    int value = (s & 0x80 ? 0xFF80 : 0) | (s & 0x01);
    return static_cast<SHORT>(static_cast<uint16_t>(value));
}

BOOL GetKeyboardState(LPBYTE keyState) {
    if (!keyState) return FALSE;
    std::memcpy(keyState, gKeys.state.data(), 256);
    return TRUE;
}

BOOL SetKeyboardState(LPBYTE keyState) {
    if (!keyState) return FALSE;
    // A headless run's log shows what a program leaves the NUMLOCK light at.
    if (keyState[VK_NUMLOCK] != gKeys.state[VK_NUMLOCK]) {
        char line[32];
        std::snprintf(line, sizeof line, "NUMLOCK 0x%02X\n", keyState[VK_NUMLOCK]);
        HostTrace(line);
    }
    // This replaces the message-side state alone; GetAsyncKeyState goes on answering from the keys
    // held. The caller's buffer must have 256 bytes.
    std::memcpy(gKeys.state.data(), keyState, 256);
    return TRUE;
}

void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, ULONG_PTR) {
    if (virtualKey == 0) return;
    PlatformPostKeyMessage(virtualKey, (flags & KEYEVENTF_KEYUP) ? 0 : 1, scanCode);
}

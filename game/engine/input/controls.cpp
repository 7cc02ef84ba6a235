/*
 * Turns keyboard sets and joysticks into one table of entries whose held and newly pressed bits
 * share a layout. InitControls builds the table from a DirectInput enumeration, but joysticks are
 * then read through WinMM, and DirectInput stays open just for force feedback. PollControl
 * refreshes one entry; GetAllControlsHeld and GetAllControlsPressed combine what was last polled.
 * A separate key snapshot, advanced by UpdateKeySnapshot, serves TestKey and TakeAnyKeyPress. The
 * table can also be saved to a file, and a loaded one is checked in full before it replaces the
 * live one.
 */
#include "game/engine/input/controls.h"

#include <array>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/input/forcefeedback.h"
#include "platform/bytes.h"
#include "platform/dinput.h"
#include "platform/win32.h"

namespace {

constexpr int32_t kMaxKeyboardSets = 4;
constexpr DWORD kJoyReadFlags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS; // 0x83
// Stands in when WinMM cannot give a joystick's capabilities.
constexpr int32_t kButtonsWhenUnknown = 2;
constexpr int32_t kHalf = 0x8000; // 0.5 in 16.16

// The position matters: PollKeyboard reads slots 0 to 3 as directions and the buttons from slot 4
// on.
constexpr uint8_t kDefaultKeys[kControlKeySlots] = {
    37,  39,  38,  40,                    // left, right, up, down
    98,  102, 67,  100, 104, 90, 32, 160, // keypad 2, 6, C, keypad 4, 8, Z, Space, left Shift
    109, 107, 103, 105,                   // keypad -, +, 7, 9
};

// The shell's window for the program's life, and the DirectInput object kept only while force
// feedback holds devices of it.
struct ControlState {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    IDirectInputA* directInput = nullptr;
};

// Two generations of key states indexed by virtual-key code, so that a press or a release is the
// difference between them.
struct KeySnapshot {
    std::array<uint8_t, 256> now;
    std::array<uint8_t, 256> before;
    int32_t anyDown;
    // Set when TakeAnyKeyPress has reported a press, and cleared when it next finds no key down.
    int32_t anyKeyLatch;
};

std::array<ControlEntry, kControlEntries> MakeEmptyTable() {
    std::array<ControlEntry, kControlEntries> table = {};
    for (ControlEntry& e : table) {
        e.nKind = CONTROL_NONE;
        // 0 is a valid WinMM joystick number, so -1 marks an entry without one; ReadEntry insists
        // on it.
        e.nJoystickId = -1;
    }
    return table;
}

// Built afresh by each InitControls: the keyboard sets, then the separator and the joysticks.
struct ControlTable {
    std::array<ControlEntry, kControlEntries> entries = MakeEmptyTable();
    // Also the index of the separator, the entry left empty between the keyboard sets and the
    // joysticks.
    int32_t keyboardSets = 0;
};

ControlState sControls;
ControlTable sTable;
KeySnapshot sKeys;

// The top bit means down at this moment; the low bit, a press since an earlier call, is ignored.
int KeyDown(int32_t virtualKey) {
    return (uint16_t(GetAsyncKeyState(virtualKey)) & 0x8000) != 0;
}

// Moves button k to the bit k places above CTRL_BUTTON1 and drops buttons from kControlButtons up.
uint32_t ButtonBits(DWORD buttons) {
    uint32_t held = 0;
    for (int k = 0; k < kControlButtons; k++)
        if (buttons >> k & 1) held |= CTRL_BUTTON1 << k;
    return held;
}

// One axis of an analogue joystick as 16.16 from -1.0 to 1.0 outside its dead zone.
int32_t AnalogueAxis(DWORD position, int32_t deadZone) {
    int32_t v = int32_t(position) - kAnalogueCentre;
    if (v <= deadZone && v >= -deadZone) return 0;
    int64_t beyond = v > 0 ? v - deadZone : v + deadZone;
    // Starts the scale at the edge of the dead zone, so the value does not jump there. With a dead
    // zone of 8192, a deflection of 20480 leaves 12288; 12288 * 32768 / 24576 is 16384, doubled to
    // 32768, which is 0.5. The dead zone must stay below 32768, or the divisor reaches zero.
    return int32_t(beyond * 32768 / (32768 - deadZone) * 2);
}

// joyGetPosEx reads dwSize and dwFlags to learn what is wanted, so they are set afresh each time.
// A negative id fails without a call, and on failure the caller's earlier contents are already
// gone.
int ReadJoystick(int32_t id, JOYINFOEX& info) {
    std::memset(&info, 0, sizeof info);
    info.dwSize = sizeof info;
    info.dwFlags = kJoyReadFlags;
    return id >= 0 && joyGetPosEx(UINT(id), &info) == JOYERR_NOERROR;
}

struct Enumeration {
    IDirectInputA* directInput;
    int32_t joystick; // running number of the devices listed
};

// Takes the first free entry after the separator. When none is left, the joystick is left out
// without an error.
void TakeJoystick(int32_t joystick) {
    for (ControlEntry& e : sTable.entries) {
        // The comparison includes the separator itself: with two keyboard sets, entries 0 and 1
        // are keyboards, 2 stays empty and the first joystick takes 3.
        if (&e - sTable.entries.data() <= sTable.keyboardSets || e.nKind != CONTROL_NONE) continue;
        e.nKind = CONTROL_DIGITAL_JOYSTICK;
        e.nJoystickId = joystick;
        JOYCAPSA caps;
        e.nButtons = joyGetDevCapsA(UINT_PTR(joystick), &caps, sizeof caps) == JOYERR_NOERROR
                         ? int32_t(caps.wNumButtons)
                         : kButtonsWhenUnknown;
        for (int i = 0; i < kControlButtons; i++) e.anButtonMask[i] = 1 << i;
        return;
    }
}

BOOL ListJoystick(LPCDIDEVICEINSTANCEA device, LPVOID context) {
    Enumeration& en = *static_cast<Enumeration*>(context);
    // Counts each listed device, even one that cannot be created below, because the number becomes
    // the WinMM id and skipping one would shift all later joysticks.
    int32_t joystick = en.joystick++;
    IDirectInputDeviceA* first = nullptr;
    if (SUCCEEDED(en.directInput->CreateDevice(device->guidInstance, &first, nullptr)) && first) {
        IDirectInputDevice2A* device2 = nullptr;
        first->QueryInterface(IID_IDirectInputDevice2A, reinterpret_cast<void**>(&device2));
        // QueryInterface took a reference of its own, so the first interface can go whether or not
        // the second was found.
        first->Release();
        if (device2) {
            DIDEVCAPS caps{};
            caps.dwSize = sizeof caps;
            if (SUCCEEDED(device2->GetCapabilities(&caps)) && (caps.dwFlags & DIDC_FORCEFEEDBACK))
                AddForceFeedbackDevice(device2, joystick, sControls.window);
            else
                device2->Release(); // only force feedback keeps a device; the table reads through WinMM
        }
    }
    // Outside the checks above, so a joystick enters the table even when DirectInput cannot open
    // it.
    TakeJoystick(joystick);
    return DIENUM_CONTINUE;
}

// Left wins when left and right are both down, while up and down can be held together.
void PollKeyboard(ControlEntry& e) {
    uint32_t held = 0;
    if (KeyDown(e.abyKeys[0]))
        held |= CTRL_LEFT;
    else if (KeyDown(e.abyKeys[1]))
        held |= CTRL_RIGHT;
    if (KeyDown(e.abyKeys[2])) held |= CTRL_UP;
    if (KeyDown(e.abyKeys[3])) held |= CTRL_DOWN;
    for (int k = 0; k < kControlButtons; k++)
        if (KeyDown(e.abyKeys[4 + k])) held |= CTRL_BUTTON1 << k;
    e.dwHeld = held;
}

void PollDigital(ControlEntry& e) {
    // Cleared before the read, so a joystick that no longer answers lets go of everything it held.
    e.dwHeld = 0;
    if (!ReadJoystick(e.nJoystickId, e.joyInfo)) return;
    uint32_t held = 0;
    if (e.joyInfo.dwXpos < kDigitalLow)
        held |= CTRL_LEFT;
    else if (e.joyInfo.dwXpos > kDigitalHigh)
        held |= CTRL_RIGHT;
    if (e.joyInfo.dwYpos < kDigitalLow)
        held |= CTRL_UP;
    else if (e.joyInfo.dwYpos > kDigitalHigh)
        held |= CTRL_DOWN;
    e.dwHeld = held | ButtonBits(e.joyInfo.dwButtons);
}

void PollAnalogue(ControlEntry& e) {
    // Read into a local, so that a failed read leaves the entry alone; joyInfo is therefore not
    // refreshed for analogue entries.
    JOYINFOEX info;
    if (!ReadJoystick(e.nJoystickId, info)) return; // the last state stands
    int32_t x = AnalogueAxis(info.dwXpos, kDeadZoneX);
    int32_t y = AnalogueAxis(info.dwYpos, kDeadZoneY);
    e.analogue.nX = x;
    e.analogue.nY = y;
    uint32_t held = 0;
    // A direction bit needs more than half deflection: exactly 32768 sets none.
    if (x < -kHalf)
        held |= CTRL_LEFT;
    else if (x > kHalf)
        held |= CTRL_RIGHT;
    if (y < -kHalf)
        held |= CTRL_UP;
    else if (y > kHalf)
        held |= CTRL_DOWN;
    e.dwHeld = held | ButtonBits(info.dwButtons);
}

bool IsJoystickKind(int32_t kind) {
    return kind == CONTROL_DIGITAL_JOYSTICK || kind == CONTROL_ANALOGUE_JOYSTICK ||
           kind == CONTROL_ANALOGUE_OTHER;
}

} // namespace

void SetControlWindow(HINSTANCE instance, HWND window) {
    sControls.instance = instance;
    sControls.window = window;
}

HWND GetControlWindow() {
    return sControls.window;
}

// Handed to the force-feedback code as its release hook. Clearing the pointer makes a repeated
// call harmless.
void ReleaseControlDirectInput() {
    if (sControls.directInput) sControls.directInput->Release();
    sControls.directInput = nullptr;
}

// Needs SetControlWindow first, since the instance goes to DirectInput and the window to the
// force-feedback devices. Rebuilding drops changed keys and analogue settings. The answer has one
// bit for each entry in use: two keyboard sets and one joystick give bits 0, 1 and 3, which is 11.
uint32_t InitControls(int32_t keyboardSets) {
    // The table has room for four keyboard sets before its separator and joysticks.
    if (keyboardSets < 0) keyboardSets = 0;
    if (keyboardSets > kMaxKeyboardSets) keyboardSets = kMaxKeyboardSets;
    ClearKeySnapshot();
    sTable = ControlTable{};
    sTable.keyboardSets = keyboardSets;
    for (int32_t i = 0; i < keyboardSets; i++) {
        sTable.entries[size_t(i)].nKind = CONTROL_KEYBOARD;
        std::memcpy(sTable.entries[size_t(i)].abyKeys, kDefaultKeys, sizeof kDefaultKeys);
    }
    // A rebuild finds the force-feedback devices again: the ones of the last build are let go first,
    // so they neither fill the slots nor stay held.
    SetForceFeedbackRelease(ReleaseControlDirectInput);
    if (CountForceFeedbackSlots() > 0 || sControls.directInput) ReleaseForceFeedback();
    IDirectInputA* directInput = nullptr;
    if (SUCCEEDED(DirectInputCreateA(sControls.instance, DIRECTINPUT_VERSION, &directInput, nullptr)) &&
        directInput) {
        // EnumDevices makes its callbacks before it returns, so the context can live on the stack.
        Enumeration en{directInput, 0};
        directInput->EnumDevices(DIDEVTYPE_JOYSTICK, ListJoystick, &en, DIEDFL_ATTACHEDONLY);
        if (CountForceFeedbackSlots() > 0) {
            sControls.directInput = directInput; // released with the force-feedback devices
            PushCleanup(ReleaseForceFeedback);
        } else {
            directInput->Release();
        }
    }
    return GetActiveControlMask();
}

// Answers null for an index outside the table, and an empty entry as it stands.
ControlEntry* PollControl(int32_t entry) {
    ControlEntry* e = GetControlEntry(entry);
    if (!e) return nullptr;
    // Taken before the poll overwrites dwHeld, as the press test below compares the two.
    uint32_t before = e->dwHeld;
    switch (e->nKind) {
    case CONTROL_DIGITAL_JOYSTICK:
        PollDigital(*e);
        break;
    case CONTROL_KEYBOARD:
        PollKeyboard(*e);
        break;
    case CONTROL_ANALOGUE_JOYSTICK:
    case CONTROL_ANALOGUE_OTHER:
        PollAnalogue(*e);
        break;
    default:
        return e;
    }
    // Done before the press test, so that CTRL_EXTRA gets its own press when the first bit above
    // the lowest four comes on.
    if (e->dwHeld > 15) e->dwHeld |= CTRL_EXTRA;
    // Keeps the bits that are held now and were not before: from 5 to 6 the difference is 3, of
    // which 2 is new. A second poll with nothing changed clears the press, so read it between
    // polls.
    e->dwPressed = (before ^ e->dwHeld) & e->dwHeld;
    return e;
}

void PollAllControls() {
    for (int32_t i = 0; i < kControlEntries; i++) PollControl(i);
}

uint32_t GetAllControlsHeld() {
    uint32_t held = 0;
    for (const ControlEntry& e : sTable.entries)
        if (e.nKind != CONTROL_NONE) held |= e.dwHeld;
    return held;
}

uint32_t GetAllControlsPressed() {
    uint32_t pressed = 0;
    for (const ControlEntry& e : sTable.entries)
        if (e.nKind != CONTROL_NONE) pressed |= e.dwPressed;
    return pressed;
}

ControlEntry* GetControlEntry(int32_t n) {
    return n >= 0 && n < kControlEntries ? &sTable.entries[size_t(n)] : nullptr;
}

int32_t GetControlKind(int32_t n) {
    const ControlEntry* e = GetControlEntry(n);
    return e ? e->nKind : CONTROL_NONE;
}

int32_t GetControlButtonCount(int32_t n) {
    const ControlEntry* e = GetControlEntry(n);
    return e && IsJoystickKind(e->nKind) ? e->nButtons : 0;
}

// The bit must match one slot exactly: 16 sets slot 4, while 0 or a pair such as 3 matches none
// and changes nothing.
void SetControlKey(int32_t keyboardEntry, int32_t controlBit, int32_t virtualKey) {
    ControlEntry* e = GetControlEntry(keyboardEntry);
    // A key code from the configuration file above 255 would be cut to another key: it is ignored.
    if (!e || virtualKey < 0 || virtualKey > 255) return;
    for (int slot = 0; slot < kControlKeySlots; slot++) {
        if (uint32_t(controlBit) == 1u << slot) {
            e->abyKeys[slot] = uint8_t(virtualKey);
            return;
        }
    }
}

void SetControlAnalogue(int32_t entry, int32_t analogue) {
    ControlEntry* e = GetControlEntry(entry);
    // Only joysticks change their reading: a keyboard set asked to turn analogue stays a keyboard.
    if (!e || !IsJoystickKind(e->nKind)) return;
    // Turning analogue on also makes a CONTROL_ANALOGUE_OTHER entry a CONTROL_ANALOGUE_JOYSTICK.
    // The held bits stay until the next poll.
    e->nKind = analogue ? CONTROL_ANALOGUE_JOYSTICK : CONTROL_DIGITAL_JOYSTICK;
}

uint32_t GetActiveControlMask() {
    uint32_t mask = 0;
    for (int32_t i = 0; i < kControlEntries; i++)
        if (sTable.entries[size_t(i)].nKind != CONTROL_NONE) mask |= 1u << i;
    return mask;
}

// Asks WinMM about ids 0 to 15 directly, so a joystick connected since the table was built shows
// up here without entering it. The bits follow the table's order: with two keyboard sets, joystick
// 0 is bit 3.
uint32_t GetControlPresenceMask() {
    uint32_t mask = 0;
    int32_t n = sTable.keyboardSets;
    for (int32_t i = 0; i < n; i++) mask |= 1u << i;
    for (int32_t id = 0; id < 16; id++) {
        JOYINFOEX info;
        if (ReadJoystick(id, info)) mask |= 1u << (n + 1 + id);
    }
    return mask;
}

void SetControlSensitivity(int32_t, int32_t) {}

int32_t GetControlSensitivity(int32_t) {
    return 2;
}

uint32_t OpenJoystickControlPanel() {
    // A wParam of 0 tells the window that the application is being deactivated. SendMessageA
    // returns after the window has handled it, so that is done before the panel starts.
    if (sControls.window) SendMessageA(sControls.window, WM_ACTIVATEAPP, 0, 0);
    return WinExec("control joy.cpl", SW_HIDE);
}

// With both generations empty, a key still down at the next update counts as newly pressed.
void ClearKeySnapshot() {
    sKeys = KeySnapshot{};
}

// Each call is one step of press detection: a second call in the same frame would turn a fresh
// press into a held key.
void UpdateKeySnapshot() {
    sKeys.before = sKeys.now;
    sKeys.now.fill(0);
    sKeys.anyDown = 0;
    for (int32_t vk = kFirstSnapshotKey; vk <= kLastSnapshotKey; vk++) {
        if (KeyDown(vk)) {
            sKeys.now[size_t(vk)] = 1;
            sKeys.anyDown = 1;
        }
    }
}

// When several mode bits are given, pressed is tested before held, and held before released.
int32_t TestKey(int32_t virtualKey, int32_t mode) {
    // Keeps the low eight bits, so the index stays inside the arrays: 256 tests key 0.
    size_t k = size_t(uint8_t(virtualKey));
    if (mode & KEY_PRESSED) return sKeys.now[k] && !sKeys.before[k];
    if (mode & KEY_HELD) return sKeys.now[k];
    if (mode & KEY_RELEASED) return !sKeys.now[k] && sKeys.before[k];
    return 0;
}

// Answers 1 once for each stretch with keys down. A second key pressed while the first is held is
// not reported; a call must find a snapshot with no key down before the next 1.
int32_t TakeAnyKeyPress() {
    if (!sKeys.anyDown) {
        sKeys.anyKeyLatch = 0;
        return 0;
    }
    if (sKeys.anyKeyLatch) return 0;
    sKeys.anyKeyLatch = 1;
    return 1;
}

// Reads the keys live instead of from the snapshot, and the lowest code wins when several are
// down.
int32_t GetFirstHeldKey() {
    for (int32_t vk = kFirstSnapshotKey; vk <= kLastSnapshotKey; vk++)
        if (KeyDown(vk)) return vk;
    return -1;
}

namespace {

constexpr const char* kControlFile = "CONTROL.DAT";

// Lets the reader and the writer walk the same fields in the same order, each as four bytes.
constexpr DWORD JOYINFOEX::*kJoyFields[] = {
    &JOYINFOEX::dwSize,      &JOYINFOEX::dwFlags,        &JOYINFOEX::dwXpos, &JOYINFOEX::dwYpos,
    &JOYINFOEX::dwZpos,      &JOYINFOEX::dwRpos,         &JOYINFOEX::dwUpos, &JOYINFOEX::dwVpos,
    &JOYINFOEX::dwButtons,   &JOYINFOEX::dwButtonNumber, &JOYINFOEX::dwPOV,  &JOYINFOEX::dwReserved1,
    &JOYINFOEX::dwReserved2,
};
// Fails the build if a field is left out: 13 fields of four bytes make 52.
static_assert(sizeof kJoyFields / sizeof kJoyFields[0] * 4 == sizeof(JOYINFOEX));

void WriteEntry(ByteWriter& w, const ControlEntry& e) {
    w.I32(e.nKind);
    w.U32(e.dwHeld);
    w.U32(e.dwPressed);
    w.I32(e.nButtons);
    w.I32(e.nJoystickId);
    for (auto field : kJoyFields) w.U32(e.joyInfo.*field);
    for (int32_t mask : e.anButtonMask) w.I32(mask);
    if (e.nKind == CONTROL_KEYBOARD) {
        w.Bytes(e.abyKeys, sizeof e.abyKeys);
    } else {
        // The two positions stand where a keyboard entry has its first eight key bytes; the key
        // bytes after them follow as they are.
        w.I32(e.analogue.nX);
        w.I32(e.analogue.nY);
        w.Bytes(e.abyKeys + 8, 8);
    }
}

bool ReadEntry(ByteReader& r, ControlEntry& e) {
    // Filled apart from the caller's entry, which is replaced only after all checks pass.
    ControlEntry t = {};
    bool ok =
        r.I32(t.nKind) && r.U32(t.dwHeld) && r.U32(t.dwPressed) && r.I32(t.nButtons) && r.I32(t.nJoystickId);
    for (auto field : kJoyFields) ok = ok && r.U32(t.joyInfo.*field);
    for (int i = 0; ok && i < kControlButtons; i++) ok = r.I32(t.anButtonMask[i]);
    if (!ok) return false;
    // The kind decides how the bytes that follow are laid out, matching WriteEntry.
    if (t.nKind == CONTROL_KEYBOARD) {
        if (!r.Bytes(t.abyKeys, sizeof t.abyKeys)) return false;
    } else if (!r.I32(t.analogue.nX) || !r.I32(t.analogue.nY) || !r.Bytes(t.abyKeys + 8, 8)) {
        return false;
    }
    // Only what the table itself could have written: a known kind, a joystick number for joysticks
    // alone, a button count the masks can address, analogue positions within -1.0 to 1.0.
    bool joystick = IsJoystickKind(t.nKind);
    if (!joystick && t.nKind != CONTROL_KEYBOARD && t.nKind != CONTROL_NONE) return false;
    if (joystick ? t.nJoystickId < 0 || t.nJoystickId > 15 : t.nJoystickId != -1) return false;
    if (t.nButtons < 0 || t.nButtons > 32) return false;
    for (int i = 0; i < kControlButtons; i++)
        if (t.anButtonMask[i] != 0 && t.anButtonMask[i] != 1 << i) return false;
    if (t.nKind == CONTROL_ANALOGUE_JOYSTICK || t.nKind == CONTROL_ANALOGUE_OTHER) {
        if (t.analogue.nX < -0x10000 || t.analogue.nX > 0x10000 || t.analogue.nY < -0x10000 ||
            t.analogue.nY > 0x10000)
            return false;
    }
    e = t;
    return true;
}

} // namespace

// Decodes all entries before copying any, so one bad entry leaves the caller's table as it was.
// The table must have room for kControlEntries.
int32_t ReadControlTable(const void* bytes, uint32_t size, ControlEntry* table) {
    if (!bytes || !table || size != kControlTableBytes) return 0;
    std::array<ControlEntry, kControlEntries> read;
    ByteReader r(bytes, size);
    for (ControlEntry& e : read)
        if (!ReadEntry(r, e)) return 0;
    std::memcpy(table, read.data(), sizeof read);
    return 1;
}

// Writes the entries in table order with no header or count, which is why loading demands the
// exact size.
int32_t SaveControlTable() {
    ByteWriter w;
    for (const ControlEntry& e : sTable.entries) WriteEntry(w, e);
    return KdSaveFile(kControlFile, PATH_HARD_DRIVE, w.out.data(), uint32_t(w.size()));
}

// The saved held bits come back as well and serve as the earlier state for the next PollControl.
int32_t LoadControlTable() {
    // The file is optional: a missing or odd-sized one is not the fatal missing file of a load.
    if (KdGetFileSize(kControlFile, PATH_HARD_DRIVE) != int32_t(kControlTableBytes)) return 0;
    void* image = LoadWholeFile(kControlFile, PATH_HARD_DRIVE);
    if (!image) return 0;
    int32_t ok = ReadControlTable(image, GetLastLoadedSize(), sTable.entries.data());
    // The entries were copied out, so the image is freed whether or not they were accepted.
    FreeMemory(image);
    return ok;
}

// Control devices: up to four keyboard sets, a separator, then every joystick DirectInput lists, in
// one table of 18 entries polled into ControlBit masks with the bits newly pressed since the poll
// before; beside it a snapshot of the whole keyboard for key tests. The table's layout is also the
// CONTROL.DAT file's, so it is fixed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32.h"
#include "platform/winmm.h"

enum ControlKind : int32_t {
    CONTROL_NONE = -1,
    CONTROL_DIGITAL_JOYSTICK = 0,
    CONTROL_KEYBOARD = 1,
    CONTROL_ANALOGUE_JOYSTICK = 2,
    CONTROL_ANALOGUE_OTHER = 4, // polled and bound like 2; nothing sets it
};

enum ControlBit : uint32_t {
    CTRL_LEFT = 1,
    CTRL_RIGHT = 2,
    CTRL_UP = 4,
    CTRL_DOWN = 8,
    CTRL_BUTTON1 = 0x10, // CTRL_BUTTON1 << (n - 1) up to button 12 (0x8000)
    CTRL_BUTTON12 = 0x8000,
    CTRL_EXTRA = 0x10000, // set whenever any bit above the four directions is
};

enum KeyTestMode : int32_t { KEY_HELD = 1, KEY_PRESSED = 2, KEY_RELEASED = 4 };

constexpr int32_t kControlEntries = 18;
constexpr int32_t kControlKeySlots = 16;
constexpr int32_t kControlButtons = 12;
constexpr uint32_t kDigitalLow = 10000;
constexpr uint32_t kDigitalHigh = 55536;
constexpr int32_t kAnalogueCentre = 0x8000;
constexpr int32_t kDeadZoneX = 600;
constexpr int32_t kDeadZoneY = 200;
constexpr int32_t kFirstSnapshotKey = 5;
constexpr int32_t kLastSnapshotKey = 165;

struct ControlEntry {                      // 136 bytes, also on disk
    int32_t nKind;                         // ControlKind
    uint32_t dwHeld;                       // ControlBits of the last poll
    uint32_t dwPressed;                    // held now, not held at the poll before
    int32_t nButtons;                      // joysticks; 2 when the capabilities cannot be read
    int32_t nJoystickId;                   // multimedia joystick number, -1 for others
    JOYINFOEX joyInfo;                     // the digital joystick's last position record
    int32_t anButtonMask[kControlButtons]; // 1 << i for joysticks
    union {
        uint8_t abyKeys[kControlKeySlots]; // keyboard sets: a virtual key per ControlBit 1-0x8000
        struct {
            int32_t nX, nY; // analogue joysticks: 16.16 from -1.0 to 1.0
        } analogue;
    };
};
static_assert(sizeof(ControlEntry) == 136);
static_assert(offsetof(ControlEntry, abyKeys) == 120);
constexpr uint32_t kControlTableBytes = kControlEntries * sizeof(ControlEntry);
static_assert(kControlTableBytes == 2448);

// The program's instance (for DirectInput) and window (for the control panel's deactivation);
// set by the program when it makes or destroys its window.
void SetControlWindow(HINSTANCE instance, HWND window);
HWND GetControlWindow();
// Lets go of the DirectInput object that force feedback kept for its devices (its release calls this).
void ReleaseControlDirectInput();

// Builds the table: n keyboard sets (0-4) with the default keys, the separator, the joysticks.
// Answers GetActiveControlMask.
uint32_t InitControls(int32_t keyboardSets);
// Reads the entry's device by its kind and computes the newly pressed bits; null outside 0-17.
ControlEntry* PollControl(int32_t entry);
void PollAllControls();
// OR of the held / newly pressed bits of every entry that is not CONTROL_NONE; neither polls.
uint32_t GetAllControlsHeld();
uint32_t GetAllControlsPressed();

ControlEntry* GetControlEntry(int32_t n); // null outside 0-17
int32_t GetControlKind(int32_t n);        // CONTROL_NONE outside 0-17
int32_t GetControlButtonCount(int32_t n); // joystick kinds only, else 0
// Stores the key in the slot of the bit (1 to 0x8000); other bits, and keys outside 0-255, are ignored.
void SetControlKey(int32_t keyboardEntry, int32_t controlBit, int32_t virtualKey);
// Analogue or digital reading of a joystick entry; entries of other kinds stay as they are.
void SetControlAnalogue(int32_t entry, int32_t analogue);
uint32_t GetActiveControlMask();
// Bits 0 to n-1 for the keyboard sets, then bit n + 1 + id for every joystick id that answers now.
uint32_t GetControlPresenceMask();
void SetControlSensitivity(int32_t entry, int32_t sensitivity); // does nothing
int32_t GetControlSensitivity(int32_t entry);                   // 2
// Deactivates the game as if it lost the focus, then runs the joystick control panel hidden.
uint32_t OpenJoystickControlPanel();

void ClearKeySnapshot();
// Previous snapshot := current; current := every virtual key 5-165 that is down now.
void UpdateKeySnapshot();
// 0 or 1 from the snapshots; KEY_PRESSED wins over KEY_HELD over KEY_RELEASED; mode 0 gives 0.
int32_t TestKey(int32_t virtualKey, int32_t mode);
// 1 once while the snapshot shows some key down; again after a call that found none.
int32_t TakeAnyKeyPress();
// The lowest virtual key 5-165 down now, or -1.
int32_t GetFirstHeldKey();

// CONTROL.DAT in the hard-drive folder: the whole table, raw. The load takes only a file of the
// table's size whose entries are sound, and answers 0 otherwise, leaving the table as it was.
int32_t SaveControlTable();
int32_t LoadControlTable();
// Checks a CONTROL.DAT image and copies it into `table` (kControlEntries entries); 0 when refused.
int32_t ReadControlTable(const void* bytes, uint32_t size, ControlEntry* table);

// Control devices: keyboard sets and joysticks polled into one table of ControlBit masks.
#pragma once
#include <cstdint>

enum ControlKind : int32_t {
    CONTROL_NONE = -1,
    CONTROL_DIGITAL_JOYSTICK = 0,
    CONTROL_KEYBOARD = 1,
    CONTROL_ANALOGUE_JOYSTICK = 2,
    CONTROL_ANALOGUE_OTHER = 4,
};

constexpr int32_t kControlEntries = 18;

struct ControlEntry {
    int32_t nKind;
    uint32_t dwHeld;
    uint32_t dwPressed;
    int32_t nButtons;
    int32_t nJoystickId;
    uint32_t adwJoyInfo[13];
    int32_t anButtonMask[12];
    uint8_t abyKeys[16];
};
static_assert(sizeof(ControlEntry) == 136);

ControlEntry* GetControlEntry(int32_t n);
// Reads entry n's device into its held and newly pressed bits; null for an n outside 0-17.
ControlEntry* PollControl(int32_t n);
void PollAllControls();
// The keyboard snapshot: the previous keys and the keys down now.
void UpdateKeySnapshot();
// OR of the held bits of every entry that is not CONTROL_NONE; does not poll.
uint32_t GetAllControlsHeld();

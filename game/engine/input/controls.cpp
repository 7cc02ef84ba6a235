#include "game/engine/input/controls.h"

#include <array>

namespace {

std::array<ControlEntry, kControlEntries> MakeEmptyTable() {
    std::array<ControlEntry, kControlEntries> table = {};
    for (ControlEntry& e : table) {
        e.nKind = CONTROL_NONE;
        e.nJoystickId = -1;
    }
    return table;
}

std::array<ControlEntry, kControlEntries> gControlTable = MakeEmptyTable();

} // namespace

ControlEntry* GetControlEntry(int32_t n) {
    return n >= 0 && n < kControlEntries ? &gControlTable[n] : nullptr;
}

// Not built yet: no device is read; every entry keeps what it holds.
ControlEntry* PollControl(int32_t n) {
    return GetControlEntry(n);
}

void PollAllControls() {}

// Not built yet: no key is read.
void UpdateKeySnapshot() {}

uint32_t GetAllControlsHeld() {
    uint32_t held = 0;
    for (const ControlEntry& e : gControlTable)
        if (e.nKind != CONTROL_NONE) held |= e.dwHeld;
    return held;
}

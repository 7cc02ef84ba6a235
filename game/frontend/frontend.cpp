/*
 * Keeps the page-ready flag the screens share, saves and restores NUMLOCK, and looks up display
 * modes by resolution. SaveNumLockState must run before RestoreNumLock, and again after
 * ResetFrontEndShared, which clears the saved state.
 */
#include "game/frontend/frontend.h"

#include <array>
#include <utility>

#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/display/fonts.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/core/gameinfo.h"
#include "game/frontend/feimages.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/session/raceframe.h"
#include "platform/win32.h"
#include "platform/extensions.h"

namespace {

// The page-ready flag the screens share, and NUMLOCK as the first start found it.
struct FrontEndShared {
    int32_t menuPageReady = 0;
    int32_t numLockAtStart = 0;
};
FrontEndShared s;

} // namespace

// Gives other files a read-only view of the field. The reset assigns into s rather than replacing
// it, so the reference stays valid.
constinit const int32_t& gMenuPageReady = s.menuPageReady;

void ResetFrontEndShared() {
    s = FrontEndShared{};
}

void SetMenuPageReady(int32_t on) {
    s.menuPageReady = on ? 1 : 0;
}

void SetNumLockState(int32_t on) {
    BYTE keys[256];
    // SetKeyboardState writes all 256 keys, so the current ones are fetched first and only NUMLOCK
    // changes.
    GetKeyboardState(keys);
    keys[VK_NUMLOCK] = on ? 0x81 : 0;
    SetKeyboardState(keys);
}

void RestoreNumLock() {
    SetNumLockState(s.numLockAtStart);
}

void SaveNumLockState() {
    // The low bit of GetKeyState is the toggle state; the high bit would say whether the key is
    // held down.
    s.numLockAtStart = GetKeyState(VK_NUMLOCK) & 1;
}

int32_t FindDisplayModeSlot(int32_t resolution) {
    static constexpr DriverMode kResolutions[] = {{320, 240}, {512, 384}, {640, 480}};
    if (resolution < 0 || resolution > 2 || !gpGameInfo) return -1;
    DisplayDeviceInfo devices{};
    EnumerateDisplayDevices(&devices, nullptr);
    const int32_t device = gpGameInfo->nDisplayDevice;
    if (device < 0 || device >= devices.nDrivers || device >= kMaxDisplayDrivers) return -1;
    const DriverInfo& driver = devices.aDriver[device];
    // The first match wins: resolution 1 answers the first slot that is 512 by 384.
    for (int32_t slot = 0; slot < driver.nModes16 && slot < kDriverModeSlots; slot++)
        if (driver.aMode16[slot].nWidth == kResolutions[resolution].nWidth &&
            driver.aMode16[slot].nHeight == kResolutions[resolution].nHeight)
            return slot;
    return -1;
}

/*
 * Plays the display driver's part: it allocates the shared record and the card memory, describes
 * the mode in the record, runs the driver's init entry and then completes the video-memory fields.
 * Start must succeed before a mode change, which repeats the describe, init and complete steps
 * over the same memory. Register sharing rests on the owner number and the per-owner save areas in
 * the record: claiming the chip saves the current owner's registers, restores the display's and
 * only then changes the owner. All state sits in one static Display, which stopping resets.
 */
#include "platform/ddk/displaydriver.h"
#include "platform/ddk/chipbus.h"
#include "platform/ddk/chipmodel.h"
#include "platform/ddk/chipregs.h"
#include "platform/ddk/kerneltesting.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr WORD kGroupA[] = {338, 336, 342, 305, 308, 304, 259, 272, 280, 337, 252, 347,
                            258, 180, 176, 112, 208, 178, 177, 179, 206, 343, 345, 261,
                            113, 116, 115, 118, 114, 117, 1,   3,   5,   42};
constexpr WORD kGroupB[] = {20,  48,  49,  50,  51,  52,  57,  64,  65,  66,  67,
                            68,  69,  70,  71,  205, 209, 210, 211, 253, 273, 274,
                            279, 306, 307, 309, 281, 260, 344, 384, 385, 192, 346};
static_assert(std::size(kGroupA) == 34 && std::size(kGroupB) == 33);
constexpr DWORD kSpinLimit = 1u << 20;

struct Display {
    SharedDriverData* shared = nullptr;
    BYTE* frameBuffer = nullptr;
    WORD selector = 0;
    DRIVERINITPROC driverInit = nullptr;
    int width = 0, height = 0, bpp = 0;
};
Display gDisplay;

// Each tag selects one 32-bit register, so tag 20 lies at base + 0x800 + 80 = base + 0x850.
DWORD RegisterAddress(WORD tag) {
    return ChipModelBase() + 0x800 + 4u * tag;
}

// Polls until the chip reports at least n free entries. The loop is bounded, so after kSpinLimit
// polls it returns even if the room never appeared.
void WaitFree(DWORD n) {
    for (DWORD spins = 0; spins < kSpinLimit; spins++)
        if (ChipRead32(ChipModelBase() + 0x020) >= n) return;
}

// Groups of each owner: display A then B, 2D A, Direct3D A then B.
int OwnerGroups(DWORD owner, const WORD* (&groups)[2], int (&counts)[2]) {
    groups[0] = kGroupA;
    counts[0] = int(std::size(kGroupA));
    groups[1] = kGroupB;
    counts[1] = int(std::size(kGroupB));
    return owner == 1 ? 1 : 2;
}

// An owner's area is one mask word followed by fixed slots: group A at words 1 to 34 and, for
// owners that have it, group B at 35 to 67. A set mask bit means the group is already saved, and
// its stored values are then kept rather than overwritten by what the chip holds now.
void SaveGroups(DWORD owner) {
    SharedDriverData* sd = gDisplay.shared;
    const WORD* groups[2];
    int counts[2];
    int n = OwnerGroups(owner, groups, counts);
    int at = int(SaveAreaStart(sd, int(owner)));
    DWORD mask = SaveAreaWord(sd, at);
    int pos = at + 1;
    for (int g = 0; g < n; g++) {
        if (!(mask & (1u << g))) {
            mask |= 1u << g;
            for (int i = 0; i < counts[g] && pos + i < kSaveAreaDwords; i++)
                SetSaveAreaWord(sd, pos + i, ChipRead32(RegisterAddress(groups[g][i])));
        }
        // Advances even when the group was skipped, because slot positions don't depend on which
        // groups are saved.
        pos += counts[g];
    }
    SetSaveAreaWord(sd, at, mask);
}

// Counterpart of SaveGroups over the same layout. Only groups whose bit is set are written back,
// and the bit is cleared so that the next save stores fresh values.
void RestoreGroups(DWORD owner) {
    SharedDriverData* sd = gDisplay.shared;
    const WORD* groups[2];
    int counts[2];
    int n = OwnerGroups(owner, groups, counts);
    int at = int(SaveAreaStart(sd, int(owner)));
    DWORD mask = SaveAreaWord(sd, at);
    int pos = at + 1;
    for (int g = 0; g < n; g++) {
        if (mask & (1u << g)) {
            mask &= ~(1u << g);
            // Room is requested for at most 16 writes at a time: the 34 registers of group A go
            // out as 16, 16 and 2.
            for (int i = 0; i < counts[g]; i += 16) {
                int chunk = counts[g] - i < 16 ? counts[g] - i : 16;
                WaitFree(DWORD(chunk));
                for (int j = i; j < i + chunk && pos + j < kSaveAreaDwords; j++)
                    ChipWrite32(RegisterAddress(groups[g][j]), SaveAreaWord(sd, pos + j));
            }
        }
        pos += counts[g];
    }
    SetSaveAreaWord(sd, at, mask);
}

// Must run before driverInit, which reads the addresses and the format from the record. At 640x480
// with 16 bits, dwFillBoundary becomes 640 * 480 * 2 = 614400, the first byte past the displayed
// surface.
void FillMode(int width, int height, int bpp) {
    SharedDriverData* sd = gDisplay.shared;
    gDisplay.width = width;
    gDisplay.height = height;
    gDisplay.bpp = bpp;
    DWORD bytes = DWORD(bpp + 7) / 8;
    sd->dwPDevice = 0x00C80000;
    sd->dwFillBoundary = DWORD(width) * DWORD(height) * bytes;
    sd->dwScreenBaseUnit = 1;
    sd->dwFrameBufferBase = DWORD(reinterpret_cast<uintptr_t>(gDisplay.frameBuffer));
    sd->dwRegisterBase = ChipModelBase();
    sd->wDisplayBpp = WORD(bpp);
    DDPIXELFORMAT& pf = sd->ddpfScreen;
    pf = {};
    pf.dwSize = sizeof(DDPIXELFORMAT);
    pf.dwFlags = bpp == 8 ? 0x20 : DDPF_RGB; // 8 bits: palette-indexed
    pf.dwRGBBitCount = DWORD(bpp);
    if (bpp == 16) {
        pf.dwRBitMask = 0x7C00;
        pf.dwGBitMask = 0x3E0;
        pf.dwBBitMask = 0x1F;
    } else if (bpp >= 24) {
        pf.dwRBitMask = 0xFF0000;
        pf.dwGBitMask = 0xFF00;
        pf.dwBBitMask = 0xFF;
    }
    DdkSetScreen(width, height, bpp);
    // The mode set leaves the 2D engine's pixel size for the mode.
    WaitFree(1);
    // Gives 0 for 8 bits, 1 for 16 and 24, and 2 for 32.
    ChipWrite32(RegisterAddress(kTagBlitPixelSize), bpp >= 32 ? 2 : DWORD(bpp) / 16);
}

// The display fields are written after driverInit returns, so they replace whatever it left there.
DWORD InitAndComplete() {
    SharedDriverData* sd = gDisplay.shared;
    DWORD answer = gDisplay.driverInit(DisplayDriverSharedPointer());
    VIDMEMINFO& vmi = sd->ddHalInfo.vmiData;
    vmi.fpPrimary = sd->dwFrameBufferBase;
    vmi.dwDisplayWidth = DWORD(gDisplay.width);
    vmi.dwDisplayHeight = DWORD(gDisplay.height);
    vmi.lDisplayPitch = LONG(gDisplay.width * ((gDisplay.bpp + 7) / 8));
    vmi.ddpfDisplay = sd->ddpfScreen;
    vmi.dwNumHeaps = 0;
    return answer;
}

} // namespace

int DisplayGroupTags(int group, const WORD** tags) {
    *tags = group == 0 ? kGroupA : kGroupB;
    return group == 0 ? int(std::size(kGroupA)) : int(std::size(kGroupB));
}

DWORD DisplayDriverStart(DRIVERINITPROC driverInit, int width, int height, int bitsPerPixel) {
    DisplayDriverStop();
    ChipModelReset();
    // Zeroed memory matters: the owner starts as 0, the display, and the save masks start with no
    // group marked as saved.
    gDisplay.shared = static_cast<SharedDriverData*>(calloc(1, sizeof(SharedDriverData)));
    gDisplay.frameBuffer = static_cast<BYTE*>(calloc(1, kDisplayCardMemory));
    gDisplay.selector = DdkAllocSelector(gDisplay.shared, sizeof(SharedDriverData) - 1);
    gDisplay.driverInit = driverInit;
    // On failure, whatever was allocated stays in gDisplay until the next stop or start releases
    // it.
    if (!gDisplay.shared || !gDisplay.frameBuffer || !gDisplay.selector || !driverInit) return 0;
    ChipModelSetFrameBuffer(gDisplay.frameBuffer, kDisplayCardMemory);
    FillMode(width, height, bitsPerPixel);
    return InitAndComplete();
}

DWORD DisplayDriverSetMode(int width, int height, int bitsPerPixel) {
    if (!gDisplay.shared || !gDisplay.driverInit) return 0;
    FillMode(width, height, bitsPerPixel);
    return InitAndComplete();
}

// Start calls this first, so it must cope with nothing being set up: null pointers are fine for
// free, and the reset makes a repeated call do no more work.
void DisplayDriverStop() {
    if (gDisplay.selector) DdkFreeSelector(gDisplay.selector);
    free(gDisplay.shared);
    free(gDisplay.frameBuffer);
    ChipModelSetFrameBuffer(nullptr, 0);
    gDisplay = Display{};
}

SharedDriverData* DisplayDriverShared() {
    return gDisplay.shared;
}
// The selector is the high half and the offset is 0, since the selector's base is the record
// itself.
DWORD DisplayDriverSharedPointer() {
    return DWORD(gDisplay.selector) << 16;
}
BYTE* DisplayDriverFrameBuffer() {
    return gDisplay.frameBuffer;
}
DWORD DisplayDriverPrimaryBytes() {
    return DWORD(gDisplay.width * gDisplay.height * ((gDisplay.bpp + 7) / 8));
}

// Saving has to come before restoring, which overwrites the same registers. An owner number
// outside the known range has no save area, so its registers are not saved, but the display still
// takes the chip.
void DisplayDriverClaimChip() {
    SharedDriverData* sd = gDisplay.shared;
    if (!sd || sd->dwChipOwner == 0) return;
    if (sd->dwChipOwner < DWORD(kOwnerCount)) SaveGroups(sd->dwChipOwner);
    RestoreGroups(0);
    sd->dwChipOwner = 0;
}

// Every register gets its own value, which lets a reader tell them apart: group A receives seed to
// seed + 33, group B seed + 34 to seed + 66.
void DisplayDriverDraw(DWORD seed) {
    if (!gDisplay.shared) return;
    DisplayDriverClaimChip();
    DWORD value = seed;
    for (const WORD* group : {kGroupA, kGroupB}) {
        int count = group == kGroupA ? int(std::size(kGroupA)) : int(std::size(kGroupB));
        for (int i = 0; i < count; i++) {
            WaitFree(1);
            ChipWrite32(RegisterAddress(group[i]), value++);
        }
    }
}

/*
 * Swaps the core registers between the chip's users through save areas in the shared record. An
 * area is a mask word followed by the register values of the owner's groups, one group after
 * another. Saving sets a group's mask bit and restoring clears it, so an owner that was never
 * saved gets nothing written back and has to load its registers itself. InitOwnerSaveAreas must
 * run before the first switch.
 */
#include "carddriver/chipowner.h"
#include "carddriver/chipfifo.h"
#include "carddriver/driverglobals.h"

namespace {

// Tag 338 gives 0x800 + 4 * 338 = 0xD48.
constexpr DWORD R(int tag) {
    return CoreRegisters + 4 * DWORD(tag);
}

DWORD* const kDisplayGroups[] = {RegisterGroupA, RegisterGroupB, nullptr};
// Group A alone is kept for the 2D path, so a group B register it relied on would have to be
// written anew after a claim.
DWORD* const k2DGroups[] = {RegisterGroupA, nullptr};
DWORD* const kD3DGroups[] = {RegisterGroupA, RegisterGroupB, nullptr};
DWORD* const* const OwnerGroupLists[kOwnerCount] = {kDisplayGroups, k2DGroups, kD3DGroups};

DWORD& HwContextBits() {
    return gpSharedData->adwBlitState[kBlitStateHwContextBits];
}

} // namespace

DWORD RegisterGroupA[] = {34,     R(338), R(336), R(342), R(305), R(308), R(304), R(259), R(272),
                          R(280), R(337), R(252), R(347), R(258), R(180), R(176), R(112), R(208),
                          R(178), R(177), R(179), R(206), R(343), R(345), R(261), R(113), R(116),
                          R(115), R(118), R(114), R(117), R(1),   R(3),   R(5),   R(42),  0};
DWORD RegisterGroupB[] = {33,     R(20),  R(48),  R(49),  R(50),  R(51),  R(52),  R(57),  R(64),
                          R(65),  R(66),  R(67),  R(68),  R(69),  R(70),  R(71),  R(205), R(209),
                          R(210), R(211), R(253), R(273), R(274), R(279), R(306), R(307), R(309),
                          R(281), R(260), R(344), R(384), R(385), R(192), R(346), 0};

// Save-area positions stay inside adwSaveArea whatever the shared record holds.
void SaveRegisterGroups(DWORD* const* groupList, DWORD saveAreaStart) {
    SharedDriverData* sd = gpSharedData;
    if (saveAreaStart >= DWORD(kSaveAreaDwords)) return;
    DWORD mask = SaveAreaWord(sd, int(saveAreaStart));
    DWORD pos = saveAreaStart + 1;
    DWORD bit = 1;
    for (int g = 0; groupList[g]; g++, bit <<= 1) {
        const DWORD* group = groupList[g];
        DWORD count = group[0];
        // A set bit means the stored values have not been restored yet, so they are kept rather
        // than overwritten.
        if (!(mask & bit)) {
            mask |= bit;
            for (DWORD i = 0; i < count && group[1 + i] && pos + i < DWORD(kSaveAreaDwords); i++)
                SetSaveAreaWord(sd, int(pos + i), ReadChipRegister(group[1 + i]));
        }
        // The position moves past a skipped group too, so group B lies at start + 35 whether or
        // not group A was saved.
        pos += count;
    }
    SetSaveAreaWord(sd, int(saveAreaStart), mask);
}

void RestoreRegisterGroups(DWORD* const* groupList, DWORD saveAreaStart) {
    SharedDriverData* sd = gpSharedData;
    if (saveAreaStart >= DWORD(kSaveAreaDwords)) return;
    DWORD mask = SaveAreaWord(sd, int(saveAreaStart));
    DWORD pos = saveAreaStart + 1;
    DWORD bit = 1;
    for (int g = 0; groupList[g]; g++, bit <<= 1) {
        const DWORD* group = groupList[g];
        DWORD count = group[0];
        if (mask & bit) {
            mask &= ~bit;
            for (DWORD i = 0; i < count; i += 16) {
                // Entries are claimed for at most 16 registers at a time, so the 34 of group A go
                // out as 16, 16 and 2.
                DWORD chunk = count - i < 16 ? count - i : 16;
                WaitChipFifo(chunk);
                for (DWORD j = i; j < i + chunk && pos + j < DWORD(kSaveAreaDwords); j++)
                    ChipWrite32(ChipRegisterAddress(group[1 + j]), SaveAreaWord(sd, int(pos + j)));
            }
        }
        pos += count;
    }
    SetSaveAreaWord(sd, int(saveAreaStart), mask);
}

int SwitchChipOwner(DWORD newOwner) {
    SharedDriverData* sd = gpSharedData;
    DWORD old = sd->dwChipOwner;
    if (old == newOwner) return 0;
    // An owner number from the shared record outside the three has no groups to save.
    if (old < DWORD(kOwnerCount)) SaveRegisterGroups(OwnerGroupLists[old], SaveAreaStart(sd, int(old)));
    // This follows the save because it overwrites the live registers that the old owner wants back
    // later.
    if (newOwner < DWORD(kOwnerCount))
        RestoreRegisterGroups(OwnerGroupLists[newOwner], SaveAreaStart(sd, int(newOwner)));
    sd->dwChipOwner = newOwner;
    return 1;
}

void InitOwnerSaveAreas() {
    SharedDriverData* sd = gpSharedData;
    sd->dwChipOwner = OWNER_DISPLAY;
    // An area needs its mask word plus its groups: 1 + 34 + 33 = 68 words for the display and
    // Direct3D, 1 + 34 = 35 for 2D. They fill words 0-67, 70-104 and 106-173, so none overlaps the
    // next.
    const DWORD starts[kOwnerCount] = {0, 70, 106};
    for (int k = 0; k < kOwnerCount; k++) {
        SetSaveAreaStart(sd, k, starts[k]);
        SetSaveAreaWord(sd, int(starts[k]), 0);
    }
    RegisterGroupA[0] = 34;
    RegisterGroupB[0] = 33;
    sd->wOwnerCount = kOwnerCount;
    sd->wSaveAreaDwords = kSaveAreaDwords;
}

int AllocHwContextBit(int n) {
    DWORD bit = 1u << n;
    if (HwContextBits() & bit) return -1;
    HwContextBits() |= bit;
    return n;
}

// Releasing clears the bit rather than toggling it: after a DriverInit cleared the bits, a context
// from before must not set its bit again on its way out.
void FreeHwContextBit(int n) {
    HwContextBits() &= ~(1u << n);
}

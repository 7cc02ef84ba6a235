/*
 * Reaches the chip's registers by offset or by tag and polls its two FIFO counters. Both waits
 * give up after kChipSpinLimit reads, and the two handshakes build on them by looking for an
 * echoed tag among the output words. WriteCoreRegister does not wait for room, so its caller
 * claims the entries first.
 */
#include "carddriver/chipfifo.h"
#include "carddriver/driverglobals.h"

DWORD ChipRegisterAddress(DWORD offset) {
    return DWORD(reinterpret_cast<uintptr_t>(gpChipRegisters)) + offset;
}
DWORD ReadChipRegister(DWORD offset) {
    return ChipRead32(ChipRegisterAddress(offset));
}
void WriteCoreRegister(int tag, DWORD value) {
    ChipWrite32(ChipRegisterAddress(CoreRegisters + 4 * DWORD(tag)), value);
}
DWORD ReadCoreRegister(int tag) {
    return ChipRead32(ChipRegisterAddress(CoreRegisters + 4 * DWORD(tag)));
}

int WaitChipFifo(DWORD n) {
    for (DWORD spins = 0; spins < kChipSpinLimit; spins++)
        if (ReadChipRegister(dwInFifoFree) >= n) return 1;
    return 0;
}

int WaitOutputWords(DWORD n) {
    for (DWORD spins = 0; spins < kChipSpinLimit; spins++)
        if (ReadChipRegister(dwOutFifoWords) >= n) return 1;
    return 0;
}

void SyncChip() {
    DWORD filter = ReadCoreRegister(kTagOutputFilter);
    WaitChipFifo(2);
    WriteCoreRegister(kTagOutputFilter, OF_SYNC);
    WriteCoreRegister(kTagSync, 0);
    for (DWORD spins = 0; spins < kChipSpinLimit; spins++) {
        // A time-out still falls through to putting the filter back.
        if (!WaitOutputWords(1)) break;
        if (ReadChipRegister(FifoAperture) == DWORD(kTagSync)) break;
    }
    WaitChipFifo(1);
    WriteCoreRegister(kTagOutputFilter, filter);
}

DWORD ReadVisibilityResult() {
    for (DWORD spins = 0; spins < kChipSpinLimit; spins++) {
        // The echo and its result must both be there; a time-out answers 0, the same as a clear
        // result bit.
        if (!WaitOutputWords(2)) return 0;
        if (ReadChipRegister(FifoAperture) == DWORD(kTagVisibilityRead))
            return ReadChipRegister(FifoApertureRead2) & 1;
    }
    return 0;
}

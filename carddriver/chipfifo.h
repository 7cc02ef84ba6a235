// The chip's register block and the command FIFO: register offsets, packet forms, the group headers in
// use, the waits for FIFO space and the read-back handshakes. Every write to the chip goes through here.
#pragma once
#include "platform/ddk.h"

// ChipRegisters
constexpr DWORD dwInFifoFree = 0x020;
constexpr DWORD dwOutFifoWords = 0x024;
constexpr DWORD dwVideoStartLine = 0x41C;
constexpr DWORD dwVideoLine = 0x434;
constexpr DWORD dwScreenBase = 0x438;
constexpr DWORD FifoAperture = 0x600;
constexpr DWORD FifoApertureRead2 = 0x604;
constexpr DWORD FifoWindowEnd = 0x790; // 100 words
constexpr DWORD CoreRegisters = 0x800;

// A bound on every poll of the chip: a chip that never answers must not hang the caller.
constexpr DWORD kChipSpinLimit = 1u << 20;

constexpr DWORD TagGroupHeader(DWORD mask, DWORD base) {
    return mask << 16 | 0x8000 | base;
}
constexpr DWORD kHeaderEdges = 0x00FF8000;        // tags 0-7
constexpr DWORD kHeaderSecondHalf = 0x040C8000;   // tags 2, 3, 10
constexpr DWORD kHeaderLine = 0x00F38000;         // tags 0, 1, 4, 5, 6, 7
constexpr DWORD kHeaderStipple = 0x00FF8040;      // tags 64-71
constexpr DWORD kHeaderTexAffine = 0x007E8070;    // tags 113-118
constexpr DWORD kHeaderTexPersp = 0x03FE8070;     // tags 113-121
constexpr DWORD kHeaderFog = 0x007080D0;          // tags 212-214
constexpr DWORD kHeaderGouraud = 0x01FF80F0;      // tags 240-248
constexpr DWORD kHeaderGouraudAlpha = 0x0FFF80F0; // tags 240-251
constexpr DWORD kHeaderLineColour = 0x016D80F0;   // tags 240, 242, 243, 245, 246, 248
constexpr DWORD kHeaderDepth = 0x0FC08130;        // tags 310-315
constexpr DWORD kHeaderLineDepth = 0x0CC08130;    // tags 310, 311, 314, 315
constexpr DWORD kGroupHeaders[12] = {kHeaderEdges,        kHeaderSecondHalf, kHeaderLine,  kHeaderStipple,
                                     kHeaderTexAffine,    kHeaderTexPersp,   kHeaderFog,   kHeaderGouraud,
                                     kHeaderGouraudAlpha, kHeaderLineColour, kHeaderDepth, kHeaderLineDepth};
static_assert(TagGroupHeader(0x40C, 0) == kHeaderSecondHalf);
static_assert(TagGroupHeader(0xFC0, 0x130) == kHeaderDepth);

DWORD ChipRegisterAddress(DWORD offset); // gpChipRegisters + offset
DWORD ReadChipRegister(DWORD offset);
void WriteCoreRegister(int tag, DWORD value); // a direct write: it takes one input-FIFO entry
DWORD ReadCoreRegister(int tag);

// Polls dwInFifoFree until it shows n free entries; answers 0 when the chip never made room.
int WaitChipFifo(DWORD n);
// Polls dwOutFifoWords until it shows at least n words; answers 0 on time-out.
int WaitOutputWords(DWORD n);

// Packets written at a write pointer into the aperture, which advances by one word per word.
inline void FifoWord(DWORD& next, DWORD word) {
    ChipWrite32(next, word);
    next += 4;
}
inline void FifoPair(DWORD& next, int tag, DWORD value) {
    FifoWord(next, DWORD(tag));
    FifoWord(next, value);
}

// Waits until the chip has done everything written before it; leaves the output filter as it was.
void SyncChip();
// After the visibility request: waits for the 391 echo and answers bit 0 of the word after it.
DWORD ReadVisibilityResult();

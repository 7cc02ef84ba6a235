// The Kelvor chip family's extended sequencer and CRT controller, taken over from the plain VGA
// model through the port hook: the sequencer answers the family's two signature letters in
// registers 0x11 and 0x12, and CRTC register 0x11 bit 7 protects registers 0x00-0x07 (except bit 4
// of register 0x07) from writes. Every access to 0x3C4/0x3C5 and 0x3D4/0x3D5 is logged in order.
//
// The extended-register window: four ports from the base that sequencer registers 0x1E (low) and
// 0x1F (high) report; port base + n reaches extended register 4 x bank + n, the bank being
// sequencer register 0x1D. Only the window set by KelvorSetExtendedBase is served; other ports
// answer as plain VGA. The DAC keeps a 256-entry primary and a 32-entry secondary palette, and bit
// 5 of extended register 0xE0 routes the DAC ports (0x3C7-0x3C9) to the secondary one. Window and
// DAC accesses are logged too.
#pragma once
#include <cstdint>

struct KelvorPortAccess {
    uint16_t port;
    uint8_t value;
    uint8_t write; // 1 write, 0 read
};

// Installs the hooks once per process and resets the registers: signature letters in 0x11/0x12.
void KelvorChipInstall(uint8_t signature1, uint8_t signature2);
void KelvorChipRemove(); // back to the plain VGA answers: no signature, no protection
uint8_t KelvorCrtcRegister(int index);
void KelvorSetCrtcRegister(int index, uint8_t value); // bypasses the protection, as a mode set does
uint8_t KelvorSequencerRegister(int index);
void KelvorSetSequencerRegister(int index, uint8_t value);
int KelvorPortAccessCount();
const KelvorPortAccess* KelvorPortAccesses();
void KelvorClearPortLog();

void KelvorSetExtendedBase(uint16_t base); // into 0x1E/0x1F, and the window is served there
uint8_t KelvorExtendedRegister(int index);
void KelvorSetExtendedRegister(int index, uint8_t value);
constexpr int kKelvorSecondaryEntries = 32;
uint8_t (*KelvorSecondaryPalette())[3];
constexpr uint8_t kKelvorSecondaryBit = 0x20; // of register 0xE0

constexpr uint8_t kKelvorSignature1 = 'K';
constexpr uint8_t kKelvorSignature2 = 'V';

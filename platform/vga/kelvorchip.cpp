/*
 * Models a VGA-compatible chip on top of the plain register file. Installing it hooks the
 * sequencer, CRTC and DAC ports; from then on each access there runs through a handler that logs
 * it and works on the shared VgaRegisters() plus the chip's own state. Hooks cannot be taken out
 * again, so the active flag decides whether a handler shows chip behaviour or plain VGA behaviour.
 * The extended window is set after installing, because KelvorChipInstall clears its base.
 */
#include "platform/vga/kelvorchip.h"

#include <cstring>
#include <vector>

#include "platform/vga/vga.h"

namespace {

// One instance for the process. hooked and hookedWindows outlive a removal and a new install,
// since they mirror hooks that stay registered; the log, both register arrays and the window base
// start afresh with each install.
struct ChipState {
    bool hooked;
    bool active;
    std::vector<KelvorPortAccess> log;
    uint16_t windowBase; // 0: no window served
    std::vector<uint16_t> hookedWindows;
    uint8_t ext[256];
    uint8_t secondary[kKelvorSecondaryEntries][3];
    uint8_t secReadIndex, secWriteIndex, secComponent;
};

ChipState& State() {
    static ChipState s;
    return s;
}

void Log(unsigned short port, int value, bool write) {
    State().log.push_back({port, static_cast<uint8_t>(value), static_cast<uint8_t>(write ? 1 : 0)});
}

int ReadPort(unsigned short port) {
    VgaRegisterFile* r = VgaRegisters();
    int v = 0xFF;
    switch (port) {
    case 0x3C4:
        v = r->seqIndex;
        break;
    case 0x3C5:
        // Without the active chip, registers 0x11 and 0x12 read 0 even if something was written to
        // them.
        v = State().active || (r->seqIndex != 0x11 && r->seqIndex != 0x12) ? r->seq[r->seqIndex] : 0x00;
        break;
    case 0x3D4:
        v = r->crtcIndex;
        break;
    case 0x3D5:
        v = r->crtc[r->crtcIndex];
        break;
    default:
        break;
    }
    Log(port, v, false);
    return v;
}

void WritePort(unsigned short port, int value) {
    VgaRegisterFile* r = VgaRegisters();
    uint8_t v = static_cast<uint8_t>(value);
    Log(port, v, true);
    switch (port) {
    case 0x3C4:
        r->seqIndex = v;
        break;
    case 0x3C5:
        // The signature registers are read-only on the chip.
        if (State().active && (r->seqIndex == 0x11 || r->seqIndex == 0x12)) break;
        r->seq[r->seqIndex] = v;
        break;
    case 0x3D4:
        r->crtcIndex = v;
        break;
    case 0x3D5: {
        uint8_t i = r->crtcIndex;
        bool locked = State().active && (r->crtc[0x11] & 0x80) != 0;
        // Register 0x11 itself stays writable, which is how a program lifts the lock.
        if (locked && i < 0x07) break;
        if (locked && i == 0x07) {
            // Only bit 4 passes: with 0x1F stored, writing 0xEF gives 0x0F.
            r->crtc[0x07] = static_cast<uint8_t>((r->crtc[0x07] & ~0x10) | (v & 0x10));
            break;
        }
        r->crtc[i] = v;
        break;
    }
    default:
        break;
    }
}

// The active test matters because KelvorChipRemove leaves ext as it was, so the routing bit may
// still be set.
bool Secondary() {
    return State().active && (State().ext[0xE0] & kKelvorSecondaryBit) != 0;
}

// The plain DAC's answers, or the secondary palette's while register 0xE0 routes the ports there.
int ReadDac(unsigned short port) {
    VgaRegisterFile* r = VgaRegisters();
    ChipState& s = State();
    int v = 0xFF;
    if (port == 0x3C7) {
        v = r->dacReading ? 0x03 : 0x00;
    } else if (port == 0x3C8) {
        v = Secondary() ? s.secWriteIndex : r->dacWriteIndex;
    } else if (port == 0x3C9 && Secondary()) {
        v = s.secondary[s.secReadIndex % kKelvorSecondaryEntries][s.secComponent];
        // After blue the next entry follows, with entry 31 wrapping to 0; the primary index wraps
        // from 255 to 0 by its 8-bit type.
        if (++s.secComponent == 3) s.secComponent = 0, s.secReadIndex = uint8_t((s.secReadIndex + 1) % 32);
    } else if (port == 0x3C9) {
        v = r->dac[r->dacReadIndex][r->dacComponent];
        if (++r->dacComponent == 3) r->dacComponent = 0, r->dacReadIndex++;
    }
    Log(port, v, false);
    return v;
}

void WriteDac(unsigned short port, int value) {
    VgaRegisterFile* r = VgaRegisters();
    ChipState& s = State();
    uint8_t v = static_cast<uint8_t>(value);
    Log(port, v, true);
    // Both palettes share dacReading, but each has its own indices and colour counter. Reads and
    // writes of one palette share that counter, so choosing either index starts again at red.
    const bool secondary = Secondary();
    if (port == 0x3C7 || port == 0x3C8) {
        r->dacReading = port == 0x3C7;
        if (secondary) {
            (port == 0x3C7 ? s.secReadIndex : s.secWriteIndex) = uint8_t(v % kKelvorSecondaryEntries);
            s.secComponent = 0;
        } else {
            (port == 0x3C7 ? r->dacReadIndex : r->dacWriteIndex) = v;
            r->dacComponent = 0;
        }
    } else if (port == 0x3C9 && secondary) {
        // Secondary writes leave dacSerial alone, as the primary palette has not changed.
        s.secondary[s.secWriteIndex][s.secComponent] = v;
        if (++s.secComponent == 3) s.secComponent = 0, s.secWriteIndex = uint8_t((s.secWriteIndex + 1) % 32);
    } else if (port == 0x3C9) {
        r->dac[r->dacWriteIndex][r->dacComponent] = v;
        r->dacSerial++;
        if (++r->dacComponent == 3) r->dacComponent = 0, r->dacWriteIndex++;
    }
}

// Ports of a window once served answer as plain VGA while another one is.
bool InWindow(unsigned short port) {
    const ChipState& s = State();
    return s.active && s.windowBase && port >= s.windowBase && port < s.windowBase + 4;
}

// Bank 0x38 at base + 0 reaches 0x38 * 4 = 0xE0. The mask wraps larger banks, so bank 0x40 lands
// on register 0 again.
int ExtendedRegisterAt(unsigned short port) {
    return (VgaRegisters()->seq[0x1D] * 4 + (port - State().windowBase)) & 0xFF;
}

int ReadWindow(unsigned short port) {
    if (!InWindow(port)) return 0xFF;
    int v = State().ext[ExtendedRegisterAt(port)];
    Log(port, v, false);
    return v;
}

void WriteWindow(unsigned short port, int value) {
    if (!InWindow(port)) return;
    Log(port, value, true);
    State().ext[ExtendedRegisterAt(port)] = static_cast<uint8_t>(value);
}

} // namespace

// Base 0 stops serving a window. The served base is kept apart from registers 0x1E and 0x1F, so a
// program writing those through the ports does not move the window.
void KelvorSetExtendedBase(uint16_t base) {
    ChipState& s = State();
    s.windowBase = base;
    VgaRegisters()->seq[0x1E] = uint8_t(base & 0xFF);
    VgaRegisters()->seq[0x1F] = uint8_t(base >> 8);
    if (!base) return;
    // A base seen before already has its hook. Where windows overlap, the same handlers answer,
    // and InWindow judges by the current base.
    for (uint16_t b : s.hookedWindows)
        if (b == base) return;
    s.hookedWindows.push_back(base);
    VgaHookPorts(base, uint16_t(base + 3), ReadWindow, WriteWindow);
}

uint8_t KelvorExtendedRegister(int index) {
    return State().ext[index & 0xFF];
}
void KelvorSetExtendedRegister(int index, uint8_t value) {
    State().ext[index & 0xFF] = value;
}
uint8_t (*KelvorSecondaryPalette())[3] {
    return State().secondary;
}

// Can be called again to start over. Apart from the two signature registers, the shared register
// file keeps its contents.
void KelvorChipInstall(uint8_t signature1, uint8_t signature2) {
    ChipState& s = State();
    if (!s.hooked) {
        VgaHookPorts(0x3C4, 0x3C5, ReadPort, WritePort);
        VgaHookPorts(0x3D4, 0x3D5, ReadPort, WritePort);
        VgaHookPorts(0x3C7, 0x3C9, ReadDac, WriteDac);
        s.hooked = true;
    }
    s.active = true;
    s.log.clear();
    std::memset(s.ext, 0, sizeof s.ext);
    std::memset(s.secondary, 0, sizeof s.secondary);
    s.secReadIndex = s.secWriteIndex = s.secComponent = 0;
    s.windowBase = 0;
    VgaRegisterFile* r = VgaRegisters();
    // Written straight into the register file: through the port these writes would be refused, as
    // the chip is already active.
    r->seq[0x11] = signature1;
    r->seq[0x12] = signature2;
}

// The hooks stay and go on logging the sequencer, CRTC and DAC ports; the log collected so far is
// kept.
void KelvorChipRemove() {
    State().active = false;
    VgaRegisters()->seq[0x11] = 0;
    VgaRegisters()->seq[0x12] = 0;
}

uint8_t KelvorCrtcRegister(int index) {
    return VgaRegisters()->crtc[index & 0xFF];
}
void KelvorSetCrtcRegister(int index, uint8_t value) {
    VgaRegisters()->crtc[index & 0xFF] = value;
}
uint8_t KelvorSequencerRegister(int index) {
    return VgaRegisters()->seq[index & 0xFF];
}
void KelvorSetSequencerRegister(int index, uint8_t value) {
    VgaRegisters()->seq[index & 0xFF] = value;
}
int KelvorPortAccessCount() {
    return static_cast<int>(State().log.size());
}
// The pointer holds only until the next logged access or clear, either of which may change the
// vector.
const KelvorPortAccess* KelvorPortAccesses() {
    return State().log.data();
}
void KelvorClearPortLog() {
    State().log.clear();
}

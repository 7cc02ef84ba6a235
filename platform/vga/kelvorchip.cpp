#include "platform/vga/kelvorchip.h"

#include <vector>

#include "platform/vga/vga.h"

namespace {

struct ChipState {
    bool hooked;
    bool active;
    std::vector<KelvorPortAccess> log;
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
        if (locked && i < 0x07) break;
        if (locked && i == 0x07) {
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

} // namespace

void KelvorChipInstall(uint8_t signature1, uint8_t signature2) {
    ChipState& s = State();
    if (!s.hooked) {
        VgaHookPorts(0x3C4, 0x3C5, ReadPort, WritePort);
        VgaHookPorts(0x3D4, 0x3D5, ReadPort, WritePort);
        s.hooked = true;
    }
    s.active = true;
    s.log.clear();
    VgaRegisterFile* r = VgaRegisters();
    r->seq[0x11] = signature1;
    r->seq[0x12] = signature2;
}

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
const KelvorPortAccess* KelvorPortAccesses() {
    return State().log.data();
}
void KelvorClearPortLog() {
    State().log.clear();
}

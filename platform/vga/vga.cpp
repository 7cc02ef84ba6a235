/*
 * Answers port reads and writes from one in-memory VGA register file. inp and outp first look for
 * a hook over the port and otherwise act on the registers directly; the word versions are built
 * from two byte accesses. Index registers select what the following data port reaches, so callers
 * must write the index before the data.
 */
#include "platform/vga/vga.h"

#include <cstring>
#include <vector>

#include "platform/vga.h"

namespace {

VgaRegisterFile gVga;
bool gRecording;
std::vector<VgaPortWrite> gWrites;

struct PortHook {
    unsigned short first, last;
    VgaPortReader reader;
    VgaPortWriter writer;
};
std::vector<PortHook> gHooks;

// The first hook registered wins where ranges overlap. A hook may have a null reader or writer;
// that direction then falls through to the built-in registers.
const PortHook* FindHook(unsigned short port) {
    for (const PortHook& h : gHooks)
        if (port >= h.first && port <= h.last) return &h;
    return nullptr;
}

} // namespace

VgaRegisterFile* VgaRegisters() { return &gVga; }

void VgaHookPorts(unsigned short first, unsigned short last, VgaPortReader reader, VgaPortWriter writer) {
    gHooks.push_back({first, last, reader, writer});
}

// Switching either way empties the list, so the writes must be read before recording is turned
// off.
void VgaRecordWrites(int on) {
    gRecording = on != 0;
    gWrites.clear();
}
int VgaRecordedWriteCount() { return static_cast<int>(gWrites.size()); }
const VgaPortWrite* VgaRecordedWrites() { return gWrites.data(); }

// Port hooks survive a reset; only registers and recording are cleared.
void VgaReset() {
    std::memset(&gVga, 0, sizeof gVga);
    gWrites.clear();
    gRecording = false;
}

int inp(unsigned short port) {
    if (const PortHook* h = FindHook(port); h && h->reader) return h->reader(port) & 0xFF;
    switch (port) {
    case 0x3C7: return gVga.dacReading ? 0x03 : 0x00;
    case 0x3C8: return gVga.dacWriteIndex;
    case 0x3C9: {
        uint8_t v = gVga.dac[gVga.dacReadIndex][gVga.dacComponent];
        // Three reads make one colour; after blue of entry 255 the 8-bit index wraps to 0.
        if (++gVga.dacComponent == 3) {
            gVga.dacComponent = 0;
            gVga.dacReadIndex++;
        }
        return v;
    }
    // Reads alternate 0x00 and 0x09, so a loop waiting for retrace to start or end finishes within
    // two reads.
    case 0x3DA: return (gVga.statusReads++ & 1) ? 0x09 : 0x00;
    case 0x3D4: return gVga.crtcIndex;
    case 0x3D5: return gVga.crtc[gVga.crtcIndex];
    case 0x3C4: return gVga.seqIndex;
    case 0x3C5: return gVga.seq[gVga.seqIndex];
    case 0x3CE: return gVga.gcIndex;
    case 0x3CF: return gVga.gc[gVga.gcIndex];
    default: return 0xFF;
    }
}

int outp(unsigned short port, int value) {
    uint8_t v = static_cast<uint8_t>(value);
    // Recorded before the hook lookup, so writes to hooked ports are in the list too.
    if (gRecording) gWrites.push_back({port, v});
    if (const PortHook* h = FindHook(port); h && h->writer) {
        h->writer(port, v);
        return value;
    }
    switch (port) {
    case 0x3C7:
        gVga.dacReadIndex = v;
        gVga.dacComponent = 0;
        gVga.dacReading = 1;
        break;
    case 0x3C8:
        gVga.dacWriteIndex = v;
        gVga.dacComponent = 0;
        gVga.dacReading = 0;
        break;
    case 0x3C9:
        gVga.dac[gVga.dacWriteIndex][gVga.dacComponent] = v;
        gVga.dacSerial++;
        if (++gVga.dacComponent == 3) {
            gVga.dacComponent = 0;
            gVga.dacWriteIndex++;
        }
        break;
    case 0x3D4: gVga.crtcIndex = v; break;
    case 0x3D5: gVga.crtc[gVga.crtcIndex] = v; break;
    case 0x3C4: gVga.seqIndex = v; break;
    case 0x3C5: gVga.seq[gVga.seqIndex] = v; break;
    case 0x3CE: gVga.gcIndex = v; break;
    case 0x3CF: gVga.gc[gVga.gcIndex] = v; break;
    default: break;
    }
    return value;
}

// A word write puts the index in the low byte and the data in the high byte, as on the real ports.
unsigned short outpw(unsigned short port, unsigned short value) {
    // The index has to go first: outpw(0x3D4, 0x8C11) selects CRTC register 0x11, then stores 0x8C
    // there.
    outp(port, value & 0xFF);
    outp(static_cast<unsigned short>(port + 1), value >> 8);
    return value;
}

unsigned short inpw(unsigned short port) {
    return static_cast<unsigned short>(inp(port) | (inp(static_cast<unsigned short>(port + 1)) << 8));
}

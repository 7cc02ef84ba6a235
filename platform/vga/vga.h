// The simulated VGA register file behind platform/vga.h, for other stand-ins (the display, which
// shows the DAC as the 8-bit palette) and for tests.
#pragma once
#include <cstdint>

struct VgaRegisterFile {
    uint8_t dac[256][3];    // red, green, blue as written
    uint8_t dacReadIndex, dacWriteIndex, dacComponent, dacReading;
    uint32_t dacSerial;     // counts DAC writes, so a reader knows the palette changed
    uint8_t crtcIndex, crtc[256];
    uint8_t seqIndex, seq[256];
    uint8_t gcIndex, gc[256];
    uint32_t statusReads;   // the retrace bit toggles on every read of 0x3DA
};

VgaRegisterFile* VgaRegisters();

// Another stand-in can take over a port range it models itself (an extended register window).
typedef int (*VgaPortReader)(unsigned short port);
typedef void (*VgaPortWriter)(unsigned short port, int value);
void VgaHookPorts(unsigned short first, unsigned short last, VgaPortReader reader, VgaPortWriter writer);

// Every 8-bit write, in order, for tests that check sequences; off until enabled.
struct VgaPortWrite {
    uint16_t port;
    uint8_t value;
};
void VgaRecordWrites(int on);
int VgaRecordedWriteCount();
const VgaPortWrite* VgaRecordedWrites();
void VgaReset();

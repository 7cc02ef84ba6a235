// x86 port I/O to the VGA registers, as Windows 95 lets applications and drivers do it. The ports
// are backed by a simulated register file: the DAC (0x3C7 read index, 0x3C8 write index, 0x3C9 data
// with its red-green-blue counter and auto-increment; values are kept as the 8 bits written), the input
// status register 0x3DA (vertical retrace in bit 3), the CRT controller 0x3D4/0x3D5, the sequencer
// 0x3C4/0x3C5 and the graphics controller 0x3CE/0x3CF.
#pragma once
#include <cstdint>

int inp(unsigned short port);
int outp(unsigned short port, int value);
unsigned short inpw(unsigned short port);
unsigned short outpw(unsigned short port, unsigned short value);

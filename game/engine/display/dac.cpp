#include "game/engine/display/dac.h"

#include "platform/vga.h"

namespace {

// For the program's life: read once at start-up.
struct StartupDac {
    // The DAC as found at start.
    uint8_t table[kDacBytes]{};
};
StartupDac sStartup;

} // namespace

void SetDacEntry(int32_t index, int32_t red, int32_t green, int32_t blue) {
    outp(0x3C8, index);
    outp(0x3C9, red);
    outp(0x3C9, green);
    outp(0x3C9, blue);
}

void ReadDac(uint8_t* table) {
    outp(0x3C7, 0);
    for (int i = 0; i < kDacBytes; i++) table[i] = static_cast<uint8_t>(inp(0x3C9));
}

void WriteDac(const uint8_t* table) {
    outp(0x3C8, 0);
    for (int i = 0; i < kDacBytes; i++) outp(0x3C9, table[i]);
}

void BlackDac() {
    outp(0x3C8, 0);
    for (int i = 0; i < kDacBytes; i++) outp(0x3C9, 0);
}

void SaveStartupDac() {
    ReadDac(sStartup.table);
}

/*
 * Moves colour entries between memory and two palettes that share one set of DAC ports, and
 * reaches the chip's banked registers through the sequencer. A palette transfer takes one path:
 * SelectForDac reads register 0xE0 and switches the DAC, the entries move, and RestoreAfterDac
 * writes the old value back. The switch works through gModeBits and gWriteMask, which
 * SetPaletteControl applies to whatever it writes, so they must be set before that call. Register
 * access underneath uses a cached window base, which stays in use until ForgetExtendedBase drops
 * it.
 */
#include "controlpanel/palette.h"

#include <cstdio>
#include <cstring>

#include "controlpanel/bitmaps.h"
#include "controlpanel/pagestate.h"
#include "platform/vga.h"

namespace {

constexpr unsigned short kSeqIndex = 0x3C4, kSeqData = 0x3C5;
constexpr unsigned short kDacReadIndex = 0x3C7, kDacWriteIndex = 0x3C8, kDacData = 0x3C9;
constexpr unsigned short kInputStatus = 0x3DA;
constexpr int kBlankOrRetrace = 0x09;
constexpr int kStatusPolls = 1 << 20;
constexpr int kBaseLow = 0x1E, kBaseHigh = 0x1F, kBank = 0x1D;
constexpr int kLevelRegisters[3] = {0xE5, 0xE6, 0xE7};
constexpr int kLevelShift = 3, kLevelField = 0x07;

// -1 means not read yet; a real base is built from two bytes and so is 0 or more.
int gExtendedBase = -1;
int gWriteMask = 0xFF;
int gModeBits = 0;
// Bit 0 is set once the primary base palette has been read, bit 1 once the secondary one has.
int gBaseRead = 0;

// Interrupts stay off around each pair of index and data accesses on the chip; a user-mode
// process here has none to turn off.
void DisableInterrupts() {}
void EnableInterrupts() {}

int ReadSequencer(int index) {
    outp(kSeqIndex, index);
    return inp(kSeqData) & 0xFF;
}

void WriteSequencer(int index, int value) {
    outp(kSeqIndex, index);
    outp(kSeqData, value & 0xFF);
}

bool Deep() {
    return GetScreenBitsPerPixel() > 8;
}

int ModeBits() {
    return Deep() ? kPaletteDeepBit : 0;
}

// After 1 << 20 polls without a sign it simply returns, and the caller accesses the DAC anyway.
void WaitForBlanking() {
    for (int i = 0; i < kStatusPolls; ++i)
        if (inp(kInputStatus) & kBlankOrRetrace) return;
}

// Selects a palette for the DAC ports and answers register 0xE0 as it was.
int SelectForDac(bool secondary) {
    const int old = GetPaletteControl();
    if (secondary) {
        gModeBits = ModeBits() | kPaletteSecondaryBit;
        gWriteMask = 0xFF;
    } else {
        gModeBits = ModeBits();
        // The OR in SetPaletteControl can only set bits, so the mask takes the secondary bit away:
        // 0xFF & ~0x20 = 0xDF.
        gWriteMask = 0xFF & ~kPaletteSecondaryBit;
    }
    SetPaletteControl(old);
    return old;
}

// Needs the value SelectForDac returned. With 0x05 in the register at 16 bits per pixel, selecting
// the secondary palette writes 0x35 and this writes 0x15.
void RestoreAfterDac(int old) {
    gModeBits = ModeBits();
    gWriteMask = 0xFF;
    SetPaletteControl(old);
}

int Shift(int page) {
    return page == PAGE_CHROMA ? 2 : 0;
}

// Adding half the divisor first rounds to nearest: i = 3, maximum 255, last 31 gives (1530 + 31) /
// 62 = 25, where plain division gives 24. last must not be 0.
int Rounded(int i, int maximum, int last) {
    return (2 * i * maximum + last) / (2 * last);
}

int Dump(const char* path, bool secondary) {
    if (!path) return 0;
    // Opened before the palette is read, so a path that cannot be opened leaves the chip
    // untouched.
    FILE* file = std::fopen(path, "w");
    if (!file) return 0;
    const int count = secondary ? kSecondaryEntries : kPrimaryEntries;
    // Sized for the larger palette, so either read fits.
    PaletteRgb entries[kPrimaryEntries] = {};
    if (secondary)
        ReadSecondaryPalette(entries);
    else
        ReadPrimaryPalette(entries);
    const int depth = GetScreenBitsPerPixel();
    const int mask = depth > 8 ? 255 : 63;
    std::fprintf(file, "Orvane Semiconductor\nDUMP of %s Palette...\n\n",
                 secondary ? "Secondary" : "Primary");
    std::fprintf(file, "Pixel Depth = %d\n", depth);
    std::fprintf(file, "Color Index Range = 0 to %d\n", depth > 8 ? 255 : 64);
    std::fprintf(file, "ENTRY -> RED  GREEN BLUE\n");
    for (int i = 0; i < count; ++i)
        std::fprintf(file, "%4d  -> %4d %4d %4d\n", i, entries[i][0] & mask, entries[i][1] & mask,
                     entries[i][2] & mask);
    // fclose flushes what is still buffered, so a failure of that last write makes the answer 0.
    return std::fclose(file) == 0;
}

} // namespace

int ReadExtendedBase() {
    if (gExtendedBase >= 0) return gExtendedBase;
    DisableInterrupts();
    // Reading the base registers moves the sequencer index, so it is saved here and put back
    // below.
    const int index = inp(kSeqIndex) & 0xFF;
    const int low = ReadSequencer(kBaseLow), high = ReadSequencer(kBaseHigh);
    outp(kSeqIndex, index);
    EnableInterrupts();
    gExtendedBase = low | high << 8;
    return gExtendedBase;
}

void ForgetExtendedBase() {
    gExtendedBase = -1;
}

// The base goes back into the chip with the bank; the caller restores the sequencer index.
void SelectExtBank(int reg, int base) {
    WriteSequencer(kBaseHigh, base >> 8);
    WriteSequencer(kBaseLow, base);
    // Four registers share a bank and the low two bits pick the port: 0xE5 is bank 0x39, port base
    // + 1.
    WriteSequencer(kBank, (reg & 0xFF) / 4);
}

int ReadExtReg(int reg) {
    const int base = ReadExtendedBase();
    DisableInterrupts();
    const int index = inp(kSeqIndex) & 0xFF;
    SelectExtBank(reg, base);
    const int value = inp(static_cast<unsigned short>(base + (reg & 3))) & 0xFF;
    outp(kSeqIndex, index);
    EnableInterrupts();
    return value;
}

void WriteExtReg(int reg, int value) {
    const int base = ReadExtendedBase();
    DisableInterrupts();
    const int index = inp(kSeqIndex) & 0xFF;
    SelectExtBank(reg, base);
    outp(static_cast<unsigned short>(base + (reg & 3)), value & 0xFF);
    outp(kSeqIndex, index);
    EnableInterrupts();
}

int DacMaximum() {
    return Deep() ? 255 : 63;
}

int GetPaletteControl() {
    return ReadExtReg(kPaletteControl);
}

void SetPaletteControl(int value) {
    WriteExtReg(kPaletteControl, (value | gModeBits) & gWriteMask);
}

int GetPaletteSelect(int page) {
    return GetPaletteControl() >> Shift(page) & 3;
}

int SetPaletteSelect(int page, int selection) {
    selection = selection == 3 ? 0 : selection & 3;
    const bool refused = !Deep() && ((page == PAGE_GAMMA && selection == PALETTE_SECONDARY) ||
                                     (page == PAGE_CHROMA && selection == PALETTE_PRIMARY));
    if (!refused) {
        gModeBits = ModeBits();
        gWriteMask = 0xFF;
        const int shift = Shift(page);
        // Only the page's two bits are replaced: chroma (shift 2) with selection 2 turns 0x01 into
        // 0x09, and above 8 bits per pixel the mode bits make it 0x19.
        SetPaletteControl((GetPaletteControl() & ~(3 << shift)) | selection << shift);
    }
    return GetPaletteSelect(page);
}

void WriteDacEntry(int index, const PaletteRgb rgb) {
    WaitForBlanking();
    // One index write serves three data writes, because the VGA DAC steps through red, green and
    // blue by itself.
    outp(kDacWriteIndex, index & 0xFF);
    for (int c = 0; c < 3; ++c) outp(kDacData, rgb[c]);
}

void ReadDacEntry(int index, PaletteRgb rgb) {
    WaitForBlanking();
    outp(kDacReadIndex, index & 0xFF);
    for (int c = 0; c < 3; ++c) rgb[c] = uint8_t(inp(kDacData));
}

void WritePrimaryPalette(const PaletteRgb* entries) {
    const int old = SelectForDac(false);
    for (int i = 0; i < kPrimaryEntries; ++i) WriteDacEntry(i, entries[i]);
    RestoreAfterDac(old);
}

void WriteSecondaryPalette(const PaletteRgb* entries) {
    const int old = SelectForDac(true);
    for (int i = 0; i < kSecondaryEntries; ++i) WriteDacEntry(i, entries[i]);
    RestoreAfterDac(old);
}

void ReadPrimaryPalette(PaletteRgb* entries) {
    const int old = SelectForDac(false);
    for (int i = 0; i < kPrimaryEntries; ++i) ReadDacEntry(i, entries[i]);
    RestoreAfterDac(old);
}

void ReadSecondaryPalette(PaletteRgb* entries) {
    const int old = SelectForDac(true);
    for (int i = 0; i < kSecondaryEntries; ++i) ReadDacEntry(i, entries[i]);
    RestoreAfterDac(old);
}

void WritePrimaryEntry(int index, const PaletteRgb rgb) {
    const int old = SelectForDac(false);
    WriteDacEntry(index & (kPrimaryEntries - 1), rgb);
    RestoreAfterDac(old);
}

void WriteSecondaryEntry(int index, const PaletteRgb rgb) {
    const int old = SelectForDac(true);
    // The mask wraps an index past the end: 33 lands on entry 1.
    WriteDacEntry(index & (kSecondaryEntries - 1), rgb);
    RestoreAfterDac(old);
}

void ReadPrimaryEntry(int index, PaletteRgb rgb) {
    const int old = SelectForDac(false);
    ReadDacEntry(index & (kPrimaryEntries - 1), rgb);
    RestoreAfterDac(old);
}

void ReadSecondaryEntry(int index, PaletteRgb rgb) {
    const int old = SelectForDac(true);
    ReadDacEntry(index & (kSecondaryEntries - 1), rgb);
    RestoreAfterDac(old);
}

void BuildIdentityRamp(PaletteRgb* out, int count, int maximum) {
    for (int i = 0; i < count; ++i)
        out[i][0] = out[i][1] = out[i][2] = uint8_t(count > 1 ? Rounded(i, maximum, count - 1) : 0);
}

void MarkPaletteBaseStale() {
    gBaseRead = 0;
}

// Pass the same base buffer on each call, since it is filled only on the first one after
// MarkPaletteBaseStale. That read comes before the write, or base would pick up the ramp instead
// of the chip's own colours.
void ResetPrimaryPalette(PaletteRgb* base, PaletteRgb* out) {
    if (!(gBaseRead & 1)) ReadPrimaryPalette(base);
    gBaseRead |= 1;
    if (Deep())
        BuildIdentityRamp(out, kPrimaryEntries, DacMaximum());
    else
        std::memcpy(out, base, sizeof(PaletteRgb) * kPrimaryEntries);
    WritePrimaryPalette(out);
}

void ResetSecondaryPalette(PaletteRgb* base, PaletteRgb* out) {
    if (!(gBaseRead & 2)) ReadSecondaryPalette(base);
    gBaseRead |= 2;
    if (Deep())
        BuildIdentityRamp(out, kSecondaryEntries, DacMaximum());
    else
        std::memcpy(out, base, sizeof(PaletteRgb) * kSecondaryEntries);
    WriteSecondaryPalette(out);
}

// Fields of 5, 2 and 1 in 0xE5, 0xE6 and 0xE7 give 5 + (2 << 3) + (1 << 6) = 85.
int GetChannelLevels() {
    int value = 0;
    for (int i = 0; i < 3; ++i)
        value |= (ReadExtReg(kLevelRegisters[i]) >> kLevelShift & kLevelField) << (3 * i);
    return value;
}

void SetChannelLevels(int value) {
    for (int i = 0; i < 3; ++i) {
        const int old = ReadExtReg(kLevelRegisters[i]);
        const int field = value >> (3 * i) & kLevelField;
        // With a field of 5, an old value of 0xC7 becomes 0xC7 | 0x28 = 0xEF.
        WriteExtReg(kLevelRegisters[i], (old & ~(kLevelField << kLevelShift)) | field << kLevelShift);
    }
}

void GetLevelsPercent(const PaletteRgb rgb, int percent[3]) {
    // The scale is 255 at any depth: 128 gives 50, and 63 gives 24.
    for (int c = 0; c < 3; ++c) percent[c] = rgb[c] * 100 / 255;
}

int DumpPrimaryPalette(const char* path) {
    return Dump(path, false);
}

int DumpSecondaryPalette(const char* path) {
    return Dump(path, true);
}

// The chip's two colour palettes and its extended registers, by direct port I/O: the VGA DAC
// (index 0x3C8 to write, 0x3C7 to read, data 0x3C9, each entry after input status 0x3DA shows
// blanking or retrace), and the banked extended-register window whose base the chip reports in
// sequencer registers 0x1E (low) and 0x1F (high). Register 0xE0 holds the palette selections of the
// desktop (bits 0-1) and the video window (bits 2-3), bit 4 above 8 bits per pixel and bit 5 while
// the DAC ports reach the 32-entry secondary palette; 0xE5-0xE7 hold a 9-bit channel-level value in
// their bits 3-5. The sequencer index is put back after every access.
#pragma once
#include <cstdint>

constexpr int kPrimaryEntries = 256;
constexpr int kSecondaryEntries = 32;
typedef uint8_t PaletteRgb[3]; // red, green, blue

constexpr int kPaletteControl = 0xE0;
constexpr int kPaletteSecondaryBit = 0x20;
constexpr int kPaletteDeepBit = 0x10; // above 8 bits per pixel

// Palette selections in register 0xE0.
enum PaletteSelection { PALETTE_NONE = 0, PALETTE_PRIMARY = 1, PALETTE_SECONDARY = 2 };

int ReadExtendedBase();    // read from the chip once, then kept
void ForgetExtendedBase(); // the next access reads it again (a new chip or mode)
void SelectExtBank(int reg, int base);
int ReadExtReg(int reg);
void WriteExtReg(int reg, int value);

// The DAC's largest value: 63 at 8 bits per pixel and below, 255 above.
int DacMaximum();

int GetPaletteControl();
void SetPaletteControl(int value); // (value OR the mode bits) AND the write mask
// The two-bit selection of a page (PAGE_GAMMA bits 0-1, PAGE_CHROMA bits 2-3). Setting writes it
// (3 counts as 0), except that at 8 bits per pixel and below the gamma page's 2 and the chroma
// page's 1 are refused; it answers the selection read back.
int GetPaletteSelect(int page);
int SetPaletteSelect(int page, int selection);

// One entry, after the wait for blanking or retrace (bounded, so a chip that never shows it
// cannot hang the page).
void WriteDacEntry(int index, const PaletteRgb rgb);
void ReadDacEntry(int index, PaletteRgb rgb);

// Whole palettes and single entries: the palette is selected for DAC access, the entries move in
// index order, and register 0xE0 gets its previous value back with the mode bits.
void WritePrimaryPalette(const PaletteRgb* entries256);
void WriteSecondaryPalette(const PaletteRgb* entries32);
void ReadPrimaryPalette(PaletteRgb* entries256);
void ReadSecondaryPalette(PaletteRgb* entries32);
void WritePrimaryEntry(int index, const PaletteRgb rgb);
void WriteSecondaryEntry(int index, const PaletteRgb rgb);
void ReadPrimaryEntry(int index, PaletteRgb rgb);
void ReadSecondaryEntry(int index, PaletteRgb rgb);

// The base palette is read from the chip once after each MarkPaletteBaseStale (done when a page is
// prepared). Above 8 bits per pixel the identity ramp round(i x M / 255) (or / 31) goes to the DAC
// and into `out`; at 8 bits and below the base palette unchanged.
void BuildIdentityRamp(PaletteRgb* out, int count, int maximum); // round(i x M / (count - 1))
void MarkPaletteBaseStale();
void ResetPrimaryPalette(PaletteRgb* base256, PaletteRgb* out256);
void ResetSecondaryPalette(PaletteRgb* base32, PaletteRgb* out32);

int GetChannelLevels();           // 0xE5 bits 3-5 low, 0xE6 middle, 0xE7 high
void SetChannelLevels(int value); // the three fields, other bits kept
// Three palette values as percent of 255, truncated.
void GetLevelsPercent(const PaletteRgb rgb, int percent[3]);

// Text dumps of the palettes; 1 when the file was written.
int DumpPrimaryPalette(const char* path);
int DumpSecondaryPalette(const char* path);

// The VGA DAC through the x86 ports: single entries for colour effects, whole-table copies, and the
// table as the program found it.
#pragma once
#include <cstdint>

constexpr int kDacBytes = 768;

void SetDacEntry(int32_t index, int32_t red, int32_t green, int32_t blue);
void ReadDac(uint8_t* table);
void WriteDac(const uint8_t* table);
void BlackDac();
// Reads the DAC and keeps it, once at the program's start.
void SaveStartupDac();

// The starting grid. Today only the pit line, a short list of AI-line sections leading from the
// pit entry line (point 0's left-right line) back onto the circuit.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/race/ailine.h"

constexpr int32_t kMinPitPoints = 4; // race progress reads points count - 4 and count - 2
constexpr int32_t kMaxPitPoints = 256;

extern AiLinePoint gPitLine[kMaxPitPoints];
extern int32_t gPitLineCount;

// Checks a PitLine item (int32 count of which the low 16 bits count, then the points) and binds it.
// Answers null, or the fault and binds nothing.
const char* ReadPitLine(const void* item, size_t size);
// As ReadPitLine; a bad item is fatal. Answers 1.
int32_t BindPitLine(const void* item, size_t size);

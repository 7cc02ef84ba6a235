// The computer drivers' data file. Today only the grip bonus target of the computer cars, which
// the AI-line preparation may override; the file itself is not read yet, so it stays at 0.
#pragma once
#include <cstdint>

extern int32_t gAiGrip; // 16.16

void SetAiGrip(int32_t grip);

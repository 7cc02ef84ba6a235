// The record screens: the lap records of every circuit and the championship high scores.
#pragma once

#include "game/engine/core/gameinfo.h"

// Room for any lap time FormatLapTime writes, whatever the entry's fields hold.
constexpr int kLapTimeTextSize = 16;

// "m:ss.hh": minutes mod 10, then seconds and milliseconds to hundredths, as the tables show them.
void FormatLapTime(char* buffer, const LapRecordEntry* entry);

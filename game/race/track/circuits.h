// The circuits: their number, and the folder and pack names of each.
#pragma once
#include <cstdint>

constexpr int32_t kCircuits = 10; // 9 is the hidden bonus circuit
constexpr int32_t kBonusCircuit = 9;
constexpr int32_t kTrackNameSize = 32;

// The circuit's pack and folder names; "bad track number=%d" for any other number.
const char* GetTrackFolderName(int32_t circuit);
const char* GetKeepPackName(int32_t circuit);
const char* GetFreePackName(int32_t circuit);
const char* GetHorizonPackName(int32_t circuit);

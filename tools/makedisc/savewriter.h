// saves.dat of the installation folder for test fixtures: ten championship save slots of 396 bytes,
// five of kind 0 then five of kind 1, each written from the record layout. Not part of a fresh disc:
// the game writes ten empty slots when it finds none.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SaveSlotImage {
    std::string signature = "SAV"; // up to 4 bytes, padded with zeros
    uint32_t stamp = 0;
    std::optional<uint32_t> stampCheck; // unset: ~stamp
    std::string name;                   // up to 12 bytes; 12 leaves no terminator
    int32_t champKind = 0, fullChamp = 0;
    int8_t round = 0, champRace = -1, champTrack = 0;
    std::array<int32_t, 16> points{};
    int8_t car = 0;
    int32_t gearbox = 0;
    std::array<uint8_t, 3> podium{};
    std::array<uint8_t, 4> stageReward{};
    int32_t hadPole = 0, hadWin = 0;
};

constexpr int kSaveSlotBytes = 396;
constexpr int kSaveFileBytes = 3960;

std::vector<uint8_t> EncodeSaveSlot(const SaveSlotImage& slot);
// "SAV", race byte 0xFF, every other byte 0.
SaveSlotImage EmptySaveSlot();
// A used slot n 0-4 of kind 0-1: its own name ("SLOT<kind><n>"), stamp and points.
SaveSlotImage SampleSaveSlot(int32_t kind, int32_t n);
std::vector<uint8_t> EncodeSaveFile(const std::array<SaveSlotImage, 10>& slots);
std::array<SaveSlotImage, 10> EmptySaveSlots();
// Slots 1 and 3 of each kind used, the others empty.
std::array<SaveSlotImage, 10> SampleSaveSlots();

// The sample file with one slot spoiled as a user's editor might leave it.
enum class SaveCorruption {
    ShortFile,        // 3959 bytes
    EmptyButFull,     // slot 1 of kind 0 a full record with race byte 0xFF
    CarOutOfRange,    // nCar 100
    UnterminatedName, // twelve name bytes without a terminator
    NoSignature,      // "SAV" overwritten
    RaceZero,         // nChampRace 0
};
constexpr int kSaveCorruptionCount = 6;
std::vector<uint8_t> CorruptSaveFile(SaveCorruption kind);

// root/install/saves.dat; 1 on success.
int WriteSaveFileTo(const std::string& root, const std::vector<uint8_t>& bytes);

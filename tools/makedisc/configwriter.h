// The race's configuration pack DATA\CONFIG.BFP for the sample disc and for test fixtures: the
// computer drivers' file AIBIN.DAT (27 blocks of 16 drivers, team names, weather values, the three
// pick tables), the qualifying base times and the in-race texts of the five languages.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/makedisc/bfpwriter.h"

struct AiBinDriver {
    std::string name; // up to 16 bytes; 16 leaves no terminator
    uint8_t team = 0, reserved = 0, qualifyingClass = 1, decisionInterval = 3, launchRange = 10;
    uint8_t plusPicks = 2, minusPicks = 2, bestOffsetPicks = 1, overOffsetPicks = 1;
    int32_t throttle = 0x10000, overtakeBias = 0, redBias = 0;
};

struct AiBinImage {
    int32_t version = 3;
    std::array<std::string, 10> teams; // up to 10 bytes each
    int32_t wetBias = 0, stormBias = 0, wetGrip = 0, stormGrip = 0, dryGrip = 0x1EB8;
    std::array<std::array<AiBinDriver, 16>, 27> blocks;
    std::vector<int16_t> minus, plus, offset;
    // Stored lengths in place of the tables' sizes, for fixtures (-1: the size).
    std::array<int64_t, 3> storedLengths{-1, -1, -1};
};

std::vector<uint8_t> EncodeAiBin(const AiBinImage& image);
// The sample disc's drivers: block b's driver i is "D<b>-<i>" of team i / 2 (class 1 + i / 2).
AiBinImage SampleAiBin();
// The qualifying base times: 456 bytes of {base, spread} pairs in whole seconds.
std::vector<uint8_t> SampleQualifyingTimes();
// The in-race text of language 0-4 (English, French, German, Italian, Spanish): 130 lines ending in
// CR LF, none empty; the lines the race shows are worded, the rest read "TEXT <n>" in the language.
std::vector<uint8_t> SampleRaceText(int language);

std::vector<BfpItem> SampleConfigItems();

// Writes the pack to cd/DATA/CONFIG.BFP; called by MakeDisc, 1 on success.
int WriteSamplePacks(const std::string& root);

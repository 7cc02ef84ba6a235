// The qualifying base times of the configuration pack: 16-bit {base, spread} pairs in whole seconds,
// the 24 championship races first, then the single races by difficulty (3), circuit (10) and
// weather class (3). Little-endian, 456 bytes.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

using QualifyingPair = std::array<int16_t, 2>; // base, spread

struct QualifyingTimes {
    std::array<QualifyingPair, 24> championship{};
    std::array<std::array<std::array<QualifyingPair, 3>, 10>, 3> single{}; // [difficulty][circuit][weather]
};

std::vector<uint8_t> EncodeQualifyingTimes(const QualifyingTimes& times);
// The sample disc's: faster with difficulty, slower in the wet, about 40 s a lap on the sample oval.
QualifyingTimes SampleQualifyingTimes();

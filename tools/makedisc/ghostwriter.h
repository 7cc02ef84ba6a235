// Best-lap ghost files of the installation folder's vxsaves folder: the header, the samples, the
// circuit, make and weather bytes and the driver's name. Not part of a fresh disc: tests write the
// files they need.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct GhostSampleRecord {
    int16_t forward[3]{}, up[3]{}; // 16.16 rows shifted right by 2
    int32_t position[3]{};
    uint32_t time = 0; // counter units since the lap began
};

struct GhostLapImage {
    std::optional<int32_t> count; // the stored sample count; unset: the number of samples
    int32_t bestMs = 0;
    int32_t splits[3]{};
    std::vector<GhostSampleRecord> samples;
    uint8_t circuit = 0, make = 0, weather = 1;
    std::string name;      // written with its terminator
    bool terminate = true; // false: the name's bytes only
};

std::vector<uint8_t> EncodeGhostLap(const GhostLapImage& lap);
// A short lap of circuit: a car heading along +x at one tick's counter units between samples.
GhostLapImage SampleGhostLap(uint8_t circuit, int32_t samples);
// The file's name for circuit 0-9 ("hartleig.lap"), "" for another.
std::string GhostLapFileName(int32_t circuit);
// root/install/vxsaves/NAME; 1 on success.
int WriteGhostLapFile(const std::string& root, int32_t circuit, const std::vector<uint8_t>& bytes);

/*
 * Builds the bytes of a ghost lap and writes them under the circuit's file name. SampleGhostLap
 * makes a lap, EncodeGhostLap turns it into bytes, and WriteGhostLapFile stores those without
 * looking inside, so the circuit byte in them need not match the circuit that picks the name.
 */
#include "tools/makedisc/ghostwriter.h"

#include "platform/bytes.h"
#include "tools/makedisc/discfile.h"

namespace {
constexpr const char* kNames[10] = {"hartleig.lap", "calderwi.lap", "braxholm.lap", "tallow.lap",
                                    "wybern.lap",   "harshort.lap", "tolly.lap",    "ballanto.lap",
                                    "pellingt.lap", "mossgrit.lap"};
constexpr uint32_t kTickCounts = 47727; // 1,193,182 counts a second / 25
} // namespace

std::vector<uint8_t> EncodeGhostLap(const GhostLapImage& lap) {
    ByteWriter w;
    // A count that is set is written as it stands, even if it disagrees with the samples that
    // follow. The header takes 20 bytes and each sample 28, so three samples named Ghosty make 114
    // bytes.
    w.I32(lap.count.value_or(static_cast<int32_t>(lap.samples.size())));
    w.I32(lap.bestMs);
    for (int32_t split : lap.splits) w.I32(split);
    for (const GhostSampleRecord& s : lap.samples) {
        for (int16_t v : s.forward) w.I16(v);
        for (int16_t v : s.up) w.I16(v);
        for (int32_t v : s.position) w.I32(v);
        w.U32(s.time);
    }
    w.U8(lap.circuit);
    w.U8(lap.make);
    w.U8(lap.weather);
    w.Bytes(lap.name.data(), lap.name.size());
    if (lap.terminate) w.U8(0);
    return w.out;
}

GhostLapImage SampleGhostLap(uint8_t circuit, int32_t samples) {
    GhostLapImage lap;
    lap.circuit = circuit;
    lap.make = 3;
    lap.weather = 2;
    lap.name = "Ghosty";
    // 1193 counts are about a millisecond: 25 samples give 1,193,175 / 1193 = 1000, and splits of
    // 100, 33 and 66.
    lap.bestMs = static_cast<int32_t>(static_cast<uint32_t>(samples) * kTickCounts / 1193);
    lap.splits[0] = lap.bestMs / 10;
    lap.splits[1] = lap.bestMs / 30;
    lap.splits[2] = 2 * lap.bestMs / 30;
    for (int32_t i = 0; i < samples; ++i) {
        GhostSampleRecord s;
        s.forward[0] = 0x4000; // 1.0 >> 2
        s.up[1] = 0x4000;
        s.position[0] = i * 0x20000; // 2.0 a tick
        s.position[1] = 0x8000;
        s.position[2] = -0x100000;
        s.time = static_cast<uint32_t>(i) * kTickCounts;
        lap.samples.push_back(s);
    }
    return lap;
}

std::string GhostLapFileName(int32_t circuit) {
    return circuit >= 0 && circuit < 10 ? kNames[circuit] : "";
}

int WriteGhostLapFile(const std::string& root, int32_t circuit, const std::vector<uint8_t>& bytes) {
    const std::string name = GhostLapFileName(circuit);
    // An empty name means a circuit outside 0-9; nothing is written then.
    if (name.empty()) return 0;
    return WriteDiscFile(root, "install/vxsaves/" + name, bytes.data(), bytes.size());
}

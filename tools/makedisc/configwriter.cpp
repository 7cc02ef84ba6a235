#include "tools/makedisc/configwriter.h"

#include "platform/bytes.h"

namespace {

void Name(ByteWriter& w, const std::string& text, size_t width) {
    std::vector<uint8_t> field(width, 0);
    for (size_t i = 0; i < text.size() && i < width; ++i) field[i] = uint8_t(text[i]);
    w.Bytes(field.data(), field.size());
}

} // namespace

std::vector<uint8_t> EncodeAiBin(const AiBinImage& image) {
    ByteWriter w;
    w.I32(image.version);
    for (const std::string& team : image.teams) Name(w, team, 10);
    w.I32(image.wetBias);
    w.I32(image.stormBias);
    w.I32(image.wetGrip);
    w.I32(image.stormGrip);
    w.I32(image.dryGrip);
    for (const auto& block : image.blocks)
        for (const AiBinDriver& d : block) {
            Name(w, d.name, 16);
            for (uint8_t b :
                 {d.team, d.reserved, d.qualifyingClass, d.decisionInterval, d.launchRange, d.plusPicks,
                  d.minusPicks, d.bestOffsetPicks, d.overOffsetPicks, uint8_t(0), uint8_t(0), uint8_t(0)})
                w.U8(b);
            w.I32(d.throttle);
            w.I32(d.overtakeBias);
            w.I32(d.redBias);
        }
    const std::vector<int16_t>* tables[3] = {&image.minus, &image.plus, &image.offset};
    for (int t = 0; t < 3; ++t)
        w.U32(uint32_t(image.storedLengths[t] >= 0 ? image.storedLengths[t] : int64_t(tables[t]->size())));
    for (const auto* table : tables)
        for (int16_t v : *table) w.I16(v);
    return w.out;
}

AiBinImage SampleAiBin() {
    AiBinImage image;
    static const char* const kTeams[10] = {"Kesta",  "Orla", "Vanta", "Halde", "Rovel",
                                           "Takari", "C512", "Del",   "Quib",  "Dran"};
    for (int t = 0; t < 10; ++t) image.teams[size_t(t)] = kTeams[t];
    image.wetBias = 0x1800;
    image.stormBias = 0x2800;
    image.wetGrip = 0x1000;
    image.stormGrip = 0x0800;
    image.dryGrip = 0x1EB8;
    for (int b = 0; b < 27; ++b)
        for (int i = 0; i < 16; ++i) {
            AiBinDriver& d = image.blocks[size_t(b)][size_t(i)];
            d.name = "D" + std::to_string(b) + "-" + std::to_string(i);
            d.team = uint8_t(i / 2);
            d.qualifyingClass = uint8_t(1 + i / 2);
            d.decisionInterval = uint8_t(2 + i % 3);
            d.launchRange = uint8_t(5 + i);
            d.throttle = 0xF000 + 0x100 * i;
            d.overtakeBias = 0x4000;
            d.redBias = 0x2000;
        }
    for (int k = 0; k < 20; ++k) {
        // Hundredths of the target speed: a driver's pace varies by a few per cent.
        image.minus.push_back(int16_t(k % 4));
        image.plus.push_back(int16_t(k % 5));
    }
    for (int k = -10; k <= 10; ++k) image.offset.push_back(int16_t(k * 10));
    return image;
}

std::vector<uint8_t> SampleQualifyingTimes() {
    ByteWriter w;
    for (int k = 0; k < 114; ++k) {
        w.U16(uint16_t(60 + k % 10));
        w.U16(uint16_t(66 + k % 10));
    }
    return w.out;
}

std::vector<uint8_t> SampleRaceText(const std::string& language) {
    std::string text;
    for (int line = 0; line < 129; ++line) text += language + " " + std::to_string(line) + "\r\n";
    return {text.begin(), text.end()};
}

std::vector<BfpItem> SampleConfigItems() {
    std::vector<BfpItem> items = {{"AIBIN.DAT", EncodeAiBin(SampleAiBin())},
                                  {"QUALTIME.DAT", SampleQualifyingTimes()}};
    for (const char* language : {"ENGLISH", "FRENCH", "GERMAN", "ITALIAN", "SPANISH"})
        items.push_back({std::string(language) + ".TXT", SampleRaceText(language)});
    return items;
}

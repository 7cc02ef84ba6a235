/*
 * Flattens the qualifying times into bare 16-bit values without counts or tags, so the array sizes
 * and loop order alone define the layout, and fills a sample set by formula.
 */
#include "tools/makedisc/qualtimeswriter.h"

#include "platform/bytes.h"

std::vector<uint8_t> EncodeQualifyingTimes(const QualifyingTimes& times) {
    ByteWriter out;
    for (const QualifyingPair& pair : times.championship) out.I16(pair[0]), out.I16(pair[1]);
    // Weather varies fastest: single[d][c][w] starts at byte 96 + 4 * (30d + 3c + w).
    for (const auto& difficulty : times.single)
        for (const auto& circuit : difficulty)
            for (const QualifyingPair& pair : circuit) out.I16(pair[0]), out.I16(pair[1]);
    return out.out;
}

QualifyingTimes SampleQualifyingTimes() {
    QualifyingTimes t;
    for (size_t race = 0; race < t.championship.size(); ++race) {
        // Integer division steps every four races: 40 for races 0 to 3, 35 for 20 to 23.
        const int16_t base = static_cast<int16_t>(40 - race / 4);
        t.championship[race] = {base, static_cast<int16_t>(base + 8)};
    }
    for (size_t d = 0; d < 3; ++d)
        for (size_t c = 0; c < 10; ++c)
            for (size_t w = 0; w < 3; ++w) {
                // Unsigned arithmetic, but it stays between 38 (d=2, c=0, w=0) and 57 (d=0, c=9,
                // w=2).
                const int16_t base = static_cast<int16_t>(42 - 2 * d + c + 3 * w);
                t.single[d][c][w] = {base, static_cast<int16_t>(base + 10 - 2 * d)};
            }
    return t;
}
